// Unit distances of many patterns at once: the kernels of bit_parallel.h run
// over one group of lanes (simd_lanes.h) per call, for the instruction set
// chosen at run time.
//
// A group's patterns are stored one block of kGroupBytes per symbol, block
// after block; text codes are symbols (indices of those blocks). Each lane
// holds one pattern of L codes at pattern_base(shortcut, L) of its W bits,
// 1 <= L <= W - 1; lanes without a pattern hold zeros and their results mean
// nothing. Callers keep L + m below lane_score_limit(W).
#ifndef KORVANIX_CORE_LANE_KERNELS_H
#define KORVANIX_CORE_LANE_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "../simd/instruction_set.h"
#include "../simd/simd_lanes.h"
#include "edit_shortcuts.h"
#include "edit_table.h"

namespace korvanix {

struct LaneKernels {
    // The unit distance of every lane of the group at `group` to the text
    // text[0 .. m - 1], lane l into out[l] (lanes_of(W) values).
    void (*units)(const unsigned char* group, const uint16_t* text, uint64_t m, unsigned L,
                  uint32_t* out);
    // The same for two neighbouring groups, group_bytes apart: the lanes of
    // the second into out[lanes_of(W) ..].
    void (*pair_units)(const unsigned char* group, std::size_t group_bytes, const uint16_t* text,
                       uint64_t m, unsigned L, uint32_t* out);
    // The smallest unit distance over the lanes first .. end - 1 counted from
    // lane 0 of the group at `groups`, the following groups lying group_bytes
    // apart; kNoDistance (no_distance.h) when first >= end.
    uint32_t (*smallest)(const unsigned char* groups, std::size_t group_bytes,
                         const uint16_t* text, uint64_t m, unsigned L, std::size_t first,
                         std::size_t end);
};

// The kernels for lanes of `width` bits (16, 32 or 64), a shortcut other
// than None, and the metric's reading of the table, compiled for `set` (or,
// where `set` was not compiled in, for the next set below it).
LaneKernels lane_kernels(InstructionSet set, unsigned width, Shortcut shortcut, EditResult kind);

// The AVX2 ones (lanes_avx2.cpp); only on x86-64 builds with GCC or clang.
LaneKernels avx2_lane_kernels(unsigned width, Shortcut shortcut, EditResult kind);

}  // namespace korvanix

#endif
