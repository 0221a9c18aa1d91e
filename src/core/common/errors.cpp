/*
 * Defines the core's error texts once; including errors.h first gives these const pointers the
 * external linkage other units need.
 */
#include "errors.h"

namespace korvanix {

const char* const kReadLengthError = "Length of all reads must be equal to barcode length.";
const char* const kPhaseshiftLengthError = "Lengths of both sequences need to be equal.";
const char* const kPhaseshiftWorkError =
    "Phaseshift search exceeds its work limit: with these costs its sums wrap around.";

}  // namespace korvanix
