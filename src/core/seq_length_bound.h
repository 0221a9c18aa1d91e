// The edit metrics' set operations read every member as seq_length codes.
// Past the positions that a packed sequence can hold, every code reads as 0
// (A), so beyond a length that depends only on the other side of the table,
// a longer seq_length changes the result in a fixed way (or not at all).
// This unit says which smaller table gives the same result, and what to add
// to its value; the proof is in seq_length_bound.cpp. It knows nothing of R.
#ifndef KORVANIX_SEQ_LENGTH_BOUND_H
#define KORVANIX_SEQ_LENGTH_BOUND_H

#include <cstdint>

#include "edit_table.h"

namespace korvanix {

// Which member pairs the table of a set operation spans.
enum class SetTable {
    MemberAgainstCandidate,  // min_seq_distance, is_seq_insertable: seq_length x candidate length
    MemberAgainstMember,     // min_set_distance: seq_length x seq_length
};

// The table to fill instead of the one of seq_length rows: each member's (or
// pair's) value of the table with `seq_length` member codes equals the value
// of the table with `rows` member codes plus `extra` (no sum wraps in either,
// so the plus is exact). rows == seq_length and extra == 0 where no smaller
// table is known to give the same values.
struct SeqLengthBound {
    uint64_t rows;
    uint32_t extra;
};

SeqLengthBound bound_seq_length(uint64_t seq_length, uint64_t candidate_length,
                                uint32_t cost_sub, uint32_t cost_indel, EditResult kind,
                                SetTable table);

}  // namespace korvanix

#endif
