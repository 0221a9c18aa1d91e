// Conversion of R arguments for the entry point: an R cost to an unsigned
// 32-bit cost, and an R text to a std::string.
//
// Neither lets an R error jump over C++ frames. Rcpp's own conversions read
// the length through Rf_length, which raises an R error (a longjmp past every
// destructor, the random-number scope's included) on a vector of more than
// 2^31 - 1 elements, and coerce through R, where a warning turned into an
// error (options(warn = 2), or a tryCatch on warnings) jumps out in the same
// way. Here the length is read with Rf_xlength and the messages are Rcpp's,
// with the full length as the extent; what still runs R code runs under
// Rcpp::unwindProtect, whose exception the entry point's END_RCPP turns back
// into R's jump once the C++ frames are gone.
#ifndef KORVANIX_COST_H
#define KORVANIX_COST_H

#include <Rcpp.h>

#include <cmath>
#include <string>

namespace korvanix {

// The value is coerced to double by R's rules (Rcpp's messages for a length
// other than 1 or a type that has no double), truncated toward zero and
// reduced modulo 2^32, as C reduces an integer to unsigned: 2.9 -> 2,
// -1 -> 4294967295, 2^32 -> 0, 2^32 + 5 -> 5. NA, NaN, Inf and -Inf have no
// integer value and give 0. Every step is exact, so no cast is out of range.
// A logical, integer (a factor gives its level code), double, complex (the
// real part; R warns when an imaginary part is dropped) or raw value has a
// double; any other type raises.
inline unsigned int as_cost(SEXP x) {
    const R_xlen_t extent = Rf_xlength(x);
    if (extent != 1) throw Rcpp::not_compatible("Expecting a single value: [extent=%i].", extent);
    switch (TYPEOF(x)) {
        case LGLSXP:
        case INTSXP:
        case REALSXP:
        case CPLXSXP:
        case RAWSXP:
            break;
        default:
            throw Rcpp::not_compatible("Not compatible with requested type: [type=%s; target=%s].",
                                       Rf_type2char(TYPEOF(x)), Rf_type2char(REALSXP));
    }
    // Coercion and element access may call into R (a warning, an ALTREP
    // method, an allocation). An ordinary double, integer or logical vector is
    // read directly, with R's coercion of NA (to NA_real_, so to 0 below).
    double value = 0;
    if (!ALTREP(x) && TYPEOF(x) == REALSXP) {
        value = REAL(x)[0];
    } else if (!ALTREP(x) && (TYPEOF(x) == INTSXP || TYPEOF(x) == LGLSXP)) {
        const int v = TYPEOF(x) == INTSXP ? INTEGER(x)[0] : LOGICAL(x)[0];
        value = v == NA_INTEGER ? NA_REAL : static_cast<double>(v);
    } else {
        Rcpp::unwindProtect([x, &value] {
            value = REAL_ELT(Rf_coerceVector(x, REALSXP), 0);
            return R_NilValue;
        });
    }
    if (!std::isfinite(value)) return 0;
    const double modulus = 4294967296.0;
    double reduced = std::fmod(std::trunc(value), modulus);  // in (-2^32, 2^32)
    if (reduced < 0) reduced += modulus;
    return static_cast<unsigned int>(reduced);
}

// The bytes of the one element of a character vector of length 1, as R stores
// them; NA arrives as the two letters NA. Anything else raises Rcpp's
// "Expecting a single string value: [type=%s; extent=%i].".
inline std::string as_text(SEXP x) {
    if (TYPEOF(x) != STRSXP || Rf_xlength(x) != 1)
        throw Rcpp::not_compatible("Expecting a single string value: [type=%s; extent=%i].",
                                   Rf_type2char(TYPEOF(x)), Rf_xlength(x));
    // An ALTREP vector makes its element on demand, which may allocate; an
    // ordinary one holds it.
    const SEXP element =
        ALTREP(x) ? Rcpp::unwindProtect([x] { return STRING_ELT(x, 0); }) : STRING_ELT(x, 0);
    return std::string(CHAR(element));
}

}  // namespace korvanix

#endif
