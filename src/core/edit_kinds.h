// The two ways of reading an edit table and the unit distances that can
// stand for one, shared by the kernels and their callers.
#ifndef KORVANIX_CORE_EDIT_KINDS_H
#define KORVANIX_CORE_EDIT_KINDS_H

namespace korvanix {

// How an edit table is read: D[R][C], or the smallest cell of the last
// column and the last row.
enum class EditResult { Levenshtein, SequenceLevenshtein };

// Which unit distance stands for the table (edit_table.cpp says when): unit
// edit distance (cost_sub == cost_indel) or insertion-deletion distance
// (cost_sub >= 2 cost_indel).
enum class Shortcut { None, Unit, Indel };

}  // namespace korvanix

#endif
