// Operation sets of one group of lanes (simd_lanes.h) in plain C++: an
// array of 256 / W lanes of W bits, the same results as the vector sets
// lane by lane, on every processor.
#ifndef KORVANIX_CORE_SIMD_LANES_PORTABLE_H
#define KORVANIX_CORE_SIMD_LANES_PORTABLE_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "simd_lanes.h"

namespace korvanix {

template <unsigned W>
struct LanesPortable {
    using T = std::conditional_t<W == 16, uint16_t, std::conditional_t<W == 32, uint32_t, uint64_t>>;
    static constexpr unsigned kBits = W;
    static constexpr unsigned kLanes = lanes_of(W);
    // Whether the kernels run two groups at once (lane_entries.h).
    static constexpr bool kTwoChains = false;
    struct V {
        T x[kLanes];
    };
    using S = V;  // scores stay within 0 .. kScoreLimit, below the lane's sign bit

    template <class F>
    static V each(V a, V b, F f) {
        V r;
        for (unsigned l = 0; l < kLanes; ++l) r.x[l] = static_cast<T>(f(a.x[l], b.x[l]));
        return r;
    }
    static V all(uint64_t value) {
        V r;
        for (unsigned l = 0; l < kLanes; ++l) r.x[l] = static_cast<T>(value);
        return r;
    }
    static V single(unsigned bit) { return all(uint64_t(1) << bit); }  // bit < W
    static S top(V v) {
        return each(v, v, [](T p, T) { return p >> (W - 1); });
    }
    static V ones() { return all(~uint64_t(0)); }
    static V zero() { return all(0); }
    static V mask(unsigned bits) { return all((uint64_t(1) << bits) - 1); }  // bits < W
    static V add(V a, V b) {
        return each(a, b, [](T p, T q) { return static_cast<T>(p + q); });
    }
    static V band(V a, V b) {
        return each(a, b, [](T p, T q) { return p & q; });
    }
    static V bor(V a, V b) {
        return each(a, b, [](T p, T q) { return p | q; });
    }
    static V bxor(V a, V b) {
        return each(a, b, [](T p, T q) { return p ^ q; });
    }
    static V bnot(V a) {
        return each(a, a, [](T p, T) { return static_cast<T>(~p); });
    }
    static V shl1(V a) {
        return each(a, a, [](T p, T) { return static_cast<T>(p << 1); });
    }
    static S bit(V v, unsigned k) {  // k < W
        return each(v, v, [k](T p, T) { return (p >> k) & 1u; });
    }
    static S constant(uint64_t x) { return all(x); }
    static S sadd(S a, S b) { return add(a, b); }
    static S ssub(S a, S b) {
        return each(a, b, [](T p, T q) { return static_cast<T>(p - q); });
    }
    static S smin(S a, S b) {
        return each(a, b, [](T p, T q) { return q < p ? q : p; });
    }
    // One symbol's block, little-endian lane by lane.
    static V load(const unsigned char* p) {
        V r;
        for (unsigned l = 0; l < kLanes; ++l) {
            T x = 0;
            for (unsigned b = 0; b < W / 8; ++b) x = static_cast<T>(x | T(p[l * (W / 8) + b]) << (8 * b));
            r.x[l] = x;
        }
        return r;
    }
    static void store(S v, uint32_t* out) {
        for (unsigned l = 0; l < kLanes; ++l) out[l] = static_cast<uint32_t>(v.x[l]);
    }
    // Bit planes (hamming_sliced.h), 64-bit lanes only: one word per lane.
    static V words(const uint64_t* p) {
        V r;
        for (unsigned l = 0; l < kLanes; ++l) r.x[l] = p[l];
        return r;
    }
    static void store_words(V v, uint64_t* out) {
        for (unsigned l = 0; l < kLanes; ++l) out[l] = v.x[l];
    }
    // Whether any bit of the group is set.
    static bool nonzero(V v) {
        T any = 0;
        for (unsigned l = 0; l < kLanes; ++l) any = static_cast<T>(any | v.x[l]);
        return any != 0;
    }
};

}  // namespace korvanix

#endif
