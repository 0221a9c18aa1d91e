// The running result of one read's nearest-barcode search: what every
// demultiplexing measure offers its distances to.
#ifndef KORVANIX_CORE_NEAREST_H
#define KORVANIX_CORE_NEAREST_H

#include <Korvanix/Demultiplexer.h>

#include <cstddef>
#include <cstdint>

namespace korvanix {

// The nearest barcode of one read so far, and the smallest distance of any
// other barcode (the runner-up). Both start at the start value, with no
// barcode chosen.
//
// Without runner_up only the nearest barcode and its distance must come out
// exact: the bound is then the best so far, which lets early stops cut
// deeper, and `second` means nothing.
struct Nearest {
    explicit Nearest(uint32_t start, bool runner_up = true)
        : best(start), second(start), runner_up(runner_up) {}

    // A distance at or above the bound changes nothing that is tracked.
    uint32_t bound() const { return runner_up ? second : best; }

    // Barcode b at distance d, offered after every barcode before it: it
    // becomes the best only when strictly nearer (so the earliest among
    // equals wins), and the old best then counts as another barcode.
    void offer(uint32_t d, std::size_t b) {
        if (d < best) {
            second = best;
            best = d;
            index = b;
        } else if (d < second) {
            second = d;
        }
    }
    // Barcode b at distance d, offered in any order of barcodes (an index
    // search): among equals the smallest index wins. A distance at or above
    // the start value is never offered (while nothing is chosen, best is the
    // start value and index is kNoBarcode).
    void offer_unordered(uint32_t d, std::size_t b) {
        if (d < best || (d == best && index != kNoBarcode && b < index)) {
            second = best;
            best = d;
            index = b;
        } else if (d < second) {
            second = d;
        }
    }
    // A distance of some barcode that is not the best (it cannot be nearer).
    void offer_other(uint32_t d) {
        if (d < second) second = d;
    }

    uint32_t best;
    uint32_t second;
    bool runner_up;
    std::size_t index = kNoBarcode;
};

}  // namespace korvanix

#endif
