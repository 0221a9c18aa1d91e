// The FASTQ matcher's tie search alone, for the tests that compare it with
// every distance measured.
#include <Rcpp.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "metric_handle.h"
#include "run/tie_search.h"

// For each window, the 1-based positions of the barcodes at distance[t]
// from it, as TieSearch finds them: with parts from `parts_from` barcodes
// (Inf: groups only), on `threads` threads.
// [[Rcpp::export(rng = false)]]
Rcpp::List kt_tie_search(SEXP metric, std::vector<std::string> barcodes,
                         std::vector<std::string> windows, std::vector<double> distance,
                         double max_distance, double parts_from, int threads) {
    const std::size_t from = parts_from >= 1e15 ? std::numeric_limits<std::size_t>::max()
                                                : static_cast<std::size_t>(parts_from);
    fastq::TieSearch search(metric_from_sexp(metric), barcodes, false, max_distance, from);
    std::vector<uint32_t> d(distance.begin(), distance.end());
    std::vector<std::vector<std::size_t>> found;
    search.find(windows, d, threads, found);
    Rcpp::List out(found.size());
    for (std::size_t t = 0; t < found.size(); ++t) {
        Rcpp::IntegerVector f(found[t].size());
        for (std::size_t k = 0; k < found[t].size(); ++k) f[k] = static_cast<int>(found[t][k] + 1);
        out[t] = f;
    }
    return out;
}
