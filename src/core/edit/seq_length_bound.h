// The edit metrics read members as seq_length codes, and sequences of any
// length() through Sequence::at, which gives code 0 (A) at every position
// from kStoredPositions on. Past a length that depends only on the other side
// of the table, a longer side changes the value in a fixed way or not at all.
// This unit says which smaller table gives the same value, and what to add
// to it; the proof is in seq_length_bound.cpp. It knows nothing of R.
#ifndef KORVANIX_SEQ_LENGTH_BOUND_H
#define KORVANIX_SEQ_LENGTH_BOUND_H

#include <cstdint>

#include "edit_table.h"

namespace korvanix {

// One side of an edit table: its number of codes, and whether every code
// from position kStoredPositions on is known to read as 0 (true for a value
// of type Sequence itself, read with Sequence::at; a type derived from
// Sequence may read anything).
struct EditSide {
    uint64_t codes;
    bool a_tail;
};

// The table to fill instead: the value of the table of rows.codes x
// cols.codes codes equals the value of the table of the first `rows` x
// `cols` codes plus `extra`, with no sum wrapping in either, so the plus is
// exact. The sides come back unchanged, extra 0, where no smaller table is
// known to give the same value.
struct ReducedTable {
    uint64_t rows;
    uint64_t cols;
    uint32_t extra;
};

ReducedTable reduce_edit_table(EditSide rows, EditSide cols, uint32_t cost_sub,
                               uint32_t cost_indel, EditResult kind);

}  // namespace korvanix

#endif
