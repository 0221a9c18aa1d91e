// R character vectors to the library's types. The R side has checked them:
// character, no NA.
#ifndef KORVANIXTOOLS_TEXTS_H
#define KORVANIXTOOLS_TEXTS_H

#include <Korvanix.h>

#include <string>
#include <vector>

// The bytes of every element, as R stores them.
inline std::vector<std::string> texts_from_sexp(SEXP x) {
    const R_xlen_t n = Rf_xlength(x);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    for (R_xlen_t i = 0; i < n; ++i) out.emplace_back(CHAR(STRING_ELT(x, i)));
    return out;
}

// Every element parsed into a packed sequence.
inline std::vector<Sequence> sequences_from_sexp(SEXP x) {
    const R_xlen_t n = Rf_xlength(x);
    std::vector<Sequence> out;
    out.reserve(static_cast<std::size_t>(n));
    for (R_xlen_t i = 0; i < n; ++i) out.emplace_back(std::string(CHAR(STRING_ELT(x, i))));
    return out;
}

#endif
