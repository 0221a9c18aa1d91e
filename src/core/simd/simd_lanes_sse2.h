// Operation sets of one group of lanes (simd_lanes.h) in SSE2, part of every
// x86-64 processor (no compiler flag): the 256 bits of a group as two
// 128-bit registers, worked on side by side. Include only where __SSE2__ is
// defined.
//
// Scores stay below 2^31 (lane_score_limit), so the smallest of two is found
// by signed comparison: 16-bit lanes have their own minimum; 32-bit lanes
// compare as 32-bit; 64-bit lanes compare their halves as 32-bit, which
// decides by the low half since both high halves are 0.
#ifndef KORVANIX_CORE_SIMD_LANES_SSE2_H
#define KORVANIX_CORE_SIMD_LANES_SSE2_H

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>

#include "simd_lanes.h"

namespace korvanix {

template <unsigned W>
struct LanesSse2 {
    static constexpr unsigned kBits = W;
    static constexpr unsigned kLanes = lanes_of(W);
    // Whether the kernels run two groups at once (lane_entries.h).
    static constexpr bool kTwoChains = false;
    struct V {
        __m128i lo, hi;
    };
    using S = V;

    static __m128i splat(uint64_t x) {
        if constexpr (W == 16) return _mm_set1_epi16(static_cast<short>(x));
        else if constexpr (W == 32) return _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(x)));
        else return _mm_set1_epi64x(static_cast<long long>(x));
    }
    static V both(__m128i x) { return V{x, x}; }
    static __m128i add1(__m128i a, __m128i b) {
        if constexpr (W == 16) return _mm_add_epi16(a, b);
        else if constexpr (W == 32) return _mm_add_epi32(a, b);
        else return _mm_add_epi64(a, b);
    }
    static __m128i sub1(__m128i a, __m128i b) {
        if constexpr (W == 16) return _mm_sub_epi16(a, b);
        else if constexpr (W == 32) return _mm_sub_epi32(a, b);
        else return _mm_sub_epi64(a, b);
    }
    static __m128i srl1(__m128i a, __m128i count) {
        if constexpr (W == 16) return _mm_srl_epi16(a, count);
        else if constexpr (W == 32) return _mm_srl_epi32(a, count);
        else return _mm_srl_epi64(a, count);
    }
    static __m128i shl1_1(__m128i a) {
        if constexpr (W == 16) return _mm_slli_epi16(a, 1);
        else if constexpr (W == 32) return _mm_slli_epi32(a, 1);
        else return _mm_slli_epi64(a, 1);
    }
    static __m128i top1(__m128i a) {
        if constexpr (W == 16) return _mm_srli_epi16(a, 15);
        else if constexpr (W == 32) return _mm_srli_epi32(a, 31);
        else return _mm_srli_epi64(a, 63);
    }
    static __m128i min1(__m128i a, __m128i b) {
        if constexpr (W == 16) {
            return _mm_min_epi16(a, b);
        } else {
            const __m128i b_less = _mm_cmpgt_epi32(a, b);
            return _mm_or_si128(_mm_and_si128(b_less, b), _mm_andnot_si128(b_less, a));
        }
    }

    static V single(unsigned bit) { return both(splat(uint64_t(1) << bit)); }  // bit < W
    static S top(V v) { return V{top1(v.lo), top1(v.hi)}; }
    static V ones() { return both(_mm_set1_epi32(-1)); }
    static V zero() { return both(_mm_setzero_si128()); }
    static V mask(unsigned bits) { return both(splat((uint64_t(1) << bits) - 1)); }  // bits < W
    static V add(V a, V b) { return V{add1(a.lo, b.lo), add1(a.hi, b.hi)}; }
    static V band(V a, V b) { return V{_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)}; }
    static V bor(V a, V b) { return V{_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi)}; }
    static V bxor(V a, V b) { return V{_mm_xor_si128(a.lo, b.lo), _mm_xor_si128(a.hi, b.hi)}; }
    static V bnot(V a) {
        const __m128i all = _mm_set1_epi32(-1);
        return V{_mm_xor_si128(a.lo, all), _mm_xor_si128(a.hi, all)};
    }
    static V shl1(V a) { return V{shl1_1(a.lo), shl1_1(a.hi)}; }
    static S bit(V v, unsigned k) {  // k < W
        const __m128i count = _mm_cvtsi32_si128(static_cast<int>(k));
        const __m128i one = splat(1);
        return V{_mm_and_si128(srl1(v.lo, count), one), _mm_and_si128(srl1(v.hi, count), one)};
    }
    static S constant(uint64_t x) { return both(splat(x)); }
    static S sadd(S a, S b) { return add(a, b); }
    static S ssub(S a, S b) { return V{sub1(a.lo, b.lo), sub1(a.hi, b.hi)}; }
    static S smin(S a, S b) { return V{min1(a.lo, b.lo), min1(a.hi, b.hi)}; }
    static V load(const unsigned char* p) {
        return V{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))};
    }
    static void store(S v, uint32_t* out) {
        alignas(16) uint64_t raw[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(raw), v.lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(raw + 2), v.hi);
        widen<W>(raw, out);
    }

    // The packed phaseshift comparison's operations (phaseshift_lanes.h),
    // 64-bit lanes only: one packed word per lane.
    static V words(const uint64_t* p) { return load(reinterpret_cast<const unsigned char*>(p)); }
    static void store_words(S v, uint64_t* out) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v.lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), v.hi);
    }
    // Each lane shifted down by `bits`; 0 from 64 bits on (psrlq's rule).
    static V srl(V v, unsigned bits) {
        const __m128i count = _mm_cvtsi32_si128(static_cast<int>(bits));
        return V{_mm_srl_epi64(v.lo, count), _mm_srl_epi64(v.hi, count)};
    }
    template <int K>
    static V srli(V v) {
        return V{_mm_srli_epi64(v.lo, K), _mm_srli_epi64(v.hi, K)};
    }
    // The set bits of each 64-bit lane: the population count by 2-, 4- and
    // 8-bit fields, the bytes summed per lane.
    static __m128i group_count1(__m128i x) {
        const __m128i m1 = _mm_set1_epi8(0x55), m2 = _mm_set1_epi8(0x33), m4 = _mm_set1_epi8(0x0F);
        x = _mm_sub_epi64(x, _mm_and_si128(_mm_srli_epi64(x, 1), m1));
        x = _mm_add_epi64(_mm_and_si128(x, m2), _mm_and_si128(_mm_srli_epi64(x, 2), m2));
        x = _mm_and_si128(_mm_add_epi64(x, _mm_srli_epi64(x, 4)), m4);
        return _mm_sad_epu8(x, _mm_setzero_si128());
    }
    static V group_count(V v) { return V{group_count1(v.lo), group_count1(v.hi)}; }
    // Each lane times `factor`: lanes below 2^32, factor below 2^32.
    static V times(V v, uint64_t factor) {
        const __m128i f = splat(factor);
        return V{_mm_mul_epu32(v.lo, f), _mm_mul_epu32(v.hi, f)};
    }
    // Whether a < b in some lane, for values below 2^31 (high halves 0).
    static bool any_below(S a, S b) {
        const __m128i less = _mm_or_si128(_mm_cmpgt_epi32(b.lo, a.lo), _mm_cmpgt_epi32(b.hi, a.hi));
        return _mm_movemask_epi8(less) != 0;
    }
    // Whether any bit of the group is set.
    static bool nonzero(V v) {
        const __m128i zero = _mm_cmpeq_epi8(_mm_or_si128(v.lo, v.hi), _mm_setzero_si128());
        return _mm_movemask_epi8(zero) != 0xFFFF;
    }

    // The lanes of a stored group, each as a 32-bit value.
    template <unsigned Width>
    static void widen(const uint64_t* raw, uint32_t* out) {
        for (unsigned l = 0; l < lanes_of(Width); ++l) {
            const unsigned bit = l * Width;
            const uint64_t word = raw[bit / 64] >> (bit % 64);
            if constexpr (Width == 64) out[l] = static_cast<uint32_t>(word);
            else out[l] = static_cast<uint32_t>(word & ((uint64_t(1) << Width) - 1));
        }
    }
};

}  // namespace korvanix

#endif
#endif
