// The measure of the phaseshift metric's own demultiplexer, for the scan of
// demultiplex/scan.h.
#ifndef KORVANIX_CORE_PHASESHIFT_WORDS_H
#define KORVANIX_CORE_PHASESHIFT_WORDS_H

#include <Korvanix/Sequence.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../../sequence/bits.h"
#include "../common/nearest.h"
#include "../common/no_distance.h"
#include "../simd/instruction_set.h"
#include "phaseshift.h"
#include "phaseshift_lanes.h"

namespace korvanix {

// Phaseshift values from packed words, without the per-comparison set-up of
// phaseshift_limited: usable() where every comparison of sequences of length
// L takes the closed form and only the first point of each diagonal counts
// (1 <= L <= 63, cs <= 2 ci, no sum of any search can wrap even at the
// bound, and the bound below 2^32 - 1). A comparison of first F with second
// S takes the second's costs per prefix (second_costs) and runs
// first_points_minimum (phaseshift.h) from a start value: compare(F, S,
// start) is min(start, distance(F, S)) for every start <= bound(), and the
// distance itself for start = bound().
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

    // first_shifted[s] = fw shifted down by s positions, s = 0 .. L.
    void first_shifts(uint64_t fw, uint64_t* first_shifted) const {
        for (std::size_t shift = 0; shift < row(); ++shift)
            first_shifted[shift] = shr(fw, bit_offset(shift));
    }

    // The tables of the lane kernels (phaseshift_lanes.h), shifts 0 .. L.
    const uint64_t* live_masks() const { return live_; }
    const uint64_t* shift_costs() const { return shift_cost_; }
    uint64_t cost_sub() const { return cost_sub_; }
    uint64_t length() const { return length_; }

    // min(start, distance(F, S)) for start <= bound(); costs from
    // second_costs(sw), first_shifted from first_shifts(fw).
    uint64_t compare(uint64_t fw, uint64_t sw, const uint64_t* costs, const uint64_t* first_shifted,
                     uint64_t start) const {
        const Tables at{*this, costs, first_shifted};
        return length_ < kStoredPositions
                   ? first_points_minimum<Tables, false>(fw, sw, length_, cost_sub_, length_, start, at)
                   : first_points_minimum<Tables, true>(fw, sw, length_, cost_sub_, length_, start, at);
    }

private:
    // What first_points_minimum reads.
    struct Tables {
        const PackedPhaseshift& p;
        const uint64_t* costs;
        const uint64_t* shifted;
        uint64_t shift_cost(uint64_t s) const { return p.shift_cost_[s]; }
        uint64_t unreal_cost(uint64_t s) const { return costs[s]; }
        uint64_t live(uint64_t s) const { return p.live_[s]; }
        uint64_t first_shifted(uint64_t s) const { return shifted[s]; }
    };

    uint64_t cost_sub_;
    uint64_t length_;
    uint64_t bound_ = 0;
    bool usable_ = false;
    uint64_t mask_ = 0;
    uint64_t live_[kRow] = {};
    uint64_t shift_cost_[kRow] = {};
};

// Sequences as first or second sequences of PackedPhaseshift: each one's
// word, shifted words and costs row. Empty unless every sequence has length L.
struct PackedSequences {
    std::vector<uint64_t> words;
    std::vector<uint64_t> shifted;  // [sequence][shift]
    std::vector<uint64_t> costs;    // [sequence][shift]

    PackedSequences(const PackedPhaseshift& packed, const std::vector<Sequence>& sequences,
                    uint64_t length) {
        if (!packed.usable()) return;
        for (const Sequence& s : sequences)
            if (s.length() != length) return;
        const std::size_t row = packed.row();
        words.resize(sequences.size());
        shifted.resize(sequences.size() * row);
        costs.resize(sequences.size() * row);
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            words[i] = packed.word(sequences[i]);
            packed.first_shifts(words[i], &shifted[i * row]);
            packed.second_costs(words[i], &costs[i * row]);
        }
    }
    bool empty() const { return words.empty(); }
};

// Second sequences of PackedSequences in groups of kPhaseshiftLanes for the
// lane kernels: group g holds sequences 4g .. 4g + 3, its words at
// words[4g + lane] and its costs at costs[(g * row + shift) * 4 + lane]; the
// lanes past the last sequence hold zeros. Empty when the sequences are, or
// when a lane comparison from packed.bound() could leave the lanes' range
// (phaseshift_lanes_fit; a fit from the bound is a fit from every smaller
// start).
struct PackedGroups {
    std::vector<uint64_t> words;
    std::vector<uint64_t> costs;

    PackedGroups(const PackedPhaseshift& packed, const PackedSequences& seconds) {
        if (seconds.empty() ||
            !phaseshift_lanes_fit(packed.bound(), packed.length(), packed.cost_sub()))
            return;
        const std::size_t row = packed.row();
        const std::size_t count = seconds.words.size();
        const std::size_t groups = (count + kPhaseshiftLanes - 1) / kPhaseshiftLanes;
        words.assign(groups * kPhaseshiftLanes, 0);
        costs.assign(groups * row * kPhaseshiftLanes, 0);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t g = i / kPhaseshiftLanes, lane = i % kPhaseshiftLanes;
            words[i] = seconds.words[i];
            for (std::size_t shift = 0; shift < row; ++shift)
                costs[(g * row + shift) * kPhaseshiftLanes + lane] = seconds.costs[i * row + shift];
        }
    }
    bool empty() const { return words.empty(); }
};

// The demultiplexer of PhaseshiftDist itself: the same values as
// phaseshift_limited, read first and barcode second, without its
// per-comparison set-up. Where PackedPhaseshift is usable, each comparison
// starts from the scan's bound (the read's best so far, or its runner-up
// where that is asked for; at most the bound of the metric): a barcode it
// cuts short could change nothing that is tracked, and one that could gets
// its exact distance. Elsewhere, and for a read of another length (the
// error, or the value of an empty read, comes from phaseshift_limited), each
// comparison goes through phaseshift_limited.
//
// Where the lane kernels apply (PackedGroups not empty, an instruction set
// above the portable one), a read meets four barcodes at a time, all from
// the bound at the group's start: each lane's value is min(that bound, its
// distance), and since the bound only falls during the scan, a value cut
// short is still at least the bound when offered, and changes nothing.
class PlainBarcodes {
public:
    PlainBarcodes(const std::vector<std::string>& barcodes, unsigned int cost_sub,
                  unsigned int cost_indel)
        : cost_sub_(cost_sub),
          cost_indel_(cost_indel),
          barcodes_(barcodes.begin(), barcodes.end()),
          length_(barcodes_.empty() ? 0 : barcodes_[0].length()),
          packed_(length_, cost_sub, cost_indel),
          seconds_(packed_, barcodes_, length_),
          groups_(packed_, seconds_) {}

private:
    friend class PlainMeasure;

    unsigned int cost_sub_;
    unsigned int cost_indel_;
    std::vector<Sequence> barcodes_;
    uint64_t length_;
    PackedPhaseshift packed_;
    PackedSequences seconds_;
    PackedGroups groups_;
};

class PlainMeasure {
public:
    using Barcodes = PlainBarcodes;
    explicit PlainMeasure(const Barcodes& barcodes)
        : b_(barcodes),
          read_(0, 0),
          lanes_(barcodes.groups_.empty() ? nullptr : phaseshift_lane_kernel(instruction_set())) {
        const PackedPhaseshift& packed = b_.packed_;
        job_ = PhaseshiftLaneJob{packed.live_masks(), packed.shift_costs(), nullptr, nullptr,
                                 nullptr, 0, packed.length(), packed.cost_sub(), 0};
    }

    void begin_read(const std::string& read) {
        read_ = Sequence(read);
        fast_read_ = !b_.seconds_.empty() && read_.length() == b_.length_;
        if (!fast_read_) return;
        read_word_ = b_.packed_.word(read_);
        b_.packed_.first_shifts(read_word_, read_shifted_);
    }

    void nearest(std::size_t begin, std::size_t end, Nearest& nearest) {
        if (!fast_read_) {
            for (std::size_t b = begin; b < end; ++b)
                nearest.offer(phaseshift_limited(read_, b_.barcodes_[b], kNoDistance, b_.cost_sub_,
                                                 b_.cost_indel_),
                              b);
            return;
        }
        const PackedPhaseshift& packed = b_.packed_;
        const std::size_t row = packed.row();
        if (lanes_ != nullptr) {
            job_.first_word = read_word_;
            job_.first_shifted = read_shifted_;
            uint64_t values[kPhaseshiftLanes];
            for (std::size_t g = begin / kPhaseshiftLanes; g * kPhaseshiftLanes < end; ++g) {
                const uint64_t bound = nearest.bound();
                // Every value from here on would be at least 0 = the bound.
                if (bound == 0) return;
                job_.start = bound < packed.bound() ? bound : packed.bound();
                job_.words = &b_.groups_.words[g * kPhaseshiftLanes];
                job_.costs = &b_.groups_.costs[g * row * kPhaseshiftLanes];
                lanes_(job_, values);
                const std::size_t first = g * kPhaseshiftLanes;
                for (std::size_t lane = 0; lane < kPhaseshiftLanes; ++lane) {
                    const std::size_t b = first + lane;
                    if (b >= begin && b < end) nearest.offer(static_cast<uint32_t>(values[lane]), b);
                }
            }
            return;
        }
        for (std::size_t b = begin; b < end; ++b) {
            const uint64_t bound = nearest.bound();
            const uint64_t start = bound < packed.bound() ? bound : packed.bound();
            nearest.offer(static_cast<uint32_t>(packed.compare(read_word_, b_.seconds_.words[b],
                                                               &b_.seconds_.costs[b * row],
                                                               read_shifted_, start)),
                          b);
        }
    }

    uint64_t work() const { return kPhaseshiftComparisonWork; }

private:
    const Barcodes& b_;
    Sequence read_;
    bool fast_read_ = false;
    uint64_t read_word_ = 0;
    uint64_t read_shifted_[PackedPhaseshift::kRow] = {};
    PhaseshiftLaneKernel lanes_;
    PhaseshiftLaneJob job_;
};

}  // namespace korvanix

#endif
