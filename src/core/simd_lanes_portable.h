// The eight 16-bit lanes of LanesSse2 as plain arrays: the same operations,
// lane by lane, wherever SSE2 is missing (and in the tests, against it).
#ifndef KORVANIX_CORE_SIMD_LANES_PORTABLE_H
#define KORVANIX_CORE_SIMD_LANES_PORTABLE_H

#include <algorithm>
#include <cstdint>

#include "simd_lanes.h"

namespace korvanix {

// Runs bit-vector and score arithmetic on eight independent 16-bit values with ordinary integers.
// Data enters through load or a broadcast constant, is combined lane by lane through each, and
// leaves through store. Bit vectors and scores share one type, so the 0 or 1 that top and bit
// extract can go straight into sadd and ssub.
struct LanesPortable {
    struct V {
        uint16_t x[kLanes];
    };
    using S = V;
    static constexpr unsigned kBits = 16;
    template <class F>
    static V each(V a, V b, F f) {
        V r;
        // The functions compute in unsigned; the cast back wraps each lane modulo 65536, so a
        // carry is dropped instead of reaching the next lane: 0xFFFF + 1 stores 0.
        for (unsigned l = 0; l < kLanes; ++l) r.x[l] = static_cast<uint16_t>(f(a.x[l], b.x[l]));
        return r;
    }
    static V all(unsigned value) {
        V r;
        for (unsigned l = 0; l < kLanes; ++l) r.x[l] = static_cast<uint16_t>(value);
        return r;
    }
    static V single(unsigned bit) { return all(1u << bit); }
    static S top(V v) {
        return each(v, v, [](unsigned p, unsigned) { return p >> 15; });
    }
    static V ones() { return all(0xFFFFu); }
    static V zero() { return all(0); }
    // The low bits set in each lane: 3 gives 0x0007, 0 gives an empty mask.
    static V mask(unsigned bits) { return all((1u << bits) - 1); }
    static V add(V a, V b) {
        return each(a, b, [](unsigned p, unsigned q) { return p + q; });
    }
    static V band(V a, V b) {
        return each(a, b, [](unsigned p, unsigned q) { return p & q; });
    }
    static V bor(V a, V b) {
        return each(a, b, [](unsigned p, unsigned q) { return p | q; });
    }
    static V bxor(V a, V b) {
        return each(a, b, [](unsigned p, unsigned q) { return p ^ q; });
    }
    static V bnot(V a) { return bxor(a, ones()); }
    static V shl1(V a) { return add(a, a); }
    static S bit(V v, unsigned k) {
        return each(v, v, [k](unsigned p, unsigned) { return (p >> k) & 1u; });
    }
    static S constant(uint64_t x) { return all(static_cast<unsigned>(x)); }
    static S sadd(S a, S b) { return add(a, b); }
    // The difference must not go below 0: 3 - 5 wraps to 65534, which smin would then rank as the
    // larger score.
    static S ssub(S a, S b) {
        return each(a, b, [](unsigned p, unsigned q) { return p - q; });
    }
    // Scores stay within 0 .. 32767, where unsigned order is the signed one.
    static S smin(S a, S b) {
        return each(a, b, [](unsigned p, unsigned q) { return q < p ? q : p; });
    }
    // Reads exactly kLanes values, so p needs eight readable entries even when fewer patterns are
    // in use.
    static V load(const uint16_t* p) {
        V r;
        std::copy(p, p + kLanes, r.x);
        return r;
    }
    static void store(S v, uint16_t* p) { std::copy(v.x, v.x + kLanes, p); }
};

}  // namespace korvanix

#endif
