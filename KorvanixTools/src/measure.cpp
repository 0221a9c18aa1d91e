// Distances and the barcode-set questions, each a loop over the metric's own
// operations: what R gets is exactly what the class interface answers.
//
// Two forms of the texts answer. The packed Sequence holds 21 letters of
// ACGTNX; the R side sends texts that it holds exactly to the Sequence
// operations (which a cached metric memoises). The demultiplexers of
// Hamming, Levenshtein and Sequence-Levenshtein compare bytes instead, at
// any length: texts beyond the packed form are measured through them
// (kt_distances_bytes, kt_distance_matrix_bytes).
#include <Rcpp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assign_reads.h"
#include "metric_handle.h"
#include "texts.h"

namespace {

// Distances from one text to many, on their bytes, through the metric's
// demultiplexer of that text given twice: each read's nearest distance is
// its distance to the text. That is exact below the demultiplexer's start
// value, and the start value itself is reported for anything at or above
// it: 4294967295 for Hamming and Levenshtein, the largest distance there
// is, so always exact; L + 1 for Sequence-Levenshtein (L the text's
// length), which unit costs never reach (turning the shorter text into a
// beginning of the other costs at most its length). A distance that reaches
// it is found from its definition instead, on Levenshtein tables: the
// smallest cell of the last row and the last column of the table of x
// against y, that is of Lev(x, y[0, j)) over j and Lev(x[0, i), y) over i
// (the table of a prefix is a part of the whole table, and Levenshtein is
// symmetric, sums wrapped alike).
class ByteDistances {
public:
    ByteDistances(SEXP metric, const std::string& name, double cost_sub, double cost_indel)
        : metric_(metric_from_sexp(metric)), seqlev_(name == "seqlev") {
        if (seqlev_)
            levenshtein_ = create_distance_func("levenshtein", static_cast<unsigned int>(cost_sub),
                                                static_cast<unsigned int>(cost_indel));
    }

    // out[k] = distance(x, ys[k]).
    void measure(const std::string& x, const std::vector<std::string>& ys,
                 std::vector<double>& out) {
        out.resize(ys.size());
        if (ys.empty()) return;
        const std::unique_ptr<korvanix::Demultiplexer> demux = twice(*metric_, x);
        assign_reads(*demux, ys, found_, 1, false);
        for (std::size_t k = 0; k < ys.size(); ++k) {
            uint32_t d = found_[k].distance;
            if (seqlev_ && d >= demux->start_value()) d = seqlev_by_prefixes(x, ys[k]);
            out[k] = d;
        }
    }

private:
    static std::unique_ptr<korvanix::Demultiplexer> twice(Distance& metric, const std::string& x) {
        return metric.demultiplexer(std::vector<std::string>{x, x});
    }

    // The smallest Levenshtein distance of `x` to the beginnings of `y`.
    uint32_t nearest_prefix(const std::string& x, const std::string& y) {
        prefixes_.clear();
        for (std::size_t j = 0; j <= y.size(); ++j) prefixes_.push_back(y.substr(0, j));
        const std::unique_ptr<korvanix::Demultiplexer> demux = twice(*levenshtein_, x);
        assign_reads(*demux, prefixes_, prefix_found_, 1, false);
        uint32_t best = prefix_found_[0].distance;
        for (const korvanix::Assignment& a : prefix_found_) best = std::min(best, a.distance);
        return best;
    }

    uint32_t seqlev_by_prefixes(const std::string& x, const std::string& y) {
        return std::min(nearest_prefix(x, y), nearest_prefix(y, x));
    }

    boost::shared_ptr<Distance> metric_;
    bool seqlev_;
    boost::shared_ptr<Distance> levenshtein_;
    std::vector<korvanix::Assignment> found_, prefix_found_;
    std::vector<std::string> prefixes_;
};

}  // namespace

// distance(a[i %% na], b[i %% nb]) for i < max(na, nb); empty when either is.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector kt_distances(SEXP metric, SEXP a, SEXP b) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    const std::vector<Sequence> first = sequences_from_sexp(a);
    const std::vector<Sequence> second = sequences_from_sexp(b);
    const std::size_t n = first.empty() || second.empty() ? 0 : std::max(first.size(), second.size());
    Rcpp::NumericVector out(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 4096 == 4095) Rcpp::checkUserInterrupt();
        out[i] = d->distance(first[i % first.size()], second[i % second.size()]);
    }
    return out;
}

// kt_distances on the texts' bytes (metric "hamming", "levenshtein" or
// "seqlev", named with its costs; for Hamming, a[i] and b[i] of one length).
// The pairs are measured from the elements of the shorter vector, one
// demultiplexer for each (every metric here is symmetric).
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector kt_distances_bytes(SEXP metric, std::string name, double cost_sub,
                                       double cost_indel, SEXP a, SEXP b) {
    const std::vector<std::string> first = texts_from_sexp(a);
    const std::vector<std::string> second = texts_from_sexp(b);
    const std::size_t n = first.empty() || second.empty() ? 0 : std::max(first.size(), second.size());
    Rcpp::NumericVector out(n);
    if (n == 0) return out;
    const bool from_a = first.size() <= second.size();
    const std::vector<std::string>& fixed = from_a ? first : second;
    const std::vector<std::string>& other = from_a ? second : first;
    ByteDistances measure(metric, name, cost_sub, cost_indel);
    std::vector<std::string> ys;
    std::vector<double> found;
    for (std::size_t k = 0; k < fixed.size(); ++k) {
        ys.clear();
        for (std::size_t i = k; i < n; i += fixed.size()) ys.push_back(other[i % other.size()]);
        measure.measure(fixed[k], ys, found);
        for (std::size_t i = k, m = 0; i < n; i += fixed.size(), ++m) out[i] = found[m];
    }
    return out;
}

// kt_distance_matrix on the texts' bytes, as kt_distances_bytes.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericMatrix kt_distance_matrix_bytes(SEXP metric, std::string name, double cost_sub,
                                             double cost_indel, SEXP a, SEXP b) {
    const std::vector<std::string> rows = texts_from_sexp(a);
    const std::vector<std::string> columns = texts_from_sexp(b);
    Rcpp::NumericMatrix out(static_cast<int>(rows.size()), static_cast<int>(columns.size()));
    if (rows.empty() || columns.empty()) return out;
    ByteDistances measure(metric, name, cost_sub, cost_indel);
    std::vector<double> found;
    if (rows.size() <= columns.size()) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            measure.measure(rows[i], columns, found);
            for (std::size_t j = 0; j < columns.size(); ++j)
                out(static_cast<int>(i), static_cast<int>(j)) = found[j];
        }
    } else {
        for (std::size_t j = 0; j < columns.size(); ++j) {
            measure.measure(columns[j], rows, found);
            for (std::size_t i = 0; i < rows.size(); ++i)
                out(static_cast<int>(i), static_cast<int>(j)) = found[i];
        }
    }
    return out;
}

// distance(a[i], b[j]) at row i, column j.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericMatrix kt_distance_matrix(SEXP metric, SEXP a, SEXP b) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    const std::vector<Sequence> rows = sequences_from_sexp(a);
    const std::vector<Sequence> columns = sequences_from_sexp(b);
    Rcpp::NumericMatrix out(static_cast<int>(rows.size()), static_cast<int>(columns.size()));
    for (std::size_t j = 0; j < columns.size(); ++j) {
        Rcpp::checkUserInterrupt();
        for (std::size_t i = 0; i < rows.size(); ++i)
            out(static_cast<int>(i), static_cast<int>(j)) = d->distance(rows[i], columns[j]);
    }
    return out;
}

// min_seq_distance(set, candidate, seq_length) for every candidate.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector kt_set_distance(SEXP metric, SEXP set, SEXP candidates, double seq_length) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    const std::vector<Sequence> members = sequences_from_sexp(set);
    const std::vector<Sequence> each = sequences_from_sexp(candidates);
    Rcpp::NumericVector out(each.size());
    for (std::size_t i = 0; i < each.size(); ++i) {
        if (i % 256 == 255) Rcpp::checkUserInterrupt();
        out[i] = d->min_seq_distance(members, each[i], static_cast<uint64_t>(seq_length));
    }
    return out;
}

// min_set_distance(set, seq_length).
// [[Rcpp::export(rng = false)]]
double kt_min_pairwise_distance(SEXP metric, SEXP set, double seq_length) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    return d->min_set_distance(sequences_from_sexp(set), static_cast<uint64_t>(seq_length));
}

// is_seq_insertable(set, candidate, seq_length, required) for every candidate.
// [[Rcpp::export(rng = false)]]
Rcpp::LogicalVector kt_is_insertable(SEXP metric, SEXP set, SEXP candidates, double required,
                                     double seq_length) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    const std::vector<Sequence> members = sequences_from_sexp(set);
    const std::vector<Sequence> each = sequences_from_sexp(candidates);
    Rcpp::LogicalVector out(each.size());
    for (std::size_t i = 0; i < each.size(); ++i) {
        if (i % 256 == 255) Rcpp::checkUserInterrupt();
        out[i] = d->is_seq_insertable(members, each[i], static_cast<uint64_t>(seq_length),
                                      static_cast<unsigned int>(required));
    }
    return out;
}

// The design predicates of every text: GC count, GC share within [0.4, 0.6],
// a homopolymer triplet, self-complementarity.
// [[Rcpp::export(rng = false)]]
Rcpp::List kt_barcode_checks(SEXP x) {
    const std::vector<Sequence> each = sequences_from_sexp(x);
    Rcpp::NumericVector gc(each.size());
    Rcpp::LogicalVector gc_ok(each.size()), triplets(each.size()), self(each.size());
    for (std::size_t i = 0; i < each.size(); ++i) {
        gc[i] = each[i].countGC();
        gc_ok[i] = each[i].isGCContentRight();
        triplets[i] = each[i].containsTriples();
        self[i] = each[i].isSelfComplementary();
    }
    return Rcpp::List::create(Rcpp::Named("gc_count") = gc, Rcpp::Named("gc_ok") = gc_ok,
                              Rcpp::Named("has_triplets") = triplets,
                              Rcpp::Named("self_complementary") = self);
}
