// What every fuzz target shares, R-free: the invariant check, the decoding
// of the fuzzer's bytes into texts, sequences and costs, and the plain
// references. Targets of the core kernels include this alone and build
// without R; targets of the R-facing classes include fuzz.h.
#ifndef KORVANIX_FUZZ_CORE_H
#define KORVANIX_FUZZ_CORE_H

#include <Korvanix/Sequence.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../tests/core/listed_sequence.h"

// A broken invariant is a crash for the fuzzer, which then keeps the input.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, \
                         #condition);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

namespace fuzz {

inline const std::vector<std::string>& metric_names() {
    static const std::vector<std::string> names = {"hamming", "levenshtein", "seqlev",
                                                   "phaseshift"};
    return names;
}

inline bool is_length_error(const std::string& message) {
    return message == "Lengths of both sequences need to be equal.";
}

// The phaseshift search stops with this error where its sums wrap around.
inline bool is_work_limit_error(const std::string& message) {
    return message ==
           "Phaseshift search exceeds its work limit: with these costs its sums wrap around.";
}

// True when some sum of a phaseshift search on sequences of length L could
// reach 2^32: a state has at most 2L bases and a shift cost of at most
// cost_indel x (L + 1), so no sum exceeds (cost_sub + cost_indel) x (2L + 2).
inline bool phaseshift_sums_may_wrap(unsigned int cost_sub, unsigned int cost_indel,
                                     uint64_t length) {
    const uint64_t costs = static_cast<uint64_t>(cost_sub) + cost_indel;
    return length >= (uint64_t(1) << 30) || costs * (2 * length + 2) >= (uint64_t(1) << 32);
}

// The answer of one operation: its value, or the message of an expected
// error.
struct Outcome {
    std::string error;  // the message of an expected error, else empty
    unsigned int value = 0;
    bool failed() const { return !error.empty(); }
    bool operator==(const Outcome& other) const {
        return error == other.error && (failed() || value == other.value);
    }
};

// Runs an operation; the phaseshift length error and its work limit are
// recorded, any other error is a fault.
template <typename Operation>
Outcome attempt(Operation operation) {
    Outcome outcome;
    try {
        outcome.value = operation();
    } catch (const std::exception& error) {
        FUZZ_CHECK(is_length_error(error.what()) || is_work_limit_error(error.what()));
        outcome.error = error.what();
    }
    return outcome;
}

// A text of at most max_length bytes: mostly letters of the code table (so
// that the fuzzer reaches the metrics' logic), sometimes any bytes at all.
inline std::string consume_text(FuzzedDataProvider& data, std::size_t max_length) {
    const bool raw = data.ConsumeIntegralInRange<int>(0, 7) == 0;
    std::string text = data.ConsumeRandomLengthString(max_length);
    if (!raw) {
        static const char letters[] = "ACGTNX";
        for (char& c : text) c = letters[static_cast<unsigned char>(c) % 6];
    }
    return text;
}

// A cost: small values mostly, sometimes any 32-bit value or one just below
// 2^32, so that sums wrap (rarely: a phaseshift search whose sums wrap may
// run up to its work limit, which is slow under the sanitizers).
inline unsigned int consume_cost(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange<int>(0, 15)) {
        case 0: return data.ConsumeIntegral<uint32_t>();
        case 1: return 4294967295u - data.ConsumeIntegralInRange<uint32_t>(0, 4);
        default: return data.ConsumeIntegralInRange<uint32_t>(0, 4);
    }
}

// Whether a target measures a phaseshift pair of length L: always where no
// sum wraps, else only for short pairs, since a search whose sums wrap may
// run up to its work limit (a second under the sanitizers).
inline bool phaseshift_affordable(unsigned int cost_sub, unsigned int cost_indel,
                                  uint64_t length) {
    return length <= 6 || !phaseshift_sums_may_wrap(cost_sub, cost_indel, length);
}

// The smallest of cost_sub x L and cost_indel x L, reduced to 32 bits: no
// phaseshift result with limit 4294967295 exceeds it.
inline unsigned int phaseshift_bound(unsigned int cost_sub, unsigned int cost_indel,
                                     uint64_t length) {
    const uint64_t by_sub = static_cast<uint64_t>(cost_sub) * length;
    const uint64_t by_indel = static_cast<uint64_t>(cost_indel) * length;
    return static_cast<unsigned int>(by_sub < by_indel ? by_sub : by_indel);
}

// The sequence whose codes are the first seq_length codes of a member as the
// edit metrics' set operations read it: at(0) .. at(seq_length - 1) of the
// member, whatever its own length.
inline Sequence read_as(const Sequence& member, uint64_t seq_length) {
    if (seq_length >= 22) return Sequence(member.value(), seq_length);
    const uint64_t mask = seq_length == 0 ? 0 : (~uint64_t(0) >> (64 - 3 * seq_length));
    return Sequence(member.value() & mask, seq_length);
}

// The edit table of r row codes and c column codes filled cell by cell, one
// row at a time, every sum wrapping: the value of the recurrence itself,
// which every shortcut of the edit metrics must reproduce. The
// Sequence-Levenshtein value is the smallest cell of the last row and the
// last column. row_code(i) and col_code(j) give the codes, compared with ==.
template <class RowCode, class ColCode>
unsigned int plain_edit(uint64_t r, uint64_t c, RowCode row_code, ColCode col_code,
                        unsigned int cost_sub, unsigned int cost_indel,
                        bool sequence_levenshtein) {
    std::vector<uint32_t> row(c + 1);
    for (uint64_t j = 0; j <= c; ++j) row[j] = static_cast<uint32_t>(j) * cost_indel;
    uint32_t last_column = row[c];
    for (uint64_t i = 1; i <= r; ++i) {
        uint32_t diagonal = row[0];
        row[0] = static_cast<uint32_t>(i) * cost_indel;
        for (uint64_t j = 1; j <= c; ++j) {
            const uint32_t up = row[j];
            const uint32_t change = row_code(i - 1) == col_code(j - 1) ? 0 : cost_sub;
            row[j] = std::min({up + cost_indel, row[j - 1] + cost_indel, diagonal + change});
            diagonal = up;
        }
        last_column = std::min(last_column, row[c]);
    }
    if (!sequence_levenshtein) return row[c];
    return std::min(last_column, *std::min_element(row.begin(), row.end()));
}

// The same on two sequences read through at().
inline unsigned int reference_edit(const Sequence& rows, const Sequence& cols,
                                   unsigned int cost_sub, unsigned int cost_indel,
                                   bool sequence_levenshtein) {
    return plain_edit(
        rows.length(), cols.length(), [&](uint64_t i) { return rows.at(i); },
        [&](uint64_t j) { return cols.at(j); }, cost_sub, cost_indel, sequence_levenshtein);
}

// The limited phaseshift search step by step, on Sequence states, for two
// sequences of equal length L <= 10 (no state exceeds 2L bases, so none loses
// a base). A state leaving the queue at a shift cost of at least limit ends
// the search with best when best is below limit, else with limit.
// The queue's order: the smallest shift cost first (CompareDistPair's rule).
struct GreaterShiftCost {
    bool operator()(const std::pair<Sequence, unsigned int>& a,
                    const std::pair<Sequence, unsigned int>& b) const {
        return a.second > b.second;
    }
};

inline unsigned int reference_phaseshift(const Sequence& first, const Sequence& second,
                                         unsigned int limit, unsigned int cost_sub,
                                         unsigned int cost_indel) {
    if (first == second) return 0;
    const uint64_t length = first.length();
    std::priority_queue<std::pair<Sequence, unsigned int>,
                        std::vector<std::pair<Sequence, unsigned int>>, GreaterShiftCost>
        queue;
    std::set<Sequence> visited;
    queue.push({first, 0});
    visited.insert(first);
    unsigned int best = phaseshift_bound(cost_sub, cost_indel, length);
    while (!queue.empty()) {
        const std::pair<Sequence, unsigned int> state = queue.top();
        queue.pop();
        const Sequence& shifted = state.first;
        const unsigned int shift_cost = state.second;
        if (shift_cost >= limit) return best < limit ? best : limit;
        if (shift_cost >= best) return best;
        if (shifted == second) return shift_cost;
        const uint64_t compared = std::min(shifted.length(), length);
        unsigned int total = shift_cost;
        for (uint64_t i = 0; i < compared; ++i)
            if (shifted.at(i) != second.at(i)) total += cost_sub;
        best = std::min(best, total);
        const unsigned int next = shift_cost + cost_indel;
        if (next > best || next > limit) continue;
        std::vector<Sequence> successors;
        for (uint64_t base : Sequence::REAL_BASES) successors.push_back(shifted.insert(0, base));
        successors.push_back(shifted.remove(0));
        for (const Sequence& successor : successors) {
            if (visited.insert(successor).second) queue.push({successor, next});
        }
    }
    return best;
}

}  // namespace fuzz

#endif
