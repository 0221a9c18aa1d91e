// Conversion of an R cost to an unsigned 32-bit cost.
#ifndef KORVANIX_COST_H
#define KORVANIX_COST_H

#include <Rcpp.h>

#include <cmath>

namespace korvanix {

// The value is coerced to double by R's rules (Rcpp's messages for a length
// other than 1 or a type that has no double), truncated toward zero and
// reduced modulo 2^32, as C reduces an integer to unsigned: 2.9 -> 2,
// -1 -> 4294967295, 2^32 -> 0, 2^32 + 5 -> 5. NA, NaN, Inf and -Inf have no
// integer value and give 0. Every step is exact, so no cast is out of range.
inline unsigned int as_cost(SEXP x) {
    const double value = Rcpp::as<double>(x);
    if (!std::isfinite(value)) return 0;
    const double modulus = 4294967296.0;
    double reduced = std::fmod(std::trunc(value), modulus);  // in (-2^32, 2^32)
    if (reduced < 0) reduced += modulus;
    return static_cast<unsigned int>(reduced);
}

}  // namespace korvanix

#endif
