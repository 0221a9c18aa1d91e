// The native demultiplexing entry: it agrees with demultiplex and with a
// plain scan (runner-up included) for every metric, shares one demultiplexer
// between threads, stops through its interrupt policy and raises its errors
// as korvanix::Error.
#include <Korvanix.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../core/threaded.h"
#include "edit_reference.h"

// Found by argument-dependent lookup.
namespace korvanix {
// std::vector's comparison calls this from inside namespace std, where an operator declared in the
// tests' unnamed namespace would not be found. The runner-up takes part, so a wrong one fails the
// vector comparisons below.
inline bool operator==(const Assignment& a, const Assignment& b) {
    return a.barcode == b.barcode && a.distance == b.distance && a.runner_up == b.runner_up;
}
// Lets gtest print the three values in a failure message instead of the raw bytes of the object.
inline std::ostream& operator<<(std::ostream& os, const Assignment& a) {
    return os << "{" << static_cast<long long>(a.barcode) << ", " << a.distance << ", "
              << a.runner_up << "}";
}
}  // namespace korvanix

namespace {

using Texts = std::vector<std::string>;
using korvanix::Assignment;
using ByteDistance = std::function<uint32_t(const std::string& barcode, const std::string& read)>;

// Every barcode measured: the earliest strictly below the start value wins,
// the runner-up is the smallest distance of any other barcode, capped.
std::vector<Assignment> plain_scan(const Texts& barcodes, const Texts& reads, uint32_t start,
                                   const ByteDistance& d) {
    std::vector<Assignment> out;
    for (const std::string& read : reads) {
        std::vector<uint32_t> all;
        for (const std::string& barcode : barcodes) all.push_back(d(barcode, read));
        // Distance and runner-up both begin at the start value, which caps them: a barcode at or
        // above it is neither chosen nor reported as runner-up.
        Assignment a{korvanix::kNoBarcode, start, start};
        for (std::size_t b = 0; b < all.size(); ++b)
            if (all[b] < a.distance) {
                a.distance = all[b];
                a.barcode = b;
            }
        // The winner is known only after the first pass, so the runner-up needs a second one. Only
        // the winner's index is left out, not its text: with barcodes ACGT, TTTT, ACGT and read
        // ACGT the third still counts, giving distance 0 and runner-up 0.
        for (std::size_t b = 0; b < all.size(); ++b)
            if (b != a.barcode && all[b] < a.runner_up) a.runner_up = all[b];
        out.push_back(a);
    }
    return out;
}

// Runs all reads as one range on the calling thread. The output must be sized beforehand, because
// the demultiplexer gets only a pointer to its first element.
std::vector<Assignment> assign(const korvanix::Demultiplexer& demux, const Texts& reads) {
    std::vector<Assignment> out(reads.size());
    korvanix::NoInterrupt none;
    demux.assign(reads, 0, reads.size(), out.data(), none);
    return out;
}

// Puts assignments into the form of demultiplex's rows, with an empty text where no barcode was
// chosen. The runner-up is dropped because those rows have no place for it.
std::vector<edit_reference::Row> rows_of(const Texts& barcodes,
                                         const std::vector<Assignment>& out) {
    std::vector<edit_reference::Row> rows;
    for (const Assignment& a : out)
        rows.push_back({a.barcode == korvanix::kNoBarcode ? "" : barcodes[a.barcode],
                        static_cast<double>(a.distance)});
    return rows;
}

// Walks the barcode's length only, so the read must be at least as long. The unsigned sum wraps
// modulo 2^32, which the cases with huge costs rely on.
uint32_t hamming_bytes(const std::string& barcode, const std::string& read, uint32_t s) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < barcode.size(); ++i) sum += barcode[i] != read[i] ? s : 0u;
    return sum;
}

// One metric as the tests see it: its name, whether reads must have the
// barcodes' length, its start value, and its byte-wise reference distance.
struct Metric {
    // Passed to create_distance_func, and compared with "phaseshift" where that metric needs other
    // letters or is skipped.
    std::string name;
    // When false, random_input also lengthens and shortens reads. Setting it to false for hamming
    // or phaseshift would make their demultiplexers raise on the read length.
    bool equal_lengths;
    // The value that a distance must be strictly below for its barcode to be chosen. It is a
    // function because seqlev's depends on the barcode length.
    std::function<uint32_t(std::size_t length)> start;
    // Takes the substitution cost and then the indel cost, and returns the distance for that pair
    // of costs.
    std::function<ByteDistance(uint32_t s, uint32_t g)> reference;
};

// Built on the first call and kept until the program ends, so references to its entries stay
// valid. The order matters: AFlagStopsTheWork takes entry 0 as hamming.
const std::vector<Metric>& metrics() {
    static const std::vector<Metric> all = {
        {"hamming", true, [](std::size_t) { return 4294967295u; },
         [](uint32_t s, uint32_t) {
             // The cost is captured by value because the returned function outlives the call that
             // made it. A captured reference would dangle.
             return ByteDistance(
                 [s](const std::string& b, const std::string& r) { return hamming_bytes(b, r, s); });
         }},
        {"levenshtein", false, [](std::size_t) { return 4294967295u; },
         [](uint32_t s, uint32_t g) {
             return ByteDistance([s, g](const std::string& b, const std::string& r) {
                 return edit_reference::lev(edit_reference::bytes(b), edit_reference::bytes(r), s,
                                            g);
             });
         }},
        {"seqlev", false, [](std::size_t length) { return static_cast<uint32_t>(length + 1); },
         [](uint32_t s, uint32_t g) {
             return ByteDistance([s, g](const std::string& b, const std::string& r) {
                 return edit_reference::seqlev(edit_reference::bytes(b), edit_reference::bytes(r),
                                               s, g);
             });
         }},
        // Read first, barcode second, as the demultiplexer measures.
        {"phaseshift", true, [](std::size_t) { return 4294967295u; },
         [](uint32_t s, uint32_t g) {
             // This reference is the library's own distance, not an independent one, so for
             // phaseshift the comparison checks the choice of barcode and runner-up rather than
             // the distance itself.
             return ByteDistance([s, g](const std::string& b, const std::string& r) {
                 return PhaseshiftDist::static_distance(Sequence(r), Sequence(b), s, g);
             });
         }},
    };
    return all;
}

// Barcodes of one length and reads that are mostly barcodes with a few
// changes (so that ties and near ties occur), for edit metrics also of other
// lengths.
struct Input {
    Texts barcodes, reads;
};
Input random_input(std::mt19937& rng, const Metric& metric, std::size_t length,
                   std::size_t count, std::size_t reads) {
    // Phaseshift's reference reads the texts through Sequence while the others compare bytes, so
    // only the others get the lower case letter.
    const std::string letters = metric.name == "phaseshift" ? "ACGTN" : "ACGTNa";
    // The upper end is included, so pick(size - 1) selects an index and the size must not be zero.
    auto pick = [&](std::size_t hi) { return std::uniform_int_distribution<std::size_t>(0, hi)(rng); };
    Input in;
    // From the second barcode on, about one in five copies an earlier one. These exact ties check
    // that the earliest wins and that its copy becomes the runner-up.
    for (std::size_t b = 0; b < count; ++b)
        in.barcodes.push_back(pick(4) == 0 && b > 0 ? in.barcodes[pick(b - 1)]
                                                    : edit_reference::random_text(rng, length, letters));
    for (std::size_t r = 0; r < reads; ++r) {
        std::string read = pick(3) == 0 ? edit_reference::random_text(rng, length, letters)
                                        : in.barcodes[pick(count - 1)];
        for (std::size_t k = pick(3); k > 0 && !read.empty(); --k)
            read[pick(read.size() - 1)] = letters[pick(letters.size() - 1)];
        // About a third of the reads change length, half of them growing by 1 to 4 letters and
        // half losing as many. The std::min stops the subtraction from wrapping when a read is
        // shorter than the cut.
        if (!metric.equal_lengths && pick(2) == 0) {
            if (pick(1) == 0)
                read += edit_reference::random_text(rng, pick(3) + 1, letters);
            else
                read.resize(read.size() - std::min(read.size(), pick(3) + 1));
        }
        in.reads.push_back(read);
    }
    return in;
}

using korvanix_test::error_of;

}  // namespace

TEST(Demultiplexer, AgreesWithDemultiplexAndAPlainScan) {
    std::mt19937 rng(20261221u);
    // Lengths around every layout boundary: the lanes (15), the word (63),
    // the phaseshift words (21); counts around blocks of 8 and 16.
    const std::size_t lengths[] = {0, 1, 2, 5, 8, 15, 16, 21, 22, 40, 63, 64, 70};
    const std::size_t counts[] = {2, 3, 8, 9, 16, 17, 33};
    for (const Metric& metric : metrics()) {
        for (const edit_reference::Costs& c : edit_reference::cost_cases()) {
            // A phaseshift trial that is skipped is not drawn again, so that metric may get fewer
            // than six. The limit is computed in 64 bits: costs 2147483648 and 1 at length 9 give
            // 19327352841, while a 32-bit product could not exceed 4294967295 at all.
            for (int trial = 0; trial < 6; ++trial) {
                // The moduli 13 and 7 are the sizes of the two arrays. They must change with them,
                // or added entries would not be drawn.
                const std::size_t length = lengths[rng() % 13];
                const std::size_t count = counts[rng() % 7];
                // Long phaseshift pairs whose sums wrap take the search:
                // slow, and it may give up.
                if (metric.name == "phaseshift" &&
                    (length > 22 ||
                     (length > 8 && (uint64_t(c.sub) + c.indel) * length > 4294967295u)))
                    continue;
                const Input in = random_input(rng, metric, length, count, 12);
                const boost::shared_ptr<Distance> d =
                    create_distance_func(metric.name, c.sub, c.indel);
                const std::unique_ptr<korvanix::Demultiplexer> demux = d->demultiplexer(in.barcodes);
                ASSERT_EQ(demux->barcode_count(), count);
                ASSERT_EQ(demux->start_value(), metric.start(length));
                const std::vector<Assignment> got = assign(*demux, in.reads);
                const std::vector<Assignment> expected = plain_scan(
                    in.barcodes, in.reads, metric.start(length), metric.reference(c.sub, c.indel));
                ASSERT_EQ(got, expected) << metric.name << " costs " << c.sub << "/" << c.indel
                                         << " length " << length << " count " << count;
                // demultiplex is a second way to the same answer, so its frame must agree as well.
                // The runner-up is checked only against the plain scan above.
                ASSERT_EQ(edit_reference::rows_of(d->demultiplex(in.barcodes, in.reads)),
                          rows_of(in.barcodes, got))
                    << metric.name;
            }
        }
    }
}

// In the first two cases the same barcodes stand in opposite order. In the second the scan meets
// distances 4, 1 and 0, so when AAAA takes the lead at the end, the former best 1 has to move into
// the runner-up.
TEST(Demultiplexer, RunnerUpShowsTiesAndNearTies) {
    const struct {
        const char* metric;
        unsigned int cost;
        Texts barcodes;
        std::string read;
        // Holds the barcode's index, its distance and the runner-up, in that order.
        Assignment expected;
    } cases[] = {
        {"hamming", 1, {"AAAA", "AAAT", "TTTT"}, "AAAA", {0, 0, 1}},
        {"hamming", 1, {"TTTT", "AAAT", "AAAA"}, "AAAA", {2, 0, 1}},
        {"hamming", 1, {"ACGT", "TTTT", "ACGT"}, "ACGT", {0, 0, 0}},  // a tie
        // Sums wrap: two mismatches beat one, and the one is at the cap.
        {"hamming", 4294967295u, {"AC", "GT"}, "AA", {1, 4294967294u, 4294967295u}},
        {"levenshtein", 1, {"ACGT", "ACGA", "TTTT"}, "ACGT", {0, 0, 1}},
        {"seqlev", 3, {"AAAA", "TTTT"}, "GGGG", {korvanix::kNoBarcode, 5, 5}},  // none within L
        {"seqlev", 3, {"ACGT", "TTTT"}, "ACGT", {0, 0, 5}},  // the other capped at L + 1
        {"seqlev", 1, {"ACGT", "TTTT"}, "ACGA", {0, 1, 4}},
        {"phaseshift", 1, {"ACGT", "CGTA", "GGGG"}, "ACGT", {0, 0, 1}},
    };
    for (const auto& c : cases) {
        // The one cost serves as both substitution and indel cost.
        const boost::shared_ptr<Distance> d = create_distance_func(c.metric, c.cost, c.cost);
        // The demultiplexer is a temporary that lives until the end of the whole expression, which
        // is long enough for assign to copy its results out.
        EXPECT_EQ(assign(*d->demultiplexer(c.barcodes), {c.read}), std::vector<Assignment>{c.expected})
            << c.metric << " " << c.read;
    }
}

// Reads split over threads, each on its own range and its own part of the
// output, give what one thread gives.
TEST(Demultiplexer, ThreadsOnDisjointRangesMatchOneThread) {
    std::mt19937 rng(77u);
    for (const Metric& metric : metrics()) {
        const boost::shared_ptr<Distance> d = create_distance_func(metric.name, 1, 1);
        const Input in = random_input(rng, metric, 12, 40, 3000);
        // One object serves all the threads. They reach it through a const reference, and its
        // results must not depend on which reads another thread is handling.
        const std::unique_ptr<korvanix::Demultiplexer> demux = d->demultiplexer(in.barcodes);
        const std::vector<Assignment> one = assign(*demux, in.reads);
        // The flag stays false, so the threads have to run to the end.
        const std::atomic<bool> stop(false);
        EXPECT_EQ(assign_on_threads(*demux, in.reads, 5, stop), one) << metric.name;
    }
}

// The flag is up before the work starts, so the result does not hang on timing. The input has to
// be large enough for the policy to be asked at least once before the reads run out.
TEST(Demultiplexer, AFlagStopsTheWork) {
    std::mt19937 rng(5u);
    // Needs the hamming entry, since reads of other lengths would make HammingDistance raise a
    // different error than Interrupted.
    const Metric& hamming = metrics()[0];
    const Input in = random_input(rng, hamming, 20, 100, 2000);  // about 8 million units
    HammingDistance metric(1);
    const std::unique_ptr<korvanix::Demultiplexer> demux = metric.demultiplexer(in.barcodes);
    std::vector<Assignment> out(in.reads.size());
    std::atomic<bool> stop(true);
    korvanix::FlagInterrupt interrupt(stop);
    EXPECT_THROW(demux->assign(in.reads, 0, in.reads.size(), out.data(), interrupt),
                 korvanix::Interrupted);
}

// Errors come at two moments: the number and lengths of the barcodes are checked when the
// demultiplexer is made, the length of a read only when assign reaches it.
TEST(Demultiplexer, ChecksBarcodesWhenMadeAndRaisesReadErrorsNatively) {
    // The text mentions reads although none are known yet, because it is the same message that
    // demultiplex gives.
    const std::string too_few = "At least one read and two barcodes need to be provided";
    const struct {
        const char* metric;
        Texts barcodes;
        std::string message;
    } made[] = {
        {"hamming", {"ACGT"}, too_few},
        {"seqlev", {}, too_few},
        {"phaseshift", {"AC", "A"}, "Length of all barcodes must be equal. (At the moment)."},
        {"levenshtein", {"AC", "A", "A"}, "Length of all barcodes must be equal. (At the moment)."},
        {"hamming", {"AC", "A"}, "Length of all barcodes must be equal."},
    };
    for (const auto& c : made) {
        const boost::shared_ptr<Distance> d = create_distance_func(c.metric, 1, 1);
        EXPECT_EQ(error_of([&] { d->demultiplexer(c.barcodes); }), c.message) << c.metric;
    }
    // Levenshtein and seqlev are absent because they accept reads of any length.
    const struct {
        const char* metric;
        std::string message;
    } read_errors[] = {
        {"hamming", "Length of all reads must be equal to barcode length."},
        {"phaseshift", "Lengths of both sequences need to be equal."},
    };
    for (const auto& c : read_errors) {
        const boost::shared_ptr<Distance> d = create_distance_func(c.metric, 1, 1);
        const std::unique_ptr<korvanix::Demultiplexer> demux = d->demultiplexer({"ACGT", "TTTT"});
        std::vector<Assignment> out(2);
        korvanix::NoInterrupt none;
        // The good read comes first, so the error on the second shows whether results already
        // written survive it.
        const Texts reads = {"ACGT", "ACG"};
        try {
            demux->assign(reads, 0, 2, out.data(), none);
            // Reached only when assign returns normally. An exception of a type other than
            // korvanix::Error is not caught here and fails the test too.
            ADD_FAILURE() << c.metric << ": no error";
        } catch (const korvanix::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.metric;
            // The read before the error is done.
            EXPECT_EQ(out[0].barcode, 0u) << c.metric;
            EXPECT_EQ(out[0].distance, 0u) << c.metric;
        }
    }
}

// The cache's demultiplexer must give the wrapped metric's results without passing through the
// memo, which memo_size makes visible.
TEST(Demultiplexer, CacheDistanceHandsOutTheWrappedMetricsAndLeavesItsMemo) {
    const boost::shared_ptr<Distance> inner(new LevenshteinDistance(1, 1));
    CacheDistance cache(inner);
    const Texts barcodes = {"ACGT", "ACCT", "TTTT"};
    const Texts reads = {"ACGT", "ACT", "GGGG"};
    EXPECT_EQ(assign(*cache.demultiplexer(barcodes), reads),
              assign(*inner->demultiplexer(barcodes), reads));
    EXPECT_EQ(cache.memo_size(), 0u);
    cache.distance(Sequence("AC"), Sequence("GT"));
    // The reversed pair is asked on purpose: entries are kept per ordered pair, so the two calls
    // make two entries.
    cache.distance(Sequence("GT"), Sequence("AC"));
    cache.distance(Sequence("AC"), Sequence("AC"));  // equal: never stored
    EXPECT_EQ(cache.memo_size(), 2u);

    // The extra parentheses make this an object. Without them the line would declare a function
    // named empty.
    CacheDistance empty((boost::shared_ptr<Distance>()));
    // The empty handle is noticed when the demultiplexer is requested, before any read is
    // assigned.
    EXPECT_EQ(error_of([&] { empty.demultiplexer(barcodes); }), "CacheDistance wraps no metric.");
}

// A subclass that redefines the distance: both demultiplex and its
// demultiplexer must ask it rather than take the plain metric's fast path.
class ReversedPhaseshift : public PhaseshiftDist {
public:
    ReversedPhaseshift() : PhaseshiftDist(1, 1) {}
    // Turns nearest into furthest. With costs of 1 and barcodes of four letters the distance stays
    // far below 100, so the subtraction does not wrap.
    unsigned int distance(const Sequence& first, const Sequence& second) override {
        return 100u - PhaseshiftDist::distance(first, second);
    }
};

// For read ACGT the exact match measures 100 under the subclass, the largest value there is. If
// the override were bypassed, barcode 0 would win at distance 0, as the plain metric shows first.
TEST(Demultiplexer, PhaseshiftSubclassDistanceIsHonoured) {
    ReversedPhaseshift metric;
    const Texts barcodes = {"ACGT", "TTTT", "ACGA"};
    const Texts reads = {"ACGT", "TTTT"};
    // Plain: ACGT -> ACGT at 0; reversed: the furthest barcode wins.
    PhaseshiftDist plain(1, 1);
    EXPECT_EQ(assign(*plain.demultiplexer(barcodes), {"ACGT"}),
              (std::vector<Assignment>{{0, 0, 1}}));
    const std::vector<Assignment> got = assign(*metric.demultiplexer(barcodes), reads);
    // The expected values call the overridden distance with the read first and the barcode second,
    // the order that the demultiplexer uses.
    const std::vector<Assignment> expected =
        plain_scan(barcodes, reads, 4294967295u, [&](const std::string& b, const std::string& r) {
            return metric.distance(Sequence(r), Sequence(b));
        });
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got[0].barcode, 1u);
    EXPECT_EQ(edit_reference::rows_of(metric.demultiplex(barcodes, reads)),
              rows_of(barcodes, got));
}

// Sets of a few thousand barcodes go through the barcode trie: short
// barcodes over six letters give many duplicates and ties; costs whose sums
// wrap send the reads back to the scan.
TEST(Demultiplexer, LargeSetsThroughTheTrieAgreeWithAPlainScan) {
    std::mt19937 rng(4242u);
    const std::size_t lengths[] = {0, 3, 6, 10, 16};
    for (const Metric& metric : metrics()) {
        if (metric.name == "phaseshift") continue;
        for (const edit_reference::Costs& c : edit_reference::cost_cases()) {
            const std::size_t length = lengths[rng() % 5];
            // Between 4000 and 5999 barcodes. At length 3 six letters allow only 216 texts, so
            // most are repeats, and at length 0 all are equal. Ten reads keep the plain scan,
            // which measures each pair, affordable.
            const Input in = random_input(rng, metric, length, 4000 + rng() % 2000, 10);
            const boost::shared_ptr<Distance> d = create_distance_func(metric.name, c.sub, c.indel);
            const std::unique_ptr<korvanix::Demultiplexer> demux = d->demultiplexer(in.barcodes);
            const std::vector<Assignment> got = assign(*demux, in.reads);
            const std::vector<Assignment> expected = plain_scan(
                in.barcodes, in.reads, metric.start(length), metric.reference(c.sub, c.indel));
            ASSERT_EQ(got, expected) << metric.name << " costs " << c.sub << "/" << c.indel
                                     << " length " << length;
            // Without the runner-up: the same nearest barcode and distance.
            std::vector<Assignment> nearest(in.reads.size());
            korvanix::NoInterrupt none;
            demux->assign_nearest(in.reads, 0, in.reads.size(), nearest.data(), none);
            // The runner-up is not compared, because assign_nearest is not asked for one.
            for (std::size_t r = 0; r < nearest.size(); ++r) {
                ASSERT_EQ(nearest[r].barcode, expected[r].barcode) << metric.name << " read " << r;
                ASSERT_EQ(nearest[r].distance, expected[r].distance) << metric.name << " read " << r;
            }
            ASSERT_EQ(edit_reference::rows_of(d->demultiplex(in.barcodes, in.reads)),
                      rows_of(in.barcodes, got))
                << metric.name;
        }
    }
}

// Starts its threads by hand and calls assign on each range directly, with 5000 barcodes. An
// exception leaving a thread would end the program, so the input must hold no read that a metric
// refuses.
TEST(Demultiplexer, TrieOnThreadsMatchesOneThread) {
    std::mt19937 rng(78u);
    for (const Metric& metric : metrics()) {
        if (metric.name == "phaseshift") continue;
        const boost::shared_ptr<Distance> d = create_distance_func(metric.name, 1, 1);
        const Input in = random_input(rng, metric, 12, 5000, 400);
        const std::unique_ptr<korvanix::Demultiplexer> demux = d->demultiplexer(in.barcodes);
        const std::vector<Assignment> one = assign(*demux, in.reads);
        std::vector<Assignment> many(in.reads.size());
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < 4; ++t) {
            // t is copied because the loop changes it while threads are starting. The rest can be
            // captured by reference since the threads are joined before those variables go away.
            threads.emplace_back([&, t] {
                // Multiplying before dividing makes the ranges meet without gaps: 400 reads give
                // 0-100, 100-200, 200-300 and 300-400, and the last one ends at the size even when
                // it is not a multiple of 4.
                const std::size_t begin = in.reads.size() * t / 4;
                const std::size_t end = in.reads.size() * (t + 1) / 4;
                korvanix::NoInterrupt none;
                // The output pointer stands for the first read of the range, not for read 0, so it
                // is moved by begin. Each thread then writes only its own elements, and no lock is
                // needed.
                demux->assign(in.reads, begin, end, many.data() + begin, none);
            });
        }
        // Joining has to come before the comparison, which reads what the threads wrote, and
        // destroying a thread that is still joinable would end the program.
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(many, one) << metric.name;
    }
}
