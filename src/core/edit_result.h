// How an edit metric reads its value out of the filled edit table.
//   Levenshtein           the last cell D[R][C];
//   SequenceLevenshtein   the smallest cell of the last row and last column.
#ifndef KORVANIX_EDIT_RESULT_H
#define KORVANIX_EDIT_RESULT_H

namespace korvanix {

enum class EditResult { Levenshtein, SequenceLevenshtein };

}  // namespace korvanix

#endif
