// The AVX2 kernels: the lane kernels and the sliced Hamming kernel
// (hamming_sliced.h). Everything compiled for AVX2 lies between the
// target region's push and pop below, and only there: the standard and
// project headers that define ordinary functions are included before it, so
// their inline functions keep the baseline code the rest of the library
// links against; inside, the operation sets are internal (simd_lanes_avx2.h) and
// every template instantiated with them is internal too. The region gives
// the target to every function defined in it, lambdas and template
// instantiations included; the operation sets also name it themselves.
#include "../edit/lane_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Everything bit_parallel.h, lane_entries.h and phaseshift_lane_kernel.h
// include, so that none of it is compiled for AVX2 below.
#include "../../sequence/bits.h"
#include "../edit/edit_shortcuts.h"
#include "../edit/edit_table.h"
#include "../hamming/hamming_sliced.h"
#include "../phaseshift/phaseshift_lanes.h"
#include "../simd/instruction_set.h"
#include "../simd/simd_lanes.h"
#include "../simd/simd_word.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// First inclusions of these five in this unit: their templates take the
// AVX2 target and, instantiated with the internal LanesAvx2, internal
// linkage. The one ordinary function among them, WordPattern's call
// operator, is not used here and so not compiled here.
#include "../edit/bit_parallel.h"
#include "../edit/lane_entries.h"
#include "../hamming/hamming_sliced_kernel.h"
#include "../phaseshift/phaseshift_lane_kernel.h"
#include "../simd/simd_lanes_avx2.h"

namespace korvanix {
namespace {

LaneKernels avx2_entries(unsigned width, Shortcut shortcut, EditResult kind) {
    return entries_for<LanesAvx2>(width, shortcut, kind);
}

void avx2_phaseshift_lanes(const PhaseshiftLaneJob& job, uint64_t* out) {
    phaseshift_lanes_minimum<LanesAvx2<64>>(job, out);
}

void avx2_phaseshift_firsts(const PhaseshiftFirstsJob& job, uint64_t* out) {
    phaseshift_firsts_minimum<LanesAvx2<64>>(job, out);
}

void avx2_sliced(const SlicedJob& job, std::size_t begin, std::size_t end, Nearest& nearest) {
    sliced_nearest<LanesAvx2<64>>(job, begin, end, nearest);
}

}  // namespace
}  // namespace korvanix

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace korvanix {

// Baseline code: hands out the addresses, runs none of the AVX2 code.
LaneKernels avx2_lane_kernels(unsigned width, Shortcut shortcut, EditResult kind) {
    return avx2_entries(width, shortcut, kind);
}

PhaseshiftKernels avx2_phaseshift_kernels() {
    return {&avx2_phaseshift_lanes, &avx2_phaseshift_firsts};
}

SlicedKernel avx2_sliced_kernel() { return &avx2_sliced; }

}  // namespace korvanix

#endif
