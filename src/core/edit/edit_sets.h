// The operations of both edit metrics on Sequence values, with the metric's
// way of reading the edit table chosen by Kind (explicitly instantiated for
// both). Sequences are read through at(): both arguments of edit_distance
// and the candidate with length() codes, every member with seq_length codes.
// Results are those of the plain table (edit_table.h); faster exact paths
// (edit_shortcuts.h) answer where no sum can wrap.
#ifndef KORVANIX_CORE_EDIT_SETS_H
#define KORVANIX_CORE_EDIT_SETS_H

#include <Korvanix/Demultiplexer.h>
#include <Korvanix/Sequence.h>

#include <cstdint>
#include <vector>

#include "edit_table.h"

namespace korvanix {

//
// Every operation polls `interrupt` as its work goes by, inside the plain
// table too, row by row: where sums can wrap, a table of seq_length rows is
// filled in full, and seq_length may be anything up to 2^64 - 1.
template <EditResult Kind>
uint32_t edit_distance(const Sequence& first, const Sequence& second, uint32_t cost_sub,
                       uint32_t cost_indel, Interrupt& interrupt);
// Smallest distance(member, candidate); kNoDistance for an empty set.
template <EditResult Kind>
uint32_t edit_min_seq_distance(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                               uint64_t seq_length, uint32_t cost_sub, uint32_t cost_indel,
                               Interrupt& interrupt);
// Smallest distance over the pairs i < j; kNoDistance below two members.
template <EditResult Kind>
uint32_t edit_min_set_distance(const std::vector<Sequence>& barcode_set, uint64_t seq_length,
                               uint32_t cost_sub, uint32_t cost_indel, Interrupt& interrupt);
// Every member at distance >= required_distance, walked in order.
template <EditResult Kind>
bool edit_is_seq_insertable(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                            uint64_t seq_length, uint32_t required_distance, uint32_t cost_sub,
                            uint32_t cost_indel, Interrupt& interrupt);

}  // namespace korvanix

#endif
