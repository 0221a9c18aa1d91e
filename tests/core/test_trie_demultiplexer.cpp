// The trie demultiplexer against the scan demultiplexer of the same
// barcodes, on sets large enough for both of its paths (nearest only, and
// with the runner-up), and its interrupt polls.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "../../src/core/common/no_distance.h"
#include "../../src/core/edit/edit_bytes.h"
#include "../../src/demultiplex/demultiplexers.h"
#include "../../src/demultiplex/scan.h"

namespace {

using korvanix::Assignment;
using korvanix::EditResult;

// Letters are picked by remainder, so count may be at most the number of characters in letters; a
// larger one would index past the string.
std::string random_text(std::mt19937& rng, std::size_t length, const char* letters,
                        std::size_t count) {
    std::string t(length, 'A');
    for (char& c : t) c = letters[rng() % count];
    return t;
}

// Seeds the generator from count and length alone, so calls that differ only in Kind or costs see
// identical barcodes and reads: 1500 barcodes of length 6 give seed 1506 each time.
template <EditResult Kind>
void expect_same_as_scan(std::size_t barcode_count, std::size_t length, uint32_t s, uint32_t g) {
    std::mt19937 rng(static_cast<unsigned>(barcode_count + length));
    std::vector<std::string> barcodes;
    // Six bases of four letters: 4096 distinct barcodes, so many duplicates.
    for (std::size_t i = 0; i < barcode_count; ++i)
        barcodes.push_back(random_text(rng, length, "ACGT", 4));
    std::vector<std::string> reads;
    for (int i = 0; i < 60; ++i) {
        std::string r = barcodes[rng() % barcodes.size()];
        // Lengths run from 0 to twice the barcode length, 0 to 12 for six letters, so empty reads
        // occur too; N matches no barcode letter.
        if (i % 3 == 1) r = random_text(rng, rng() % (2 * length + 1), "ACGTN", 5);
        // Dropping one byte makes an indel necessary. The empty check guards the remainder by
        // r.size(). Reads with i % 3 == 0 stay exact copies of a barcode.
        if (i % 3 == 2 && !r.empty()) r.erase(rng() % r.size(), 1);
        reads.push_back(r);
    }
    // The scan is handed its start value here, while edit_demultiplexer gets only barcodes and
    // costs; the results can agree only if both begin from the same value, 7 for
    // Sequence-Levenshtein on six letters.
    const uint32_t start = Kind == EditResult::Levenshtein ? korvanix::kNoDistance
                                                           : static_cast<uint32_t>(length + 1);
    const korvanix::ScanDemultiplexer<korvanix::ByteMeasure<Kind>> scan(barcodes.size(), start,
                                                                       barcodes, s, g);
    const auto trie = korvanix::edit_demultiplexer<Kind>(barcodes, s, g);
    korvanix::NoInterrupt none;
    std::vector<Assignment> want(reads.size()), got(reads.size()), nearest(reads.size());
    scan.assign(reads, 0, reads.size(), want.data(), none);
    trie->assign(reads, 0, reads.size(), got.data(), none);
    trie->assign_nearest(reads, 0, reads.size(), nearest.data(), none);
    for (std::size_t r = 0; r < reads.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "read '" << reads[r] << "' count " << barcode_count
                                        << " costs " << s << "/" << g);
        // Comparing indices, not texts, means that among duplicate or equally near barcodes both
        // must settle on the same one.
        EXPECT_EQ(got[r].barcode, want[r].barcode);
        EXPECT_EQ(got[r].distance, want[r].distance);
        EXPECT_EQ(got[r].runner_up, want[r].runner_up);
        EXPECT_EQ(nearest[r].barcode, want[r].barcode);
        EXPECT_EQ(nearest[r].distance, want[r].distance);
    }
}

}  // namespace

TEST(TrieDemultiplexer, AgreesWithTheScanOnBothPaths) {
    // With 4096 possible texts, 31000 barcodes must contain at least 26904 repeats.
    for (std::size_t count : {std::size_t(1500), std::size_t(31000)}) {
        expect_same_as_scan<EditResult::Levenshtein>(count, 6, 1, 1);
        expect_same_as_scan<EditResult::SequenceLevenshtein>(count, 6, 1, 1);
        expect_same_as_scan<EditResult::Levenshtein>(count, 6, 2, 1);
        expect_same_as_scan<EditResult::SequenceLevenshtein>(count, 6, 1, 3);
    }
}

// Equal costs near the wrap bound: (L + m + 2) c must stay below 2^32 for the
// trie's bit rows; 214748364 fits every read here (m <= 12), 300000000 only
// the reads of up to 6 bytes, the others go to the scan and its wrapped sums.
TEST(TrieDemultiplexer, AgreesWithTheScanAtLargeEqualCosts) {
    // For L = 6 and m = 12 the first cost gives 20 * 214748364 = 4294967280, just below 2^32. The
    // second gives 14 * 300000000 = 4200000000 at m = 6, but 4500000000 at m = 7.
    for (uint32_t c : {214748364u, 300000000u}) {
        expect_same_as_scan<EditResult::Levenshtein>(1500, 6, c, c);
        expect_same_as_scan<EditResult::SequenceLevenshtein>(1500, 6, c, c);
    }
}

TEST(TrieDemultiplexer, AFlagStopsTheWork) {
    std::mt19937 rng(9);
    std::vector<std::string> barcodes, reads;
    for (int i = 0; i < 5000; ++i) barcodes.push_back(random_text(rng, 16, "ACGT", 4));
    for (int i = 0; i < 5000; ++i) reads.push_back(random_text(rng, 16, "ACGT", 4));
    const auto demux = korvanix::edit_demultiplexer<EditResult::Levenshtein>(barcodes, 1, 1);
    // The flag is set before any work starts, so the expected exceptions do not depend on timing.
    std::atomic<bool> stop(true);
    korvanix::FlagInterrupt interrupt(stop);
    std::vector<Assignment> out(reads.size());
    EXPECT_THROW(demux->assign_nearest(reads, 0, reads.size(), out.data(), interrupt),
                 korvanix::Interrupted);
    EXPECT_THROW(demux->assign(reads, 0, reads.size(), out.data(), interrupt),
                 korvanix::Interrupted);
    // Begin 2 lies past end 1: such a range must raise korvanix::Error, even with the flag still
    // set.
    EXPECT_THROW(demux->assign_nearest(reads, 2, 1, out.data(), interrupt), korvanix::Error);
}
