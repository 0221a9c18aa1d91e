// The two ways the phaseshift metric computes its value (see PhaseshiftDist.h
// for what they compute and when each one is used):
//   - phaseshift_search: the best-first search with its branch-and-bound cut,
//     step by step, in unsigned 32-bit arithmetic;
//   - phaseshift_closed_form: the smallest total over every number of bases
//     put in front and dropped, in exact 64-bit arithmetic.
// Both are exported so that the tests can hold them against each other.
#ifndef KORVANIX_PHASESHIFT_SEARCH_H
#define KORVANIX_PHASESHIFT_SEARCH_H

#include <Korvanix/Sequence.h>

#include <cstddef>
#include <cstdint>

#include "../core/errors.h"

namespace korvanix {

// The most states one search may push before it gives up with
// korvanix::Error(kPhaseshiftWorkError) (a whole state counts once more for
// every 32 bases put in front, so that memory stays within some tens of
// megabytes). Only
// searches whose sums can wrap around run in production, and they stay far
// below this unless the costs are hostile.
constexpr std::size_t kPhaseshiftMaxStates = std::size_t(1) << 18;

// The search from step 3 on: first and second have one length and differ.
// `bound` is the start value of best. Holds the states as Sequence values
// when none can exceed 21 bases, and whole otherwise.
unsigned int phaseshift_search(const Sequence& first, const Sequence& second, unsigned int limit,
                               unsigned int cost_sub, unsigned int cost_indel,
                               unsigned int bound);

// The same search, always on whole states (for the tests: it must agree
// with the Sequence-state search wherever every state fits the word).
unsigned int phaseshift_search_whole(const Sequence& first, const Sequence& second,
                                     unsigned int limit, unsigned int cost_sub,
                                     unsigned int cost_indel, unsigned int bound);

// The distance, limited as PhaseshiftDist::static_limited_distance is; raises
// korvanix::Error(kPhaseshiftLengthError) for sequences of different lengths
// and korvanix::Error(kPhaseshiftWorkError) when the search gives up.
unsigned int phaseshift_limited(const Sequence& first, const Sequence& second,
                                unsigned int limit, unsigned int cost_sub,
                                unsigned int cost_indel);

// min over p bases put in front and k bases dropped, p + k <= max_shifts, of
// (p + k) * cost_indel + cost_sub * (mismatches), exact. The lengths must be
// equal and below 2^32. Uses the packed words for lengths up to 21.
uint64_t phaseshift_closed_form(const Sequence& first, const Sequence& second,
                                unsigned int cost_sub, unsigned int cost_indel,
                                uint64_t max_shifts);
// The same from the codes, for any length (the tests compare the two).
uint64_t phaseshift_closed_form_codes(const Sequence& first, const Sequence& second,
                                      unsigned int cost_sub, unsigned int cost_indel,
                                      uint64_t max_shifts);

}  // namespace korvanix

#endif
