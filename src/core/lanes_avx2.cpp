// The AVX2 lane kernels. Everything compiled for AVX2 lies between the
// target region's push and pop below, and only there: the standard and
// project headers that define ordinary functions are included before it, so
// their inline functions keep the baseline code the rest of the library
// links against; inside, the operation sets are internal (simd_avx2.h) and
// every template instantiated with them is internal too. The region gives
// the target to every function defined in it, lambdas and template
// instantiations included; the operation sets also name it themselves.
#include "lane_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "lane_layout.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// First inclusions of these three in this unit (they define templates only,
// so their instantiations here take internal types and the AVX2 target).
#include "bit_parallel.h"
#include "lane_entries.h"
#include "simd_avx2.h"

namespace korvanix {
namespace {

LaneKernels avx2_entries(unsigned width, Shortcut shortcut, EditResult kind) {
    return entries_for<Avx2Lanes>(width, shortcut, kind);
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

}  // namespace korvanix

#endif
