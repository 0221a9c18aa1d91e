/*
 * Checks the Sequence-Levenshtein distance from three sides: the distance of two texts, the set
 * operations that search many members, and the demultiplexing that assigns reads to barcodes.
 * Hand-worked tables pin down exact values, ties and wrapped 32-bit sums. Random tests then
 * compare the same calls with a prefix search over the plain Levenshtein distance or with a
 * full-table reference. The random generators have fixed seeds, so a failing case comes back on a
 * rerun of the same build; adding or moving a draw changes the cases after it.
 */
#include <Korvanix.h>
#include <gtest/gtest.h>

#include "edit_reference.h"

using namespace edit_reference;

namespace {

// Serves both as the largest possible cost and as the result expected from a minimum over no
// pairs.
constexpr uint32_t kMax = 4294967295u;

// One expected value serves three entry points, so a row holds for the static call, the object and
// the call by metric name alike.
struct PairCase {
    std::string a, b;
    uint32_t sub, indel, expected;
};

std::vector<Sequence> set_of(const std::vector<std::string>& texts) {
    return std::vector<Sequence>(texts.begin(), texts.end());
}

}  // namespace

TEST(SequenceLevenshtein, WorkedPairs) {
    // Trailing letters of either text may be dropped free of charge. ACGT / ACGA with costs 2,1
    // gives 1, not 2: the prefix ACG needs one insertion to become ACGA. AC / CA with costs 2,3
    // gives 3, since the prefix A of AC needs one insertion to become CA, while two substitutions
    // cost 4. AAAA / TTTT never exceeds 4 at indel cost 1, because the prefix with no letters
    // needs four insertions.
    const std::vector<PairCase> cases = {
        {"", "ACGT", 2, 3, 0},
        {"ACGT", "", kMax, kMax, 0},
        {"ACGT", "ACG", 1, 1, 0},
        {"ACG", "ACGT", 1, 1, 0},
        {"ACGTTT", "ACGT", 1, 1, 0},
        {"ACGT", "ACGT", 1, 1, 0},
        {"ACGT", "AGGT", 1, 1, 1},
        {"ACGT", "AGGT", 2, 1, 2},
        {"ACGT", "ACGA", 1, 1, 1},
        {"ACGT", "ACGA", 2, 1, 1},
        {"AC", "CA", 1, 1, 1},
        {"AC", "CA", 2, 3, 3},
        {"ACGT", "TACG", 1, 1, 1},
        {"CACGT", "ACGT", 1, 1, 1},
        {"AAAA", "TTTT", 1, 1, 4},
        {"AAAA", "TTTT", 3, 1, 4},
        {"GATTACA", "GCATGCT", 1, 1, 3},
        {"TTAC", "ACGT", 1, 1, 2},
        {"TTAC", "ACGT", 2, 1, 2},
        // Wrapped sums: D[2][0] = 2 * 2^31 is 0; with every cost 2^32 - 1
        // each further step wraps one lower, so D[2][2] is the smallest.
        {"AA", "CC", 1, 2147483648u, 0},
        {"A", "C", kMax, 1, 1},
        {"AC", "GT", kMax, kMax, 4294967292u},
    };
    for (const PairCase& c : cases) {
        const Sequence a(c.a), b(c.b);
        EXPECT_EQ(SequenceLevenshteinDistance::static_distance(a, b, c.sub, c.indel), c.expected)
            << c.a << " / " << c.b << " costs " << c.sub << "," << c.indel;
        SequenceLevenshteinDistance metric(c.sub, c.indel);
        EXPECT_EQ(metric.distance(a, b), c.expected);
        // Takes plain texts and the metric's name, so this also covers the lookup of the name and
        // the order in which the costs are passed on.
        EXPECT_EQ(distance(c.a, c.b, "seqlev", c.sub, c.indel), c.expected);
    }
}

TEST(SequenceLevenshtein, WorkedSetOperations) {
    SequenceLevenshteinDistance unit(1, 1), sub2(2, 1), sub3(3, 1);
    const std::vector<Sequence> three = set_of({"ACGT", "TTTT", "ACGA"});
    const Sequence acgt("ACGT");
    // The candidate is itself a member, so the minimum is 0 at each length; at length 0 the
    // members shrink to nothing and match its start.
    for (uint64_t sl = 0; sl <= 4; ++sl) EXPECT_EQ(unit.min_seq_distance(three, acgt, sl), 0u);
    // Members are read as the given number of codes, and positions past their text read as A, as
    // the trailing notes show. The candidate keeps its own length.
    EXPECT_EQ(unit.min_seq_distance(set_of({"ACG", "CGT"}), acgt, 4), 1u);       // ACGA, CGTA
    EXPECT_EQ(unit.min_seq_distance(set_of({"AC"}), Sequence("ACGTT"), 5), 3u);  // ACAAA
    EXPECT_EQ(unit.min_seq_distance(three, Sequence(""), 4), 0u);
    EXPECT_FALSE(unit.is_seq_insertable(three, acgt, 0, 1));
    EXPECT_FALSE(unit.is_seq_insertable(three, Sequence(""), 4, 1));
    // The closest pair is ACGT and ACGA. Doubling the substitution cost changes nothing, as one
    // indel against the prefix ACG is enough.
    EXPECT_EQ(unit.min_set_distance(three, 4), 1u);
    EXPECT_EQ(sub2.min_set_distance(three, 4), 1u);
    EXPECT_EQ(unit.min_set_distance(set_of({"AAAA", "TTTT"}), 4), 4u);
    EXPECT_EQ(sub3.min_set_distance(set_of({"AAAA", "TTTT"}), 4), 4u);
    // Without its first A, ACGTAC becomes CGTAC, which is a prefix of CGTACA: one indel in total.
    EXPECT_EQ(unit.min_set_distance(set_of({"ACGTAC", "CGTACA"}), 6), 1u);
    EXPECT_EQ(
        SequenceLevenshteinDistance::static_min_set_distance(set_of({"ACGTAC", "CGTACA"}), 6, 1, 1),
        1u);

    // With no pair to compare, the minimum stays at its largest value, so even the highest
    // required distance lets a candidate into an empty set.
    EXPECT_EQ(unit.min_set_distance({}, 4), kMax);
    EXPECT_EQ(unit.min_set_distance(set_of({"ACGT"}), 4), kMax);
    EXPECT_EQ(unit.min_seq_distance({}, acgt, 4), kMax);
    EXPECT_TRUE(unit.is_seq_insertable({}, acgt, 4, kMax));
    // Both members lie at distance 2 from ACGT: dropping TT or GG leaves AC, a prefix of it. A
    // required distance of 2 is met by equality, and 3 is not.
    const std::vector<Sequence> tg = set_of({"TTAC", "GGAC"});
    EXPECT_TRUE(sub2.is_seq_insertable(tg, acgt, 4, 2));
    EXPECT_FALSE(sub2.is_seq_insertable(tg, acgt, 4, 3));
}

// The value is the cheapest Levenshtein distance of a prefix of either
// sequence against the whole other one.
TEST(SequenceLevenshtein, IsTheBestPrefixLevenshtein) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> length(0, 21);
    for (int n = 0; n < 300; ++n) {
        // At most 21 letters, the number of codes a packed Sequence holds whole, so truncation
        // works on complete codes.
        const Sequence a(random_text(rng, length(rng), "ACGTNX"));
        // The letter z is outside the base table, and one such letter makes the whole text read as
        // A codes.
        const Sequence b(random_text(rng, length(rng), n % 7 == 0 ? "ACz" : "ACGTN"));
        for (const Costs& c : cost_cases()) {
            uint32_t best = kMax;
            // Running k up to the full length includes the plain distance of the two whole
            // sequences among the candidates.
            for (uint64_t k = 0; k <= a.length(); ++k)
                best = std::min(
                    best, LevenshteinDistance::static_distance(a.truncate(k), b, c.sub, c.indel));
            for (uint64_t k = 0; k <= b.length(); ++k)
                best = std::min(
                    best, LevenshteinDistance::static_distance(a, b.truncate(k), c.sub, c.indel));
            const uint32_t d = SequenceLevenshteinDistance::static_distance(a, b, c.sub, c.indel);
            ASSERT_EQ(d, best) << a << " / " << b << " costs " << c.sub << "," << c.indel;
            // Either sequence may be cut, so swapping the arguments must not change the result.
            ASSERT_EQ(d, SequenceLevenshteinDistance::static_distance(b, a, c.sub, c.indel));
        }
    }
}

TEST(SequenceLevenshtein, AgreesWithFullTableOnRandomPairs) {
    std::mt19937 rng(99);
    // Lengths go past 21 on purpose. The reference gets its codes from the Sequence, not from the
    // text, so both sides see the same lost tail.
    std::uniform_int_distribution<int> length(0, 30);
    for (int n = 0; n < 300; ++n) {
        const Sequence a(random_text(rng, length(rng), "ACGTNX"));
        const Sequence b(random_text(rng, length(rng), n % 9 == 0 ? "ACGT-" : "ACGTN"));
        for (const Costs& c : cost_cases())
            ASSERT_EQ(SequenceLevenshteinDistance::static_distance(a, b, c.sub, c.indel),
                      seqlev(codes(a), codes(b), c.sub, c.indel))
                << a << " / " << b << " costs " << c.sub << "," << c.indel;
    }
}

TEST(SequenceLevenshtein, SetOperationsAgreeWithFullTable) {
    check_set_operations<SequenceLevenshteinDistance>(1234, seqlev, "ACGTX", "ACGTN");
}

TEST(SequenceLevenshtein, HugeTablesStaySmall) {
    const long before = peak_rss_kb();
    const std::vector<Sequence> members = set_of({"C", ""});
    const Sequence hundred(std::string(100, 'A'));
    // The empty member reads as a million codes A, which begin with the candidate.
    EXPECT_EQ(SequenceLevenshteinDistance::static_min_seq_distance(members, hundred, 1000000, 3, 2),
              0u);
    EXPECT_FALSE(SequenceLevenshteinDistance(3, 2).is_seq_insertable(members, hundred, 1000000, 1));
    // Dropping the leading C costs one indel, 2, and the remaining A codes begin with the short
    // text. Substituting the C would cost 3. A full table here would have about 100000 * 2000
    // cells, some 800 MB at four bytes each.
    const Sequence long_text("C" + std::string(99999, 'A')), short_text(std::string(2000, 'A'));
    EXPECT_EQ(SequenceLevenshteinDistance::static_distance(long_text, short_text, 3, 2), 2u);
    EXPECT_EQ(SequenceLevenshteinDistance::static_distance(short_text, long_text, 3, 2), 2u);
    if (before > 0) {
        // Compares peak readings in kB, so the bound is 64 MiB of growth over the whole test.
        EXPECT_LT(peak_rss_kb() - before, 64L * 1024L);
    }
}

TEST(SequenceLevenshteinDemultiplex, InputErrorsInOrder) {
    const std::string too_few = "At least one read and two barcodes need to be provided";
    const std::string lengths = "Length of all barcodes must be equal. (At the moment).";
    SequenceLevenshteinDistance metric(1, 1);
    EXPECT_EQ(error_of([&] { metric.demultiplex({"ACGT"}, {"ACGT"}); }), too_few);
    // These barcodes also differ in length, so the message shows that the counts are checked
    // before the lengths.
    EXPECT_EQ(error_of([&] { metric.demultiplex({"ACG", "ACGT"}, {}); }), too_few);
    // The odd length sits first here and last in the next call, so comparing just one neighbouring
    // pair would not pass both.
    EXPECT_EQ(error_of([&] { metric.demultiplex({"ACG", "ACGT", "ACGT"}, {"A"}); }), lengths);
    EXPECT_EQ(error_of([&] { metric.demultiplex({"ACGT", "ACGT", "AC"}, {"A"}); }), lengths);
}

TEST(SequenceLevenshteinDemultiplex, WorkedRows) {
    struct Case {
        uint32_t sub, indel;
        std::vector<std::string> barcodes, reads;
        std::vector<Row> rows;
    };
    // A row is the assigned barcode and its distance. Ties go to the earlier barcode: TTTC is 1
    // away from TTTT and from TTTA, and TTTT wins. Letters are compared as bytes, so acgt shares
    // nothing with ACGT and scores 4, still below the start value of 5.
    const std::vector<Case> cases = {
        {1,
         1,
         {"ACGT", "TTTT"},
         {"ACGTTT", "ACG", "", "GGGG", "CACGT"},
         {{"ACGT", 0}, {"ACGT", 0}, {"ACGT", 0}, {"ACGT", 3}, {"ACGT", 1}}},
        // Unassigned: both distances (6) exceed L = 2, the start value is L + 1.
        {3, 3, {"AA", "CC"}, {"GG"}, {{"", 3}}},
        {1, 2, {"ACGT", "TTTT"}, {"GGGG"}, {{"ACGT", 3}}},
        {1, 1, {"ACGT", "TTTT"}, {"acgt"}, {{"ACGT", 4}}},
        {1, 1, {"TTTT", "TTTA", "TTTT"}, {"TTTC"}, {{"TTTT", 1}}},
        {1, 1, {"", ""}, {"ACGT"}, {{"", 0}}},
        // A wrapped sum of 0 beats the start value.
        {kMax, 2147483648u, {"AA", "CC"}, {"GG"}, {{"AA", 0}}},
    };
    for (const Case& c : cases) {
        SequenceLevenshteinDistance metric(c.sub, c.indel);
        EXPECT_EQ(rows_of(metric.demultiplex(c.barcodes, c.reads)), c.rows);
    }
}

TEST(SequenceLevenshteinDemultiplex, AgreesWithDistanceOnSequences) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> length(0, 21), count(2, 20), reads(1, 6);
    for (int n = 0; n < 120; ++n) {
        const Costs c = cost_cases()[n % cost_cases().size()];
        // One length is drawn for all barcodes of a run, because demultiplexing rejects unequal
        // ones.
        const std::size_t L = static_cast<std::size_t>(length(rng));
        std::vector<std::string> barcodes, texts;
        // The count is drawn once, in the loop's initialiser; the loop then counts down.
        for (int k = count(rng); k > 0; --k) barcodes.push_back(random_text(rng, L, "ACGT"));
        for (int k = reads(rng); k > 0; --k) texts.push_back(random_text(rng, length(rng), "ACGT"));
        SequenceLevenshteinDistance metric(c.sub, c.indel);
        const auto expected =
            nearest(barcodes, texts, L + 1, [&](const std::string& b, const std::string& r) {
                // Packed sequences can stand in for the texts here because these hold just A, C, G
                // and T and at most 21 letters.
                return metric.distance(Sequence(r), Sequence(b));
            });
        ASSERT_EQ(rows_of(metric.demultiplex(barcodes, texts)), expected);
    }
}

TEST(SequenceLevenshteinDemultiplex, AgreesWithByteTableOnAnyTexts) {
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> length(0, 80), count(2, 20), reads(1, 5);
    for (int n = 0; n < 120; ++n) {
        const Costs c = cost_cases()[n % cost_cases().size()];
        // Every third run keeps the drawn length, 0 to 80, since the remainder by 81 leaves it as
        // it is; the others fall to 0 to 15.
        const std::size_t L = static_cast<std::size_t>(length(rng)) % (n % 3 == 0 ? 81 : 16);
        std::vector<std::string> barcodes, texts;
        for (int k = count(rng); k > 0; --k) barcodes.push_back(random_text(rng, L, "ACGTacgtN"));
        // Reads have 0 to L + 3 letters, so they can be shorter than the barcodes, equally long or
        // slightly longer.
        for (int k = reads(rng); k > 0; --k)
            texts.push_back(
                random_text(rng, static_cast<std::size_t>(length(rng)) % (L + 4), "ACGTaZ"));
        SequenceLevenshteinDistance metric(c.sub, c.indel);
        const auto expected =
            nearest(barcodes, texts, L + 1, [&](const std::string& b, const std::string& r) {
                // The reference works on bytes, as packing would turn a text with a lowercase
                // letter into A codes and lose the letters past position 21.
                return seqlev(bytes(b), bytes(r), c.sub, c.indel);
            });
        ASSERT_EQ(rows_of(metric.demultiplex(barcodes, texts)), expected)
            << "costs " << c.sub << "," << c.indel << " L " << L;
    }
}
