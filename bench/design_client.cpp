// W7 client: greedy barcode design through the native interface, compiled by
// bench/w7_design.R with Rcpp::sourceCpp against the installed package.
// [[Rcpp::depends(Korvanix)]]
// [[Rcpp::plugins(cpp17)]]
#include <Korvanix.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Candidate number v of length n in lexicographic order of the letters
// A < C < G < T, position 0 the most significant.
Sequence candidate(uint64_t v, unsigned n) {
    static const uint64_t kCode[4] = {0, 6, 1, 7};  // A C G T
    uint64_t word = 0;
    for (unsigned i = 0; i < n; ++i) word |= kCode[(v >> (2 * (n - 1 - i))) & 3] << (3 * i);
    return Sequence(word, n);
}

bool passes_predicates(const Sequence& s) {
    return s.isGCContentRight() && !s.containsTriples() && !s.isSelfComplementary();
}

}  // namespace

// Every candidate of length n in order, with the three predicates; a
// candidate joins when is_insertable (index) or the metric's
// is_seq_insertable over the members so far (plain) says so. Stops after
// max_seconds (then `complete` is FALSE) or max_candidates predicate-passing
// candidates.
// [[Rcpp::export]]
Rcpp::List kx_design(unsigned int n, std::string metric, unsigned int cost_sub,
                     unsigned int cost_indel, unsigned int required, bool use_index,
                     double max_seconds, double max_candidates) {
    const double t0 = now();
    korvanix::BarcodeSetIndex index(metric, cost_sub, cost_indel, n);
    boost::shared_ptr<Distance> plain = create_distance_func(metric, cost_sub, cost_indel);
    std::vector<Sequence> members;
    uint64_t seen = 0;
    bool complete = true;
    const uint64_t total = uint64_t(1) << (2 * n);
    for (uint64_t v = 0; v < total; ++v) {
        const Sequence c = candidate(v, n);
        if (!passes_predicates(c)) continue;
        if (double(seen) >= max_candidates || ((seen & 1023) == 0 && now() - t0 > max_seconds)) {
            complete = false;
            break;
        }
        ++seen;
        const bool ok = use_index ? index.is_insertable(c, required)
                                  : plain->is_seq_insertable(members, c, n, required);
        if (ok) {
            if (use_index) index.add(c);
            members.push_back(c);
        }
    }
    const double seconds = now() - t0;
    Rcpp::CharacterVector texts(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) texts[i] = members[i].asString();
    return Rcpp::List::create(Rcpp::Named("members") = texts, Rcpp::Named("candidates") = double(seen),
                              Rcpp::Named("complete") = complete, Rcpp::Named("seconds") = seconds);
}

// Smallest distance within the set (the metric's min_set_distance).
// [[Rcpp::export]]
double kx_min_set_distance(std::string metric, unsigned int cost_sub, unsigned int cost_indel,
                           const std::vector<std::string>& texts, unsigned int n) {
    std::vector<Sequence> set(texts.begin(), texts.end());
    return create_distance_func(metric, cost_sub, cost_indel)->min_set_distance(set, n);
}
