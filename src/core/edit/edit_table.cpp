/*
 * Prepares a table for repeated fills: fixes its shape and costs, picks whole or one-row storage,
 * and writes the border that fill reads but never changes.
 */
#include "edit_table.h"

#include <stdexcept>

namespace korvanix {

void EditTable::reset(uint64_t rows, uint64_t cols, uint32_t cost_sub, uint32_t cost_indel) {
    rows_ = rows;
    cols_ = cols;
    sub_ = cost_sub;
    indel_ = cost_indel;
    whole_ = rows <= kScratchSide && cols <= kScratchSide;
    // A row of cols + 1 cells must be storable (and cols + 1 must not wrap).
    if (cols >= row_.max_size())
        throw std::length_error("An edit table row of this many cells cannot be held.");
    const std::size_t width = static_cast<std::size_t>(cols) + 1;
    if (whole_) {
        for (std::size_t j = 0; j < width; ++j) scratch_[j] = static_cast<uint32_t>(j) * cost_indel;
        // Rows are packed at the stride fill steps by: with 8 columns, row 2 starts at
        // scratch_[18].
        for (std::size_t i = 1; i <= rows; ++i)
            scratch_[i * width] = static_cast<uint32_t>(i) * cost_indel;
    } else {
        border_.resize(width);
        // Needs no values here, as each fill first copies the equally long border_ over it.
        row_.resize(width);
        uint32_t cell = 0;
        for (std::size_t j = 0; j < width; ++j, cell += cost_indel) border_[j] = cell;
    }
}

}  // namespace korvanix
