#include "phaseshift.h"

#include <algorithm>

#include <Korvanix/Demultiplexer.h>

#include "../../sequence/bits.h"
#include "../common/errors.h"
#include "../common/no_distance.h"
#include "../common/work_poll.h"
#include "../simd/instruction_set.h"
#include "phaseshift_lanes.h"
#include "phaseshift_words.h"

namespace korvanix {

// Whether the search, started with best = bound, forms only sums below 2^32
// when its exact answer is `value` (the smaller of bound and the closed form).
// Without wrap-around it evaluates only states of at most value / ci shifts
// (a state with a smaller total is evaluated before any deeper one, and then
// best is at most value), and such a state has at most that many bases put
// in front plus 44 positions where a code can differ (below 22 in either
// sequence; beyond, both read 0), and never more than L mismatches. Its sums
// are its total, at most shifts * ci + cs * mismatches, and next = shift
// cost + ci.
bool phaseshift_sums_fit(uint64_t value, uint64_t length, unsigned int cost_sub,
                          unsigned int cost_indel) {
    const uint64_t deepest = value / cost_indel;
    if ((deepest + 1) * cost_indel > kNoDistance) return false;
    uint64_t mismatches = deepest + 2 * korvanix::kStoredPositions;
    if (mismatches > length) mismatches = length;
    if (mismatches > kNoDistance) return false;
    const uint64_t mismatch_cost = uint64_t(cost_sub) * mismatches;
    return mismatch_cost <= kNoDistance && deepest * cost_indel + mismatch_cost <= kNoDistance;
}

unsigned int phaseshift_limited(const Sequence& first, const Sequence& second, unsigned int limit,
                               unsigned int cost_sub, unsigned int cost_indel) {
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

    if (length <= kNoDistance) {
        // Here cost_sub, cost_indel and L are at least 1.
        const uint64_t closed = phaseshift_closed_form(first, second, cost_sub, cost_indel,
                                                       ~uint64_t(0));
        const uint64_t value = closed < bound ? closed : bound;
        if (phaseshift_sums_fit(value, length, cost_sub, cost_indel)) {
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

namespace {

// The members as first sequences against one candidate, in order: each
// value goes to `visit`, which returns the next comparison's start (or 0 to
// stop). False where the packed comparison does not apply.
//
// Where the lane kernels apply, four members at a time, all from the start
// at the group's beginning: a lane's value is min(that start, its distance),
// and each lane's value goes to `visit` capped at the start of the moment, as
// the pair-by-pair loop would have found it. The members past the last one
// fill the last group with code 0 and are left out.
template <class Visit>
bool packed_against(const std::vector<Sequence>& set, const Sequence& candidate,
                    unsigned int cost_sub, unsigned int cost_indel, uint64_t start, Visit visit) {
    const PackedPhaseshift packed(candidate.length(), cost_sub, cost_indel);
    const PackedSequences second(packed, {candidate}, candidate.length());
    if (second.empty()) return false;
    for (const Sequence& member : set)
        if (member.length() != candidate.length()) return false;
    if (start > packed.bound()) start = packed.bound();
    const PhaseshiftFirstsKernel lanes =
        phaseshift_lanes_fit(packed.bound(), packed.length(), packed.cost_sub())
            ? phaseshift_firsts_kernel(instruction_set())
            : nullptr;
    const std::size_t count = set.size();
    if (lanes != nullptr) {
        uint64_t words[kPhaseshiftLanes], values[kPhaseshiftLanes];
        PhaseshiftFirstsJob job{packed.live_masks(), packed.shift_costs(), second.costs.data(),
                                words, second.words[0], packed.length(), packed.cost_sub(), 0};
        for (std::size_t first = 0; first < count && start != 0; first += kPhaseshiftLanes) {
            // Each group's words as it comes, so that an early stop packs no more.
            for (std::size_t lane = 0; lane < kPhaseshiftLanes; ++lane)
                words[lane] = first + lane < count ? packed.word(set[first + lane]) : 0;
            job.start = start;
            lanes(job, values);
            const std::size_t end = std::min(count, first + kPhaseshiftLanes);
            for (std::size_t i = first; i < end && start != 0; ++i) {
                const uint64_t value = values[i - first];
                start = visit(value < start ? value : start, start);
            }
        }
        return true;
    }
    uint64_t shifted[PackedPhaseshift::kRow];
    for (std::size_t i = 0; i < count && start != 0; ++i) {
        const uint64_t fw = packed.word(set[i]);
        packed.first_shifts(fw, shifted);
        start = visit(packed.compare(fw, second.words[0], second.costs.data(), shifted, start),
                      start);
    }
    return true;
}

}  // namespace

bool phaseshift_packed_min_seq(const std::vector<Sequence>& set, const Sequence& candidate,
                               unsigned int cost_sub, unsigned int cost_indel, uint32_t& value) {
    if (set.empty()) return false;
    uint64_t smallest = kNoDistance;
    // Each comparison starts from the smallest value so far.
    const bool packed = packed_against(set, candidate, cost_sub, cost_indel, kNoDistance,
                                       [&](uint64_t d, uint64_t) {
                                           smallest = d;
                                           return d;
                                       });
    if (packed) value = static_cast<uint32_t>(smallest);
    return packed;
}

bool phaseshift_packed_min_set(const std::vector<Sequence>& set, unsigned int cost_sub,
                               unsigned int cost_indel, Interrupt& interrupt, uint32_t& value) {
    if (set.size() < 2) return false;
    const PackedPhaseshift packed(set[0].length(), cost_sub, cost_indel);
    const PackedSequences members(packed, set, set[0].length());
    if (members.empty()) return false;
    // The members as second sequences in groups of four, where the lane
    // kernels apply.
    const PackedGroups groups(packed, members);
    const PhaseshiftLaneKernel lanes =
        groups.empty() ? nullptr : phaseshift_lane_kernel(instruction_set());
    PhaseshiftLaneJob job{packed.live_masks(), packed.shift_costs(), nullptr, nullptr,
                          nullptr, 0, packed.length(), packed.cost_sub(), 0};
    // Pairs (i, j), i < j, member i first; each comparison starts from the
    // smallest value so far.
    const std::size_t row = packed.row();
    const std::size_t count = set.size();
    uint64_t local = packed.bound();
    WorkPoll poll(interrupt);
    for (std::size_t i = 0; i + 1 < count && local != 0; ++i) {
        poll.add(uint64_t(count - i - 1) * (row + 1));
        const uint64_t fw = members.words[i];
        const uint64_t* shifted = &members.shifted[i * row];
        if (lanes == nullptr) {
            for (std::size_t j = i + 1; j < count; ++j)
                local = packed.compare(fw, members.words[j], &members.costs[j * row], shifted, local);
            continue;
        }
        // Members j > i four at a time, all from the smallest value at the
        // group's start: a lane's value is min(that start, its distance),
        // and the start is at least the smallest value of the whole loop, so
        // the minimum comes out the same. The lanes of the first group up to
        // member i itself (distance 0) and those past the last member are
        // left out.
        job.first_word = fw;
        job.first_shifted = shifted;
        uint64_t values[kPhaseshiftLanes];
        for (std::size_t g = (i + 1) / kPhaseshiftLanes; g * kPhaseshiftLanes < count && local != 0;
             ++g) {
            job.start = local;
            job.words = &groups.words[g * kPhaseshiftLanes];
            job.costs = &groups.costs[g * row * kPhaseshiftLanes];
            lanes(job, values);
            const std::size_t first = g * kPhaseshiftLanes;
            for (std::size_t lane = 0; lane < kPhaseshiftLanes; ++lane) {
                const std::size_t j = first + lane;
                if (j > i && j < count && values[lane] < local) local = values[lane];
            }
        }
    }
    value = static_cast<uint32_t>(local);
    return true;
}

bool phaseshift_packed_insertable(const std::vector<Sequence>& set, const Sequence& candidate,
                                  uint32_t required_distance, unsigned int cost_sub,
                                  unsigned int cost_indel, bool& passes) {
    // A distance below required_distance is one below min(required, bound),
    // where every comparison starts.
    bool all_pass = true;
    const bool packed = packed_against(set, candidate, cost_sub, cost_indel, required_distance,
                                       [&](uint64_t d, uint64_t start) -> uint64_t {
                                           if (d < required_distance) all_pass = false;
                                           return all_pass ? start : 0;
                                       });
    if (packed) passes = all_pass;
    return packed;
}

}  // namespace korvanix
