// The bit-parallel kernels on every baseline operation set (one word, SSE2
// lanes of 16, 32 and 64 bits and their portable twins; AVX2 and the
// run-time choice in test_lanes.cpp) against the plain edit table, on seeded random
// patterns and texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../../src/core/edit/bit_parallel.h"
#include "../../src/core/simd/simd_lanes_portable.h"
#include "../../src/core/simd/simd_lanes_sse2.h"

namespace {

using korvanix::EditResult;
using korvanix::Shortcut;
using Codes = std::vector<unsigned int>;

// The reference value: row codes reach the table through the lambda, column codes through a raw
// pointer. The text is the column side and may be empty, in which case the table has no columns to
// fill.
template <EditResult Kind>
uint32_t plain(const Codes& row, const Codes& col, uint32_t s, uint32_t g) {
    korvanix::EditTable table;
    table.reset(row.size(), col.size(), s, g);
    return table.fill<Kind, false>([&](uint64_t i) { return row[i]; }, col.data());
}

// One group of patterns of length L in lanes against one text; each lane
// must give the plain table's value (costs 1/1 for unit, 2/1 for
// insertion-deletion).
template <class Ops, EditResult Kind>
void check_lanes(std::mt19937& rng, Shortcut shortcut) {
    constexpr unsigned kLanes = Ops::kLanes;
    // From 1 to kBits - 1, so a pattern is never empty and leaves at least one bit of its lane
    // over: 16-bit lanes get L from 1 to 15.
    const unsigned L = 1 + rng() % (Ops::kBits - 1);
    const std::size_t m = rng() % 40;
    std::vector<Codes> patterns(kLanes, Codes(L));
    for (Codes& p : patterns)
        for (unsigned int& c : p) c = rng() % 4;
    Codes text(m);
    for (unsigned int& c : text) c = rng() % 4;
    const unsigned base = korvanix::pattern_base<Ops>(shortcut, L);
    // One group of masks for each of the four codes; a group covers all lanes, so one load serves
    // every pattern at once.
    std::vector<unsigned char> bits(4 * korvanix::kGroupBytes, 0);
    // If patterns[2][5] is 3, this sets bit base + 5 of lane 2 in the fourth group. base has to
    // come from the same shortcut and L as the kernel call below, or the masks sit at the wrong
    // bits.
    for (unsigned l = 0; l < kLanes; ++l)
        for (unsigned k = 0; k < L; ++k)
            korvanix::set_lane_bit(&bits[patterns[l][k] * korvanix::kGroupBytes], Ops::kBits, l,
                                   base + k);
    uint32_t out[kLanes];
    Ops::store(korvanix::unit_distance<Ops, Kind>(shortcut, L, m,
                                                  [&](uint64_t j) {
                                                      return Ops::load(&bits[text[j] * korvanix::kGroupBytes]);
                                                  }),
               out);
    // A substitution at cost 2 is no cheaper than a deletion plus an insertion, so 2/1 makes the
    // plain table give the insertion-deletion distance.
    const uint32_t s = shortcut == Shortcut::Unit ? 1 : 2;
    for (unsigned l = 0; l < kLanes; ++l)
        ASSERT_EQ(out[l], plain<Kind>(patterns[l], text, s, 1))
            << "lane " << l << " of " << Ops::kBits << " bits, L " << L;
}

// Both readings of the table on one operation set.
template <class Ops>
void check_both(std::mt19937& rng, Shortcut shortcut) {
    check_lanes<Ops, EditResult::Levenshtein>(rng, shortcut);
    check_lanes<Ops, EditResult::SequenceLevenshtein>(rng, shortcut);
}

template <EditResult Kind>
void check_word(std::mt19937& rng, Shortcut shortcut) {
    const unsigned L = 1 + rng() % korvanix::kWordPattern;
    const std::size_t m = rng() % 80;
    Codes pattern(L), text(m);
    for (unsigned int& c : pattern) c = rng() % 8;
    for (unsigned int& c : text) c = rng() % 8;
    korvanix::WordPattern p;
    // A failed build ends the helper before the masks are used; the ASSERT returns from check_word
    // only, so the caller's loop goes on.
    ASSERT_TRUE(p.build(shortcut, L, [&](uint64_t i) { return pattern[i]; }));
    const int64_t got = korvanix::unit_distance<korvanix::Word, Kind>(
        shortcut, L, m, [&](uint64_t j) { return p(text[j]); });
    const uint32_t s = shortcut == Shortcut::Unit ? 1 : 2;
    ASSERT_EQ(static_cast<uint32_t>(got), plain<Kind>(pattern, text, s, 1)) << "L " << L;
}

}  // namespace

// One seeded generator runs through all the calls, so a failure repeats, but adding or removing a
// call changes the inputs of those after it. A build without SSE2 therefore sees other inputs from
// the second shortcut on.
TEST(BitParallel, EveryOperationSetAgreesWithThePlainTable) {
    std::mt19937 rng(1221u);
    for (int trial = 0; trial < 400; ++trial) {
        for (Shortcut shortcut : {Shortcut::Unit, Shortcut::Indel}) {
            check_word<EditResult::Levenshtein>(rng, shortcut);
            check_word<EditResult::SequenceLevenshtein>(rng, shortcut);
            check_both<korvanix::LanesPortable<16>>(rng, shortcut);
            check_both<korvanix::LanesPortable<32>>(rng, shortcut);
            check_both<korvanix::LanesPortable<64>>(rng, shortcut);
#if defined(__SSE2__)
            check_both<korvanix::LanesSse2<16>>(rng, shortcut);
            check_both<korvanix::LanesSse2<32>>(rng, shortcut);
            check_both<korvanix::LanesSse2<64>>(rng, shortcut);
#endif
        }
    }
}
