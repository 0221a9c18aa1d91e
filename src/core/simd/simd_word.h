// The operation set of the bit-parallel kernels (bit_parallel.h) on one
// 64-bit word: one pattern of up to kWordPattern codes. V is the bit vector,
// S a score.
#ifndef KORVANIX_CORE_SIMD_WORD_H
#define KORVANIX_CORE_SIMD_WORD_H

#include <cstdint>

namespace korvanix {

constexpr unsigned kWordPattern = 63;  // bit 63 takes the carry of the insertion-deletion step

struct Word {
    using V = uint64_t;
    using S = int64_t;
    static constexpr unsigned kBits = 64;
    static V single(unsigned bit) { return V(1) << bit; }  // bit < 64
    static S top(V v) { return static_cast<S>(v >> 63); }
    static V ones() { return ~V(0); }
    static V zero() { return 0; }
    static V mask(unsigned bits) { return (V(1) << bits) - 1; }  // bits < 64
    static V add(V a, V b) { return a + b; }
    static V band(V a, V b) { return a & b; }
    static V bor(V a, V b) { return a | b; }
    static V bxor(V a, V b) { return a ^ b; }
    static V bnot(V a) { return ~a; }
    static V shl1(V a) { return a << 1; }
    static S bit(V v, unsigned k) { return static_cast<S>((v >> k) & 1u); }  // k < 64
    static S constant(uint64_t x) { return static_cast<S>(x); }
    static S sadd(S a, S b) { return a + b; }
    static S ssub(S a, S b) { return a - b; }
    static S smin(S a, S b) { return b < a ? b : a; }
};


}  // namespace korvanix

#endif
