#include <Korvanix/PhaseshiftDist.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "../core/errors.h"
#include "../core/no_distance.h"
#include "../demultiplex/scan.h"
#include "demultiplex_frame.h"
#include "../sequence/bits.h"
#include "../core/work_poll.h"
#include "r_policy.h"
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

// The demultiplexer of a subclass, whose own distance must be asked, read
// first and barcode second. The metric must outlive the demultiplexer.
struct MetricBarcodes {
    MetricBarcodes(Distance& metric, const std::vector<std::string>& barcodes) : metric(&metric) {
        sequences.reserve(barcodes.size());
        for (const std::string& barcode : barcodes) sequences.push_back(Sequence(barcode));
    }
    Distance* metric;
    std::vector<Sequence> sequences;
};

class MetricMeasure {
public:
    using Barcodes = MetricBarcodes;
    explicit MetricMeasure(const Barcodes& barcodes) : b_(barcodes), read_(0, 0) {}
    void begin_read(const std::string& read) { read_ = Sequence(read); }
    void nearest(std::size_t begin, std::size_t end, korvanix::Nearest& nearest) {
        for (std::size_t b = begin; b < end; ++b)
            nearest.offer(b_.metric->distance(read_, b_.sequences[b]), b);
    }
    // One comparison is a closed form over a few dozen diagonals, or, where
    // sums wrap, a search of up to 2^18 states; count it high enough that the
    // scan still polls every few hundred comparisons.
    uint64_t work() const { return kComparisonWork; }

private:
    const Barcodes& b_;
    Sequence read_;
};

// The demultiplexer of PhaseshiftDist itself: the same values as
// phaseshift_limited, read first and barcode second, without its
// per-comparison set-up.
//
// Where every comparison takes the closed form and only the first point of
// each diagonal counts (1 <= L <= 21, cs <= 2 ci, no sum of any search can
// wrap even at the bound, and the bound below 2^32 - 1), each barcode keeps
// its word and the cost of the codes N/X among its first p positions, and
// each read its word shifted by every offset. A comparison then stops as soon
// as the shift cost alone reaches the read's runner-up so far (or the bound):
// any total it leaves out is at least that, so a barcode it leaves out could
// change neither the best nor the runner-up, and one that could gets its
// exact distance.
// Elsewhere, and for a read of another length (the error, or the value of
// an empty read, comes from phaseshift_limited), each comparison goes
// through phaseshift_limited.
class PlainBarcodes {
public:
    PlainBarcodes(const std::vector<std::string>& barcodes, unsigned int cost_sub,
                  unsigned int cost_indel)
        : cost_sub_(cost_sub), cost_indel_(cost_indel) {
        barcodes_.reserve(barcodes.size());
        for (const std::string& barcode : barcodes) barcodes_.push_back(Sequence(barcode));
        length_ = barcodes_.empty() ? 0 : barcodes_[0].length();
        const uint64_t by_shifts = uint64_t(cost_indel) * length_;
        const uint64_t by_mismatches = uint64_t(cost_sub) * length_;
        bound_ = by_shifts < by_mismatches ? by_shifts : by_mismatches;
        words_ = length_ >= 1 && length_ <= 21 && bound_ != 0 && bound_ < kMax32 &&
                 uint64_t(cost_sub) <= 2 * uint64_t(cost_indel) &&
                 sums_stay_below_2_32(bound_, length_, cost_sub, cost_indel);
        if (!words_) return;
        const unsigned int bits = static_cast<unsigned int>(3 * length_);
        groups_ = kGroupBits & korvanix::low_mask(bits);
        const std::size_t row = static_cast<std::size_t>(length_) + 1;
        barcode_words_.resize(barcodes_.size());
        unreal_cost_.resize(barcodes_.size() * row);
        for (std::size_t b = 0; b < barcodes_.size(); ++b) {
            const uint64_t sw = barcodes_[b].value() & korvanix::low_mask(bits);
            barcode_words_[b] = sw;
            // Bit 3i set when s_i is N or X: the codes whose two upper bits differ.
            const uint64_t unreal = ((sw >> 1) ^ (sw >> 2)) & groups_;
            for (std::size_t shift = 0; shift < row; ++shift)
                unreal_cost_[b * row + shift] =
                    cost_sub * uint64_t(group_count(unreal & korvanix::low_mask(
                                                              static_cast<unsigned int>(3 * shift))));
        }
        for (std::size_t shift = 0; shift < row; ++shift) {
            live_[shift] =
                groups_ & korvanix::low_mask(static_cast<unsigned int>(3 * (length_ - shift)));
            shift_cost_[shift] = uint64_t(cost_indel) * shift;
        }
    }

private:
    friend class PlainMeasure;

    // Bit 3i for every position i: the lowest bit of each code.
    static constexpr uint64_t kGroupBits = 0x9249249249249249ull;

    // The number of set bits of a word with bits at positions 3i only (no
    // library call: baseline x86-64 has no popcnt): three neighbours
    // summed into each 9-bit field (at most 3), the seven fields summed into
    // bits 54 .. 62 by the multiplication (at most 21, no carry between
    // fields; bit 63 collects a partial sum and is dropped).
    static unsigned int group_count(uint64_t word) {
        const uint64_t triples = (word + (word >> 3) + (word >> 6)) & 0x00C06030180C0603ull;
        return static_cast<unsigned int>(((triples * 0x0040201008040201ull) >> 54) & 0x1FFu);
    }
    // Bit 3i set where the codes at position i differ.
    uint64_t differing(uint64_t x) const { return (x | (x >> 1) | (x >> 2)) & groups_; }

    unsigned int cost_sub_;
    unsigned int cost_indel_;
    std::vector<Sequence> barcodes_;
    uint64_t length_ = 0;
    uint64_t bound_ = 0;
    bool words_ = false;
    uint64_t groups_ = 0;
    std::vector<uint64_t> barcode_words_;
    // unreal_cost_[b * (L + 1) + p]: cs times the N/X codes among s_0 .. s_{p-1}.
    std::vector<uint64_t> unreal_cost_;
    uint64_t live_[korvanix::kStoredPositions] = {};
    uint64_t shift_cost_[korvanix::kStoredPositions] = {};
};

class PlainMeasure {
public:
    using Barcodes = PlainBarcodes;
    explicit PlainMeasure(const Barcodes& barcodes) : b_(barcodes), read_(0, 0) {}

    void begin_read(const std::string& read) {
        read_ = Sequence(read);
        fast_read_ = b_.words_ && read_.length() == b_.length_;
        if (!fast_read_) return;
        const uint64_t fw =
            read_.value() & korvanix::low_mask(static_cast<unsigned int>(3 * b_.length_));
        for (uint64_t shift = 0; shift <= b_.length_; ++shift)
            read_shifted_[shift] = fw >> (3 * shift);
    }

    void nearest(std::size_t begin, std::size_t end, korvanix::Nearest& nearest) {
        if (!fast_read_) {
            for (std::size_t b = begin; b < end; ++b)
                nearest.offer(korvanix::phaseshift_limited(read_, b_.barcodes_[b], kMax32,
                                                           b_.cost_sub_, b_.cost_indel_),
                              b);
            return;
        }
        const uint64_t fw = read_shifted_[0];
        const uint64_t cost_sub = b_.cost_sub_;
        const std::size_t row = static_cast<std::size_t>(b_.length_) + 1;
        for (std::size_t b = begin; b < end; ++b) {
            const uint64_t sw = b_.barcode_words_[b];
            const uint64_t* unreal_cost = &b_.unreal_cost_[b * row];
            const uint64_t bound = nearest.bound();
            uint64_t local = bound < b_.bound_ ? bound : b_.bound_;
            // No shift: both forms compare f_i with s_i.
            const uint64_t same = cost_sub * uint64_t(PlainBarcodes::group_count(b_.differing(fw ^ sw)));
            if (same < local) local = same;
            for (std::size_t shift = 1; shift < row; ++shift) {
                const uint64_t shift_cost = b_.shift_cost_[shift];
                if (shift_cost >= local) break;
                const uint64_t live = b_.live_[shift];
                const uint64_t put =
                    shift_cost + unreal_cost[shift] +
                    cost_sub * uint64_t(PlainBarcodes::group_count(
                                   b_.differing(fw ^ (sw >> (3 * shift))) & live));
                if (put < local) local = put;
                const uint64_t dropped =
                    shift_cost + cost_sub * uint64_t(PlainBarcodes::group_count(
                                                b_.differing(read_shifted_[shift] ^ sw) & live));
                if (dropped < local) local = dropped;
            }
            nearest.offer(static_cast<uint32_t>(local), b);
        }
    }

    uint64_t work() const { return kComparisonWork; }

private:
    const Barcodes& b_;
    Sequence read_;
    bool fast_read_ = false;
    uint64_t read_shifted_[korvanix::kStoredPositions] = {};
};

}  // namespace

unsigned int korvanix::phaseshift_limited(const Sequence& first, const Sequence& second,
                                          unsigned int limit, unsigned int cost_sub,
                                          unsigned int cost_indel) {
    if (first == second) return 0;
    const uint64_t length = first.length();
    if (second.length() != length) throw Error(kPhaseshiftLengthError);
    // Both products in 64-bit arithmetic, the smaller reduced to 32 bits.
    const uint64_t by_shifts = uint64_t(cost_indel) * length;
    const uint64_t by_mismatches = uint64_t(cost_sub) * length;
    const unsigned int bound =
        static_cast<unsigned int>(by_shifts < by_mismatches ? by_shifts : by_mismatches);
    // The first state's shift cost 0 reaches best (or the limit 0) at once.
    if (bound == 0) return 0;

    if (length <= kMax32) {
        // Here cost_sub, cost_indel and L are at least 1.
        const uint64_t closed = phaseshift_closed_form(first, second, cost_sub, cost_indel,
                                                       ~uint64_t(0));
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
            const uint64_t reached =
                phaseshift_closed_form(first, second, cost_sub, cost_indel, limit / cost_indel);
            return static_cast<unsigned int>(reached < bound ? reached : bound);
        }
    }
    return phaseshift_search(first, second, limit, cost_sub, cost_indel, bound);
}

unsigned int PhaseshiftDist::static_limited_distance(const Sequence& first, const Sequence& second,
                                                     unsigned int limit, unsigned int cost_sub,
                                                     unsigned int cost_indel) {
    return korvanix::with_r_errors([&] {
        return korvanix::phaseshift_limited(first, second, limit, cost_sub, cost_indel);
    });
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
    korvanix::RInterrupt r_interrupt;
    korvanix::WorkPoll poll(r_interrupt);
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

std::unique_ptr<korvanix::Demultiplexer> PhaseshiftDist::demultiplexer(
    const std::vector<std::string>& barcodes) {
    korvanix::check_barcodes(barcodes, korvanix::kEditBarcodeLengthError);
    if (typeid(*this) == typeid(PhaseshiftDist))
        return std::make_unique<korvanix::ScanDemultiplexer<PlainMeasure>>(
            barcodes.size(), korvanix::kNoDistance, barcodes, cost_sub, cost_indel);
    return std::make_unique<korvanix::ScanDemultiplexer<MetricMeasure>>(
        barcodes.size(), korvanix::kNoDistance, *this, barcodes);
}

Rcpp::DataFrame PhaseshiftDist::demultiplex(const std::vector<std::string>& barcodes,
                                            const std::vector<std::string>& reads) {
    korvanix::check_barcodes(barcodes, reads, korvanix::kEditBarcodeLengthError);
    return korvanix::demultiplex_frame_of(*demultiplexer(barcodes), barcodes, reads);
}
