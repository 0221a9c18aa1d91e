// The entries of LaneKernels over one operation set (lane_kernels.h), as
// templates: each instruction set's unit instantiates them with its own
// operation sets (lanes.cpp, and lanes_avx2.cpp under its target).
#ifndef KORVANIX_CORE_LANE_ENTRIES_H
#define KORVANIX_CORE_LANE_ENTRIES_H

#include <cstddef>
#include <cstdint>

#include "bit_parallel.h"
#include "lane_kernels.h"
#include "lane_layout.h"

namespace korvanix {

// Scores one group of lanes against the m symbols of text and returns the scores still in vector
// form, for group_units to store or group_smallest to reduce.
template <class Ops, EditResult Kind, Shortcut Cut>
typename Ops::S group_kernel(const unsigned char* group, const uint16_t* text, uint64_t m,
                             unsigned L) {
    // Each text symbol is an index into the group's table of kGroupBytes blocks, so the kernel
    // fetches the block for position j without comparing symbols.
    const auto eq = [group, text](uint64_t j) {
        return Ops::load(group + std::size_t(text[j]) * kGroupBytes);
    };
    if constexpr (Cut == Shortcut::Unit) return unit_kernel<Ops, Kind>(L, m, eq);
    else return indel_kernel<Ops, Kind>(L, m, eq);
}

template <class Ops, EditResult Kind, Shortcut Cut>
void group_units(const unsigned char* group, const uint16_t* text, uint64_t m, unsigned L,
                 uint32_t* out) {
    Ops::store(group_kernel<Ops, Kind, Cut>(group, text, m, L), out);
}

// Smallest score among the lanes numbered first up to but not including end, counted across
// consecutive groups that lie group_bytes apart. With 8 lanes, first = 5 and end = 20, it takes
// lanes 5 to 7 of group 0, all of group 1 and lanes 0 to 3 of group 2.
template <class Ops, EditResult Kind, Shortcut Cut>
uint32_t group_smallest(const unsigned char* groups, std::size_t group_bytes, const uint16_t* text,
                        uint64_t m, unsigned L, std::size_t first, std::size_t end) {
    constexpr std::size_t kLanes = Ops::kLanes;
    // Above every score (L + m < lane_score_limit), and a positive value of
    // the lane's signed reading.
    const uint32_t none = static_cast<uint32_t>(lane_score_limit(Ops::kBits) - 1);
    typename Ops::S best = Ops::constant(none);
    uint32_t scalar_best = none;
    uint32_t lanes[kLanes];
    for (std::size_t g = first / kLanes; g * kLanes < end; ++g) {
        const typename Ops::S d = group_kernel<Ops, Kind, Cut>(groups + g * group_bytes, text, m, L);
        const std::size_t lo = g * kLanes;
        // Whole groups stay in vector form and cost one minimum each; storing lanes is left to the
        // groups at the edges.
        if (lo >= first && lo + kLanes <= end) {
            best = Ops::smin(best, d);
        } else {
            // A group cut by first or end: only its lanes in between count.
            Ops::store(d, lanes);
            for (std::size_t l = 0; l < kLanes; ++l)
                if (lo + l >= first && lo + l < end && lanes[l] < scalar_best) scalar_best = lanes[l];
        }
    }
    // Folds the vector minimum into the scalar one. If no whole group was seen, best still holds
    // none and changes nothing.
    Ops::store(best, lanes);
    for (std::size_t l = 0; l < kLanes; ++l)
        if (lanes[l] < scalar_best) scalar_best = lanes[l];
    // An empty range gives the largest 32-bit value, not none, which depends on the lane width.
    return first < end ? scalar_best : 4294967295u;
}

// Both entries share the same template arguments, so a caller's stored scores and smallest score
// come from the same kernel.
template <class Ops, EditResult Kind, Shortcut Cut>
LaneKernels entries_of() {
    return LaneKernels{&group_units<Ops, Kind, Cut>, &group_smallest<Ops, Kind, Cut>};
}

// The entries of Lanes<width> for the shortcut and the reading.
template <template <unsigned> class Lanes>
LaneKernels entries_for(unsigned width, Shortcut shortcut, EditResult kind) {
    // Turns run-time choices into template arguments, so all twelve combinations are instantiated
    // for each Lanes family. A shortcut other than Unit is handled as Indel, and a kind other than
    // Levenshtein as SequenceLevenshtein.
    const bool unit = shortcut == Shortcut::Unit;
    const bool lev = kind == EditResult::Levenshtein;
    constexpr EditResult kLev = EditResult::Levenshtein;
    constexpr EditResult kSeq = EditResult::SequenceLevenshtein;
    constexpr Shortcut kUnit = Shortcut::Unit;
    constexpr Shortcut kIndel = Shortcut::Indel;
    switch (width) {
        case 16:
            return lev ? (unit ? entries_of<Lanes<16>, kLev, kUnit>() : entries_of<Lanes<16>, kLev, kIndel>())
                       : (unit ? entries_of<Lanes<16>, kSeq, kUnit>() : entries_of<Lanes<16>, kSeq, kIndel>());
        case 32:
            return lev ? (unit ? entries_of<Lanes<32>, kLev, kUnit>() : entries_of<Lanes<32>, kLev, kIndel>())
                       : (unit ? entries_of<Lanes<32>, kSeq, kUnit>() : entries_of<Lanes<32>, kSeq, kIndel>());
        // Any width other than 16 or 32 gets the 64-bit lanes.
        default:
            return lev ? (unit ? entries_of<Lanes<64>, kLev, kUnit>() : entries_of<Lanes<64>, kLev, kIndel>())
                       : (unit ? entries_of<Lanes<64>, kSeq, kUnit>() : entries_of<Lanes<64>, kSeq, kIndel>());
    }
}

}  // namespace korvanix

#endif
