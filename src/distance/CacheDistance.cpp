/*
 * Puts a memo in front of another metric. distance looks a pair up in cache and asks the wrapped
 * distance_func only on a miss. The set operations send their comparisons through distance, so
 * they fill and reuse the same memo. Demultiplexing works on strings and goes straight to the
 * wrapped metric, past the memo.
 */
#include <Korvanix/CacheDistance.h>

#include "../core/common/no_distance.h"
#include "../core/common/work_poll.h"
#include "r_policy.h"

namespace {

[[noreturn]] void no_metric() { Rcpp::stop("CacheDistance wraps no metric."); }

}  // namespace

// Orders keys by first, then by second, using only Sequence's own <. When neither first is less,
// the two count as equal and second decides.
bool CacheKey::operator<(const CacheKey& other) const {
    if (first < other.first) return true;
    if (other.first < first) return false;
    return second < other.second;
}

unsigned int CacheDistance::distance(const Sequence& first, const Sequence& second) {
    // Equal sequences are answered before the lookup, so they take no entry and need no wrapped
    // metric.
    if (first == second) return 0;
    CacheKey key(first, second);
    const auto hint = cache.lower_bound(key);
    // lower_bound yields the first entry not less than key, so it is a hit exactly when key is not
    // less than that entry either. On a miss the same position becomes the insertion hint, which
    // saves a second search.
    if (hint != cache.end() && !(key < hint->first)) return hint->second;
    if (!distance_func) no_metric();
    // Asked before anything is stored: an error leaves the memo as it was.
    const unsigned int d = distance_func->distance(first, second);
    cache.emplace_hint(hint, key, d);
    return d;
}

// The set operations measure whole members through this object's own
// (virtual, memoised) distance; seq_length is never read.

unsigned int CacheDistance::min_seq_distance(const std::vector<Sequence>& barcode_set,
                                             const Sequence& candidate,
                                             uint64_t /*seq_length*/) {
    unsigned int best = korvanix::kNoDistance;
    const std::size_t members = barcode_set.size();
    for (std::size_t i = 0; i < members; ++i) {
        const Sequence member = barcode_set.at(i);
        const unsigned int d = distance(member, candidate);
        if (d < best) best = d;
    }
    return best;
}

unsigned int CacheDistance::min_set_distance(const std::vector<Sequence>& barcode_set,
                                             uint64_t /*seq_length*/) {
    unsigned int best = korvanix::kNoDistance;
    const std::size_t members = barcode_set.size();
    korvanix::RInterrupt r_interrupt;
    korvanix::WorkPoll poll(r_interrupt);
    // Written as i + 1 < members because members - 1 would wrap for an empty set. With fewer than
    // two members best stays kNoDistance.
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const Sequence first = barcode_set.at(i);
        // Each pair is a memo lookup at least, and a wrapped metric's distance
        // on a miss.
        poll.add(uint64_t(members - i - 1) * 64);
        for (std::size_t j = i + 1; j < members; ++j) {
            const Sequence second = barcode_set.at(j);
            const unsigned int d = distance(first, second);
            if (d < best) best = d;
        }
    }
    return best;
}

bool CacheDistance::is_seq_insertable(const std::vector<Sequence>& barcode_set,
                                      const Sequence& candidate, uint64_t /*seq_length*/,
                                      unsigned int required_distance) {
    const std::size_t members = barcode_set.size();
    for (std::size_t i = 0; i < members; ++i) {
        const Sequence member = barcode_set.at(i);
        // A distance equal to required_distance still passes: with 3 required, 3 is accepted and 2
        // ends the loop. An empty set accepts any candidate.
        if (distance(member, candidate) < required_distance) return false;
    }
    return true;
}

Rcpp::DataFrame CacheDistance::demultiplex(const std::vector<std::string>& barcodes,
                                           const std::vector<std::string>& reads) {
    if (!distance_func) no_metric();
    return distance_func->demultiplex(barcodes, reads);
}

std::unique_ptr<korvanix::Demultiplexer> CacheDistance::demultiplexer(
    const std::vector<std::string>& barcodes) {
    if (!distance_func) no_metric();
    return distance_func->demultiplexer(barcodes);
}

std::unique_ptr<korvanix::Demultiplexer> CacheDistance::capped_demultiplexer(
    const std::vector<std::string>& barcodes, uint32_t max_distance) {
    if (!distance_func) no_metric();
    return distance_func->capped_demultiplexer(barcodes, max_distance);
}
