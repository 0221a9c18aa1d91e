// Reads to their nearest barcodes through the metric's native demultiplexer,
// straight into the columns of the R frame.
#include <Rcpp.h>

#include <memory>

#include "assign_reads.h"
#include "metric_handle.h"
#include "texts.h"

// The columns of demultiplex for `reads`, assigned on `threads` threads:
// barcode (the barcode's own element of `barcodes`; "" where the metric chose
// none; NA beyond max_distance), distance, sample (from `samples`, the names
// of the barcodes, when not NULL), runner_up and tied.
// [[Rcpp::export(rng = false)]]
Rcpp::List kt_demultiplex(SEXP metric, SEXP barcodes, SEXP reads, int threads,
                          double max_distance, SEXP samples) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    const std::unique_ptr<korvanix::Demultiplexer> demux =
        d->demultiplexer(texts_from_sexp(barcodes));
    std::vector<korvanix::Assignment> found;
    {
        const std::vector<std::string> texts = texts_from_sexp(reads);
        assign_reads(*demux, texts, found, threads);
    }
    const std::size_t n = found.size();
    const bool named = !Rf_isNull(samples);
    Rcpp::CharacterVector barcode(n), sample(named ? n : 0);
    Rcpp::NumericVector distance(n), runner_up(n);
    Rcpp::LogicalVector tied(n);
    for (std::size_t i = 0; i < n; ++i) {
        const korvanix::Assignment& a = found[i];
        distance[i] = a.distance;
        runner_up[i] = a.runner_up;
        const bool chosen = a.barcode != korvanix::kNoBarcode;
        tied[i] = chosen && a.runner_up == a.distance;
        if (a.distance > max_distance) {
            barcode[i] = NA_STRING;
            if (named) sample[i] = NA_STRING;
        } else if (!chosen) {
            barcode[i] = R_BlankString;
            if (named) sample[i] = NA_STRING;
        } else {
            const R_xlen_t b = static_cast<R_xlen_t>(a.barcode);
            barcode[i] = STRING_ELT(barcodes, b);
            if (named) sample[i] = STRING_ELT(samples, b);
        }
    }
    if (!named)
        return Rcpp::List::create(Rcpp::Named("barcode") = barcode,
                                  Rcpp::Named("distance") = distance,
                                  Rcpp::Named("runner_up") = runner_up,
                                  Rcpp::Named("tied") = tied);
    return Rcpp::List::create(Rcpp::Named("barcode") = barcode, Rcpp::Named("distance") = distance,
                              Rcpp::Named("sample") = sample,
                              Rcpp::Named("runner_up") = runner_up, Rcpp::Named("tied") = tied);
}
