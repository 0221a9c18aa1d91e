/*
 * Validates barcodes and reads, runs a demultiplexer over all reads and turns its assignments into
 * an R data frame. The work is split in two stages: ordinary C++ that may throw comes first, then
 * make_columns builds the columns through R's C interface from data already known to be
 * convertible. Row i of the result belongs to read i throughout.
 */
#include "demultiplex_frame.h"

#include <cstring>

#include "../core/common/errors.h"
#include "../demultiplex/scan.h"
#include "r_policy.h"

namespace korvanix {

const char* const kHammingBarcodeLengthError = "Length of all barcodes must be equal.";
const char* const kEditBarcodeLengthError = "Length of all barcodes must be equal. (At the moment).";
const char* const kTooFewError = "At least one read and two barcodes need to be provided";

std::size_t check_barcodes(const std::vector<std::string>& barcodes,
                           const std::vector<std::string>& reads,
                           const char* barcode_length_error) {
    // Tested before the barcodes, so with no reads and unequal barcodes the caller sees the
    // too-few message.
    if (reads.empty()) Rcpp::stop(kTooFewError);
    return check_barcodes(barcodes, barcode_length_error);
}

std::size_t check_barcodes(const std::vector<std::string>& barcodes,
                           const char* barcode_length_error) {
    if (barcodes.size() < 2) Rcpp::stop(kTooFewError);
    // Reading the first barcode relies on the size test above. Barcodes that all have length zero
    // pass and give 0; lengths 3, 3, 2 raise at the third.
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

namespace {

// Raises unless the text can be an R string as it stands.
void check_r_string(const std::string& text) {
    // make_columns casts the size to int for Rf_mkCharLenCE. A text of exactly 2147483647 bytes
    // still fits; one byte more would not.
    if (text.size() > 2147483647u)
        Rcpp::stop("A barcode longer than 2147483647 bytes cannot be returned as an R string.");
    if (std::memchr(text.data(), '\0', text.size()) != nullptr)
        Rcpp::stop("A barcode with an embedded nul byte cannot be returned as an R string.");
}

// Rcpp::unwindProtect passes a single untyped pointer to its callback, so the inputs travel
// together in this struct. It borrows local variables of demultiplex_frame_of and owns nothing.
struct ColumnInput {
    const std::vector<std::string>* barcodes;
    const std::vector<Assignment>* chosen;
    std::vector<std::size_t>* first_row;  // per barcode: a row that already holds it
};

// Builds list(barcode = <character>, distance = <double>) with R's API alone:
// it runs under R's unwind protection, where no C++ exception may be thrown.
// Each barcode's R string is made once and shared by all rows that hold it.
SEXP make_columns(void* data) {
    const ColumnInput& in = *static_cast<ColumnInput*>(data);
    const std::vector<Assignment>& chosen = *in.chosen;
    const R_xlen_t rows = static_cast<R_xlen_t>(chosen.size());
    // Protected because the string and vector allocations that follow may trigger R's garbage
    // collector. Each new string is stored in this column at once and so needs no protection of
    // its own.
    SEXP barcode_column = PROTECT(Rf_allocVector(STRSXP, rows));
    for (R_xlen_t i = 0; i < rows; ++i) {
        const std::size_t b = chosen[static_cast<std::size_t>(i)].barcode;
        if (b == kNoBarcode) continue;  // allocVector fills with ""
        // kNoBarcode doubles here as "no row yet". If the reads choose barcodes 4, 1, 4, rows 0
        // and 1 create strings and set their entries to 0 and 1, and row 2 copies the string from
        // row 0.
        std::size_t& first = (*in.first_row)[b];
        if (first == kNoBarcode) {
            const std::string& text = (*in.barcodes)[b];
            SET_STRING_ELT(barcode_column, i,
                           Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()), CE_NATIVE));
            first = static_cast<std::size_t>(i);
        } else {
            SET_STRING_ELT(barcode_column, i,
                           STRING_ELT(barcode_column, static_cast<R_xlen_t>(first)));
        }
    }
    // Doubles hold every 32-bit unsigned distance exactly, while R's integer type stops at
    // 2147483647.
    SEXP distance_column = PROTECT(Rf_allocVector(REALSXP, rows));
    double* out = REAL(distance_column);
    for (R_xlen_t i = 0; i < rows; ++i)
        out[i] = static_cast<double>(chosen[static_cast<std::size_t>(i)].distance);
    SEXP columns = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(columns, 0, barcode_column);
    SET_VECTOR_ELT(columns, 1, distance_column);
    // Balances the three PROTECT calls. From here on the caller must protect the list, which it
    // does by wrapping it in an Rcpp::List immediately.
    UNPROTECT(3);
    return columns;
}

}  // namespace

Rcpp::DataFrame demultiplex_frame_of(const Demultiplexer& demultiplexer,
                                     const std::vector<std::string>& barcodes,
                                     const std::vector<std::string>& reads) {
    // Sized up front because assign_nearest writes its results through a raw pointer, one slot per
    // read.
    std::vector<Assignment> chosen(reads.size());
    RInterrupt interrupt;
    // The frame shows no runner-up.
    with_r_errors(
        [&] { demultiplexer.assign_nearest(reads, 0, reads.size(), chosen.data(), interrupt); });
    // Remembers which barcodes were already examined, so a barcode chosen by a million reads is
    // searched for nul bytes once.
    std::vector<bool> checked(barcodes.size(), false);
    for (const Assignment& a : chosen) {
        const std::size_t b = a.barcode;
        // The kNoBarcode test must come first, since that marker is not a valid index into
        // checked.
        if (b != kNoBarcode && !checked[b]) {
            check_r_string(barcodes[b]);
            checked[b] = true;
        }
    }
    // Allocated here and not in make_columns, where a C++ allocation failure would throw and an R
    // error could skip the vector's destructor.
    std::vector<std::size_t> first_row(barcodes.size(), kNoBarcode);
    ColumnInput input{&barcodes, &chosen, &first_row};
    // An R error inside make_columns comes out of this call as a C++ exception, so the vectors
    // above are released normally.
    const Rcpp::List columns(Rcpp::unwindProtect(&make_columns, &input));
    return Rcpp::DataFrame::create(Rcpp::Named("barcode") = columns[0],
                                   Rcpp::Named("distance") = columns[1],
                                   Rcpp::Named("stringsAsFactors") = false);
}

}  // namespace korvanix
