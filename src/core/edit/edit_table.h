// The edit table shared by the Levenshtein and Sequence-Levenshtein metrics
// (and by their byte-wise demultiplexers). The two metrics fill the same
// table and differ only in how they read the result:
//   Levenshtein           D[R][C];
//   Sequence-Levenshtein  the smallest cell of the last column and last row.
//
// Cell D[i][j] is the cheapest cost of turning the first i row codes into the
// first j column codes: border D[i][0] = i * g, D[0][j] = j * g; interior
// D[i][j] = min(D[i-1][j] + g, D[i][j-1] + g, D[i-1][j-1] + (equal ? 0 : s)),
// every sum unsigned 32-bit, wrapping modulo 2^32, minima unsigned.
//
// Storage. A table of at most 22 x 22 cells (both sides at most 21 codes) is
// held whole in scratch storage inside the object, with no heap allocation.
// A larger table keeps only one row (C + 1 cells) plus a copy of its top
// border, so memory grows with the column count, never with R x C; the
// last-column minimum is gathered row by row as the rows go by. The border is
// filled once when the table is set up; each fill rewrites only the interior
// (in the one-row form the working row restarts from the stored border).
#ifndef KORVANIX_CORE_EDIT_TABLE_H
#define KORVANIX_CORE_EDIT_TABLE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../common/no_distance.h"
#include "../common/work_poll.h"

namespace korvanix {

enum class EditResult { Levenshtein, SequenceLevenshtein };

class EditTable {
public:
    // Sides of at most kScratchSide codes keep the whole table in scratch.
    static constexpr uint64_t kScratchSide = 21;

    EditTable() = default;
    EditTable(const EditTable&) = delete;
    EditTable& operator=(const EditTable&) = delete;

    // Shapes the table for `rows` x `cols` codes and fills its border.
    void reset(uint64_t rows, uint64_t cols, uint32_t cost_sub, uint32_t cost_indel);

    // Fills the interior with row codes row(0) .. row(R - 1) and column codes
    // col[0] .. col[C - 1] and returns the metric's value of the table.
    //
    // When Bounded, the fill stops early once no later cell that the value
    // reads can fall below `bound` (every cell of a row is at least the
    // smallest cell of the row above, as long as no sum wraps: callers use it
    // only then) and returns some value >= bound instead of the exact one.
    //
    // With a `poll`, each row adds its C + 1 cells to it, so that the caller's
    // interrupt is looked at inside one huge table too: once per row, never
    // per cell.
    template <EditResult Kind, bool Bounded, class RowCode, class ColCode>
    uint32_t fill(RowCode row, const ColCode* col, uint32_t bound = kNoDistance,
                  WorkPoll* poll = nullptr);

private:
    uint64_t rows_ = 0;
    uint64_t cols_ = 0;
    uint32_t sub_ = 0;
    uint32_t indel_ = 0;
    bool whole_ = true;
    uint32_t scratch_[(kScratchSide + 1) * (kScratchSide + 1)];
    std::vector<uint32_t> border_;  // top border row, one-row form only
    std::vector<uint32_t> row_;     // working row, one-row form only
};

template <EditResult Kind, bool Bounded, class RowCode, class ColCode>
uint32_t EditTable::fill(RowCode row, const ColCode* col, uint32_t bound, WorkPoll* poll) {
    const uint64_t R = rows_;
    const uint64_t C = cols_;
    const uint32_t g = indel_;
    const uint32_t s = sub_;
    const std::size_t width = static_cast<std::size_t>(C) + 1;
    uint32_t* cur;
    const uint32_t* prev;
    if (whole_) {
        cur = scratch_;
    } else {
        std::copy(border_.begin(), border_.end(), row_.begin());
        cur = row_.data();
    }
    // D[0][C], the top cell of the last column.
    uint32_t column_min = cur[C];
    uint32_t left = 0;  // D[i][0], kept as a running sum: i * g modulo 2^32
    for (uint64_t i = 1; i <= R; ++i) {
        left += g;
        if (whole_) {
            prev = cur;
            cur += width;
        } else {
            prev = cur;  // one row, updated in place
        }
        if (poll != nullptr) poll->add(width);
        const auto code = row(i - 1);
        uint32_t diag = prev[0];
        if (!whole_) cur[0] = left;
        uint32_t row_min = left;
        for (std::size_t j = 1; j < width; ++j) {
            const uint32_t up = prev[j];
            uint32_t best = up + g;
            const uint32_t from_left = cur[j - 1] + g;
            if (from_left < best) best = from_left;
            const uint32_t from_diag = diag + (code == col[j - 1] ? 0u : s);
            if (from_diag < best) best = from_diag;
            diag = up;
            cur[j] = best;
            if (Bounded && best < row_min) row_min = best;
        }
        if (Kind == EditResult::SequenceLevenshtein && cur[C] < column_min) column_min = cur[C];
        if (Bounded) {
            const uint32_t floor = (Kind == EditResult::SequenceLevenshtein && column_min < row_min)
                                       ? column_min
                                       : row_min;
            if (floor >= bound && i < R) return floor;
        }
    }
    if (Kind == EditResult::Levenshtein) return cur[C];
    uint32_t value = column_min;
    for (std::size_t j = 0; j < width; ++j) {
        if (cur[j] < value) value = cur[j];
    }
    return value;
}

// Buffer of the codes of one side of a table, in scratch while it is short.
template <class Code>
class CodeBuffer {
public:
    Code* resize(uint64_t n) {
        if (n <= EditTable::kScratchSide + 1) return small_;
        large_.resize(static_cast<std::size_t>(n));
        return large_.data();
    }

private:
    Code small_[EditTable::kScratchSide + 1];
    std::vector<Code> large_;
};

}  // namespace korvanix

#endif
