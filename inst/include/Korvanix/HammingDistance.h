// HammingDistance: cost_sub for every position, over the shorter length, at
// which the two sequences hold different codes. A difference in length costs
// nothing. seq_length is accepted by the set operations and never read.
//
// demultiplex compares the texts byte by byte (any length, case-sensitive);
// all barcodes and all reads must share one length.
#ifndef KORVANIX_HAMMING_DISTANCE_H
#define KORVANIX_HAMMING_DISTANCE_H

#include "Distance.h"

class HammingDistance : public Distance {
public:
    explicit HammingDistance(unsigned int cost_sub) : cost_sub(cost_sub) {}

    unsigned int distance(const Sequence& first, const Sequence& second) override;
    unsigned int min_seq_distance(const std::vector<Sequence>& barcode_set,
                                  const Sequence& candidate, uint64_t seq_length) override;
    unsigned int min_set_distance(const std::vector<Sequence>& barcode_set,
                                  uint64_t seq_length) override;
    bool is_seq_insertable(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                           uint64_t seq_length, unsigned int required_distance) override;
    Rcpp::DataFrame demultiplex(const std::vector<std::string>& barcodes,
                                const std::vector<std::string>& reads) override;
    ~HammingDistance() override {}
    std::unique_ptr<korvanix::Demultiplexer> demultiplexer(
        const std::vector<std::string>& barcodes) override;
    std::unique_ptr<korvanix::Demultiplexer> capped_demultiplexer(
        const std::vector<std::string>& barcodes, uint32_t max_distance) override;

    static unsigned int static_distance(const Sequence& first, const Sequence& second,
                                        unsigned int cost_sub);
    static unsigned int static_min_seq_distance(const std::vector<Sequence>& barcode_set,
                                                const Sequence& candidate, uint64_t seq_length,
                                                unsigned int cost_sub);
    static unsigned int static_min_set_distance(const std::vector<Sequence>& barcode_set,
                                                uint64_t seq_length, unsigned int cost_sub);

private:
    unsigned int cost_sub;
};

#endif
