// Where a FASTQ run gets its demultiplexer and hands reads to it.
#ifndef KORVANIXTOOLS_FASTQ_ASSIGN_H
#define KORVANIXTOOLS_FASTQ_ASSIGN_H

#include <Rcpp.h>

#include <memory>
#include <string>
#include <vector>

#include <Korvanix/Demultiplexer.h>

// A demultiplexer for `barcodes` under the metric described by `metric`.
std::unique_ptr<korvanix::Demultiplexer> fastq_demultiplexer(SEXP metric,
                                                             const std::vector<std::string>& barcodes);

// Every read's assignment into out (resized), on up to `threads` threads;
// lets R interrupt.
void fastq_assign(const korvanix::Demultiplexer& demux, const std::vector<std::string>& reads,
                  std::vector<korvanix::Assignment>& out, int threads);

#endif
