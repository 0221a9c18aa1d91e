// A native client of the class-level interface, as a user's own Rcpp code
// would be: it includes the installed header and links against the package.
// [[Rcpp::depends(Korvanix)]]
#include <Korvanix.h>

#include <boost/weak_ptr.hpp>

#include <csignal>
#include <cmath>

namespace {

unsigned int to_cost(double value) {
    if (!(value >= 0 && value <= 4294967295.0) || std::floor(value) != value)
        Rcpp::stop("a cost must be a whole number from 0 to 4294967295");
    return static_cast<unsigned int>(value);
}

// The metric of the latest call, watched without keeping it alive.
boost::weak_ptr<Distance>& latest_metric() {
    static boost::weak_ptr<Distance> metric;
    return metric;
}

// How the latest demultiplexing run ended.
std::string& outcome() {
    static std::string text;
    return text;
}

// Runs a call of the library, recording in outcome() how it ended.
template <typename Call>
auto watched(Call call) -> decltype(call()) {
    outcome() = "running";
    try {
        auto result = call();
        outcome() = "finished";
        return result;
    } catch (const Rcpp::internal::InterruptedException&) {
        // Raised by the library's own interrupt check, not by R code after it.
        outcome() = "interrupted";
        throw;
    } catch (...) {
        outcome() = "stopped otherwise";
        throw;
    }
}

}  // namespace

// The reads assigned to the barcodes under the named metric. With
// interrupt = TRUE, an interrupt (as from Ctrl-C) is raised just before.
// [[Rcpp::export]]
Rcpp::DataFrame demultiplex_reads(std::string metric, std::vector<std::string> barcodes,
                                  std::vector<std::string> reads, double cost_sub = 1,
                                  double cost_indel = 1, bool interrupt = false) {
    const boost::shared_ptr<Distance> d =
        create_distance_func(metric, to_cost(cost_sub), to_cost(cost_indel));
    latest_metric() = d;
    if (interrupt) std::raise(SIGINT);
    return watched([&] { return d->demultiplex(barcodes, reads); });
}

// Whether the metric of the latest demultiplex_reads call still exists.
// [[Rcpp::export]]
bool latest_metric_alive() { return !latest_metric().expired(); }

// How the latest demultiplex_reads run ended: "finished", "interrupted" (by
// the library's interrupt check) or "stopped otherwise".
// [[Rcpp::export]]
std::string latest_outcome() { return outcome(); }

// The closest pair of the barcodes, each read as its full length, under the
// named metric, memoised when cached = TRUE. With interrupt = TRUE an
// interrupt is raised just before.
// [[Rcpp::export]]
double closest_pair(std::string metric, std::vector<std::string> barcodes, bool cached = false,
                    bool interrupt = false, unsigned int cost_sub = 1, unsigned int cost_indel = 1) {
    boost::shared_ptr<Distance> d = create_distance_func(metric, cost_sub, cost_indel);
    if (cached) d = boost::shared_ptr<Distance>(new CacheDistance(d));
    latest_metric() = d;
    const std::vector<Sequence> set(barcodes.begin(), barcodes.end());
    const uint64_t seq_length = set.empty() ? 0 : set[0].length();
    if (interrupt) std::raise(SIGINT);
    return watched([&] { return static_cast<double>(d->min_set_distance(set, seq_length)); });
}
