// LevenshteinDistance: the weighted edit distance, cost_sub per substitution
// and cost_indel per insertion or deletion, equal codes free. Every value is
// the last cell D[R][C] of the edit table of a row sequence of R codes against
// a column sequence of C codes (sums wrap modulo 2^32).
//
// The set operations read every member as exactly seq_length codes, positions
// past the member's end included (at() yields what the word holds there: 0
// for a sequence built from a short text, and 0 from position 22 on, since no
// bit of the word lies there). The candidate always takes part with all of
// its length() codes; so do both arguments of distance(). A text longer than
// 21 letters therefore compares as its stored codes followed by code 0 (A).
//
// Tables of up to 22 x 22 cells live on the stack; larger ones keep one row
// at a time on the heap, so memory grows with one row, never with R x C. The
// border is filled once per call; each member or pair refills the interior.
// Where no sum can wrap, faster exact paths give the same values (unit costs
// and cost_sub >= 2 * cost_indel bit-parallel, early stops otherwise).
//
// demultiplex runs the same recurrence on the bytes of the texts (any length,
// case-sensitive), barcode as rows and read as columns.
#ifndef KORVANIX_LEVENSHTEIN_DISTANCE_H
#define KORVANIX_LEVENSHTEIN_DISTANCE_H

#include "Distance.h"

class LevenshteinDistance : public Distance {
public:
    LevenshteinDistance(unsigned int cost_sub, unsigned int cost_indel)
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
    ~LevenshteinDistance() override {}
    std::unique_ptr<korvanix::Demultiplexer> demultiplexer(
        const std::vector<std::string>& barcodes) override;
    std::unique_ptr<korvanix::Demultiplexer> capped_demultiplexer(
        const std::vector<std::string>& barcodes, uint32_t max_distance) override;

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
