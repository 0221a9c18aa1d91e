// Set operations of the edit metrics at every seq_length against the plain
// table of that many member codes: long seq_lengths are answered from a
// bounded table, which must give the same values, and wrapping sums must still
// get the plain table's values.
#include <Korvanix.h>
#include <gtest/gtest.h>

#include "edit_reference.h"

using namespace edit_reference;

namespace {

constexpr uint32_t kNone = 4294967295u;

// Members with every kind of stored code: parsed texts (A to the end of the
// word), and raw words whose bit 63 reads as code 1 at position 21.
Sequence random_member(std::mt19937& rng) {
    std::uniform_int_distribution<int> length(0, 21);
    if (rng() % 3 == 0) {
        const uint64_t word = (uint64_t(rng()) << 32) | rng();
        return Sequence(word, static_cast<uint64_t>(length(rng)));
    }
    return Sequence(random_text(rng, length(rng), "ACGTN"));
}

// Costs whose sums fit at every length tried, costs whose sums wrap from
// some seq_length within the range on, and costs that wrap at once.
const std::vector<Costs>& bound_costs() {
    static const std::vector<Costs> cases = {
        {1, 1},        {2, 1},          {3, 2},          {1, 3},     {0, 1},
        {5, 0},        {0, 0},          {9000000, 10000000}, {50000000, 20000000},
        {1, 20000000}, {4294967295u, 1}, {171798691u, 171798691u}, {2147483648u, 4294967295u}};
    return cases;
}

template <typename Metric, typename Reference>
void check_at(const std::vector<Sequence>& members, const Sequence& candidate, uint64_t seq_length,
              Reference reference, bool pairs) {
    std::vector<Codes> read_as;
    for (const Sequence& m : members) read_as.push_back(codes(m, seq_length));
    const Codes cand = codes(candidate);
    for (const Costs& c : bound_costs()) {
        uint32_t min_seq = kNone, min_set = kNone;
        for (std::size_t i = 0; i < read_as.size(); ++i) {
            min_seq = std::min(min_seq, reference(read_as[i], cand, c.sub, c.indel));
            if (pairs)
                for (std::size_t j = i + 1; j < read_as.size(); ++j)
                    min_set = std::min(min_set, reference(read_as[i], read_as[j], c.sub, c.indel));
        }
        Metric metric(c.sub, c.indel);
        SCOPED_TRACE(testing::Message() << "seq_length " << seq_length << ", costs (" << c.sub
                                        << ", " << c.indel << "), candidate length "
                                        << candidate.length());
        ASSERT_EQ(metric.min_seq_distance(members, candidate, seq_length), min_seq);
        for (uint32_t required : {min_seq, min_seq + 1, min_seq - 1, 0u, kNone})
            ASSERT_EQ(metric.is_seq_insertable(members, candidate, seq_length, required),
                      min_seq >= required);
        if (pairs) {
            ASSERT_EQ(metric.min_set_distance(members, seq_length), min_set);
        }
    }
}

// Every seq_length from 0 to 100 on some sets, random ones up to 400 on
// others, each against the plain table.
template <typename Metric, typename Reference>
void sweep(unsigned seed, Reference reference) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint64_t> far(101, 400);
    for (int n = 0; n < 24; ++n) {
        std::vector<Sequence> members;
        const int count = 1 + n % 4;
        for (int k = 0; k < count; ++k) members.push_back(random_member(rng));
        const Sequence candidate = random_member(rng);
        if (n < 3) {
            for (uint64_t sl = 0; sl <= 100; ++sl)
                check_at<Metric>(members, candidate, sl, reference, true);
        } else {
            for (int k = 0; k < 4; ++k)
                check_at<Metric>(members, candidate, far(rng), reference, k == 0);
        }
    }
}

}  // namespace

TEST(SeqLengthBound, LevenshteinAgreesWithPlainTableAtEveryLength) {
    sweep<LevenshteinDistance>(12, lev);
}

TEST(SeqLengthBound, SeqLevAgreesWithPlainTableAtEveryLength) {
    sweep<SequenceLevenshteinDistance>(13, seqlev);
}

// A member count passed as seq_length by mistake: members against a
// candidate, with the plain table of that many rows as the reference.
TEST(SeqLengthBound, LongTablesAgreeWithPlainTable) {
    const std::vector<Sequence> members = {Sequence("ACGTTGCA"), Sequence("TTTTT"),
                                           Sequence(0x8000000000000000ull, 21)};
    const Sequence candidate("GATTACAGATTACA");
    for (uint64_t sl : {uint64_t(30000), uint64_t(200000)}) {
        for (const Costs& c : std::vector<Costs>{{1, 1}, {3, 2}}) {
            uint32_t lev_best = kNone, seqlev_best = kNone;
            for (const Sequence& m : members) {
                lev_best = std::min(lev_best, lev(codes(m, sl), codes(candidate), c.sub, c.indel));
                seqlev_best =
                    std::min(seqlev_best, seqlev(codes(m, sl), codes(candidate), c.sub, c.indel));
            }
            EXPECT_EQ(LevenshteinDistance::static_min_seq_distance(members, candidate, sl, c.sub,
                                                                   c.indel),
                      lev_best);
            EXPECT_EQ(SequenceLevenshteinDistance::static_min_seq_distance(members, candidate, sl,
                                                                           c.sub, c.indel),
                      seqlev_best);
        }
    }
}

// Where the border wraps, the unsigned minimum takes the wrapped sum: member
// and candidate A, cost_indel 2^27, 32 rows. The true cost is 31 * 2^27; the
// table's cell is D[32][0] + g = 2^32 + 2^27, i.e. 2^27.
TEST(SeqLengthBound, WrappedBorderKeepsThePlainTable) {
    const std::vector<Sequence> member = {Sequence("A")};
    const Sequence candidate("A");
    const uint32_t g = 134217728u;
    EXPECT_EQ(LevenshteinDistance::static_min_seq_distance(member, candidate, 32, 1, g), g);
    EXPECT_EQ(lev(codes(member[0], 32), codes(candidate), 1, g), g);
}

// Far past any length a table could be filled for: only a bounded table can
// answer these.
TEST(SeqLengthBound, LargestSeqLengthWithSumsThatFit) {
    const uint64_t huge = ~uint64_t(0);
    const std::vector<Sequence> set = {Sequence("ACGT"), Sequence("TTTT"), Sequence("ACGA")};
    const Sequence candidate("ACGT");
    // cost_indel 0: every border cell is 0, and so is every value.
    LevenshteinDistance lev_free(7, 0);
    SequenceLevenshteinDistance seqlev_free(7, 0);
    EXPECT_EQ(lev_free.min_seq_distance(set, candidate, huge), 0u);
    EXPECT_EQ(lev_free.min_set_distance(set, huge), 0u);
    EXPECT_EQ(seqlev_free.min_seq_distance(set, candidate, huge), 0u);
    EXPECT_EQ(seqlev_free.min_set_distance(set, huge), 0u);
    EXPECT_TRUE(lev_free.is_seq_insertable(set, candidate, huge, 0));
    EXPECT_FALSE(seqlev_free.is_seq_insertable(set, candidate, huge, 1));
    // 4 * 10^9 rows with unit costs: the sums just fit. Each member read
    // that long is its word then A; against ACGT the cheapest way keeps the
    // leading match and deletes the rest.
    const uint64_t rows = 4000000000ull;
    const std::vector<Sequence> one = {Sequence("ACGT")};
    EXPECT_EQ(LevenshteinDistance::static_min_seq_distance(one, candidate, rows, 1, 1),
              static_cast<uint32_t>(rows - 4));
    EXPECT_EQ(SequenceLevenshteinDistance::static_min_seq_distance(one, candidate, rows, 1, 1), 0u);
    // Pairs span seq_length x seq_length: 2 * 10^9 codes a side fit.
    const uint64_t side = 2000000000ull;
    EXPECT_EQ(LevenshteinDistance::static_min_set_distance(set, side, 1, 1), 1u);
    EXPECT_EQ(SequenceLevenshteinDistance::static_min_set_distance(set, side, 1, 1), 1u);
}

namespace {

// Reads like a Sequence up to position 21, then codes 1, 2, 0, 1, 2, 0, ...
// instead of A: no bound may assume its tail.
class PatternedTail : public Sequence {
public:
    PatternedTail(uint64_t value, uint64_t length) : Sequence(value, length) {}
    unsigned int at(uint64_t position) const override {
        return position < 22 ? Sequence::at(position) : static_cast<unsigned int>(position % 3);
    }
};

Sequence long_member(std::mt19937& rng, uint64_t length) {
    const uint64_t word = (uint64_t(rng()) << 32) | rng();
    return Sequence(word, length);
}

}  // namespace

// distance() of two sequences of up to 300 codes, each past position 21
// reading A, against the plain table of all their codes; and of a type whose
// tail reads otherwise, which must get the plain table.
TEST(SeqLengthBound, LongSequencesAgreeWithPlainTable) {
    std::mt19937 rng(21);
    std::uniform_int_distribution<uint64_t> length(0, 300);
    for (int n = 0; n < 40; ++n) {
        const Sequence a = long_member(rng, length(rng));
        const Sequence b = n % 4 == 0 ? Sequence(long_member(rng, length(rng)).value(), a.length())
                                      : long_member(rng, length(rng));
        const PatternedTail odd((uint64_t(rng()) << 32) | rng(), length(rng));
        for (const Costs& c : bound_costs()) {
            SCOPED_TRACE(testing::Message() << "lengths " << a.length() << ", " << b.length()
                                            << ", " << odd.length() << ", costs (" << c.sub << ", "
                                            << c.indel << ")");
            ASSERT_EQ(LevenshteinDistance::static_distance(a, b, c.sub, c.indel),
                      lev(codes(a), codes(b), c.sub, c.indel));
            ASSERT_EQ(SequenceLevenshteinDistance::static_distance(a, b, c.sub, c.indel),
                      seqlev(codes(a), codes(b), c.sub, c.indel));
            ASSERT_EQ(LevenshteinDistance::static_distance(odd, b, c.sub, c.indel),
                      lev(codes(odd), codes(b), c.sub, c.indel));
            ASSERT_EQ(SequenceLevenshteinDistance::static_distance(a, odd, c.sub, c.indel),
                      seqlev(codes(a), codes(odd), c.sub, c.indel));
            // The candidate is long too; members are read as 40 codes.
            const std::vector<Sequence> members = {a, b};
            ASSERT_EQ(LevenshteinDistance::static_min_seq_distance(members, b, 40, c.sub, c.indel),
                      std::min(lev(codes(a, 40), codes(b), c.sub, c.indel),
                               lev(codes(b, 40), codes(b), c.sub, c.indel)));
            ASSERT_EQ(
                SequenceLevenshteinDistance::static_min_seq_distance(members, odd, 40, c.sub, c.indel),
                std::min(seqlev(codes(a, 40), codes(odd), c.sub, c.indel),
                         seqlev(codes(b, 40), codes(odd), c.sub, c.indel)));
        }
    }
}

// Texts of 10^6 letters keep 22 codes and then read A, so their tables give
// the values of texts a few hundred letters long, where the plain table can
// still be filled.
TEST(SeqLengthBound, MillionLetterTextsAgreeWithShortTexts) {
    const auto text = [](char c, std::size_t n) { return Sequence(std::string(n, c)); };
    const Sequence t = text('T', 1000000), a = text('A', 1000000), a_short = text('A', 999990);
    const Codes t300 = codes(text('T', 300)), a300 = codes(text('A', 300)),
                a290 = codes(text('A', 290));
    for (const Costs& c : std::vector<Costs>{{1, 1}, {2, 1}, {3, 2}}) {
        EXPECT_EQ(LevenshteinDistance::static_distance(t, a, c.sub, c.indel),
                  lev(t300, a300, c.sub, c.indel));
        EXPECT_EQ(SequenceLevenshteinDistance::static_distance(t, a, c.sub, c.indel),
                  seqlev(t300, a300, c.sub, c.indel));
        EXPECT_EQ(LevenshteinDistance::static_distance(a_short, t, c.sub, c.indel),
                  lev(a290, t300, c.sub, c.indel));
        EXPECT_EQ(SequenceLevenshteinDistance::static_distance(t, a_short, c.sub, c.indel),
                  seqlev(t300, a290, c.sub, c.indel));
    }
    EXPECT_EQ(LevenshteinDistance::static_distance(t, a, 1, 1), 22u);
}
