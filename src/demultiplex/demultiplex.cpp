/*
 * Checks demultiplexing input and builds the result for R. Both checks stop with an R error at the
 * first violation; check_barcodes otherwise returns the common length, the kind of value
 * check_read_lengths compares reads with. Once a scan has chosen barcodes, demultiplex_frame turns
 * their indices and distances into a data frame.
 */
#include "demultiplex.h"

namespace korvanix {

const char* const kHammingBarcodeLengthError = "Length of all barcodes must be equal.";
const char* const kEditBarcodeLengthError = "Length of all barcodes must be equal. (At the moment).";
const char* const kReadLengthError = "Length of all reads must be equal to barcode length.";

std::size_t check_barcodes(const std::vector<std::string>& barcodes,
                           const std::vector<std::string>& reads,
                           const char* barcode_length_error) {
    // Has to come first, since it keeps barcodes[0] below in bounds.
    if (barcodes.size() < 2 || reads.empty())
        Rcpp::stop("At least one read and two barcodes need to be provided");
    const std::size_t length = barcodes[0].size();
    for (const std::string& barcode : barcodes) {
        if (barcode.size() != length) Rcpp::stop(barcode_length_error);
    }
    return length;
}

void check_read_lengths(const std::vector<std::string>& reads, std::size_t length) {
    for (const std::string& read : reads) {
        if (read.size() != length) Rcpp::stop(kReadLengthError);
    }
}

Rcpp::DataFrame demultiplex_frame(const std::vector<std::string>& barcodes,
                                  const std::vector<std::size_t>& chosen,
                                  const std::vector<double>& distances) {
    Rcpp::CharacterVector barcode_column(chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        // A skipped row keeps the empty string that a new character vector starts with; indexing
        // barcodes with kNoBarcode would run out of range.
        if (chosen[i] != kNoBarcode) barcode_column[i] = barcodes[chosen[i]];
    }
    Rcpp::NumericVector distance_column(distances.begin(), distances.end());
    return Rcpp::DataFrame::create(Rcpp::Named("barcode") = barcode_column,
                                   Rcpp::Named("distance") = distance_column,
                                   Rcpp::Named("stringsAsFactors") = false);
}

}  // namespace korvanix
