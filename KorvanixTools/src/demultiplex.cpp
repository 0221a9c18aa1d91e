// Reads to their nearest barcodes through the metric's native demultiplexer,
// straight into the columns of the R frame.
#include <Rcpp.h>

#include <memory>

#include "assign_reads.h"
#include "barcode_index.h"
#include "capped_demultiplexer.h"
#include "lengths.h"
#include "letters.h"
#include "metric_handle.h"
#include "texts.h"

namespace {

// Copies the reads out of R and writes the columns, range by range, while
// the workers assign.
class FrameFeed : public ReadFeed {
public:
    FrameFeed(SEXP reads, std::vector<std::string>& texts, SEXP barcodes, SEXP samples,
              const std::vector<korvanix::Assignment>& found, double max_distance,
              bool runner_up)
        : reads_(reads), texts_(texts), barcodes_(barcodes), samples_(samples), found_(found),
          max_distance_(max_distance), named_(!Rf_isNull(samples)), runner_up_wanted_(runner_up),
          n_(texts.size()), barcode_(n_), sample_(named_ ? n_ : 0), distance_(n_),
          runner_up_(runner_up ? n_ : 0), tied_(runner_up ? n_ : 0) {}

    // The copy is where the reads get upper case: no pass of their own.
    void fill(std::size_t begin, std::size_t end) override {
        for (std::size_t i = begin; i < end; ++i) {
            std::string& text = texts_[i];
            text.assign(CHAR(STRING_ELT(reads_, static_cast<R_xlen_t>(i))));
            upper_letters(text);
        }
    }

    void take(std::size_t begin, std::size_t end) override {
        for (std::size_t i = begin; i < end; ++i) {
            const korvanix::Assignment& a = found_[i];
            // Beyond max_distance a distance reads NA, "more than
            // max_distance": a capped search knows no more, and the plain
            // one shows no more, so the frame is the same either way.
            const bool beyond = a.distance > max_distance_;
            distance_[i] = beyond ? NA_REAL : a.distance;
            const bool chosen = a.barcode != korvanix::kNoBarcode;
            if (runner_up_wanted_) {
                runner_up_[i] = a.runner_up > max_distance_ ? NA_REAL : a.runner_up;
                tied_[i] = chosen && !beyond && a.runner_up == a.distance;
            }
            if (beyond) {
                barcode_[i] = NA_STRING;
                if (named_) sample_[i] = NA_STRING;
            } else if (!chosen) {
                barcode_[i] = R_BlankString;
                if (named_) sample_[i] = NA_STRING;
            } else {
                const R_xlen_t b = static_cast<R_xlen_t>(a.barcode);
                barcode_[i] = STRING_ELT(barcodes_, b);
                if (named_) sample_[i] = STRING_ELT(samples_, b);
            }
            // The read is no longer needed: free it now rather than all at
            // the end, on R's thread alone.
            std::string().swap(texts_[i]);
        }
    }

    // barcode, distance, then sample when the barcodes are named, then
    // runner_up and tied when they were searched for.
    Rcpp::List columns() const {
        Rcpp::List out;
        Rcpp::CharacterVector names;
        auto add = [&](const char* name, SEXP column) {
            out.push_back(column);
            names.push_back(name);
        };
        add("barcode", barcode_);
        add("distance", distance_);
        if (named_) add("sample", sample_);
        if (runner_up_wanted_) {
            add("runner_up", runner_up_);
            add("tied", tied_);
        }
        out.attr("names") = names;
        return out;
    }

private:
    SEXP reads_;
    std::vector<std::string>& texts_;
    SEXP barcodes_;
    SEXP samples_;
    const std::vector<korvanix::Assignment>& found_;
    double max_distance_;
    bool named_;
    bool runner_up_wanted_;
    std::size_t n_;
    Rcpp::CharacterVector barcode_, sample_;
    Rcpp::NumericVector distance_, runner_up_;
    Rcpp::LogicalVector tied_;
};

}  // namespace

// The columns of demultiplex for `reads` (lower case read as upper case),
// assigned on `threads` threads:
// barcode (the barcode's own element of `barcodes`; "" where the metric chose
// none; NA beyond max_distance), distance, sample (from `samples`, the names
// of the barcodes, when not NULL), and with runner_up true runner_up and tied;
// distance and runner_up are NA beyond max_distance. `index` is NULL, or the
// handle of a barcode index of these barcodes, metric and max_distance,
// whose demultiplexer is used instead of one made for this call.
// [[Rcpp::export(rng = false)]]
Rcpp::List kt_demultiplex(SEXP metric, SEXP barcodes, SEXP reads, int threads,
                          double max_distance, SEXP samples, bool runner_up,
                          SEXP index = R_NilValue) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    std::shared_ptr<const korvanix::Demultiplexer> demux;
    if (!Rf_isNull(index)) {
        // The index holds its own copy: the barcodes are only read back
        // out of R for the frame, one element per assigned read.
        demux = index_from_sexp(index);
    } else {
        const std::vector<std::string> barcode_texts = texts_from_sexp(barcodes);
        if (lengths::several_lengths(barcode_texts))
            demux = lengths::demultiplexer(d, barcode_texts, false);
        else
            demux = make_demultiplexer(d, barcode_texts, max_distance);
    }
    std::vector<std::string> texts(static_cast<std::size_t>(Rf_xlength(reads)));
    std::vector<korvanix::Assignment> found;
    FrameFeed feed(reads, texts, barcodes, samples, found, max_distance, runner_up);
    assign_reads(*demux, texts, found, threads, feed, runner_up);
    return feed.columns();
}
