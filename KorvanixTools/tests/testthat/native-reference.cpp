// The class interface called directly, as a user's own sourceCpp code would:
// what the package's functions must equal.
// [[Rcpp::depends(Korvanix)]]
#include <Korvanix.h>

namespace {

// Builds the metric from costs that arrive as R doubles; they must be whole numbers in the range
// of unsigned int, as the casts drop any fraction.
boost::shared_ptr<Distance> make(const std::string& metric, double cost_sub, double cost_indel,
                                 bool cached) {
    boost::shared_ptr<Distance> d = create_distance_func(
        metric, static_cast<unsigned int>(cost_sub), static_cast<unsigned int>(cost_indel));
    // The cache is built around the plain metric before d is replaced, so callers use either kind
    // through the same Distance pointer.
    if (cached) d = boost::shared_ptr<Distance>(new CacheDistance(d));
    return d;
}

}  // namespace

// [[Rcpp::export]]
Rcpp::List native_sets(std::string metric, double cost_sub, double cost_indel, bool cached,
                       std::vector<std::string> set, std::vector<std::string> candidates,
                       double seq_length, double required) {
    const boost::shared_ptr<Distance> d = make(metric, cost_sub, cost_indel, cached);
    const std::vector<Sequence> members(set.begin(), set.end());
    Rcpp::NumericVector nearest(candidates.size());
    Rcpp::LogicalVector insertable(candidates.size());
    // Candidates are never added to the members, so each result depends only on the given set and
    // not on the order of the candidates.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Sequence c(candidates[i]);
        nearest[i] = d->min_seq_distance(members, c, static_cast<uint64_t>(seq_length));
        insertable[i] = d->is_seq_insertable(members, c, static_cast<uint64_t>(seq_length),
                                             static_cast<unsigned int>(required));
    }
    // The two vectors run parallel to the candidates, while min_pairwise is a single number for
    // the set itself.
    return Rcpp::List::create(
        Rcpp::Named("set_distance") = nearest, Rcpp::Named("is_insertable") = insertable,
        Rcpp::Named("min_pairwise") =
            static_cast<double>(d->min_set_distance(members, static_cast<uint64_t>(seq_length))));
}

// [[Rcpp::export]]
Rcpp::DataFrame native_demultiplex(std::string metric, double cost_sub, double cost_indel,
                                   bool cached, std::vector<std::string> barcodes,
                                   std::vector<std::string> reads) {
    // The temporary pointer from make() lives until the end of the full expression, so the metric
    // outlasts the call that uses it.
    return make(metric, cost_sub, cost_indel, cached)->demultiplex(barcodes, reads);
}
