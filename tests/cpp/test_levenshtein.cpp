/*
 * Checks the Levenshtein metric on values worked by hand, then on seeded random texts against
 * plain reference computations. Distances are unsigned 32-bit sums that may wrap, and the
 * references must wrap the same way, so results are compared for exact equality. Pairs and sets go
 * through Sequence, where letters become codes and positions past the stored ones read as A, while
 * demultiplexing compares the raw bytes of each text. That difference decides which reference and
 * which letters each random test may use.
 */
#include <Korvanix.h>
#include <gtest/gtest.h>

#include "edit_reference.h"

using namespace edit_reference;

namespace {

// Stands for "nothing found": the minimum over no pairs, and the best distance a read starts with
// before any barcode is tried.
constexpr uint32_t kMax = 4294967295u;

// The costs stand in the order the metric takes them, substitution first, and expected is the sum
// after any wrap.
struct PairCase {
    std::string a, b;
    uint32_t sub, indel, expected;
};

std::vector<Sequence> set_of(const std::vector<std::string>& texts) {
    return std::vector<Sequence>(texts.begin(), texts.end());
}

}  // namespace

// A substitution competes with a deletion plus an insertion. AAAA to TTTT at costs 3,1 takes four
// of each, 8 in all, since four substitutions would cost 12. GATTACA and GCATGCT share a common
// subsequence of 4 letters, so at costs 2,1 the result is 7 + 7 - 2 * 4 = 6.
TEST(Levenshtein, WorkedPairs) {
    // For the wrapping rows, two indels at 2^31 add up to 2^32, which is 0, and four at 2^32 - 1
    // leave 2^32 - 4.
    const std::vector<PairCase> cases = {
        {"", "", 1, 1, 0},
        {"", "ACGT", 2, 3, 12},
        {"ACGT", "", 2, 3, 12},
        {"ACGT", "ACGT", 1, 1, 0},
        {"ACGT", "AGGT", 1, 1, 1},
        {"ACGT", "AGGT", 2, 1, 2},
        {"ACGT", "ACG", 1, 1, 1},
        {"ACG", "ACGT", 2, 3, 3},
        {"AC", "CA", 1, 1, 2},
        {"AC", "CA", 2, 3, 4},
        {"AAAA", "TTTT", 1, 1, 4},
        {"AAAA", "TTTT", 3, 1, 8},
        {"GATTACA", "GCATGCT", 1, 1, 4},
        {"GATTACA", "GCATGCT", 2, 1, 6},
        {"NX", "XN", 1, 1, 2},
        {"NN", "NN", 1, 1, 0},
        // Sums wrap modulo 2^32.
        {"AA", "", 1, 2147483648u, 0},
        {"", "ACGT", 1, kMax, 4294967292u},
        {"A", "C", kMax, 1, 2},
        {"AC", "CA", 2147483648u, 2147483648u, 0},
        // Positions from 22 on hold no bits and read as code 0 (A).
        {std::string(22, 'A') + "CC", std::string(24, 'A'), 1, 1, 0},
    };
    // Each case goes through the static function, the object holding the costs and the free
    // function that picks the metric by name, so the three cannot drift apart.
    for (const PairCase& c : cases) {
        const Sequence a(c.a), b(c.b);
        EXPECT_EQ(LevenshteinDistance::static_distance(a, b, c.sub, c.indel), c.expected)
            << c.a << " / " << c.b << " costs " << c.sub << "," << c.indel;
        LevenshteinDistance metric(c.sub, c.indel);
        EXPECT_EQ(metric.distance(a, b), c.expected);
        EXPECT_EQ(distance(c.a, c.b, "levenshtein", c.sub, c.indel), c.expected);
    }
}

// Here seq_length sets how many codes of each member are read, while the candidate keeps its own
// length. At seq_length 0 the members are empty and ACGT costs four insertions at 3, giving 12; at
// 5 the member AC reads as ACAAA and equals the candidate.
TEST(Levenshtein, WorkedSetOperations) {
    LevenshteinDistance unit(1, 1), sub2(2, 1);
    const std::vector<Sequence> three = set_of({"ACGT", "TTTT", "ACGA"});
    const Sequence acgt("ACGT");
    EXPECT_EQ(unit.min_seq_distance(three, acgt, 4), 0u);
    EXPECT_EQ(unit.min_seq_distance(three, acgt, 3), 1u);  // members count as ACG, TTT, ACG
    EXPECT_EQ(LevenshteinDistance::static_min_seq_distance(three, acgt, 0, 2, 3), 12u);
    EXPECT_EQ(unit.min_set_distance(three, 0), 0u);
    EXPECT_EQ(unit.min_seq_distance(set_of({"AC"}), Sequence("ACAAA"), 5), 0u);
    EXPECT_EQ(unit.min_set_distance(three, 4), 1u);
    EXPECT_EQ(sub2.min_set_distance(three, 4), 2u);
    EXPECT_EQ(LevenshteinDistance::static_min_set_distance(three, 4, 2, 1), 2u);

    // With fewer than two members there is no pair, and with no members nothing to hold against
    // the candidate, so the minimum keeps its start value and even the largest required distance
    // is met.
    EXPECT_EQ(unit.min_set_distance({}, 4), kMax);
    EXPECT_EQ(unit.min_set_distance(set_of({"ACGT"}), 4), kMax);
    EXPECT_EQ(unit.min_seq_distance({}, acgt, 4), kMax);
    EXPECT_TRUE(unit.is_seq_insertable({}, acgt, 4, kMax));
    EXPECT_TRUE(unit.is_seq_insertable(three, acgt, 4, 0));
    // CCCC and GGGG each match ACGT at one position and are 3 away, so a required distance of 3
    // passes and 4 fails: the limit itself is allowed.
    const std::vector<Sequence> cg = set_of({"CCCC", "GGGG"});
    EXPECT_TRUE(unit.is_seq_insertable(cg, acgt, 4, 3));
    EXPECT_FALSE(unit.is_seq_insertable(cg, acgt, 4, 4));
}

// A member shorter than seq_length, and seq_length beyond the 21 stored
// positions: the member reads as code 0 past its end.
TEST(Levenshtein, SeqLengthReadsPastMembers) {
    // At seq_length 30 the first member equals the candidate; at 29 it is one A short, which costs
    // one indel of 2. The two members differ in their first four codes and then both read A, hence
    // 4.
    const std::vector<Sequence> members = set_of({"ACGT", "C"});
    const Sequence candidate("ACGT" + std::string(26, 'A'));
    EXPECT_EQ(LevenshteinDistance::static_min_seq_distance(members, candidate, 30, 1, 1), 0u);
    EXPECT_EQ(LevenshteinDistance::static_min_seq_distance(members, candidate, 29, 3, 2), 2u);
    EXPECT_EQ(LevenshteinDistance::static_min_set_distance(members, 30, 1, 1), 4u);
}

// Insertion and deletion share one cost, so swapping the two sequences must leave the distance
// unchanged, even where sums wrap.
TEST(Levenshtein, AgreesWithFullTableOnRandomPairs) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> length(0, 25);
    for (int n = 0; n < 300; ++n) {
        const bool foreign = n % 10 == 9;  // a letter outside the code table: all codes 0
        const Sequence a(random_text(rng, length(rng), foreign ? "ACGTz" : "ACGTNX"));
        const Sequence b(random_text(rng, length(rng), "ACGTNX"));
        for (const Costs& c : cost_cases()) {
            const uint32_t d = LevenshteinDistance::static_distance(a, b, c.sub, c.indel);
            ASSERT_EQ(d, lev(codes(a), codes(b), c.sub, c.indel))
                << a << " / " << b << " costs " << c.sub << "," << c.indel;
            ASSERT_EQ(d, LevenshteinDistance::static_distance(b, a, c.sub, c.indel));
            // At most 25 codes with costs below 100 cannot wrap, so the price of one simple edit
            // path is a true upper bound. With larger costs the comparison would mean nothing.
            if (c.sub < 100 && c.indel < 100) {
                // Substitute along the shorter length, then insert the rest.
                const uint64_t shorter = std::min(a.length(), b.length());
                // For ACGT and AG at costs 2,1 this gives two indels plus one substitution (C
                // against G), 4 in all, while the distance is 2.
                uint64_t bound = (std::max(a.length(), b.length()) - shorter) * c.indel;
                for (uint64_t i = 0; i < shorter; ++i)
                    if (a.at(i) != b.at(i)) bound += c.sub;
                ASSERT_LE(d, bound);
            }
        }
    }
}

TEST(Levenshtein, SetOperationsAgreeWithFullTable) {
    check_set_operations<LevenshteinDistance>(77, lev, "ACGTN", "ACGTX");
}

// Tables far beyond the scratch size keep one row: a whole table here would
// take hundreds of megabytes.
TEST(Levenshtein, HugeTablesStaySmall) {
    // Taken before the long inputs exist, so that their own memory counts towards the growth as
    // well.
    const long before = peak_rss_kb();
    const std::vector<Sequence> empty_member = set_of({""});
    const Sequence hundred(std::string(100, 'A'));
    // The empty member reads as a million codes of A, of which 999900 have to be deleted to leave
    // the candidate's hundred.
    EXPECT_EQ(LevenshteinDistance::static_min_seq_distance(empty_member, hundred, 1000000, 3, 2),
              (1000000u - 100u) * 2u);
    const Sequence long_text(std::string(100000, 'A')), short_text(std::string(2000, 'A'));
    // Both argument orders are tried, because a row laid along the wrong side would be fifty times
    // as long.
    EXPECT_EQ(LevenshteinDistance::static_distance(long_text, short_text, 3, 2), 98000u * 2u);
    EXPECT_EQ(LevenshteinDistance::static_distance(short_text, long_text, 3, 2), 98000u * 2u);
    // Without a positive first reading there is no baseline, and the memory check is skipped while
    // the distances above still count.
    if (before > 0) {
        EXPECT_LT(peak_rss_kb() - before, 64L * 1024L);
    }
}

// The counts are tested before the lengths: barcodes of unequal length with no reads report the
// missing reads. Reads may differ in length from the barcodes, so they cause no error here.
TEST(LevenshteinDemultiplex, InputErrorsInOrder) {
    const std::string too_few = "At least one read and two barcodes need to be provided";
    const std::string lengths = "Length of all barcodes must be equal. (At the moment).";
    struct Case {
        std::vector<std::string> barcodes, reads;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"ACGT"}, {"ACGT"}, too_few},
        {{"ACGT", "TTTT"}, {}, too_few},
        {{"ACG", "ACGT"}, {}, too_few},
        {{"ACG", "ACGT", "ACGT"}, {"ACG"}, lengths},
        {{"ACGT", "ACG", "ACGT"}, {"ACG"}, lengths},
    };
    LevenshteinDistance metric(1, 1);
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { metric.demultiplex(c.barcodes, c.reads); }), c.message);
}

// Letters are compared as bytes, so acgt shares nothing with ACGT and is 4 away. At costs 2,1 the
// read AGT is still only 1 from ACGT, by one insertion.
TEST(LevenshteinDemultiplex, WorkedRows) {
    struct Case {
        uint32_t sub, indel;
        std::vector<std::string> barcodes, reads;
        std::vector<Row> rows;
    };
    const std::vector<Case> cases = {
        {1,
         1,
         {"ACGT", "TTTT"},
         {"ACG", "ACGTA", "", "TTTA"},
         {{"ACGT", 1}, {"ACGT", 1}, {"ACGT", 4}, {"TTTT", 1}}},
        {2, 1, {"ACGT", "TTTT"}, {"AGT"}, {{"ACGT", 1}}},
        {1, 1, {"ACGT", "TTTT"}, {"acgt"}, {{"ACGT", 4}}},
        // Ties go to the earliest barcode; empty barcodes and reads.
        {1, 1, {"AAAA", "CCCC", "AAAA"}, {"AACC", "GGGG"}, {{"AAAA", 2}, {"AAAA", 4}}},
        {1, 1, {"", ""}, {"", "AC"}, {{"", 0}, {"", 2}}},
        // No barcode beats the start value; a wrapped sum of 0.
        {1, kMax, {"A", "C"}, {""}, {{"", 4294967295.0}}},
        {1, 2147483648u, {"AA", "CC"}, {""}, {{"AA", 0}}},
    };
    for (const Case& c : cases) {
        LevenshteinDistance metric(c.sub, c.indel);
        EXPECT_EQ(rows_of(metric.demultiplex(c.barcodes, c.reads)), c.rows);
    }
}

// The distance column has to be double: R's integers are signed 32-bit and could not hold
// 4294967295, the value of a read without a barcode.
TEST(LevenshteinDemultiplex, FrameAsRSeesIt) {
    LevenshteinDistance metric(1, 1);
    Rcpp::DataFrame frame = metric.demultiplex({"ACGT", "TTTT"}, {"ACG", "TTTT", "G"});
    EXPECT_EQ(TYPEOF(frame["barcode"]), STRSXP);
    EXPECT_EQ(TYPEOF(frame["distance"]), REALSXP);
    const Rcpp::CharacterVector names = frame.names();
    EXPECT_EQ(Rcpp::as<std::vector<std::string>>(names),
              (std::vector<std::string>{"barcode", "distance"}));
    // Automatic row names: R hands them out as the integers 1 to n.
    const SEXP row_names = frame.attr("row.names");
    EXPECT_EQ(TYPEOF(row_names), INTSXP);
    EXPECT_EQ(Rcpp::as<std::vector<int>>(row_names), (std::vector<int>{1, 2, 3}));
}

// Texts of at most 21 letters from A, C, G, T: each row is the nearest barcode
// under the metric's own distance on Sequence values.
TEST(LevenshteinDemultiplex, AgreesWithDistanceOnSequences) {
    // Within these limits comparing bytes and comparing codes give the same answer, which is what
    // allows Sequence to serve as the reference. Lower case or longer texts would break that.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> length(0, 21), count(2, 20), reads(1, 6);
    for (int n = 0; n < 120; ++n) {
        const Costs c = cost_cases()[n % cost_cases().size()];
        // One length for the whole case, since unequal barcodes are refused; the reads draw their
        // own lengths.
        const std::size_t L = static_cast<std::size_t>(length(rng));
        std::vector<std::string> barcodes, texts;
        for (int k = count(rng); k > 0; --k) barcodes.push_back(random_text(rng, L, "ACGT"));
        for (int k = reads(rng); k > 0; --k) texts.push_back(random_text(rng, length(rng), "ACGT"));
        LevenshteinDistance metric(c.sub, c.indel);
        const auto expected =
            nearest(barcodes, texts, kMax, [&](const std::string& b, const std::string& r) {
                return metric.distance(Sequence(r), Sequence(b));
            });
        ASSERT_EQ(rows_of(metric.demultiplex(barcodes, texts)), expected);
    }
}

// Any bytes and any lengths, lower case and long texts included.
TEST(LevenshteinDemultiplex, AgreesWithByteTableOnAnyTexts) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> length(0, 80), count(2, 20), reads(1, 5);
    for (int n = 0; n < 120; ++n) {
        const Costs c = cost_cases()[n % cost_cases().size()];
        // Every third case keeps the drawn length of up to 80, the others fold it into 0 to 15: a
        // draw of 37 stays 37 or becomes 5.
        const std::size_t L = static_cast<std::size_t>(length(rng)) % (n % 3 == 0 ? 81 : 16);
        std::vector<std::string> barcodes, texts;
        for (int k = count(rng); k > 0; --k) barcodes.push_back(random_text(rng, L, "ACGTacgtN"));
        for (int k = reads(rng); k > 0; --k)
            texts.push_back(
                random_text(rng, static_cast<std::size_t>(length(rng)) % (L + 4), "ACGTaZ"));
        LevenshteinDistance metric(c.sub, c.indel);
        const auto expected =
            nearest(barcodes, texts, kMax, [&](const std::string& b, const std::string& r) {
                // The reference works on bytes, because codes would merge letters that
                // demultiplexing tells apart.
                return lev(bytes(b), bytes(r), c.sub, c.indel);
            });
        ASSERT_EQ(rows_of(metric.demultiplex(barcodes, texts)), expected)
            << "costs " << c.sub << "," << c.indel << " L " << L;
    }
}
