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
// cut; limit lets is_seq_insertable stop once the answer is known to reach the
// required distance. Callers compare a limited result only with limit.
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
