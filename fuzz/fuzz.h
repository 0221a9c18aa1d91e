// What the fuzz targets of the R-facing classes add to fuzz_core.h: an
// embedded R (Rcpp's errors need one to record their stack trace).
#ifndef KORVANIX_FUZZ_H
#define KORVANIX_FUZZ_H

#include <Korvanix.h>
#include <RInside.h>

#include "fuzz_core.h"

namespace fuzz {

// One R for the whole run, started before the first input and never stopped.
inline void start_r() {
    static RInside* const r = new RInside();
    r->parseEvalQ("suppressMessages(library(Rcpp))");
}

}  // namespace fuzz

#endif
