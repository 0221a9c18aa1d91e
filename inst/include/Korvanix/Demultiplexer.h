// Demultiplexer: the nearest barcode of every read into plain C++ storage,
// with no R object anywhere, for callers that run reads on threads of their
// own.
//
// A metric hands one out for a fixed list of barcodes:
//
//     boost::shared_ptr<Distance> metric = create_distance_func("seqlev", 1, 1);
//     std::unique_ptr<korvanix::Demultiplexer> demux = metric->demultiplexer(barcodes);
//     std::vector<korvanix::Assignment> out(reads.size());
//     korvanix::NoInterrupt none;
//     demux->assign(reads, 0, reads.size(), out.data(), none);
//
// The barcodes are checked when the demultiplexer is made, with the messages
// of demultiplex ("At least one read and two barcodes need to be provided"
// for fewer than two barcodes, then the metric's barcode-length message); the
// demultiplexer keeps its own copy of them.
//
// Each read gets exactly what demultiplex reports for it: the earliest
// barcode among those at the smallest distance and that distance. The
// runner-up is the smallest distance of any other barcode, so a caller sees a
// tie (runner_up == distance) or a near tie. Both are capped at the metric's
// start value: 4294967295, or L + 1 for Sequence-Levenshtein, whose reads
// stay unassigned (kNoBarcode, distance L + 1) when no barcode is within L.
// A runner-up at or above the start value is reported as the start value.
//
// Threads. assign is const and keeps its working storage local to the call:
// any number of threads may call it at once on one demultiplexer, each on
// its own range of reads and its own part of the output. The reads must not
// change while they are read. Where a metric's assignment goes through a
// distance that a subclass overrides, that override must be safe to call
// from those threads too, and the metric must outlive the demultiplexer.
// A CacheDistance hands out the demultiplexer of the metric it wraps; its
// memo is never touched.
//
// Stopping. assign calls interrupt.poll() now and then (about every million
// table cells or compared bytes). poll() stops the work by throwing; the
// exception leaves assign, and the output of the reads not yet finished is
// unspecified. FlagInterrupt throws Interrupted once a flag is set, so R's
// thread can watch for Ctrl-C and tell the workers to stop.
//
// Errors raised during assign are korvanix::Error (the phaseshift metric's
// "Lengths of both sequences need to be equal." for a read of another
// length, Hamming's "Length of all reads must be equal to barcode length.").
// assign never calls into R.
#ifndef KORVANIX_DEMULTIPLEXER_H
#define KORVANIX_DEMULTIPLEXER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvanix {

// The barcode index of a read that no barcode was chosen for.
constexpr std::size_t kNoBarcode = static_cast<std::size_t>(-1);

// The assignment of one read.
struct Assignment {
    std::size_t barcode;  // nearest barcode (earliest among equals), or kNoBarcode
    uint32_t distance;    // its distance; the start value when none was chosen
    uint32_t runner_up;   // smallest distance of any other barcode, capped at the start value
};

// An error of the library's own, raised where no R is at hand.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by FlagInterrupt once its flag is set.
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("Interrupted.") {}
};

// How long work learns that it should stop: poll() is called now and then
// from the working thread and throws to stop it.
class Interrupt {
public:
    virtual ~Interrupt() = default;
    virtual void poll() = 0;
};

// Never stops.
class NoInterrupt : public Interrupt {
public:
    void poll() override {}
};

// Throws Interrupted once `flag` is true. The flag outlives the work.
class FlagInterrupt : public Interrupt {
public:
    explicit FlagInterrupt(const std::atomic<bool>& flag) : flag_(flag) {}
    void poll() override {
        if (flag_.load(std::memory_order_relaxed)) throw Interrupted();
    }

private:
    const std::atomic<bool>& flag_;
};

class Demultiplexer {
public:
    virtual ~Demultiplexer() = default;

    // The number of barcodes, and the start value of the metric for them.
    virtual std::size_t barcode_count() const = 0;
    virtual uint32_t start_value() const = 0;

    // Assigns reads[begin .. end - 1] into out[0 .. end - begin - 1].
    // Requires begin <= end <= reads.size(); otherwise raises korvanix::Error
    // "Read range out of bounds." before any read is looked at.
    virtual void assign(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                        Assignment* out, Interrupt& interrupt) const = 0;

    // As assign, for a caller that reads only the nearest barcode and its
    // distance: the runner_up of each output is unspecified. Where a
    // demultiplexer searches an index, leaving out the runner-up saves most
    // of the search; otherwise this is assign.
    virtual void assign_nearest(const std::vector<std::string>& reads, std::size_t begin,
                                std::size_t end, Assignment* out, Interrupt& interrupt) const {
        assign(reads, begin, end, out, interrupt);
    }
};

}  // namespace korvanix

#endif
