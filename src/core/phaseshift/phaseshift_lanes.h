// The packed phaseshift comparison (first_points_minimum, phaseshift.h) of
// one first sequence against four second sequences at once, or of four first
// sequences against one second, one packed word per 64-bit lane of a lane
// group (simd_lanes.h): SSE2 as two registers, AVX2 as one, chosen at run
// time. The portable set has no such kernel: there the comparisons go one at
// a time.
//
// The kernels are in phaseshift_lane_kernel.h. Each lane's result is exactly
// first_points_minimum(fw_l, sw_l, L, cs, L, start, ...) with that lane's
// tables: the lanes run the same totals, and a shift is left out only
// once its cost reaches every lane's smallest so far (a lane whose smallest
// it reaches gains nothing from it, as in the one-lane loop, which would
// stop there).
//
// Range: lanes compare as signed 32-bit values. Only shifts whose cost is
// below start are evaluated (the kernel checks that before it compares in
// lanes), so every value formed is below start + 2 cs L (the N/X costs and
// the mismatches at most cs L each), and phaseshift_lanes_fit(start, L, cs)
// keeps them below 2^31.
#ifndef KORVANIX_CORE_PHASESHIFT_LANES_H
#define KORVANIX_CORE_PHASESHIFT_LANES_H

#include <cstddef>
#include <cstdint>

#include "../../sequence/bits.h"
#include "../simd/instruction_set.h"

namespace korvanix {

constexpr std::size_t kPhaseshiftLanes = 4;

// Whether every value of a lane comparison from `start` stays below 2^31.
inline bool phaseshift_lanes_fit(uint64_t start, uint64_t length, uint64_t cost_sub) {
    const uint64_t limit = uint64_t(1) << 31;
    return start < limit && length < limit && cost_sub < limit &&
           cost_sub * length < (limit - start) / 2;
}

// One group's comparison: the tables of PackedPhaseshift (live masks and
// shift costs per shift, 0 .. L), the first sequence's word and shifted words,
// and the group's second words and N/X costs, lane by lane.
struct PhaseshiftLaneJob {
    const uint64_t* live;          // [shift]
    const uint64_t* shift_costs;   // [shift]
    const uint64_t* first_shifted; // [shift]
    const uint64_t* words;         // [lane]
    const uint64_t* costs;         // [shift * kPhaseshiftLanes + lane]
    uint64_t first_word;
    uint64_t length;
    uint64_t cost_sub;
    uint64_t start;
};

// Writes min(start, the lane's closed form) of each lane to out[0 .. 3].
using PhaseshiftLaneKernel = void (*)(const PhaseshiftLaneJob& job, uint64_t* out);

// The other way round: four first sequences (their words lane by lane)
// against one second sequence (its word and N/X costs per shift), the same
// values lane by lane. The first words shifted down are formed in the lanes.
struct PhaseshiftFirstsJob {
    const uint64_t* live;          // [shift]
    const uint64_t* shift_costs;   // [shift]
    const uint64_t* second_costs;  // [shift]
    const uint64_t* words;         // [lane]
    uint64_t second_word;
    uint64_t length;
    uint64_t cost_sub;
    uint64_t start;
};

using PhaseshiftFirstsKernel = void (*)(const PhaseshiftFirstsJob& job, uint64_t* out);

struct PhaseshiftKernels {
    PhaseshiftLaneKernel seconds;
    PhaseshiftFirstsKernel firsts;
};

// The kernels of `set` (or of the next set below it that was compiled in);
// nullptr for the portable set.
PhaseshiftKernels phaseshift_kernels(InstructionSet set);
inline PhaseshiftLaneKernel phaseshift_lane_kernel(InstructionSet set) {
    return phaseshift_kernels(set).seconds;
}
inline PhaseshiftFirstsKernel phaseshift_firsts_kernel(InstructionSet set) {
    return phaseshift_kernels(set).firsts;
}

// The AVX2 ones (lanes_avx2.cpp); only on x86-64 builds with GCC or clang.
PhaseshiftKernels avx2_phaseshift_kernels();

}  // namespace korvanix

#endif
