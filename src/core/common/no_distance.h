// The one "no distance" value: 4294967295, the largest unsigned 32-bit
// distance. Every minimum starts from it, and it is the result when there is
// no member or no pair to measure.
#ifndef KORVANIX_CORE_NO_DISTANCE_H
#define KORVANIX_CORE_NO_DISTANCE_H

#include <cstdint>

namespace korvanix {

constexpr uint32_t kNoDistance = 4294967295u;

}  // namespace korvanix

#endif
