// 64-bit shifts as arithmetic defines them: a shift by 64 or more gives 0
// (C++ leaves it undefined), so positions past the word read as code 0.
#ifndef KORVANIX_BITS_H
#define KORVANIX_BITS_H

#include <cstdint>

namespace korvanix {

// Positions 0..21 own at least one bit of the word (21 only bit 63).
constexpr uint64_t kStoredPositions = 22;

// 3 x position, saturated at 64 so that it never overflows.
inline unsigned int bit_offset(uint64_t position) {
    return position < kStoredPositions ? static_cast<unsigned int>(3 * position) : 64u;
}

inline uint64_t shl(uint64_t word, unsigned int bits) { return bits >= 64 ? 0 : word << bits; }
inline uint64_t shr(uint64_t word, unsigned int bits) { return bits >= 64 ? 0 : word >> bits; }

// The bits below bit `bits`.
inline uint64_t low_mask(unsigned int bits) {
    return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

}  // namespace korvanix

#endif
