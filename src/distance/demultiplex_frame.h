// The R side of demultiplexing, shared by every metric class: the input
// checks with their messages, the run of a native demultiplexer on R's
// thread, and the result data frame.
//
// demultiplex runs its input checks first (check_barcodes, and for Hamming
// check_read_lengths), then demultiplex_frame_of with the metric's
// demultiplexer. Nothing R-side is allocated before the assignment has
// finished, so an error or an interrupt unwinds through C++ destructors
// alone.
#ifndef KORVANIX_DISTANCE_DEMULTIPLEX_FRAME_H
#define KORVANIX_DISTANCE_DEMULTIPLEX_FRAME_H

#include <Rcpp.h>

#include <Korvanix/Demultiplexer.h>

#include <cstddef>
#include <string>
#include <vector>

namespace korvanix {

extern const char* const kTooFewError;                // "At least one read and two barcodes ..."
extern const char* const kHammingBarcodeLengthError;  // "Length of all barcodes must be equal."
extern const char* const kEditBarcodeLengthError;     // "... equal. (At the moment)."

// Raises kTooFewError for fewer than two barcodes or no read, then
// barcode_length_error at the first barcode whose length differs from the
// first one's. Returns the common barcode length L.
std::size_t check_barcodes(const std::vector<std::string>& barcodes,
                           const std::vector<std::string>& reads,
                           const char* barcode_length_error);
// The same checks without reads, for the making of a demultiplexer.
std::size_t check_barcodes(const std::vector<std::string>& barcodes,
                           const char* barcode_length_error);

// Raises kReadLengthError at the first read whose length is not L.
void check_read_lengths(const std::vector<std::string>& reads, std::size_t length);

// Assigns every read with `demultiplexer` (R's Ctrl-C stops it; its
// korvanix::Error becomes an R error with the same message) and returns the
// frame of the result: "barcode" (character; "" for a read with no barcode)
// and "distance" (double), one row per read, automatic row names, made by
// Rcpp's DataFrame::create with stringsAsFactors = FALSE.
//
// An R string holds neither a nul byte nor more than 2147483647 bytes. A
// chosen barcode that cannot become one raises an error (before anything is
// allocated in R) instead of being cut short; barcodes never chosen are not
// looked at. Should R fail to allocate, the R error is carried through the C++
// frames as an exception, so they unwind cleanly, and is resumed at the R
// boundary.
Rcpp::DataFrame demultiplex_frame_of(const Demultiplexer& demultiplexer,
                                     const std::vector<std::string>& barcodes,
                                     const std::vector<std::string>& reads);

}  // namespace korvanix

#endif
