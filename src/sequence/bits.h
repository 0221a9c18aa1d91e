// The one home of the bit helpers of packed sequences (three bits per
// position, position p in bits 3p .. 3p + 2, see Sequence.h).
//
// 64-bit shifts as arithmetic defines them: a shift by 64 or more gives 0
// (C++ leaves it undefined), so positions past the word read as code 0.
#ifndef KORVANIX_SEQUENCE_BITS_H
#define KORVANIX_SEQUENCE_BITS_H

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

// Bit 3p for every position p: the lowest bit of each code (bit 63 is
// position 21's only bit).
constexpr uint64_t kGroupLow = 0x9249249249249249ull;

// Bit 3p set exactly where position p of x is non-zero; for x = a ^ b, where
// the codes of a and b differ.
inline uint64_t differing_groups(uint64_t x) { return (x | (x >> 1) | (x >> 2)) & kGroupLow; }

// Bit 3p set where the code at position p is not a real base (A, G, C, T are
// 0, 1, 6, 7): N and X are the codes whose two upper bits differ.
inline uint64_t unreal_groups(uint64_t word) { return ((word >> 1) ^ (word >> 2)) & kGroupLow; }
inline bool is_real_base(unsigned int code) { return ((code >> 1) ^ (code >> 2) ^ 1u) & 1u; }

// The number of set bits, without a library call (baseline x86-64 has no
// popcnt instruction).
inline unsigned int population_count(uint64_t word) {
    word = word - ((word >> 1) & 0x5555555555555555ull);
    word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned int>((word * 0x0101010101010101ull) >> 56);
}

// The place of the lowest set bit of `word` (not 0).
inline unsigned int lowest_bit(uint64_t word) {
#if defined(__GNUC__)
    return static_cast<unsigned int>(__builtin_ctzll(word));
#else
    unsigned int bit = 0;
    for (word &= ~word + 1; word >>= 1;) ++bit;
    return bit;
#endif
}

// The same, faster, for a word whose bits lie at positions 3p below bit 63
// only (sequences of at most 21 positions): three neighbours summed into
// each 9-bit field (at most 3), the seven fields summed into bits 54 .. 62 by
// the multiplication (at most 21, no carry between fields; bit 63 collects a
// partial sum and is dropped).
inline unsigned int group_population(uint64_t word) {
    const uint64_t triples = (word + (word >> 3) + (word >> 6)) & 0x00C06030180C0603ull;
    return static_cast<unsigned int>(((triples * 0x0040201008040201ull) >> 54) & 0x1FFu);
}

// The same for bits at positions 3p of all 22 stored positions: position 21,
// bit 63, added on its own.
inline unsigned int stored_group_population(uint64_t word) {
    return group_population(word) + static_cast<unsigned int>(word >> 63);
}

}  // namespace korvanix

#endif
