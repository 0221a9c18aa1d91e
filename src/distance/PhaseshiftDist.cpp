/*
 * Computes phaseshift distances for pairs, sets and demultiplexing, trying a packed routine first
 * for the set operations and falling back to a loop over single comparisons when it declines. The
 * fallback loops go through the static distance methods, so they ignore a subclass's override.
 * Demultiplexing is different: the exact class gets the native demultiplexer, while a subclass
 * gets a scan that calls its own distance() for each read and barcode.
 */
#include <Korvanix/PhaseshiftDist.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "../core/common/no_distance.h"
#include "../core/common/work_poll.h"
#include "../core/phaseshift/phaseshift.h"
#include "../demultiplex/demultiplexers.h"
#include "../demultiplex/scan.h"
#include "demultiplex_frame.h"
#include "r_policy.h"

namespace {

// The demultiplexer of a subclass, whose own distance must be asked, read
// first and barcode second. The metric must outlive the demultiplexer.
struct MetricBarcodes {
    MetricBarcodes(Distance& metric, const std::vector<std::string>& barcodes) : metric(&metric) {
        sequences.reserve(barcodes.size());
        for (const std::string& barcode : barcodes) sequences.push_back(Sequence(barcode));
    }
    // Not const, because distance() is a non-const method of the metric.
    Distance* metric;
    // Converted once and kept in barcode order, so an index into this vector is also the barcode
    // number reported to the scan.
    std::vector<Sequence> sequences;
};

class MetricMeasure {
public:
    using Barcodes = MetricBarcodes;
    // read_ is just a placeholder until begin_read replaces it, so begin_read must run before
    // nearest.
    explicit MetricMeasure(const Barcodes& barcodes) : b_(barcodes), read_(0, 0) {}
    void begin_read(const std::string& read) { read_ = Sequence(read); }
    // Handles the half-open range begin to end and offers each distance with the barcode's index
    // in the full set, not its offset in the range. A scan split into several ranges therefore
    // still reports the right barcode.
    void nearest(std::size_t begin, std::size_t end, korvanix::Nearest& nearest) {
        for (std::size_t b = begin; b < end; ++b)
            nearest.offer(b_.metric->distance(read_, b_.sequences[b]), b);
    }
    // A flat estimate per comparison, independent of the sequence lengths and of what a subclass's
    // distance really costs.
    uint64_t work() const { return korvanix::kPhaseshiftComparisonWork; }

private:
    // Held by reference, so the barcodes must outlive the measure. The read is this object's own
    // state, which keeps the barcodes unchanged during a scan.
    const Barcodes& b_;
    Sequence read_;
};

}  // namespace

unsigned int PhaseshiftDist::static_limited_distance(const Sequence& first, const Sequence& second,
                                                     unsigned int limit, unsigned int cost_sub,
                                                     unsigned int cost_indel) {
    // Errors raised by the search are turned into R errors here. The lambda runs before this
    // method returns, so capturing the arguments by reference is sound.
    return korvanix::with_r_errors([&] {
        return korvanix::phaseshift_limited(first, second, limit, cost_sub, cost_indel);
    });
}

unsigned int PhaseshiftDist::static_distance(const Sequence& first, const Sequence& second,
                                             unsigned int cost_sub, unsigned int cost_indel) {
    // Passing kNoDistance as the limit asks for the full search.
    return static_limited_distance(first, second, korvanix::kNoDistance, cost_sub, cost_indel);
}

unsigned int PhaseshiftDist::static_min_seq_distance(const std::vector<Sequence>& barcode_set,
                                                     const Sequence& candidate,
                                                     uint64_t /*seq_length*/,
                                                     unsigned int cost_sub,
                                                     unsigned int cost_indel) {
    unsigned int best = korvanix::kNoDistance;
    // A true result means the packed routine has answered and best holds the minimum. False means
    // it declined, and the loop below does the work.
    if (korvanix::phaseshift_packed_min_seq(barcode_set, candidate, cost_sub, cost_indel, best))
        return best;
    const std::size_t members = barcode_set.size();
    for (std::size_t i = 0; i < members; ++i) {
        const Sequence member = barcode_set.at(i);
        // The limit stays kNoDistance instead of the best so far: where sums wrap, a limited
        // search can give a different answer from the full one.
        const unsigned int d =
            static_limited_distance(member, candidate, korvanix::kNoDistance, cost_sub, cost_indel);
        if (d < best) best = d;
    }
    return best;
}

unsigned int PhaseshiftDist::static_min_set_distance(const std::vector<Sequence>& barcode_set,
                                                     uint64_t /*seq_length*/,
                                                     unsigned int cost_sub,
                                                     unsigned int cost_indel) {
    unsigned int best = korvanix::kNoDistance;
    const std::size_t members = barcode_set.size();
    // Shared by the packed routine and the fallback's poll, so either path can be interrupted.
    korvanix::RInterrupt r_interrupt;
    if (korvanix::phaseshift_packed_min_set(barcode_set, cost_sub, cost_indel, r_interrupt, best))
        return best;
    korvanix::WorkPoll poll(r_interrupt);
    // Written as i + 1 < members because members - 1 would wrap around for an empty set. With
    // fewer than two members this loop does nothing and best stays kNoDistance.
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const Sequence first = barcode_set.at(i);
        // Reports a whole row of comparisons before doing them. With 5 members and i = 1, the row
        // has 5 - 1 - 1 = 3 partners. The cast makes the product 64 bits wide.
        poll.add(uint64_t(members - i - 1) * korvanix::kPhaseshiftComparisonWork);
        for (std::size_t j = i + 1; j < members; ++j) {
            const Sequence second = barcode_set.at(j);
            const unsigned int d =
                static_limited_distance(first, second, korvanix::kNoDistance, cost_sub, cost_indel);
            if (d < best) best = d;
        }
    }
    return best;
}

unsigned int PhaseshiftDist::distance(const Sequence& first, const Sequence& second) {
    return static_limited_distance(first, second, korvanix::kNoDistance, cost_sub, cost_indel);
}

unsigned int PhaseshiftDist::min_seq_distance(const std::vector<Sequence>& barcode_set,
                                              const Sequence& candidate, uint64_t seq_length) {
    return static_min_seq_distance(barcode_set, candidate, seq_length, cost_sub, cost_indel);
}

unsigned int PhaseshiftDist::min_set_distance(const std::vector<Sequence>& barcode_set,
                                              uint64_t seq_length) {
    return static_min_set_distance(barcode_set, seq_length, cost_sub, cost_indel);
}

bool PhaseshiftDist::is_seq_insertable(const std::vector<Sequence>& barcode_set,
                                       const Sequence& candidate, uint64_t /*seq_length*/,
                                       unsigned int required_distance) {
    // The plain metric's distance either way (static_distance below, not a
    // subclass's own).
    bool passes = true;
    // As in the searches above, the return value says whether the question was answered, and
    // passes carries the answer. Confusing the two would accept or reject candidates wrongly.
    if (korvanix::phaseshift_packed_insertable(barcode_set, candidate, required_distance, cost_sub,
                                               cost_indel, passes))
        return passes;
    const std::size_t members = barcode_set.size();
    // Stops at the first member that is too close. With required_distance 3, a distance of 3
    // passes and 2 fails. If the loop meets no members, the candidate is accepted.
    for (std::size_t i = 0; i < members; ++i) {
        const Sequence member = barcode_set.at(i);
        // Where no sum wraps, this is exactly the comparison that the search
        // limited by required_distance answers; where sums wrap, the limited
        // and the full search can part, and the distance is what counts.
        if (static_distance(member, candidate, cost_sub, cost_indel) < required_distance)
            return false;
    }
    return true;
}

std::unique_ptr<korvanix::Demultiplexer> PhaseshiftDist::demultiplexer(
    const std::vector<std::string>& barcodes) {
    korvanix::check_barcodes(barcodes, korvanix::kEditBarcodeLengthError);
    // typeid compares the object's run-time class, so any subclass takes the scan below, even one
    // that leaves distance() unchanged.
    if (typeid(*this) == typeid(PhaseshiftDist))
        return korvanix::phaseshift_demultiplexer(barcodes, cost_sub, cost_indel);
    // The first two arguments are the barcode count and the starting bound; the last two build the
    // MetricBarcodes. Starting at kNoDistance sets no cutoff tied to the barcode length.
    return std::make_unique<korvanix::ScanDemultiplexer<MetricMeasure>>(
        barcodes.size(), korvanix::kNoDistance, *this, barcodes);
}

Rcpp::DataFrame PhaseshiftDist::demultiplex(const std::vector<std::string>& barcodes,
                                            const std::vector<std::string>& reads) {
    korvanix::check_barcodes(barcodes, reads, korvanix::kEditBarcodeLengthError);
    // The demultiplexer is a temporary that dies with this statement, so the pointer to this
    // metric that a subclass's scan holds cannot dangle here.
    return korvanix::demultiplex_frame_of(*demultiplexer(barcodes), barcodes, reads);
}
