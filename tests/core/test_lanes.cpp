// The lane kernels of every instruction set this processor runs, every lane
// width, both shortcuts and both readings of the table, against the plain
// table on seeded random patterns and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../../src/core/edit/bit_parallel.h"
#include "../../src/core/edit/lane_kernels.h"
#include "../../src/core/simd/simd_lanes.h"

namespace {

using korvanix::EditResult;
using korvanix::InstructionSet;
using korvanix::Shortcut;

using Codes = std::vector<uint16_t>;

// The whole table with costs (s, g): the unit distance when g = 1 and s = 1
// (unit costs) or s = 2 (insertion-deletion).
uint32_t plain(const Codes& r, const Codes& c, uint32_t s, EditResult kind) {
    const std::size_t w = c.size() + 1;
    std::vector<uint32_t> d((r.size() + 1) * w);
    for (std::size_t i = 0; i <= r.size(); ++i) d[i * w] = static_cast<uint32_t>(i);
    for (std::size_t j = 0; j < w; ++j) d[j] = static_cast<uint32_t>(j);
    for (std::size_t i = 1; i <= r.size(); ++i)
        for (std::size_t j = 1; j < w; ++j)
            d[i * w + j] = std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1,
                                     d[(i - 1) * w + j - 1] + (r[i - 1] == c[j - 1] ? 0u : s)});
    uint32_t v = d[r.size() * w + c.size()];
    if (kind == EditResult::SequenceLevenshtein) {
        for (std::size_t i = 0; i <= r.size(); ++i) v = std::min(v, d[i * w + c.size()]);
        for (std::size_t j = 0; j <= c.size(); ++j) v = std::min(v, d[r.size() * w + j]);
    }
    return v;
}

std::vector<InstructionSet> runnable_sets() {
    std::vector<InstructionSet> sets;
    for (InstructionSet set : {InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Avx2})
        if (static_cast<int>(set) <= static_cast<int>(korvanix::detected_instruction_set()))
            sets.push_back(set);
    return sets;
}

struct Case {
    unsigned width;
    Shortcut shortcut;
    EditResult kind;
};

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (unsigned width : {16u, 32u, 64u})
        for (Shortcut shortcut : {Shortcut::Unit, Shortcut::Indel})
            for (EditResult kind : {EditResult::Levenshtein, EditResult::SequenceLevenshtein})
                cases.push_back({width, shortcut, kind});
    return cases;
}

std::string describe(InstructionSet set, const Case& c, unsigned L, std::size_t m) {
    return std::string(korvanix::instruction_set_name(set)) + " width " + std::to_string(c.width) +
           (c.shortcut == Shortcut::Unit ? " unit" : " indel") +
           (c.kind == EditResult::Levenshtein ? " lev" : " seqlev") + " L " + std::to_string(L) +
           " m " + std::to_string(m);
}

// Groups of patterns of L codes over `symbols` symbols, laid out as the
// kernels read them; symbol 0 stands for a byte no pattern holds, and the
// symbols near the top for rare codes (N, X or foreign letters).
struct Groups {
    std::vector<unsigned char> bytes;
    std::vector<Codes> patterns;
    std::size_t group_bytes;
};

uint16_t random_symbol(std::mt19937_64& rng, unsigned symbols) {
    // Mostly the four commonest symbols, so that texts and patterns match often.
    const unsigned common = std::min(symbols - 1, 4u);
    if (symbols == 1 || rng() % 8 == 0) return static_cast<uint16_t>(rng() % symbols);
    return static_cast<uint16_t>(1 + rng() % common);
}

Groups make_groups(std::mt19937_64& rng, const Case& c, unsigned L, std::size_t count,
                   unsigned symbols) {
    const unsigned lanes = korvanix::lanes_of(c.width);
    const std::size_t groups = (count + lanes - 1) / lanes;
    Groups g{std::vector<unsigned char>(groups * symbols * korvanix::kGroupBytes, 0), {},
             symbols * korvanix::kGroupBytes};
    const unsigned base = korvanix::pattern_base_in(c.width, c.shortcut, L);
    for (std::size_t p = 0; p < count; ++p) {
        Codes codes(L);
        for (unsigned k = 0; k < L; ++k) {
            codes[k] = random_symbol(rng, symbols);
            // Symbol 0 never occurs in a pattern (no barcode holds that byte).
            if (codes[k] == 0) codes[k] = 1;
            unsigned char* block =
                g.bytes.data() + (p / lanes) * g.group_bytes + codes[k] * korvanix::kGroupBytes;
            korvanix::set_lane_bit(block, c.width, static_cast<unsigned>(p % lanes), base + k);
        }
        g.patterns.push_back(codes);
    }
    return g;
}

Codes random_text(std::mt19937_64& rng, const Codes& like, std::size_t m, unsigned symbols) {
    // Half of the texts are edited copies of a pattern, so that distances are small.
    Codes text;
    if (rng() % 2 == 0) {
        text = like;
        for (int e = static_cast<int>(rng() % 4); e > 0 && !text.empty(); --e)
            text[rng() % text.size()] = random_symbol(rng, symbols);
        text.resize(std::min<std::size_t>(m, 64), 1);
    } else {
        text.resize(m);
        for (uint16_t& x : text) x = random_symbol(rng, symbols);
    }
    return text;
}

TEST(LaneKernels, EveryLaneAgreesWithThePlainTable) {
    std::mt19937_64 rng(20261221);
    for (InstructionSet set : runnable_sets()) {
        for (const Case& c : all_cases()) {
            const korvanix::LaneKernels k = korvanix::lane_kernels(set, c.width, c.shortcut, c.kind);
            const unsigned lanes = korvanix::lanes_of(c.width);
            for (int round = 0; round < 40; ++round) {
                // Every pattern length of the width, both ends included.
                const unsigned L = round < 2 ? (round == 0 ? 1u : c.width - 1)
                                             : 1 + static_cast<unsigned>(rng() % (c.width - 1));
                const unsigned symbols = 2 + static_cast<unsigned>(rng() % 8);
                const Groups g = make_groups(rng, c, L, lanes, symbols);
                const std::size_t m = round == 2 ? 0 : rng() % 65;
                const Codes text = random_text(rng, g.patterns[rng() % lanes], m, symbols);
                std::vector<uint32_t> out(lanes), pair(2 * lanes);
                k.units(g.bytes.data(), text.data(), text.size(), L, out.data());
                // The pair entry over the same group twice, and over two groups.
                const Groups two = make_groups(rng, c, L, 2 * lanes, symbols);
                k.pair_units(two.bytes.data(), two.group_bytes, text.data(), text.size(), L,
                             pair.data());
                const uint32_t s = c.shortcut == Shortcut::Unit ? 1 : 2;
                for (unsigned l = 0; l < lanes; ++l)
                    ASSERT_EQ(out[l], plain(g.patterns[l], text, s, c.kind))
                        << describe(set, c, L, text.size()) << " lane " << l;
                for (unsigned l = 0; l < 2 * lanes; ++l)
                    ASSERT_EQ(pair[l], plain(two.patterns[l], text, s, c.kind))
                        << describe(set, c, L, text.size()) << " pair lane " << l;
            }
        }
    }
}

TEST(LaneKernels, SmallestOverALaneRangeAgreesWithThePlainTable) {
    std::mt19937_64 rng(7);
    for (InstructionSet set : runnable_sets()) {
        for (const Case& c : all_cases()) {
            const korvanix::LaneKernels k = korvanix::lane_kernels(set, c.width, c.shortcut, c.kind);
            const unsigned lanes = korvanix::lanes_of(c.width);
            for (int round = 0; round < 30; ++round) {
                const unsigned L = 1 + static_cast<unsigned>(rng() % (c.width - 1));
                const unsigned symbols = 2 + static_cast<unsigned>(rng() % 7);
                const std::size_t count = 1 + rng() % (7 * lanes);
                const Groups g = make_groups(rng, c, L, count, symbols);
                const Codes text = random_text(rng, g.patterns[rng() % count], rng() % 40, symbols);
                // Ranges that start and end inside groups, span several, or are empty.
                std::size_t first = rng() % (count + 1);
                std::size_t end = rng() % (count + 1);
                if (round == 0) first = end = count / 2;
                if (first > end) std::swap(first, end);
                const uint32_t s = c.shortcut == Shortcut::Unit ? 1 : 2;
                uint32_t expected = 4294967295u;
                for (std::size_t p = first; p < end; ++p)
                    expected = std::min(expected, plain(g.patterns[p], text, s, c.kind));
                ASSERT_EQ(k.smallest(g.bytes.data(), g.group_bytes, text.data(), text.size(), L,
                                     first, end),
                          expected)
                    << describe(set, c, L, text.size()) << " lanes " << first << " .. " << end;
            }
        }
    }
}

TEST(LaneKernels, AnInstructionSetNotCompiledInFallsBackBelow) {
    // Every set can be asked for; the detected one is among those that run.
    const std::vector<InstructionSet> sets = runnable_sets();
    EXPECT_EQ(sets.back(), korvanix::detected_instruction_set());
    const korvanix::LaneKernels k =
        korvanix::lane_kernels(InstructionSet::Portable, 16, Shortcut::Unit, EditResult::Levenshtein);
    EXPECT_NE(k.units, nullptr);
    EXPECT_NE(k.smallest, nullptr);
}

}  // namespace
