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

// Phaseshift values from packed words, without the per-comparison set-up of
// phaseshift_limited: usable() where every comparison of sequences of length
// L takes the closed form and only the first point of each diagonal counts
// (1 <= L <= 63, cs <= 2 ci, no sum of any search can wrap even at the
// bound, and the bound below 2^32 - 1).
//
// The first point of the diagonal of t bases put in front compares f_i with
// s_{t+i} for i < L - t, that of t bases dropped f_{t+i} with s_i. From
// position 22 on both sequences read code 0, and so do the word's positions
// shifted in from above (position 21 keeps its one bit, bit 63): so the
// words shifted by 3t, compared at their positions below min(L - t, 22),
// count exactly the differing codes of each first point, for every t <= L.
//
// A comparison of first F with second S (whose N/X codes cost cs each where
// bases are put in front of them) takes the second's costs per prefix
// (second_costs), and stops as soon as the shift cost alone reaches its start
// value: any total it leaves out is at least that. So compare(F, S, start)
// is min(start, distance(F, S)) for every start <= bound(), and the distance
// itself for start = bound().
class PackedPhaseshift {
public:
    // The longest sequences taken, and the values per second sequence (L + 1).
    static constexpr uint64_t kLongest = 63;
    static constexpr std::size_t kRow = kLongest + 1;

    PackedPhaseshift(uint64_t length, unsigned int cost_sub, unsigned int cost_indel)
        : cost_sub_(cost_sub), length_(length) {
        const uint64_t by_shifts = uint64_t(cost_indel) * length;
        const uint64_t by_mismatches = uint64_t(cost_sub) * length;
        bound_ = by_shifts < by_mismatches ? by_shifts : by_mismatches;
        usable_ = length >= 1 && length <= kLongest && bound_ != 0 && bound_ < kNoDistance &&
                  uint64_t(cost_sub) <= 2 * uint64_t(cost_indel) &&
                  phaseshift_sums_fit(bound_, length, cost_sub, cost_indel);
        if (!usable_) return;
        mask_ = low_mask(bit_offset(length));
        for (uint64_t shift = 0; shift <= length; ++shift) {
            live_[shift] = kGroupLow & low_mask(bit_offset(length - shift));
            shift_cost_[shift] = uint64_t(cost_indel) * shift;
        }
    }

    bool usable() const { return usable_; }
    uint64_t bound() const { return bound_; }
    std::size_t row() const { return static_cast<std::size_t>(length_) + 1; }

    // The packed codes of a sequence of length L.
    uint64_t word(const Sequence& sequence) const { return sequence.value() & mask_; }

    // costs[p]: cs times the N/X codes among s_0 .. s_{p-1}, p = 0 .. L.
    void second_costs(uint64_t sw, uint64_t* costs) const {
        const uint64_t unreal = unreal_groups(sw);
        for (std::size_t shift = 0; shift < row(); ++shift)
            costs[shift] =
                cost_sub_ * uint64_t(stored_group_population(unreal & low_mask(bit_offset(shift))));
    }

    // min(start, distance(F, S)) for start <= bound(); costs from second_costs(sw).
    uint64_t compare(uint64_t fw, uint64_t sw, const uint64_t* costs, uint64_t start) const {
        return length_ < kStoredPositions ? compare_in<false>(fw, sw, costs, start)
                                          : compare_in<true>(fw, sw, costs, start);
    }

private:
    // Long: shifts by 3t may reach past the word (L >= 22); else 3t <= 63.
    template <bool Long>
    uint64_t compare_in(uint64_t fw, uint64_t sw, const uint64_t* costs, uint64_t start) const {
        const auto count = [](uint64_t groups) {
            return Long ? stored_group_population(groups) : group_population(groups);
        };
        uint64_t local = start;
        // No shift: both forms compare f_i with s_i.
        const uint64_t same = cost_sub_ * uint64_t(count(differing_groups(fw ^ sw)));
        if (same < local) local = same;
        for (std::size_t shift = 1; shift < row(); ++shift) {
            const uint64_t shift_cost = shift_cost_[shift];
            if (shift_cost >= local) break;
            const uint64_t live = live_[shift];
            const unsigned int offset = Long ? bit_offset(shift) : static_cast<unsigned int>(3 * shift);
            const uint64_t s_shifted = Long ? shr(sw, offset) : sw >> offset;
            const uint64_t f_shifted = Long ? shr(fw, offset) : fw >> offset;
            const uint64_t put =
                shift_cost + costs[shift] +
                cost_sub_ * uint64_t(count(differing_groups(fw ^ s_shifted) & live));
            if (put < local) local = put;
            const uint64_t dropped =
                shift_cost +
                cost_sub_ * uint64_t(count(differing_groups(f_shifted ^ sw) & live));
            if (dropped < local) local = dropped;
        }
        return local;
    }

    uint64_t cost_sub_;
    uint64_t length_;
    uint64_t bound_ = 0;
    bool usable_ = false;
    uint64_t mask_ = 0;
    uint64_t live_[kRow] = {};
    uint64_t shift_cost_[kRow] = {};
};

// Sequences as second sequences of PackedPhaseshift: each one's word and
// costs row. Empty unless every sequence has length L.
struct PackedSeconds {
    std::vector<uint64_t> words;
    std::vector<uint64_t> costs;  // [sequence][shift]

    PackedSeconds(const PackedPhaseshift& packed, const std::vector<Sequence>& sequences,
                  uint64_t length) {
        if (!packed.usable()) return;
        for (const Sequence& s : sequences)
            if (s.length() != length) return;
        words.resize(sequences.size());
        costs.resize(sequences.size() * packed.row());
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            words[i] = packed.word(sequences[i]);
            packed.second_costs(words[i], &costs[i * packed.row()]);
        }
    }
    bool empty() const { return words.empty(); }
};

// The demultiplexer of PhaseshiftDist itself: the same values as
// phaseshift_limited, read first and barcode second. Where PackedPhaseshift
// is usable, each comparison starts from the read's runner-up so far (or the
// bound): a barcode it cuts short could change neither the best nor the
// runner-up, and one that could gets its exact distance. Elsewhere, and for
// a read of another length (the error, or the value of an empty read, comes
// from phaseshift_limited), each comparison goes through phaseshift_limited.
class PlainBarcodes {
public:
    PlainBarcodes(const std::vector<std::string>& barcodes, unsigned int cost_sub,
                  unsigned int cost_indel)
        : cost_sub_(cost_sub),
          cost_indel_(cost_indel),
          barcodes_(barcodes.begin(), barcodes.end()),
          length_(barcodes_.empty() ? 0 : barcodes_[0].length()),
          packed_(length_, cost_sub, cost_indel),
          seconds_(packed_, barcodes_, length_) {}

private:
    friend class PlainMeasure;

    unsigned int cost_sub_;
    unsigned int cost_indel_;
    std::vector<Sequence> barcodes_;
    uint64_t length_;
    PackedPhaseshift packed_;
    PackedSeconds seconds_;
};

class PlainMeasure {
public:
    using Barcodes = PlainBarcodes;
    explicit PlainMeasure(const Barcodes& barcodes) : b_(barcodes), read_(0, 0) {}

    void begin_read(const std::string& read) {
        read_ = Sequence(read);
        fast_read_ = !b_.seconds_.empty() && read_.length() == b_.length_;
        if (fast_read_) read_word_ = b_.packed_.word(read_);
    }

    void nearest(std::size_t begin, std::size_t end, Nearest& nearest) {
        if (!fast_read_) {
            for (std::size_t b = begin; b < end; ++b)
                nearest.offer(phaseshift_limited(read_, b_.barcodes_[b], kNoDistance,
                                                 b_.cost_sub_, b_.cost_indel_),
                              b);
            return;
        }
        const PackedPhaseshift& packed = b_.packed_;
        const std::size_t row = packed.row();
        for (std::size_t b = begin; b < end; ++b) {
            const uint64_t bound = nearest.bound();
            const uint64_t start = bound < packed.bound() ? bound : packed.bound();
            nearest.offer(static_cast<uint32_t>(packed.compare(read_word_, b_.seconds_.words[b],
                                                               &b_.seconds_.costs[b * row], start)),
                          b);
        }
    }

    uint64_t work() const { return kPhaseshiftComparisonWork; }

private:
    const Barcodes& b_;
    Sequence read_;
    bool fast_read_ = false;
    uint64_t read_word_ = 0;
};

}  // namespace korvanix

#endif
