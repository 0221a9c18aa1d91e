// Reads to their nearest barcodes on one or several threads, called from R.
#ifndef KORVANIXTOOLS_ASSIGN_READS_H
#define KORVANIXTOOLS_ASSIGN_READS_H

#include <Korvanix/Demultiplexer.h>

#include <string>
#include <vector>

// Fills out (resized to reads.size()) with the assignment of every read.
// Call on R's thread, with threads >= 1.
//
// threads == 1: the work runs on R's thread, and its interrupt polls look at
// R's interrupt flag (through R_ToplevelExec, so no R jump crosses C++ frames).
// threads > 1: that many std::threads take ranges of reads in turn while R's
// thread waits and watches for Ctrl-C; on an interrupt it raises the workers'
// stop flag and joins them. Either way an interrupt leaves as Rcpp's
// interrupt exception, which the Rcpp entry point turns back into an R
// interrupt, and the first error of any worker is rethrown on R's thread once
// every worker has stopped. Each read's result depends on that read alone, so
// the output is the same for any number of threads.
void assign_reads(const korvanix::Demultiplexer& demux, const std::vector<std::string>& reads,
                  std::vector<korvanix::Assignment>& out, int threads);

#endif
