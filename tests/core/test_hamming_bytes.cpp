// The byte-wise Hamming measure of the demultiplexer: its sliced layout
// under every instruction set, its SSE2 block scan and its row layout agree
// with a plain byte loop on any range of barcodes, runner-up included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../src/core/hamming/hamming_bytes.h"
#include "forced_set.h"

namespace {

// The costs include both ends of the range. Cost 0 puts all barcodes at distance 0, a tie
// throughout; at 2147483648 two mismatches sum to 2^32 and wrap to 0. The measure has to wrap just
// as the uint32_t sums of the byte loop do.
const unsigned int kCosts[] = {0u, 1u, 3u, 195225786u, 195225787u, 2147483648u, 4294967295u};

}  // namespace

TEST(HammingBytes, ByteBlocksAgreeWithByteLoopOnAnyRange) {
    std::mt19937_64 rng(99u);
    const std::size_t lengths[] = {0, 1, 7, 12, 16, 17, 254, 255, 256, 300};
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t length = lengths[rng() % 10];
        const unsigned int cost = kCosts[rng() % 7];
        std::vector<std::string> barcodes(1 + rng() % 70, std::string(length, 'A'));
        // A small alphabet makes ties and exact hits common; any byte occurs.
        const bool small = rng() % 2 != 0;
        for (std::string& b : barcodes)
            for (char& c : b) c = small ? "ACGT"[rng() % 4] : static_cast<char>(rng() % 256);
        const korvanix::HammingBarcodes data(barcodes, cost);
        korvanix::HammingBytes measure(data);
        for (int round = 0; round < 6; ++round) {
            std::string read = barcodes[rng() % barcodes.size()];
            // The length test comes before the body takes a remainder by length, which may be 0
            // here.
            for (std::size_t k = rng() % 4; k > 0 && length > 0; --k)
                read[rng() % length] = small ? "ACGT"[rng() % 4] : static_cast<char>(rng() % 256);
            // Must precede nearest, which receives only a range and takes the read from this call.
            measure.begin_read(read);
            // Both ends may equal the number of barcodes, and they may coincide. An empty range
            // must leave the start value and kNoBarcode in place. Round 0 always covers the whole
            // set.
            std::size_t begin = rng() % (barcodes.size() + 1);
            std::size_t end = rng() % (barcodes.size() + 1);
            if (begin > end) std::swap(begin, end);
            if (round == 0) {
                begin = 0;
                end = barcodes.size();
            }
            // The start is a bound to beat strictly: the largest value lets nearly everything in,
            // 0 lets nothing in, and multiples of the cost hit real distances exactly, which tests
            // that a tie with the start is refused.
            const uint32_t start_values[] = {4294967295u, 0u, static_cast<uint32_t>(rng() % 5),
                                             cost * static_cast<uint32_t>(rng() % 4)};
            const uint32_t start = start_values[rng() % 4];

            // Starts at zero for all barcodes; the sums below wrap modulo 2^32 on purpose, to
            // match the large costs.
            std::vector<uint32_t> d(barcodes.size());
            uint32_t expected = start;
            std::size_t expected_index = korvanix::kNoBarcode;
            for (std::size_t b = begin; b < end; ++b) {
                for (std::size_t i = 0; i < length; ++i) d[b] += read[i] != barcodes[b][i] ? cost : 0u;
                // Strictly less, so the first of several equally near barcodes keeps the place.
                if (d[b] < expected) {
                    expected = d[b];
                    expected_index = b;
                }
            }
            // The smallest distance of the other barcodes, again bounded by the start. Distances
            // 4, 2, 2 from start 9 give best 2 at index 1 and second 2.
            uint32_t expected_second = start;
            for (std::size_t b = begin; b < end; ++b)
                if (b != expected_index && d[b] < expected_second) expected_second = d[b];
            korvanix::Nearest nearest(start);
            measure.nearest(begin, end, nearest);
            ASSERT_EQ(nearest.best, expected) << "trial " << trial << " round " << round;
            ASSERT_EQ(nearest.index, expected_index) << "trial " << trial << " round " << round;
            ASSERT_EQ(nearest.second, expected_second) << "trial " << trial << " round " << round;
        }
    }
}


TEST(HammingBytes, BarcodesOfLengthZeroLaidOutWithoutOffsetsFromNull) {
    // Seventeen empty barcodes (two blocks, of no bytes at all): every one is
    // at distance 0 from the empty read, the first one nearest.
    const korvanix::HammingBarcodes data(std::vector<std::string>(17), 5);
    korvanix::HammingBytes measure(data);
    measure.begin_read("");
    korvanix::Nearest nearest(4294967295u);
    measure.nearest(0, 17, nearest);
    EXPECT_EQ(nearest.index, 0u);
    EXPECT_EQ(nearest.best, 0u);
    // The runner-up equals the best, because the other sixteen barcodes tie with the first one.
    EXPECT_EQ(nearest.second, 0u);
}

namespace {

// What Nearest should hold after a scan; `index` is kNoBarcode and both distances are the start
// when nothing was below it.
struct Expected {
    uint32_t best, second;
    std::size_t index;
};

// Barcodes begin .. end - 1 offered one by one, in order, from `start`.
Expected byte_loop(const std::vector<std::string>& barcodes, const std::string& read,
                   uint32_t cost, std::size_t begin, std::size_t end, uint32_t start) {
    std::vector<uint32_t> d(barcodes.size(), 0);
    Expected e{start, start, korvanix::kNoBarcode};
    for (std::size_t b = begin; b < end; ++b) {
        for (std::size_t i = 0; i < read.size(); ++i) d[b] += read[i] != barcodes[b][i] ? cost : 0u;
        if (d[b] < e.best) {
            e.best = d[b];
            e.index = b;
        }
    }
    // A second pass, because the barcode to leave out is known only once the first has ended.
    for (std::size_t b = begin; b < end; ++b)
        if (b != e.index && d[b] < e.second) e.second = d[b];
    return e;
}

// A byte of a read: mostly a base, else N, X, a lowercase base or any byte.
char read_byte(std::mt19937_64& rng) {
    // Values 0 to 15 of 20 give each base four chances, so 80 percent of the bytes are bases
    // straight away; the last case may yield one again.
    const unsigned pick = static_cast<unsigned>(rng() % 20);
    if (pick < 16) return "ACGT"[pick % 4];
    if (pick == 16) return 'N';
    if (pick == 17) return 'X';
    if (pick == 18) return "acgt"[rng() % 4];
    return static_cast<char>(rng() % 256);
}

}  // namespace

TEST(HammingBytes, SlicedAgreesWithByteLoopUnderEveryInstructionSet) {
    const std::size_t lengths[] = {1, 2, 3, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33,
                                   40, 63, 64, 65, 100, 127, 128, 129, 200, 255, 256};
    std::size_t sliced_sets = 0;
    for (const char* set : {"portable", "sse2", "avx2"}) {
        // Seeded again for each set, so all three meet exactly the same barcodes, costs, reads and
        // ranges.
        std::mt19937_64 rng(2024u);
        for (int trial = 0; trial < 160; ++trial) {
            const std::size_t length = lengths[rng() % (sizeof lengths / sizeof lengths[0])];
            // Costs up to the largest that keeps L x cost below 2^32.
            const uint32_t largest = static_cast<uint32_t>(4294967295u / length);
            const uint32_t costs[] = {1u, 1u, 2u, 3u, 1000u, largest, largest - 1};
            const uint32_t cost = costs[rng() % 7];
            // Counts around the blocks of 256, and sets drawn from a few
            // barcodes, which makes duplicates and ties common.
            const std::size_t counts[] = {1, 2, 63, 64, 65, 255, 256, 257, 511, 513, 700};
            const std::size_t count = counts[rng() % 11];
            // In one trial out of three only the first 1 to 5 barcodes are drawn and the rest are
            // copies of them; otherwise pool equals count and the copying loop has nothing to do.
            const std::size_t pool = rng() % 3 == 0 ? 1 + rng() % std::min<std::size_t>(count, 5) : count;
            std::vector<std::string> barcodes(count, std::string(length, 'A'));
            for (std::size_t b = 0; b < pool; ++b)
                for (char& c : barcodes[b]) c = "ACGT"[rng() % 4];
            for (std::size_t b = pool; b < count; ++b) barcodes[b] = barcodes[rng() % pool];
            const korvanix::HammingBarcodes data(barcodes, cost);
            // Stops if the inputs no longer lead to the layout this test is about, since the
            // comparisons below could pass on another one as well.
            ASSERT_STREQ(data.layout(), "sliced");
            // Comes before the measure and lives until the trial ends, so that building the
            // measure and all its scans fall under the chosen set.
            ForcedSet forced(set);
            korvanix::HammingBytes measure(data);
            for (int round = 0; round < 8; ++round) {
                std::string read = barcodes[rng() % count];
                const unsigned kind = static_cast<unsigned>(rng() % 8);
                if (kind == 0) {
                    for (char& c : read) c = read_byte(rng);
                } else if (kind == 1) {
                    // N occurs in no barcode here, so every distance is the full length x cost,
                    // the largest sum possible. With length 3 and cost 1431655765 that is
                    // 4294967295, which is not below a start of the same value, so no barcode may
                    // be reported.
                    read.assign(length, 'N');
                } else {
                    for (std::size_t k = rng() % 5; k > 0; --k) read[rng() % length] = read_byte(rng);
                }
                measure.begin_read(read);
                std::size_t begin = rng() % (count + 1), end = rng() % (count + 1);
                if (begin > end) std::swap(begin, end);
                if (round < 2) {
                    begin = 0;
                    end = count;
                }
                const uint32_t starts[] = {4294967295u, 0u, static_cast<uint32_t>(rng() % 5),
                                           cost * static_cast<uint32_t>(rng() % 4)};
                const uint32_t start = starts[rng() % 4];
                const Expected e = byte_loop(barcodes, read, cost, begin, end, start);
                // The range in consecutive runs, as the scan hands it over
                // between interrupt polls.
                for (bool runner_up : {true, false}) {
                    // One Nearest is carried through all runs of the range, so each run goes on
                    // from the best of those before it. An empty range makes no call and leaves
                    // the start values.
                    korvanix::Nearest nearest(start, runner_up);
                    for (std::size_t at = begin; at < end;) {
                        // Even rounds take the range in one call, odd rounds in runs of 1 to 300
                        // barcodes, which can begin and end inside a block of 256. The last run is
                        // cut at `end`: runs of 300 over 700 barcodes would be 0 to 300, 300 to
                        // 600 and 600 to 700.
                        const std::size_t run = round % 2 == 0 ? end - at : 1 + rng() % 300;
                        const std::size_t to = at + run < end ? at + run : end;
                        measure.nearest(at, to, nearest);
                        at = to;
                    }
                    const std::string where = std::string(set) + " trial " + std::to_string(trial) +
                                              " round " + std::to_string(round);
                    ASSERT_EQ(nearest.best, e.best) << where;
                    ASSERT_EQ(nearest.index, e.index) << where;
                    // Without a runner-up only best and index are compared; `second` has no agreed
                    // value then.
                    if (runner_up) {
                        ASSERT_EQ(nearest.second, e.second) << where;
                    }
                }
            }
        }
        ++sliced_sets;
    }
    // Confirms that each of the three sets went through all its trials, so one that gets skipped
    // shows up as a failure.
    EXPECT_EQ(sliced_sets, 3u);
}

// In these cases sliced takes barcodes of plain A, C, G and T whose length x cost is above 0 and
// below 2^32: 256 x 16777215 = 4294967040 still fits. Where sliced is ruled out, the barcodes of 0
// and 4 bytes go to columns, those of 256 and 257 bytes to rows.
TEST(HammingBytes, LayoutFollowsBytesLengthAndCost) {
    struct Case {
        std::vector<std::string> barcodes;
        uint32_t cost;
        const char* layout;
    };
    const std::string long_barcode(257, 'C');
    const Case cases[] = {
        {{"ACGT", "TTGA"}, 1, "sliced"},
        {{std::string(256, 'G')}, 16777215, "sliced"},
        {{std::string(256, 'G')}, 16777216, "rows"},       // 256 x 2^24 = 2^32 wraps
        {{"ACGT", "TTGa"}, 1, "columns"},                  // a lowercase base
        {{"ACGT", "NTGA"}, 1, "columns"},                  // N in a barcode
        {{"ACGT", "TTGA"}, 0, "columns"},                  // every distance 0
        {{"ACGT", "TTGA"}, 1073741824, "columns"},         // 4 x 2^30 wraps
        {{"", ""}, 1, "columns"},
        {{long_barcode}, 1, "rows"},
    };
    for (const Case& c : cases) {
        const korvanix::HammingBarcodes data(c.barcodes, c.cost);
        // Turned into a std::string so that the text is compared and not the addresses of two
        // character arrays.
        EXPECT_EQ(std::string(data.layout()), c.layout)
            << c.barcodes[0].size() << " bytes, cost " << c.cost;
    }
}
