// Which texts of a set have another within a distance: the first step of
// finding a large set's close pairs without measuring every pair.
#include <Rcpp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "assign_reads.h"
#include "capped_demultiplexer.h"
#include "metric_handle.h"
#include "texts.h"

// The 1-based positions i of the distinct texts of `x` (at least two, of one
// length) for which some other text j has distance(x[i], x[j]) <= limit:
// every text is demultiplexed against the set under the cap `limit`, so the
// library's capped index serves where it is faster than the scan. A text's
// own distance is 0, so its nearest is another text only at 0; otherwise
// the runner-up is its nearest other text. A position not returned has no
// text within `limit` in its row of the distance matrix.
// [[Rcpp::export(rng = false)]]
Rcpp::IntegerVector kt_texts_with_neighbours(SEXP metric, SEXP x, double limit, int threads) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    const std::vector<std::string> texts = texts_from_sexp(x);
    const std::unique_ptr<korvanix::Demultiplexer> demux = make_demultiplexer(d, texts, limit);
    std::vector<korvanix::Assignment> found;
    assign_reads(*demux, texts, found, threads, true);
    std::vector<int> out;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const korvanix::Assignment& a = found[i];
        const bool other_nearest = a.barcode != i && a.barcode != korvanix::kNoBarcode &&
                                   a.distance <= limit;
        if (other_nearest || a.runner_up <= limit) out.push_back(static_cast<int>(i) + 1);
    }
    return Rcpp::IntegerVector(out.begin(), out.end());
}
