// BarcodeSetIndex answers what the metric's is_seq_insertable answers for its
// members in the order added, on growing random sets, for every metric.
#include <Korvanix.h>
#include <gtest/gtest.h>

#include "edit_reference.h"

#include <functional>
#include <random>

using edit_reference::random_text;

namespace {

struct Setting {
    std::string metric;
    uint32_t sub, indel;
};

// Grows a set as a design loop does (a candidate that passes joins, and now
// and then one that does not) and compares every answer with the metric's.
void expect_agrees(const Setting& c, uint64_t seq_length, std::mt19937& rng,
                   const std::string& letters, bool mixed_lengths) {
    korvanix::BarcodeSetIndex index(c.metric, c.sub, c.indel, seq_length);
    boost::shared_ptr<Distance> metric = create_distance_func(c.metric, c.sub, c.indel);
    std::vector<Sequence> members;
    for (int step = 0; step < 150; ++step) {
        std::size_t length = seq_length;
        if (mixed_lengths && rng() % 5 == 0) length = rng() % (seq_length + 3);
        const Sequence candidate(random_text(rng, length, letters));
        for (uint32_t r : {uint32_t(0), uint32_t(1), c.sub + c.indel, 3 * c.indel, 4294967295u}) {
            // The answer, or the error (phaseshift refuses other lengths).
            auto outcome = [&](const std::function<bool()>& call) {
                std::string answer;
                const std::string error =
                    edit_reference::error_of([&] { answer = call() ? "true" : "false"; });
                return error.empty() ? answer : error;
            };
            const std::string want = outcome(
                [&] { return metric->is_seq_insertable(members, candidate, seq_length, r); });
            ASSERT_EQ(outcome([&] { return index.is_insertable(candidate, r); }), want)
                << c.metric << " (" << c.sub << ", " << c.indel << ") seq_length " << seq_length
                << " candidate " << candidate.asString() << " r " << r << " step " << step;
        }
        const uint32_t r = step % 3 == 0 ? 2 * c.sub : c.sub + c.indel;
        if (candidate.length() != seq_length && c.metric == "phaseshift") continue;
        if (metric->is_seq_insertable(members, candidate, seq_length, r) || rng() % 10 == 0) {
            members.push_back(candidate);
            index.add(candidate);
        }
    }
    ASSERT_EQ(index.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) EXPECT_EQ(index.members()[i], members[i]);
}

}  // namespace

TEST(BarcodeSetIndex, AgreesWithIsSeqInsertable) {
    std::mt19937 rng(1221);
    const Setting settings[] = {
        {"hamming", 1, 0},       {"hamming", 3, 7},       {"levenshtein", 1, 1},
        {"levenshtein", 2, 1},   {"levenshtein", 1, 3},   {"seqlev", 1, 1},
        {"seqlev", 2, 1},        {"seqlev", 3, 2},        {"phaseshift", 1, 1},
        // Free operations, and costs whose sums wrap: the metric decides.
        {"levenshtein", 0, 1},   {"seqlev", 1, 0},        {"hamming", 0, 0},
        {"seqlev", 2147483648u, 1}, {"levenshtein", 1, 2147483648u},
        {"hamming", 1431655766u, 0},
    };
    for (const Setting& c : settings) {
        for (uint64_t seq_length :
             {uint64_t(0), uint64_t(1), uint64_t(5), uint64_t(8), uint64_t(21)}) {
            // Two letters give many near members and repeated strings; N and
            // X letters give codes that are not bases.
            expect_agrees(c, seq_length, rng, "AC", false);
            expect_agrees(c, seq_length, rng, "ACGTNX", true);
        }
    }
}

TEST(BarcodeSetIndex, SeqLengthBeyondOneWordAndShortMembers) {
    // Members shorter than seq_length are read past their end; seq_length
    // above 21 leaves everything to the metric.
    std::mt19937 rng(5);
    for (const char* metric : {"levenshtein", "seqlev", "hamming"}) {
        for (uint64_t seq_length : {uint64_t(22), uint64_t(30)}) {
            expect_agrees({metric, 1, 1}, seq_length, rng, "ACGT", true);
        }
    }
    korvanix::BarcodeSetIndex index("seqlev", 1, 1, 5);
    index.add(Sequence("AC"));  // counts as ACAAA
    EXPECT_FALSE(index.is_insertable(Sequence("ACAAA"), 1));
    EXPECT_TRUE(index.is_insertable(Sequence("ACGTT"), 3));  // at 3
    EXPECT_FALSE(index.is_insertable(Sequence("ACGTT"), 4));
}

TEST(BarcodeSetIndex, UnknownMetricRaisesTheFactoryError) {
    EXPECT_EQ(edit_reference::error_of([] { korvanix::BarcodeSetIndex("lev", 1, 1, 4); }),
              "Unrecognized distance metric given.");
}
