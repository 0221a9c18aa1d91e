// The layout of pattern lanes shared by every instruction set; the
// operation sets on it are LanesPortable (simd_lanes_portable.h), LanesSse2
// (simd_lanes_sse2.h) and LanesAvx2 (simd_lanes_avx2.h), chosen at run time
// by lane_kernels.h.
//
// Patterns are stored in groups: one group holds kGroupBytes bytes per
// symbol, 256 bits split into lanes of 16, 32 or 64 bits, one pattern per
// lane (16, 8 or 4 patterns). Lane l occupies bytes l * W / 8 .. of the
// symbol's block, little-endian: bit b of the lane is bit b % 8 of byte
// l * W / 8 + b / 8. The AVX2 kernels take a block as one register, SSE2 as
// two, the portable kernels as an array; all read the same bytes.
#ifndef KORVANIX_CORE_SIMD_LANES_H
#define KORVANIX_CORE_SIMD_LANES_H

#include <cstddef>
#include <cstdint>

namespace korvanix {

constexpr std::size_t kGroupBytes = 32;

// Lane widths in bits, and the narrowest one that holds a pattern of L codes
// (L + 1 bits: one stays free for the carry of the insertion-deletion step);
// 0 when L is longer than 63 codes.
constexpr unsigned lane_width_for(uint64_t L) {
    return L <= 15 ? 16u : (L <= 31 ? 32u : (L <= 63 ? 64u : 0u));
}

constexpr unsigned lanes_of(unsigned width) { return static_cast<unsigned>(kGroupBytes * 8) / width; }

// Scores of a lane stay within 0 .. L + m; lanes of `width` bits hold them
// (signed) while L + m is below this.
constexpr uint64_t lane_score_limit(unsigned width) {
    return width == 16 ? 32000u : (uint64_t(1) << 31);
}

// Sets bit `bit` of lane `lane` in one symbol's block.
inline void set_lane_bit(unsigned char* block, unsigned width, unsigned lane, unsigned bit) {
    block[lane * (width / 8) + bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
}

}  // namespace korvanix

#endif
