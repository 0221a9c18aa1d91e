// What the R-embedding fuzz targets share: an embedded R (Rcpp's errors need
// one to record their stack trace) and the outcome of an operation that may
// raise an expected error; the rest comes from fuzz_core.h.
#ifndef KORVANIX_FUZZ_H
#define KORVANIX_FUZZ_H

#include <Korvanix.h>
#include <RInside.h>

#include <exception>
#include <string>
#include <vector>

#include "fuzz_core.h"

namespace fuzz {

// One R for the whole run, started before the first input and never stopped.
inline void start_r() {
    static RInside* const r = new RInside();
    r->parseEvalQ("suppressMessages(library(Rcpp))");
}

inline const std::vector<std::string>& metric_names() {
    static const std::vector<std::string> names = {"hamming", "levenshtein", "seqlev",
                                                   "phaseshift"};
    return names;
}

inline bool is_length_error(const std::string& message) {
    return message == "Lengths of both sequences need to be equal.";
}

// The phaseshift search stops with this error where its sums wrap around.
inline bool is_work_limit_error(const std::string& message) {
    return message ==
           "Phaseshift search exceeds its work limit: with these costs its sums wrap around.";
}

// The answer of one operation: its value, or the message of an expected
// error.
struct Outcome {
    std::string error;  // the message of an expected error, else empty
    unsigned int value = 0;
    bool failed() const { return !error.empty(); }
    bool operator==(const Outcome& other) const {
        return error == other.error && (failed() || value == other.value);
    }
};

// Runs an operation; the phaseshift length error and its work limit are
// recorded, any other error is a fault.
template <typename Operation>
Outcome attempt(Operation operation) {
    Outcome outcome;
    try {
        outcome.value = operation();
    } catch (const std::exception& error) {
        FUZZ_CHECK(is_length_error(error.what()) || is_work_limit_error(error.what()));
        outcome.error = error.what();
    }
    return outcome;
}

}  // namespace fuzz

#endif
