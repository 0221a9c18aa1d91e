// PhaseshiftDist: mismatches of two sequences of equal length L after the
// first has been slid, by putting bases in front of it or dropping its first
// bases, at cost_indel per shift; cost_sub per compared position whose codes
// differ. Only the first min(length of the shifted sequence, L) positions are
// compared. seq_length is accepted by the set operations and never read.
//
// Sequences of different lengths raise "Lengths of both sequences need to be
// equal." (equal sequences return 0 first).
//
// static_limited_distance(first, second, limit, ...) lets a caller stop once
// the answer is known to reach `limit`: a result below the limit is the
// distance wherever no sum wraps, and callers compare a limited result only
// with the limit. All sums are unsigned 32-bit and wrap.
//
// Costs whose sums wrap (for example cost_sub 2^32 - 1 with cost_indel 1 on
// 21 bases) can make the computation give up with "Phaseshift search exceeds
// its work limit: with these costs its sums wrap around."
//
// is_seq_insertable is false exactly when distance(member, candidate) <
// required_distance for some member, walking the members in order.
//
// Sequences longer than 21 bases are compared as the codes at() reads:
// positions from 22 on as code 0 (A), position 21 as the one bit the word
// keeps; such pairs cost about as much as a pair of 22 bases.
//
// demultiplex, and the demultiplexer, measure read (first) against barcode
// (second); for a subclass, through the subclass's own distance.
#ifndef KORVANIX_PHASESHIFT_DIST_H
#define KORVANIX_PHASESHIFT_DIST_H

#include <utility>

#include "Distance.h"

// Orders (state, shift cost) pairs for std::priority_queue so that the
// smallest shift cost comes out first: true when a's cost is greater.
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
