// The one rule that picks a barcode out of a set of several lengths, for
// the fixed-place demultiplexer of lengths.h and the search of search/
// alike:
//   1. the smallest distance wins;
//   2. among barcodes at that distance, the longest wins;
//   3. among those, the earliest.
// Rule 2 is the prefix rule: a read of a short barcode goes on with template
// bases, which by chance (1/4 a base) may spell the rest of a longer barcode;
// at equal distance the longer barcode explains that many more bases of the
// read, each of which the shorter one leaves to chance, so it is the likelier
// source by a factor of 4 per base.
//
// The runner-up is the smallest distance of any other barcode that the read
// could go to at a tie: every other barcode except the shorter ones at the
// read's own distance, which rule 2 puts behind the chosen one. So
// runner_up == distance (a tie) says exactly that another barcode of the
// chosen one's length is as near, and the callers' tie rules hold unchanged.
// For a set of one length the rule is the plain nearest-and-earliest.
//
// The standard library only: the R-free search includes it.
#ifndef KORVANIXTOOLS_LENGTH_RULE_H
#define KORVANIXTOOLS_LENGTH_RULE_H

#include <cstddef>

namespace lengths {

// Whether a barcode at distance d of `length` bases takes the read from the
// one chosen so far (best_d, best_length). Offer the barcodes in index order
// (or longest group first, each in index order): rule 3 is that a later one
// never displaces an equal one.
template <typename D>
constexpr bool displaces(D d, std::size_t length, D best_d, std::size_t best_length) {
    return d < best_d || (d == best_d && length > best_length);
}

// Whether another barcode (d, length) counts for the runner-up of the chosen
// one (chosen_d, chosen_length).
template <typename D>
constexpr bool rivals(D d, std::size_t length, D chosen_d, std::size_t chosen_length) {
    return !(d == chosen_d && length < chosen_length);
}

}  // namespace lengths

#endif
