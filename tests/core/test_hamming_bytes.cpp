// The byte-wise Hamming measure of the demultiplexer: its SSE2 block scan
// and its row layout agree with a plain byte loop on any range of barcodes,
// runner-up included.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../src/core/hamming_bytes.h"

namespace {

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
            for (std::size_t k = rng() % 4; k > 0 && length > 0; --k)
                read[rng() % length] = small ? "ACGT"[rng() % 4] : static_cast<char>(rng() % 256);
            measure.begin_read(read);
            std::size_t begin = rng() % (barcodes.size() + 1);
            std::size_t end = rng() % (barcodes.size() + 1);
            if (begin > end) std::swap(begin, end);
            if (round == 0) {
                begin = 0;
                end = barcodes.size();
            }
            const uint32_t start_values[] = {4294967295u, 0u, static_cast<uint32_t>(rng() % 5),
                                             cost * static_cast<uint32_t>(rng() % 4)};
            const uint32_t start = start_values[rng() % 4];

            std::vector<uint32_t> d(barcodes.size());
            uint32_t expected = start;
            std::size_t expected_index = korvanix::kNoBarcode;
            for (std::size_t b = begin; b < end; ++b) {
                for (std::size_t i = 0; i < length; ++i) d[b] += read[i] != barcodes[b][i] ? cost : 0u;
                if (d[b] < expected) {
                    expected = d[b];
                    expected_index = b;
                }
            }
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
    EXPECT_EQ(nearest.second, 0u);
}
