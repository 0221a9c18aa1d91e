// The lane layout of the bit-parallel kernels: eight 16-bit patterns side by
// side. Lanes is the operation set the kernels use: LanesSse2 where the
// processor has SSE2 (every x86-64), else its portable twin LanesPortable.
// Defining KORVANIX_PORTABLE_LANES picks the twin everywhere.
#ifndef KORVANIX_CORE_SIMD_LANES_H
#define KORVANIX_CORE_SIMD_LANES_H

#include <cstdint>

namespace korvanix {

constexpr unsigned kLanes = 8;
constexpr unsigned kLanePattern = 15;   // bit 15 of a lane takes that carry
constexpr uint64_t kLaneScore = 32000;  // L + m below this keeps every score in a lane

struct LanesSse2;
struct LanesPortable;

}  // namespace korvanix

#include "simd_lanes_portable.h"
#include "simd_lanes_sse2.h"

namespace korvanix {

#if defined(__SSE2__) && !defined(KORVANIX_PORTABLE_LANES)
using Lanes = LanesSse2;
#else
using Lanes = LanesPortable;
#endif

}  // namespace korvanix

#endif
