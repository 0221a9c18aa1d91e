// The deletion index against a measure of every member with the plain table.
#include "../../src/core/index/deletion_index.h"
#include "plain_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using korvanix::core::DeletionIndex;
using korvanix::core::SetMetric;

namespace {

// Three bits a code, the first code in the lowest bits: 49 (binary 110 001) with n = 2 gives {1,
// 6}. A 64-bit word holds 21 whole codes.
std::vector<unsigned> unpack(uint64_t codes, unsigned n) {
    std::vector<unsigned> out;
    for (unsigned i = 0; i < n; ++i) out.push_back(static_cast<unsigned>(codes >> (3 * i)) & 7u);
    return out;
}

// Whatever is neither Hamming nor Levenshtein becomes SequenceLevenshtein, so a new SetMetric
// needs its own branch here.
plain_reference::Metric plain(SetMetric m) {
    return m == SetMetric::Hamming       ? plain_reference::Metric::Hamming
           : m == SetMetric::Levenshtein ? plain_reference::Metric::Levenshtein
                                         : plain_reference::Metric::SequenceLevenshtein;
}

// Draws from the first `alphabet` entries of kCodes, so the order of that table matters: 2 gives
// codes 0 and 6, 4 the four bases, 8 all of them. `alphabet` must lie between 1 and 8.
uint64_t random_codes(std::mt19937& rng, unsigned n, unsigned alphabet) {
    // Codes 0, 1, 6, 7 are the real bases; a larger alphabet adds N and X.
    static const unsigned kCodes[] = {0, 6, 1, 7, 5, 4, 2, 3};
    uint64_t c = 0;
    for (unsigned i = 0; i < n; ++i) c |= uint64_t(kCodes[rng() % alphabet]) << (3 * i);
    return c;
}

// A few random edits of `codes`, kept at n codes.
uint64_t near(std::mt19937& rng, uint64_t codes, unsigned n, unsigned alphabet) {
    // Unpacked so that an insertion or deletion moves all later codes. With 0 to 3 edits, and a
    // drawn code that may equal the old one, the result can be `codes` itself.
    std::vector<unsigned> v = unpack(codes, n);
    const int edits = static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const unsigned p = rng() % n;
        const unsigned c = static_cast<unsigned>(random_codes(rng, 1, alphabet));
        // An insertion pushes the last code out and a deletion is filled up at the end, so v keeps
        // its n codes. ACGT with G inserted at position 1 becomes AGCG.
        switch (rng() % 3) {
            case 0: v[p] = c; break;
            case 1: v.insert(v.begin() + p, c); v.pop_back(); break;
            default: v.erase(v.begin() + p); v.push_back(c); break;
        }
    }
    uint64_t out = 0;
    for (unsigned i = 0; i < n; ++i) out |= uint64_t(v[i]) << (3 * i);
    return out;
}

}  // namespace

TEST(DeletionIndex, PackedDistanceIsThePlainTable) {
    std::mt19937 rng(3);
    for (SetMetric m :
         {SetMetric::Hamming, SetMetric::Levenshtein, SetMetric::SequenceLevenshtein}) {
        for (int i = 0; i < 3000; ++i) {
            const unsigned n = rng() % 22;
            const uint64_t a = random_codes(rng, n, 8);
            // near takes a remainder by n, so the empty string is handled apart. Deriving b from a
            // keeps many distances small, where two independent strings would mostly lie far
            // apart.
            const uint64_t b = n == 0 ? 0 : near(rng, a, n, 8);
            const uint32_t s = 1 + rng() % 4, g = 1 + rng() % 3;
            EXPECT_EQ(korvanix::core::packed_distance(m, a, b, n, s, g),
                      plain_reference::distance(plain(m), unpack(a, n), unpack(b, n), s, g));
        }
    }
}

// Each depth of 0 or more in the table equals (r - 1) / u, rounded down, with u = s for Hamming
// and min(s, g) otherwise: a distance below r has room for that many edits. Hamming with s = 2 and
// r = 5 gives 4 / 2 = 2. The rows with -1 pin the cases where no index applies, and the wrapping
// ones come in pairs around the exact limit.
TEST(DeletionIndex, DepthFor) {
    struct Case {
        SetMetric metric;
        unsigned n;
        uint32_t s, g, r;
        int k;
    };
    const Case cases[] = {
        {SetMetric::SequenceLevenshtein, 12, 1, 1, 3, 2},
        {SetMetric::Levenshtein, 12, 2, 1, 3, 2},       // u = min(s, g)
        {SetMetric::Levenshtein, 12, 2, 3, 5, 2},
        {SetMetric::Hamming, 12, 2, 0, 5, 2},           // Hamming ignores g
        {SetMetric::Levenshtein, 12, 1, 1, 1, 0},       // only equal strings
        {SetMetric::Levenshtein, 12, 1, 1, 0, -1},      // every set passes
        {SetMetric::Levenshtein, 12, 0, 1, 3, -1},      // free substitutions
        {SetMetric::Levenshtein, 12, 1, 0, 3, -1},      // free indels
        {SetMetric::Levenshtein, 3, 1, 1, 4, -1},       // k >= n
        {SetMetric::Levenshtein, 22, 1, 1, 3, -1},      // beyond a packed word
        {SetMetric::Levenshtein, 21, 1, 1, 11, -1},     // C(21, 10) strings
        {SetMetric::Levenshtein, 12, 4294967295u - 24, 1, 3, 2},
        {SetMetric::Levenshtein, 12, 4294967295u - 23, 1, 3, -1},  // 24 g + s wraps
        {SetMetric::Hamming, 12, 357913941u, 0, 3937053352u, 11},
        {SetMetric::Hamming, 12, 357913941u, 0, 4294967295u, -1},  // k = 12 = n
        {SetMetric::Hamming, 12, 357913942u, 0, 3, -1},            // 12 s wraps
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeletionIndex::depth_for(c.metric, c.n, c.s, c.g, c.r), c.k)
            << static_cast<int>(c.metric) << " n " << c.n << " costs " << c.s << "," << c.g
            << " r " << c.r;
    }
}

TEST(DeletionIndex, AgreesWithEveryMemberMeasured) {
    std::mt19937 rng(20261221);
    const uint32_t costs[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 1}, {2, 3}};
    for (int round = 0; round < 60; ++round) {
        // The metric repeats every 3 rounds, the costs every 5 and the alphabet every 4, so 60
        // rounds meet each combination once. The cast relies on the metrics being numbered 0 to 2.
        const SetMetric m = static_cast<SetMetric>(round % 3);
        const unsigned n = 1 + rng() % 14;
        const uint32_t s = costs[round % 5][0], g = costs[round % 5][1];
        const uint32_t r = 1 + rng() % 7;
        const int k = DeletionIndex::depth_for(m, n, s, g, r);
        // A negative depth means no index for these settings; it must be dropped before the cast
        // to unsigned below.
        if (k < 0) continue;
        // Two letters give runs, repeated variants and many near members.
        const unsigned alphabet = round % 4 == 0 ? 2 : round % 4 == 1 ? 8 : 4;
        DeletionIndex index(m, n, s, g, static_cast<unsigned>(k));
        std::vector<uint64_t> members;
        for (int step = 0; step < 250; ++step) {
            const uint64_t c = members.empty() || rng() % 2
                                   ? random_codes(rng, n, alphabet)
                                   : near(rng, members[rng() % members.size()], n, alphabet);
            // The reference answer: true as soon as one member lies strictly below r. A member at
            // exactly r does not count.
            bool want = false;
            for (uint64_t x : members) {
                want = want ||
                       plain_reference::distance(plain(m), unpack(x, n), unpack(c, n), s, g) < r;
            }
            // Asked before c is added: c is at distance 0 from itself, so afterwards the answer
            // would be true for any r used here.
            ASSERT_EQ(index.any_nearer(c, r), want)
                << "metric " << static_cast<int>(m) << " n " << n << " r " << r << " step " << step;
            // Grow like a design loop, with some duplicates too.
            if (!want || rng() % 8 == 0) {
                // members and index have to grow together, or the reference measures another set
                // than the index holds.
                members.push_back(c);
                index.add(c);
            }
        }
    }
}
