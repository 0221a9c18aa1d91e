// The Hamming demultiplexer: input checks and their order, the rows it gives,
// and agreement with the metric's own distance.
#include <Korvanix.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Texts = std::vector<std::string>;
using Rows = std::vector<std::pair<std::string, double>>;

// Turns the frame's two columns into plain pairs, so that cases can be compared with == and
// printed by gtest. Distances arrive as doubles, which hold each 32-bit value exactly, so
// 4294967295 compares without rounding.
Rows rows_of(const Rcpp::DataFrame& frame) {
    const Rcpp::CharacterVector barcode = frame["barcode"];
    const Rcpp::NumericVector distance = frame["distance"];
    Rows rows;
    for (R_xlen_t i = 0; i < barcode.size(); ++i)
        rows.emplace_back(Rcpp::as<std::string>(barcode[i]), distance[i]);
    return rows;
}

// Builds a fresh metric for each call, so cases share nothing and the cost is the only setting
// that differs between them.
Rows demultiplex(unsigned int cost_sub, const Texts& barcodes, const Texts& reads) {
    HammingDistance metric(cost_sub);
    return rows_of(metric.demultiplex(barcodes, reads));
}

// Returns the text "no error" when nothing is thrown, so a check that fails to raise shows up as a
// wrong message instead of passing unseen.
std::string error_of(const Texts& barcodes, const Texts& reads) {
    HammingDistance metric(1);
    try {
        metric.demultiplex(barcodes, reads);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

const char* const kTooFew = "At least one read and two barcodes need to be provided";
const char* const kBarcodes = "Length of all barcodes must be equal.";
const char* const kReads = "Length of all reads must be equal to barcode length.";

}  // namespace

// Many inputs break two rules at once, and the message tells which check ran first. Barcodes
// {"ACGT", "ACG"} with no reads break both the count rule and the barcode length rule, and must
// report the count.
TEST(HammingDemultiplex, InputChecksInOrder) {
    const struct {
        Texts barcodes, reads;
        const char* message;
    } cases[] = {
        {{"ACGT"}, {"ACGT"}, kTooFew},
        {{"ACGT"}, {"AC"}, kTooFew},                  // first check wins
        {{"ACGT", "TTTT"}, {}, kTooFew},
        {{}, {}, kTooFew},
        {{"ACGT", "ACG"}, {}, kTooFew},               // before the barcode lengths
        {{"ACGT", "ACG", "ACGT"}, {"ACGT"}, kBarcodes},
        {{"ACG", "ACGT", "ACGT"}, {"ACG"}, kBarcodes},  // the first barcode sets L
        {{"ACGT", "ACG"}, {"AC"}, kBarcodes},           // before the read lengths
        {{"ACGT", "TTTT"}, {"ACGT", "ACG"}, kReads},
        {{"ACGT", "TTTT"}, {"ACGTA"}, kReads},
        {{"", ""}, {"", "A"}, kReads},
    };
    // error_of returns a std::string, so the message is compared by its text and not by its
    // address.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.barcodes, c.reads), c.message);
}

TEST(HammingDemultiplex, RowsForTiesCaseLengthsAndWrapAround) {
    // near_tail differs from tail only in its last byte, at index 29, and from a30 in seven bytes.
    // A comparison that stopped after 21 positions would see three equal texts and give a30 for
    // both reads.
    const std::string a30(30, 'A');
    const std::string tail = std::string(22, 'A') + std::string(8, 'C');
    const std::string near_tail = std::string(22, 'A') + std::string(7, 'C') + "A";
    // Each case is worked out by hand. With cost 2147483648, read AGGA differs from AGGT once,
    // which gives 2147483648, and from ACGT twice, which wraps to 0, so ACGT wins.
    const struct {
        unsigned int cost_sub;
        Texts barcodes, reads;
        Rows rows;
    } cases[] = {
        // Ties go to the earliest barcode.
        {1, {"AAAA", "CCCC", "AAAA"}, {"AAAA", "AACC", "GGGG"},
         {{"AAAA", 0}, {"AAAA", 2}, {"AAAA", 4}}},
        // Bytes, not bases: lower case differs from upper case.
        {3, {"ACGT", "TTTT"}, {"acgt", "ACGt"}, {{"ACGT", 12}, {"ACGT", 3}}},
        {0, {"CCCC", "AAAA"}, {"AAAA", "GGGG"}, {{"CCCC", 0}, {"CCCC", 0}}},
        {1, {"", ""}, {"", ""}, {{"", 0}, {"", 0}}},
        // Positions past 21 count like any other.
        {1, {a30, tail}, {near_tail, a30}, {{tail, 1}, {a30, 0}}},
        // Word boundaries of the eight-byte comparison.
        {1, {"ACGTACGT", "ACGTACGA"}, {"ACGTACGA"}, {{"ACGTACGA", 0}}},
        {1, {"ACGTACGTA", "ACGTACGTC"}, {"ACGTACGTC", "TCGTACGTA"},
         {{"ACGTACGTC", 0}, {"ACGTACGTA", 1}}},
        // Nothing is strictly below the start value: no barcode is chosen.
        {4294967295u, {"A", "C"}, {"G"}, {{"", 4294967295.0}}},
        // Sums wrap modulo 2^32: two mismatches at 4294967295 give 4294967294 ...
        {4294967295u, {"AA", "CA"}, {"CC"}, {{"AA", 4294967294.0}}},
        // ... and at 2^31 two mismatches beat one.
        {2147483648u, {"AGGT", "ACGT"}, {"AGGA"}, {{"ACGT", 0}}},
        {2147483648u, {"AAA", "CCC"}, {"ACC"}, {{"AAA", 0}}},
        // One row per read, in order, repeats included.
        {1, {"AC", "GT"}, {"GT", "AC", "GT", "GA"},
         {{"GT", 0}, {"AC", 0}, {"GT", 0}, {"GT", 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(demultiplex(c.cost_sub, c.barcodes, c.reads), c.rows)
            << "first barcode " << c.barcodes[0] << ", cost " << c.cost_sub;
    }
}

TEST(HammingDemultiplex, AgreesWithSequenceDistanceOnShortDnaTexts) {
    // The seed is fixed, but the standard leaves the algorithm of uniform_int_distribution to the
    // library, so a trial number from a failure message repeats only with the same standard
    // library.
    std::mt19937 rng(20240611u);
    const char bases[] = "ACGT";
    const unsigned int costs[] = {1, 2, 7, 2147483648u, 4294967295u};
    // Both ends are included, so index ranges must end at size minus one.
    auto uniform = [&rng](std::size_t lo, std::size_t hi) {
        return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
    };
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t length = uniform(0, 21);
        const unsigned int cost_sub = costs[uniform(0, 4)];
        auto random_text = [&] {
            std::string text(length, 'A');
            for (char& ch : text) ch = bases[uniform(0, 3)];
            return text;
        };
        Texts barcodes(uniform(2, 8));
        for (std::string& b : barcodes) b = random_text();
        Texts reads(uniform(1, 12));
        for (std::string& r : reads) {
            // Mostly a barcode with a few changes, so that near hits and ties occur.
            r = uniform(0, 3) == 0 ? random_text() : barcodes[uniform(0, barcodes.size() - 1)];
            // A change may write the letter that was there already, so the read ends up with at
            // most three differences. The test on length keeps length - 1 from wrapping for empty
            // texts.
            for (std::size_t k = uniform(0, 3); k > 0 && length > 0; --k)
                r[uniform(0, length - 1)] = bases[uniform(0, 3)];
        }
        HammingDistance metric(cost_sub);
        Rows expected;
        for (const std::string& r : reads) {
            // The text stays empty until some distance is strictly below the start value. With
            // cost 4294967295 a single mismatch equals the start value, so a read one mismatch
            // away from every barcode expects an empty text at 4294967295.
            std::string best_text;
            unsigned int best = 4294967295u;
            for (const std::string& b : barcodes) {
                const unsigned int d = metric.distance(Sequence(r), Sequence(b));
                if (d < best) {
                    best = d;
                    best_text = b;
                }
            }
            expected.emplace_back(best_text, best);
        }
        ASSERT_EQ(rows_of(metric.demultiplex(barcodes, reads)), expected) << "trial " << trial;
    }
}

TEST(HammingDemultiplex, CountsDifferingBytesOfAnyValue) {
    // Bytes with and without the high bit, at every offset within a word.
    std::mt19937 rng(7u);
    // Zero is left out because a chosen barcode with a nul byte raises an error, which has its own
    // test below.
    std::uniform_int_distribution<int> byte(1, 255);
    // Several of these differ in a single bit, such as 'A' and 'a', or '\x7f' and '\xff' in the
    // high bit. They show up a word-wise count that drops a bit or carries it into the next byte.
    const char pool[] = {'A', 'a', '\x01', '\x7f', '\x80', '\xff', '\xfe', 'T'};
    for (std::size_t length = 0; length <= 40; ++length) {
        Texts barcodes(3, std::string(length, 'A'));
        for (std::string& b : barcodes)
            for (char& ch : b) ch = pool[byte(rng) % 8];
        Texts reads(6, std::string(length, 'A'));
        for (std::string& r : reads)
            for (char& ch : r) ch = static_cast<char>(byte(rng));
        // Random bytes would rarely equal a barcode, so one read is made an exact match to cover
        // distance 0 at each length.
        reads[0] = barcodes[2];
        Rows expected;
        for (const std::string& r : reads) {
            std::size_t best_index = 0;
            unsigned int best = 4294967295u;
            // The largest possible distance is 40 * 5 = 200, far below the start value, so the
            // first barcode replaces it at once and best_index 0 does not stand for "none" here.
            for (std::size_t b = 0; b < barcodes.size(); ++b) {
                unsigned int d = 0;
                for (std::size_t i = 0; i < length; ++i) d += r[i] != barcodes[b][i] ? 5u : 0u;
                if (d < best) {
                    best = d;
                    best_index = b;
                }
            }
            expected.emplace_back(barcodes[best_index], best);
        }
        ASSERT_EQ(demultiplex(5, barcodes, reads), expected) << "length " << length;
    }
}

TEST(HammingDemultiplex, ChosenBarcodeMustFitAnRString) {
    // The explicit length keeps the bytes after the nul. Without it the string would end at "AC",
    // and the calls below would fail on the barcode lengths instead.
    const std::string nul("AC\0T", 4);
    // Never chosen: no harm done.
    EXPECT_EQ(demultiplex(1, {"ACGT", nul}, {"ACGT"}), (Rows{{"ACGT", 0}}));
    // The first read picks ACGT at distance 1, since the other barcode is 2 away. The second read
    // equals the barcode with the nul, so that one is chosen and has to be turned into an R
    // string.
    EXPECT_EQ(error_of({"ACGT", nul}, {"ACGA", nul}),
              "A barcode with an embedded nul byte cannot be returned as an R string.");
}
