// Counts work and hands the caller's interrupt policy a chance to stop it at
// regular intervals. Long loops (the demultiplexing scan, the set operations,
// whose pair count grows with the square of the set size) add their work as
// they go; the policy decides what a look means (R's Ctrl-C flag on R's
// thread, an atomic flag elsewhere) and stops the work by throwing.
#ifndef KORVANIX_CORE_WORK_POLL_H
#define KORVANIX_CORE_WORK_POLL_H

#include <Korvanix/Demultiplexer.h>

#include <cstdint>

namespace korvanix {

// Work between two polls, in units of about one table cell or compared base.
constexpr uint64_t kInterruptInterval = uint64_t(1) << 20;

// Calls interrupt.poll() each time kInterruptInterval units have been added.
// The counter saturates, so one huge addition polls once.
class WorkPoll {
public:
    explicit WorkPoll(Interrupt& interrupt) : interrupt_(interrupt) {}

    // Units left before the next poll (at least 1).
    uint64_t room() const { return kInterruptInterval - done_; }
    void add(uint64_t units) {
        done_ = units < kInterruptInterval - done_ ? done_ + units : kInterruptInterval;
        if (done_ >= kInterruptInterval) {
            done_ = 0;
            interrupt_.poll();
        }
    }

private:
    Interrupt& interrupt_;
    uint64_t done_ = 0;
};

}  // namespace korvanix

#endif
