// The barcode trie against a plain scan: every barcode measured with the full
// table, the earliest of the nearest kept, the runner-up taken over all
// others, both capped at the start value.
#include "../../src/core/index/barcode_trie.h"
#include "plain_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using korvanix::core::BarcodeTrie;
using korvanix::Assignment;
using korvanix::kNoBarcode;
using korvanix::core::TrieMetric;
using korvanix::core::TrieRows;
using korvanix::core::TrieScratch;

namespace {

uint32_t plain_distance(TrieMetric metric, const std::string& b, const std::string& r, uint32_t s,
                        uint32_t g) {
    const plain_reference::Metric m = metric == TrieMetric::Levenshtein
                                          ? plain_reference::Metric::Levenshtein
                                          : plain_reference::Metric::SequenceLevenshtein;
    return plain_reference::distance(m, b, r, s, g);
}

Assignment plain_nearest(TrieMetric metric, const std::vector<std::string>& barcodes,
                      const std::string& read, uint32_t s, uint32_t g, uint32_t start) {
    Assignment n{kNoBarcode, start, start};
    std::vector<uint32_t> d;
    for (const std::string& b : barcodes) d.push_back(plain_distance(metric, b, read, s, g));
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d[i] < n.distance) {
            n.distance = d[i];
            n.barcode = i;
        }
    }
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (i != n.barcode && d[i] < n.runner_up) n.runner_up = d[i];
    }
    return n;
}

uint32_t start_of(TrieMetric metric, std::size_t length) {
    return metric == TrieMetric::SequenceLevenshtein ? static_cast<uint32_t>(length + 1)
                                                     : 4294967295u;
}

const TrieMetric kMetrics[] = {TrieMetric::Levenshtein, TrieMetric::SequenceLevenshtein};

// Checks the trie, with and without the runner-up, on its fastest rows and
// on the banded rows, against the scan for every read (all must fit).
void expect_agrees(const std::vector<std::string>& barcodes, const std::vector<std::string>& reads,
                   uint32_t s, uint32_t g) {
    const BarcodeTrie trie(barcodes);
    TrieScratch scratch;
    for (TrieMetric metric : kMetrics) {
        const uint32_t start = start_of(metric, trie.barcode_length());
        for (const std::string& read : reads) {
            ASSERT_TRUE(trie.fits(metric, read.size(), s, g));
            const Assignment want = plain_nearest(metric, barcodes, read, s, g, start);
            for (TrieRows rows : {TrieRows::Fastest, TrieRows::Banded})
            for (bool runner_up : {true, false}) {
                Assignment got{};
                uint64_t cells = 0;
                ASSERT_TRUE(trie.query(metric, read, s, g, start, runner_up, UINT64_MAX, got,
                                       cells, scratch, rows));
                SCOPED_TRACE(testing::Message() << "metric " << static_cast<int>(metric)
                                                << " read '" << read << "' costs (" << s << ", "
                                                << g << ") runner-up " << runner_up << " rows "
                                                << static_cast<int>(rows));
                EXPECT_EQ(got.barcode, want.barcode);
                EXPECT_EQ(got.distance, want.distance);
                EXPECT_EQ(got.runner_up, runner_up ? want.runner_up : start);
            }
        }
    }
}

std::string random_text(std::mt19937& rng, std::size_t n, const std::string& alphabet) {
    std::string t(n, ' ');
    for (char& c : t) c = alphabet[rng() % alphabet.size()];
    return t;
}

// `count` random barcodes, about one in `repeat` a copy of an earlier one.
std::vector<std::string> random_set(std::mt19937& rng, std::size_t count, std::size_t length,
                                    const std::string& alphabet, unsigned repeat) {
    std::vector<std::string> barcodes;
    for (std::size_t i = 0; i < count; ++i) {
        if (!barcodes.empty() && rng() % repeat == 0) {
            barcodes.push_back(barcodes[rng() % barcodes.size()]);
        } else {
            barcodes.push_back(random_text(rng, length, alphabet));
        }
    }
    return barcodes;
}

// A read near `b`: up to `edits` random substitutions, insertions, deletions.
std::string mutate(std::mt19937& rng, std::string b, int edits, const std::string& alphabet) {
    for (int e = 0; e < edits; ++e) {
        const unsigned kind = rng() % 3;
        const char c = alphabet[rng() % alphabet.size()];
        if (kind == 0 && !b.empty()) {
            b[rng() % b.size()] = c;
        } else if (kind == 1) {
            b.insert(b.begin() + static_cast<long>(rng() % (b.size() + 1)), c);
        } else if (!b.empty()) {
            b.erase(b.begin() + static_cast<long>(rng() % b.size()));
        }
    }
    return b;
}

}  // namespace

TEST(BarcodeTrie, SmallFixtures) {
    struct Case {
        std::vector<std::string> barcodes;
        std::vector<std::string> reads;
        uint32_t s, g;
    };
    const Case cases[] = {
        // Ties go to the earliest barcode, also when the tie is a duplicate.
        {{"AAAA", "CCCC", "AAAA"}, {"AAAA", "AACC", "GGGG", "CCCC", "acgt"}, 1, 1},
        // One barcode: no runner-up below the start value.
        {{"ACGT"}, {"ACGT", "TTTT", "", "ACGTACGT"}, 1, 1},
        // Empty barcodes: the border alone.
        {{"", ""}, {"", "A", "ACGT"}, 2, 3},
        // Reads far from every barcode; Sequence-Levenshtein leaves them
        // unassigned when every distance exceeds L.
        {{"AA", "CC"}, {"GG", "GGGGGG", "T"}, 3, 3},
        {{"ACGT", "TTTT"}, {"GGGG", "ACG", "ACGTTT", "CACGT", ""}, 1, 2},
        // Zero costs make everything a tie.
        {{"ACGT", "TTTT", "GGGG"}, {"ACGT", "CCCC", "AC"}, 0, 0},
        {{"ACGT", "TTTT", "GGGG"}, {"ACGT", "CCCC", "AC"}, 0, 1},
        // Substitutions dearer than an insertion and a deletion together.
        {{"ACGT", "AGGT", "TTTT"}, {"AGT", "ACCT", "TTTA"}, 5, 1},
        // Any byte, case-sensitive.
        {{std::string("\x00\xff", 2), std::string("\xff\x00", 2), "aA"},
         {std::string("\x00\x00", 2), "Aa", "aA"}, 1, 1},
    };
    for (const Case& c : cases) expect_agrees(c.barcodes, c.reads, c.s, c.g);
}

TEST(BarcodeTrie, AgreesWithScanOnRandomSets) {
    std::mt19937 rng(20261221);
    const std::string acgt = "ACGT";
    const uint32_t costs[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 1}, {1, 0}};
    for (int round = 0; round < 60; ++round) {
        const std::size_t length = rng() % 9;
        const std::size_t count = 1 + rng() % 80;
        // A small alphabet and short barcodes give many duplicates and ties.
        const std::string alphabet = round % 3 == 0 ? "AC" : acgt;
        const std::vector<std::string> barcodes = random_set(rng, count, length, alphabet, 4);
        std::vector<std::string> reads;
        for (int k = 0; k < 20; ++k) {
            const std::string& b = barcodes[rng() % barcodes.size()];
            reads.push_back(mutate(rng, b, static_cast<int>(rng() % 3), alphabet));
            reads.push_back(random_text(rng, length, "ACGTN"));            // far
            reads.push_back(random_text(rng, rng() % (2 * length + 2), acgt));
        }
        const uint32_t* c = costs[round % 5];
        expect_agrees(barcodes, reads, c[0], c[1]);
    }
}

TEST(BarcodeTrie, AgreesWithScanOnLargeSet) {
    std::mt19937 rng(7);
    std::vector<std::string> barcodes;
    for (int i = 0; i < 3000; ++i) barcodes.push_back(random_text(rng, 10, "ACGT"));
    std::vector<std::string> reads;
    for (int k = 0; k < 100; ++k) {
        reads.push_back(mutate(rng, barcodes[rng() % barcodes.size()], k % 4, "ACGT"));
    }
    expect_agrees(barcodes, reads, 1, 1);
}

TEST(BarcodeTrie, FitsOnlyWhileNoSumCanWrap) {
    const BarcodeTrie trie({"ACGT", "TTTT"});
    // Edit metrics: (L + m + 1) * g + s.
    EXPECT_TRUE(trie.fits(TrieMetric::Levenshtein, 4, 4294967295u - 9, 1));
    EXPECT_FALSE(trie.fits(TrieMetric::Levenshtein, 4, 4294967295u - 8, 1));
    EXPECT_TRUE(trie.fits(TrieMetric::SequenceLevenshtein, 0, 1, 858993458u));
    EXPECT_FALSE(trie.fits(TrieMetric::SequenceLevenshtein, 0, 1, 858993459u));
    EXPECT_TRUE(trie.fits(TrieMetric::Levenshtein, 1000, 1, 1));
}

TEST(BarcodeTrie, GivesUpPastItsBudget) {
    std::mt19937 rng(11);
    std::vector<std::string> barcodes;
    for (int i = 0; i < 2000; ++i) barcodes.push_back(random_text(rng, 12, "ACGT"));
    const BarcodeTrie trie(barcodes);
    TrieScratch scratch;
    const std::string far = "NNNNNNNNNNNN";
    for (TrieMetric metric : kMetrics) {
        Assignment got{};
        uint64_t cells = 0;
        // Less than the first walk: it passes the budget before it ends.
        EXPECT_FALSE(trie.query(metric, far, 1, 1, start_of(metric, 12), false, 20, got, cells,
                                scratch));
        EXPECT_GT(cells, 20u);
        cells = 0;
        EXPECT_TRUE(trie.query(metric, far, 1, 1, start_of(metric, 12), false, UINT64_MAX, got,
                               cells, scratch));
        EXPECT_GT(cells, 50u);
    }
}

TEST(BarcodeTrie, BitRowsWhereCostsAndLengthAllow) {
    struct Case {
        std::size_t read_length;
        uint32_t s, g;
        bool bits;
    };
    const Case cases[] = {
        {0, 1, 1, true},   {1, 1, 1, true},   {64, 1, 1, true},  {65, 1, 1, false},
        {16, 7, 7, true},  {16, 2, 1, false}, {16, 1, 2, false}, {16, 0, 0, false},
        {16, 0, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BarcodeTrie::bit_rows_apply(c.read_length, c.s, c.g), c.bits)
            << c.read_length << " (" << c.s << ", " << c.g << ")";
    }
}

// Reads around the word length (63, 64 on bit rows, 65 on the banded rows)
// and foreign bytes, against barcodes long enough for them; every cost (c, c)
// from one up to the largest that still fits, and (2, 1) for the banded rows.
TEST(BarcodeTrie, BitRowsAgreeAtTheWordLength) {
    std::mt19937 rng(64);
    const std::string acgt = "ACGT";
    const std::size_t L = 62;
    // (L + m + 1) * c + c must stay below 2^32 for the longest read (65).
    const uint32_t widest = static_cast<uint32_t>(4294967295u / (L + 65 + 2));
    const uint32_t costs[][2] = {{1, 1}, {2, 2}, {widest, widest}, {2, 1}};
    std::vector<std::string> barcodes;
    for (int i = 0; i < 40; ++i) {
        barcodes.push_back(i % 5 == 4 ? barcodes[rng() % barcodes.size()]
                                      : random_text(rng, L, i % 2 ? "AC" : acgt));
    }
    std::vector<std::string> reads = {"", "A", "N", std::string(64, 'A'), std::string(65, 'C'),
                                      std::string(63, 'X'), std::string("\x00\xff" "A", 3)};
    for (int k = 0; k < 24; ++k) {
        std::string r = mutate(rng, barcodes[rng() % barcodes.size()], k % 4, acgt);
        r.resize(63 + k % 3, "ACGTNX\x80"[rng() % 7]);  // 63, 64, 65 bytes
        reads.push_back(r);
    }
    for (const auto& c : costs) expect_agrees(barcodes, reads, c[0], c[1]);
    const BarcodeTrie trie(barcodes);
    EXPECT_FALSE(trie.fits(TrieMetric::Levenshtein, 65, widest + 1, widest + 1));
}

// Random sets and reads on the bit rows at costs (c, c), many ties and far
// reads among them; the scalar walk and the plain scan must agree with them.
TEST(BarcodeTrie, BitRowsAgreeOnRandomSets) {
    std::mt19937 rng(20261222);
    const std::string acgt = "ACGT";
    for (int round = 0; round < 40; ++round) {
        const std::size_t length = 1 + rng() % 20;
        const std::size_t count = 1 + rng() % 120;
        const std::string alphabet = round % 3 == 0 ? "AC" : acgt;
        const std::vector<std::string> barcodes = random_set(rng, count, length, alphabet, 3);
        std::vector<std::string> reads;
        for (int k = 0; k < 15; ++k) {
            reads.push_back(mutate(rng, barcodes[rng() % barcodes.size()],
                                   static_cast<int>(rng() % 4), alphabet));
            reads.push_back(random_text(rng, rng() % (2 * length + 2), "ACGTN"));
        }
        const uint32_t c = 1 + round % 3;
        expect_agrees(barcodes, reads, c, c);
    }
}

// A node with a child for every byte value (a block of 256), listed out of
// byte order and with duplicates.
TEST(BarcodeTrie, ANodeWithEveryByteAsAChild) {
    std::vector<std::string> barcodes;
    for (int k = 0; k < 300; ++k) {
        const char b = static_cast<char>((k * 7) % 256);
        barcodes.push_back(std::string(1, b) + (k % 2 ? "AC" : "CA"));
    }
    const std::vector<std::string> reads = {std::string("\x00" "AC", 3), "\xff" "CA", "AC", "",
                                            "\x80" "ACA", "zzz"};
    expect_agrees(barcodes, reads, 1, 1);
    expect_agrees(barcodes, reads, 2, 1);
}
