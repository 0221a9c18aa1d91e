// PhaseshiftDist: mismatches of two sequences of equal length L after the
// first has been slid, by putting bases in front of it or dropping its first
// bases, at cost_indel per shift; cost_sub per compared position whose codes
// differ. Only the first min(length of the shifted sequence, L) positions are
// compared. seq_length is accepted by the set operations and never read.
//
// Sequences of different lengths raise "Lengths of both sequences need to be
// equal." (equal sequences return 0 first).
//
// static_limited_distance is the best-first search with a branch-and-bound
// cut: states (shifted sequence, shift cost) in a std::priority_queue over a
// std::vector ordered by CompareDistPair, a visited set, best starting at
// min(cost_indel x L, cost_sub x L) formed in 64 bits and reduced to 32,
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
//   it holds a real base (proof in src/distance/phaseshift_closed_form.cpp).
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
#ifndef KORVANIX_PHASESHIFT_DIST_H
#define KORVANIX_PHASESHIFT_DIST_H

#include <utility>

#include "Distance.h"

// Orders search states for std::priority_queue so that the smallest shift cost
// comes out first: true when a's shift cost is greater than b's.
struct CompareDistPair {
    bool operator()(const std::pair<Sequence, unsigned int>& a,
                    const std::pair<Sequence, unsigned int>& b) const {
        return a.second > b.second;
    }
};

class PhaseshiftDist : public Distance {
public:
    PhaseshiftDist(unsigned int cost_sub, unsigned int cost_indel)
        : cost_sub(cost_sub), cost_indel(cost_indel) {}

    unsigned int distance(const Sequence& first, const Sequence& second) override;
    unsigned int min_seq_distance(const std::vector<Sequence>& barcode_set,
                                  const Sequence& candidate, uint64_t seq_length) override;
    unsigned int min_set_distance(const std::vector<Sequence>& barcode_set,
                                  uint64_t seq_length) override;
    bool is_seq_insertable(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                           uint64_t seq_length, unsigned int required_distance) override;
    Rcpp::DataFrame demultiplex(const std::vector<std::string>& barcodes,
                                const std::vector<std::string>& reads) override;
    ~PhaseshiftDist() override {}
    std::unique_ptr<korvanix::Demultiplexer> demultiplexer(
        const std::vector<std::string>& barcodes) override;

    static unsigned int static_limited_distance(const Sequence& first, const Sequence& second,
                                                unsigned int limit, unsigned int cost_sub,
                                                unsigned int cost_indel);
    static unsigned int static_distance(const Sequence& first, const Sequence& second,
                                        unsigned int cost_sub, unsigned int cost_indel);
    static unsigned int static_min_seq_distance(const std::vector<Sequence>& barcode_set,
                                                const Sequence& candidate, uint64_t seq_length,
                                                unsigned int cost_sub, unsigned int cost_indel);
    static unsigned int static_min_set_distance(const std::vector<Sequence>& barcode_set,
                                                uint64_t seq_length, unsigned int cost_sub,
                                                unsigned int cost_indel);

private:
    unsigned int cost_sub;
    unsigned int cost_indel;
};

#endif
