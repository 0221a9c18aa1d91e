// CacheDistance: wraps a metric and remembers every distance it asked of it.
//
// distance(a, b) returns 0 for equal sequences without asking anyone; else it
// looks up the ordered pair (a, b) (so (a, b) and (b, a) are two entries),
// and on a miss asks the wrapped metric and stores the answer. An error of the
// wrapped metric propagates and nothing is stored. The memo only grows.
//
// The set operations measure whole members through this object's own
// distance; seq_length is accepted and never read, unlike the edit metrics'
// own set operations. demultiplex is passed to the wrapped metric unchanged.
//
// A CacheDistance built from an empty handle never dereferences it: distance
// on a miss, demultiplex and demultiplexer raise "CacheDistance wraps no
// metric.", and nothing is stored. What needs no wrapped metric still works: equal
// sequences give 0, and empty sets (or one-member sets for min_set_distance)
// give their usual results.
//
// The memo is not locked: one CacheDistance serves one caller at a time.
#ifndef KORVANIX_CACHE_DISTANCE_H
#define KORVANIX_CACHE_DISTANCE_H

#include <cstddef>
#include <map>

#include "Distance.h"

// Memo key: the ordered pair of a distance query, compared lexicographically
// with Sequence's less-than.
class CacheKey {
public:
    CacheKey(const Sequence& first, const Sequence& second) : first(first), second(second) {}
    bool operator<(const CacheKey& other) const;

    Sequence first;
    Sequence second;
};

class CacheDistance : public Distance {
public:
    explicit CacheDistance(const boost::shared_ptr<Distance>& distance_func)
        : distance_func(distance_func) {}

    unsigned int distance(const Sequence& first, const Sequence& second) override;
    unsigned int min_seq_distance(const std::vector<Sequence>& barcode_set,
                                  const Sequence& candidate, uint64_t seq_length) override;
    unsigned int min_set_distance(const std::vector<Sequence>& barcode_set,
                                  uint64_t seq_length) override;
    bool is_seq_insertable(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                           uint64_t seq_length, unsigned int required_distance) override;
    Rcpp::DataFrame demultiplex(const std::vector<std::string>& barcodes,
                                const std::vector<std::string>& reads) override;
    ~CacheDistance() override {}
    // The demultiplexer of the wrapped metric; the memo plays no part.
    std::unique_ptr<korvanix::Demultiplexer> demultiplexer(
        const std::vector<std::string>& barcodes) override;
    // The capped demultiplexer of the wrapped metric, likewise.
    std::unique_ptr<korvanix::Demultiplexer> capped_demultiplexer(
        const std::vector<std::string>& barcodes, uint32_t max_distance) override;

    // The number of distances remembered.
    std::size_t memo_size() const { return cache.size(); }

private:
    boost::shared_ptr<Distance> distance_func;
    std::map<CacheKey, unsigned int> cache;
};

#endif
