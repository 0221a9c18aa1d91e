// The decoding certificate: every read a barcode can turn into with a few
// errors, demultiplexed as the library would, and the reads that do not come
// back to their own barcode. R chooses the read window and the chunks of
// barcodes (so that it can show progress and notice Ctrl-C between them);
// this file enumerates the reads and tallies the outcome.
#include <Rcpp.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <unordered_set>
#include <vector>

#include "assign_reads.h"
#include "metric_handle.h"
#include "texts.h"

namespace {

const char kBases[] = {'A', 'C', 'G', 'T'};

// The edits a metric knows, as they act on a barcode.
enum class Edits {
    substitutions,  // Hamming: a base replaced
    indels,         // Levenshtein, Sequence-Levenshtein: replaced, inserted or deleted
    shifts,         // phaseshift: replaced, or the text slid by one base while
                    // keeping its length (a base put in front, the last falling
                    // off; or the first dropped and a base let in at the end)
};

Edits edits_of(const std::string& metric) {
    if (metric == "hamming") return Edits::substitutions;
    if (metric == "phaseshift") return Edits::shifts;
    return Edits::indels;
}

using TextSet = std::unordered_set<std::string>;

// Every text one edit away from `s`, into `out`.
void one_edit(const std::string& s, Edits edits, TextSet& out) {
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (char b : kBases) {
            if (b == s[i]) continue;
            std::string t = s;
            t[i] = b;
            out.insert(std::move(t));
        }
    }
    if (edits == Edits::indels) {
        for (std::size_t i = 0; i < n; ++i) out.insert(s.substr(0, i) + s.substr(i + 1));
        for (std::size_t i = 0; i <= n; ++i)
            for (char b : kBases) out.insert(s.substr(0, i) + b + s.substr(i));
    } else if (edits == Edits::shifts && n > 0) {
        for (char b : kBases) {
            out.insert(b + s.substr(0, n - 1));
            out.insert(s.substr(1) + b);
        }
    }
}

// Every text within `errors` edits of `barcode`, the barcode included.
TextSet edit_ball(const std::string& barcode, Edits edits, int errors) {
    TextSet ball{barcode};
    std::vector<std::string> frontier{barcode};
    for (int e = 0; e < errors; ++e) {
        TextSet next;
        for (const std::string& s : frontier) one_edit(s, edits, next);
        frontier.clear();
        for (const std::string& t : next)
            if (ball.insert(t).second) frontier.push_back(t);
    }
    return ball;
}

// Each text of `ball` followed by every continuation that brings it to
// `window` bases, the continuation beginning with as much of `context` as
// fits; texts already that long stay as they are.
TextSet extend_to_window(const TextSet& ball, std::size_t window, const std::string& context) {
    TextSet reads;
    for (const std::string& v : ball) {
        if (v.size() >= window) {
            reads.insert(v);
            continue;
        }
        const std::size_t need = window - v.size();
        const std::string fixed = v + context.substr(0, std::min(need, context.size()));
        const std::size_t free = window - fixed.size();
        std::size_t count = std::size_t{1} << (2 * free);
        for (std::size_t code = 0; code < count; ++code) {
            std::string r = fixed;
            r.resize(window);
            std::size_t c = code;
            for (std::size_t p = window; p-- > fixed.size(); c >>= 2) r[p] = kBases[c & 3];
            reads.insert(std::move(r));
        }
    }
    return reads;
}

}  // namespace

// The certificate for barcodes[which] (0-based) against all of `barcodes`
// under `metric` (its name in `kind`): the reads within `errors` edits of
// each, brought to `window` bases when window > 0 (Sequence-Levenshtein),
// assigned on `threads` threads. Returns per checked barcode the number of
// distinct reads, those whose nearest barcode is another one (or none), and
// those tied (runner-up at the distance); and the first `max_failures`
// failing reads (in barcode order, each barcode's reads in byte order) with
// their own barcode, the barcode they went to (NA: none) and the distance;
// and every failing pair of barcodes (1-based, first < second; a barcode
// paired with itself when no barcode takes one of its reads).
// [[Rcpp::export(rng = false)]]
Rcpp::List kt_decoding_check(SEXP metric, std::string kind, SEXP barcodes,
                             Rcpp::IntegerVector which, int errors, double window,
                             std::string context, int threads, int max_failures) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    const std::vector<std::string> texts = texts_from_sexp(barcodes);
    const std::unique_ptr<korvanix::Demultiplexer> demux = d->demultiplexer(texts);
    const Edits edits = edits_of(kind);

    const std::size_t checked = static_cast<std::size_t>(which.size());
    std::vector<std::string> reads;
    std::vector<std::size_t> first(checked + 1, 0);  // reads of checked barcode i: [first[i], first[i+1])
    for (std::size_t i = 0; i < checked; ++i) {
        const std::string& barcode = texts[static_cast<std::size_t>(which[i])];
        TextSet ball = edit_ball(barcode, edits, errors);
        if (window > 0) ball = extend_to_window(ball, static_cast<std::size_t>(window), context);
        const std::size_t begin = reads.size();
        reads.insert(reads.end(), ball.begin(), ball.end());
        std::sort(reads.begin() + static_cast<std::ptrdiff_t>(begin), reads.end());
        first[i + 1] = reads.size();
    }

    std::vector<korvanix::Assignment> found;
    assign_reads(*demux, reads, found, threads);

    // The failing pairs of barcodes (0-based, smaller first). A read that
    // went elsewhere names its partner; a read tied but kept by its own
    // barcode has its partner among the others at the same distance, found
    // by demultiplexing it once more without its own barcode. A read no
    // barcode takes pairs its barcode with itself.
    std::set<std::pair<int, int>> pairs;
    std::map<std::size_t, std::vector<std::string>> kept_ties;  // own barcode -> reads
    auto add_pair = [&](std::size_t a, std::size_t b) {
        pairs.insert(std::make_pair(static_cast<int>(std::min(a, b)), static_cast<int>(std::max(a, b))));
    };
    for (std::size_t i = 0; i < checked; ++i) {
        const std::size_t own = static_cast<std::size_t>(which[i]);
        for (std::size_t r = first[i]; r < first[i + 1]; ++r) {
            const korvanix::Assignment& a = found[r];
            if (a.barcode == korvanix::kNoBarcode) {
                add_pair(own, own);
            } else if (a.barcode != own) {
                add_pair(own, a.barcode);
            } else if (a.runner_up == a.distance) {
                kept_ties[own].push_back(reads[r]);
            }
        }
    }
    for (const auto& tie : kept_ties) {
        const std::size_t own = tie.first;
        std::vector<std::string> others = texts;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(own));
        if (others.size() < 2) {
            add_pair(own, own == 0 ? 1 : 0);
            continue;
        }
        std::vector<korvanix::Assignment> partner;
        assign_reads(*d->demultiplexer(others), tie.second, partner, threads, false);
        for (const korvanix::Assignment& p : partner) add_pair(own, p.barcode + (p.barcode >= own));
    }
    std::vector<int> pair_first, pair_second;
    for (const auto& p : pairs) {
        pair_first.push_back(p.first + 1);
        pair_second.push_back(p.second + 1);
    }

    Rcpp::NumericVector reads_checked(checked), elsewhere(checked), tied(checked);
    std::vector<std::string> bad_read;
    std::vector<int> bad_barcode, bad_to;
    std::vector<double> bad_distance;
    for (std::size_t i = 0; i < checked; ++i) {
        const std::size_t own = static_cast<std::size_t>(which[i]);
        reads_checked[i] = static_cast<double>(first[i + 1] - first[i]);
        for (std::size_t r = first[i]; r < first[i + 1]; ++r) {
            const korvanix::Assignment& a = found[r];
            const bool chosen = a.barcode != korvanix::kNoBarcode;
            const bool away = a.barcode != own;
            const bool tie = chosen && a.runner_up == a.distance;
            elsewhere[i] += away;
            tied[i] += tie;
            if ((away || tie) && bad_read.size() < static_cast<std::size_t>(max_failures)) {
                bad_read.push_back(reads[r]);
                bad_barcode.push_back(static_cast<int>(own) + 1);
                bad_to.push_back(chosen ? static_cast<int>(a.barcode) + 1 : NA_INTEGER);
                bad_distance.push_back(a.distance);
            }
        }
    }
    return Rcpp::List::create(
        Rcpp::Named("reads_checked") = reads_checked, Rcpp::Named("decoded_elsewhere") = elsewhere,
        Rcpp::Named("tied") = tied,
        Rcpp::Named("pairs") = Rcpp::List::create(Rcpp::Named("first") = Rcpp::wrap(pair_first),
                                                  Rcpp::Named("second") = Rcpp::wrap(pair_second)),
        Rcpp::Named("failures") = Rcpp::List::create(
            Rcpp::Named("read") = Rcpp::wrap(bad_read),
            Rcpp::Named("barcode") = Rcpp::wrap(bad_barcode),
            Rcpp::Named("decoded_to") = Rcpp::wrap(bad_to),
            Rcpp::Named("distance") = Rcpp::wrap(bad_distance)));
}
