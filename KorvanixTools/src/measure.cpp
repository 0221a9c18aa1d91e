// Distances and the barcode-set questions, each a loop over the metric's own
// operations: what R gets is exactly what the class interface answers.
#include <Rcpp.h>

#include <algorithm>
#include <cstdint>

#include "metric_handle.h"
#include "texts.h"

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
