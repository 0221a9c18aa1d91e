/*
 * Turns a metric name and its costs into a metric object, measures one pair of strings with such
 * an object, and supplies the demultiplexer defaults of the Distance base class.
 */
#include <Korvanix.h>

#include "../demultiplex/capped_demultiplexers.h"

// The only place that knows every metric by name.
boost::shared_ptr<Distance> create_distance_func(std::string metric, unsigned int cost_sub,
                                                 unsigned int cost_indel) {
    // Names match exactly, case included. Hamming has no insertions or deletions, so cost_indel is
    // dropped here.
    if (metric == "hamming") return boost::shared_ptr<Distance>(new HammingDistance(cost_sub));
    if (metric == "seqlev")
        return boost::shared_ptr<Distance>(new SequenceLevenshteinDistance(cost_sub, cost_indel));
    if (metric == "levenshtein")
        return boost::shared_ptr<Distance>(new LevenshteinDistance(cost_sub, cost_indel));
    if (metric == "phaseshift")
        return boost::shared_ptr<Distance>(new PhaseshiftDist(cost_sub, cost_indel));
    Rcpp::stop("Unrecognized distance metric given.");
}

unsigned int distance(std::string sequence1, std::string sequence2, std::string metric,
                      unsigned int cost_sub, unsigned int cost_indel) {
    // Made before the strings become sequences, so an unknown metric name is reported first.
    boost::shared_ptr<Distance> metric_object = create_distance_func(metric, cost_sub, cost_indel);
    const Sequence first(sequence1);
    const Sequence second(sequence2);
    return metric_object->distance(first, second);
}

std::unique_ptr<korvanix::Demultiplexer> Distance::demultiplexer(
    const std::vector<std::string>& /*barcodes*/) {
    Rcpp::stop("This metric has no native demultiplexer.");
}

std::unique_ptr<korvanix::Demultiplexer> Distance::capped_demultiplexer(
    const std::vector<std::string>& barcodes, uint32_t max_distance) {
    // The argument is evaluated first: if demultiplexer raises, capped_scan is never entered.
    return korvanix::capped_scan(demultiplexer(barcodes), max_distance);
}
