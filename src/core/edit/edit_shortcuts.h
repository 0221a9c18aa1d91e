// Shortcuts of the edit table, and when they give the table's own values.
//
// By induction every cell is at most (i + j) * g, so every sum the recurrence
// forms is at most (R + C) * g + s. While that bound fits in 32 bits no sum
// wraps and each cell is the true cheapest cost of turning one prefix into
// the other. Then:
//  - every cell is at least the smallest cell of the row above (costs are not
//    negative and every way to a later row crosses that row), so a scan may
//    stop a table once no cell that its value reads can beat the best so far;
//  - with s == g every cell is g times the unit-cost edit distance;
//  - with s >= 2g a substitution is never cheaper than a deletion plus an
//    insertion, so every cell is g times the insertion-deletion distance
//    i + j - 2 LCS(i, j).
// The two unit distances come from the bit-parallel kernels
// (bit_parallel.h). Where a sum could wrap, the plain fill runs and the
// wrapped sums decide the result.
#ifndef KORVANIX_CORE_EDIT_SHORTCUTS_H
#define KORVANIX_CORE_EDIT_SHORTCUTS_H

#include <cstdint>

#include "../common/no_distance.h"

namespace korvanix {

// True when no sum of a table of rows x cols codes can wrap.
inline bool sums_fit(uint64_t rows, uint64_t cols, uint32_t s, uint32_t g) {
    const uint64_t limit = kNoDistance;
    if (g == 0) return true;  // every sum is at most s
    if (rows > limit || cols > limit) return false;
    return rows + cols <= (limit - s) / g;
}

enum class Shortcut { None, Unit, Indel };

inline Shortcut shortcut_for(uint64_t rows, uint64_t cols, uint32_t s, uint32_t g) {
    if (!sums_fit(rows, cols, s, g)) return Shortcut::None;
    if (s == g) return Shortcut::Unit;
    if (uint64_t(s) >= 2 * uint64_t(g)) return Shortcut::Indel;
    return Shortcut::None;
}

}  // namespace korvanix

#endif
