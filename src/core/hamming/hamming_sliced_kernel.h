// The sliced Hamming kernel (hamming_sliced.h) over one lane operation set
// S of 64-bit lanes (simd_lanes_*.h): one group of S is one bit plane of a
// block, 256 barcodes. Included by hamming_sliced.cpp for the portable and
// SSE2 sets and by lanes_avx2.cpp, inside its AVX2 target region,
// for AVX2; everything it includes is included before that region.
#ifndef KORVANIX_CORE_HAMMING_SLICED_KERNEL_H
#define KORVANIX_CORE_HAMMING_SLICED_KERNEL_H

#include <cstddef>
#include <cstdint>

#include "hamming_sliced.h"

namespace korvanix {

// Carry-save adder: a + b + c = 2 high + low, in every bit. The running sum
// goes in as c, one operation from low.
template <class S>
inline void sliced_add3(typename S::V& high, typename S::V& low, typename S::V a, typename S::V b,
                        typename S::V c) {
    const typename S::V half = S::bxor(a, b);
    high = S::bor(S::band(a, b), S::band(half, c));
    low = S::bxor(half, c);
}

// Counter planes of Bits bits: every count of a read is at most job.slots,
// below 2^Bits.
template <class S, unsigned Bits>
void sliced_blocks(const SlicedJob& job, std::size_t begin, std::size_t end, Nearest& nearest) {
    using V = typename S::V;
    uint32_t limit = sliced_limit(job, nearest);
    if (limit == 0) return;
    const uint32_t* const offsets_end = job.offsets + job.slots;
    const std::size_t last = (end - 1) / kSlicedLanes;
    std::size_t k = begin / kSlicedLanes;
    for (const uint64_t* block = job.blocks + k * job.block_words; k <= last;
         ++k, block += job.block_words) {
        // count[j]: bit j of each lane's count of differing positions.
        V count[Bits];
#pragma GCC unroll 16
        for (unsigned j = 0; j < Bits; ++j) count[j] = S::zero();
        // Pointers, not indices, into the slots, and offsets in bytes: the
        // loads then address block + offset directly.
        const uint64_t* read = job.bits_of_read;
        for (const uint32_t* offset = job.offsets; offset != offsets_end;
             offset += kSlicedGroup, read += 2 * kSlicedGroup) {
            V x[kSlicedGroup];
#pragma GCC unroll 8
            for (std::size_t i = 0; i < kSlicedGroup; ++i) {
                const uint64_t* planes = reinterpret_cast<const uint64_t*>(
                    reinterpret_cast<const unsigned char*>(block) + offset[i]);
                const uint64_t* base = read + 2 * i;
                x[i] = S::bor(S::bxor(S::words(planes), S::constant(base[0])),
                              S::bxor(S::words(planes + kSlicedWords), S::constant(base[1])));
            }
            // Eight differing bits into the ones, twos and fours, the eights
            // carried on up (Harley and Seal's adder tree): the sum of
            // count[j] 2^j grows by the eight bits.
            V twos_a, twos_b, fours_a, fours_b, eights;
            sliced_add3<S>(twos_a, count[0], x[0], x[1], count[0]);
            sliced_add3<S>(twos_b, count[0], x[2], x[3], count[0]);
            sliced_add3<S>(fours_a, count[1], twos_a, twos_b, count[1]);
            sliced_add3<S>(twos_a, count[0], x[4], x[5], count[0]);
            sliced_add3<S>(twos_b, count[0], x[6], x[7], count[0]);
            sliced_add3<S>(fours_b, count[1], twos_a, twos_b, count[1]);
            sliced_add3<S>(eights, count[2], fours_a, fours_b, count[2]);
            // No carry leaves the top plane: the count stays below 2^Bits.
#pragma GCC unroll 16
            for (unsigned j = 3; j < Bits; ++j) {
                const V carry = S::band(count[j], eights);
                count[j] = S::bxor(count[j], eights);
                eights = carry;
            }
        }
        // The lanes with count < limit, from the top bit down: `same` holds
        // the lanes equal to the limit in the bits above j.
        V below = S::ones();
        if (limit < (uint32_t(1) << Bits)) {
            below = S::zero();
            V same = S::ones();
#pragma GCC unroll 16
            for (unsigned t = 0; t < Bits; ++t) {
                const unsigned j = Bits - 1 - t;
                const V clear = S::band(same, S::bnot(count[j]));
                if ((limit >> j) & 1u) {
                    below = S::bor(below, clear);
                    same = S::band(same, count[j]);
                } else {
                    same = clear;
                }
            }
        }
        if (!S::nonzero(below)) continue;
        uint64_t counts[Bits * kSlicedWords];
        uint64_t lanes[kSlicedWords];
#pragma GCC unroll 16
        for (unsigned j = 0; j < Bits; ++j) S::store_words(count[j], counts + j * kSlicedWords);
        S::store_words(below, lanes);
        limit = sliced_offer(job, k, counts, lanes, begin, end, nearest);
        if (limit == 0) return;
    }
}

template <class S>
void sliced_nearest(const SlicedJob& job, std::size_t begin, std::size_t end, Nearest& nearest) {
    switch (job.bits) {
        case 4: sliced_blocks<S, 4>(job, begin, end, nearest); break;
        case 5: sliced_blocks<S, 5>(job, begin, end, nearest); break;
        case 6: sliced_blocks<S, 6>(job, begin, end, nearest); break;
        case 7: sliced_blocks<S, 7>(job, begin, end, nearest); break;
        case 8: sliced_blocks<S, 8>(job, begin, end, nearest); break;
        default: sliced_blocks<S, kMaxSlicedBits>(job, begin, end, nearest); break;
    }
}

}  // namespace korvanix

#endif
