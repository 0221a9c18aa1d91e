// Operation sets of one group of lanes (simd_lanes.h) in AVX2: the 256 bits
// of a group as one register. Every function carries the AVX2 target; they
// live in an unnamed namespace, so that the kernels instantiated with them
// have internal linkage and can never stand in for a baseline function.
// Included only by lanes_avx2.cpp, inside its AVX2 target region, and only
// called after detected_instruction_set() has found AVX2.
//
// Scores stay below 2^31 (lane_score_limit): 16- and 32-bit lanes have their
// own signed minimum; 64-bit lanes take the 32-bit one, which decides by the
// low halves since both high halves are 0.
#ifndef KORVANIX_CORE_SIMD_LANES_AVX2_H
#define KORVANIX_CORE_SIMD_LANES_AVX2_H

#include <immintrin.h>

#include <cstdint>

#include "simd_lanes.h"

#define KORVANIX_AVX2 __attribute__((target("avx2")))

namespace korvanix {
namespace {

template <unsigned W>
struct LanesAvx2 {
    static constexpr unsigned kBits = W;
    static constexpr unsigned kLanes = lanes_of(W);
    // Whether the kernels run two groups at once (lane_entries.h).
    static constexpr bool kTwoChains = true;
    using V = __m256i;
    using S = __m256i;

    KORVANIX_AVX2 static V splat(uint64_t x) {
        if constexpr (W == 16) return _mm256_set1_epi16(static_cast<short>(x));
        else if constexpr (W == 32) return _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(x)));
        else return _mm256_set1_epi64x(static_cast<long long>(x));
    }
    KORVANIX_AVX2 static V single(unsigned bit) { return splat(uint64_t(1) << bit); }  // bit < W
    KORVANIX_AVX2 static S top(V v) {
        if constexpr (W == 16) return _mm256_srli_epi16(v, 15);
        else if constexpr (W == 32) return _mm256_srli_epi32(v, 31);
        else return _mm256_srli_epi64(v, 63);
    }
    KORVANIX_AVX2 static V ones() { return _mm256_set1_epi32(-1); }
    KORVANIX_AVX2 static V zero() { return _mm256_setzero_si256(); }
    KORVANIX_AVX2 static V mask(unsigned bits) { return splat((uint64_t(1) << bits) - 1); }  // bits < W
    KORVANIX_AVX2 static V add(V a, V b) {
        if constexpr (W == 16) return _mm256_add_epi16(a, b);
        else if constexpr (W == 32) return _mm256_add_epi32(a, b);
        else return _mm256_add_epi64(a, b);
    }
    KORVANIX_AVX2 static V band(V a, V b) { return _mm256_and_si256(a, b); }
    KORVANIX_AVX2 static V bor(V a, V b) { return _mm256_or_si256(a, b); }
    KORVANIX_AVX2 static V bxor(V a, V b) { return _mm256_xor_si256(a, b); }
    KORVANIX_AVX2 static V bnot(V a) { return _mm256_xor_si256(a, ones()); }
    KORVANIX_AVX2 static V shl1(V a) {
        if constexpr (W == 16) return _mm256_slli_epi16(a, 1);
        else if constexpr (W == 32) return _mm256_slli_epi32(a, 1);
        else return _mm256_slli_epi64(a, 1);
    }
    KORVANIX_AVX2 static S bit(V v, unsigned k) {  // k < W
        const __m128i count = _mm_cvtsi32_si128(static_cast<int>(k));
        __m256i shifted;
        if constexpr (W == 16) shifted = _mm256_srl_epi16(v, count);
        else if constexpr (W == 32) shifted = _mm256_srl_epi32(v, count);
        else shifted = _mm256_srl_epi64(v, count);
        return _mm256_and_si256(shifted, splat(1));
    }
    KORVANIX_AVX2 static S constant(uint64_t x) { return splat(x); }
    KORVANIX_AVX2 static S sadd(S a, S b) { return add(a, b); }
    KORVANIX_AVX2 static S ssub(S a, S b) {
        if constexpr (W == 16) return _mm256_sub_epi16(a, b);
        else if constexpr (W == 32) return _mm256_sub_epi32(a, b);
        else return _mm256_sub_epi64(a, b);
    }
    KORVANIX_AVX2 static S smin(S a, S b) {
        if constexpr (W == 16) return _mm256_min_epi16(a, b);
        else return _mm256_min_epi32(a, b);
    }
    KORVANIX_AVX2 static V load(const unsigned char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    // The packed phaseshift comparison's operations (phaseshift_lanes.h),
    // 64-bit lanes only: one packed word per lane.
    KORVANIX_AVX2 static V words(const uint64_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    KORVANIX_AVX2 static void store_words(S v, uint64_t* out) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    }
    // Each lane shifted down by `bits`; 0 from 64 bits on (vpsrlq's rule).
    KORVANIX_AVX2 static V srl(V v, unsigned bits) {
        return _mm256_srl_epi64(v, _mm_cvtsi32_si128(static_cast<int>(bits)));
    }
    template <int K>
    KORVANIX_AVX2 static V srli(V v) {
        return _mm256_srli_epi64(v, K);
    }
    // The set bits of each 64-bit lane: each nibble's count from a table,
    // the bytes summed per lane.
    KORVANIX_AVX2 static V group_count(V v) {
        const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1,
                                               1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i low = _mm256_shuffle_epi8(table, _mm256_and_si256(v, nibble));
        const __m256i high =
            _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi64(v, 4), nibble));
        return _mm256_sad_epu8(_mm256_add_epi8(low, high), _mm256_setzero_si256());
    }
    // Each lane times `factor`: lanes below 2^32, factor below 2^32.
    KORVANIX_AVX2 static V times(V v, uint64_t factor) { return _mm256_mul_epu32(v, splat(factor)); }
    // Whether a < b in some lane, for values below 2^31 (high halves 0).
    KORVANIX_AVX2 static bool any_below(S a, S b) {
        return _mm256_movemask_epi8(_mm256_cmpgt_epi32(b, a)) != 0;
    }
    // Whether any bit of the group is set.
    KORVANIX_AVX2 static bool nonzero(V v) { return _mm256_testz_si256(v, v) == 0; }
    KORVANIX_AVX2 static void store(S v, uint32_t* out) {
        if constexpr (W == 16) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                                _mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8),
                                _mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)));
        } else if constexpr (W == 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
        } else {
            // The low half of each 64-bit lane (the high halves are 0).
            const __m256i low = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low));
        }
    }
};

}  // namespace
}  // namespace korvanix

#endif
