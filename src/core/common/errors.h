// The messages of the errors that the core raises as korvanix::Error.
#ifndef KORVANIX_CORE_ERRORS_H
#define KORVANIX_CORE_ERRORS_H

namespace korvanix {

// Hamming's demultiplexer: a read whose length is not the barcodes' length.
extern const char* const kReadLengthError;
// Phaseshift: two sequences of different lengths.
extern const char* const kPhaseshiftLengthError;
// Phaseshift: a search that would push more states than it may.
extern const char* const kPhaseshiftWorkError;

}  // namespace korvanix

#endif
