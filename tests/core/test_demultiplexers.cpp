// The native demultiplexers without R: a plain scan decides every
// assignment (runner-up included), threads sharing one demultiplexer give
// what one thread gives, and a flag set by another thread stops the work.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../src/core/edit/edit_table.h"
#include "../../src/core/phaseshift/phaseshift.h"
#include "../../src/demultiplex/demultiplexers.h"
#include "../../src/demultiplex/scan.h"
#include "threaded.h"

namespace korvanix {
// Placed in the namespace of Assignment so that argument-dependent lookup finds it from inside
// std::vector's comparison and the test macros. It compares the runner-up too, so whole result
// vectors can be checked with a single ==.
inline bool operator==(const Assignment& a, const Assignment& b) {
    return a.barcode == b.barcode && a.distance == b.distance && a.runner_up == b.runner_up;
}
}  // namespace korvanix

namespace {

using korvanix::Assignment;
using Texts = std::vector<std::string>;
using Measure = std::function<uint32_t(const std::string& barcode, const std::string& read)>;

std::string random_text(std::mt19937& rng, std::size_t length) {
    std::string text(length, 'A');
    for (char& c : text) c = "ACGTN"[rng() % 5];
    return text;
}

// One measure under test: `make` builds the demultiplexer, `measure` gives the plain distance of
// one pair, and `start` is the value a distance must be strictly below to count. The costs inside
// `make` and `measure` have to agree.
struct Case {
    const char* name;
    std::function<std::unique_ptr<korvanix::Demultiplexer>(const Texts&)> make;
    Measure measure;
    uint32_t start;
};

// The reading of the table is a template argument, so the run-time flag picks between two
// instantiations. Bytes are compared as they are, which makes N an ordinary letter that equals
// only N.
uint32_t lev_bytes(const std::string& row, const std::string& col, bool seqlev) {
    korvanix::EditTable table;
    table.reset(row.size(), col.size(), 1, 1);
    const auto code = [&](uint64_t i) { return row[i]; };
    return seqlev ? table.fill<korvanix::EditResult::SequenceLevenshtein, false>(code, col.data())
                  : table.fill<korvanix::EditResult::Levenshtein, false>(code, col.data());
}

// `length` matters only to seqlev, whose search starts at length + 1. With unit costs and texts of
// one length no distance exceeds `length`, so with length 10 the start is 11 and every barcode can
// still win.
std::vector<Case> cases(std::size_t length) {
    return {
        {"hamming", [](const Texts& b) { return korvanix::hamming_demultiplexer(b, 1); },
         [](const std::string& b, const std::string& r) {
             uint32_t d = 0;
             // Runs over the barcode's length, so the read must be at least as long; random_input
             // gives both the same length.
             for (std::size_t i = 0; i < b.size(); ++i) d += b[i] != r[i];
             return d;
         },
         korvanix::kNoDistance},
        {"levenshtein",
         [](const Texts& b) {
             return korvanix::edit_demultiplexer<korvanix::EditResult::Levenshtein>(b, 1, 1);
         },
         [](const std::string& b, const std::string& r) { return lev_bytes(b, r, false); },
         korvanix::kNoDistance},
        {"seqlev",
         [](const Texts& b) {
             return korvanix::edit_demultiplexer<korvanix::EditResult::SequenceLevenshtein>(b, 1, 1);
         },
         [](const std::string& b, const std::string& r) { return lev_bytes(b, r, true); },
         static_cast<uint32_t>(length + 1)},
        {"phaseshift", [](const Texts& b) { return korvanix::phaseshift_demultiplexer(b, 1, 1); },
         [](const std::string& b, const std::string& r) {
             // The read is the first argument here and the barcode the second, the reverse of the
             // lambda's own order.
             return korvanix::phaseshift_limited(Sequence(r), Sequence(b), korvanix::kNoDistance, 1,
                                                 1);
         },
         korvanix::kNoDistance},
    };
}

// The reference for assign, in two passes over the distances of a read. With distances 3, 1, 1 and
// start 9 the first pass settles on barcode 1 at distance 1, since the equal barcode 2 is not
// strictly less; the second pass skips barcode 1 and finds runner-up 1.
std::vector<Assignment> plain_scan(const Texts& barcodes, const Texts& reads, const Case& c) {
    std::vector<Assignment> out;
    for (const std::string& read : reads) {
        Assignment a{korvanix::kNoBarcode, c.start, c.start};
        std::vector<uint32_t> d;
        for (const std::string& b : barcodes) d.push_back(c.measure(b, read));
        for (std::size_t b = 0; b < d.size(); ++b)
            if (d[b] < a.distance) a = {b, d[b], c.start};
        // Needs the final winner, hence a pass of its own: while the first pass runs, a barcode
        // that leads for now may still become the runner-up. If no distance was below the start,
        // the runner-up stays at the start as well.
        for (std::size_t b = 0; b < d.size(); ++b)
            if (b != a.barcode && d[b] < a.runner_up) a.runner_up = d[b];
        out.push_back(a);
    }
    return out;
}

struct Input {
    Texts barcodes, reads;
};
// Each read is a copy of some barcode with up to two letters redrawn, so its length is the
// barcode's and a near match exists. `length` and `barcodes` must be above 0 because both serve as
// divisors.
Input random_input(std::mt19937& rng, std::size_t length, std::size_t barcodes,
                   std::size_t reads) {
    Input in;
    for (std::size_t b = 0; b < barcodes; ++b) in.barcodes.push_back(random_text(rng, length));
    for (std::size_t r = 0; r < reads; ++r) {
        std::string read = in.barcodes[rng() % barcodes];
        for (std::size_t k = rng() % 3; k > 0; --k) read[rng() % length] = "ACGTN"[rng() % 5];
        in.reads.push_back(read);
    }
    return in;
}

}  // namespace

TEST(Demultiplexers, ThreadsSharingOneDemultiplexerMatchOneThreadAndAPlainScan) {
    std::mt19937 rng(2026u);
    const std::size_t length = 10;
    const Input in = random_input(rng, length, 37, 2400);
    for (const Case& c : cases(length)) {
        const std::unique_ptr<korvanix::Demultiplexer> demux = c.make(in.barcodes);
        std::vector<Assignment> one(in.reads.size());
        korvanix::NoInterrupt none;
        demux->assign(in.reads, 0, in.reads.size(), one.data(), none);
        // The single-thread result is checked against the reference first, so a mismatch further
        // down points to the sharing and not to the measure.
        ASSERT_EQ(one, plain_scan(in.barcodes, in.reads, c)) << c.name;

        // Never set: the workers have to run to their end for the results to be comparable.
        const std::atomic<bool> stop(false);
        EXPECT_TRUE(assign_on_threads(*demux, in.reads, 6, stop) == one) << c.name;
    }
}

TEST(Demultiplexers, ThreadsMatchOneThreadOnEveryMeasurePath) {
    // Each layout a measure picks from the barcodes and costs, so that every
    // one runs on shared barcode data under the thread checker.
    using korvanix::EditResult;
    // Barcode length and costs are what steer the choice of layout, so each path carries its own
    // length and fixes the costs in `make`.
    struct Path {
        const char* name;
        std::size_t length;
        std::function<std::unique_ptr<korvanix::Demultiplexer>(const Texts&)> make;
    };
    // The names are only printed on failure and do not select anything, so a change in how a
    // layout is chosen calls for new lengths or costs here. Lengths 40 and 70 at costs 1/1, for
    // instance, differ in nothing but length. In the first wrapping row two mismatches at cost
    // 4294967295 already sum past 32 bits.
    const std::vector<Path> paths = {
        {"hamming columns", 12, [](const Texts& b) { return korvanix::hamming_demultiplexer(b, 3); }},
        {"hamming columns, wrapping", 12,
         [](const Texts& b) { return korvanix::hamming_demultiplexer(b, 4294967295u); }},
        {"hamming rows", 300, [](const Texts& b) { return korvanix::hamming_demultiplexer(b, 1); }},
        {"levenshtein lanes", 12,
         [](const Texts& b) { return korvanix::edit_demultiplexer<EditResult::Levenshtein>(b, 2, 1); }},
        {"levenshtein word", 40,
         [](const Texts& b) { return korvanix::edit_demultiplexer<EditResult::Levenshtein>(b, 1, 1); }},
        {"levenshtein table", 70,
         [](const Texts& b) { return korvanix::edit_demultiplexer<EditResult::Levenshtein>(b, 1, 1); }},
        {"seqlev table, no shortcut", 12,
         [](const Texts& b) {
             return korvanix::edit_demultiplexer<EditResult::SequenceLevenshtein>(b, 3, 2);
         }},
        {"seqlev table, wrapping", 12,
         [](const Texts& b) {
             return korvanix::edit_demultiplexer<EditResult::SequenceLevenshtein>(b, 1, 4294967295u);
         }},
        {"phaseshift words", 10,
         [](const Texts& b) { return korvanix::phaseshift_demultiplexer(b, 1, 1); }},
        {"phaseshift limited", 30,
         [](const Texts& b) { return korvanix::phaseshift_demultiplexer(b, 2, 1); }},
    };
    std::mt19937 rng(77u);
    for (const Path& path : paths) {
        // Drawn anew for each path, as the barcode length differs. The letters include N, and an N
        // in a barcode rules out the sliced Hamming layout, which leaves the 12-letter rows to the
        // columns.
        const Input in = random_input(rng, path.length, 21, 300);
        const std::unique_ptr<korvanix::Demultiplexer> demux = path.make(in.barcodes);
        std::vector<Assignment> one(in.reads.size());
        korvanix::NoInterrupt none;
        demux->assign(in.reads, 0, in.reads.size(), one.data(), none);
        const std::atomic<bool> stop(false);
        // Compares threads with one thread only; no reference distance is computed in this test.
        EXPECT_TRUE(assign_on_threads(*demux, in.reads, 5, stop) == one) << path.name;
    }
}

// Leaving the runner-up out lets the early stops cut against the best; the
// nearest barcode and its distance must not change.
TEST(Demultiplexers, NearestOnlyKeepsBarcodeAndDistance) {
    std::mt19937 rng(31u);
    const std::size_t length = 14;
    const Input in = random_input(rng, length, 40, 600);
    for (const Case& c : cases(length)) {
        const std::unique_ptr<korvanix::Demultiplexer> demux = c.make(in.barcodes);
        std::vector<Assignment> full(in.reads.size()), fast(in.reads.size());
        korvanix::NoInterrupt none;
        demux->assign(in.reads, 0, in.reads.size(), full.data(), none);
        demux->assign_nearest(in.reads, 0, in.reads.size(), fast.data(), none);
        // The runner-up is left out of the comparison, since assign_nearest does not promise one.
        // Ties still matter: both calls must name the same barcode among equally near ones.
        for (std::size_t r = 0; r < in.reads.size(); ++r) {
            ASSERT_EQ(fast[r].barcode, full[r].barcode) << c.name << " read " << r;
            ASSERT_EQ(fast[r].distance, full[r].distance) << c.name << " read " << r;
        }
    }
}

TEST(Demultiplexers, AFlagSetOnAnotherThreadStopsEveryWorker) {
    std::mt19937 rng(9u);
    // 20000 reads against 200 barcodes make 4 million pairs, about 1.3 million for each worker. A
    // worker that finished before the flag was set would not throw, and the count at the end would
    // fall short.
    const Input in = random_input(rng, 30, 200, 20000);  // far more work than one poll interval
    const std::unique_ptr<korvanix::Demultiplexer> demux =
        korvanix::edit_demultiplexer<korvanix::EditResult::Levenshtein>(in.barcodes, 1, 2);
    std::vector<Assignment> out(in.reads.size());
    std::atomic<bool> stop(false);
    std::atomic<int> stopped(0);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while the threads run; the rest is shared
    // by reference and outlives them, as they are joined below.
    for (std::size_t t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // Adjacent thirds without gap or overlap: 0 to 6666, 6666 to 13333 and 13333 to 20000.
            const std::size_t begin = in.reads.size() * t / 3;
            const std::size_t end = in.reads.size() * (t + 1) / 3;
            korvanix::FlagInterrupt interrupt(stop);
            try {
                // The output pointer moves along with begin, so each worker writes to its own
                // slice of `out` and no lock is needed.
                demux->assign(in.reads, begin, end, out.data() + begin, interrupt);
            } catch (const korvanix::Interrupted&) {
                ++stopped;
            }
        });
    // Set once all workers are launched. One that has not begun its work yet meets the flag at its
    // first poll and is counted too.
    stop.store(true);
    for (std::thread& t : threads) t.join();
    // Read after the joins, so no worker can still be counting; 3 means that none got through its
    // range.
    EXPECT_EQ(stopped.load(), 3);
}

TEST(Demultiplexers, ReadRangeIsChecked) {
    const std::unique_ptr<korvanix::Demultiplexer> demux =
        korvanix::hamming_demultiplexer({"AC", "GT"}, 1);
    const Texts reads = {"AC"};
    Assignment out[1];
    korvanix::NoInterrupt none;
    // The first range ends past the single read, the second begins after its end; both must throw.
    // The range 1 to 1 further down touches the end but holds nothing, and is valid.
    EXPECT_THROW(demux->assign(reads, 1, 2, out, none), korvanix::Error);
    EXPECT_THROW(demux->assign(reads, 1, 0, out, none), korvanix::Error);
    demux->assign(reads, 1, 1, out, none);  // empty: nothing to do
}
