/*
 * Checks HammingDistance against tables of hand-worked results: the distance of two sequences, the
 * smallest distance from a candidate to a set, the smallest distance within a set, and whether a
 * candidate keeps a required distance from a set. Where a static form taking the cost as an
 * argument is tested too, it must agree with the member form, which uses the cost given to the
 * constructor. Sums are unsigned 32-bit and may wrap, and the set operations compare the wrapped
 * values.
 */
#include <Korvanix.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The largest unsigned int, expected as the minimum when there is nothing to compare: an empty
// set, or a set without a pair. The insertable cases also use it as the highest possible
// requirement.
const unsigned int kNone = 4294967295u;
// The set operations must give the same answer for each of these, whether or not the value matches
// the real length of the sequences.
const uint64_t kSeqLengths[] = {0, 4, 1000, std::numeric_limits<uint64_t>::max()};

std::vector<Sequence> set_of(const std::vector<std::string>& texts) {
    return std::vector<Sequence>(texts.begin(), texts.end());
}

}  // namespace

TEST(Hamming, DistanceCountsDifferingCodesOverTheShorterLength) {
    struct Case {
        Sequence a, b;
        unsigned int cost, expected;
    };
    // The expected value is the number of differing positions times the cost, modulo 2^32. "ACGT"
    // and "AGGA" differ in two positions, so cost 3 gives 6 and cost 2147483648 gives 2^32, which
    // wraps to 0; a third difference brings the sum back to 2147483648.
    const Case cases[] = {
        {Sequence("ACGT"), Sequence("ACGA"), 1, 1},
        {Sequence("ACGT"), Sequence("ACGA"), 3, 3},
        {Sequence("ACGT"), Sequence("AGGA"), 3, 6},
        {Sequence("ACGT"), Sequence("ACGT"), 3, 0},
        {Sequence("ACGT"), Sequence("AC"), 5, 0},        // only the first two positions
        {Sequence("ACGT"), Sequence("TC"), 5, 5},
        {Sequence(""), Sequence("ACGT"), 5, 0},
        {Sequence("NNNN"), Sequence("NNNN"), 1, 0},
        {Sequence("ANNA"), Sequence("AAAA"), 2, 4},
        {Sequence("ACGZ"), Sequence("AAAA"), 1, 0},      // foreign letter: all codes 0
        {Sequence(2, 1), Sequence("N"), 1, 1},           // the two N codes differ
        {Sequence(3, 1), Sequence("X"), 1, 1},           // and so do the two X codes
        {Sequence("ACGT"), Sequence("TGCA"), 0, 0},
        // Unsigned 32-bit wrap-around of the sum.
        {Sequence("ACGT"), Sequence("AGGA"), 2147483648u, 0},
        {Sequence("ACGT"), Sequence("TGCT"), 2147483648u, 2147483648u},
        {Sequence("ACGT"), Sequence("ACGA"), 4294967295u, 4294967295u},
        {Sequence("ACGT"), Sequence("AGGA"), 4294967295u, 4294967294u},
        {Sequence("ACGT"), Sequence("TGCA"), 4294967295u, 4294967292u},
        // Past 21 bases position 21 still counts through bit 63; later
        // positions hold no codes and never differ.
        {Sequence(std::string(21, 'A') + "G" + std::string(8, 'T')), Sequence(std::string(30, 'A')),
         1, 1},
        {Sequence(std::string(22, 'A') + "TTTT"), Sequence(std::string(26, 'A')), 1, 0},
    };
    for (const Case& c : cases) {
        const std::string what = c.a.asString() + " vs " + c.b.asString();
        HammingDistance metric(c.cost);
        EXPECT_EQ(HammingDistance::static_distance(c.a, c.b, c.cost), c.expected) << what;
        // Swapping the arguments must not change the result, even when the lengths differ.
        EXPECT_EQ(HammingDistance::static_distance(c.b, c.a, c.cost), c.expected) << what;
        EXPECT_EQ(metric.distance(c.a, c.b), c.expected) << what;
        // Calls through the base class, the way users of a factory handle reach the metric.
        Distance& base = metric;
        EXPECT_EQ(base.distance(c.b, c.a), c.expected) << what;
    }
}

TEST(Hamming, SetOperations) {
    struct Case {
        std::vector<std::string> set;
        std::string candidate;
        unsigned int cost;
        unsigned int min_seq, min_set;
    };
    // min_seq is the smallest distance from the candidate to a member, min_set the smallest
    // between two members. For "ACGT" and "TTTT" against "ACGA" at cost 1 the candidate distances
    // are 1 and 4, so min_seq is 1, while the only pair differs in three positions, so min_set is
    // 3. In the last case two equal members form a pair at distance 0.
    const Case cases[] = {
        {{}, "ACGA", 1, kNone, kNone},
        {{"ACGT"}, "ACGA", 1, 1, kNone},                 // one member: no pair
        {{"ACGT"}, "ACGT", 7, 0, kNone},
        {{"ACGT", "TTTT"}, "ACGA", 1, 1, 3},
        {{"ACGT", "ACGA", "TTTT"}, "ACGA", 2, 0, 2},
        {{"TTTT", "ACGA", "ACGT"}, "GGGG", 1, 3, 1},     // minimum at the last pair
        // Wrap-around: the smallest unsigned sum wins, not the fewest mismatches.
        {{"ACGT", "TTAA"}, "TTTT", 2147483648u, 0, 0},
        {{"AAAA", "AAAA"}, "ACGT", 4294967295u, 4294967293u, 0},
    };
    for (const Case& c : cases) {
        const std::vector<Sequence> set = set_of(c.set);
        const Sequence candidate(c.candidate);
        HammingDistance metric(c.cost);
        for (uint64_t seq_length : kSeqLengths) {
            const std::string what = std::to_string(c.set.size()) + " members vs " + c.candidate +
                                     ", seq_length " + std::to_string(seq_length);
            EXPECT_EQ(metric.min_seq_distance(set, candidate, seq_length), c.min_seq) << what;
            EXPECT_EQ(HammingDistance::static_min_seq_distance(set, candidate, seq_length, c.cost),
                      c.min_seq)
                << what;
            EXPECT_EQ(metric.min_set_distance(set, seq_length), c.min_set) << what;
            EXPECT_EQ(HammingDistance::static_min_set_distance(set, seq_length, c.cost), c.min_set)
                << what;
        }
    }
}

TEST(Hamming, IsSeqInsertable) {
    struct Case {
        std::vector<std::string> set;
        std::string candidate;
        unsigned int cost, required;
        bool expected;
    };
    // A candidate is insertable when no member is closer than the required distance, so an empty
    // set accepts it even at kNone. At cost 3, "ACGT" lies exactly 3 from "ACGA": a requirement of
    // 3 passes and 4 fails. In the last case one mismatch costs 4294967295, which just meets
    // kNone.
    const Case cases[] = {
        {{}, "ACGA", 1, kNone, true},
        {{}, "ACGA", 1, 0, true},
        {{"ACGA"}, "ACGA", 1, 0, true},                  // required 0: always
        {{"ACGT", "TTTT"}, "ACGA", 1, 1, true},
        {{"ACGT", "TTTT"}, "ACGA", 1, 2, false},
        {{"TTTT", "ACGT"}, "ACGA", 1, 2, false},         // the failing member comes last
        {{"ACGT", "TTTT"}, "ACGA", 3, 3, true},          // exactly the required distance
        {{"ACGT", "TTTT"}, "ACGA", 3, 4, false},
        {{"TTAA"}, "TTTT", 2147483648u, 1, false},       // two mismatches wrap to 0
        {{"ACGT"}, "ACGA", 4294967295u, kNone, true},
    };
    for (const Case& c : cases) {
        const std::vector<Sequence> set = set_of(c.set);
        // The cost belongs to the metric, while the required distance is passed with each call and
        // is compared with the weighted sum, not with the number of mismatches.
        HammingDistance metric(c.cost);
        for (uint64_t seq_length : kSeqLengths) {
            EXPECT_EQ(metric.is_seq_insertable(set, Sequence(c.candidate), seq_length, c.required),
                      c.expected)
                << c.set.size() << " members vs " << c.candidate << ", required " << c.required
                << ", seq_length " << seq_length;
        }
    }
}
