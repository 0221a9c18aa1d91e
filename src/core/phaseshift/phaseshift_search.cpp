#include "phaseshift.h"

#include <Korvanix/Demultiplexer.h>
#include <Korvanix/Sequence.h>

#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../sequence/bits.h"

namespace korvanix {

namespace {

// A search state is first sequence shifted: some bases put in front, after the
// first `dropped` bases were removed. Every reachable sequence has exactly one
// form with `dropped` smallest (when its last base put in front equals the
// dropped base before it, the pair cancels), and that form is what is stored,
// so equal sequences are equal states. `front` holds the codes put in front,
// position 0 last, so that putting a base in front appends to it.
struct WholeState {
    uint64_t dropped;
    std::string front;

    bool operator<(const WholeState& other) const {
        if (dropped != other.dropped) return dropped < other.dropped;
        return front < other.front;
    }
};

// The queue hands out the smallest shift cost (the rule of the public
// CompareDistPair), and the heap sees nothing but these comparisons, so
// states of either kind leave it in the same order.
template <typename State>
struct GreaterShiftCost {
    bool operator()(const std::pair<State, unsigned int>& a,
                    const std::pair<State, unsigned int>& b) const {
        return a.second > b.second;
    }
};

// Codes positions 0 .. 21 hold; from 22 on every sequence reads code 0.
unsigned int code_at(const Sequence& s, uint64_t position) {
    return position < kStoredPositions ? s.at(position) : 0u;
}

// States as Sequence values: the moves are insert(0, b) and remove(0).
class PackedSpace {
public:
    typedef Sequence State;
    typedef GreaterShiftCost<Sequence> Compare;

    PackedSpace(const Sequence& first, const Sequence& second) : first_(first), second_(second) {}

    State start() const { return first_; }
    std::size_t weight(const State&) const { return 1; }
    State put_in_front(const State& s, uint64_t base) const { return s.insert(0, base); }
    State drop_first(const State& s) const { return s.remove(0); }
    bool equals_second(const State& s) const { return s == second_; }
    unsigned int total(const State& s, unsigned int shift_cost, unsigned int cost_sub) const {
        const uint64_t compared = s.length() < second_.length() ? s.length() : second_.length();
        unsigned int sum = shift_cost;
        for (uint64_t i = 0; i < compared; ++i) {
            if (s.at(i) != second_.at(i)) sum += cost_sub;
        }
        return sum;
    }

private:
    const Sequence& first_;
    const Sequence& second_;
};

// States held whole, however long they grow.
class WholeSpace {
public:
    typedef WholeState State;
    typedef GreaterShiftCost<WholeState> Compare;

    WholeSpace(const Sequence& first, const Sequence& second)
        : first_(first), second_(second), length_(first.length()) {}

    State start() const { return State{0, std::string()}; }
    // A long run of bases put in front counts as more than one state.
    std::size_t weight(const State& s) const { return 1 + s.front.size() / 32; }

    State put_in_front(const State& s, uint64_t base) const {
        if (s.front.empty() && s.dropped > 0 && code_at(first_, s.dropped - 1) == base)
            return State{s.dropped - 1, std::string()};
        State next = s;
        next.front.push_back(static_cast<char>(base));
        return next;
    }

    State drop_first(const State& s) const {
        State next = s;
        if (!next.front.empty())
            next.front.pop_back();
        else if (next.dropped < length_)
            ++next.dropped;  // an empty sequence comes back unchanged
        return next;
    }

    bool equals_second(const State& s) const {
        return s.front.size() == s.dropped && mismatches(s) == 0;
    }

    unsigned int total(const State& s, unsigned int shift_cost, unsigned int cost_sub) const {
        return shift_cost + cost_sub * static_cast<unsigned int>(mismatches(s));
    }

private:
    // Mismatches over the first min(length of s, L) positions. Past position
    // 21 of both sequences every code is 0, so only positions below 22 in the
    // second sequence or in the first can differ there.
    uint64_t mismatches(const State& s) const {
        const uint64_t put = s.front.size();
        const uint64_t window = put + (length_ - s.dropped) < length_ ? put + (length_ - s.dropped)
                                                                     : length_;
        uint64_t count = 0;
        const uint64_t in_front = put < window ? put : window;
        for (uint64_t i = 0; i < in_front; ++i) {
            if (static_cast<unsigned char>(s.front[put - 1 - i]) != code_at(second_, i)) ++count;
        }
        // Position i holds code dropped + i - put of the first sequence.
        uint64_t end = kStoredPositions;
        if (kStoredPositions + put > s.dropped && kStoredPositions + put - s.dropped > end)
            end = kStoredPositions + put - s.dropped;
        if (end > window) end = window;
        for (uint64_t i = in_front; i < end; ++i) {
            if (code_at(first_, s.dropped + i - put) != code_at(second_, i)) ++count;
        }
        return count;
    }

    const Sequence& first_;
    const Sequence& second_;
    const uint64_t length_;
};

template <typename Space>
unsigned int best_first(const Space& space, unsigned int limit, unsigned int cost_sub,
                        unsigned int cost_indel, unsigned int bound) {
    typedef typename Space::State State;
    typedef std::pair<State, unsigned int> Entry;
    std::priority_queue<Entry, std::vector<Entry>, typename Space::Compare> queue;
    std::set<State> visited;

    const State start = space.start();
    queue.push(Entry(start, 0u));
    visited.insert(start);
    std::size_t work = 1;
    unsigned int best = bound;

    while (!queue.empty()) {
        const Entry top = queue.top();
        queue.pop();
        const unsigned int shift_cost = top.second;
        // A state at the limit ends the search; a total below the limit found
        // meanwhile is the distance, and is what comes back.
        if (shift_cost >= limit) return best < limit ? best : limit;
        if (shift_cost >= best) return best;
        if (space.equals_second(top.first)) return shift_cost;
        const unsigned int total = space.total(top.first, shift_cost, cost_sub);
        if (total < best) best = total;
        const unsigned int next = shift_cost + cost_indel;
        if (next <= best && next <= limit) {
            const auto push_new = [&](const State& successor) {
                if (!visited.insert(successor).second) return;
                work += space.weight(successor);
                if (work > kPhaseshiftMaxStates) throw Error(kPhaseshiftWorkError);
                queue.push(Entry(successor, next));
            };
            for (uint64_t base : Sequence::REAL_BASES) push_new(space.put_in_front(top.first, base));
            push_new(space.drop_first(top.first));
        }
    }
    return best;
}

}  // namespace

unsigned int phaseshift_search_whole(const Sequence& first, const Sequence& second,
                                     unsigned int limit, unsigned int cost_sub,
                                     unsigned int cost_indel, unsigned int bound) {
    return best_first(WholeSpace(first, second), limit, cost_sub, cost_indel, bound);
}

unsigned int phaseshift_search(const Sequence& first, const Sequence& second, unsigned int limit,
                               unsigned int cost_sub, unsigned int cost_indel,
                               unsigned int bound) {
    // When bound + cost_indel stays below 2^32, no pushed shift cost wraps, so
    // a pushed state carries j * cost_indel <= bound <= L * cost_indel for its
    // j shifts and has at most 2L bases: Sequence values hold them for L <= 10.
    const bool no_shift_wraps = uint64_t(bound) + cost_indel <= 0xFFFFFFFFu + uint64_t(1);
    if (first.length() <= 10 && no_shift_wraps)
        return best_first(PackedSpace(first, second), limit, cost_sub, cost_indel, bound);
    return phaseshift_search_whole(first, second, limit, cost_sub, cost_indel, bound);
}

}  // namespace korvanix
