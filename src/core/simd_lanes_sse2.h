// The operation set of the bit-parallel kernels on eight 16-bit lanes in one
// SSE2 register, each lane its own pattern and table. SSE2 is part of every
// x86-64 processor, so no compiler flag is needed. LanesPortable
// (simd_lanes_portable.h) is its portable twin, lane for lane the same.
#ifndef KORVANIX_CORE_SIMD_LANES_SSE2_H
#define KORVANIX_CORE_SIMD_LANES_SSE2_H

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

#include "simd_lanes.h"

namespace korvanix {

struct LanesSse2 {
    using V = __m128i;
    using S = __m128i;
    static constexpr unsigned kBits = 16;
    static V single(unsigned bit) { return _mm_set1_epi16(static_cast<short>(1u << bit)); }
    static S top(V v) { return _mm_srli_epi16(v, 15); }
    static V ones() { return _mm_set1_epi16(-1); }
    static V zero() { return _mm_setzero_si128(); }
    static V mask(unsigned bits) { return _mm_set1_epi16(static_cast<short>((1u << bits) - 1)); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V band(V a, V b) { return _mm_and_si128(a, b); }
    static V bor(V a, V b) { return _mm_or_si128(a, b); }
    static V bxor(V a, V b) { return _mm_xor_si128(a, b); }
    static V bnot(V a) { return _mm_xor_si128(a, ones()); }
    static V shl1(V a) { return _mm_slli_epi16(a, 1); }
    static S bit(V v, unsigned k) {
        return _mm_and_si128(_mm_srl_epi16(v, _mm_cvtsi32_si128(static_cast<int>(k))),
                             _mm_set1_epi16(1));
    }
    static S constant(uint64_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static S sadd(S a, S b) { return _mm_add_epi16(a, b); }
    static S ssub(S a, S b) { return _mm_sub_epi16(a, b); }
    static S smin(S a, S b) { return _mm_min_epi16(a, b); }
    static V load(const uint16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void store(S v, uint16_t* p) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

}  // namespace korvanix

#endif
#endif
