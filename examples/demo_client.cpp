// A small native client of the Korvanix class interface, compiled by
// examples/demo.R with Rcpp::sourceCpp: the depends line below makes
// sourceCpp add the package's include path and link its shared object.

// [[Rcpp::depends(Korvanix)]]
#include <Korvanix.h>

#include <string>
#include <vector>

// The design predicates of Sequence for every barcode.
// [[Rcpp::export]]
Rcpp::DataFrame sequence_design(const std::vector<std::string>& barcodes) {
    const std::size_t n = barcodes.size();
    Rcpp::CharacterVector text(n);
    Rcpp::NumericVector packed(n), gc(n);
    Rcpp::LogicalVector gc_right(n), triples(n), self_complementary(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Sequence s(barcodes[i]);
        text[i] = s.asString();
        packed[i] = static_cast<double>(s.value());
        gc[i] = s.countGC();
        gc_right[i] = s.isGCContentRight();
        triples[i] = s.containsTriples();
        self_complementary[i] = s.isSelfComplementary();
    }
    return Rcpp::DataFrame::create(
        Rcpp::Named("barcode") = text, Rcpp::Named("packed") = packed,
        Rcpp::Named("GC") = gc, Rcpp::Named("GC_40_60") = gc_right,
        Rcpp::Named("triplet") = triples, Rcpp::Named("self_compl") = self_complementary,
        Rcpp::Named("stringsAsFactors") = false);
}

// The three set operations of one metric, obtained by name from the factory.
// Each member is compared over its full length.
// [[Rcpp::export]]
Rcpp::List set_design(const std::string& metric, const std::vector<std::string>& barcodes,
                      const std::string& candidate, unsigned int required_distance,
                      unsigned int cost_sub, unsigned int cost_indel) {
    const boost::shared_ptr<Distance> d = create_distance_func(metric, cost_sub, cost_indel);
    const std::vector<Sequence> set(barcodes.begin(), barcodes.end());
    const Sequence c(candidate);
    const uint64_t seq_length = c.length();
    return Rcpp::List::create(
        Rcpp::Named("min_set_distance") = static_cast<double>(d->min_set_distance(set, seq_length)),
        Rcpp::Named("min_seq_distance") =
            static_cast<double>(d->min_seq_distance(set, c, seq_length)),
        Rcpp::Named("is_seq_insertable") =
            d->is_seq_insertable(set, c, seq_length, required_distance));
}

// Each read to its nearest barcode under one metric: the data frame that
// demultiplex() returns.
// [[Rcpp::export]]
Rcpp::DataFrame assign_reads(const std::string& metric, const std::vector<std::string>& barcodes,
                             const std::vector<std::string>& reads, unsigned int cost_sub,
                             unsigned int cost_indel) {
    return create_distance_func(metric, cost_sub, cost_indel)->demultiplex(barcodes, reads);
}

// A memoised metric asked the same closest-pair question twice: the second
// answer comes from memory. Returns both answers and the memo's hits.
// [[Rcpp::export]]
Rcpp::List cached_closest_pair(const std::string& metric,
                               const std::vector<std::string>& barcodes) {
    // Counts the questions that reach the wrapped metric.
    struct Counting : Distance {
        boost::shared_ptr<Distance> inner;
        int calls = 0;
        explicit Counting(boost::shared_ptr<Distance> m) : inner(m) {}
        unsigned int distance(const Sequence& a, const Sequence& b) override {
            ++calls;
            return inner->distance(a, b);
        }
        unsigned int min_seq_distance(const std::vector<Sequence>& s, const Sequence& c,
                                      uint64_t n) override { return inner->min_seq_distance(s, c, n); }
        unsigned int min_set_distance(const std::vector<Sequence>& s, uint64_t n) override {
            return inner->min_set_distance(s, n);
        }
        bool is_seq_insertable(const std::vector<Sequence>& s, const Sequence& c, uint64_t n,
                               unsigned int r) override { return inner->is_seq_insertable(s, c, n, r); }
        Rcpp::DataFrame demultiplex(const std::vector<std::string>& b,
                                    const std::vector<std::string>& r) override {
            return inner->demultiplex(b, r);
        }
    };
    boost::shared_ptr<Counting> counting(new Counting(create_distance_func(metric, 1, 1)));
    CacheDistance cache(counting);
    const std::vector<Sequence> set(barcodes.begin(), barcodes.end());
    const double first = cache.min_set_distance(set, 0);
    const int calls_first = counting->calls;
    const double second = cache.min_set_distance(set, 0);
    return Rcpp::List::create(Rcpp::Named("answer") = first, Rcpp::Named("again") = second,
                              Rcpp::Named("metric_calls_first") = calls_first,
                              Rcpp::Named("metric_calls_again") = counting->calls - calls_first);
}
