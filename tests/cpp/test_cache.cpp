// The memoising metric, observed through a wrapped metric that records every
// call made to it.
#include <Korvanix.h>
#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Hamming distance with cost 1; raises for sequences of unequal length.
// The set operations and demultiplex answer with values the memo never gives.
class RecordingMetric : public Distance {
public:
    explicit RecordingMetric(bool* destroyed = nullptr) : destroyed(destroyed) {}
    ~RecordingMetric() override {
        if (destroyed) *destroyed = true;
    }

    unsigned int distance(const Sequence& first, const Sequence& second) override {
        asked.emplace_back(first.asString(), second.asString());
        if (first.length() != second.length())
            Rcpp::stop("Lengths of both sequences need to be equal.");
        return HammingDistance::static_distance(first, second, 1);
    }
    unsigned int min_seq_distance(const std::vector<Sequence>&, const Sequence&,
                                  uint64_t) override {
        ++other_calls;
        return 99;
    }
    unsigned int min_set_distance(const std::vector<Sequence>&, uint64_t) override {
        ++other_calls;
        return 99;
    }
    bool is_seq_insertable(const std::vector<Sequence>&, const Sequence&, uint64_t,
                           unsigned int) override {
        ++other_calls;
        return false;
    }
    Rcpp::DataFrame demultiplex(const std::vector<std::string>& barcodes,
                                const std::vector<std::string>& reads) override {
        ++other_calls;
        if (reads.empty()) Rcpp::stop("no reads here");
        last_frame = Rcpp::DataFrame::create(Rcpp::Named("barcode") = barcodes[0],
                                             Rcpp::Named("distance") = 42.0,
                                             Rcpp::Named("stringsAsFactors") = false);
        return last_frame;
    }

    Pairs asked;
    int other_calls = 0;
    Rcpp::DataFrame last_frame;

private:
    bool* destroyed;
};

struct Cached {
    boost::shared_ptr<RecordingMetric> inner{new RecordingMetric};
    CacheDistance cache{inner};
};

const Sequence ACGT("ACGT"), ACGA("ACGA"), TTTT("TTTT"), ACG("ACG");

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(CacheDistance, AsksOncePerOrderedPairAndNeverForEqualSequences) {
    Cached c;
    EXPECT_EQ(c.cache.distance(ACGT, Sequence("ACGT")), 0u);
    EXPECT_EQ(c.cache.distance(ACGT, ACGA), 1u);
    EXPECT_EQ(c.cache.distance(ACGT, ACGA), 1u);  // hit
    EXPECT_EQ(c.cache.distance(ACGA, ACGT), 1u);  // the reversed pair is its own entry
    EXPECT_EQ(c.cache.distance(ACGA, ACGT), 1u);
    EXPECT_EQ(c.cache.distance(ACGT, TTTT), 3u);
    EXPECT_EQ(c.cache.distance(ACGT, ACGA), 1u);
    EXPECT_EQ(c.inner->asked, (Pairs{{"ACGT", "ACGA"}, {"ACGA", "ACGT"}, {"ACGT", "TTTT"}}));
    // Equal packed words but different lengths are different sequences.
    EXPECT_EQ(error_of([&] { c.cache.distance(Sequence("AAA"), Sequence("AAAA")); }),
              "Lengths of both sequences need to be equal.");
}

TEST(CacheDistance, ErrorsAreNotRemembered) {
    Cached c;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(error_of([&] { c.cache.distance(ACGT, ACG); }),
                  "Lengths of both sequences need to be equal.");
    }
    EXPECT_EQ(c.inner->asked.size(), 2u);
    // The memo still works for other pairs.
    EXPECT_EQ(c.cache.distance(ACGT, ACGA), 1u);
    EXPECT_EQ(c.cache.distance(ACGT, ACGA), 1u);
    EXPECT_EQ(c.inner->asked.size(), 3u);
    // An error inside a set operation propagates and is asked again next time.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(error_of([&] { c.cache.min_seq_distance({ACGT, ACGA}, ACG, 3); }),
                  "Lengths of both sequences need to be equal.");
    }
    EXPECT_EQ(c.inner->asked.size(), 5u);
}

TEST(CacheDistance, SetOperationsGoThroughTheMemo) {
    Cached c;
    const std::vector<Sequence> set = {ACGT, ACGA, TTTT};
    EXPECT_EQ(c.cache.min_set_distance(set, 4), 1u);
    const Pairs pairs = {{"ACGT", "ACGA"}, {"ACGT", "TTTT"}, {"ACGA", "TTTT"}};
    EXPECT_EQ(c.inner->asked, pairs);
    // Repeated, and with any seq_length: all from memory.
    EXPECT_EQ(c.cache.min_set_distance(set, 0), 1u);
    EXPECT_EQ(c.cache.min_set_distance(set, 1000), 1u);
    EXPECT_EQ(c.inner->asked, pairs);

    // Member first, candidate second; every member is visited.
    EXPECT_EQ(c.cache.min_seq_distance(set, Sequence("ACTT"), 2), 1u);
    EXPECT_EQ(c.inner->asked.size(), 6u);
    EXPECT_EQ(c.inner->asked[3], std::make_pair(std::string("ACGT"), std::string("ACTT")));
    EXPECT_EQ(c.inner->asked[5], std::make_pair(std::string("TTTT"), std::string("ACTT")));

    // Stops at the first member that is too near: TTTT is not asked.
    c.inner->asked.clear();
    EXPECT_FALSE(c.cache.is_seq_insertable({ACGA, ACGT, TTTT}, Sequence("ACCT"), 0, 2));
    EXPECT_EQ(c.inner->asked, (Pairs{{"ACGA", "ACCT"}, {"ACGT", "ACCT"}}));
    EXPECT_TRUE(c.cache.is_seq_insertable(set, Sequence("GGGG"), 0, 3));
    EXPECT_FALSE(c.cache.is_seq_insertable(set, Sequence("GGGG"), 0, 4));

    // Nothing to measure: the usual answers, no call.
    c.inner->asked.clear();
    EXPECT_EQ(c.cache.min_seq_distance({}, ACGT, 4), 4294967295u);
    EXPECT_EQ(c.cache.min_set_distance({}, 4), 4294967295u);
    EXPECT_EQ(c.cache.min_set_distance({ACGT}, 4), 4294967295u);
    EXPECT_TRUE(c.cache.is_seq_insertable({}, ACGT, 4, 4294967295u));
    EXPECT_TRUE(c.inner->asked.empty());
    EXPECT_EQ(c.inner->other_calls, 0);  // the wrapped set operations are never used
}

TEST(CacheDistance, DemultiplexIsPassedThrough) {
    Cached c;
    const Rcpp::DataFrame frame = c.cache.demultiplex({"AC", "GT"}, {"AA"});
    EXPECT_EQ(static_cast<SEXP>(frame), static_cast<SEXP>(c.inner->last_frame));
    EXPECT_EQ(c.inner->other_calls, 1);
    EXPECT_EQ(error_of([&] { c.cache.demultiplex({"AC", "GT"}, {}); }), "no reads here");
    // The memo is untouched: the next query is a miss.
    c.cache.distance(ACGT, ACGA);
    EXPECT_EQ(c.inner->asked.size(), 1u);

    // Wrapping a real metric gives its very frame and its errors.
    boost::shared_ptr<Distance> hamming(new HammingDistance(1));
    CacheDistance cached(hamming);
    const Rcpp::Function identical("identical");
    const std::vector<std::string> barcodes = {"AAAA", "CCCC"}, reads = {"AACC", "CCCA"};
    EXPECT_TRUE(Rcpp::as<bool>(
        identical(cached.demultiplex(barcodes, reads), hamming->demultiplex(barcodes, reads))));
    EXPECT_EQ(error_of([&] { cached.demultiplex({"AAAA", "CCC"}, reads); }),
              "Length of all barcodes must be equal.");
}

TEST(CacheDistance, HoldsOneShareOfTheWrappedMetric) {
    bool destroyed = false;
    boost::shared_ptr<Distance> metric(new RecordingMetric(&destroyed));
    EXPECT_EQ(metric.use_count(), 1);
    {
        boost::shared_ptr<CacheDistance> cache(new CacheDistance(metric));
        EXPECT_EQ(metric.use_count(), 2);
        boost::shared_ptr<Distance> as_distance = cache;  // stands wherever a Distance does
        EXPECT_EQ(metric.use_count(), 2);
        boost::weak_ptr<Distance> watch = metric;
        metric.reset();  // the last handle other than the cache's own
        EXPECT_FALSE(destroyed);
        EXPECT_EQ(watch.use_count(), 1);
        EXPECT_EQ(as_distance->distance(ACGT, ACGA), 1u);
        cache.reset();
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);

    boost::shared_ptr<Distance> kept(new HammingDistance(1));
    { CacheDistance cache(kept); }
    EXPECT_EQ(kept.use_count(), 1);
}

TEST(CacheDistance, EmptyHandleRaisesInsteadOfDereferencing) {
    CacheDistance cache{boost::shared_ptr<Distance>()};
    const std::string message = "CacheDistance wraps no metric.";
    EXPECT_EQ(cache.distance(ACGT, Sequence("ACGT")), 0u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(error_of([&] { cache.distance(ACGT, ACGA); }), message);
    EXPECT_EQ(error_of([&] { cache.min_set_distance({ACGT, ACGA}, 4); }), message);
    EXPECT_EQ(cache.min_set_distance({ACGT}, 4), 4294967295u);
    EXPECT_EQ(cache.min_seq_distance({}, ACGT, 4), 4294967295u);
    EXPECT_TRUE(cache.is_seq_insertable({ACGT}, ACGT, 4, 0));
    EXPECT_EQ(error_of([&] { cache.demultiplex({"AC", "GT"}, {"AA"}); }), message);
}
