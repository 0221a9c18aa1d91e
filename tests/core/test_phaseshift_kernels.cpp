// The phaseshift kernels without R: the limited distance against a plain
// best-first search and a brute force over every shift, the closed forms
// against each other, the two search spaces against each other, and the
// work limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../../src/core/common/errors.h"
#include "../../src/core/phaseshift/phaseshift.h"
#include "phaseshift_random.h"

namespace {

using namespace phaseshift_test;

constexpr unsigned int kMax = 4294967295u;

// The full distance.
unsigned int distance_of(const Sequence& a, const Sequence& b, unsigned int cs, unsigned int ci) {
    return korvanix::phaseshift_limited(a, b, kMax, cs, ci);
}

unsigned int start_bound(uint64_t length, unsigned int cost_sub, unsigned int cost_indel) {
    return static_cast<unsigned int>(
        std::min(uint64_t(cost_sub) * length, uint64_t(cost_indel) * length));
}

unsigned int search(const Sequence& a, const Sequence& b, unsigned int limit, unsigned int cs,
                    unsigned int ci) {
    return korvanix::phaseshift_search(a, b, limit, cs, ci, start_bound(a.length(), cs, ci));
}

// Every combination of bases put in front (up to L + 1 of them) and bases
// dropped, measured on the sequence it spells, in exact arithmetic.
uint64_t brute_force(const Sequence& first, const Sequence& second, unsigned int cs,
                     unsigned int ci) {
    const std::vector<unsigned int> f = codes_of(first), s = codes_of(second);
    const std::size_t length = f.size();
    uint64_t best = start_bound(length, cs, ci);
    for (std::size_t k = 0; k <= length; ++k) {
        for (std::size_t p = 0; p <= length + 1; ++p) {
            std::size_t combinations = 1;
            for (std::size_t i = 0; i < p; ++i) combinations *= 4;
            for (std::size_t c = 0; c < combinations; ++c) {
                std::vector<unsigned int> state;
                for (std::size_t i = 0, rest = c; i < p; ++i, rest /= 4) state.push_back(kReal[rest % 4]);
                state.insert(state.end(), f.begin() + k, f.end());
                uint64_t mismatches = 0;
                for (std::size_t i = 0; i < std::min(state.size(), length); ++i)
                    mismatches += state[i] != s[i];
                best = std::min(best, uint64_t(p + k) * ci + uint64_t(cs) * mismatches);
            }
        }
    }
    return best;
}

// The reference: the best-first search written out plainly, on Sequence
// states or on states held as plain code vectors (whole, however long). The
// queue sees only shift costs (the rule of CompareDistPair), so both kinds
// leave it in one order. A popped
// state at the limit returns best when best is already below the limit. `pushes` counts the
// states pushed, the first included; past `max_pushes` the search gives up
// and `gave_up` is set.
struct LiteralRun {
    unsigned int result = 0;
    std::size_t pushes = 0;
    uint64_t longest = 0;
    bool gave_up = false;
};

Sequence put_front(const Sequence& s, uint64_t b) { return s.insert(0, b); }
Sequence drop_front(const Sequence& s) { return s.remove(0); }
unsigned int code(const Sequence& s, uint64_t i) { return s.at(i); }
uint64_t size_of(const Sequence& s) { return s.length(); }
std::vector<unsigned int> put_front(std::vector<unsigned int> s, uint64_t b) {
    s.insert(s.begin(), static_cast<unsigned int>(b));
    return s;
}
std::vector<unsigned int> drop_front(std::vector<unsigned int> s) {
    if (!s.empty()) s.erase(s.begin());
    return s;
}
unsigned int code(const std::vector<unsigned int>& s, uint64_t i) { return s[i]; }
uint64_t size_of(const std::vector<unsigned int>& s) { return s.size(); }

template <typename State>
struct GreaterShift {
    bool operator()(const std::pair<State, unsigned int>& a,
                    const std::pair<State, unsigned int>& b) const {
        return a.second > b.second;
    }
};

template <typename State>
LiteralRun literal_search(const State& first, const State& second, unsigned int limit,
                          unsigned int cost_sub, unsigned int cost_indel,
                          std::size_t max_pushes) {
    typedef std::pair<State, unsigned int> Entry;
    typedef GreaterShift<State> Greater;
    LiteralRun run;
    if (first == second) return run;
    const uint64_t length = size_of(first);
    if (size_of(second) != length) throw std::length_error("lengths");
    std::priority_queue<Entry, std::vector<Entry>, Greater> queue;
    std::set<State> visited;
    queue.push(Entry(first, 0u));
    visited.insert(first);
    run.pushes = 1;
    run.longest = length;
    unsigned int best = start_bound(length, cost_sub, cost_indel);
    while (!queue.empty()) {
        const Entry top = queue.top();
        queue.pop();
        const State& s = top.first;
        const unsigned int d = top.second;
        if (d >= limit) {
            run.result = best < limit ? best : limit;
            return run;
        }
        if (d >= best) {
            run.result = best;
            return run;
        }
        if (s == second) {
            run.result = d;
            return run;
        }
        const uint64_t m = std::min(size_of(s), length);
        unsigned int total = d;
        for (uint64_t i = 0; i < m; ++i)
            if (code(s, i) != code(second, i)) total += cost_sub;
        if (total < best) best = total;
        const unsigned int next = d + cost_indel;
        if (next <= best && next <= limit) {
            std::vector<State> successors;
            for (uint64_t b : Sequence::REAL_BASES) successors.push_back(put_front(s, b));
            successors.push_back(drop_front(s));
            for (const State& n : successors) {
                if (!visited.insert(n).second) continue;
                queue.push(Entry(n, next));
                run.longest = std::max(run.longest, size_of(n));
                if (++run.pushes > max_pushes) {
                    run.gave_up = true;
                    return run;
                }
            }
        }
    }
    run.result = best;
    return run;
}

TEST(PhaseshiftKernels, AgreesWithAPlainBestFirstSearch) {
    // Lengths up to 10, every code, costs and limits of every kind: the metric
    // must answer what the plain search answers (on whole states where one
    // outgrows the word). Pairs whose literal search is too large to run here are
    // skipped, except that the first one on which the metric raises the work
    // error is checked to need more states than the work limit allows.
    Random random(31337);
    const unsigned int pool[] = {0u, 1u, 2u, 3u, 5u, 2147483648u, 4294967295u};
    const std::size_t cap = std::size_t(1) << 13;
    int compared = 0;
    bool work_error_checked = false;
    for (int n = 0; n < 400; ++n) {
        const std::size_t length = random.below(11);
        const bool any_code = random.below(3) == 0;
        const auto code = [&] { return any_code ? unsigned(random.below(8)) : kReal[random.below(4)]; };
        std::vector<unsigned int> x, y;
        for (std::size_t i = 0; i < length; ++i) x.push_back(code());
        if (random.below(2)) {
            y = codes_of(random.near(from_codes(x)));
        } else {
            for (std::size_t i = 0; i < length; ++i) y.push_back(code());
        }
        const Sequence a = from_codes(x), b = from_codes(y);
        const auto cost = [&] {
            return random.below(3) == 0 ? static_cast<unsigned int>(random.engine())
                                        : pool[random.below(7)];
        };
        const unsigned int cs = cost(), ci = cost();
        const auto literal = [&](unsigned int limit, std::size_t budget) {
            const LiteralRun run = literal_search(a, b, limit, cs, ci, budget);
            return run.longest > 21 ? literal_search(x, y, limit, cs, ci, budget) : run;
        };
        std::vector<unsigned int> limits = {kMax, 0, unsigned(random.below(12)),
                                            static_cast<unsigned int>(random.engine())};
        const LiteralRun full = literal(kMax, cap);
        if (!full.gave_up) limits.insert(limits.end(), {full.result - 1, full.result + 1});
        for (unsigned int limit : limits) {
            const auto where = [&] {
                std::ostringstream text;
                for (unsigned int c : x) text << c;
                text << " ";
                for (unsigned int c : y) text << c;
                text << " cs " << cs << " ci " << ci << " limit " << limit;
                return text.str();
            };
            const LiteralRun expected = literal(limit, cap);
            if (!expected.gave_up) {
                ++compared;
                EXPECT_EQ(korvanix::phaseshift_limited(a, b, limit, cs, ci), expected.result)
                    << where();
            } else if (!work_error_checked) {
                try {
                    korvanix::phaseshift_limited(a, b, limit, cs, ci);
                } catch (const std::exception& e) {
                    work_error_checked = true;
                    EXPECT_EQ(std::string(e.what()), korvanix::kPhaseshiftWorkError) << where();
                    EXPECT_TRUE(literal(limit, korvanix::kPhaseshiftMaxStates).gave_up) << where();
                }
            }
        }
    }
    EXPECT_TRUE(work_error_checked);
    EXPECT_GT(compared, 2000);
}

TEST(PhaseshiftKernels, WorkedExamples) {
    struct Case {
        const char* first;
        const char* second;
        unsigned int cost_sub, cost_indel, limit, expected;
    };
    const std::string a20 = std::string(20, 'A');
    const std::vector<Case> cases = {
        {"ACGT", "CGTA", 1, 1, kMax, 1},  // drop A
        {"ACGT", "TACG", 1, 1, kMax, 1},  // put T in front
        {"ACGT", "ACGA", 1, 1, kMax, 1},
        {"ACGT", "TGCA", 1, 1, kMax, 3},
        {"AAAA", "CCCC", 1, 1, kMax, 4},
        {"ACGTAC", "GTACGT", 1, 1, kMax, 2},
        {"ACGTAC", "CGTACG", 1, 1, kMax, 1},
        {"ACGTAC", "GTACGT", 1, 3, kMax, 6},  // no shift pays off
        {"ACGTAC", "GTACGT", 3, 1, kMax, 2},
        {"A", "G", 1, 1, kMax, 1},
        {"A", "G", 3, 1, kMax, 1},  // dropping the only base leaves nothing to compare
        {"ACGT", "ACGT", 9, 9, 0, 0},
        {"", "", 1, 1, kMax, 0},
        {"ACGT", "TGCA", 0, 5, kMax, 0},
        {"ACGT", "TGCA", 5, 0, kMax, 0},
        {"ACGT", "TGCA", 1, 1, 0, 0},
        {"ACGTAC", "GTACGT", 1, 1, 1, 1},  // distance 2 reaches the limit
        {"ACGTAC", "GTACGT", 1, 1, 2, 2},
        {"CT", "TC", 3, 2, 1, 4},  // no expansion: the bound comes back
        {"CG", "TC", 1, 1, 2, 1},  // a state at the limit leaves after best fell to 1
        {"ACC", "GCC", 5, 1, kMax, 2},  // drop A and put G in front: cheaper than a mismatch
        {"AG", "AT", 2147483648u, 4294967295u, kMax, 0},  // the start bound wraps to 0
        {"NNNN", "NNNA", 1, 1, kMax, 1},
        {"ACGT", "NNNN", 5, 1, kMax, 4},  // nothing matches N: drop all four
    };
    for (const Case& c : cases) {
        const Sequence first{std::string(c.first)}, second{std::string(c.second)};
        EXPECT_EQ(korvanix::phaseshift_limited(first, second, c.limit, c.cost_sub,
                                                          c.cost_indel),
                  c.expected)
            << c.first << " " << c.second << " " << c.cost_sub << " " << c.cost_indel << " "
            << c.limit;
        if (first != second && first.length() > 0) {
            EXPECT_EQ(search(first, second, c.limit, c.cost_sub, c.cost_indel), c.expected)
                << "search: " << c.first << " " << c.second;
        }
    }
}

TEST(PhaseshiftKernels, HoldsStatesLongerThanTheWordWhole) {
    // A shift pair on 21 bases must not change the last compared base.
    const Sequence first(std::string(20, 'A') + "T"), second(std::string(20, 'A') + "G");
    EXPECT_EQ(distance_of(first, second, 5, 1), 5u);
    EXPECT_EQ(search(first, second, kMax, 5, 1), 5u);
    // Whole and packed states leave the queue alike wherever both apply.
    Random random(11);
    for (int n = 0; n < 300; ++n) {
        const std::size_t length = 1 + random.below(7);
        const Sequence a = random.sequence(length), b = random.below(2) ? random.near(a) : random.sequence(length);
        if (a == b) continue;
        const unsigned int cs = random.cost(), ci = random.cost();
        const unsigned int limit = random.below(2) ? kMax : static_cast<unsigned int>(random.below(12));
        const unsigned int bound = start_bound(length, cs, ci);
        if (uint64_t(bound) + ci > 4294967296u) continue;  // packed states need no wrapped shift
        EXPECT_EQ(korvanix::phaseshift_search(a, b, limit, cs, ci, bound),
                  korvanix::phaseshift_search_whole(a, b, limit, cs, ci, bound))
            << a << " " << b << " " << cs << " " << ci << " " << limit;
    }
}

TEST(PhaseshiftKernels, EqualsBruteForceOverEveryShift) {
    Random random(7);
    const unsigned int costs[][2] = {{1, 1}, {1, 2}, {2, 1}, {3, 1}, {5, 2}, {1, 5}, {7, 3}};
    for (int n = 0; n < 240; ++n) {
        const std::size_t length = 1 + random.below(4);
        const Sequence a = random.sequence(length), b = random.sequence(length);
        const unsigned int cs = costs[n % 7][0], ci = costs[n % 7][1];
        const uint64_t expected = a == b ? 0 : brute_force(a, b, cs, ci);
        EXPECT_EQ(distance_of(a, b, cs, ci), expected) << a << " " << b;
        EXPECT_LE(expected, uint64_t(std::min(cs, ci)) * length);
        if (a == b) continue;
        EXPECT_EQ(search(a, b, kMax, cs, ci), expected) << a << " " << b << " " << cs << " " << ci;
        const uint64_t bound = start_bound(length, cs, ci);
        for (auto closed : {korvanix::phaseshift_closed_form, korvanix::phaseshift_closed_form_codes})
            EXPECT_EQ(std::min(bound, closed(a, b, cs, ci, ~uint64_t(0))), expected) << a << " " << b;
    }
}

TEST(PhaseshiftKernels, AgreesWithTheSearchOnRandomInputs) {
    // Every cost, wrapped sums included, and limits below and above the
    // distance: the metric must answer what the search answers.
    Random random(2024);
    for (int n = 0; n < 3000; ++n) {
        const std::size_t length = random.below(9);
        const Sequence a = random.sequence(length);
        const Sequence b = random.below(2) ? random.near(a) : random.sequence(length);
        const unsigned int cs = random.cost(), ci = random.cost();
        unsigned int limit = kMax;
        if (random.below(2)) limit = static_cast<unsigned int>(random.below(3) ? random.below(20) : random.engine());
        const unsigned int got = korvanix::phaseshift_limited(a, b, limit, cs, ci);
        const unsigned int expected = a == b ? 0 : search(a, b, limit, cs, ci);
        ASSERT_EQ(got, expected) << a << " " << b << " cs " << cs << " ci " << ci << " limit " << limit;
        if (limit == kMax) {
            EXPECT_LE(uint64_t(got), uint64_t(start_bound(length, cs, ci)));
        }
    }
}

// The smallest total over every p bases put in front (each matching the
// second sequence where it holds a real base) and k bases dropped, exact.
uint64_t every_shift(const Sequence& a, const Sequence& b, unsigned int cs, unsigned int ci) {
    const uint64_t length = a.length();
    uint64_t best = ~uint64_t(0);
    for (uint64_t p = 0; p <= length; ++p) {
        for (uint64_t k = 0; k <= length; ++k) {
            uint64_t mismatches = 0;
            const uint64_t window = std::min<uint64_t>(p + length - k, length);
            for (uint64_t i = 0; i < window; ++i) {
                const unsigned int code = i < p ? 99u : a.at(k + i - p);
                const unsigned int want = b.at(i);
                const bool real = want == 0 || want == 1 || want == 6 || want == 7;
                mismatches += i < p ? !real : code != want;
            }
            best = std::min(best, (p + k) * ci + cs * mismatches);
        }
    }
    return best;
}

TEST(PhaseshiftKernels, ClosedFormsAgreeOnLongSequences) {
    // Past 21 letters both sequences read code 0; the candidate cuts of the
    // long form must lose nothing against a plain walk over every (p, k).
    Random random(5);
    for (int n = 0; n < 60; ++n) {
        const std::size_t length = 22 + random.below(50);
        std::string x, y;
        for (std::size_t i = 0; i < length; ++i) {
            x += "ACGTN"[random.below(5)];
            y += "ACGTN"[random.below(5)];
        }
        const Sequence a(x), b(random.below(3) ? x.substr(1) + "A" : y);
        if (random.below(2) == 0) continue;
        const unsigned int cs = 1 + unsigned(random.below(6)), ci = 1 + unsigned(random.below(3));
        const uint64_t expected = every_shift(a, b, cs, ci);
        EXPECT_EQ(korvanix::phaseshift_closed_form_codes(a, b, cs, ci, ~uint64_t(0)), expected)
            << x << " " << length;
    }
}

TEST(PhaseshiftKernels, LongTextsStayCheap) {
    const std::string tail(9999, 'A');
    EXPECT_EQ(distance_of(Sequence("C" + tail), Sequence("A" + tail), 5, 1), 1u);
    EXPECT_EQ(distance_of(Sequence("A" + tail), Sequence("C" + tail), 5, 1), 1u);
    EXPECT_EQ(distance_of(Sequence("GATTACA" + tail), Sequence("TTACA" + tail + "GA"), 1, 1), 2u);
    // Sums that wrap send long pairs to the search, which stays small.
    EXPECT_EQ(distance_of(Sequence("C" + tail), Sequence("A" + tail), 2147483648u, 1), 1u);
    // A length far past any text: only the 22 stored positions can differ.
    const uint64_t huge = (uint64_t(1) << 40) + 7;
    EXPECT_EQ(distance_of(Sequence(1, huge), Sequence(0, huge), 1, 1), 1u);
    EXPECT_EQ(distance_of(Sequence(1, uint64_t(1) << 40), Sequence(0, uint64_t(1) << 40), 1, 1), 0u);
}

TEST(PhaseshiftKernels, LongPairsMatchTheirShortForm) {
    // Only the first 22 positions hold codes, so a pair of 10^6 letters
    // measures as the same words at length 60 wherever the costs keep every
    // sum small; with any costs the call must finish (or raise the work
    // error) and stay within the start bound.
    Random random(8);
    const std::size_t length = 1000000;
    std::string x, y, n;
    for (std::size_t i = 0; i < length; ++i) {
        x += "ACGT"[random.below(4)];
        y += "ACGT"[random.below(4)];
        n += "ACGTN"[random.below(5)];
    }
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {x, x.substr(3) + "GGG"}, {"TT" + x.substr(0, length - 2), x}, {x, n}};
    const unsigned int pool[] = {0u, 1u, 5u, 2147483648u, 4294967295u};
    for (const auto& pair : pairs) {
        const Sequence a(pair.first), b(pair.second), ten_a(pair.first.substr(0, 10000)),
            ten_b(pair.second.substr(0, 10000));
        const Sequence short_a(a.value(), 120), short_b(b.value(), 120);
        for (const unsigned int cs : pool) {
            for (const unsigned int ci : pool) {
                const bool small = cs <= 5 && ci <= 5;
                const uint64_t expected = small ? every_shift(short_a, short_b, cs, ci) : 0;
                for (const auto& sequences : {std::make_pair(a, b), std::make_pair(ten_a, ten_b)}) {
                    const uint64_t size = sequences.first.length();
                    try {
                        const unsigned int got =
                            distance_of(sequences.first, sequences.second, cs, ci);
                        EXPECT_LE(got, start_bound(size, cs, ci));
                        if (small) {
                            EXPECT_EQ(got, std::min<uint64_t>(expected, start_bound(size, cs, ci)))
                                << size << " cs " << cs << " ci " << ci;
                        }
                    } catch (const std::exception& e) {
                        EXPECT_EQ(std::string(e.what()), korvanix::kPhaseshiftWorkError);
                        EXPECT_FALSE(small);
                    }
                }
            }
        }
    }
}

TEST(PhaseshiftKernels, HostileCostsHitTheWorkLimit) {
    // cost_sub 2^32 - 1 wraps every total below the shift cost, which keeps
    // the search going level after level.
    const Sequence a(std::string(21, 'A')), c(std::string(21, 'C'));
    EXPECT_EQ(error_of([&] { distance_of(a, c, 4294967295u, 1); }),
              korvanix::kPhaseshiftWorkError);
}

}  // namespace
