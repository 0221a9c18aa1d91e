// The phaseshift lane kernels: every instruction set this processor runs
// against the one-lane packed comparison, lane by lane, and the phaseshift
// demultiplexer and the packed set operations with each set forced through
// KORVANIX_INSTRUCTION_SET against a plain scan or pair-by-pair loop of the
// best-first search (or phaseshift_limited where the search takes long), on
// seeded random inputs: N/X codes, foreign letters, every packed length,
// barcode and member counts that fill the last group partly, duplicates,
// costs with cs above 2 ci, and costs on either side of the lanes' range and
// of the wrap bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../src/core/common/no_distance.h"
#include "../../src/core/phaseshift/phaseshift.h"
#include "../../src/core/phaseshift/phaseshift_lanes.h"
#include "../../src/core/phaseshift/phaseshift_words.h"
#include "../../src/core/simd/instruction_set.h"
#include "../../src/demultiplex/demultiplexers.h"
#include "forced_set.h"
#include "phaseshift_random.h"

namespace {

using korvanix::Assignment;
using korvanix::InstructionSet;
using korvanix::kPhaseshiftLanes;
using korvanix::PackedPhaseshift;
using korvanix::PackedSequences;
using Texts = std::vector<std::string>;

std::vector<InstructionSet> lane_sets() {
    std::vector<InstructionSet> sets;
    for (InstructionSet set : {InstructionSet::Sse2, InstructionSet::Avx2})
        if (static_cast<int>(set) <= static_cast<int>(korvanix::detected_instruction_set()))
            sets.push_back(set);
    return sets;
}

struct Costs {
    unsigned int sub, indel;
};

}  // namespace

TEST(PhaseshiftLanes, TheRangeCheckHoldsEveryValueBelowTwoToThe31) {
    // start + 2 cs L must stay below 2^31.
    EXPECT_TRUE(korvanix::phaseshift_lanes_fit(12, 12, 1));
    EXPECT_TRUE(korvanix::phaseshift_lanes_fit(715827876u, 12, 59652323u));
    EXPECT_FALSE(korvanix::phaseshift_lanes_fit(715827888u, 12, 59652324u));
    EXPECT_FALSE(korvanix::phaseshift_lanes_fit(uint64_t(1) << 31, 1, 0));
    EXPECT_FALSE(korvanix::phaseshift_lanes_fit(0, 1, uint64_t(1) << 31));
    EXPECT_FALSE(korvanix::phaseshift_lanes_fit(0, uint64_t(1) << 40, uint64_t(1) << 30));
}

TEST(PhaseshiftLanes, EveryLaneEqualsTheOneLaneComparison) {
    // Both kernels: one first against the four lanes' seconds, and the four
    // lanes' firsts against that one as second.
    EXPECT_EQ(korvanix::phaseshift_lane_kernel(InstructionSet::Portable), nullptr);
    EXPECT_EQ(korvanix::phaseshift_firsts_kernel(InstructionSet::Portable), nullptr);
    phaseshift_test::Random random(77);
    // Shift costs of 2^31 and more as well: only the first shifts' costs stay
    // below the start.
    const std::vector<Costs> costs = {{1, 1},       {2, 1},    {1, 3},          {2, 2},
                                      {3, 2},       {7, 5},    {1000, 600},     {1, 2147483648u},
                                      {1, 4294967295u}, {5, 300000000u}};
    for (InstructionSet set : lane_sets()) {
        const korvanix::PhaseshiftLaneKernel kernel = korvanix::phaseshift_lane_kernel(set);
        const korvanix::PhaseshiftFirstsKernel firsts = korvanix::phaseshift_firsts_kernel(set);
        ASSERT_NE(kernel, nullptr);
        ASSERT_NE(firsts, nullptr);
        for (int n = 0; n < 3000; ++n) {
            const uint64_t length = n < 63 ? uint64_t(n + 1) : 1 + random.below(63);
            const Costs c = costs[random.below(costs.size())];
            const PackedPhaseshift packed(length, c.sub, c.indel);
            ASSERT_TRUE(packed.usable()) << length;
            const Sequence first = random.sequence(length);
            std::vector<Sequence> seconds;
            for (std::size_t l = 0; l < kPhaseshiftLanes; ++l)
                seconds.push_back(random.below(2) ? random.near(first) : random.sequence(length));
            if (random.below(6) == 0) seconds[random.below(kPhaseshiftLanes)] = first;
            const PackedSequences packed_seconds(packed, seconds, length);
            const std::size_t row = packed.row();
            std::vector<uint64_t> costs_by_lane(row * kPhaseshiftLanes);
            for (std::size_t l = 0; l < kPhaseshiftLanes; ++l)
                for (std::size_t s = 0; s < row; ++s)
                    costs_by_lane[s * kPhaseshiftLanes + l] = packed_seconds.costs[l * row + s];
            uint64_t shifted[PackedPhaseshift::kRow];
            const uint64_t fw = packed.word(first);
            packed.first_shifts(fw, shifted);
            const uint64_t start = random.below(3) == 0 ? random.below(packed.bound() + 1)
                                                        : packed.bound();
            ASSERT_TRUE(korvanix::phaseshift_lanes_fit(start, length, c.sub));
            const korvanix::PhaseshiftLaneJob job{
                packed.live_masks(), packed.shift_costs(), shifted, packed_seconds.words.data(),
                costs_by_lane.data(), fw, length, c.sub, start};
            uint64_t out[kPhaseshiftLanes];
            kernel(job, out);
            for (std::size_t l = 0; l < kPhaseshiftLanes; ++l)
                ASSERT_EQ(out[l], packed.compare(fw, packed_seconds.words[l],
                                                 &packed_seconds.costs[l * row], shifted, start))
                    << korvanix::instruction_set_name(set) << " L " << length << " costs "
                    << c.sub << "," << c.indel << " start " << start << " lane " << l;
            uint64_t first_costs[PackedPhaseshift::kRow];
            packed.second_costs(fw, first_costs);
            const korvanix::PhaseshiftFirstsJob firsts_job{
                packed.live_masks(), packed.shift_costs(), first_costs, packed_seconds.words.data(),
                fw, length, c.sub, start};
            firsts(firsts_job, out);
            for (std::size_t l = 0; l < kPhaseshiftLanes; ++l)
                ASSERT_EQ(out[l], packed.compare(packed_seconds.words[l], fw, first_costs,
                                                 &packed_seconds.shifted[l * row], start))
                    << korvanix::instruction_set_name(set) << " firsts L " << length << " costs "
                    << c.sub << "," << c.indel << " start " << start << " lane " << l;
        }
    }
}

namespace {

// The distance: by the best-first search itself for short sequences and
// small costs, else by phaseshift_limited (the search's states grow as 4 to
// the number of shifts it reaches).
uint32_t search_distance(const Sequence& first, const Sequence& second, Costs c) {
    const uint64_t L = first.length();
    if (L > 7 || c.sub > 5 || c.indel > 5)
        return korvanix::phaseshift_limited(first, second, korvanix::kNoDistance, c.sub, c.indel);
    if (first == second) return 0;
    const uint64_t bound = std::min(uint64_t(c.sub) * L, uint64_t(c.indel) * L);
    if (bound == 0) return 0;
    return korvanix::phaseshift_search(first, second, korvanix::kNoDistance, c.sub, c.indel,
                                       static_cast<unsigned int>(bound));
}

// The same, read first.
uint32_t search_distance(const std::string& read, const std::string& barcode, Costs c) {
    return search_distance(Sequence(read), Sequence(barcode), c);
}

// Every barcode's distance, then the nearest (earliest among equals) and the
// runner-up.
std::vector<Assignment> plain_scan(const Texts& barcodes, const Texts& reads, Costs c) {
    std::vector<Assignment> out;
    for (const std::string& read : reads) {
        Assignment a{korvanix::kNoBarcode, korvanix::kNoDistance, korvanix::kNoDistance};
        std::vector<uint32_t> d;
        for (const std::string& b : barcodes) d.push_back(search_distance(read, b, c));
        for (std::size_t b = 0; b < d.size(); ++b)
            if (d[b] < a.distance) a = {b, d[b], korvanix::kNoDistance};
        for (std::size_t b = 0; b < d.size(); ++b)
            if (b != a.barcode && d[b] < a.runner_up) a.runner_up = d[b];
        out.push_back(a);
    }
    return out;
}

std::string random_text(std::mt19937& rng, std::size_t length) {
    // Mostly bases; N, X and letters of no base now and then.
    static const char kLetters[] = "ACGTACGTACGTACGTNXZa";
    std::string text(length, 'A');
    for (char& ch : text) ch = kLetters[rng() % (sizeof kLetters - 1)];
    return text;
}

// A read near a barcode: a shift, then up to two substitutions.
std::string near(std::mt19937& rng, const std::string& barcode) {
    std::string read = barcode;
    const std::size_t L = read.size();
    switch (rng() % 3) {
        case 0: read = read.substr(1) + "ACGT"[rng() % 4]; break;
        case 1: read = std::string(1, "ACGT"[rng() % 4]) + read.substr(0, L - 1); break;
        default: break;
    }
    for (std::size_t k = rng() % 3; k > 0; --k) read[rng() % L] = "ACGTN"[rng() % 5];
    return read;
}

}  // namespace

TEST(PhaseshiftLanes, DemultiplexerMatchesAPlainScanUnderEverySet) {
    std::mt19937 rng(4242u);
    // Near the lanes' range for L = 12: 36 c < 2^31 up to c = 59652323.
    const std::vector<Costs> costs = {{1, 1},         {2, 1},          {1, 2},
                                      {3, 1},         {5, 3},          {1, 4294967295u},
                                      {59652323u, 59652323u},
                                      {59652324u, 59652324u}, {1431655765u, 1431655765u},
                                      {2147483648u, 2147483647u}};
    for (int n = 0; n < 60; ++n) {
        // Lengths 1 .. 21, then every third case the barcodes of length 12
        // with the costs near the lanes' range and the wrap bound, and random
        // packed lengths up to 40 with the small costs.
        const bool edge = n >= 21 && n % 3 == 0;
        const std::size_t length =
            n < 21 ? std::size_t(n + 1) : (edge ? 12 : std::size_t(1 + rng() % 40));
        // Counts that fill the last group of four wholly and partly, and one
        // above the barcodes between two interrupt polls, so that the scan's
        // runs start and end inside groups.
        const std::size_t count = n % 10 == 9 ? 300 : 2 + rng() % 14;
        Texts barcodes;
        for (std::size_t b = 0; b < count; ++b) barcodes.push_back(random_text(rng, length));
        if (n % 4 == 1) barcodes[count - 1] = barcodes[0];
        Texts reads;
        const std::size_t read_count = count == 300 ? 40 : 60;
        for (std::size_t r = 0; r < read_count; ++r)
            reads.push_back(r % 5 == 4 ? random_text(rng, length)
                                       : near(rng, barcodes[rng() % count]));
        const Costs c = edge ? costs[6 + (n / 3) % 4] : costs[n % 6];
        const std::vector<Assignment> expected = plain_scan(barcodes, reads, c);
        for (const char* set : {"portable", "sse2", "avx2"}) {
            ForcedSet forced(set);
            const std::unique_ptr<korvanix::Demultiplexer> demux =
                korvanix::phaseshift_demultiplexer(barcodes, c.sub, c.indel);
            std::vector<Assignment> full(reads.size()), nearest(reads.size());
            korvanix::NoInterrupt none;
            demux->assign(reads, 0, reads.size(), full.data(), none);
            demux->assign_nearest(reads, 0, reads.size(), nearest.data(), none);
            for (std::size_t r = 0; r < reads.size(); ++r) {
                const auto where = [&] {
                    return std::string(set) + " L " + std::to_string(length) + " barcodes " +
                           std::to_string(count) + " costs " + std::to_string(c.sub) + "," +
                           std::to_string(c.indel) + " read " + reads[r];
                };
                ASSERT_EQ(full[r].barcode, expected[r].barcode) << where();
                ASSERT_EQ(full[r].distance, expected[r].distance) << where();
                ASSERT_EQ(full[r].runner_up, expected[r].runner_up) << where();
                ASSERT_EQ(nearest[r].barcode, expected[r].barcode) << where();
                ASSERT_EQ(nearest[r].distance, expected[r].distance) << where();
            }
        }
    }
}

namespace {

// Counts the polls of a set operation.
class CountingInterrupt : public korvanix::Interrupt {
public:
    void poll() override { ++polls; }
    std::size_t polls = 0;
};

struct SetCase {
    uint64_t length;
    std::size_t members;
    Costs costs;
};

// What the set operations answer pair by pair: the smallest distance of
// member i (first) to member j > i, the smallest of every member (first) to
// the candidate, and every such distance at least `required`.
struct PairByPair {
    uint32_t min_set = korvanix::kNoDistance;
    uint32_t min_seq = korvanix::kNoDistance;
    std::vector<uint32_t> to_candidate;
};

PairByPair pair_by_pair(const std::vector<Sequence>& set, const Sequence& candidate, Costs c) {
    PairByPair p;
    for (std::size_t i = 0; i < set.size(); ++i) {
        for (std::size_t j = i + 1; j < set.size(); ++j)
            p.min_set = std::min(p.min_set, search_distance(set[i], set[j], c));
        p.to_candidate.push_back(search_distance(set[i], candidate, c));
        p.min_seq = std::min(p.min_seq, p.to_candidate.back());
    }
    return p;
}

}  // namespace

TEST(PhaseshiftLanes, SetOperationsMatchPairByPairUnderEverySet) {
    phaseshift_test::Random random(9001);
    // Costs with cs <= 2 ci (packed), cs above it (pair by pair); at L = 12
    // the last packed cost whose lanes fit, the first that does not, one
    // whose bound passes the wrap bound, and a shift cost of 2^32 - 1.
    const std::vector<Costs> small = {{1, 1}, {2, 1}, {1, 2}, {3, 2}, {5, 3}, {3, 1}};
    const std::vector<Costs> edge = {{59652323u, 59652323u},
                                     {59652324u, 59652324u},
                                     {1431655765u, 1431655765u},
                                     {1, 4294967295u}};
    // Set sizes off the groups of four, and sizes that fill them.
    const std::vector<std::size_t> sizes = {2, 3, 5, 1, 7, 4, 9, 13, 6, 30};
    std::vector<SetCase> cases;
    for (uint64_t L = 1; L <= 21; ++L)
        for (std::size_t k = 0; k < 3; ++k)
            cases.push_back({L, sizes[(L + k) % sizes.size()], small[(L + 2 * k) % small.size()]});
    for (uint64_t L : {22, 25, 32, 40, 63})
        for (const Costs& c : small) cases.push_back({L, sizes[cases.size() % sizes.size()], c});
    for (const Costs& c : edge)
        for (std::size_t members : {3, 10}) cases.push_back({12, members, c});
    // Enough pairs for several interrupt polls.
    cases.push_back({21, 700, {1, 1}});
    cases.push_back({40, 500, {2, 1}});

    for (std::size_t n = 0; n < cases.size(); ++n) {
        const SetCase& sc = cases[n];
        const Costs c = sc.costs;
        // Small sets with members near others (near() may also repeat one);
        // the large ones, which must reach several polls, of random members.
        const bool large = sc.members >= 500;
        std::vector<Sequence> set;
        for (std::size_t m = 0; m < sc.members; ++m)
            set.push_back(m > 0 && !large && random.below(3) == 0
                              ? random.near(set[random.below(m)])
                              : random.sequence(sc.length));
        // Every fourth small case a duplicate somewhere (distance 0 stops
        // early).
        if (n % 4 == 1 && sc.members > 1 && !large)
            set[1 + random.below(sc.members - 1)] = set[random.below(sc.members)];
        const Sequence candidate = random.below(4) == 0 ? set[random.below(sc.members)]
                                                        : random.near(set[random.below(sc.members)]);
        const PairByPair expected = pair_by_pair(set, candidate, c);
        const bool packed = PackedPhaseshift(sc.length, c.sub, c.indel).usable();
        const std::vector<uint32_t> required = {0, 1, expected.min_seq, expected.min_seq + 1,
                                                korvanix::kNoDistance,
                                                static_cast<uint32_t>(random.below(3 * sc.length))};
        std::size_t portable_polls = 0;
        for (const char* name : {"portable", "sse2", "avx2"}) {
            ForcedSet forced(name);
            const auto where = [&] {
                return std::string(name) + " L " + std::to_string(sc.length) + " members " +
                       std::to_string(sc.members) + " costs " + std::to_string(c.sub) + "," +
                       std::to_string(c.indel) + " case " + std::to_string(n);
            };
            CountingInterrupt polls;
            uint32_t value = 7;
            ASSERT_EQ(korvanix::phaseshift_packed_min_set(set, c.sub, c.indel, polls, value),
                      packed && sc.members > 1)
                << where();
            if (packed && sc.members > 1) {
                EXPECT_EQ(value, expected.min_set) << where();
            }
            // The polls of the pair-by-pair loop, under every set.
            if (std::string(name) == "portable") portable_polls = polls.polls;
            EXPECT_EQ(polls.polls, portable_polls) << where();
            if (large) {
                EXPECT_GE(polls.polls, 3u) << where();
            }

            value = 7;
            ASSERT_EQ(korvanix::phaseshift_packed_min_seq(set, candidate, c.sub, c.indel, value),
                      packed)
                << where();
            if (packed) {
                EXPECT_EQ(value, expected.min_seq) << where();
            }

            for (uint32_t r : required) {
                bool passes = !packed;
                ASSERT_EQ(korvanix::phaseshift_packed_insertable(set, candidate, r, c.sub, c.indel,
                                                                 passes),
                          packed)
                    << where() << " required " << r;
                const bool expected_passes =
                    std::all_of(expected.to_candidate.begin(), expected.to_candidate.end(),
                                [&](uint32_t d) { return d >= r; });
                if (packed) {
                    EXPECT_EQ(passes, expected_passes) << where() << " required " << r;
                }
            }
        }
    }
}

TEST(PhaseshiftLanes, SetOperationsOfMixedLengthsGoPairByPair) {
    const std::vector<Sequence> set = {Sequence("ACGTACGT"), Sequence("ACGTACG"),
                                       Sequence("ACGTACGA"), Sequence("TCGTACGT"),
                                       Sequence("ACGTTCGT")};
    for (const char* name : {"portable", "sse2", "avx2"}) {
        ForcedSet forced(name);
        korvanix::NoInterrupt none;
        uint32_t value = 0;
        bool passes = false;
        EXPECT_FALSE(korvanix::phaseshift_packed_min_set(set, 1, 1, none, value)) << name;
        EXPECT_FALSE(korvanix::phaseshift_packed_min_seq(set, Sequence("ACGTACGT"), 1, 1, value))
            << name;
        EXPECT_FALSE(
            korvanix::phaseshift_packed_insertable(set, Sequence("ACGTACGT"), 1, 1, 1, passes))
            << name;
    }
}
