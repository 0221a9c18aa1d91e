#include "hamming_words.h"

#include <typeinfo>

#include "../../sequence/bits.h"
#include "../common/no_distance.h"
#include "../common/work_poll.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvanix {

namespace {

// The bits that hold positions 0 .. n - 1 as at() reads them: position p is
// bits 3p .. 3p + 2 for p <= 20, position 21 is bit 63 alone and positions
// from 22 on hold no bits (code 0 in both words), so n counts up to 22. The
// mask of the shorter of two lengths is the AND of the two masks.
uint64_t position_mask(uint64_t n) { return low_mask(bit_offset(n)); }

// The number of non-zero positions of x.
unsigned int nonzero_positions(uint64_t x) { return population_count(differing_groups(x)); }

// The number of codes at positions 0 .. n - 1 that differ between two words.
unsigned int differing_codes(uint64_t first, uint64_t second, uint64_t n) {
    return nonzero_positions((first ^ second) & position_mask(n));
}

// The fewest differing codes between (value, mask) and any of the count
// words values[j] under masks[j], at most `fewest`.
unsigned int fewest_differing(uint64_t value, uint64_t mask, const uint64_t* values,
                              const uint64_t* masks, std::size_t count, unsigned int fewest) {
    std::size_t j = 0;
#if defined(__SSE2__)
    // Two words at a time: the same steps in 64-bit lanes, the bits of each
    // lane summed by _mm_sad_epu8 (at most 22, so 16-bit minima hold them).
    const __m128i v = _mm_set1_epi64x(static_cast<long long>(value));
    const __m128i m = _mm_set1_epi64x(static_cast<long long>(mask));
    const __m128i low = _mm_set1_epi64x(static_cast<long long>(kGroupLow));
    const __m128i b55 = _mm_set1_epi8(0x55), b33 = _mm_set1_epi8(0x33), b0f = _mm_set1_epi8(0x0F);
    __m128i least = _mm_set1_epi16(static_cast<short>(fewest));
    for (; j + 2 <= count; j += 2) {
        const __m128i x = _mm_and_si128(
            _mm_and_si128(_mm_xor_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + j))),
                          m),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + j)));
        const __m128i y = _mm_and_si128(
            _mm_or_si128(x, _mm_or_si128(_mm_srli_epi64(x, 1), _mm_srli_epi64(x, 2))), low);
        __m128i c = _mm_sub_epi8(y, _mm_and_si128(_mm_srli_epi64(y, 1), b55));
        c = _mm_add_epi8(_mm_and_si128(c, b33), _mm_and_si128(_mm_srli_epi64(c, 2), b33));
        c = _mm_and_si128(_mm_add_epi8(c, _mm_srli_epi64(c, 4)), b0f);
        least = _mm_min_epi16(least, _mm_sad_epu8(c, _mm_setzero_si128()));
    }
    const unsigned int lane0 = static_cast<unsigned int>(_mm_extract_epi16(least, 0));
    const unsigned int lane1 = static_cast<unsigned int>(_mm_extract_epi16(least, 4));
    if (lane0 < fewest) fewest = lane0;
    if (lane1 < fewest) fewest = lane1;
#endif
    for (; j < count; ++j) {
        const unsigned int k = nonzero_positions((value ^ values[j]) & mask & masks[j]);
        if (k < fewest) fewest = k;
    }
    return fewest;
}

// The distance over the shorter length: cost_sub per differing code, which
// modulo 2^32 is the product.
unsigned int packed_distance(const Sequence& first, const Sequence& second,
                             unsigned int cost_sub) {
    const uint64_t n = first.length() < second.length() ? first.length() : second.length();
    return differing_codes(first.value(), second.value(), n) * cost_sub;
}

// The same through at(), for a class derived from Sequence that gives its
// positions differently. Every position of the shorter length is read: such
// a class may hold codes past position 21, where a plain word holds none.
unsigned int distance_by_at(const Sequence& first, const Sequence& second,
                            unsigned int cost_sub) {
    const uint64_t n = first.length() < second.length() ? first.length() : second.length();
    unsigned int sum = 0;
    for (uint64_t i = 0; i < n; ++i) {
        if (first.at(i) != second.at(i)) sum += cost_sub;
    }
    return sum;
}

bool is_plain(const Sequence& sequence) { return typeid(sequence) == typeid(Sequence); }

}  // namespace

// cost_sub for each differing code over the shorter length. Positions from 22
// on hold no bits (code 0 in both), so they never differ and are not visited.
// The members of a set are Sequence values; only a candidate or a pair passed
// by reference can be of a class derived from Sequence, and those are read
// through at().
uint32_t hamming_distance(const Sequence& first, const Sequence& second, uint32_t cost_sub) {
    if (is_plain(first) && is_plain(second)) return packed_distance(first, second, cost_sub);
    return distance_by_at(first, second, cost_sub);
}

uint32_t hamming_min_seq_distance(const std::vector<Sequence>& barcode_set,
                                  const Sequence& candidate, uint32_t cost_sub) {
    unsigned int best = kNoDistance;
    const std::size_t members = barcode_set.size();
    if (!is_plain(candidate)) {
        for (std::size_t i = 0; i < members; ++i) {
            const Sequence member = barcode_set[i];
            const unsigned int d = distance_by_at(member, candidate, cost_sub);
            if (d < best) best = d;
        }
        return best;
    }
    for (std::size_t i = 0; i < members; ++i) {
        const unsigned int d = packed_distance(barcode_set[i], candidate, cost_sub);
        if (d < best) best = d;
    }
    return best;
}

// With no wrap-around (at most 22 differing codes, 22 x cost_sub < 2^32) the
// distance grows with the count, so the smallest count gives the answer;
// otherwise every pair's wrapped sum is compared.
uint32_t hamming_min_set_distance(const std::vector<Sequence>& barcode_set, uint32_t cost_sub,
                                  Interrupt& interrupt) {
    const std::size_t members = barcode_set.size();
    if (members < 2) return kNoDistance;
    std::vector<uint64_t> values(members), masks(members);
    for (std::size_t i = 0; i < members; ++i) {
        values[i] = barcode_set[i].value();
        masks[i] = position_mask(barcode_set[i].length());
    }
    if (uint64_t(kStoredPositions) * cost_sub > kNoDistance) {
        unsigned int best = kNoDistance;
        WorkPoll poll(interrupt);
        for (std::size_t i = 0; i + 1 < members; ++i) {
            poll.add(members - i - 1);
            for (std::size_t j = i + 1; j < members; ++j) {
                const unsigned int k =
                    nonzero_positions((values[i] ^ values[j]) & masks[i] & masks[j]);
                const unsigned int d = k * cost_sub;
                if (d < best) best = d;
            }
        }
        return best;
    }
    unsigned int fewest = static_cast<unsigned int>(kStoredPositions);
    WorkPoll poll(interrupt);
    for (std::size_t i = 0; i + 1 < members && fewest > 0; ++i) {
        poll.add(members - i - 1);
        fewest = fewest_differing(values[i], masks[i], values.data() + i + 1, masks.data() + i + 1,
                                  members - i - 1, fewest);
    }
    return fewest * cost_sub;
}

bool hamming_is_seq_insertable(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                               uint32_t cost_sub, uint32_t required_distance) {
    const std::size_t members = barcode_set.size();
    const bool plain = is_plain(candidate);
    for (std::size_t i = 0; i < members; ++i) {
        const unsigned int d =
            plain ? packed_distance(barcode_set[i], candidate, cost_sub)
                  : distance_by_at(Sequence(barcode_set[i]), candidate, cost_sub);
        if (d < required_distance) return false;
    }
    return true;
}

}  // namespace korvanix
