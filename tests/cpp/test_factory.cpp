/*
 * Checks create_distance_func, which turns a metric name and two costs into a shared Distance, and
 * distance(), which takes the same name and costs along with two texts. The tests look at the
 * class behind a handle, the error text for unknown names, the order of the costs and the release
 * of memory. For the last, replaced global new and delete operators keep one shared counter, which
 * the leak test reads before and after a call.
 */
#include <Korvanix.h>
#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

#include <cstdlib>
#include <new>
#include <string>

// Every block from the global operator new, in this binary and in the
// library it links, is counted while alive; a leaked metric shows up as a
// block that outlives the call.
namespace {
long live_blocks = 0;
}

// Size 0 becomes 1 because malloc(0) may return null, which would then be reported as bad_alloc.
// The count rises only after malloc succeeds, so a throwing call leaves it unchanged.
void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    ++live_blocks;
    return p;
}
// The array and sized forms forward to the plain ones, so a block is counted once when allocated
// and once when freed.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    // Deleting null is legal and matches no counted block, so it must not lower the counter.
    if (!p) return;
    --live_blocks;
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

const char* const kUnrecognized = "Unrecognized distance metric given.";

// The message of the Rcpp exception that `call` raises, or "" when it returns.
template <typename Call>
std::string rcpp_error(Call call) {
    // Other exception types pass through to the calling test. A name that is accepted yields "",
    // which differs from kUnrecognized and so fails the comparison.
    try {
        call();
    } catch (const Rcpp::exception& e) {
        return e.what();
    }
    return "";
}

// Also true when the object's class derives from Metric, which is why the two Levenshtein classes
// are checked in both directions. A null handle gives false.
template <typename Metric>
bool holds(const boost::shared_ptr<Distance>& handle) {
    return dynamic_cast<Metric*>(handle.get()) != nullptr;
}

}  // namespace

TEST(Factory, BuildsEachMetricByItsExactName) {
    const boost::shared_ptr<Distance> hamming = create_distance_func("hamming", 1, 1);
    const boost::shared_ptr<Distance> seqlev = create_distance_func("seqlev", 1, 1);
    const boost::shared_ptr<Distance> levenshtein = create_distance_func("levenshtein", 1, 1);
    const boost::shared_ptr<Distance> phaseshift = create_distance_func("phaseshift", 1, 1);
    EXPECT_TRUE(holds<HammingDistance>(hamming));
    EXPECT_TRUE(holds<SequenceLevenshteinDistance>(seqlev));
    EXPECT_FALSE(holds<LevenshteinDistance>(seqlev));
    EXPECT_TRUE(holds<LevenshteinDistance>(levenshtein));
    EXPECT_FALSE(holds<SequenceLevenshteinDistance>(levenshtein));
    EXPECT_TRUE(holds<PhaseshiftDist>(phaseshift));
    // A new metric, held by this one handle alone.
    EXPECT_EQ(hamming.use_count(), 1);
    // The first handle is still alive here, so a separately built metric cannot reuse its address.
    EXPECT_NE(create_distance_func("hamming", 1, 1).get(), hamming.get());
}

TEST(Factory, RejectsEveryOtherName) {
    // The explicit length 8 keeps the embedded NUL in the last two names; built from a plain
    // literal they would end there and equal the valid "hamming" and "seqlev".
    const std::string names[] = {"Hamming",      "HAMMING",     " hamming", "hamming ",
                                 "hamming\n",    "hammingg",    "hammin",   "",
                                 "sequencelevenshtein", "phase shift", "Levenshtein", "SEQLEV",
                                 std::string("hamming\0", 8), std::string("seqlev\0x", 8)};
    for (const std::string& name : names) {
        EXPECT_EQ(rcpp_error([&] { create_distance_func(name, 1, 1); }), kUnrecognized)
            << '"' << name << '"';
        EXPECT_EQ(rcpp_error([&] { distance("ACGT", "AGGT", name, 1, 1); }), kUnrecognized)
            << '"' << name << '"';
    }
}

TEST(Factory, HammingTakesCostSubAndIgnoresCostIndel) {
    EXPECT_EQ(create_distance_func("hamming", 3, 1)->distance(Sequence("ACGT"), Sequence("AGGT")),
              3u);
    struct Case {
        std::string a, b;
        unsigned int cost_sub, cost_indel, expected;
    };
    // "ACGT" and "TGCA" differ in four positions, and 4 * 4294967295 modulo 2^32 is 4294967292.
    // Indel costs of 0 and 4294967295 leave the result at 1.
    const Case cases[] = {
        {"ACGT", "AGGT", 1, 1, 1},
        {"ACGT", "AGGT", 3, 1, 3},
        {"ACGT", "AGGT", 1, 0, 1},
        {"ACGT", "AGGT", 1, 4294967295u, 1},
        {"ACGT", "AG", 2, 9, 2},
        {"ACGZ", "AAAA", 1, 1, 0},
        {"ACGT", "TGCA", 4294967295u, 1, 4294967292u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(distance(c.a, c.b, "hamming", c.cost_sub, c.cost_indel), c.expected)
            << c.a << " vs " << c.b << " (" << c.cost_sub << ", " << c.cost_indel << ")";
    }
}

// The edit metrics take cost_sub first and cost_indel second; each pair of
// costs below gives another result when swapped. A metric whose class is not
// built yet reports that, and its case is skipped.
TEST(Factory, EditMetricsTakeCostSubThenCostIndel) {
    struct Case {
        std::string metric, a, b;
        unsigned int cost_sub, cost_indel, expected;
    };
    // For example, dropping the T of "ACGT" is one indel and costs 3; with the costs swapped it
    // would cost 2. The two phaseshift rows are each other's swap.
    const Case cases[] = {
        {"levenshtein", "ACGT", "ACG", 2, 3, 3},
        {"levenshtein", "ACGT", "AGGT", 2, 3, 2},
        {"seqlev", "ACGT", "AGGT", 2, 1, 2},
        {"seqlev", "AC", "CA", 2, 3, 3},
        {"phaseshift", "ACGTAC", "GTACGT", 1, 3, 6},
        {"phaseshift", "ACGTAC", "GTACGT", 3, 1, 2},
    };
    std::string missing;
    for (const Case& c : cases) {
        const std::string what = c.metric + " " + c.a + " vs " + c.b;
        // The try sits inside the loop, so a metric that is not available does not stop the cases
        // after it.
        try {
            EXPECT_EQ(distance(c.a, c.b, c.metric, c.cost_sub, c.cost_indel), c.expected) << what;
            EXPECT_EQ(create_distance_func(c.metric, c.cost_sub, c.cost_indel)
                          ->distance(Sequence(c.a), Sequence(c.b)),
                      c.expected)
                << what;
        } catch (const Rcpp::exception& e) {
            const std::string message = e.what();
            if (message.find("not yet available") == std::string::npos) ADD_FAILURE() << message;
            missing += " " + c.metric;
        }
    }
    if (!missing.empty()) GTEST_SKIP() << "not built yet:" << missing;
}

TEST(Factory, NoMetricOutlivesItsHandleOrACall) {
    boost::weak_ptr<Distance> watch;
    {
        const boost::shared_ptr<Distance> handle = create_distance_func("hamming", 1, 1);
        // A weak_ptr does not keep the metric alive, so it expires once the last handle is gone.
        watch = handle;
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());

    // Once to settle whatever the first raised error sets up, then counted.
    rcpp_error([] { distance("ACGT", "AGGT", "nope", 1, 1); });
    const std::string metrics[] = {"hamming", "seqlev", "levenshtein", "phaseshift", "nope"};
    for (const std::string& metric : metrics) {
        // Read anew for each metric, so blocks kept from earlier rounds do not count against this
        // one.
        const long before = live_blocks;
        rcpp_error([&] { distance("ACGTACGTACGTACGTACGTACGT", "TTTTACGTACGTACGTACGTACGTT", metric,
                                  1, 1); });
        // Read before EXPECT_EQ, whose own allocations would otherwise be counted. By now the
        // string returned by rcpp_error is destroyed, and for "nope" the exception must be gone
        // too.
        const long after = live_blocks;
        EXPECT_EQ(after, before) << metric;
    }
}
