// The phaseshift metric, R-free.
//
// The limited distance (phaseshift_limited below) is the best-first search
// with a branch-and-bound cut: states (shifted sequence, shift cost) in a
// std::priority_queue over a std::vector ordered by shift cost, a visited
// set, best starting at min(cost_indel x L, cost_sub x L) formed in 64 bits
// and reduced to 32,
// successors pushed as A, G, C, T put in front and then the first base
// dropped. limit lets a caller stop once the answer is known to reach it;
// callers compare a limited result only with limit. All sums are unsigned
// 32-bit and wrap; where they wrap, the steps of the search decide the result.
//
// Decisions:
// - A state that leaves the queue at shift cost >= limit ends the search
//   with best when best is already below limit, and with limit otherwise. A
//   total below the limit that the search has found is the distance, so
//   wherever no sum wraps a limited result below the limit is the distance
//   itself.
// - States are held whole. While none can exceed 21 bases (L <= 10, and no
//   shift cost wraps, so a state has at most 2L bases) they are Sequence
//   values; otherwise a private representation that keeps every base (the
//   bases put in front and the number of bases dropped) goes through the same
//   queue, comparator rule and push order, so states leave the queue in the
//   same order. A packed word would lose the bases shifted past it and read
//   code 0 back in: twenty A and T against twenty A and G, cost_sub 5,
//   cost_indel 1, would come out 2 instead of 5.
// - Fast exact path. Where no sum of the search can wrap, its result has a
//   closed form: the smallest total over every number of bases put in front
//   and dropped, the bases put in front matching the second sequence wherever
//   it holds a real base (proof in phaseshift_closed_form.cpp).
//   Every call computes that, checks that no sum can reach 2^32, and answers
//   from it, limited calls included: below the limit, the distance; at or
//   above it, the limit when the limit is a multiple of cost_indel, else the
//   smallest total over at most limit / cost_indel shifts (or the bound),
//   which is where the search runs empty. Only where sums can wrap does the
//   search itself run.
// - is_seq_insertable is false exactly when distance(member, candidate) <
//   required_distance for some member, walking the members in order (the
//   length error of a member stops it as usual). Where no sum wraps this is
//   what the search limited by required_distance answers; where sums wrap the
//   limited and the full search can part, and the distance wins.
// - Bounded work. A search may push at most 2^18 states (a state counts once
//   more for every 32 bases put in front); beyond that it raises "Phaseshift
//   search exceeds its work limit: with these costs its sums wrap around."
//   Only costs whose sums wrap (for example cost_sub 2^32 - 1 with cost_indel
//   1 on 21 bases) come near it.
// - Sequences longer than 21 bases are compared as the codes at() reads:
//   positions from 22 on as code 0 (A), position 21 as the one bit the word
//   keeps. Since both sequences read A from there on, the closed form needs
//   a fixed number of candidates whatever the length, so a pair of 10^4 or
//   10^6 letters costs about as much as a pair of 22. Lengths beyond 2^32
//   (only from the value constructor) go to the search, whose states compare
//   at most the 22 stored positions of each sequence plus the bases put in
//   front.
// - The demultiplexer converts each barcode once, when it is made, and each
//   read once. For a subclass it measures through the subclass's distance.
//
// The two ways of computing the value:
//   - phaseshift_search: the best-first search with its branch-and-bound cut,
//     step by step, in unsigned 32-bit arithmetic;
//   - phaseshift_closed_form: the smallest total over every number of bases
//     put in front and dropped, in exact 64-bit arithmetic.
// Both are exported so that the tests can hold them against each other.
#ifndef KORVANIX_CORE_PHASESHIFT_H
#define KORVANIX_CORE_PHASESHIFT_H

#include <Korvanix/Demultiplexer.h>
#include <Korvanix/Sequence.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../../sequence/bits.h"
#include "../common/errors.h"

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

// The work units of one comparison for interrupt polls: a closed form over
// a few dozen diagonals, or, where sums wrap, a search of up to 2^18 states;
// counted high enough that a loop still polls every few hundred comparisons.
constexpr uint64_t kPhaseshiftComparisonWork = 4096;

// Whether the search, started with best = bound, forms only sums below 2^32
// when its exact answer is `value` (the smaller of the bound and the closed
// form).
bool phaseshift_sums_fit(uint64_t value, uint64_t length, unsigned int cost_sub,
                         unsigned int cost_indel);

// The distance, limited as PhaseshiftDist::static_limited_distance is; raises
// korvanix::Error(kPhaseshiftLengthError) for sequences of different lengths
// and korvanix::Error(kPhaseshiftWorkError) when the search gives up.
unsigned int phaseshift_limited(const Sequence& first, const Sequence& second,
                                unsigned int limit, unsigned int cost_sub,
                                unsigned int cost_indel);

// The closed form where only the first point of each diagonal counts
// (cost_sub <= 2 x cost_indel), on words masked to L positions: the smallest
// of `best` and every total over at most max_shifts shifts, stopping once
// the shift cost alone reaches the smallest so far (every later total is at
// least that). `at` gives for s shifts: shift_cost(s) = s x cost_indel,
// unreal_cost(s) = cost_sub x the N/X codes among the first s positions of
// sw, live(s) = the groups of the first min(L - s, 22) positions, and
// first_shifted(s) = fw shifted down by s positions. Sums are exact in 64
// bits.
//
// Long: L may exceed 21 (up to any length whose totals fit). The first point
// of t bases put in front compares f_i with s_{t+i} for i < L - t, that of t
// bases dropped f_{t+i} with s_i; from position 22 on both sequences read
// code 0, and so do the positions a shifted word takes in from above
// (position 21 keeps its one bit, bit 63). So the words shifted by t
// positions (0 past the word) and compared at live(t) count exactly the
// differing codes of each first point, position 21 included.
template <class Tables, bool Long = false>
inline uint64_t first_points_minimum(uint64_t fw, uint64_t sw, uint64_t length, uint64_t cost_sub,
                                     uint64_t max_shifts, uint64_t best, const Tables& at) {
    const auto count = [](uint64_t groups) -> uint64_t {
        return Long ? stored_group_population(groups) : group_population(groups);
    };
    // No shift: both forms compare f_i with s_i.
    const uint64_t same = cost_sub * count(differing_groups(fw ^ sw));
    if (same < best) best = same;
    const uint64_t last = length < max_shifts ? length : max_shifts;
    for (uint64_t shift = 1; shift <= last; ++shift) {
        const uint64_t shift_cost = at.shift_cost(shift);
        if (shift_cost >= best) break;
        const uint64_t live = at.live(shift);
        // shift bases put in front: f_t against s_{shift+t}.
        const uint64_t s_shifted = Long ? shr(sw, bit_offset(shift)) : sw >> (3 * shift);
        const uint64_t put_diff = differing_groups(fw ^ s_shifted) & live;
        const uint64_t put = shift_cost + at.unreal_cost(shift) + cost_sub * count(put_diff);
        if (put < best) best = put;
        // shift bases dropped: f_{shift+t} against s_t.
        const uint64_t dropped_diff = differing_groups(at.first_shifted(shift) ^ sw) & live;
        const uint64_t dropped = shift_cost + cost_sub * count(dropped_diff);
        if (dropped < best) best = dropped;
    }
    return best;
}

// The set operations of the plain metric where every comparison is a packed
// one (phaseshift_words.h: PackedPhaseshift usable, and every sequence of the
// candidate's or first member's length): each sets its result and returns
// true; elsewhere it returns false and the caller compares pair by pair.
// The values are those of phaseshift_limited(member, candidate) and
// phaseshift_limited(member i, member j), i < j. Where the lane kernels
// apply (phaseshift_lanes.h: an instruction set above the portable one, and
// the lanes' range holding every value from the bound), min_set compares
// member i with the members j > i four at a time, and min_seq and insertable
// four members at a time with the candidate; elsewhere one pair at a time.
// Either way each comparison starts from the smallest value so far (for
// insertable from min(required_distance, bound)), min_set and min_seq stop at
// 0, insertable at the first member nearer than required, and min_set's
// interrupt polls come at the same points.
bool phaseshift_packed_min_seq(const std::vector<Sequence>& set, const Sequence& candidate,
                               unsigned int cost_sub, unsigned int cost_indel, uint32_t& value);
bool phaseshift_packed_min_set(const std::vector<Sequence>& set, unsigned int cost_sub,
                               unsigned int cost_indel, Interrupt& interrupt, uint32_t& value);
// passes: every member at distance >= required_distance.
bool phaseshift_packed_insertable(const std::vector<Sequence>& set, const Sequence& candidate,
                                  uint32_t required_distance, unsigned int cost_sub,
                                  unsigned int cost_indel, bool& passes);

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
