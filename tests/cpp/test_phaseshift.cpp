/*
 * Checks the phase-shift metric, which compares sequences of equal length and charges one indel
 * for dropping the leading base and taking a new one at the end. Worked values come first; random
 * tests then hold the insertability test and demultiplexing against loops over the metric's own
 * distance. The order of arguments matters, because the distance is not symmetric: demultiplexing
 * asks for read first, barcode second. Sums may wrap at 32 bits, and a search that fails on such
 * costs must fail alike in both computations.
 */
#include <Korvanix.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "../core/phaseshift_random.h"

namespace {

using namespace phaseshift_test;

// The minimum when there is nothing to compare, and the value a barcode has to beat to be assigned
// to a read.
constexpr unsigned int kMax = 4294967295u;

// Every way into the metric has to refuse unequal lengths with the same message, whether the pair
// is given directly or met while walking a set.
TEST(PhaseshiftDist, LengthError) {
    const std::string message = "Lengths of both sequences need to be equal.";
    EXPECT_EQ(error_of([] { PhaseshiftDist::static_distance(Sequence("ACGT"), Sequence("ACG"), 1, 1); }),
              message);
    EXPECT_EQ(error_of([] {
                  PhaseshiftDist::static_limited_distance(Sequence("A"), Sequence(""), 0, 1, 1);
              }),
              message);
    PhaseshiftDist metric(1, 1);
    EXPECT_EQ(error_of([&] { metric.min_set_distance({Sequence("ACGT"), Sequence("ACG")}, 4); }),
              message);
    // required_distance 0 passes every member of the candidate's length, but
    // the length test comes first.
    EXPECT_TRUE(metric.is_seq_insertable({Sequence("ACGT"), Sequence("TTTT")}, Sequence("ACGT"), 0, 0));
    EXPECT_EQ(error_of([&] {
                  metric.is_seq_insertable({Sequence("ACGT"), Sequence("ACG")}, Sequence("AAAA"), 4, 0);
              }),
              message);
    // The walk stops at the first failing member before reaching the other length.
    EXPECT_FALSE(metric.is_seq_insertable({Sequence("ACGA"), Sequence("ACG")}, Sequence("ACGT"), 4, 2));
}

// Unlike in the edit metrics, seq_length has no effect here: 0 and 99 give the same minimum. That
// minimum is ACGT to CGTA, a shift by one base, so it stays 1 when a substitution costs 3 and an
// indel 1.
TEST(PhaseshiftDist, SetOperations) {
    PhaseshiftDist metric(1, 1);
    const std::vector<Sequence> set = {Sequence("ACGT"), Sequence("CGTA"), Sequence("TTTT")};
    EXPECT_EQ(metric.min_set_distance(set, 0), 1u);
    EXPECT_EQ(metric.min_set_distance(set, 99), 1u);
    EXPECT_EQ(metric.min_set_distance({Sequence("ACGT")}, 4), kMax);
    EXPECT_EQ(metric.min_seq_distance({}, Sequence("ACGT"), 4), kMax);
    EXPECT_EQ(metric.min_seq_distance(set, Sequence("TGCA"), 4), 2u);  // CGTA
    EXPECT_TRUE(metric.is_seq_insertable({}, Sequence("ACGT"), 4, kMax));
    // distance(CG, TC) is 1: the limited search must not answer 2.
    EXPECT_FALSE(metric.is_seq_insertable({Sequence("CG")}, Sequence("TC"), 2, 2));
    EXPECT_EQ(PhaseshiftDist::static_min_set_distance(set, 4, 3, 1), 1u);
}

// The expected answer asks for the full distance of each member, so a shortcut that gives up early
// inside is_seq_insertable is caught if it changes the result.
TEST(PhaseshiftDist, InsertableAgreesWithDistance) {
    Random random(99);
    const unsigned int costs[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 1}, {4, 3}};
    for (int n = 0; n < 800; ++n) {
        const std::size_t length = 2 + random.below(7);
        // One set in four with costs whose sums wrap around.
        const bool wrap = n % 4 == 3;
        // The cycles of 4 and 5 have no common factor, so in every 20 rounds each of the five
        // fixed cost pairs is used three times and gives way to random costs once.
        const unsigned int cs = wrap ? random.cost() : costs[n % 5][0];
        const unsigned int ci = wrap ? random.cost() : costs[n % 5][1];
        PhaseshiftDist metric(cs, ci);
        std::vector<Sequence> set;
        for (std::size_t m = random.below(5); m > 0; --m) set.push_back(random.sequence(length));
        // The test for an empty set has to come first, as it keeps set[0] from being read when
        // there is no member.
        const Sequence candidate = set.empty() || random.below(2) ? random.sequence(length) : random.near(set[0]);
        // Small limits lie around the distances that cheap costs produce. Wrapped distances can
        // fall anywhere in 32 bits, so those rounds also draw limits from the whole range.
        const unsigned int required = static_cast<unsigned int>(
            wrap && random.below(2) ? random.engine() : random.below(2 * length + 2));
        // An empty set leaves this true: with no member too close, any candidate may be inserted.
        bool expected = true;
        for (const Sequence& member : set) expected = expected && metric.distance(member, candidate) >= required;
        EXPECT_EQ(metric.is_seq_insertable(set, candidate, length, required), expected);
    }
}

TEST(PhaseshiftDist, Demultiplex) {
    PhaseshiftDist metric(1, 1);
    const std::vector<std::string> two = {"ACGT", "TTTT"};
    struct ErrorCase {
        std::vector<std::string> barcodes, reads;
        const char* message;
    };
    // Where several rules are broken the order decides: the barcodes' lengths are tested before
    // those of the reads, so ACGT and ACG with a short read report the barcodes.
    const std::vector<ErrorCase> errors = {
        {{"ACGT"}, {"ACGT"}, "At least one read and two barcodes need to be provided"},
        {two, {}, "At least one read and two barcodes need to be provided"},
        {{"ACG", "ACGT", "ACGT"}, {"ACG"}, "Length of all barcodes must be equal. (At the moment)."},
        {{"ACGT", "ACG"}, {"ACG", "AC"}, "Length of all barcodes must be equal. (At the moment)."},
        // The first read alone would be assigned; the second stops the call.
        {two, {"ACGT", "ACG"}, "Lengths of both sequences need to be equal."},
    };
    for (const ErrorCase& e : errors)
        EXPECT_EQ(error_of([&] { metric.demultiplex(e.barcodes, e.reads); }), e.message);

    // AACC is two substitutions from AAAA, and CCCC does not come closer, so the earlier barcode
    // keeps it. The repeated AAAA at the end can only tie with the first and changes no row.
    const Rcpp::DataFrame frame =
        metric.demultiplex({"AAAA", "CCCC", "AAAA"}, {"acgt", "CCCC", "AACC", "GGGG", "CAAA"});
    const Rcpp::CharacterVector barcode = frame["barcode"];
    const Rcpp::NumericVector distance = frame["distance"];
    const std::vector<std::string> barcodes(barcode.begin(), barcode.end());
    const std::vector<double> distances(distance.begin(), distance.end());
    // acgt reads as AAAA; GGGG ties at 4 and goes to the first barcode.
    EXPECT_EQ(barcodes, (std::vector<std::string>{"AAAA", "CCCC", "AAAA", "AAAA", "AAAA"}));
    EXPECT_EQ(distances, (std::vector<double>{0, 0, 2, 4, 1}));

    // Read first, barcode second: NA to AC is 1 (drop N), AC to NA is 2 (no
    // base put in front matches N). A subclass's distance is what is asked.
    struct Recording : PhaseshiftDist {
        // Records the order of each call and adds 10 to the result, so the frame shows whether its
        // distances came through the override.
        Recording() : PhaseshiftDist(1, 1) {}
        std::vector<std::string> calls;
        unsigned int distance(const Sequence& first, const Sequence& second) override {
            calls.push_back(first.asString() + ">" + second.asString());
            return PhaseshiftDist::distance(first, second) + 10;
        }
    };
    // The opposite order costs 2, so a swap of read and barcode would show in the frame as 12
    // instead of 11.
    EXPECT_EQ(metric.distance(Sequence("AC"), Sequence("NA")), 2u);
    Recording recording;
    const Rcpp::DataFrame ordered = recording.demultiplex({"AC", "TT"}, {"NA"});
    EXPECT_EQ(Rcpp::as<std::string>(Rcpp::CharacterVector(ordered["barcode"])[0]), "AC");
    EXPECT_EQ(Rcpp::NumericVector(ordered["distance"])[0], 11.0);
    // The list also fixes the number of calls: one for each barcode, in the order given, with none
    // skipped or repeated.
    EXPECT_EQ(recording.calls, (std::vector<std::string>{"NA>AC", "NA>TT"}));

    // No barcode beats the start value: (empty text, 4294967295).
    PhaseshiftDist huge(4294967295u, 4294967295u);
    // A and C are each one substitution from G at 4294967295, which equals the start value and is
    // not below it.
    const Rcpp::DataFrame none = huge.demultiplex({"A", "C"}, {"G"});
    EXPECT_EQ(Rcpp::as<std::string>(Rcpp::CharacterVector(none["barcode"])[0]), "");
    EXPECT_EQ(Rcpp::NumericVector(none["distance"])[0], 4294967295.0);
}

TEST(PhaseshiftDist, DemultiplexAgreesWithTheDistance) {
    // Rows against the nearest barcode by distance(read, barcode), the
    // earliest among equals, "" when none is below 2^32 - 1: N/X codes,
    // foreign letters (the whole text reads as A), a repeated barcode, reads
    // near a barcode, lengths past the word, cheap and huge costs.
    struct Costs {
        unsigned int sub, indel;
    };
    // The costs built on kMax sit at the edge of wrapping: 21 substitutions at kMax / 21 add up to
    // 4294967292, while a 22nd goes past 32 bits. Two substitutions at 2^31 already wrap to 0.
    const std::vector<Costs> costs = {{1, 1},          {2, 1},          {1, 2},
                                      {5, 2},          {3, 1},          {7, 1000},
                                      {1u << 31, 1u << 30}, {kMax, kMax}, {kMax / 21, kMax / 22},
                                      {kMax, 1}};
    const std::string letters = "ACGTNX";
    std::mt19937 engine(77);
    // Gives 0 to n - 1 and needs n above 0, as it takes a remainder.
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(engine() % n); };
    const auto text = [&](std::size_t length) {
        std::string t;
        // Two letters in three come from ACGT alone and the rest from all six, so about one in
        // nine is N or X and most positions can still match.
        for (std::size_t i = 0; i < length; ++i) t += letters[below(below(3) ? 4 : 6)];
        // The length test guards the remainder in below: an unshifted read asks for a text of
        // length 0 further down.
        if (length > 0 && below(12) == 0) t[below(length)] = below(2) ? 'a' : 'Z';
        return t;
    };
    for (std::size_t length : {1, 2, 5, 12, 21, 22, 30}) {
        for (const Costs& c : costs) {
            std::vector<std::string> barcodes;
            for (int b = 0; b < 7; ++b) barcodes.push_back(text(length));
            barcodes.push_back(barcodes[2]);
            std::vector<std::string> reads;
            for (int r = 0; r < 60; ++r) {
                if (below(3) == 0) {
                    reads.push_back(text(length));
                    continue;
                }
                std::string read = barcodes[below(barcodes.size())];
                const std::size_t shift = below(3);  // shifted, then a few letters replaced
                // What is cut from the front is made up at the end, so the read keeps the length
                // the metric demands. With length 5 and shift 2, ACGTN becomes GTN and two new
                // letters; with length 1 the remainder is 0 and nothing moves.
                read = read.substr(shift % read.size()) + text(shift % read.size());
                for (std::size_t e = below(3); e > 0; --e) read[below(length)] = letters[below(6)];
                reads.push_back(read);
            }
            PhaseshiftDist metric(c.sub, c.indel);
            std::vector<std::string> nearest(reads.size());
            // These start values are also the expected row of a read that no barcode beats: an
            // empty text with kMax.
            std::vector<double> best(reads.size(), kMax);
            const std::string failure = error_of([&] {
                for (std::size_t r = 0; r < reads.size(); ++r) {
                    for (const std::string& b : barcodes) {
                        const unsigned int d = metric.distance(Sequence(reads[r]), Sequence(b));
                        // The strict comparison keeps the earliest barcode among equals.
                        if (d < best[r]) {
                            best[r] = d;
                            nearest[r] = b;
                        }
                    }
                }
            });
            if (!failure.empty()) {
                // Costs whose sums wrap can exhaust the search: the same error.
                EXPECT_EQ(error_of([&] { metric.demultiplex(barcodes, reads); }), failure);
                // The failed search left nearest and best filled only in part, so there are no
                // rows to compare.
                continue;
            }
            const Rcpp::DataFrame frame = metric.demultiplex(barcodes, reads);
            const Rcpp::CharacterVector barcode = frame["barcode"];
            const Rcpp::NumericVector distance = frame["distance"];
            for (std::size_t r = 0; r < reads.size(); ++r) {
                ASSERT_EQ(Rcpp::as<std::string>(barcode[r]), nearest[r])
                    << reads[r] << " L " << length << " cs " << c.sub << " ci " << c.indel;
                // A double holds every 32-bit value exactly, so plain equality is enough.
                ASSERT_EQ(distance[r], best[r]) << reads[r];
            }
        }
    }
}

}  // namespace
