// The candidate tables of the capped search against a measure of every
// barcode with the plain table: every barcode within the cap is named (by
// the part tables exactly those, once each, with their distance), on runs,
// repeats and foreign read bytes.
#include "../../src/core/index/capped_index.h"
#include "plain_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using korvanix::core::DeletionTable;
using korvanix::core::PartTable;
using plain_reference::Metric;

namespace {

std::string random_text(std::mt19937& rng, std::size_t n, const std::string& letters) {
    std::string s(n, 'A');
    for (char& c : s) c = letters[rng() % letters.size()];
    return s;
}

// Barcodes over a small alphabet (so that runs and shared strings are
// common), some repeated; reads near them with edits, and random ones.
std::vector<std::string> barcodes_of(std::mt19937& rng, std::size_t count, std::size_t length,
                                     const std::string& letters) {
    std::vector<std::string> out;
    for (std::size_t b = 0; b < count; ++b)
        out.push_back(b > 0 && rng() % 6 == 0 ? out[rng() % b] : random_text(rng, length, letters));
    return out;
}

std::string near_read(std::mt19937& rng, const std::string& barcode, const std::string& letters,
                      bool same_length) {
    std::string r = rng() % 6 == 0 ? random_text(rng, barcode.size(), letters) : barcode;
    for (unsigned e = rng() % 4; e > 0; --e) {
        const char c = letters[rng() % letters.size()];
        const unsigned kind = same_length ? 0 : rng() % 3;
        if (kind == 0 && !r.empty()) r[rng() % r.size()] = c;
        if (kind == 1) r.insert(r.begin() + static_cast<long>(rng() % (r.size() + 1)), c);
        if (kind == 2 && !r.empty()) r.erase(r.begin() + static_cast<long>(rng() % r.size()));
    }
    if (!same_length && rng() % 4 == 0) r += random_text(rng, 1 + rng() % 3, letters);
    return r;
}

}  // namespace

// Alphabets of 1 to 5 letters (codes of 1 to 3 bits), lengths within one
// half word, one word and several, parts whose runs start in a direct table,
// in the hash map (too many key bits for the set) and under hashed keys
// (more than 64 bits): exactly the barcodes within the cap (any cap below
// the parts) are named, once each, with their differing bytes, foreign read
// bytes included.
TEST(PartTable, NamesEveryBarcodeWithinTheCapOnceWithItsDistance) {
    const struct {
        std::size_t parts, length;
        const char* letters;
    } cases[] = {
        {1, 5, "ACG"},   {2, 5, "ACG"},   {3, 9, "ACG"},  {5, 9, "ACG"},   {2, 16, "ACGT"},
        {2, 20, "ACGT"}, {3, 20, "ACG"},  {1, 20, "A"},   {2, 9, "AC"},    {1, 40, "ACGTU"},
        {2, 40, "ACGTU"}, {3, 70, "ACG"}, {5, 20, "ACGTN"},
    };
    std::mt19937 rng(1u);
    for (const auto& c : cases) {
        const std::string letters = c.letters;
        const auto barcodes = barcodes_of(rng, 300, c.length, letters);
        const PartTable table(barcodes, c.parts);
        ASSERT_EQ(table.parts(), c.parts);
        std::vector<uint64_t> code(table.words()), foreign(table.words()), keys(c.parts);
        std::vector<PartTable::Run> runs(c.parts);
        for (int r = 0; r < 200; ++r) {
            // Bytes outside the barcodes' alphabet too.
            const std::string read = near_read(rng, barcodes[rng() % 300], letters + "NX", true);
            table.prepare(read, code.data(), foreign.data(), keys.data());
            table.find(foreign.data(), keys.data(), runs.data());
            for (unsigned most : {0u, static_cast<unsigned>(c.parts - 1)}) {
                std::vector<std::size_t> named, want;
                table.near(code.data(), foreign.data(), runs.data(), most,
                           [&](std::size_t b, unsigned differ) {
                               named.push_back(b);
                               EXPECT_EQ(differ, plain_reference::distance(
                                                     Metric::Hamming, barcodes[b], read, 1, 1))
                                   << barcodes[b] << " " << read;
                           });
                for (std::size_t b = 0; b < barcodes.size(); ++b)
                    if (plain_reference::distance(Metric::Hamming, barcodes[b], read, 1, 1) <= most)
                        want.push_back(b);
                std::sort(named.begin(), named.end());
                EXPECT_EQ(named, want) << "parts " << c.parts << " length " << c.length
                                       << " cap " << most << " read " << read;
            }
        }
    }
}

// For the cost pairs a table is built for: unit, substitution dearer than
// two indels, cheaper than one, and the reverse.
TEST(DeletionTable, NamesEveryBarcodeWithinTheCapOnceInOrder) {
    const struct {
        uint32_t sub, indel;
    } costs[] = {{1, 1}, {3, 1}, {5, 2}, {1, 2}, {2, 3}};
    std::mt19937 rng(2u);
    for (const auto& c : costs) {
        for (uint32_t cap : {1u, 2u, 3u, 4u}) {
            const uint32_t unit = std::min(c.sub, c.indel);
            const unsigned e = cap / unit;
            const std::size_t length = 4 + rng() % 9;
            const auto barcodes = barcodes_of(rng, 200, length, rng() % 2 ? "AC" : "ACGT");
            if (!DeletionTable::buildable(barcodes, e)) continue;
            const DeletionTable table(barcodes, e);
            DeletionTable::Scratch scratch;
            const std::vector<uint32_t>& found = scratch.found;
            for (int r = 0; r < 150; ++r) {
                const std::string read = near_read(rng, barcodes[rng() % 200], "ACGTN", false);
                if (read.size() + e < length) continue;  // no string of that many codes
                table.candidates(read, scratch);
                EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
                EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
                for (std::size_t b = 0; b < barcodes.size(); ++b) {
                    const bool lev = plain_reference::distance(Metric::Levenshtein, barcodes[b],
                                                               read, c.sub, c.indel) <= cap;
                    // Sequence-Levenshtein from reads of at least L bytes on.
                    const bool seqlev =
                        read.size() >= length &&
                        plain_reference::distance(Metric::SequenceLevenshtein, barcodes[b], read,
                                                  c.sub, c.indel) <= cap;
                    if (lev || seqlev) {
                        EXPECT_TRUE(std::binary_search(found.begin(), found.end(), uint32_t(b)))
                            << "costs " << c.sub << "," << c.indel << " cap " << cap << " "
                            << barcodes[b] << " " << read;
                    }
                }
            }
        }
    }
}

TEST(DeletionTable, BuildsOnlyWhereItsStringsFit) {
    const std::vector<std::string> four = {"ACGT", "TTGA"};
    EXPECT_TRUE(DeletionTable::buildable(four, 1));
    EXPECT_TRUE(DeletionTable::buildable(four, 3));
    EXPECT_FALSE(DeletionTable::buildable(four, 0));
    EXPECT_FALSE(DeletionTable::buildable(four, 4));  // no code would be left
    // 32 codes of a 4-letter alphabet fit in 64 bits; of 5 letters not.
    std::vector<std::string> long_ones = {std::string(32, 'A'), std::string(31, 'C') + "G",
                                          std::string(32, 'T')};
    EXPECT_TRUE(DeletionTable::buildable(long_ones, 2));
    long_ones.push_back(std::string(31, 'T') + "N");
    EXPECT_FALSE(DeletionTable::buildable(long_ones, 2));
    // C(40, 4) = 91,390 strings a barcode is too many.
    EXPECT_FALSE(DeletionTable::buildable({std::string(40, 'A'), std::string(40, 'C')}, 4));
    EXPECT_EQ(DeletionTable::choose(16, 2), 120u);
    EXPECT_EQ(DeletionTable::choose(3, 5), 0u);
}

// One string shared by more barcodes than a bucket holds (they spill into
// the following buckets) and than the read's short list of candidates
// keeps (the sorted fall-back): every one is named, once, in order, whether
// the next read's keys are asked for or not.
TEST(DeletionTable, NamesEveryBarcodeOfAStringSharedByMany) {
    std::vector<std::string> barcodes;
    for (std::size_t p = 0; p < 8; ++p)
        for (char c : std::string("CGT")) {
            std::string b(8, 'A');
            b[p] = c;
            barcodes.push_back(b);
            barcodes.push_back(b);  // repeats too
        }
    barcodes.push_back("CCCCGGGG");  // shares nothing with the read
    const DeletionTable table(barcodes, 1);
    std::vector<uint64_t> keys(table.max_strings()), next(table.max_strings());
    const std::size_t count = table.prepare("AAAAAAAA", keys.data());
    const std::size_t next_count = table.prepare("CCCCGGGA", next.data());
    std::vector<uint32_t> alone, ahead;
    table.collect(keys.data(), count, nullptr, 0, alone);
    table.collect(keys.data(), count, next.data(), next_count, ahead);
    std::vector<uint32_t> want(barcodes.size() - 1);
    for (std::size_t b = 0; b < want.size(); ++b) want[b] = static_cast<uint32_t>(b);
    EXPECT_EQ(alone, want);
    EXPECT_EQ(ahead, want);
}

// Barcodes that hold every byte value, each once (8 bytes of 8 bits, so the
// codes still fit a word): the last new byte has a code of its own like every
// other, not the mark of a byte outside the alphabet, and no code is given
// twice. A read one substitution from the barcode holding it, at either end,
// names that barcode, and a read equal to a barcode names it alone.
TEST(DeletionTable, GivesEveryOneOfTheByteValuesItsOwnCode) {
    std::vector<std::string> barcodes(32, std::string(8, '\0'));
    for (std::size_t v = 0; v < 256; ++v) barcodes[v / 8][v % 8] = static_cast<char>(v);
    ASSERT_TRUE(DeletionTable::buildable(barcodes, 1));
    const DeletionTable table(barcodes, 1);
    DeletionTable::Scratch scratch;
    const std::string last = barcodes[31];
    for (std::size_t p : {0u, 3u, 7u}) {
        std::string read = last;
        read[p] = static_cast<char>(p == 7 ? 0 : 7);
        table.candidates(read, scratch);
        EXPECT_TRUE(std::binary_search(scratch.found.begin(), scratch.found.end(), 31u))
            << "substitution at " << p;
    }
    for (uint32_t b : {0u, 5u, 31u}) {
        table.candidates(barcodes[b], scratch);
        EXPECT_EQ(scratch.found, std::vector<uint32_t>{b});
    }
}
