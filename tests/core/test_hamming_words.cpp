// The Hamming metric on Sequence values, R-free: what the fuzz target found.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../../src/core/hamming/hamming_words.h"
#include "listed_sequence.h"

TEST(HammingWords, SubclassCodesPastPosition21AreCounted) {
    // 30 positions, A everywhere but T at 21, 25 and 29; a plain sequence of
    // 30 A's reads A at every position.
    std::vector<unsigned int> codes(30, 0);
    codes[21] = codes[25] = codes[29] = 7;
    const ListedSequence listed(codes);
    const Sequence plain(std::string(30, 'A'));
    EXPECT_EQ(korvanix::hamming_distance(listed, plain, 2), 6u);
    EXPECT_EQ(korvanix::hamming_distance(plain, listed, 2), 6u);
    // Over the shorter length only: 26 positions see two of the three.
    EXPECT_EQ(korvanix::hamming_distance(listed, Sequence(std::string(26, 'A')), 1), 2u);
    EXPECT_EQ(korvanix::hamming_min_seq_distance({plain}, listed, 1), 3u);
    EXPECT_TRUE(korvanix::hamming_is_seq_insertable({plain}, listed, 1, 3));
    EXPECT_FALSE(korvanix::hamming_is_seq_insertable({plain}, listed, 1, 4));
}
