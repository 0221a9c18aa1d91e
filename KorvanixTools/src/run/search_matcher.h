// The sample of each record of a FASTQ run whose barcode lies at an unknown
// place in read 1 (search/): every read 1 searched on the worker threads,
// then each record written to its sample's outputs, read 1 trimmed where
// asked. A read is undetermined when no barcode is found, when the nearest
// is beyond max_distance, or when it is tied and ties do not go to the
// earliest barcode; undetermined records and mates are written as read.
#ifndef KORVANIXTOOLS_SEARCH_MATCHER_H
#define KORVANIXTOOLS_SEARCH_MATCHER_H

#include <Rcpp.h>

#include <cstddef>
#include <string>
#include <vector>

#include "fastq/sample_outputs.h"
#include "run/fastq_input.h"
#include "search/search.h"

namespace fastq {

class SearchMatcher {
public:
    // `spec` from R: barcodes, metric, cost_sub, cost_indel, left, right,
    // first, last (1-based), both, flank_max (Inf for none), max_distance,
    // ambiguous_first, trim.
    explicit SearchMatcher(const Rcpp::List& spec);

    // Searches read 1 of every record of `c`.
    void match(const Chunk& c, int threads);

    // Writes every record of `c` (searched by match) to the outputs of its
    // sample (samples in barcode order, then undetermined), adding to each
    // sample's reads and distance sum; returns how many went to a sample.
    std::size_t write(const Chunk& c, SampleOutputs& outputs, std::vector<double>& counts,
                      std::vector<double>& distance_sums);

private:
    search::SetOptions options_;
    search::SetSearch searcher_;
    double max_distance_;
    bool ambiguous_first_, trim_;
    std::vector<search::SetHit> hits_;
    Record trimmed_;
};

}  // namespace fastq

#endif
