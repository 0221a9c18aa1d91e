// The measure of the phaseshift metric's own demultiplexer, for the scan of
// demultiplex/scan.h.
#ifndef KORVANIX_CORE_PHASESHIFT_WORDS_H
#define KORVANIX_CORE_PHASESHIFT_WORDS_H

#include <Korvanix/Sequence.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../sequence/bits.h"
#include "nearest.h"
#include "no_distance.h"
#include "phaseshift.h"

namespace korvanix {

// The demultiplexer of PhaseshiftDist itself: the same values as
// phaseshift_limited, read first and barcode second, without its
// per-comparison set-up.
//
// Where every comparison takes the closed form and only the first point of
// each diagonal counts (1 <= L <= 21, cs <= 2 ci, no sum of any search can
// wrap even at the bound, and the bound below 2^32 - 1), each barcode keeps
// its word and the cost of the codes N/X among its first p positions, and
// each read its word shifted by every offset. A comparison then stops as soon
// as the shift cost alone reaches the read's runner-up so far (or the bound):
// any total it leaves out is at least that, so a barcode it leaves out could
// change neither the best nor the runner-up, and one that could gets its
// exact distance.
// Elsewhere, and for a read of another length (the error, or the value of
// an empty read, comes from phaseshift_limited), each comparison goes
// through phaseshift_limited.
class PlainBarcodes {
public:
    PlainBarcodes(const std::vector<std::string>& barcodes, unsigned int cost_sub,
                  unsigned int cost_indel)
        : cost_sub_(cost_sub), cost_indel_(cost_indel) {
        barcodes_.reserve(barcodes.size());
        for (const std::string& barcode : barcodes) barcodes_.push_back(Sequence(barcode));
        length_ = barcodes_.empty() ? 0 : barcodes_[0].length();
        const uint64_t by_shifts = uint64_t(cost_indel) * length_;
        const uint64_t by_mismatches = uint64_t(cost_sub) * length_;
        bound_ = by_shifts < by_mismatches ? by_shifts : by_mismatches;
        words_ = length_ >= 1 && length_ <= 21 && bound_ != 0 && bound_ < kNoDistance &&
                 uint64_t(cost_sub) <= 2 * uint64_t(cost_indel) &&
                 phaseshift_sums_fit(bound_, length_, cost_sub, cost_indel);
        if (!words_) return;
        const unsigned int bits = static_cast<unsigned int>(3 * length_);
        const std::size_t row = static_cast<std::size_t>(length_) + 1;
        barcode_words_.resize(barcodes_.size());
        unreal_cost_.resize(barcodes_.size() * row);
        for (std::size_t b = 0; b < barcodes_.size(); ++b) {
            const uint64_t sw = barcodes_[b].value() & low_mask(bits);
            barcode_words_[b] = sw;
            const uint64_t unreal = unreal_groups(sw);
            for (std::size_t shift = 0; shift < row; ++shift) {
                const uint64_t before = low_mask(static_cast<unsigned int>(3 * shift));
                unreal_cost_[b * row + shift] =
                    cost_sub * uint64_t(group_population(unreal & before));
            }
        }
        for (std::size_t shift = 0; shift < row; ++shift) {
            live_[shift] =
                kGroupLow & low_mask(static_cast<unsigned int>(3 * (length_ - shift)));
            shift_cost_[shift] = uint64_t(cost_indel) * shift;
        }
    }

private:
    friend class PlainMeasure;

    unsigned int cost_sub_;
    unsigned int cost_indel_;
    std::vector<Sequence> barcodes_;
    uint64_t length_ = 0;
    uint64_t bound_ = 0;
    bool words_ = false;
    std::vector<uint64_t> barcode_words_;
    // unreal_cost_[b * (L + 1) + p]: cs times the N/X codes among s_0 .. s_{p-1}.
    std::vector<uint64_t> unreal_cost_;
    uint64_t live_[kStoredPositions] = {};
    uint64_t shift_cost_[kStoredPositions] = {};
};

class PlainMeasure {
public:
    using Barcodes = PlainBarcodes;
    explicit PlainMeasure(const Barcodes& barcodes) : b_(barcodes), read_(0, 0) {}

    void begin_read(const std::string& read) {
        read_ = Sequence(read);
        fast_read_ = b_.words_ && read_.length() == b_.length_;
        if (!fast_read_) return;
        const uint64_t fw =
            read_.value() & low_mask(static_cast<unsigned int>(3 * b_.length_));
        for (uint64_t shift = 0; shift <= b_.length_; ++shift)
            read_shifted_[shift] = fw >> (3 * shift);
    }

    void nearest(std::size_t begin, std::size_t end, Nearest& nearest) {
        if (!fast_read_) {
            for (std::size_t b = begin; b < end; ++b)
                nearest.offer(phaseshift_limited(read_, b_.barcodes_[b], kNoDistance, b_.cost_sub_,
                                                 b_.cost_indel_),
                              b);
            return;
        }
        const uint64_t fw = read_shifted_[0];
        const uint64_t cost_sub = b_.cost_sub_;
        // The barcode's words keep its first L positions, the read's too.
        const std::size_t row = static_cast<std::size_t>(b_.length_) + 1;
        for (std::size_t b = begin; b < end; ++b) {
            const Tables at{b_, &b_.unreal_cost_[b * row], read_shifted_};
            const uint64_t bound = nearest.bound();
            const uint64_t local = first_points_minimum(fw, b_.barcode_words_[b], b_.length_,
                                                        cost_sub, b_.length_,
                                                        bound < b_.bound_ ? bound : b_.bound_, at);
            nearest.offer(static_cast<uint32_t>(local), b);
        }
    }

    uint64_t work() const { return kPhaseshiftComparisonWork; }

private:
    // What first_points_minimum reads, from the tables made once.
    struct Tables {
        const PlainBarcodes& b;
        const uint64_t* unreal;
        const uint64_t* shifted;
        uint64_t shift_cost(uint64_t s) const { return b.shift_cost_[s]; }
        uint64_t unreal_cost(uint64_t s) const { return unreal[s]; }
        uint64_t live(uint64_t s) const { return b.live_[s]; }
        uint64_t first_shifted(uint64_t s) const { return shifted[s]; }
    };

    const Barcodes& b_;
    Sequence read_;
    bool fast_read_ = false;
    uint64_t read_shifted_[kStoredPositions] = {};
};

}  // namespace korvanix

#endif
