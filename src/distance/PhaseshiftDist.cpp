#include <Korvanix/PhaseshiftDist.h>

#include <string>
#include <typeinfo>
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

// Phaseshift values of whole sets at once, from packed words, without the
// per-comparison set-up of static_limited_distance: usable() where every
// comparison of sequences of length L takes the closed form and only the
// first point of each diagonal counts (1 <= L <= 63, cs <= 2 ci, no sum of
// any search can wrap even at the bound, and the bound below 2^32 - 1).
//
// The first point of the diagonal of t bases put in front compares f_i with
// s_{t+i} for i < L - t, that of t bases dropped f_{t+i} with s_i. From
// position 22 on both sequences read code 0, and so do the word's positions
// shifted in from above (position 21 keeps its one bit, bit 63): so the
// words shifted by 3t, compared at their positions below min(L - t, 22),
// count exactly the differing codes of each first point, for every t <= L.
//
// A comparison of first F with second S (the second's N/X codes cost cs
// each when bases are put in front of them) gets the cost of S's N/X codes
// among its first p positions precomputed (second_costs), and stops as soon
// as the shift cost alone reaches its start value: any total it leaves out
// is at least that. So compare(F, S, start) is min(start, distance(F, S))
// for every start <= bound, and the distance itself once start = bound.
class PackedPhaseshift {
public:
    PackedPhaseshift(uint64_t length, unsigned int cost_sub, unsigned int cost_indel)
        : cost_sub_(cost_sub), length_(length) {
        const uint64_t by_shifts = uint64_t(cost_indel) * length;
        const uint64_t by_mismatches = uint64_t(cost_sub) * length;
        bound_ = by_shifts < by_mismatches ? by_shifts : by_mismatches;
        usable_ = length >= 1 && length <= kLongest && bound_ != 0 && bound_ < kMax32 &&
                  uint64_t(cost_sub) <= 2 * uint64_t(cost_indel) &&
                  sums_stay_below_2_32(bound_, length, cost_sub, cost_indel);
        if (!usable_) return;
        mask_ = korvanix::low_mask(korvanix::bit_offset(length));
        groups_ = kGroupBits & mask_;
        for (uint64_t shift = 0; shift <= length; ++shift) {
            live_[shift] = groups_ & korvanix::low_mask(korvanix::bit_offset(length - shift));
            shift_cost_[shift] = uint64_t(cost_indel) * shift;
        }
    }

    bool usable() const { return usable_; }
    uint64_t bound() const { return bound_; }
    // The longest sequences taken, and the values per second sequence (L + 1).
    static constexpr uint64_t kLongest = 63;
    static constexpr std::size_t kRow = kLongest + 1;
    std::size_t row() const { return static_cast<std::size_t>(length_) + 1; }

    // The packed codes of a sequence of length L.
    uint64_t word(const Sequence& sequence) const { return sequence.value() & mask_; }

    // costs[p]: cs times the N/X codes among s_0 .. s_{p-1}, p = 0 .. L.
    void second_costs(uint64_t sw, uint64_t* costs) const {
        // Bit 3i set when s_i is N or X: the codes whose two upper bits differ.
        const uint64_t unreal = ((sw >> 1) ^ (sw >> 2)) & groups_;
        for (std::size_t shift = 0; shift < row(); ++shift)
            costs[shift] = cost_sub_ * uint64_t(group_count(
                                           unreal & korvanix::low_mask(korvanix::bit_offset(shift))));
    }

    // min(start, distance(F, S)) for start <= bound(); costs from second_costs(sw).
    uint64_t compare(uint64_t fw, uint64_t sw, const uint64_t* costs, uint64_t start) const {
        uint64_t local = start;
        // No shift: both forms compare f_i with s_i.
        const uint64_t same = cost_sub_ * uint64_t(group_count(differing(fw ^ sw)));
        if (same < local) local = same;
        for (std::size_t shift = 1; shift < row(); ++shift) {
            const uint64_t shift_cost = shift_cost_[shift];
            if (shift_cost >= local) break;
            const uint64_t live = live_[shift];
            const unsigned int offset = korvanix::bit_offset(shift);
            const uint64_t put =
                shift_cost + costs[shift] +
                cost_sub_ * uint64_t(group_count(differing(fw ^ korvanix::shr(sw, offset)) & live));
            if (put < local) local = put;
            const uint64_t dropped =
                shift_cost +
                cost_sub_ * uint64_t(group_count(differing(korvanix::shr(fw, offset) ^ sw) & live));
            if (dropped < local) local = dropped;
        }
        return local;
    }

private:
    // Bit 3i for every position i: the lowest bit of each code.
    static constexpr uint64_t kGroupBits = 0x9249249249249249ull;

    // The number of set bits of a word with bits at positions 3i only (no
    // library call: baseline x86-64 has no popcnt): three neighbours
    // summed into each 9-bit field (at most 3), the seven fields (positions
    // 0 .. 20) summed into bits 54 .. 62 by the multiplication (at most 21,
    // no carry between fields; bit 63 collects a partial sum and is
    // dropped), and position 21, bit 63, added on its own.
    static unsigned int group_count(uint64_t word) {
        const uint64_t triples = (word + (word >> 3) + (word >> 6)) & 0x00C06030180C0603ull;
        return static_cast<unsigned int>(((triples * 0x0040201008040201ull) >> 54) & 0x1FFu) +
               static_cast<unsigned int>(word >> 63);
    }
    // Bit 3i set where the codes at position i differ.
    uint64_t differing(uint64_t x) const { return (x | (x >> 1) | (x >> 2)) & groups_; }

    uint64_t cost_sub_;
    uint64_t length_;
    uint64_t bound_ = 0;
    bool usable_ = false;
    uint64_t mask_ = 0;
    uint64_t groups_ = 0;
    uint64_t live_[kRow] = {};
    uint64_t shift_cost_[kRow] = {};
};

// Every member of a set as the second sequence of PackedPhaseshift: its word
// and its costs row. Empty unless every member has length L.
struct PackedSet {
    std::vector<uint64_t> words;
    std::vector<uint64_t> costs;  // [member][shift]

    PackedSet(const PackedPhaseshift& packed, const std::vector<Sequence>& set, uint64_t length) {
        for (const Sequence& member : set)
            if (member.length() != length) return;
        words.resize(set.size());
        costs.resize(set.size() * packed.row());
        for (std::size_t i = 0; i < set.size(); ++i) {
            words[i] = packed.word(set[i]);
            packed.second_costs(words[i], &costs[i * packed.row()]);
        }
    }
    bool empty() const { return words.empty(); }
};

// The demultiplexer of PhaseshiftDist itself (not of a subclass, whose own
// distance must be asked): the same values as static_limited_distance, read
// first and barcode second. Where PackedPhaseshift is usable, each
// comparison starts from the read's best so far (or the bound): a barcode it
// cuts short could not be strictly better, and one that is better gets its
// exact distance. Elsewhere, and for a read of another length (the error, or
// the value of an empty read, comes from static_limited_distance), each
// comparison goes through static_limited_distance.
class PlainMeasure {
public:
    PlainMeasure(const std::vector<std::string>& barcodes, unsigned int cost_sub,
                 unsigned int cost_indel)
        : cost_sub_(cost_sub),
          cost_indel_(cost_indel),
          barcodes_(barcodes.begin(), barcodes.end()),
          length_(barcodes_.empty() ? 0 : barcodes_[0].length()),
          packed_(length_, cost_sub, cost_indel),
          set_(packed_, packed_.usable() ? barcodes_ : std::vector<Sequence>(), length_),
          read_(0, 0) {}

    void begin_read(const std::string& read) {
        read_ = Sequence(read);
        fast_read_ = packed_.usable() && read_.length() == length_;
        if (fast_read_) read_word_ = packed_.word(read_);
    }

    void nearest(std::size_t begin, std::size_t end, uint64_t& best, std::size_t& best_index) {
        if (!fast_read_) {
            for (std::size_t b = begin; b < end; ++b) {
                const unsigned int d = PhaseshiftDist::static_limited_distance(
                    read_, barcodes_[b], 4294967295u, cost_sub_, cost_indel_);
                if (d < best) {
                    best = d;
                    best_index = b;
                }
            }
            return;
        }
        const std::size_t row = packed_.row();
        for (std::size_t b = begin; b < end; ++b) {
            const uint64_t start = best < packed_.bound() ? best : packed_.bound();
            const uint64_t d = packed_.compare(read_word_, set_.words[b], &set_.costs[b * row], start);
            if (d < best) {
                best = d;
                best_index = b;
            }
        }
    }

    uint64_t work() const { return kComparisonWork; }

private:
    unsigned int cost_sub_;
    unsigned int cost_indel_;
    std::vector<Sequence> barcodes_;
    uint64_t length_;
    PackedPhaseshift packed_;
    PackedSet set_;
    Sequence read_;
    bool fast_read_ = false;
    uint64_t read_word_ = 0;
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
    const PackedPhaseshift packed(candidate.length(), cost_sub, cost_indel);
    if (packed.usable() && members > 0) {
        // Members first, the candidate second, as below; members of another
        // length take the loop below, which raises at the first of them.
        bool same_length = true;
        for (const Sequence& member : barcode_set) same_length = same_length && member.length() == candidate.length();
        if (same_length) {
            const uint64_t sw = packed.word(candidate);
            uint64_t costs[PackedPhaseshift::kRow];
            packed.second_costs(sw, costs);
            uint64_t local = packed.bound();
            for (std::size_t i = 0; i < members && local != 0; ++i)
                local = packed.compare(packed.word(barcode_set[i]), sw, costs, local);
            return static_cast<unsigned int>(local);
        }
    }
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
    if (members >= 2) {
        const PackedPhaseshift packed(barcode_set[0].length(), cost_sub, cost_indel);
        const PackedSet set(packed, packed.usable() ? barcode_set : std::vector<Sequence>(),
                            barcode_set[0].length());
        if (!set.empty()) {
            // Pairs (i, j), i < j, i first: the smallest value so far is
            // every later comparison's start.
            const std::size_t row = packed.row();
            uint64_t local = packed.bound();
            for (std::size_t i = 0; i + 1 < members && local != 0; ++i) {
                poll.add(uint64_t(members - i - 1) * (row + 1));
                const uint64_t fw = set.words[i];
                for (std::size_t j = i + 1; j < members; ++j)
                    local = packed.compare(fw, set.words[j], &set.costs[j * row], local);
            }
            return static_cast<unsigned int>(local);
        }
    }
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
    // The plain metric's distance, without the search set-up: a value below
    // required_distance is one below min(required_distance, bound), where
    // compare() starts. A subclass's own distance is not asked here either.
    const PackedPhaseshift packed(candidate.length(), cost_sub, cost_indel);
    bool same_length = packed.usable();
    for (std::size_t i = 0; i < members && same_length; ++i)
        same_length = barcode_set[i].length() == candidate.length();
    if (same_length) {
        const uint64_t sw = packed.word(candidate);
        uint64_t costs[PackedPhaseshift::kRow];
        packed.second_costs(sw, costs);
        const uint64_t start =
            required_distance < packed.bound() ? required_distance : packed.bound();
        for (std::size_t i = 0; i < members; ++i)
            if (packed.compare(packed.word(barcode_set[i]), sw, costs, start) < required_distance)
                return false;
        return true;
    }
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
    if (typeid(*this) == typeid(PhaseshiftDist)) {
        PlainMeasure measure(barcodes, cost_sub, cost_indel);
        return korvanix::scan_reads(barcodes, reads, 4294967295u, measure);
    }
    SequenceMeasure measure(*this, barcodes);
    return korvanix::scan_reads(barcodes, reads, 4294967295u, measure);
}
