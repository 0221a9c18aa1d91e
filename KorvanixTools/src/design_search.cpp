// The search for a larger barcode set than greedy design finds: a maximum
// independent set of the conflict graph, whose vertices are the candidates
// that pass the design's checks and keep the distance from `start`, and whose
// edges join two candidates closer than the required distance.
//
// Three ways, one per search (each worker a std::thread of its own with a
// random stream of its own; R's thread runs worker 0 and watches for Ctrl-C):
// - Iterated local search on the conflict graph of the pool, from greedy's
//   set: (1,2)-swaps (one member out, two non-adjacent candidates in) to a
//   local optimum, then a random candidate forced in, accepted when the set
//   did not shrink (plateau moves) and now and then when it did. The graph is
//   built once, exactly: candidate neighbours come from enumerating the edit
//   ball of (required - 1) / (smallest cost) operations, and every edge is
//   confirmed by the library's metric. Where the whole graph would not fit
//   the memory or time given, the same search runs on a graph whose lists
//   are computed when first touched (design_lazy_graph.h).
// - For Hamming over the whole enumerated space: unions of cosets of a random
//   additive code C0 (a GF(2)-subspace of GF(4)^L with minimum weight at
//   least the required number of substitutions, design_additive.h). The
//   cosets that may share a set form the independent sets of a Cayley graph
//   on GF(2)^L / C0, much smaller than the space, searched the same way. The
//   dimension of C0 is drawn afresh each round, half the time the one that
//   paid off best. Its sets are then filtered by the pool.
// - Where no edit ball finds neighbours and the pool is too large for all
//   pairs, greedy again over random orders of the pool, through the
//   library's BarcodeSetIndex.
// Whatever is returned is checked again member by member with a
// BarcodeSetIndex of the library, as greedy design checks its members.
#include <Rcpp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assign_reads.h"
#include "design_additive.h"
#include "design_lazy_graph.h"
#include "design_search.h"
#include "texts.h"

namespace {

using Clock = std::chrono::steady_clock;

// The moment `seconds` from now.
Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
}

constexpr uint32_t kNone = 0xffffffffu;

// Codes of A, C, G, T in the packed word, three bits a base.
constexpr uint64_t kBase[4] = {0, 6, 1, 7};

// Edges the pool's graph may hold (4 bytes each), and candidates the pool may
// hold.
constexpr double kMaxEdges = 1.2e8;
// Neighbours the lazily built graph keeps (4 bytes each): its lists are
// made on the search's time, so it keeps more than the whole graph may hold.
constexpr double kMaxLazyEntries = 2.5e8;
// Below this many candidates, a pool with other letters than ACGT gets its
// graph from all pairs.
constexpr std::size_t kAllPairsMax = 5000;
// Candidates of the largest pool searched on a lazily built graph (each
// worker keeps seven words a candidate).
constexpr std::size_t kMaxLazyPool = std::size_t{1} << 23;
// Largest ball of a candidate (words within the distance) for which coset
// sets are polished on the pool's own graph.
constexpr double kMaxPolishBall = 4096;
// Largest quotient (2^m cosets) of the coset search.
constexpr unsigned kMaxQuotientBits = 20;
// Edges of the largest Cayley graph a coset round takes.
constexpr double kMaxRoundWork = 6e7;
// Candidates tried as the first of the two that replace a member.
constexpr std::size_t kSwapPartners = 16;
// Random candidates looked at for each forced insertion.
constexpr int kPicks = 8;

bool acgt_only(uint64_t word, uint64_t length) {
    for (uint64_t p = 0; p < length; ++p) {
        const uint64_t c = (word >> (3 * p)) & 7;
        if (c != 0 && c != 1 && c != 6 && c != 7) return false;
    }
    return true;
}

// Packed word -> pool index, by open addressing; it grows to stay at most
// half full. A pool that holds a good share of all words of a short length
// may also be looked up directly, by the word's number among them.
class PoolTable {
public:
    uint32_t find(uint64_t key) const {
        if (direct()) return find_direct(key);
        if (values_.empty()) return kNone;
        for (std::size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
            if (values_[i] == kNone) return kNone;
            if (keys_[i] == key) return values_[i];
        }
    }
    // Inserts key -> value unless the key is there; returns the value held.
    uint32_t insert(uint64_t key, uint32_t value) {
        if (2 * (count_ + 1) > values_.size()) grow();
        for (std::size_t i = hash(key) & mask_;; i = (i + 1) & mask_) {
            if (values_[i] == kNone) {
                keys_[i] = key;
                values_[i] = value;
                ++count_;
                return value;
            }
            if (keys_[i] == key) return values_[i];
        }
    }

    // From now on, looks up words of `length` bases (at most kMaxDirect)
    // directly, by their number among the words over ACGT of that length
    // (first base most significant, A < C < G < T: the enumeration's order).
    // Where the pool indices follow that order, as an enumerated pool's do,
    // a word's index is the count of pool words below it, and a bit a word
    // with a count every 64 (a few megabytes, mostly in cache) replaces the
    // four bytes a word. Not where a key is some other word (then the table
    // stays as it was).
    void go_direct(uint64_t length) {
        for (uint32_t group = 0; group < 4096; ++group) {
            uint32_t number = 0;
            for (unsigned b = 0; b < 4; ++b) {
                const uint32_t code = (group >> (3 * b)) & 7;
                uint32_t base = 4;  // the base whose packed code this is, if any
                for (uint32_t k = 0; k < 4; ++k)
                    if (kBase[k] == code) base = k;
                if (base == 4) {
                    number = kNotBase;
                    break;
                }
                number |= base << (2 * (3 - b));
            }
            groups_[group] = static_cast<uint16_t>(number);
        }
        length_ = length;
        for (std::size_t i = 0; i < values_.size(); ++i)
            if (values_[i] != kNone && ((keys_[i] >> (3 * length)) != 0 || number_of(keys_[i]) == ~uint64_t{0})) {
                length_ = 0;
                return;
            }
        direct_.assign(std::size_t{1} << (2 * length), kNone);
        for (std::size_t i = 0; i < values_.size(); ++i)
            if (values_[i] != kNone) direct_[number_of(keys_[i])] = values_[i];
        std::vector<uint64_t>().swap(keys_);
        std::vector<uint32_t>().swap(values_);
        uint32_t below = 0;
        for (uint32_t v : direct_)
            if (v != kNone && v != below++) return;
        bits_.assign(direct_.size() / 64 + 1, 0);
        counts_.assign(bits_.size(), 0);
        for (std::size_t n = 0; n < direct_.size(); ++n)
            if (direct_[n] != kNone) bits_[n / 64] |= uint64_t{1} << (n % 64);
        uint32_t count = 0;
        for (std::size_t k = 0; k < bits_.size(); ++k) {
            counts_[k] = count;
            count += static_cast<uint32_t>(__builtin_popcountll(bits_[k]));
        }
        std::vector<uint32_t>().swap(direct_);
    }
    static constexpr uint64_t kMaxDirect = 12;

private:
    static constexpr uint16_t kNotBase = 0xffff;

    bool direct() const { return length_ > 0; }

    uint32_t find_direct(uint64_t key) const {
        if (key >> (3 * length_)) return kNone;
        const uint64_t n = number_of(key);
        if (n == ~uint64_t{0}) return kNone;
        if (!direct_.empty()) return direct_[n];
        const uint64_t word = bits_[n / 64], bit = uint64_t{1} << (n % 64);
        if (!(word & bit)) return kNone;
        return counts_[n / 64] + static_cast<uint32_t>(__builtin_popcountll(word & (bit - 1)));
    }
    // The word's number among the words over ACGT of its length, or all ones.
    uint64_t number_of(uint64_t key) const {
        const uint64_t padded = (length_ + 3) / 4 * 4;
        uint64_t number = 0;
        for (uint64_t p = 0; p < length_; p += 4) {
            const uint16_t g = groups_[(key >> (3 * p)) & 4095];
            if (g == kNotBase) return ~uint64_t{0};
            number |= static_cast<uint64_t>(g) << (2 * (padded - 4 - p));
        }
        return number >> (2 * (padded - length_));
    }

    void grow() {
        std::vector<uint64_t> keys(std::max<std::size_t>(64, 2 * values_.size()), 0);
        std::vector<uint32_t> values(keys.size(), kNone);
        keys_.swap(keys);
        values_.swap(values);
        mask_ = values_.size() - 1;
        count_ = 0;
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] != kNone) insert(keys[i], values[i]);
    }
    static std::size_t hash(uint64_t key) {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return static_cast<std::size_t>(key);
    }
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> values_;
    std::size_t mask_ = 0, count_ = 0;
    // Direct lookups (length_ 0: none): pool index by word number, or, for
    // pools in number order, a bit a word and the count of words before every
    // 64th; the numbers of groups of four packed bases (kNotBase where one is
    // not ACGT).
    std::vector<uint32_t> direct_;
    std::vector<uint64_t> bits_;
    std::vector<uint32_t> counts_;
    uint16_t groups_[4096] = {};
    uint64_t length_ = 0;
};

// The conflict relation of two candidates: closer than `required` in either
// order of the library's metric.
struct Conflict {
    boost::shared_ptr<Distance> metric;
    unsigned int required;
    uint64_t length;
    bool operator()(uint64_t a, uint64_t b) const {
        const Sequence x(a, length), y(b, length);
        return metric->distance(x, y) < required || metric->distance(y, x) < required;
    }
};

// The words a candidate neighbour may be: every word of `length` bases over
// ACGT reached by at most `ops` edits. Hamming takes substitutions alone; the
// edit metrics insertions and deletions as well, and Sequence-Levenshtein and
// phaseshift, whose distances let a text run past the end of the other, also
// take every ending: a longer result cut to `length`, a shorter one with
// every tail. A pair within that many edits under these metrics is among
// them (a common subsequence of all but `ops` bases of the shorter).
//
// Phaseshift has a ball of its own, far smaller than that of all edits: a
// state of its distance from F puts p bases in front and drops the first k
// (p + k shifts), and then compares the first min(p + L - k, L) positions, so
// the words within `ops` of F are P F[k..] with at most ops - p - k
// substitutions, any bases in the p positions in front and in those past the
// compared window. The conflict asks both orders, so the ball also holds the
// words at most `ops` from which reach F: F[p..] put at position k, any
// bases around it.
class EditBall {
public:
    enum Kind { substitutions, edits, edits_any_end, shifts };
    EditBall() = default;
    EditBall(Kind kind, uint64_t length, unsigned ops) : kind_(kind), length_(length), ops_(ops) {}

    template <class F>
    void visit(uint64_t word, F&& emit) const {
        if (kind_ == substitutions) {
            substitute(word, 0, length_, ops_, emit);
        } else if (kind_ == shifts) {
            shift(word, emit);
        } else {
            edit(word, length_, ops_, emit);
        }
    }

private:
    static uint64_t low_bases(uint64_t count) {
        return count >= 21 ? ~uint64_t{0} >> 1 : (uint64_t{1} << (3 * count)) - 1;
    }

    template <class F>
    void shift(uint64_t word, F& emit) const {
        for (uint64_t p = 0; p <= ops_ && p <= length_; ++p)
            for (uint64_t k = 0; p + k <= ops_ && k <= length_; ++k) {
                const unsigned subs = static_cast<unsigned>(ops_ - p - k);
                const uint64_t span = std::min(p + length_ - k, length_) - p;
                // From F: F[k .. k + span) at position p.
                const uint64_t ahead = ((word >> (3 * k)) & low_bases(span)) << (3 * p);
                substitute_then_fill(ahead, p, p + span, subs, emit);
                // To F: F[p .. p + span) at position k.
                if (p != k) {
                    const uint64_t behind = ((word >> (3 * p)) & low_bases(span)) << (3 * k);
                    substitute_then_fill(behind, k, k + span, subs, emit);
                }
            }
    }

    // Every word with at most `ops` substitutions of `word` in [from, to) and
    // any bases outside it.
    template <class F>
    void substitute_then_fill(uint64_t word, uint64_t from, uint64_t to, unsigned ops, F& emit) const {
        auto fill = [&](uint64_t w) { fill_outside(w, 0, from, to, emit); };
        substitute(word, from, to, ops, fill);
    }

    template <class F>
    void fill_outside(uint64_t word, uint64_t p, uint64_t from, uint64_t to, F& emit) const {
        if (p == from) p = to;
        if (p >= length_) {
            emit(word);
            return;
        }
        const uint64_t cleared = word & ~(uint64_t{7} << (3 * p));
        for (uint64_t b : kBase) fill_outside(cleared | (b << (3 * p)), p + 1, from, to, emit);
    }

    template <class F>
    void substitute(uint64_t word, uint64_t from, uint64_t to, unsigned ops, F& emit) const {
        emit(word);
        if (ops == 0) return;
        for (uint64_t p = from; p < to; ++p) {
            const uint64_t here = (word >> (3 * p)) & 7;
            for (uint64_t b : kBase)
                if (b != here)
                    substitute((word & ~(uint64_t{7} << (3 * p))) | (b << (3 * p)), p + 1, to, ops - 1,
                               emit);
        }
    }

    template <class F>
    void edit(uint64_t word, uint64_t len, unsigned ops, F& emit) const {
        if (len == length_) {
            emit(word);
        } else if (kind_ == edits_any_end) {
            if (len > length_) {
                emit(word & ((uint64_t{1} << (3 * length_)) - 1));
            } else {
                pad(word, len, emit);
            }
        }
        if (ops == 0) return;
        for (uint64_t p = 0; p < len; ++p) {
            const uint64_t low = word & ((uint64_t{1} << (3 * p)) - 1);
            const uint64_t here = (word >> (3 * p)) & 7;
            const uint64_t above = word >> (3 * (p + 1));
            for (uint64_t b : kBase)
                if (b != here) edit(low | (b << (3 * p)) | (above << (3 * (p + 1))), len, ops - 1, emit);
            if (len > 1) edit(low | (above << (3 * p)), len - 1, ops - 1, emit);
        }
        if (len + 1 <= 21)
            for (uint64_t p = 0; p <= len; ++p) {
                const uint64_t low = word & ((uint64_t{1} << (3 * p)) - 1);
                const uint64_t rest = word >> (3 * p);
                for (uint64_t b : kBase) edit(low | (b << (3 * p)) | (rest << (3 * (p + 1))), len + 1, ops - 1, emit);
            }
    }

    template <class F>
    void pad(uint64_t word, uint64_t len, F& emit) const {
        if (len == length_) {
            emit(word);
            return;
        }
        for (uint64_t b : kBase) pad(word | (b << (3 * len)), len + 1, emit);
    }

    Kind kind_ = substitutions;
    uint64_t length_ = 0;
    unsigned ops_ = 0;
};

// The conflict graph of the pool, as adjacency lists (sorted, symmetric).
struct Csr {
    std::vector<uint64_t> offsets;  // size() + 1
    std::vector<uint32_t> adjacent;
    uint32_t size() const { return static_cast<uint32_t>(offsets.size() - 1); }
    template <class F>
    void for_each(uint32_t v, F&& f) const {
        for (uint64_t i = offsets[v]; i < offsets[v + 1]; ++i) f(adjacent[i]);
    }
    bool has_edge(uint32_t v, uint32_t u) const {
        return std::binary_search(adjacent.begin() + offsets[v], adjacent.begin() + offsets[v + 1], u);
    }
};

// The Cayley graph of the coset search: v and v ^ s are adjacent for every s
// of `steps`.
struct Cayley {
    uint32_t vertices;
    std::vector<uint32_t> steps;
    uint32_t size() const { return vertices; }
    template <class F>
    void for_each(uint32_t v, F&& f) const {
        for (uint32_t s : steps) f(v ^ s);
    }
};

// Thrown out of a neighbour list that the search's time or a stop cut short:
// the list is incomplete and the search that asked for it ends.
struct ListAbandoned {};

// Words looked at between two looks at the clock while a list is made.
constexpr uint64_t kListPoll = 4096;

// The neighbours of pool members under one conflict relation, one instance
// a thread: from the edit ball where it covers the pool, else from all pairs.
// Where the ball holds only conflicting words (`exact`), they are taken
// without measuring them. A list that would last past `end`, or past a stop
// of the search, is abandoned; on R's thread `interrupt` also lets Ctrl-C
// end it.
struct PoolNeighbours {
    const std::vector<uint64_t>* pool = nullptr;
    const PoolTable* table = nullptr;
    EditBall edits;
    bool ball = false;
    bool exact = false;
    bool distinct = false;  // the ball names each word once (substitutions)
    Conflict conflict;
    std::vector<uint32_t> stamp;  // generation of the last look at each pool member
    uint32_t generation = 0;
    Clock::time_point end = Clock::time_point::max();
    const std::atomic<bool>* stop = nullptr;
    korvanix::Interrupt* interrupt = nullptr;
    uint64_t looked = 0;

    // Whether lists come sorted (the whole graph's do; the local search
    // does not need it).
    bool sorted = true;

    // v's neighbours into `out`.
    void operator()(uint32_t v, std::vector<uint32_t>& out) {
        out.clear();
        const std::vector<uint64_t>& words = *pool;
        if (ball) {
            if (stamp.size() != words.size()) stamp.assign(words.size(), 0);
            if (++generation == 0) {
                std::fill(stamp.begin(), stamp.end(), 0);
                generation = 1;
            }
            edits.visit(words[v], [&](uint64_t word) {
                if (++looked % kListPoll == 0) poll();
                const uint32_t u = table->find(word);
                if (u == kNone || u == v) return;
                if (!distinct) {
                    if (stamp[u] == generation) return;
                    stamp[u] = generation;
                }
                if (exact || conflict(words[v], words[u])) out.push_back(u);
            });
            if (sorted) std::sort(out.begin(), out.end());
        } else {
            for (uint32_t u = 0; u < words.size(); ++u) {
                if (++looked % kListPoll == 0) poll();
                if (u != v && conflict(words[v], words[u])) out.push_back(u);
            }
        }
    }

    void poll() {
        if (interrupt) interrupt->poll();
        if (Clock::now() >= end || (stop && stop->load(std::memory_order_relaxed))) throw ListAbandoned();
    }
};

using Lazy = LazyGraph<PoolNeighbours>;

// Iterated local search for a large independent set of a graph.
template <class Graph>
class LocalSearch {
public:
    LocalSearch(const Graph& graph, uint64_t seed)
        : g_(graph), n_(graph.size()), in_(n_, 0), tight_(n_, 0), sol_pos_(n_, kNone),
          free_pos_(n_, kNone), stamp_(n_, 0), rng_(seed) {
        for (uint32_t v = 0; v < n_; ++v) free_add(v);
    }

    // Takes the members of `set` that fit, then fills the set and, with
    // `improve`, improves it to a local optimum (else the first run does).
    // Improving stops at `until` too; the first run goes on from there.
    void seed_with(const std::vector<uint32_t>& set, bool improve = true,
                   Clock::time_point until = Clock::time_point::max()) {
        for (uint32_t v : set)
            if (!in_[v] && tight_[v] == 0) insert(v);
        deadline_ = improve ? until : Clock::now();
        local_search();
        deadline_ = Clock::time_point::max();
        best_ = sol_;
    }

    // Iterations until `deadline`, a stop, or a best set of `target`
    // members. Returns the number of iterations run.
    uint64_t run(Clock::time_point deadline, const std::atomic<bool>& stop, std::size_t target,
                 uint64_t max_iterations = ~uint64_t{0}) {
        uint64_t done = 0;
        deadline_ = deadline;
        if (!one_tight_.empty()) local_search();  // left by seed_with
        if (best_.size() < sol_.size()) best_ = sol_;
        while (done < max_iterations && best_.size() < target && sol_.size() < n_) {
            if (stop.load(std::memory_order_relaxed) || Clock::now() >= deadline)
                break;
            iterate();
            ++done;
        }
        return done;
    }

    const std::vector<uint32_t>& best() const { return best_; }

private:
    void free_add(uint32_t v) {
        if (free_pos_[v] != kNone) return;
        free_pos_[v] = static_cast<uint32_t>(free_.size());
        free_.push_back(v);
    }
    void free_remove(uint32_t v) {
        const uint32_t at = free_pos_[v];
        if (at == kNone) return;
        free_[at] = free_.back();
        free_pos_[free_[at]] = at;
        free_.pop_back();
        free_pos_[v] = kNone;
    }

    // v joins the set; it has no neighbour in it.
    void insert(uint32_t v) {
        in_[v] = 1;
        sol_pos_[v] = static_cast<uint32_t>(sol_.size());
        sol_.push_back(v);
        free_remove(v);
        g_.for_each(v, [&](uint32_t u) {
            if (++tight_[u] == 1) {
                free_remove(u);
                one_tight_.push_back(u);
            }
        });
        if (logging_) log_.push_back(v << 1 | 1u);
    }

    void remove(uint32_t v) {
        in_[v] = 0;
        const uint32_t at = sol_pos_[v];
        sol_[at] = sol_.back();
        sol_pos_[sol_[at]] = at;
        sol_.pop_back();
        sol_pos_[v] = kNone;
        free_add(v);
        g_.for_each(v, [&](uint32_t u) {
            const uint32_t t = --tight_[u];
            if (t == 0) {
                free_add(u);
            } else if (t == 1) {
                one_tight_.push_back(u);
            }
        });
        if (logging_) log_.push_back(v << 1);
    }

    uint32_t random_below(uint64_t n) {
        return static_cast<uint32_t>(std::uniform_int_distribution<uint64_t>(0, n - 1)(rng_));
    }

    // A member out and two non-adjacent candidates that touch only it in.
    bool try_swap(uint32_t x) {
        ones_.clear();
        g_.for_each(x, [&](uint32_t w) {
            if (!in_[w] && tight_[w] == 1) ones_.push_back(w);
        });
        if (ones_.size() < 2) return false;
        // A few first partners at most: on dense graphs the full look is
        // quadratic in the degree.
        const std::size_t partners = std::min<std::size_t>(ones_.size(), kSwapPartners);
        for (std::size_t i = 0; i < partners; ++i) {
            const uint32_t a = ones_[i];
            if (++stamp_counter_ == 0) {
                std::fill(stamp_.begin(), stamp_.end(), 0);
                stamp_counter_ = 1;
            }
            g_.for_each(a, [&](uint32_t y) { stamp_[y] = stamp_counter_; });
            for (uint32_t b : ones_)
                if (b != a && stamp_[b] != stamp_counter_) {
                    remove(x);
                    insert(a);
                    insert(b);
                    return true;
                }
        }
        return false;
    }

    void local_search() {
        for (;;) {
            while (!free_.empty()) insert(free_[random_below(free_.size())]);
            // On a large lazily built graph one pass may take long; the set
            // stays independent wherever it stops.
            if (one_tight_.empty() || Clock::now() >= deadline_) break;
            const uint32_t u = one_tight_.back();
            one_tight_.pop_back();
            if (in_[u] || tight_[u] != 1) continue;
            uint32_t owner = kNone;
            g_.for_each(u, [&](uint32_t y) {
                if (in_[y]) owner = y;
            });
            if (owner != kNone) try_swap(owner);
        }
    }

    void iterate() {
        const std::size_t before = sol_.size();
        log_.clear();
        logging_ = true;
        // The least tight of a few random candidates: forcing it in costs
        // the set the fewest members.
        uint32_t v = kNone;
        for (int tries = 0; tries < 64 && (v == kNone || tries < kPicks); ++tries) {
            const uint32_t u = random_below(n_);
            if (!in_[u] && (v == kNone || tight_[u] < tight_[v])) v = u;
        }
        if (v == kNone) {
            logging_ = false;
            return;
        }
        g_.for_each(v, [&](uint32_t u) {
            if (in_[u]) remove(u);
        });
        insert(v);
        local_search();
        logging_ = false;
        const std::size_t after = sol_.size();
        if (after > best_.size()) best_ = sol_;
        if (after >= before) return;
        const double worse = static_cast<double>(before - after);
        const double behind = static_cast<double>(best_.size() - after);
        if (std::uniform_real_distribution<double>(0, 1)(rng_) < 1 / (1 + worse * behind)) return;
        for (std::size_t i = log_.size(); i-- > 0;) {
            const uint32_t w = log_[i] >> 1;
            if (log_[i] & 1u) {
                remove(w);
            } else {
                insert(w);
            }
        }
        one_tight_.clear();
    }

    const Graph& g_;
    uint32_t n_;
    std::vector<uint8_t> in_;
    std::vector<uint32_t> tight_, sol_, sol_pos_, free_, free_pos_, one_tight_, ones_, stamp_, log_;
    std::vector<uint32_t> best_;
    uint32_t stamp_counter_ = 0;
    bool logging_ = false;
    Clock::time_point deadline_ = Clock::time_point::max();
    std::mt19937_64 rng_;
};

// Rounds of the coset search: a random additive code, the Cayley graph of
// its cosets, and a local search over them.
class CosetSearch {
public:
    CosetSearch(uint64_t length, unsigned min_weight, uint64_t seed)
        : length_(length), min_weight_(min_weight), rng_(seed) {}

    // Runs until the deadline; returns true with the words of a new best
    // code (as packed words) in `words`.
    template <class Count>
    bool run(Clock::time_point deadline, const std::atomic<bool>& stop, std::size_t target,
             Count&& count_in_pool, std::vector<uint64_t>& words) {
        bool improved = false;
        while (Clock::now() < deadline && !stop.load()) {
            if (!search_ || left_ == 0) new_round();
            if (!search_) continue;
            const uint64_t done = search_->run(deadline, stop, ~std::size_t{0}, std::min<uint64_t>(left_, 256));
            left_ -= std::min(left_, done);
            if (search_->best().size() > cosets_) {
                cosets_ = search_->best().size();
                std::vector<uint64_t> code = expand(search_->best());
                const std::size_t in_pool = count_in_pool(code);
                std::size_t& paid = paid_[basis_.size()];
                paid = std::max(paid, in_pool);
                if (in_pool > best_count_) {
                    best_count_ = in_pool;
                    words.swap(code);
                    improved = true;
                    if (best_count_ >= target) break;
                }
            }
        }
        return improved;
    }

private:
    void new_round() {
        search_.reset();
        const unsigned bits = static_cast<unsigned>(2 * length_);
        const unsigned lowest = bits > kMaxQuotientBits ? bits - kMaxQuotientBits : 0;
        const unsigned want = choose_dimension(lowest, bits - 1);
        // C0 from the table of the words still allowed where it fits, else
        // by random vectors far from the code so far.
        std::vector<uint64_t> code{0};
        basis_.clear();
        if (bits <= kAdditiveTableBits)
            for (uint64_t v : random_additive_code(static_cast<unsigned>(length_), min_weight_, want, rng_)) {
                const std::size_t size = code.size();
                for (std::size_t i = 0; i < size; ++i) code.push_back(code[i] ^ v);
                add_to_basis(v);
            }
        const uint64_t all = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        for (int tries = 0; bits > kAdditiveTableBits && basis_.size() < want && tries < 400; ++tries) {
            const uint64_t v = std::uniform_int_distribution<uint64_t>(1, all)(rng_);
            bool far = true;
            for (uint64_t c : code)
                if (symbol_weight(v ^ c) < min_weight_) {
                    far = false;
                    break;
                }
            if (!far) continue;
            const std::size_t size = code.size();
            for (std::size_t i = 0; i < size; ++i) code.push_back(code[i] ^ v);
            add_to_basis(v);
        }
        if (bits - basis_.size() > kMaxQuotientBits) return;
        code_ = std::move(code);
        free_bits_.clear();
        uint64_t pivots = 0;
        for (const auto& b : basis_) pivots |= uint64_t{1} << b.first;
        for (unsigned p = 0; p < bits; ++p)
            if (!((pivots >> p) & 1)) free_bits_.push_back(p);
        // The syndromes of the words too light to lie in one coset pair.
        const uint32_t vertices = uint32_t{1} << free_bits_.size();
        std::vector<uint8_t> seen(vertices, 0);
        graph_.vertices = vertices;
        graph_.steps.clear();
        light_words(0, 0, 0, [&](uint64_t e) {
            const uint32_t s = syndrome(e);
            if (s != 0 && !seen[s]) {
                seen[s] = 1;
                graph_.steps.push_back(s);
            }
        });
        // A round whose first pass alone would outlast a look of R's thread
        // is left out.
        if (static_cast<double>(vertices) * static_cast<double>(graph_.steps.size()) > kMaxRoundWork) return;
        search_.reset(new LocalSearch<Cayley>(graph_, rng_()));
        search_->seed_with({});
        cosets_ = 0;
        left_ = 2000 + 40 * static_cast<uint64_t>(vertices);
    }

    // The dimension of the next round's C0, from `lowest` to `highest`: half
    // the rounds one whose codes paid off best so far, the others any.
    unsigned choose_dimension(unsigned lowest, unsigned highest) {
        const unsigned any = lowest + static_cast<unsigned>(
            std::uniform_int_distribution<unsigned>(0, highest - lowest)(rng_));
        if (paid_.empty() || std::uniform_int_distribution<int>(0, 1)(rng_) == 0) return any;
        std::size_t most = 0;
        std::vector<unsigned> best;
        for (const auto& p : paid_) {
            if (p.second > most) best.clear();
            if (p.second >= most) {
                most = p.second;
                best.push_back(p.first);
            }
        }
        return best[std::uniform_int_distribution<std::size_t>(0, best.size() - 1)(rng_)];
    }

    // Non-zero words of weight below min_weight_, symbols from `from` on.
    template <class F>
    void light_words(uint64_t word, unsigned from, unsigned weight, F&& f) {
        if (weight > 0) f(word);
        if (weight + 1 >= min_weight_) return;
        for (unsigned p = from; p < length_; ++p)
            for (uint64_t s = 1; s < 4; ++s) light_words(word | (s << (2 * p)), p + 1, weight + 1, f);
    }

    void add_to_basis(uint64_t v) {
        for (const auto& b : basis_)
            if ((v >> b.first) & 1) v ^= b.second;
        const unsigned pivot = 63 - static_cast<unsigned>(__builtin_clzll(v));
        for (auto& b : basis_)
            if ((b.second >> pivot) & 1) b.second ^= v;
        basis_.emplace_back(pivot, v);
    }

    uint32_t syndrome(uint64_t x) const {
        for (const auto& b : basis_)
            if ((x >> b.first) & 1) x ^= b.second;
        uint32_t s = 0;
        for (std::size_t i = 0; i < free_bits_.size(); ++i) s |= static_cast<uint32_t>((x >> free_bits_[i]) & 1) << i;
        return s;
    }

    std::vector<uint64_t> expand(const std::vector<uint32_t>& cosets) const {
        std::vector<uint64_t> out;
        out.reserve(cosets.size() * code_.size());
        for (uint32_t s : cosets) {
            uint64_t leader = 0;
            for (std::size_t i = 0; i < free_bits_.size(); ++i) leader |= static_cast<uint64_t>((s >> i) & 1) << free_bits_[i];
            for (uint64_t c : code_) {
                const uint64_t x = leader ^ c;
                uint64_t word = 0;
                for (uint64_t p = 0; p < length_; ++p) word |= kBase[(x >> (2 * p)) & 3] << (3 * p);
                out.push_back(word);
            }
        }
        return out;
    }

    uint64_t length_;
    unsigned min_weight_;
    std::mt19937_64 rng_;
    std::vector<std::pair<unsigned, uint64_t>> basis_;  // pivot bit, vector
    std::vector<uint64_t> code_;
    std::vector<unsigned> free_bits_;
    Cayley graph_;
    std::unique_ptr<LocalSearch<Cayley>> search_;
    std::size_t cosets_ = 0, best_count_ = 0;
    uint64_t left_ = 0;
    // Dimension of C0 -> the most pool words a round with it found.
    std::map<unsigned, std::size_t> paid_;
};

struct Search;

// One worker: its ways of searching and its best set (pool indices).
struct Worker {
    std::unique_ptr<LocalSearch<Csr>> local;
    // On the lazily built graph: this worker's view of it and its search.
    std::unique_ptr<Lazy> lazy_view;
    std::unique_ptr<LocalSearch<Lazy>> lazy;
    std::unique_ptr<CosetSearch> cosets;
    std::mt19937_64 rng;
    std::vector<uint32_t> best;
    // Greedy over random orders.
    std::unique_ptr<korvanix::BarcodeSetIndex> index;
    std::vector<uint32_t> order, members;
    std::size_t next = 0;

    void run(Search& s, Clock::time_point deadline, korvanix::Interrupt& interrupt);
    void run_ways(Search& s, Clock::time_point deadline, korvanix::Interrupt& interrupt);
    void greedy_round(Search& s, Clock::time_point deadline, korvanix::Interrupt& interrupt);
    // Whether this turn of a coset worker goes to local search from the
    // best set: every second worker's, or every second turn of a lone one.
    bool polishes(const Search& s);
    std::size_t number = 0, turns = 0;
    template <class Graph>
    void run_local(LocalSearch<Graph>& search, Search& s, Clock::time_point deadline,
                   korvanix::Interrupt& interrupt);
};

struct Search {
    std::string metric;
    unsigned int cost_sub = 1, cost_indel = 1, required = 0;
    uint64_t length = 0;
    std::vector<Sequence> start;
    std::vector<uint64_t> pool;
    PoolTable table;
    std::unique_ptr<Csr> graph;
    std::unique_ptr<LazyNeighbours> lazy;  // when `graph` would not fit
    std::size_t target = 0;  // members wanted besides start
    bool coset_search = false;
    unsigned min_weight = 0;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<uint32_t> best;
    std::string way;
    std::atomic<bool> reached{false};
    // The end of the time given: nothing of the search lasts past it.
    Clock::time_point end = Clock::time_point::max();
    // Seconds to leave for the final check of the set found.
    double reserve = 0;

    std::unique_ptr<korvanix::BarcodeSetIndex> new_index() const {
        std::unique_ptr<korvanix::BarcodeSetIndex> index(
            new korvanix::BarcodeSetIndex(metric, cost_sub, cost_indel, length));
        for (const Sequence& s : start) index->add(s);
        return index;
    }
};

void Worker::run(Search& s, Clock::time_point deadline, korvanix::Interrupt& interrupt) {
    // The lists of the lazily built graph look at R's interrupt on R's
    // thread (the other workers stop with it), and end at the search's end.
    if (lazy_view) lazy_view->compute().interrupt = &interrupt;
    try {
        run_ways(s, deadline, interrupt);
    } catch (const ListAbandoned&) {
        // The search's time is up in the middle of a list: the lazy search's
        // state is torn, its best set is whole.
        if (lazy && lazy->best().size() > best.size()) best = lazy->best();
        lazy.reset();
    } catch (...) {
        if (lazy && lazy->best().size() > best.size()) best = lazy->best();
        if (local && local->best().size() > best.size()) best = local->best();
        lazy.reset();
        if (lazy_view) lazy_view->compute().interrupt = nullptr;
        throw;
    }
    if (lazy_view) lazy_view->compute().interrupt = nullptr;
    if (best.size() >= s.target) s.reached.store(true);
}

void Worker::run_ways(Search& s, Clock::time_point deadline, korvanix::Interrupt& interrupt) {
    if (cosets && polishes(s)) {
        // Local search on the pool's own graph from the best set so far,
        // begun again whenever another worker's set outgrows this one's.
        if (!lazy || s.best.size() > lazy->best().size()) {
            lazy.reset(new LocalSearch<Lazy>(*lazy_view, rng()));
            lazy->seed_with(s.best, false);
        }
        run_local(*lazy, s, deadline, interrupt);
    } else if (cosets) {
        std::vector<uint64_t> words;
        auto count = [&](const std::vector<uint64_t>& code) {
            std::size_t k = 0;
            for (uint64_t w : code) k += s.table.find(w) != kNone;
            return k;
        };
        if (cosets->run(deadline, s.reached, s.target, count, words) ) {
            std::vector<uint32_t> found;
            for (uint64_t w : words) {
                const uint32_t v = s.table.find(w);
                if (v != kNone) found.push_back(v);
            }
            if (found.size() > best.size()) best.swap(found);
        }
    } else if (local) {
        run_local(*local, s, deadline, interrupt);
    } else if (lazy) {
        run_local(*lazy, s, deadline, interrupt);
    } else {
        greedy_round(s, deadline, interrupt);
    }
}

template <class Graph>
void Worker::run_local(LocalSearch<Graph>& search, Search& s, Clock::time_point deadline,
                       korvanix::Interrupt& interrupt) {
    while (Clock::now() < deadline && !s.reached.load()) {
        search.run(std::min(deadline, Clock::now() + std::chrono::milliseconds(50)), s.reached, s.target);
        interrupt.poll();
    }
    if (search.best().size() > best.size()) best = search.best();
}

bool Worker::polishes(const Search& s) {
    if (!lazy_view) return false;
    if (s.workers.size() > 1) return number % 2 == 1;
    return turns++ % 2 == 1;
}

void Worker::greedy_round(Search& s, Clock::time_point deadline, korvanix::Interrupt& interrupt) {
    for (;;) {
        if (!index) {
            index = s.new_index();
            if (order.empty()) {
                order.resize(s.pool.size());
                for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
            }
            std::shuffle(order.begin(), order.end(), rng);
            members.clear();
            next = 0;
        }
        while (next < order.size() && members.size() < s.target) {
            if ((next & 1023) == 0) {
                interrupt.poll();
                if (Clock::now() >= deadline || s.reached.load()) return;
            }
            const uint32_t v = order[next++];
            const Sequence c(s.pool[v], s.length);
            if (index->is_insertable(c, s.required)) {
                index->add(c);
                members.push_back(v);
            }
        }
        if (members.size() > best.size()) best = members;
        index.reset();
        if (best.size() >= s.target) return;
    }
}

Search& search_of(SEXP handle) {
    Rcpp::XPtr<Search> pointer(handle);
    if (pointer.get() == nullptr) Rcpp::stop("the search state is gone");
    return *pointer;
}

// A neighbour finder for the pool, with a metric of its own, or false when
// only all pairs would find the neighbours and the pool is too large for
// them.
bool pool_neighbours(const Search& s, PoolNeighbours& out) {
    const std::size_t n = s.pool.size();
    const unsigned int smallest = s.metric == "hamming" ? s.cost_sub : std::min(s.cost_sub, s.cost_indel);
    const unsigned int largest = s.metric == "hamming" ? s.cost_sub : std::max(s.cost_sub, s.cost_indel);
    bool ball = smallest > 0 && static_cast<double>(largest) * static_cast<double>(2 * s.length + 2) < 4294967295.0;
    for (std::size_t i = 0; ball && i < n; ++i) ball = acgt_only(s.pool[i], s.length);
    const unsigned ops = ball ? (s.required - 1) / smallest : 0;
    if (ball && (s.metric == "levenshtein" || s.metric == "seqlev") && s.length + ops > 21) ball = false;
    if (!ball && n > kAllPairsMax) return false;
    const EditBall::Kind kind = s.metric == "hamming" ? EditBall::substitutions
                                : s.metric == "levenshtein" ? EditBall::edits
                                : s.metric == "phaseshift" ? EditBall::shifts
                                                             : EditBall::edits_any_end;
    out.pool = &s.pool;
    out.table = &s.table;
    out.edits = EditBall(kind, s.length, ops);
    out.ball = ball;
    // With one cost for every operation, a word `ops` operations away is
    // at most ops * cost < required away: Hamming, Levenshtein and
    // phaseshift then need no measuring (Sequence-Levenshtein's ball cuts
    // and pads, so it is measured). A needless edge could only cost the set
    // a member; the returned set is checked again anyway.
    out.exact = ball && (s.metric == "hamming" || (s.cost_sub == s.cost_indel &&
                                                   (s.metric == "levenshtein" || s.metric == "phaseshift")));
    out.distinct = kind == EditBall::substitutions;
    out.end = s.end;
    out.stop = &s.reached;
    out.conflict = Conflict{create_distance_func(s.metric, s.cost_sub, s.cost_indel), s.required, s.length};
    return true;
}

// The pool's conflict graph, or none when it would not fit; then
// `lazy_fits` says whether a lazily built one may take its place (the edit
// ball finds neighbours, so one list costs little).
std::unique_ptr<Csr> build_graph(Search& s, int threads, double seconds, bool& lazy_fits) {
    lazy_fits = false;
    const std::size_t n = s.pool.size();
    if (n < 2) return nullptr;
    const int workers = std::max(threads, 1);
    std::vector<PoolNeighbours> finders(workers);
    for (PoolNeighbours& f : finders)
        if (!pool_neighbours(s, f)) return nullptr;

    // Whether it fits: measured on a sample of the pool, within an eighth of
    // the time (a list of a large distance can take longer than the whole
    // limit; a sample cut short says the graph is too slow).
    {
        std::vector<uint32_t> out;
        uint64_t edges = 0;
        const std::size_t samples = std::min<std::size_t>(n, 48);
        std::size_t sampled = 0;
        RInterrupt interrupt;
        finders[0].interrupt = &interrupt;
        finders[0].end = std::min(s.end, after(seconds / 8));
        // Processor time, not wall time: a busy machine must not change
        // which way the search goes.
        const std::clock_t began = std::clock();
        try {
            for (; sampled < samples; ++sampled) {
                finders[0](static_cast<uint32_t>(sampled * n / samples), out);
                edges += out.size();
            }
        } catch (const ListAbandoned&) {
        }
        finders[0].interrupt = nullptr;
        finders[0].end = s.end;
        bool cut = sampled < samples;
        const double per_vertex =
            static_cast<double>(std::clock() - began) / CLOCKS_PER_SEC / static_cast<double>(std::max<std::size_t>(sampled, 1));
        const double expected_edges =
            cut ? kMaxEdges + 1 : static_cast<double>(edges) / samples * static_cast<double>(n);
        bool slow = cut || per_vertex * static_cast<double>(n) / workers > seconds / 3;
        // Lazily, only where the lists of the starting set alone take at
        // most a quarter of the time (R's thread lists them, unwatched).
        bool lazy_quick = !cut && per_vertex * static_cast<double>(s.best.size() + 1) <= seconds / 4;
        // Tests choose the way themselves: what the clock says depends on
        // the machine (a sanitizer build is several times slower).
        const char* forced = std::getenv("KORVANIXTOOLS_DESIGN_WAY");
        const std::string way = forced ? forced : "";
        if (way == "graph") {
            slow = false;
            cut = false;
        }
        if (way == "lazy" || way == "restarts") {
            slow = true;
            lazy_quick = way == "lazy";
        }
        if ((expected_edges > kMaxEdges && !cut) || slow) {
            lazy_fits = finders[0].ball && lazy_quick;
            return nullptr;
        }
    }

    std::vector<std::vector<uint64_t>> part_offsets(workers);
    std::vector<std::vector<uint32_t>> part_adjacent(workers);
    // A build that outlasts the search's time leaves no graph (the sample
    // can misjudge it, or the way may be forced).
    std::atomic<bool> abandoned{false};
    run_ranges(n, workers, [&](std::size_t begin, std::size_t end, std::size_t w, korvanix::Interrupt& interrupt) {
        std::vector<uint32_t> out;
        std::vector<uint64_t>& offsets = part_offsets[w];
        std::vector<uint32_t>& adjacent = part_adjacent[w];
        finders[w].interrupt = &interrupt;
        finders[w].stop = &abandoned;
        try {
            for (std::size_t v = begin; v < end; ++v) {
                if ((v & 255) == 0) interrupt.poll();
                finders[w](static_cast<uint32_t>(v), out);
                offsets.push_back(adjacent.size());
                adjacent.insert(adjacent.end(), out.begin(), out.end());
            }
        } catch (const ListAbandoned&) {
            abandoned.store(true);
        }
    });
    if (abandoned.load()) return nullptr;
    std::unique_ptr<Csr> graph(new Csr);
    std::size_t total = 0;
    for (const auto& a : part_adjacent) total += a.size();
    graph->adjacent.reserve(total);
    graph->offsets.reserve(n + 1);
    for (int w = 0; w < workers; ++w) {
        const uint64_t base = graph->adjacent.size();
        for (uint64_t o : part_offsets[w]) graph->offsets.push_back(base + o);
        graph->adjacent.insert(graph->adjacent.end(), part_adjacent[w].begin(), part_adjacent[w].end());
        std::vector<uint32_t>().swap(part_adjacent[w]);
    }
    graph->offsets.push_back(graph->adjacent.size());
    // The local search needs the relation symmetric; a missing reverse edge
    // would be a hole in the ball above, so it is added, not trusted away.
    std::vector<std::pair<uint32_t, uint32_t>> missing;
    for (uint32_t v = 0; v < n; ++v)
        graph->for_each(v, [&](uint32_t u) {
            if (!graph->has_edge(u, v)) missing.emplace_back(u, v);
        });
    if (!missing.empty()) {
        std::sort(missing.begin(), missing.end());
        std::unique_ptr<Csr> full(new Csr);
        full->offsets.push_back(0);
        std::size_t m = 0;
        for (uint32_t v = 0; v < n; ++v) {
            const std::size_t from = full->adjacent.size();
            graph->for_each(v, [&](uint32_t u) { full->adjacent.push_back(u); });
            for (; m < missing.size() && missing[m].first == v; ++m) full->adjacent.push_back(missing[m].second);
            std::sort(full->adjacent.begin() + from, full->adjacent.end());
            full->offsets.push_back(full->adjacent.size());
        }
        graph.swap(full);
    }
    return graph;
}

// Greedy over the pool in its own order on a graph of it: a candidate joins
// unless a member is its neighbour. True when it went through the whole pool
// (or reached `target`) before `until`.
template <class Graph>
bool greedy_in_order(const Graph& graph, std::size_t target, Clock::time_point until,
                     korvanix::Interrupt& interrupt, std::vector<uint32_t>& out) {
    out.clear();
    std::vector<uint8_t> blocked(graph.size(), 0);
    for (uint32_t v = 0; v < graph.size() && out.size() < target; ++v) {
        if ((v & 1023) == 0) {
            interrupt.poll();
            if (Clock::now() >= until) return false;
        }
        if (blocked[v]) continue;
        out.push_back(v);
        graph.for_each(v, [&](uint32_t u) { blocked[u] = 1; });
    }
    return true;
}

// The same through the library's index, measuring each candidate.
bool greedy_by_index(const Search& s, Clock::time_point until, std::vector<uint32_t>& out) {
    out.clear();
    std::unique_ptr<korvanix::BarcodeSetIndex> index = s.new_index();
    for (uint32_t v = 0; v < s.pool.size() && out.size() < s.target; ++v) {
        if ((v & 1023) == 0) {
            Rcpp::checkUserInterrupt();
            if (Clock::now() >= until) return false;
        }
        const Sequence c(s.pool[v], s.length);
        if (index->is_insertable(c, s.required)) {
            index->add(c);
            out.push_back(v);
        }
    }
    return true;
}

// Seconds the final check (kt_search_members) of a set somewhat larger than
// `set` will take, from timing it on the first members of `set`: a member's
// check costs a + b x with x members before it (b for metrics whose index
// measures every member), fitted to two blocks of members.
double check_time(const Search& s, std::vector<uint32_t> set) {
    std::sort(set.begin(), set.end());
    const std::size_t block = std::min<std::size_t>(1000, set.size() / 2);
    if (block < 10) return 0;
    std::unique_ptr<korvanix::BarcodeSetIndex> index = s.new_index();
    double seconds[2];
    for (int b = 0; b < 2; ++b) {
        const auto began = Clock::now();
        for (std::size_t i = b * block; i < (b + 1) * block; ++i) {
            const Sequence c(s.pool[set[i]], s.length);
            if (index->is_insertable(c, s.required)) index->add(c);
        }
        seconds[b] = std::chrono::duration<double>(Clock::now() - began).count();
    }
    const double k = static_cast<double>(block);
    // Block 0 covers x in [0, k), block 1 x in [k, 2k): their sums differ by b k^2.
    const double b = std::max(0.0, (seconds[1] - seconds[0]) / (k * k));
    const double a = std::max(0.0, (seconds[0] - b * k * k / 2) / k);
    const double m = 1.25 * static_cast<double>(set.size());
    return a * m + b * m * m / 2;
}

// The metric's Hamming conflicts as a number of substitutions: `weight`
// substitutions or more keep the distance and fewer never do. Zero when the
// costs make no such threshold (zero or wrapping costs).
unsigned hamming_min_weight(unsigned int cost_sub, unsigned int required, uint64_t length) {
    if (cost_sub == 0 || static_cast<double>(cost_sub) * static_cast<double>(length) >= 4294967295.0) return 0;
    return (required + cost_sub - 1) / cost_sub;
}

}  // namespace

// The search over a pool: every enumerated text of `length` letters
// (`candidates` NULL) or the given candidates, kept where the design's checks
// allow them and `start` keeps its distance. `greedy` (pool members) is the
// set to improve on. The graph is built here, within `seconds`.
// [[Rcpp::export(rng = false)]]
SEXP kt_search_new(SEXP design, SEXP metric, SEXP start, SEXP greedy, int length, SEXP candidates,
                   double required, double target, double seed, int threads, double seconds) {
    std::unique_ptr<Search> s(new Search);
    s->end = after(seconds);
    const Rcpp::List object(metric);
    s->metric = Rcpp::as<std::string>(object["metric"]);
    s->cost_sub = static_cast<unsigned int>(Rcpp::as<double>(object["cost_sub"]));
    s->cost_indel = static_cast<unsigned int>(Rcpp::as<double>(object["cost_indel"]));
    s->required = static_cast<unsigned int>(required);
    s->length = static_cast<uint64_t>(length);
    for (const std::string& text : texts_from_sexp(start)) s->start.emplace_back(text);
    const std::vector<std::string> taken = texts_from_sexp(greedy);
    s->target = static_cast<std::size_t>(std::max(0.0, std::min(target, 4294967294.0)));

    std::unique_ptr<korvanix::BarcodeSetIndex> start_index = s->new_index();
    auto consider = [&](const Sequence& c) {
        if (!design_allows(design, c)) return;
        if (!s->start.empty() && !start_index->is_insertable(c, s->required)) return;
        const uint32_t at = static_cast<uint32_t>(s->pool.size());
        if (s->table.insert(c.value(), at) == at) s->pool.push_back(c.value());
    };
    if (Rf_isNull(candidates)) {
        const uint64_t count = uint64_t{1} << (2 * s->length);
        for (uint64_t i = 0; i < count; ++i) {
            if ((i & 0xffff) == 0) {
                Rcpp::checkUserInterrupt();
                // Out of time: the pool so far is searched (for no time).
                if (Clock::now() >= s->end) break;
            }
            uint64_t word = 0;
            for (uint64_t p = 0; p < s->length; ++p) word |= kBase[(i >> (2 * (s->length - 1 - p))) & 3] << (3 * p);
            consider(Sequence(word, s->length));
        }
    } else {
        const R_xlen_t count = Rf_xlength(candidates);
        for (R_xlen_t i = 0; i < count; ++i) {
            if ((i & 0xffff) == 0) {
                Rcpp::checkUserInterrupt();
                if (Clock::now() >= s->end) break;
            }
            consider(Sequence(std::string(CHAR(STRING_ELT(candidates, i)))));
        }
    }
    // Lists look up every word of a candidate's ball in the table: a large
    // pool of a short length is looked up by word number instead of hashing.
    if (s->length <= PoolTable::kMaxDirect &&
        static_cast<double>(s->pool.size()) * 64 >= std::ldexp(1.0, static_cast<int>(2 * s->length)))
        s->table.go_direct(s->length);
    std::vector<uint32_t> greedy_members;
    for (const std::string& text : taken) {
        const uint32_t v = s->table.find(Sequence(text).value());
        if (v != kNone) greedy_members.push_back(v);
    }
    // For now greedy's: how many lists the lazy graph would need at first.
    s->best = greedy_members;

    s->min_weight = s->metric == "hamming" ? hamming_min_weight(s->cost_sub, s->required, s->length) : 0;
    // Cosets where the pool is the whole space; their sets would lose too
    // many members to the checks otherwise.
    s->coset_search = s->min_weight >= 2 && s->length <= 16 && Rf_isNull(candidates) &&
                      s->pool.size() == (uint64_t{1} << (2 * s->length));
    bool lazy_fits = false;
    if (!s->coset_search) s->graph = build_graph(*s, threads, seconds, lazy_fits);
    // Coset sets are polished by local search on the pool's graph, where a
    // candidate's neighbours are few enough for the lists to come quickly.
    if (s->coset_search) {
        double ball = 0, term = 1;  // words within min_weight - 1 substitutions
        for (unsigned k = 0; k < s->min_weight && k <= s->length; ++k) {
            ball += term;
            term *= 3.0 * static_cast<double>(s->length - k) / static_cast<double>(k + 1);
        }
        lazy_fits = ball <= kMaxPolishBall;
    }
    if (s->pool.size() > kMaxLazyPool) lazy_fits = false;
    if (lazy_fits) s->lazy.reset(new LazyNeighbours(static_cast<uint32_t>(s->pool.size()), kMaxLazyEntries));
    s->way = s->coset_search ? (s->lazy ? "cosets, local search" : "cosets") : s->graph ? "local search" : s->lazy ? "lazy local search" : "greedy restarts";

    // Greedy again in the pool's own order (lexicographic when enumerated),
    // within a quarter of the time: on constrained pools it often beats
    // greedy over a random order, and the search starts from the larger.
    // On the pool's graph it needs no measuring (the lists it makes are
    // kept for the search); elsewhere it goes through the library's index.
    {
        const auto until = std::min(s->end, after(seconds / 4));
        std::vector<uint32_t> in_order;
        bool done = false;
        RInterrupt interrupt;
        if (s->graph) {
            done = greedy_in_order(*s->graph, s->target, until, interrupt, in_order);
        } else if (s->lazy && !s->coset_search) {
            PoolNeighbours finder;
            if (pool_neighbours(*s, finder)) {
                finder.sorted = false;
                finder.interrupt = &interrupt;
                finder.end = until;
                const Lazy view(*s->lazy, std::move(finder));
                try {
                    done = greedy_in_order(view, s->target, until, interrupt, in_order);
                } catch (const ListAbandoned&) {
                }
            }
        } else {
            done = greedy_by_index(*s, until, in_order);
        }
        if (done && in_order.size() > greedy_members.size()) greedy_members.swap(in_order);
    }
    s->best = greedy_members;
    s->reserve = check_time(*s, greedy_members);

    std::mt19937_64 seeds(static_cast<uint64_t>(seed));
    for (int w = 0; w < std::max(threads, 1); ++w) {
        std::unique_ptr<Worker> worker(new Worker);
        worker->rng.seed(seeds());
        worker->best = greedy_members;
        worker->number = static_cast<std::size_t>(w);
        if (s->graph) {
            worker->local.reset(new LocalSearch<Csr>(*s->graph, worker->rng()));
            worker->local->seed_with(greedy_members, true, s->end);
        }
        if (s->lazy) {
            PoolNeighbours finder;
            finder.sorted = false;
            if (pool_neighbours(*s, finder)) worker->lazy_view.reset(new Lazy(*s->lazy, std::move(finder)));
        }
        if (worker->lazy_view && !s->coset_search) {
            worker->lazy.reset(new LocalSearch<Lazy>(*worker->lazy_view, worker->rng()));
            // Improving it is left to the first run, which R's thread
            // watches: here the lists of the whole pool might be needed.
            // Taking the members in needs their lists, within the time.
            RInterrupt interrupt;
            worker->lazy_view->compute().interrupt = &interrupt;
            try {
                worker->lazy->seed_with(greedy_members, false);
            } catch (const ListAbandoned&) {
                worker->lazy.reset();
            }
            worker->lazy_view->compute().interrupt = nullptr;
        }
        if (s->coset_search) worker->cosets.reset(new CosetSearch(s->length, s->min_weight, worker->rng()));
        s->workers.push_back(std::move(worker));
    }
    for (const auto& w : s->workers)
        if (w->best.size() > s->best.size()) s->best = w->best;
    if (s->best.size() >= s->target) s->reached.store(true);
    Rcpp::XPtr<Search> pointer(s.get(), true);
    s.release();
    return pointer;
}

// Searches for `seconds` on the workers; returns the size of the best set.
// An interrupt leaves the best set found so far in place.
// [[Rcpp::export(rng = false)]]
double kt_search_run(SEXP handle, double seconds) {
    Search& s = search_of(handle);
    if (!s.reached.load() && !s.pool.empty()) {
        const auto deadline = after(seconds);
        run_ranges(s.workers.size(), static_cast<int>(s.workers.size()),
                   [&](std::size_t begin, std::size_t, std::size_t, korvanix::Interrupt& interrupt) {
                       s.workers[begin]->run(s, deadline, interrupt);
                   });
    }
    for (const auto& w : s.workers)
        if (w->best.size() > s.best.size()) s.best = w->best;
    return static_cast<double>(std::min(s.best.size(), s.target));
}

// The best set, checked again member by member against `start` and the
// members before it with the library's index, as greedy checks; in pool
// order, at most `target` members.
// [[Rcpp::export(rng = false)]]
Rcpp::CharacterVector kt_search_members(SEXP handle) {
    Search& s = search_of(handle);
    for (const auto& w : s.workers)
        if (w->best.size() > s.best.size()) s.best = w->best;
    std::vector<uint32_t> chosen = s.best;
    std::sort(chosen.begin(), chosen.end());
    std::unique_ptr<korvanix::BarcodeSetIndex> index = s.new_index();
    std::vector<std::string> out;
    for (uint32_t v : chosen) {
        if (out.size() >= s.target) break;
        const Sequence c(s.pool[v], s.length);
        if (!index->is_insertable(c, s.required)) continue;
        index->add(c);
        out.push_back(c.asString());
    }
    return Rcpp::wrap(out);
}

// How the search goes: "local search", "cosets", both, or "greedy restarts".
// [[Rcpp::export(rng = false)]]
std::string kt_search_way(SEXP handle) { return search_of(handle).way; }

// For tests: each word's neighbours among `words` (all of `length` letters
// over ACGT, none twice) as the search's graph finds them from its ball, as
// 1-based indices; NULL where no ball would be taken. `exact` says whether
// the ball's words were taken without measuring them; `direct`, whether the
// table looks words up by number.
// [[Rcpp::export(rng = false)]]
SEXP kt_test_search_neighbours(std::string metric, double cost_sub, double cost_indel, int length,
                               double required, Rcpp::CharacterVector words, bool direct) {
    Search s;
    s.metric = metric;
    s.cost_sub = static_cast<unsigned int>(cost_sub);
    s.cost_indel = static_cast<unsigned int>(cost_indel);
    s.required = static_cast<unsigned int>(required);
    s.length = static_cast<uint64_t>(length);
    for (R_xlen_t i = 0; i < words.size(); ++i) {
        const Sequence c{std::string(words[i])};
        s.table.insert(c.value(), static_cast<uint32_t>(s.pool.size()));
        s.pool.push_back(c.value());
    }
    if (direct) s.table.go_direct(s.length);
    PoolNeighbours finder;
    if (!pool_neighbours(s, finder) || !finder.ball) return R_NilValue;
    Rcpp::List out(words.size());
    std::vector<uint32_t> list;
    for (uint32_t v = 0; v < s.pool.size(); ++v) {
        finder(v, list);
        Rcpp::IntegerVector one(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) one[i] = static_cast<int>(list[i]) + 1;
        out[v] = one;
    }
    out.attr("exact") = finder.exact;
    return out;
}

// Seconds the search leaves at the end of its time for the final check.
// [[Rcpp::export(rng = false)]]
double kt_search_reserve(SEXP handle) { return search_of(handle).reserve; }
