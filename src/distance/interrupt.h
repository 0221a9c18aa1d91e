// Lets R notice a user interrupt (Ctrl-C) during long native loops: the
// demultiplexers' scan and the set operations, whose pair count grows with
// the square of the set size.
#ifndef KORVANIX_INTERRUPT_H
#define KORVANIX_INTERRUPT_H

#include <Rcpp.h>

#include <cstdint>

namespace korvanix {

// Work between two looks at R's interrupt flag, in units of about one table
// cell or compared base.
constexpr uint64_t kInterruptInterval = uint64_t(1) << 20;

// Counts work and, every kInterruptInterval units, calls Rcpp::checkUserInterrupt,
// which unwinds as Rcpp's interrupt exception; the Rcpp entry point of the
// caller turns it back into an R interrupt. Every C++ object on the way is
// released by its destructor.
class WorkPoll {
public:
    // Units left before the next check (at least 1).
    uint64_t room() const { return kInterruptInterval - done_; }
    void add(uint64_t units) {
        done_ = units < kInterruptInterval - done_ ? done_ + units : kInterruptInterval;  // saturating
        if (done_ >= kInterruptInterval) {
            done_ = 0;
            Rcpp::checkUserInterrupt();
        }
    }

private:
    uint64_t done_ = 0;
};

}  // namespace korvanix

#endif
