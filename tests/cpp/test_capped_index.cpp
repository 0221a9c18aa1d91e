// Capped demultiplexers: for every metric, cost pair and cap, on the index
// path and on the capped scan, each read gets exactly the plain
// demultiplexer's assignment with the cap applied (assign, and the nearest
// barcode and distance of assign_nearest); one demultiplexer is shared by
// threads; the barcodes and reads are checked as the plain demultiplexer
// checks them.
#include <Korvanix.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../core/error_of.h"
#include "../core/threaded.h"

namespace {

using Texts = std::vector<std::string>;
using korvanix::Assignment;
using korvanix_test::error_of;

constexpr uint32_t kMax = 4294967295u;

// Sets the path of the capped demultiplexers made while it lives.
class ForcedPath {
public:
    explicit ForcedPath(const char* path) {
        if (path != nullptr) setenv("KORVANIX_CAPPED_INDEX", path, 1);
    }
    ~ForcedPath() { unsetenv("KORVANIX_CAPPED_INDEX"); }
};

std::vector<Assignment> run(const korvanix::Demultiplexer& demux, const Texts& reads, bool nearest) {
    std::vector<Assignment> out(reads.size());
    korvanix::NoInterrupt none;
    if (nearest)
        demux.assign_nearest(reads, 0, reads.size(), out.data(), none);
    else
        demux.assign(reads, 0, reads.size(), out.data(), none);
    return out;
}

// The capped demultiplexer of `d` built on the forced path ("scan" or
// "index").
std::unique_ptr<korvanix::Demultiplexer> forced_capped(Distance& d, const Texts& barcodes,
                                                      uint32_t cap, const char* path) {
    const ForcedPath forced(path);
    return d.capped_demultiplexer(barcodes, cap);
}

// Every range [begin, begin + size) of `reads` through the index's assign
// and assign_nearest equals the scan's answers read for read.
void expect_ranges_equal_scan(const korvanix::Demultiplexer& scan,
                              const korvanix::Demultiplexer& index, const Texts& reads,
                              std::initializer_list<std::size_t> begins,
                              const std::vector<std::size_t>& sizes, const std::string& label) {
    korvanix::NoInterrupt none;
    const std::vector<Assignment> want = run(scan, reads, false);
    for (std::size_t begin : begins) {
        for (std::size_t size : sizes) {
            if (begin + size > reads.size()) continue;
            std::vector<Assignment> got(size), near(size);
            index.assign(reads, begin, begin + size, got.data(), none);
            index.assign_nearest(reads, begin, begin + size, near.data(), none);
            for (std::size_t i = 0; i < size; ++i) {
                const Assignment& w = want[begin + i];
                const std::string where = label + " range " + std::to_string(begin) + " + " +
                                          std::to_string(size) + " read " + reads[begin + i];
                ASSERT_EQ(got[i].barcode, w.barcode) << where;
                ASSERT_EQ(got[i].distance, w.distance) << where;
                ASSERT_EQ(got[i].runner_up, w.runner_up) << where;
                ASSERT_EQ(near[i].barcode, w.barcode) << where;
                ASSERT_EQ(near[i].distance, w.distance) << where;
            }
        }
    }
}

// What a read gets when no barcode is within the cap.
uint32_t cap_value(uint32_t max_distance, uint32_t start) {
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t(max_distance) + 1, start));
}

// The plain answer with the cap applied, as the contract states it.
Assignment capped(Assignment p, uint32_t max_distance, uint32_t start) {
    const uint32_t c = cap_value(max_distance, start);
    if (p.distance > max_distance) {
        p.barcode = korvanix::kNoBarcode;
        p.distance = c;
    }
    p.runner_up = std::min(p.runner_up, c);
    return p;
}

std::string random_text(std::mt19937& rng, std::size_t n, const std::string& letters) {
    std::string s(n, 'A');
    for (char& c : s) c = letters[rng() % letters.size()];
    return s;
}

// Barcodes (some repeated, some a substitution apart so that ties and near
// ties within the cap occur) and reads: barcodes with 0 to 3 planted
// substitutions, insertions or deletions, random reads, and for the edit
// metrics reads cut short (to length 0 too) or run on.
struct Input {
    Texts barcodes, reads;
};
Input random_input(std::mt19937& rng, std::size_t count, std::size_t length, bool same_length,
                   const std::string& letters) {
    Input in;
    for (std::size_t b = 0; b < count; ++b) {
        if (b > 0 && rng() % 8 == 0) {
            std::string near = in.barcodes[rng() % b];
            if (rng() % 2 == 0) near[rng() % length] = letters[rng() % letters.size()];
            in.barcodes.push_back(near);
        } else {
            in.barcodes.push_back(random_text(rng, length, letters));
        }
    }
    for (std::size_t r = 0; r < 160; ++r) {
        std::string read = r % 8 == 0 ? random_text(rng, length, letters)
                                       : in.barcodes[rng() % count];
        for (unsigned e = rng() % 4; e > 0; --e) {
            const char c = letters[rng() % letters.size()];
            const unsigned kind = same_length ? 0 : rng() % 3;
            if (kind == 0 && !read.empty()) read[rng() % read.size()] = c;
            if (kind == 1) read.insert(read.begin() + static_cast<long>(rng() % (read.size() + 1)), c);
            if (kind == 2 && !read.empty())
                read.erase(read.begin() + static_cast<long>(rng() % read.size()));
        }
        if (!same_length && r % 10 == 1) read.resize(rng() % (length + 1));
        if (!same_length && r % 10 == 2) read += random_text(rng, 1 + rng() % 4, letters);
        in.reads.push_back(read);
    }
    in.reads.push_back(same_length ? in.barcodes[0] : "");
    return in;
}

struct Costs {
    uint32_t sub, indel;
};

}  // namespace

// Every metric x costs (unit, substitution above two indels, below one,
// zero, near wrap-around) x caps, on sets below and above the index
// threshold, through the forced index and the automatic choice.
TEST(CappedDemultiplexer, EqualsThePlainAnswerWithTheCapApplied) {
    // With (159072862, 159072862) a table of 12 x 14 bytes fits in 32 bits
    // and one of 12 x 15 does not: at the cap of two edits the index sends
    // the longer reads to the scan one by one.
    const Costs costs[] = {{1, 1}, {3, 1}, {2, 1}, {1, 2}, {5, 2},  {0, 1},
                           {1, 0}, {0, 0}, {2147483648u, 2147483648u}, {kMax, 1}, {1, kMax},
                           {300000000u, 7}, {159072862u, 159072862u}};
    const uint32_t caps[] = {0, 1, 2, 3, 7, 318145724u, kMax};
    const char* metrics[] = {"hamming", "levenshtein", "seqlev", "phaseshift"};
    const struct {
        std::size_t count, length;
    } sets[] = {{6, 8}, {3000, 12}};
    std::mt19937 rng(20261221u);
    for (const char* metric : metrics) {
        const bool same_length = std::string(metric) == "hamming" || std::string(metric) == "phaseshift";
        for (const auto& set : sets) {
            const Input in =
                random_input(rng, set.count, set.length, same_length, rng() % 3 == 0 ? "ACGTN" : "ACGT");
            for (const Costs& c : costs) {
                // Costs that only the capped scan takes (a zero cost, a
                // sum that wraps at any length) and phaseshift, which has no
                // index, on the small set alone.
                const bool scan_only = c.sub == 0 || c.indel == 0 || c.sub >= 2147483648u ||
                                       c.indel >= 2147483648u ||
                                       std::string(metric) == "phaseshift";
                if (scan_only && set.count > 100) continue;
                const boost::shared_ptr<Distance> d = create_distance_func(metric, c.sub, c.indel);
                const std::unique_ptr<korvanix::Demultiplexer> plain = d->demultiplexer(in.barcodes);
                const std::vector<Assignment> want = run(*plain, in.reads, false);
                for (uint32_t cap : caps) {
                    // Seven edits in twelve bytes leave strings of five that
                    // most of a large set shares: a scan with extra steps.
                    if (cap == 7 && set.count > 100) continue;
                    for (const char* path : {"index", static_cast<const char*>(nullptr)}) {
                        const ForcedPath forced(path);
                        const std::unique_ptr<korvanix::Demultiplexer> demux =
                            d->capped_demultiplexer(in.barcodes, cap);
                        const std::string where = std::string(metric) + " costs (" +
                                                  std::to_string(c.sub) + ", " +
                                                  std::to_string(c.indel) + ") cap " +
                                                  std::to_string(cap) + " barcodes " +
                                                  std::to_string(set.count) + " path " +
                                                  (path ? path : "auto");
                        EXPECT_EQ(demux->barcode_count(), in.barcodes.size()) << where;
                        EXPECT_EQ(demux->start_value(), cap_value(cap, plain->start_value())) << where;
                        const std::vector<Assignment> got = run(*demux, in.reads, false);
                        const std::vector<Assignment> near = run(*demux, in.reads, true);
                        for (std::size_t r = 0; r < in.reads.size(); ++r) {
                            const Assignment w = capped(want[r], cap, plain->start_value());
                            ASSERT_EQ(got[r].barcode, w.barcode) << where << " read " << in.reads[r];
                            ASSERT_EQ(got[r].distance, w.distance) << where << " read " << in.reads[r];
                            ASSERT_EQ(got[r].runner_up, w.runner_up) << where << " read " << in.reads[r];
                            ASSERT_EQ(near[r].barcode, w.barcode) << where << " read " << in.reads[r];
                            ASSERT_EQ(near[r].distance, w.distance) << where << " read " << in.reads[r];
                        }
                    }
                }
            }
        }
    }
}

// Large sets with planted errors at the cap's edge, where the index is the
// automatic choice: the runner-up within the cap is found, ties go to the
// earliest barcode.
TEST(CappedDemultiplexer, LargeSetsFindTheRunnerUpWithinTheCap) {
    std::mt19937 rng(7u);
    for (const char* metric : {"hamming", "levenshtein", "seqlev"}) {
        const bool hamming = std::string(metric) == "hamming";
        const Input in = random_input(rng, 20000, 16, hamming, "ACGT");
        const boost::shared_ptr<Distance> d = create_distance_func(metric, 1, 1);
        const std::unique_ptr<korvanix::Demultiplexer> plain = d->demultiplexer(in.barcodes);
        const std::vector<Assignment> want = run(*plain, in.reads, false);
        for (uint32_t cap : {1u, 2u}) {
            const std::unique_ptr<korvanix::Demultiplexer> demux =
                d->capped_demultiplexer(in.barcodes, cap);
            const std::vector<Assignment> got = run(*demux, in.reads, false);
            std::size_t ties = 0;
            for (std::size_t r = 0; r < in.reads.size(); ++r) {
                const Assignment w = capped(want[r], cap, plain->start_value());
                ASSERT_EQ(got[r].barcode, w.barcode) << metric << " cap " << cap << " " << in.reads[r];
                ASSERT_EQ(got[r].distance, w.distance) << metric << " cap " << cap << " " << in.reads[r];
                ASSERT_EQ(got[r].runner_up, w.runner_up) << metric << " cap " << cap << " " << in.reads[r];
                ties += w.barcode != korvanix::kNoBarcode && w.runner_up == w.distance;
            }
            EXPECT_GT(ties, 0u) << metric << " cap " << cap;  // the set repeats barcodes
        }
    }
}

// Reads longer than a machine word (the bit-parallel measure's limit) are
// measured with the edit table; for Sequence-Levenshtein the barcode may
// still be within the cap of their start.
TEST(CappedDemultiplexer, ReadsLongerThanAWordEqualThePlainAnswer) {
    std::mt19937 rng(5u);
    const ForcedPath forced("index");
    const Input in = random_input(rng, 500, 16, false, "ACGT");
    Texts reads;
    for (const std::string& r : in.reads) reads.push_back(r + random_text(rng, 60, "ACGT"));
    const Costs costs[] = {{1, 1}, {2, 1}, {1, 2}};
    for (const char* metric : {"levenshtein", "seqlev"}) {
        for (const Costs& c : costs) {
            const boost::shared_ptr<Distance> d = create_distance_func(metric, c.sub, c.indel);
            const std::unique_ptr<korvanix::Demultiplexer> plain = d->demultiplexer(in.barcodes);
            const std::vector<Assignment> want = run(*plain, reads, false);
            const std::unique_ptr<korvanix::Demultiplexer> demux = d->capped_demultiplexer(in.barcodes, 2);
            const std::vector<Assignment> got = run(*demux, reads, false);
            std::size_t assigned = 0;
            for (std::size_t r = 0; r < reads.size(); ++r) {
                const Assignment w = capped(want[r], 2, plain->start_value());
                ASSERT_EQ(got[r].barcode, w.barcode) << metric << " " << reads[r];
                ASSERT_EQ(got[r].distance, w.distance) << metric << " " << reads[r];
                ASSERT_EQ(got[r].runner_up, w.runner_up) << metric << " " << reads[r];
                assigned += w.barcode != korvanix::kNoBarcode;
            }
            if (std::string(metric) == "seqlev") {
                EXPECT_GT(assigned, 0u) << c.sub << "," << c.indel;
            }
        }
    }
}

// The Hamming index takes a range of reads in a pipeline a few reads deep:
// ranges of every size around its steps, starting anywhere, with bytes
// outside the barcodes' alphabet, equal the capped scan read for read; a read
// of another length deep in a range leaves every read before it answered.
TEST(CappedDemultiplexer, HammingRangesOfAnySizeEqualTheScan) {
    std::mt19937 rng(13u);
    const Input in = random_input(rng, 3000, 12, true, "ACGT");
    Texts reads = in.reads;
    for (std::size_t r = 0; r < reads.size(); r += 7) reads[r][rng() % 12] = 'X';
    const std::vector<std::size_t> sizes = {0,  1,  2,  7,  8,  9,  15, 16, 17,
                                            23, 24, 25, 31, 32, 33, 64, 65, 100};
    const boost::shared_ptr<Distance> d = create_distance_func("hamming", 1, 1);
    korvanix::NoInterrupt none;
    for (uint32_t cap : {1u, 2u, 3u}) {
        const std::unique_ptr<korvanix::Demultiplexer> scan =
            forced_capped(*d, in.barcodes, cap, "scan");
        const std::unique_ptr<korvanix::Demultiplexer> index =
            forced_capped(*d, in.barcodes, cap, "index");
        expect_ranges_equal_scan(*scan, *index, reads, {0, 5, 40}, sizes,
                                 "cap " + std::to_string(cap));
        const std::vector<Assignment> want = run(*scan, reads, false);
        Texts short_one(reads.begin(), reads.begin() + 60);
        short_one[37] = "ACG";
        std::vector<Assignment> got(60);
        EXPECT_EQ(error_of([&] { index->assign(short_one, 0, 60, got.data(), none); }),
                  "Length of all reads must be equal to barcode length.");
        for (std::size_t r = 0; r < 37; ++r) {
            ASSERT_EQ(got[r].barcode, want[r].barcode) << "cap " << cap << " read " << r;
            ASSERT_EQ(got[r].runner_up, want[r].runner_up) << "cap " << cap << " read " << r;
        }
    }
}

// The edit index takes a range in two steps a read apart (candidates
// collected, then measured): ranges of every small size starting anywhere,
// mixing reads the index answers with reads it passes to the scan (cut
// short, empty, longer than a word, with bytes outside the alphabet), equal
// the capped scan read for read, for every cost pair it is built for.
TEST(CappedDemultiplexer, EditRangesOfAnySizeEqualTheScan) {
    std::mt19937 rng(17u);
    const Input in = random_input(rng, 1500, 12, false, "ACGT");
    Texts reads = in.reads;
    for (std::size_t r = 3; r < reads.size(); r += 11)
        if (!reads[r].empty()) reads[r][rng() % reads[r].size()] = 'X';
    for (std::size_t r = 5; r < reads.size(); r += 13) reads[r] += random_text(rng, 60, "ACGT");
    const std::vector<std::size_t> sizes = {0, 1, 2, 3, 4, 5, 9, 16, 33};
    const Costs costs[] = {{1, 1}, {2, 1}, {1, 2}, {3, 1}, {5, 2}};
    for (const char* metric : {"levenshtein", "seqlev"}) {
        for (const Costs& c : costs) {
            const boost::shared_ptr<Distance> d = create_distance_func(metric, c.sub, c.indel);
            for (uint32_t cap : {1u, 2u, 4u}) {
                expect_ranges_equal_scan(*forced_capped(*d, in.barcodes, cap, "scan"),
                                         *forced_capped(*d, in.barcodes, cap, "index"), reads,
                                         {0, 1, 6, 50}, sizes,
                                         std::string(metric) + " costs (" + std::to_string(c.sub) +
                                             ", " + std::to_string(c.indel) + ") cap " +
                                             std::to_string(cap));
            }
        }
    }
}

// Barcodes of 8 bytes that hold all 256 byte values: each gets a code of its
// own (the last one to appear too), so reads an edit or two from any
// barcode are answered as by the plain demultiplexer.
TEST(CappedDemultiplexer, EditIndexOverEveryByteValueEqualsThePlainAnswer) {
    Texts barcodes(32, std::string(8, '\0'));
    for (std::size_t v = 0; v < 256; ++v) barcodes[v / 8][v % 8] = static_cast<char>(v);
    std::mt19937 rng(19u);
    Texts reads;
    for (std::size_t b = 0; b < barcodes.size(); ++b) {
        reads.push_back(barcodes[b]);
        for (int i = 0; i < 4; ++i) {
            std::string r = barcodes[b];
            r[rng() % 8] = static_cast<char>(rng() % 256);
            if (i % 2 == 1) r.erase(r.begin() + static_cast<long>(rng() % r.size()));
            if (i == 3) r.insert(r.begin() + static_cast<long>(rng() % (r.size() + 1)), 'A');
            reads.push_back(r + std::string(i == 2 ? 2 : 0, '\xFF'));
        }
    }
    const ForcedPath forced("index");
    for (const char* metric : {"levenshtein", "seqlev"}) {
        const boost::shared_ptr<Distance> d = create_distance_func(metric, 1, 1);
        const std::unique_ptr<korvanix::Demultiplexer> plain = d->demultiplexer(barcodes);
        const std::vector<Assignment> want = run(*plain, reads, false);
        for (uint32_t cap : {1u, 2u}) {
            const std::vector<Assignment> got = run(*d->capped_demultiplexer(barcodes, cap), reads, false);
            for (std::size_t r = 0; r < reads.size(); ++r) {
                const Assignment w = capped(want[r], cap, plain->start_value());
                ASSERT_EQ(got[r].barcode, w.barcode) << metric << " cap " << cap << " read " << r;
                ASSERT_EQ(got[r].distance, w.distance) << metric << " cap " << cap << " read " << r;
                ASSERT_EQ(got[r].runner_up, w.runner_up) << metric << " cap " << cap << " read " << r;
            }
        }
    }
}

TEST(CappedDemultiplexer, ThreadsOnOneIndexMatchOneThread) {
    std::mt19937 rng(11u);
    const ForcedPath forced("index");
    for (const char* metric : {"hamming", "levenshtein", "seqlev"}) {
        const Input in = random_input(rng, 2000, 12, std::string(metric) == "hamming", "ACGT");
        Texts reads;
        for (int i = 0; i < 20; ++i) reads.insert(reads.end(), in.reads.begin(), in.reads.end());
        const boost::shared_ptr<Distance> d = create_distance_func(metric, 1, 1);
        const std::unique_ptr<korvanix::Demultiplexer> demux = d->capped_demultiplexer(in.barcodes, 2);
        const std::atomic<bool> stop(false);
        const std::vector<Assignment> one = run(*demux, reads, false);
        const std::vector<Assignment> four = assign_on_threads(*demux, reads, 4, stop);
        for (std::size_t r = 0; r < reads.size(); ++r) {
            ASSERT_EQ(four[r].barcode, one[r].barcode) << metric;
            ASSERT_EQ(four[r].distance, one[r].distance) << metric;
            ASSERT_EQ(four[r].runner_up, one[r].runner_up) << metric;
        }
    }
}

TEST(CappedDemultiplexer, ChecksBarcodesReadsAndRangesAsThePlainOne) {
    const ForcedPath forced("index");
    const struct {
        const char* metric;
        Texts barcodes;
    } made[] = {
        {"hamming", {"ACGT"}},          {"seqlev", {}},
        {"levenshtein", {"AC", "A"}},   {"hamming", {"AC", "A"}},
        {"phaseshift", {"AC", "A"}},
    };
    for (const auto& c : made) {
        const boost::shared_ptr<Distance> d = create_distance_func(c.metric, 1, 1);
        const std::string plain = error_of([&] { d->demultiplexer(c.barcodes); });
        EXPECT_NE(plain, "") << c.metric;
        EXPECT_EQ(error_of([&] { d->capped_demultiplexer(c.barcodes, 1); }), plain) << c.metric;
    }
    // A read of another length stops Hamming's index at that read, as the scan.
    Texts barcodes;
    std::mt19937 rng(3u);
    for (int i = 0; i < 5000; ++i) barcodes.push_back(random_text(rng, 8, "ACGT"));
    HammingDistance hamming(1);
    const std::unique_ptr<korvanix::Demultiplexer> demux = hamming.capped_demultiplexer(barcodes, 1);
    const Texts reads = {barcodes[4], "ACG", barcodes[0]};
    std::vector<Assignment> out(3);
    korvanix::NoInterrupt none;
    EXPECT_EQ(error_of([&] { demux->assign(reads, 0, 3, out.data(), none); }),
              "Length of all reads must be equal to barcode length.");
    EXPECT_EQ(out[0].barcode, 4u);
    EXPECT_EQ(error_of([&] { demux->assign(reads, 2, 1, out.data(), none); }),
              "Read range out of bounds.");
    EXPECT_EQ(error_of([&] { demux->assign_nearest(reads, 0, 4, out.data(), none); }),
              "Read range out of bounds.");
    // A set flag stops the index of every metric.
    std::atomic<bool> stop(true);
    korvanix::FlagInterrupt interrupt(stop);
    for (const char* metric : {"hamming", "levenshtein", "seqlev"}) {
        const boost::shared_ptr<Distance> d = create_distance_func(metric, 1, 1);
        const std::unique_ptr<korvanix::Demultiplexer> index = d->capped_demultiplexer(barcodes, 1);
        Texts many(400000, barcodes[1]);
        std::vector<Assignment> lots(many.size());
        EXPECT_THROW(index->assign(many, 0, many.size(), lots.data(), interrupt),
                     korvanix::Interrupted)
            << metric;
        EXPECT_THROW(index->assign_nearest(many, 0, many.size(), lots.data(), interrupt),
                     korvanix::Interrupted)
            << metric;
    }
}

TEST(CappedDemultiplexer, CacheDistanceHandsOutTheWrappedMetricsCappedOne) {
    const boost::shared_ptr<Distance> inner(new LevenshteinDistance(1, 1));
    CacheDistance cache(inner);
    const Texts barcodes = {"ACGT", "ACCT", "TTTT"};
    const Texts reads = {"ACGT", "ACT", "GGGG", ""};
    const std::vector<Assignment> got = run(*cache.capped_demultiplexer(barcodes, 1), reads, false);
    const std::vector<Assignment> want = run(*inner->capped_demultiplexer(barcodes, 1), reads, false);
    for (std::size_t r = 0; r < reads.size(); ++r) {
        EXPECT_EQ(got[r].barcode, want[r].barcode);
        EXPECT_EQ(got[r].distance, want[r].distance);
        EXPECT_EQ(got[r].runner_up, want[r].runner_up);
    }
    EXPECT_EQ(cache.memo_size(), 0u);
    CacheDistance empty((boost::shared_ptr<Distance>()));
    EXPECT_EQ(error_of([&] { empty.capped_demultiplexer(barcodes, 1); }),
              "CacheDistance wraps no metric.");
}
