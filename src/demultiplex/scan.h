// The nearest-barcode scan shared by every demultiplexer, and the
// Demultiplexer that runs it.
//
// A measure is built per call from the demultiplexer's fixed barcode data, so
// that its working storage belongs to one thread. Its interface:
//   using Barcodes = ...;                      // immutable, shared by threads
//   explicit Measure(const Barcodes&);
//   void begin_read(const std::string& read);  // once per read, in order
//   uint64_t work() const;                     // units of one comparison
//   void nearest(std::size_t begin, std::size_t end, Nearest& nearest);
// nearest offers the distances of barcodes begin .. end - 1, in order, to
// `nearest`. It may leave out a barcode whose distance it knows to be at
// least nearest.bound(), or offer some value at least the bound instead of
// the exact distance: such a value changes neither the best nor the
// runner-up.
#ifndef KORVANIX_DEMULTIPLEX_SCAN_H
#define KORVANIX_DEMULTIPLEX_SCAN_H

#include <Korvanix/Demultiplexer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../core/common/nearest.h"
#include "../core/common/work_poll.h"

namespace korvanix {

// Assigns reads[begin .. end - 1] into out[0 ..]. The interrupt is polled
// every kInterruptInterval units of work: each comparison counts
// measure.work() units (at least 1), and the barcodes are handed to the
// measure in runs that end exactly where a poll falls, so that polls fall
// where they would one barcode at a time.
// Without runner_up, only the barcode and distance of each assignment are
// exact; its runner_up is unspecified (see Nearest).
template <class Measure>
void scan_reads(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                std::size_t barcode_count, uint32_t start, Measure& measure,
                Interrupt& interrupt, Assignment* out, bool runner_up) {
    WorkPoll poll(interrupt);
    for (std::size_t r = begin; r < end; ++r) {
        measure.begin_read(reads[r]);
        uint64_t weight = measure.work();
        if (weight == 0) weight = 1;
        Nearest nearest(start, runner_up);
        for (std::size_t b = 0; b < barcode_count;) {
            const uint64_t room = poll.room();
            const std::size_t left = barcode_count - b;
            if (weight < kInterruptInterval && left < kInterruptInterval && weight * left < room) {
                // No poll falls within the rest of this read.
                measure.nearest(b, barcode_count, nearest);
                poll.add(weight * left);
                break;
            }
            // The poll falls after the barcode that takes the work to the
            // interval: the ceil(room / weight)-th from here. The run then
            // adds at least room (so the poll happens), else less.
            const uint64_t due = room / weight + (room % weight != 0 ? 1 : 0);
            const std::size_t run = due < left ? static_cast<std::size_t>(due) : left;
            measure.nearest(b, b + run, nearest);
            b += run;
            poll.add(run == due ? room : run * weight);
        }
        out[r - begin] = Assignment{nearest.index, nearest.best, nearest.second};
    }
}

// A Demultiplexer over one measure: the barcode data is built once, and each
// call of assign makes its own measure from it.
template <class Measure>
class ScanDemultiplexer final : public Demultiplexer {
public:
    template <class... Args>
    ScanDemultiplexer(std::size_t barcode_count, uint32_t start, Args&&... args)
        : barcodes_(std::forward<Args>(args)...), count_(barcode_count), start_(start) {}

    std::size_t barcode_count() const override { return count_; }
    uint32_t start_value() const override { return start_; }

    void assign(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                Assignment* out, Interrupt& interrupt) const override {
        run(reads, begin, end, out, interrupt, true);
    }
    void assign_nearest(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                        Assignment* out, Interrupt& interrupt) const override {
        run(reads, begin, end, out, interrupt, false);
    }

private:
    void run(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
             Assignment* out, Interrupt& interrupt, bool runner_up) const {
        if (begin > end || end > reads.size()) throw Error("Read range out of bounds.");
        if (begin == end) return;
        Measure measure(barcodes_);
        scan_reads(reads, begin, end, count_, start_, measure, interrupt, out, runner_up);
    }

    typename Measure::Barcodes barcodes_;
    std::size_t count_;
    uint32_t start_;
};

}  // namespace korvanix

#endif
