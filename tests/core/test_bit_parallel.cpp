// The bit-parallel kernels on every operation set (one word, SSE2 lanes and
// their portable twin) against the plain edit table, on seeded random
// patterns and texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../../src/core/bit_parallel.h"

namespace {

using korvanix::EditResult;
using korvanix::Shortcut;
using Codes = std::vector<unsigned int>;

template <EditResult Kind>
uint32_t plain(const Codes& row, const Codes& col, uint32_t s, uint32_t g) {
    korvanix::EditTable table;
    table.reset(row.size(), col.size(), s, g);
    return table.fill<Kind, false>([&](uint64_t i) { return row[i]; }, col.data());
}

// Eight patterns of length L in lanes against one text; each lane must give
// the plain table's value (costs 1/1 for unit, 2/1 for insertion-deletion).
template <class Ops, EditResult Kind>
void check_lanes(std::mt19937& rng, Shortcut shortcut) {
    const unsigned L = 1 + rng() % korvanix::kLanePattern;
    const std::size_t m = rng() % 40;
    std::vector<Codes> patterns(korvanix::kLanes, Codes(L));
    for (Codes& p : patterns)
        for (unsigned int& c : p) c = rng() % 4;
    Codes text(m);
    for (unsigned int& c : text) c = rng() % 4;
    const unsigned base = korvanix::pattern_base<Ops>(shortcut, L);
    uint16_t bits[4][korvanix::kLanes] = {};
    for (unsigned l = 0; l < korvanix::kLanes; ++l)
        for (unsigned k = 0; k < L; ++k)
            bits[patterns[l][k]][l] |= static_cast<uint16_t>(1u << (base + k));
    uint16_t out[korvanix::kLanes];
    Ops::store(korvanix::unit_distance<Ops, Kind>(shortcut, L, m,
                                                  [&](uint64_t j) { return Ops::load(bits[text[j]]); }),
               out);
    const uint32_t s = shortcut == Shortcut::Unit ? 1 : 2;
    for (unsigned l = 0; l < korvanix::kLanes; ++l)
        ASSERT_EQ(out[l], plain<Kind>(patterns[l], text, s, 1)) << "lane " << l << " L " << L;
}

template <EditResult Kind>
void check_word(std::mt19937& rng, Shortcut shortcut) {
    const unsigned L = 1 + rng() % korvanix::kWordPattern;
    const std::size_t m = rng() % 80;
    Codes pattern(L), text(m);
    for (unsigned int& c : pattern) c = rng() % 8;
    for (unsigned int& c : text) c = rng() % 8;
    korvanix::WordPattern p;
    ASSERT_TRUE(p.build(shortcut, L, [&](uint64_t i) { return pattern[i]; }));
    const int64_t got = korvanix::unit_distance<korvanix::Word, Kind>(
        shortcut, L, m, [&](uint64_t j) { return p(text[j]); });
    const uint32_t s = shortcut == Shortcut::Unit ? 1 : 2;
    ASSERT_EQ(static_cast<uint32_t>(got), plain<Kind>(pattern, text, s, 1)) << "L " << L;
}

}  // namespace

TEST(BitParallel, EveryOperationSetAgreesWithThePlainTable) {
    std::mt19937 rng(1221u);
    for (int trial = 0; trial < 400; ++trial) {
        for (Shortcut shortcut : {Shortcut::Unit, Shortcut::Indel}) {
            check_word<EditResult::Levenshtein>(rng, shortcut);
            check_word<EditResult::SequenceLevenshtein>(rng, shortcut);
            check_lanes<korvanix::LanesPortable, EditResult::Levenshtein>(rng, shortcut);
            check_lanes<korvanix::LanesPortable, EditResult::SequenceLevenshtein>(rng, shortcut);
#if defined(__SSE2__)
            check_lanes<korvanix::LanesSse2, EditResult::Levenshtein>(rng, shortcut);
            check_lanes<korvanix::LanesSse2, EditResult::SequenceLevenshtein>(rng, shortcut);
#endif
        }
    }
}
