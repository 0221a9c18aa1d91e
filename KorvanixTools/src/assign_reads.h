// Reads to their nearest barcodes on one or several threads, called from R.
#ifndef KORVANIXTOOLS_ASSIGN_READS_H
#define KORVANIXTOOLS_ASSIGN_READS_H

#include <Korvanix/Demultiplexer.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What R's thread does while workers assign: it puts the reads in place and
// takes the results, both in read order, so that neither waits for the other
// to finish. Both are called on R's thread only, and may use R's API.
class ReadFeed {
public:
    virtual ~ReadFeed() = default;
    // Puts reads [begin, end) in place in the vector being assigned.
    virtual void fill(std::size_t begin, std::size_t end) = 0;
    // The assignments of reads [begin, end) are final.
    virtual void take(std::size_t begin, std::size_t end) = 0;
};

// The interrupt policy of work that runs on R's thread itself: poll() throws
// Rcpp's interrupt exception once the user asked R to stop. Call on R's
// thread only.
class RInterrupt : public korvanix::Interrupt {
public:
    void poll() override;
};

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
//
// With want_runner_up false each read gets the demultiplexer's
// assign_nearest instead: the same barcode and distance, no runner-up
// searched for (each output's runner_up is unspecified), and for some metrics
// less work.
void assign_reads(const korvanix::Demultiplexer& demux, const std::vector<std::string>& reads,
                  std::vector<korvanix::Assignment>& out, int threads,
                  bool want_runner_up = true);

// The same with `reads` of their final size but not yet in place: `feed`
// fills them while the first workers already run, and takes each range of
// results as soon as it and every range before it are final. Whatever
// happens, every worker has stopped before this returns or throws.
void assign_reads(const korvanix::Demultiplexer& demux, const std::vector<std::string>& reads,
                  std::vector<korvanix::Assignment>& out, int threads, ReadFeed& feed,
                  bool want_runner_up = true);

// Runs task(begin, end, worker, interrupt) over [0, n) cut into `threads`
// contiguous ranges, one per worker (numbered from 0, in range order), the
// first on R's thread; for work whose items all cost about the same. The
// interrupt that R's thread polls raises Rcpp's interrupt exception on
// Ctrl-C and then stops the other workers; theirs throws once any worker
// has failed. Every worker has stopped before this returns or throws; the
// first error (an interrupt first of all) is rethrown. Call on R's thread.
void run_ranges(std::size_t n, int threads,
                const std::function<void(std::size_t, std::size_t, std::size_t,
                                         korvanix::Interrupt&)>& task);

#endif
