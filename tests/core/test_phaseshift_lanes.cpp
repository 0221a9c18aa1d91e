// The phaseshift lane kernels: every instruction set this processor runs
// against the one-lane packed comparison, lane by lane, and the phaseshift
// demultiplexer with each set forced through KORVANIX_INSTRUCTION_SET
// against a plain scan of the best-first search (or phaseshift_limited
// where the search takes long), on seeded random inputs: N/X
// codes, foreign letters, every packed length, barcode counts that fill the
// last group partly, costs with cs above 2 ci, and costs on either side of
// the lanes' range and of the wrap bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../src/core/instruction_set.h"
#include "../../src/core/no_distance.h"
#include "../../src/core/phaseshift.h"
#include "../../src/core/phaseshift_lanes.h"
#include "../../src/core/phaseshift_words.h"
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
    EXPECT_EQ(korvanix::phaseshift_lane_kernel(InstructionSet::Portable), nullptr);
    phaseshift_test::Random random(77);
    // Shift costs of 2^31 and more as well: only the first shifts' costs stay
    // below the start.
    const std::vector<Costs> costs = {{1, 1},       {2, 1},    {1, 3},          {2, 2},
                                      {3, 2},       {7, 5},    {1000, 600},     {1, 2147483648u},
                                      {1, 4294967295u}, {5, 300000000u}};
    for (InstructionSet set : lane_sets()) {
        const korvanix::PhaseshiftLaneKernel kernel = korvanix::phaseshift_lane_kernel(set);
        ASSERT_NE(kernel, nullptr);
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
        }
    }
}

namespace {

// The distance, read first: by the best-first search itself for short
// sequences and small costs, else by phaseshift_limited (the search's states
// grow as 4 to the number of shifts it reaches).
uint32_t search_distance(const std::string& read, const std::string& barcode, Costs c) {
    const Sequence first(read), second(barcode);
    const uint64_t L = first.length();
    if (L > 7 || c.sub > 5 || c.indel > 5)
        return korvanix::phaseshift_limited(first, second, korvanix::kNoDistance, c.sub, c.indel);
    if (first == second) return 0;
    const uint64_t bound = std::min(uint64_t(c.sub) * L, uint64_t(c.indel) * L);
    if (bound == 0) return 0;
    return korvanix::phaseshift_search(first, second, korvanix::kNoDistance, c.sub, c.indel,
                                       static_cast<unsigned int>(bound));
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
