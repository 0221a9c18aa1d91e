// reduce_edit_table against the plain edit table: the value of the whole
// table must be the value of the reduced one plus its extra, for sides with
// and without an A tail, lengths up to 200 and costs whose sums fit and wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../../src/core/edit/seq_length_bound.h"

namespace {

using korvanix::EditResult;
using Codes = std::vector<unsigned int>;

// `length` codes: random in the first 22, then A (0) for a side with an A
// tail, or random on.
Codes side(std::mt19937& rng, std::size_t length, bool a_tail) {
    Codes codes(length);
    for (std::size_t i = 0; i < length; ++i) codes[i] = (i < 22 || !a_tail) ? rng() % 8 : 0;
    return codes;
}

template <EditResult Kind>
uint32_t value_of(const Codes& row, const Codes& col, uint64_t rows, uint64_t cols, uint32_t s,
                  uint32_t g) {
    korvanix::EditTable table;
    table.reset(rows, cols, s, g);
    return table.fill<Kind, false>([&](uint64_t i) { return row[i]; }, col.data());
}

template <EditResult Kind>
void check(unsigned seed) {
    std::mt19937 rng(seed);
    const uint32_t costs[][2] = {{1, 1},        {2, 1},         {3, 2},          {1, 3},
                                 {5, 0},        {0, 1},         {7000000, 9000000},
                                 {1, 20000000}, {4294967295u, 1}, {2147483648u, 4294967295u}};
    for (int n = 0; n < 300; ++n) {
        const bool row_tail = rng() % 4 != 0, col_tail = rng() % 4 != 0;
        const std::size_t R = rng() % 3 == 0 ? rng() % 30 : rng() % 200;
        const std::size_t C = rng() % 3 == 0 ? rng() % 30 : rng() % 200;
        const Codes row = side(rng, R, row_tail), col = side(rng, C, col_tail);
        for (const auto& c : costs) {
            const korvanix::ReducedTable t =
                korvanix::reduce_edit_table({R, row_tail}, {C, col_tail}, c[0], c[1], Kind);
            ASSERT_LE(t.rows, R);
            ASSERT_LE(t.cols, C);
            ASSERT_EQ(value_of<Kind>(row, col, t.rows, t.cols, c[0], c[1]) + t.extra,
                      value_of<Kind>(row, col, R, C, c[0], c[1]))
                << "sides " << R << (row_tail ? "A" : "") << " x " << C << (col_tail ? "A" : "")
                << ", costs (" << c[0] << ", " << c[1] << "), reduced to " << t.rows << " x "
                << t.cols << " + " << t.extra;
        }
    }
}

}  // namespace

TEST(ReduceEditTable, LevenshteinValueIsKept) { check<EditResult::Levenshtein>(5); }

TEST(ReduceEditTable, SequenceLevenshteinValueIsKept) {
    check<EditResult::SequenceLevenshtein>(6);
}

// The bounds are what the work depends on: however long the sides, at most
// 44 x 22 (Levenshtein) or 66 x 66 (Sequence-Levenshtein) cells for two A
// tails, and no reduction at all where the sums could wrap.
TEST(ReduceEditTable, SizesOfTheReducedTables) {
    const uint64_t huge = ~uint64_t(0);
    struct Row {
        uint64_t R, C;
        bool rt, ct;
        uint32_t s, g;
        EditResult kind;
        uint64_t rows, cols;
        uint32_t extra;
    };
    const Row rows[] = {
        {1000000, 1000000, true, true, 1, 1, EditResult::Levenshtein, 22, 22, 0},
        {1000000, 10, true, true, 1, 1, EditResult::Levenshtein, 32, 10, 999968},
        {1000000, 10, true, false, 1, 1, EditResult::Levenshtein, 32, 10, 999968},
        {10, 1000000, false, true, 1, 1, EditResult::Levenshtein, 10, 32, 999968},
        {1000000, 1000000, true, false, 1, 1, EditResult::Levenshtein, 1000000, 1000000, 0},
        {1000000, 1000000, true, true, 2, 1, EditResult::SequenceLevenshtein, 66, 66, 0},
        {1000000, 30, true, false, 2, 1, EditResult::SequenceLevenshtein, 60, 30, 0},
        {huge, huge, true, true, 1, 1, EditResult::Levenshtein, huge, huge, 0},
        {huge, 4, true, false, 1, 1, EditResult::SequenceLevenshtein, huge, 4, 0},
        {huge, huge, false, false, 9, 0, EditResult::SequenceLevenshtein, 0, 0, 0},
        {4000000000u, 4, true, false, 1, 1, EditResult::Levenshtein, 26, 4, 3999999974u},
    };
    for (const Row& r : rows) {
        const korvanix::ReducedTable t =
            korvanix::reduce_edit_table({r.R, r.rt}, {r.C, r.ct}, r.s, r.g, r.kind);
        EXPECT_EQ(t.rows, r.rows) << r.R << " x " << r.C;
        EXPECT_EQ(t.cols, r.cols) << r.R << " x " << r.C;
        EXPECT_EQ(t.extra, r.extra) << r.R << " x " << r.C;
    }
}
