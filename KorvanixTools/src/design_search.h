// The search for larger barcode sets than greedy design finds, and what it
// needs from the greedy design it starts from.
#ifndef KORVANIXTOOLS_DESIGN_SEARCH_H
#define KORVANIXTOOLS_DESIGN_SEARCH_H

#include <Korvanix.h>

// Whether the greedy design `design` (its handle from kt_design_new) allows
// `candidate` by its sequence checks alone, distances aside. Defined beside
// the checks, in design.cpp: the search asks exactly what greedy asks.
bool design_allows(SEXP design, const Sequence& candidate);

#endif
