#include <Korvanix/PhaseshiftDist.h>

#include <string>
#include <vector>

#include "../demultiplex/demultiplex.h"
#include "../sequence/bits.h"
#include "interrupt.h"
#include "phaseshift_search.h"

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;

// Whether the search, started with best = bound, forms only sums below 2^32
// when its exact answer is `value` (the smaller of bound and the closed form).
// Without wrap-around it evaluates only states of at most value / ci shifts
// (a state with a smaller total is evaluated before any deeper one, and then
// best is at most value), and such a state has at most that many bases put
// in front plus 44 positions where a code can differ (below 22 in either
// sequence; beyond, both read 0), and never more than L mismatches. Its sums
// are its total, at most shifts * ci + cs * mismatches, and next = shift
// cost + ci.
bool sums_stay_below_2_32(uint64_t value, uint64_t length, unsigned int cost_sub,
                          unsigned int cost_indel) {
    const uint64_t deepest = value / cost_indel;
    if ((deepest + 1) * cost_indel > kMax32) return false;
    uint64_t mismatches = deepest + 2 * korvanix::kStoredPositions;
    if (mismatches > length) mismatches = length;
    if (mismatches > kMax32) return false;
    const uint64_t mismatch_cost = uint64_t(cost_sub) * mismatches;
    return mismatch_cost <= kMax32 && deepest * cost_indel + mismatch_cost <= kMax32;
}

// The set operations measure through the distance with the stored costs;
// the demultiplexer through the object's own (virtual) distance.
constexpr uint64_t kComparisonWork = 4096;

class SequenceMeasure {
public:
    SequenceMeasure(Distance& metric, const std::vector<std::string>& barcodes)
        : metric_(metric), read_(0, 0) {
        barcodes_.reserve(barcodes.size());
        for (const std::string& barcode : barcodes) barcodes_.push_back(Sequence(barcode));
    }
    void begin_read(const std::string& read) { read_ = Sequence(read); }
    unsigned int operator()(std::size_t barcode) {
        return metric_.distance(read_, barcodes_[barcode]);
    }
    // One comparison is a closed form over a few dozen diagonals, or, where
    // sums wrap, a search of up to 2^18 states; count it high enough that the
    // scan still looks for Ctrl-C every few hundred comparisons.
    uint64_t work() const { return kComparisonWork; }

private:
    Distance& metric_;
    std::vector<Sequence> barcodes_;
    Sequence read_;
};

}  // namespace

unsigned int PhaseshiftDist::static_limited_distance(const Sequence& first, const Sequence& second,
                                                     unsigned int limit, unsigned int cost_sub,
                                                     unsigned int cost_indel) {
    if (first == second) return 0;
    const uint64_t length = first.length();
    if (second.length() != length) Rcpp::stop("Lengths of both sequences need to be equal.");
    // Both products in 64-bit arithmetic, the smaller reduced to 32 bits.
    const uint64_t by_shifts = uint64_t(cost_indel) * length;
    const uint64_t by_mismatches = uint64_t(cost_sub) * length;
    const unsigned int bound =
        static_cast<unsigned int>(by_shifts < by_mismatches ? by_shifts : by_mismatches);
    // The first state's shift cost 0 reaches best (or the limit 0) at once.
    if (bound == 0) return 0;

    if (length <= kMax32) {
        // Here cost_sub, cost_indel and L are at least 1.
        const uint64_t closed = korvanix::phaseshift_closed_form(first, second, cost_sub,
                                                                 cost_indel, ~uint64_t(0));
        const uint64_t value = closed < bound ? closed : bound;
        if (sums_stay_below_2_32(value, length, cost_sub, cost_indel)) {
            if (value < limit) return static_cast<unsigned int>(value);
            // The distance reaches the limit, so best never falls below it and
            // every state up to limit / ci shifts is evaluated and expanded in
            // turn. When the limit is a multiple of ci, states at shift cost
            // limit are pushed and the first one popped returns the limit;
            // otherwise the queue runs empty and best comes back: the smallest
            // total over at most limit / ci shifts, or the bound.
            if (limit % cost_indel == 0) return limit;
            const uint64_t reached = korvanix::phaseshift_closed_form(
                first, second, cost_sub, cost_indel, limit / cost_indel);
            return static_cast<unsigned int>(reached < bound ? reached : bound);
        }
    }
    return korvanix::phaseshift_search(first, second, limit, cost_sub, cost_indel, bound);
}

unsigned int PhaseshiftDist::static_distance(const Sequence& first, const Sequence& second,
                                             unsigned int cost_sub, unsigned int cost_indel) {
    return static_limited_distance(first, second, 4294967295u, cost_sub, cost_indel);
}

unsigned int PhaseshiftDist::static_min_seq_distance(const std::vector<Sequence>& barcode_set,
                                                     const Sequence& candidate,
                                                     uint64_t /*seq_length*/,
                                                     unsigned int cost_sub,
                                                     unsigned int cost_indel) {
    unsigned int best = 4294967295u;
    const std::size_t members = barcode_set.size();
    for (std::size_t i = 0; i < members; ++i) {
        const Sequence member = barcode_set.at(i);
        const unsigned int d =
            static_limited_distance(member, candidate, 4294967295u, cost_sub, cost_indel);
        if (d < best) best = d;
    }
    return best;
}

unsigned int PhaseshiftDist::static_min_set_distance(const std::vector<Sequence>& barcode_set,
                                                     uint64_t /*seq_length*/,
                                                     unsigned int cost_sub,
                                                     unsigned int cost_indel) {
    unsigned int best = 4294967295u;
    const std::size_t members = barcode_set.size();
    korvanix::WorkPoll poll;
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const Sequence first = barcode_set.at(i);
        poll.add(uint64_t(members - i - 1) * kComparisonWork);
        for (std::size_t j = i + 1; j < members; ++j) {
            const Sequence second = barcode_set.at(j);
            const unsigned int d =
                static_limited_distance(first, second, 4294967295u, cost_sub, cost_indel);
            if (d < best) best = d;
        }
    }
    return best;
}

unsigned int PhaseshiftDist::distance(const Sequence& first, const Sequence& second) {
    return static_limited_distance(first, second, 4294967295u, cost_sub, cost_indel);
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
    const std::size_t members = barcode_set.size();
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

Rcpp::DataFrame PhaseshiftDist::demultiplex(const std::vector<std::string>& barcodes,
                                            const std::vector<std::string>& reads) {
    korvanix::check_barcodes(barcodes, reads, korvanix::kEditBarcodeLengthError);
    SequenceMeasure measure(*this, barcodes);
    return korvanix::scan_reads(barcodes, reads, 4294967295u, measure);
}
