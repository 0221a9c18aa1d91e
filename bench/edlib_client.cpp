// Benchmark client of edlib: the nearest barcode of every read by unit-cost
// edit distance, one edlibAlign call per read and barcode. bench.R compiles
// it with Rcpp::sourceCpp and edlib's link flags in PKG_LIBS.
// [[Rcpp::plugins(cpp17)]]
#include <Rcpp.h>
#include <edlib.h>

#include <string>
#include <vector>

// Earliest barcode among the nearest wins. Once a barcode at distance d has
// been found, later barcodes are aligned with the bound k = d - 1, so edlib
// gives up early on every barcode that cannot be strictly nearer; a read at
// distance 0 needs no further barcode. Columns: "index" (1-based) and "distance".
// [[Rcpp::export]]
Rcpp::DataFrame edlib_demultiplex(const std::vector<std::string>& barcodes,
                                  const std::vector<std::string>& reads) {
    Rcpp::IntegerVector index(reads.size(), NA_INTEGER);
    Rcpp::IntegerVector distance(reads.size(), NA_INTEGER);
    for (std::size_t r = 0; r < reads.size(); ++r) {
        const std::string& read = reads[r];
        int best = -1;
        for (std::size_t b = 0; b < barcodes.size() && best != 0; ++b) {
            const int k = best < 0 ? -1 : best - 1;
            const EdlibAlignResult result = edlibAlign(
                barcodes[b].data(), static_cast<int>(barcodes[b].size()), read.data(),
                static_cast<int>(read.size()),
                edlibNewAlignConfig(k, EDLIB_MODE_NW, EDLIB_TASK_DISTANCE, nullptr, 0));
            if (result.status != EDLIB_STATUS_OK) {
                edlibFreeAlignResult(result);
                Rcpp::stop("edlibAlign failed");
            }
            if (result.editDistance >= 0 && (best < 0 || result.editDistance < best)) {
                best = result.editDistance;
                index[r] = static_cast<int>(b) + 1;
            }
            edlibFreeAlignResult(result);
        }
        distance[r] = best;
        if ((r & 1023) == 0) Rcpp::checkUserInterrupt();
    }
    return Rcpp::DataFrame::create(Rcpp::Named("index") = index,
                                   Rcpp::Named("distance") = distance);
}
