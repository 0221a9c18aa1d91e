#include <Korvanix/CacheDistance.h>

// Placeholder until the memo is built.
static unsigned int not_yet() { Rcpp::stop("CacheDistance is not yet available."); }

bool CacheKey::operator<(const CacheKey& other) const {
    if (first < other.first) return true;
    if (other.first < first) return false;
    return second < other.second;
}
unsigned int CacheDistance::distance(const Sequence&, const Sequence&) { return not_yet(); }
unsigned int CacheDistance::min_seq_distance(const std::vector<Sequence>&, const Sequence&, uint64_t) { return not_yet(); }
unsigned int CacheDistance::min_set_distance(const std::vector<Sequence>&, uint64_t) { return not_yet(); }
bool CacheDistance::is_seq_insertable(const std::vector<Sequence>&, const Sequence&, uint64_t, unsigned int) { return not_yet(); }
Rcpp::DataFrame CacheDistance::demultiplex(const std::vector<std::string>&, const std::vector<std::string>&) { not_yet(); return Rcpp::DataFrame(); }
