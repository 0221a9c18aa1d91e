// The package's one .Call routine and its registration.
#include <Korvanix/Distance.h>

#include <R_ext/Rdynload.h>

#include "cost.h"

extern "C" SEXP _Korvanix_distance(SEXP sequence1SEXP, SEXP sequence2SEXP, SEXP metricSEXP,
                                   SEXP cost_subSEXP, SEXP cost_indelSEXP) {
    BEGIN_RCPP
    Rcpp::RObject rcpp_result_gen;
    Rcpp::RNGScope rcpp_rngScope_gen;
    // Converted from the last argument to the first: when several are wrong,
    // the error names the last of them.
    const unsigned int cost_indel = korvanix::as_cost(cost_indelSEXP);
    const unsigned int cost_sub = korvanix::as_cost(cost_subSEXP);
    const std::string metric = Rcpp::as<std::string>(metricSEXP);
    const std::string sequence2 = Rcpp::as<std::string>(sequence2SEXP);
    const std::string sequence1 = Rcpp::as<std::string>(sequence1SEXP);
    const unsigned int result = distance(sequence1, sequence2, metric, cost_sub, cost_indel);
    rcpp_result_gen = Rcpp::NumericVector::create(static_cast<double>(result));
    return rcpp_result_gen;
    END_RCPP
}

// R stores every routine as DL_FUNC; the detour through void (*)() is the
// cast that compilers accept between unrelated function types.
static const R_CallMethodDef CallEntries[] = {
    {"_Korvanix_distance",
     reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(&_Korvanix_distance)), 5},
    {NULL, NULL, 0}};

extern "C" void R_init_Korvanix(DllInfo* dll) {
    R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}
