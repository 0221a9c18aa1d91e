#include <Korvanix/PhaseshiftDist.h>

// Placeholder until the metric is built: every operation raises.
static unsigned int not_yet() { Rcpp::stop("The metric PhaseshiftDist is not yet available."); }

unsigned int PhaseshiftDist::distance(const Sequence&, const Sequence&) { return not_yet(); }
unsigned int PhaseshiftDist::min_seq_distance(const std::vector<Sequence>&, const Sequence&, uint64_t) { return not_yet(); }
unsigned int PhaseshiftDist::min_set_distance(const std::vector<Sequence>&, uint64_t) { return not_yet(); }
bool PhaseshiftDist::is_seq_insertable(const std::vector<Sequence>&, const Sequence&, uint64_t, unsigned int) { return not_yet(); }
Rcpp::DataFrame PhaseshiftDist::demultiplex(const std::vector<std::string>&, const std::vector<std::string>&) { not_yet(); return Rcpp::DataFrame(); }
