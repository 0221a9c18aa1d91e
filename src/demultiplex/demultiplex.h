// What every demultiplexer shares: the input checks with their messages, the
// nearest-barcode scan with its tie rule and its interrupt checks, and the
// result data frame.
//
// A demultiplexer runs its input checks first (check_barcodes, and for
// Hamming check_read_lengths), then scan_reads with a measure of its metric.
// Nothing R-side is allocated before the scan has finished, so an error or an
// interrupt unwinds through C++ destructors alone.
#ifndef KORVANIX_DEMULTIPLEX_H
#define KORVANIX_DEMULTIPLEX_H

#include <Rcpp.h>

#include "../distance/interrupt.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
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
// kNoBarcode) and "distance" (double), one row per read, automatic row names,
// made by Rcpp's DataFrame::create with stringsAsFactors = FALSE.
//
// An R string holds neither a nul byte nor more than 2147483647 bytes. A
// chosen barcode that cannot become one raises an error (before anything is
// allocated in R) instead of being cut short; barcodes never chosen are not
// looked at. Should R fail to allocate, the R error is carried through the C++
// frames as an exception, so they unwind cleanly, and is resumed at the R
// boundary.
constexpr std::size_t kNoBarcode = static_cast<std::size_t>(-1);
Rcpp::DataFrame demultiplex_frame(const std::vector<std::string>& barcodes,
                                  const std::vector<std::size_t>& chosen,
                                  const std::vector<double>& distances);

// The scan lets R notice a user interrupt (Ctrl-C) each time
// kInterruptInterval units of work have been done (WorkPoll). One barcode
// comparison counts L + m + 1 units (the bytes of barcode and read, plus one)
// unless the measure says otherwise (see below).

namespace detail {
template <typename Measure, typename = void>
struct has_work : std::false_type {};
template <typename Measure>
struct has_work<Measure, std::void_t<decltype(std::declval<const Measure&>().work())>>
    : std::true_type {};
template <typename Measure, typename = void>
struct has_nearest : std::false_type {};
template <typename Measure>
struct has_nearest<Measure, std::void_t<decltype(std::declval<Measure&>().nearest(
                                std::size_t(), std::size_t(), std::declval<uint64_t&>(),
                                std::declval<std::size_t&>()))>> : std::true_type {};
}  // namespace detail

// Assigns every read to its nearest barcode: the first barcode whose distance
// is strictly smaller than the best so far, starting from `start`, wins (so
// the earliest among equals); every barcode is visited. A read that no
// barcode beats gets "" and `start`. `measure` provides
//   void begin_read(const std::string& read);   // once per read, in order
//   unsigned int operator()(std::size_t barcode_index);
// and optionally
//   uint64_t work() const;   // cost of one comparison for the current read
// for metrics whose comparison costs far more than the bytes compared (edit
// tables: about (L + 1) * (m + 1); searches: more), so that interrupts are
// still noticed promptly. Instead of operator() a measure may provide
//   void nearest(std::size_t begin, std::size_t end, uint64_t& best,
//                std::size_t& best_index);
// which visits the barcodes begin .. end - 1 in order under the same rule;
// the scan then hands it the runs of barcodes between two interrupt checks,
// which fall exactly where they would one barcode at a time.
// All input checks must have run before; R objects are made only at the end,
// and an interrupt unwinds as Rcpp's interrupt exception, which the Rcpp
// entry point turns back into an R interrupt.
template <typename Measure>
Rcpp::DataFrame scan_reads(const std::vector<std::string>& barcodes,
                           const std::vector<std::string>& reads, uint64_t start,
                           Measure& measure) {
    std::vector<std::size_t> chosen(reads.size(), kNoBarcode);
    std::vector<double> distances(reads.size());
    const uint64_t barcode_length = barcodes.empty() ? 0 : barcodes[0].size();
    WorkPoll poll;
    for (std::size_t r = 0; r < reads.size(); ++r) {
        measure.begin_read(reads[r]);
        uint64_t weight;
        if constexpr (detail::has_work<Measure>::value) {
            weight = measure.work();
        } else {
            weight = barcode_length + reads[r].size() + 1;
        }
        if (weight == 0) weight = 1;
        uint64_t best = start;
        std::size_t best_index = kNoBarcode;
        if constexpr (detail::has_nearest<Measure>::value) {
            for (std::size_t b = 0; b < barcodes.size();) {
                const uint64_t room = poll.room();
                const std::size_t left = barcodes.size() - b;
                if (weight < kInterruptInterval && left < kInterruptInterval &&
                    weight * left < room) {
                    // No check falls within the rest of this read.
                    measure.nearest(b, barcodes.size(), best, best_index);
                    poll.add(weight * left);
                    break;
                }
                // The check falls after the barcode that takes the work to
                // the interval: the ceil(room / weight)-th from here. The run
                // then adds at least room (so the poll checks), else less.
                const uint64_t due = room / weight + (room % weight != 0 ? 1 : 0);
                const std::size_t run = due < left ? static_cast<std::size_t>(due) : left;
                measure.nearest(b, b + run, best, best_index);
                b += run;
                poll.add(run == due ? room : run * weight);
            }
        } else {
            for (std::size_t b = 0; b < barcodes.size(); ++b) {
                const unsigned int d = measure(b);
                if (d < best) {
                    best = d;
                    best_index = b;
                }
                poll.add(weight);
            }
        }
        chosen[r] = best_index;
        distances[r] = static_cast<double>(best);
    }
    return demultiplex_frame(barcodes, chosen, distances);
}

}  // namespace korvanix

#endif
