// SequenceLevenshteinDistance: the edit table of LevenshteinDistance read
// differently. The value is the smallest cell of the table's last row and last
// column: the cheapest way to turn one sequence, whole, into a beginning of
// the other, so what runs past the end of either costs nothing and a sequence
// is at distance 0 from every sequence that begins with it.
//
// Set operations, seq_length and table storage are as for LevenshteinDistance.
// demultiplex starts each read's best distance at L + 1 (L the barcode
// length), so a read can stay unassigned: ("", L + 1).
#ifndef KORVANIX_SEQUENCE_LEVENSHTEIN_DISTANCE_H
#define KORVANIX_SEQUENCE_LEVENSHTEIN_DISTANCE_H

#include "Distance.h"

class SequenceLevenshteinDistance : public Distance {
public:
    SequenceLevenshteinDistance(unsigned int cost_sub, unsigned int cost_indel)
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
    ~SequenceLevenshteinDistance() override {}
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
