// Benchmark client of the class-level interface, compiled by bench.R with
// Rcpp::sourceCpp against the installed package, as a user's own code would be.
// [[Rcpp::depends(Korvanix)]]
// [[Rcpp::plugins(cpp17)]]
#include <Korvanix.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

// Seconds on a monotonic clock; differences of two calls time a run.
// [[Rcpp::export]]
double kx_now() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

// Hands the free pages of the C heap back to the system (glibc; elsewhere a
// no-op), so that a later measurement of peak memory sees every allocation.
// [[Rcpp::export]]
void kx_release_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Nearest barcode of every read, through a metric from the factory.
// [[Rcpp::export]]
Rcpp::DataFrame kx_demultiplex(std::string metric, unsigned int cost_sub, unsigned int cost_indel,
                               const std::vector<std::string>& barcodes,
                               const std::vector<std::string>& reads) {
    boost::shared_ptr<Distance> measure = create_distance_func(metric, cost_sub, cost_indel);
    return measure->demultiplex(barcodes, reads);
}

// Smallest pairwise distance within a set given as texts (the texts are turned
// into sequences inside the timed call, as a user would have to).
// [[Rcpp::export]]
double kx_min_set_distance(std::string metric, unsigned int cost_sub, unsigned int cost_indel,
                           const std::vector<std::string>& members, double seq_length) {
    boost::shared_ptr<Distance> measure = create_distance_func(metric, cost_sub, cost_indel);
    std::vector<Sequence> set;
    set.reserve(members.size());
    for (const std::string& text : members) set.emplace_back(text);
    return static_cast<double>(measure->min_set_distance(set, static_cast<uint64_t>(seq_length)));
}

// Smallest distance of each candidate to a set given as texts (sequences
// made inside the timed call, once for the set).
// [[Rcpp::export]]
std::vector<double> kx_min_seq_distances(std::string metric, unsigned int cost_sub,
                                         unsigned int cost_indel,
                                         const std::vector<std::string>& members,
                                         const std::vector<std::string>& candidates,
                                         double seq_length) {
    boost::shared_ptr<Distance> measure = create_distance_func(metric, cost_sub, cost_indel);
    std::vector<Sequence> set;
    set.reserve(members.size());
    for (const std::string& text : members) set.emplace_back(text);
    std::vector<double> out;
    out.reserve(candidates.size());
    for (const std::string& text : candidates)
        out.push_back(static_cast<double>(
            measure->min_seq_distance(set, Sequence(text), static_cast<uint64_t>(seq_length))));
    return out;
}

// Distances of the pairs (first[i], second[i]) in order, stopping after the
// pair during which budget seconds ran out. Sequences are made before the
// clock starts, so the time is that of the metric alone. The clock is read
// after each of the first 1024 pairs and then every 1024 pairs, which keeps
// its cost out of fast metrics and still stops a slow one soon after budget.
// [[Rcpp::export]]
Rcpp::List kx_pair_distances(std::string metric, unsigned int cost_sub, unsigned int cost_indel,
                             const std::vector<std::string>& first,
                             const std::vector<std::string>& second, double budget) {
    if (first.size() != second.size()) Rcpp::stop("first and second differ in length");
    boost::shared_ptr<Distance> measure = create_distance_func(metric, cost_sub, cost_indel);
    std::vector<Sequence> a, b;
    a.reserve(first.size());
    b.reserve(second.size());
    for (const std::string& text : first) a.emplace_back(text);
    for (const std::string& text : second) b.emplace_back(text);

    std::vector<double> out;
    out.reserve(a.size());
    const auto start = std::chrono::steady_clock::now();
    auto now = start;
    for (std::size_t i = 0; i < a.size(); ++i) {
        out.push_back(static_cast<double>(measure->distance(a[i], b[i])));
        if (i < 1024 || (i & 1023) == 0) {
            now = std::chrono::steady_clock::now();
            if (std::chrono::duration<double>(now - start).count() >= budget) break;
            if ((i & 1023) == 0) Rcpp::checkUserInterrupt();
        }
    }
    now = std::chrono::steady_clock::now();
    return Rcpp::List::create(
        Rcpp::Named("distance") = out,
        Rcpp::Named("seconds") = std::chrono::duration<double>(now - start).count());
}
