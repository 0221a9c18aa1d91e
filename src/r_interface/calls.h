// The package's .Call routines, registered in init.cpp.
#ifndef KORVANIX_R_INTERFACE_CALLS_H
#define KORVANIX_R_INTERFACE_CALLS_H

#include <Rinternals.h>

extern "C" SEXP _Korvanix_distance(SEXP sequence1SEXP, SEXP sequence2SEXP, SEXP metricSEXP,
                                   SEXP cost_subSEXP, SEXP cost_indelSEXP);

#endif
