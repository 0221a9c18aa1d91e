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
