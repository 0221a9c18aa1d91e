// The barcode trie against a plain scan: every barcode measured with the full
// table, the earliest of the nearest kept, the runner-up taken over all
// others, both capped at the start value.
#include "../../src/core/barcode_trie.h"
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

// Checks the trie, with and without the runner-up, against the scan for
// every read; returns how many reads were checked (all must fit).
void expect_agrees(const std::vector<std::string>& barcodes, const std::vector<std::string>& reads,
                   uint32_t s, uint32_t g) {
    const BarcodeTrie trie(barcodes);
    TrieScratch scratch;
    for (TrieMetric metric : kMetrics) {
        const uint32_t start = start_of(metric, trie.barcode_length());
        for (const std::string& read : reads) {
            ASSERT_TRUE(trie.fits(metric, read.size(), s, g));
            const Assignment want = plain_nearest(metric, barcodes, read, s, g, start);
            for (bool runner_up : {true, false}) {
                Assignment got{};
                uint64_t cells = 0;
                ASSERT_TRUE(trie.query(metric, read, s, g, start, runner_up, UINT64_MAX, got,
                                       cells, scratch));
                SCOPED_TRACE(testing::Message() << "metric " << static_cast<int>(metric)
                                                << " read '" << read << "' costs (" << s << ", "
                                                << g << ") runner-up " << runner_up);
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
        std::vector<std::string> barcodes;
        for (std::size_t i = 0; i < count; ++i) {
            if (!barcodes.empty() && rng() % 4 == 0) {
                barcodes.push_back(barcodes[rng() % barcodes.size()]);
            } else {
                barcodes.push_back(random_text(rng, length, alphabet));
            }
        }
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
        EXPECT_FALSE(trie.query(metric, far, 1, 1, start_of(metric, 12), false, 50, got, cells,
                                scratch));
        EXPECT_GT(cells, 50u);
        cells = 0;
        EXPECT_TRUE(trie.query(metric, far, 1, 1, start_of(metric, 12), false, UINT64_MAX, got,
                               cells, scratch));
        EXPECT_GT(cells, 50u);
    }
}
