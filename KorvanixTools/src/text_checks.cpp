// Scans of R texts behind the argument checks, in one pass without copies:
// they run over every read of a demultiplexing call, so they stay well below
// the cost of the assignment itself. And the one change every text gets on
// its way in: lower-case letters read as upper-case.
#include <Rcpp.h>

#include <cstring>
#include <string>

#include "letters.h"

namespace {

// The longest text a packed sequence holds exactly.
constexpr R_xlen_t kPackedCapacity = 21;

// Lower case counts as upper case, which every text is turned into before
// it is packed.
bool packable_letter(char c) {
    c = upper_letter(c);
    return c == 'A' || c == 'C' || c == 'G' || c == 'T' || c == 'N' || c == 'X';
}

}  // namespace

// The first text that the packed form does not hold exactly: its 1-based
// index, its number of letters, whether it has a letter outside ACGTNX, and
// how many texts are affected; index 0 when none is.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector kt_first_unpackable(SEXP x) {
    const R_xlen_t n = Rf_xlength(x);
    double first = 0, letters = 0, foreign = 0, count = 0;
    for (R_xlen_t i = 0; i < n; ++i) {
        const SEXP element = STRING_ELT(x, i);
        const char* text = CHAR(element);
        const R_xlen_t length = Rf_xlength(element);
        bool bad_letter = false;
        for (R_xlen_t k = 0; k < length && !bad_letter; ++k) bad_letter = !packable_letter(text[k]);
        if (!bad_letter && length <= kPackedCapacity) continue;
        if (count++ == 0) {
            first = static_cast<double>(i + 1);
            letters = static_cast<double>(length);
            foreign = bad_letter ? 1 : 0;
        }
    }
    return Rcpp::NumericVector::create(first, letters, foreign, count);
}

// The 1-based index of the first text whose number of bytes is not
// `length`, and that number; index 0 when all have it.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector kt_first_other_length(SEXP x, double length) {
    const R_xlen_t n = Rf_xlength(x);
    for (R_xlen_t i = 0; i < n; ++i) {
        const R_xlen_t letters = Rf_xlength(STRING_ELT(x, i));
        if (static_cast<double>(letters) != length)
            return Rcpp::NumericVector::create(static_cast<double>(i + 1),
                                               static_cast<double>(letters));
    }
    return Rcpp::NumericVector::create(0, 0);
}

// `x` with every lower-case ASCII letter in upper case; `x` itself, names and
// all, when it has none (the common case costs one scan and no copy).
// Elements keep their encoding: only bytes a..z change, and no such byte is
// part of a multi-byte UTF-8 character.
// [[Rcpp::export(rng = false)]]
SEXP kt_upper(SEXP x) {
    const R_xlen_t n = Rf_xlength(x);
    R_xlen_t first = n;
    for (R_xlen_t i = 0; i < n && first == n; ++i) {
        const SEXP element = STRING_ELT(x, i);
        const char* text = CHAR(element);
        const R_xlen_t length = Rf_xlength(element);
        for (R_xlen_t k = 0; k < length; ++k)
            if (is_lower_letter(text[k])) {
                first = i;
                break;
            }
    }
    if (first == n) return x;
    Rcpp::CharacterVector out(Rf_duplicate(x));
    std::string text;
    for (R_xlen_t i = first; i < n; ++i) {
        const SEXP element = STRING_ELT(x, i);
        if (element == NA_STRING) continue;
        text.assign(CHAR(element), static_cast<std::size_t>(Rf_xlength(element)));
        bool changed = false;
        for (char& c : text) {
            const char upper = upper_letter(c);
            changed = changed || upper != c;
            c = upper;
        }
        if (changed)
            SET_STRING_ELT(out, i, Rf_mkCharLenCE(text.data(), static_cast<int>(text.size()),
                                                  Rf_getCharCE(element)));
    }
    return out;
}
