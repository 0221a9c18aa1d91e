// A native client of the class-level interface, as a user's own Rcpp code
// would be: it includes the installed header and links against the package.
// [[Rcpp::depends(Korvanix)]]
#include <Korvanix.h>

#include <boost/weak_ptr.hpp>

#include <csignal>
#include <cmath>
#include <string>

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
// named metric with its costs, memoised when cached = TRUE. With
// interrupt = TRUE an interrupt is raised just before.
// [[Rcpp::export]]
double closest_pair(std::string metric, std::vector<std::string> barcodes, bool cached = false,
                    bool interrupt = false, double cost_sub = 1, double cost_indel = 1) {
    boost::shared_ptr<Distance> d =
        create_distance_func(metric, to_cost(cost_sub), to_cost(cost_indel));
    if (cached) d = boost::shared_ptr<Distance>(new CacheDistance(d));
    latest_metric() = d;
    const std::vector<Sequence> set(barcodes.begin(), barcodes.end());
    const uint64_t seq_length = set.empty() ? 0 : set[0].length();
    if (interrupt) std::raise(SIGINT);
    return watched([&] { return static_cast<double>(d->min_set_distance(set, seq_length)); });
}

// One operation of the named metric on a candidate and a set read as
// `seq_length` codes (a decimal text, so that 2^64 - 1 can be given):
// "distance" (the candidate against the first member), "min_seq_distance" or
// "is_seq_insertable" (required distance 1). With interrupt = TRUE an
// interrupt is raised just before.
// [[Rcpp::export]]
double set_operation(std::string operation, std::string metric, std::vector<std::string> members,
                     std::string candidate, std::string seq_length, double cost_sub = 1,
                     double cost_indel = 1, bool interrupt = false) {
    const boost::shared_ptr<Distance> d =
        create_distance_func(metric, to_cost(cost_sub), to_cost(cost_indel));
    latest_metric() = d;
    const std::vector<Sequence> set(members.begin(), members.end());
    const Sequence text(candidate);
    const uint64_t n = std::stoull(seq_length);
    if (interrupt) std::raise(SIGINT);
    return watched([&] {
        if (operation == "distance") return static_cast<double>(d->distance(set.at(0), text));
        if (operation == "min_seq_distance")
            return static_cast<double>(d->min_seq_distance(set, text, n));
        if (operation == "is_seq_insertable")
            return static_cast<double>(d->is_seq_insertable(set, text, n, 1));
        Rcpp::stop("unknown operation");
        return 0.0;
    });
}
