// R's entry to the barcode search (search/): every read searched on the
// worker threads, the columns of demultiplex's frame back.
#include <Rcpp.h>

#include <cmath>
#include <string>
#include <vector>

#include "assign_reads.h"
#include "letters.h"
#include "search/search.h"

namespace {

search::Rule rule_of(const std::string& metric) {
    if (metric == "hamming") return search::Rule::kHamming;
    if (metric == "levenshtein") return search::Rule::kLevenshtein;
    if (metric == "seqlev") return search::Rule::kSeqLev;
    Rcpp::stop("`metric`: the barcode search measures hamming, levenshtein or seqlev, not " +
               metric);
}

double or_na(uint64_t x) { return x == search::kNone ? NA_REAL : static_cast<double>(x); }

// Reads checked between two polls of the interrupt.
constexpr std::size_t kPollEvery = 256;

}  // namespace

// The search of every read (upper-cased here) for the barcodes between the
// flanks `left` and `right`, origins first..last (1-based), on the reverse
// strand too with `both`; flank_max Inf for no separate flank limit. With
// `plain`, the reference path alone. Columns: barcode (1-based, NA for
// none), distance, runner_up, flank (NA where none), start, end (1-based,
// inclusive, in the read as given), reverse.
// [[Rcpp::export(rng = false)]]
Rcpp::List kt_search(std::vector<std::string> barcodes, Rcpp::CharacterVector reads,
                     std::string metric, double cost_sub, double cost_indel, std::string left,
                     std::string right, double first, double last, bool both, double flank_max,
                     int threads, bool plain) {
    search::SetOptions o;
    o.rule = rule_of(metric);
    o.costs.sub = static_cast<uint64_t>(cost_sub);
    o.costs.indel = static_cast<uint64_t>(cost_indel);
    o.left = left;
    o.right = right;
    o.window.first = static_cast<std::size_t>(first - 1);
    o.window.last = static_cast<std::size_t>(last - 1);
    o.both_strands = both;
    o.flank_max = std::isfinite(flank_max) ? static_cast<uint64_t>(flank_max) : search::kNone;
    const search::SetSearch searcher(barcodes, o);

    const std::size_t n = static_cast<std::size_t>(reads.size());
    std::vector<std::string> texts(n);
    for (std::size_t i = 0; i < n; ++i) {
        texts[i] = Rcpp::as<std::string>(reads[static_cast<R_xlen_t>(i)]);
        upper_letters(texts[i]);
    }
    std::vector<search::SetHit> hits(n);
    run_ranges(n, threads,
               [&](std::size_t begin, std::size_t end, std::size_t, korvanix::Interrupt& stop) {
                   for (std::size_t i = begin; i < end; ++i) {
                       if ((i - begin) % kPollEvery == 0) stop.poll();
                       hits[i] = plain ? searcher.search_plain(texts[i]) : searcher.search(texts[i]);
                   }
               });

    Rcpp::IntegerVector barcode(n);
    Rcpp::NumericVector distance(n), runner_up(n), flank(n), start(n), end(n);
    Rcpp::LogicalVector reverse(n);
    for (std::size_t i = 0; i < n; ++i) {
        const search::SetHit& h = hits[i];
        const bool found = h.barcode != static_cast<std::size_t>(-1);
        barcode[i] = found ? static_cast<int>(h.barcode + 1) : NA_INTEGER;
        distance[i] = or_na(h.distance);
        runner_up[i] = or_na(h.runner_up);
        flank[i] = found ? static_cast<double>(h.flank) : NA_REAL;
        start[i] = found ? static_cast<double>(h.start + 1) : NA_REAL;
        end[i] = found ? static_cast<double>(h.end) : NA_REAL;
        reverse[i] = found ? h.reverse : NA_LOGICAL;
    }
    return Rcpp::List::create(Rcpp::_["barcode"] = barcode, Rcpp::_["distance"] = distance,
                              Rcpp::_["runner_up"] = runner_up, Rcpp::_["flank"] = flank,
                              Rcpp::_["start"] = start, Rcpp::_["end"] = end,
                              Rcpp::_["reverse"] = reverse);
}

// One pattern against one text by the plain table and, where it applies,
// the bit-parallel pass (NA otherwise): distance, flank, start, end
// (0-based, end exclusive), bit_distance. For the tests of the kernels.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector kt_search_align(std::string metric, double cost_sub, double cost_indel,
                                    std::string left, std::string barcode, std::string right,
                                    std::string text, double first, double last) {
    const search::Rule rule = rule_of(metric);
    search::Costs costs;
    costs.sub = static_cast<uint64_t>(cost_sub);
    costs.indel = static_cast<uint64_t>(cost_indel);
    search::Parts parts;
    parts.left = left.size();
    parts.barcode = barcode.size();
    parts.right = right.size();
    const std::string pattern = left + barcode + right;
    search::Window w;
    w.first = static_cast<std::size_t>(first - 1);
    w.last = static_cast<std::size_t>(last - 1);
    const search::Hit h = search::align_plain(rule, costs, pattern, parts, text, w);
    double bits = NA_REAL;
    if (rule != search::Rule::kHamming && costs.sub == costs.indel && costs.sub > 0 &&
        !pattern.empty() && pattern.size() <= 64)
        bits = or_na(search::BitPattern(pattern).distance(rule, costs.sub, text, w));
    return Rcpp::NumericVector::create(or_na(h.distance), static_cast<double>(h.flank),
                                       static_cast<double>(h.start), static_cast<double>(h.end),
                                       bits);
}
