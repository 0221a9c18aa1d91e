// What every demultiplexer shares: the input checks with their messages, the
// nearest-barcode scan with its tie rule, and the result data frame.
#ifndef KORVANIX_DEMULTIPLEX_H
#define KORVANIX_DEMULTIPLEX_H

#include <Rcpp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvanix {

extern const char* const kHammingBarcodeLengthError;  // "Length of all barcodes must be equal."
extern const char* const kEditBarcodeLengthError;     // "... equal. (At the moment)."
extern const char* const kReadLengthError;            // Hamming's up-front read test

// Raises "At least one read and two barcodes need to be provided", then
// barcode_length_error at the first barcode whose length differs from the
// first one's. Returns the common barcode length L.
std::size_t check_barcodes(const std::vector<std::string>& barcodes,
                           const std::vector<std::string>& reads,
                           const char* barcode_length_error);

// Raises kReadLengthError at the first read whose length is not L.
void check_read_lengths(const std::vector<std::string>& reads, std::size_t length);

// The frame of the result: "barcode" (character; "" where chosen[i] is
// kNoBarcode) and "distance" (double), one row per read, automatic row names.
constexpr std::size_t kNoBarcode = static_cast<std::size_t>(-1);
Rcpp::DataFrame demultiplex_frame(const std::vector<std::string>& barcodes,
                                  const std::vector<std::size_t>& chosen,
                                  const std::vector<double>& distances);

// How often the scan lets R notice a user interrupt, in barcode comparisons.
constexpr std::size_t kInterruptInterval = 1 << 16;

// Assigns every read to its nearest barcode: the first barcode whose distance
// is strictly smaller than the best so far, starting from `start`, wins (so
// the earliest among equals). `measure` provides
//   void begin_read(const std::string& read);   // once per read
//   unsigned int operator()(std::size_t barcode_index);
// All input checks must have run before; R objects are made only at the end,
// and an interrupt (Ctrl-C in R) unwinds cleanly through C++ destructors.
template <typename Measure>
Rcpp::DataFrame scan_reads(const std::vector<std::string>& barcodes,
                           const std::vector<std::string>& reads, uint64_t start,
                           Measure& measure) {
    std::vector<std::size_t> chosen(reads.size(), kNoBarcode);
    std::vector<double> distances(reads.size());
    std::size_t work = 0;
    for (std::size_t r = 0; r < reads.size(); ++r) {
        measure.begin_read(reads[r]);
        uint64_t best = start;
        for (std::size_t b = 0; b < barcodes.size(); ++b) {
            const unsigned int d = measure(b);
            if (d < best) {
                best = d;
                chosen[r] = b;
            }
        }
        distances[r] = static_cast<double>(best);
        work += barcodes.size();
        if (work >= kInterruptInterval) {
            work = 0;
            Rcpp::checkUserInterrupt();
        }
    }
    return demultiplex_frame(barcodes, chosen, distances);
}

}  // namespace korvanix

#endif
