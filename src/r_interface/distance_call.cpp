// The package's .Call routine: distance of two texts under a named metric.
#include <Korvanix/Distance.h>

#include <string>
#include <utility>

#include "calls.h"
#include "cost.h"

// Converts the arguments and measures; the texts live in this frame only.
static unsigned int convert_and_measure(SEXP sequence1SEXP, SEXP sequence2SEXP, SEXP metricSEXP,
                                        SEXP cost_subSEXP, SEXP cost_indelSEXP) {
    // Converted from the last argument to the first: when several are wrong,
    // the error names the last of them.
    const unsigned int cost_indel = korvanix::as_cost(cost_indelSEXP);
    const unsigned int cost_sub = korvanix::as_cost(cost_subSEXP);
    std::string metric = korvanix::as_text(metricSEXP);
    std::string sequence2 = korvanix::as_text(sequence2SEXP);
    std::string sequence1 = korvanix::as_text(sequence1SEXP);
    return distance(std::move(sequence1), std::move(sequence2), std::move(metric), cost_sub,
                    cost_indel);
}

extern "C" SEXP _Korvanix_distance(SEXP sequence1SEXP, SEXP sequence2SEXP, SEXP metricSEXP,
                                   SEXP cost_subSEXP, SEXP cost_indelSEXP) {
    BEGIN_RCPP
    double result;
    {
        Rcpp::RNGScope rcpp_rngScope_gen;
        result = static_cast<double>(convert_and_measure(sequence1SEXP, sequence2SEXP, metricSEXP,
                                                         cost_subSEXP, cost_indelSEXP));
    }
    // Made once the scope is closed and the texts are gone, so that even a
    // failed allocation skips no destructor.
    return Rf_ScalarReal(result);
    END_RCPP
}
