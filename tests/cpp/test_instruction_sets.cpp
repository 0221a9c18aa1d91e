// Every instruction set this processor runs, forced one after the other
// through KORVANIX_INSTRUCTION_SET, takes the lanes of 16, 32 and 64 bits
// through the edit metrics' set operations and demultiplexers; each must
// agree with the plain table on seeded random inputs: N and X codes,
// foreign letters, empty texts, lengths 0 to 64 and costs whose sums wrap.
#include <Korvanix.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../core/forced_set.h"
#include "edit_reference.h"

using namespace edit_reference;

namespace {

constexpr uint32_t kMax = 4294967295u;

// A set the processor lacks falls back to the best one below it, so each
// name runs some path; the ones it has run their own.
const char* const kSets[] = {"portable", "sse2", "avx2"};

// Lengths around every lane width's limits, and random ones up to 64.
uint64_t pick_length(std::mt19937& rng, int n) {
    static const uint64_t edges[] = {0, 1, 15, 16, 21, 22, 31, 32, 33, 63, 64};
    if (n < 11) return edges[n];
    return std::uniform_int_distribution<uint64_t>(0, 64)(rng);
}

template <typename Metric, typename Reference>
void check_sets(unsigned seed, Reference reference) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> count(1, 24);
    for (int n = 0; n < 40; ++n) {
        const uint64_t L = pick_length(rng, n);
        // Sizes that fill groups of 16, 8 and 4 lanes partly and wholly.
        const int m = n % 5 == 0 ? 16 * (1 + n % 2) : count(rng);
        std::vector<Sequence> members;
        for (int k = 0; k < m; ++k)
            members.emplace_back(random_text(rng, std::min<uint64_t>(L, 21), "ACGTNX"));
        // Duplicates now and then, for a smallest distance of 0.
        if (n % 7 == 3 && m > 2) members[m - 1] = members[0];
        const Sequence candidate(random_text(rng, static_cast<std::size_t>(L % 22), "ACGTNX"));
        std::vector<Codes> read_as(m);
        for (int i = 0; i < m; ++i) read_as[i] = codes(members[i], L);
        // Both shortcuts, and one more case in turn (the general costs,
        // zeros, or sums that wrap).
        const std::vector<Costs> costs = {{1, 1}, {2, 1}, cost_cases()[n % cost_cases().size()]};
        for (const Costs& c : costs) {
            const SetValues v = set_values(reference, read_as, codes(candidate), c);
            const uint32_t min_set = v.min_set, min_seq = v.min_seq;
            Metric metric(c.sub, c.indel);
            for (const char* set : kSets) {
                ForcedSet forced(set);
                ASSERT_EQ(metric.min_set_distance(members, L), min_set)
                    << set << " L " << L << " members " << m << " costs " << c.sub << "," << c.indel;
                ASSERT_EQ(metric.min_seq_distance(members, candidate, L), min_seq)
                    << set << " L " << L << " members " << m << " costs " << c.sub << "," << c.indel;
                for (uint32_t required : {min_seq, min_seq + 1})
                    ASSERT_EQ(metric.is_seq_insertable(members, candidate, L, required),
                              min_seq >= required)
                        << set << " L " << L << " required " << required;
            }
        }
    }
}

template <typename Metric, typename Reference>
void check_demultiplex(unsigned seed, uint64_t start_above_length, Reference reference) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> count(2, 40), reads(1, 6), edits(0, 3);
    {
        for (int n = 0; n < 60; ++n) {
            // Every other case takes a shortcut's costs, the rest every cost case in turn.
            const Costs c = n % 2 == 0 ? Costs{1 + uint32_t(n % 4 / 2), 1}
                                       : cost_cases()[n / 2 % cost_cases().size()];
            const std::size_t L = static_cast<std::size_t>(pick_length(rng, n % 30));
            std::vector<std::string> barcodes, texts;
            for (int k = n % 4 == 0 ? 33 : count(rng); k > 0; --k)
                barcodes.push_back(random_text(rng, L, "ACGTNX"));
            for (int k = reads(rng); k > 0; --k) {
                // Edited barcodes, random texts with foreign letters, and empty reads.
                std::string text = barcodes[rng() % barcodes.size()];
                for (int e = edits(rng); e > 0 && !text.empty(); --e)
                    text[rng() % text.size()] = "ACGTaZ"[rng() % 6];
                if (k % 3 == 1) text = random_text(rng, rng() % (L + 4), "ACGTNXaZ");
                if (k == 2) text.clear();
                texts.push_back(text);
            }
            Metric metric(c.sub, c.indel);
            const uint64_t start = start_above_length ? L + 1 : kMax;
            const auto expected =
                nearest(barcodes, texts, start, [&](const std::string& b, const std::string& r) {
                    return reference(bytes(b), bytes(r), c.sub, c.indel);
                });
            for (const char* set : kSets) {
                ForcedSet forced(set);
                ASSERT_EQ(rows_of(metric.demultiplex(barcodes, texts)), expected)
                    << set << " costs " << c.sub << "," << c.indel << " L " << L;
            }
        }
    }
}

}  // namespace

TEST(InstructionSets, LevenshteinSetOperationsAgreeWithThePlainTable) {
    check_sets<LevenshteinDistance>(101, lev);
}

TEST(InstructionSets, SequenceLevenshteinSetOperationsAgreeWithThePlainTable) {
    check_sets<SequenceLevenshteinDistance>(102, seqlev);
}

TEST(InstructionSets, LevenshteinDemultiplexAgreesWithThePlainTable) {
    check_demultiplex<LevenshteinDistance>(103, false, lev);
}

TEST(InstructionSets, SequenceLevenshteinDemultiplexAgreesWithThePlainTable) {
    check_demultiplex<SequenceLevenshteinDistance>(104, true, seqlev);
}
