// The word-parallel Hamming paths against plain references: packed sequences
// against a position-by-position loop over at(), and the byte demultiplexer's
// block scan against a byte-by-byte loop, on seeded random inputs.
#include <Korvanix.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>


namespace {

const unsigned int kCosts[] = {0u, 1u, 3u, 195225786u, 195225787u, 2147483648u, 4294967295u};

// cost_sub for every position below the shorter length whose at() differs;
// at() itself gives 0 from position 22 on.
unsigned int reference_distance(const Sequence& a, const Sequence& b, unsigned int cost) {
    const uint64_t n = a.length() < b.length() ? a.length() : b.length();
    unsigned int sum = 0;
    for (uint64_t i = 0; i < n; ++i) {
        if (a.at(i) != b.at(i)) sum += cost;
    }
    return sum;
}

// Random words of codes 0-7 (N and X codes included), random lengths 0-30;
// some from texts, foreign letters included (which give the word 0).
Sequence random_sequence(std::mt19937_64& rng) {
    const uint64_t length = rng() % 31;
    switch (rng() % 4) {
        case 0: {
            // Mostly letters of the alphabet, now and then a foreign one.
            const bool foreign = rng() % 8 == 0;
            std::string text(length, 'A');
            for (char& c : text) c = "AGNXCTZa"[rng() % (foreign ? 8 : 6)];
            return Sequence(text);
        }
        case 1: {  // near another word: few differing codes
            uint64_t word = rng() % 2 ? 0 : ~uint64_t(0);
            for (int k = static_cast<int>(rng() % 4); k > 0; --k) word ^= uint64_t(1) << (rng() % 64);
            return Sequence(word, length);
        }
        default:
            return Sequence(rng(), length);
    }
}

// Positions come from somewhere else than the packed word.
class ShiftedSequence : public Sequence {
public:
    ShiftedSequence(uint64_t value, uint64_t length) : Sequence(value, length) {}
    unsigned int at(uint64_t position) const override { return Sequence::at(position + 1); }
};

}  // namespace

TEST(HammingFast, PackedPathsAgreeWithAtReference) {
    std::mt19937_64 rng(20240612u);
    for (int trial = 0; trial < 400; ++trial) {
        const unsigned int cost = kCosts[rng() % 7];
        HammingDistance metric(cost);
        std::vector<Sequence> set;
        const std::size_t members = trial % 10 == 0 ? 30 + rng() % 20 : rng() % 8;
        for (std::size_t i = 0; i < members; ++i) set.push_back(random_sequence(rng));
        if (members > 3 && rng() % 3 == 0) set[rng() % members] = set[rng() % members];
        const Sequence candidate = random_sequence(rng);
        const std::string what = "trial " + std::to_string(trial) + ", cost " + std::to_string(cost);

        unsigned int min_seq = 4294967295u, min_set = 4294967295u;
        for (std::size_t i = 0; i < members; ++i) {
            const unsigned int d = reference_distance(set[i], candidate, cost);
            ASSERT_EQ(HammingDistance::static_distance(set[i], candidate, cost), d) << what;
            ASSERT_EQ(metric.distance(candidate, set[i]), d) << what;
            if (d < min_seq) min_seq = d;
            for (std::size_t j = i + 1; j < members; ++j) {
                const unsigned int e = reference_distance(set[i], set[j], cost);
                if (e < min_set) min_set = e;
            }
        }
        EXPECT_EQ(metric.min_seq_distance(set, candidate, 12), min_seq) << what;
        EXPECT_EQ(metric.min_set_distance(set, 12), min_set) << what;
        for (unsigned int required : {0u, 1u, min_seq, min_seq + 1u, 4294967295u}) {
            EXPECT_EQ(metric.is_seq_insertable(set, candidate, 12, required), min_seq >= required)
                << what << ", required " << required;
        }
    }
}

TEST(HammingFast, DerivedSequenceIsReadThroughAt) {
    // The word holds AGCTA; the plain sequence reads AGCT, the derived one
    // GCTA (each position one further on).
    const Sequence plain(Sequence::parse("AGCTA"), 4);
    const ShiftedSequence shifted(Sequence::parse("AGCTA"), 4);
    const Sequence gcta("GCTA"), agct("AGCT");
    HammingDistance metric(2);
    EXPECT_EQ(HammingDistance::static_distance(plain, gcta, 2), 8u);
    EXPECT_EQ(HammingDistance::static_distance(shifted, gcta, 2), 0u);
    EXPECT_EQ(HammingDistance::static_distance(gcta, shifted, 2), 0u);
    EXPECT_EQ(metric.distance(agct, shifted), 8u);
    EXPECT_EQ(metric.min_seq_distance({agct, gcta}, shifted, 4), 0u);
    EXPECT_EQ(metric.min_seq_distance({agct, gcta}, plain, 4), 0u);
    EXPECT_EQ(metric.min_seq_distance({agct}, shifted, 4), 8u);
    EXPECT_TRUE(metric.is_seq_insertable({agct}, shifted, 4, 8));
    EXPECT_FALSE(metric.is_seq_insertable({agct}, plain, 4, 1));
    EXPECT_FALSE(metric.is_seq_insertable({gcta}, shifted, 4, 1));
}

TEST(HammingFast, DemultiplexAcrossInterruptChecks) {
    // Enough barcodes that interrupt checks fall inside a read's scan, which
    // then runs in pieces; the rows must not notice.
    std::mt19937_64 rng(5u);
    const struct {
        std::size_t length, barcodes, reads;
        unsigned int cost;
    } cases[] = {{255, 4500, 5, 1}, {12, 45000, 12, 7}, {12, 45000, 4, 2147483648u}};
    for (const auto& c : cases) {
        std::vector<std::string> barcodes(c.barcodes, std::string(c.length, 'A'));
        for (std::string& b : barcodes)
            for (char& ch : b) ch = "ACGT"[rng() % 4];
        std::vector<std::string> reads(c.reads);
        for (std::string& r : reads) {
            r = barcodes[rng() % barcodes.size()];
            for (int k = 0; k < 3; ++k) r[rng() % c.length] = "ACGT"[rng() % 4];
        }
        HammingDistance metric(c.cost);
        const Rcpp::DataFrame frame = metric.demultiplex(barcodes, reads);
        const Rcpp::CharacterVector chosen = frame["barcode"];
        const Rcpp::NumericVector distance = frame["distance"];
        for (std::size_t r = 0; r < reads.size(); ++r) {
            unsigned int best = 4294967295u;
            std::string best_text;
            for (const std::string& b : barcodes) {
                unsigned int d = 0;
                for (std::size_t i = 0; i < c.length; ++i) d += reads[r][i] != b[i] ? c.cost : 0u;
                if (d < best) {
                    best = d;
                    best_text = b;
                }
            }
            EXPECT_EQ(Rcpp::as<std::string>(chosen[r]), best_text) << "length " << c.length;
            EXPECT_EQ(distance[r], static_cast<double>(best)) << "length " << c.length;
        }
    }
}
