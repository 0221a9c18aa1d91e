// Reads to their nearest barcodes through the metric's native demultiplexer.
#include <Rcpp.h>

#include <memory>

#include "assign_reads.h"
#include "metric_handle.h"
#include "texts.h"

// The barcode (1-based; NA when none was chosen), distance and runner-up
// distance of every read, assigned on `threads` threads.
// [[Rcpp::export(rng = false)]]
Rcpp::List kt_demultiplex(SEXP metric, SEXP barcodes, SEXP reads, int threads) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    const std::unique_ptr<korvanix::Demultiplexer> demux = d->demultiplexer(texts_from_sexp(barcodes));
    std::vector<korvanix::Assignment> found;
    {
        const std::vector<std::string> texts = texts_from_sexp(reads);
        assign_reads(*demux, texts, found, threads);
    }
    const std::size_t n = found.size();
    Rcpp::IntegerVector index(n);
    Rcpp::NumericVector distance(n), runner_up(n);
    for (std::size_t i = 0; i < n; ++i) {
        index[i] = found[i].barcode == korvanix::kNoBarcode ? NA_INTEGER
                                                            : static_cast<int>(found[i].barcode) + 1;
        distance[i] = found[i].distance;
        runner_up[i] = found[i].runner_up;
    }
    return Rcpp::List::create(Rcpp::Named("index") = index, Rcpp::Named("distance") = distance,
                              Rcpp::Named("runner_up") = runner_up);
}
