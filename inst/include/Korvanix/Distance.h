// Distance: the interface every metric implements, the factory that builds a
// metric from its name, and the free function the R entry point calls.
//
// Distances and costs are unsigned 32-bit: sums wrap modulo 2^32 and minima
// are taken by unsigned comparison. 4294967295 starts every minimum and is the
// result when there is no member or no pair to measure.
//
// Set operations visit every member of barcode_set in index order and always
// pass the member first and the candidate second. seq_length is not a member
// count: it is the number of leading codes of every member that the edit
// metrics compare; the other metrics ignore it.
#ifndef KORVANIX_DISTANCE_H
#define KORVANIX_DISTANCE_H

#include <Rcpp.h>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Demultiplexer.h"
#include "Sequence.h"

class Distance {
public:
    virtual unsigned int distance(const Sequence& first, const Sequence& second) = 0;
    // Smallest distance(member, candidate); 4294967295 for an empty set.
    virtual unsigned int min_seq_distance(const std::vector<Sequence>& barcode_set,
                                          const Sequence& candidate,
                                          uint64_t seq_length) = 0;
    // Smallest distance(set[i], set[j]) over i < j; 4294967295 below two members.
    virtual unsigned int min_set_distance(const std::vector<Sequence>& barcode_set,
                                          uint64_t seq_length) = 0;
    // Every member at distance >= required_distance; true for an empty set.
    virtual bool is_seq_insertable(const std::vector<Sequence>& barcode_set,
                                   const Sequence& candidate, uint64_t seq_length,
                                   unsigned int required_distance) = 0;
    // Each read to its nearest barcode (earliest among equals), as an R data
    // frame with the columns "barcode" (character) and "distance" (double).
    virtual Rcpp::DataFrame demultiplex(const std::vector<std::string>& barcodes,
                                        const std::vector<std::string>& reads) = 0;
    virtual ~Distance() {}
    // A native demultiplexer for these barcodes (see Demultiplexer.h): the
    // same assignment as demultiplex, with no R object, for use on any
    // thread. Called on R's thread; it raises, as demultiplex does, "At least
    // one read and two barcodes need to be provided" for fewer than two
    // barcodes, then the metric's barcode-length message.
    virtual std::unique_ptr<korvanix::Demultiplexer> demultiplexer(
        const std::vector<std::string>& barcodes);
    // A demultiplexer that answers only within max_distance. For every read,
    // with P what demultiplexer(barcodes) assigns it and
    // c = min(max_distance + 1, the metric's start value) (max_distance
    // 4294967295 gives the start value, with no overflow):
    //   barcode   = P.barcode where P.distance <= max_distance, else kNoBarcode;
    //   distance  = P.distance where P.distance <= max_distance, else c;
    //   runner_up = min(P.runner_up, c).
    // start_value() is c. assign and assign_nearest keep the contract of
    // Demultiplexer.h (threads, interrupts, the errors of assign); the
    // barcodes are checked with demultiplexer()'s messages.
    //
    // This default applies the cap to demultiplexer()'s answers, so every
    // metric has it (phaseshift, CacheDistance's wrapped metric, subclasses).
    // Hamming searches an index instead: the barcodes cut into
    // max_distance / cost_sub + 1 parts, of which a barcode within the cap
    // shares at least one with the read, and the exact count of differing
    // bytes on the barcodes filed under the read's parts. The index is used
    // where a cost model of set size, length and cap finds it faster than
    // the scan; Hamming takes the capped scan instead where
    //   - cost_sub is 0 (every distance is 0),
    //   - L x cost_sub exceeds 4294967295 (sums could wrap: the wrapped
    //     values are the answers, and the index could miss them),
    //   - max_distance / cost_sub + 1 exceeds L (every barcode is within the
    //     cap: nothing to leave out),
    //   - the set is small or the parts short enough that the scan is faster
    //     (with KORVANIX_CAPPED_INDEX=index in the environment the index is
    //     taken wherever it is exact, with =scan never: for tests).
    // Reads of another length than the barcodes raise the plain
    // demultiplexer's error, at the same read.
    virtual std::unique_ptr<korvanix::Demultiplexer> capped_demultiplexer(
        const std::vector<std::string>& barcodes, uint32_t max_distance);
};

// A new metric for "hamming", "seqlev", "levenshtein" or "phaseshift" (exact,
// case-sensitive match); any other name raises
// "Unrecognized distance metric given.".
boost::shared_ptr<Distance> create_distance_func(std::string metric, unsigned int cost_sub,
                                                 unsigned int cost_indel);

// Distance of two texts under the named metric, through a metric made for this
// call alone.
unsigned int distance(std::string sequence1, std::string sequence2, std::string metric,
                      unsigned int cost_sub, unsigned int cost_indel);

#endif
