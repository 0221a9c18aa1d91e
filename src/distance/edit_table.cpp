#include "edit_table.h"

#include <algorithm>

// Eight 16-bit lanes: SSE2 is part of every x86-64 processor, so no compiler
// flag is needed; elsewhere the same lanes are plain arrays.
#if defined(__SSE2__) && !defined(KORVANIX_PORTABLE_LANES)
#include <emmintrin.h>
#define KORVANIX_SSE2_LANES 1
#endif

#include "../demultiplex/scan.h"
#include "demultiplex_frame.h"
#include "../core/work_poll.h"
#include "r_policy.h"

namespace korvanix {

void EditTable::reset(uint64_t rows, uint64_t cols, uint32_t cost_sub, uint32_t cost_indel) {
    rows_ = rows;
    cols_ = cols;
    sub_ = cost_sub;
    indel_ = cost_indel;
    whole_ = rows <= kScratchSide && cols <= kScratchSide;
    const std::size_t width = static_cast<std::size_t>(cols) + 1;
    if (whole_) {
        for (std::size_t j = 0; j < width; ++j) scratch_[j] = static_cast<uint32_t>(j) * cost_indel;
        for (std::size_t i = 1; i <= rows; ++i)
            scratch_[i * width] = static_cast<uint32_t>(i) * cost_indel;
    } else {
        border_.resize(width);
        row_.resize(width);
        uint32_t cell = 0;
        for (std::size_t j = 0; j < width; ++j, cell += cost_indel) border_[j] = cell;
    }
}

namespace {

// ---------------------------------------------------------------------------
// Shortcuts, and when they give the table's own values.
//
// By induction every cell is at most (i + j) * g, so every sum the recurrence
// forms is at most (R + C) * g + s. While that bound fits in 32 bits no sum
// wraps and each cell is the true cheapest cost of turning one prefix into
// the other. Then:
//  - every cell is at least the smallest cell of the row above (costs are not
//    negative and every way to a later row crosses that row), so a scan may
//    stop a table once no cell that its value reads can beat the best so far;
//  - with s == g every cell is g times the unit-cost edit distance;
//  - with s >= 2g a substitution is never cheaper than a deletion plus an
//    insertion, so every cell is g times the insertion-deletion distance
//    i + j - 2 LCS(i, j).
// The two unit distances come from bit-parallel kernels (below). Where a sum
// could wrap, the plain fill runs and the wrapped sums decide the result.

bool sums_fit(uint64_t rows, uint64_t cols, uint32_t s, uint32_t g) {
    const uint64_t limit = kNoDistance;
    if (rows > limit || cols > limit) return false;
    const uint64_t steps = rows + cols;
    return steps == 0 || uint64_t(g) <= (limit - s) / steps;
}

enum class Shortcut { None, Unit, Indel };

Shortcut shortcut_for(uint64_t rows, uint64_t cols, uint32_t s, uint32_t g) {
    if (!sums_fit(rows, cols, s, g)) return Shortcut::None;
    if (s == g) return Shortcut::Unit;
    if (uint64_t(s) >= 2 * uint64_t(g)) return Shortcut::Indel;
    return Shortcut::None;
}

// ---------------------------------------------------------------------------
// Bit-parallel kernels. The pattern (one side of the table, L codes) lies
// along the bits of a word, bit i standing for table row i + 1; the text (the
// other side, m codes) is read one code at a time, eq(j) giving the bits of
// the pattern positions that equal text code j. The kernels are written once
// over an operation set: Word (one 64-bit pattern) or Lanes (eight 16-bit
// patterns side by side, each lane its own table).
//
// Unit costs: the vertical differences D[i][j] - D[i-1][j] (in {-1, 0, 1})
// of the current column are kept as two bit sets, pv (+1) and mv (-1), and
// advanced column by column with the carry trick of the bit-vector edit
// distance; the top row's horizontal difference is always +1 (global
// alignment, D[0][j] = j), so a 1 is shifted in. The bottom cell D[L][j] is
// tracked from the horizontal difference at bit L - 1.
//
// Insertion-deletion costs: v holds the vertical differences of the LCS
// table, bit i clear where LCS(i + 1, j) = LCS(i, j) + 1. A column step is
// v' = (v + (v & eq)) | (v & ~eq); the carry out of bit L - 1 is the growth
// of LCS(L, j), so the bottom cell L + j - 2 LCS(L, j) moves by 1 - 2 carry.
//
// Both read the same things out of the final state: the bottom cell (the
// Levenshtein value), and for Sequence-Levenshtein also the smallest bottom
// cell over all columns and the smallest cell of the last column, summed up
// from m by the vertical differences.

constexpr unsigned kWordPattern = 63;  // bit 63 takes the carry of the insertion-deletion step
constexpr unsigned kLanes = 8;
constexpr unsigned kLanePattern = 15;   // bit 15 of a lane takes that carry
constexpr uint64_t kLaneScore = 32000;  // L + m below this keeps every score in a lane

struct Word {
    using V = uint64_t;
    using S = int64_t;
    static constexpr unsigned kBits = 64;
    static V single(unsigned bit) { return V(1) << bit; }  // bit < 64
    static S top(V v) { return static_cast<S>(v >> 63); }
    static V ones() { return ~V(0); }
    static V zero() { return 0; }
    static V mask(unsigned bits) { return (V(1) << bits) - 1; }  // bits < 64
    static V add(V a, V b) { return a + b; }
    static V band(V a, V b) { return a & b; }
    static V bor(V a, V b) { return a | b; }
    static V bxor(V a, V b) { return a ^ b; }
    static V bnot(V a) { return ~a; }
    static V shl1(V a) { return a << 1; }
    static S bit(V v, unsigned k) { return static_cast<S>((v >> k) & 1u); }  // k < 64
    static S constant(uint64_t x) { return static_cast<S>(x); }
    static S sadd(S a, S b) { return a + b; }
    static S ssub(S a, S b) { return a - b; }
    static S smin(S a, S b) { return b < a ? b : a; }
};

#if defined(KORVANIX_SSE2_LANES)
struct Lanes {
    using V = __m128i;
    using S = __m128i;
    static constexpr unsigned kBits = 16;
    static V single(unsigned bit) { return _mm_set1_epi16(static_cast<short>(1u << bit)); }
    static S top(V v) { return _mm_srli_epi16(v, 15); }
    static V ones() { return _mm_set1_epi16(-1); }
    static V zero() { return _mm_setzero_si128(); }
    static V mask(unsigned bits) { return _mm_set1_epi16(static_cast<short>((1u << bits) - 1)); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V band(V a, V b) { return _mm_and_si128(a, b); }
    static V bor(V a, V b) { return _mm_or_si128(a, b); }
    static V bxor(V a, V b) { return _mm_xor_si128(a, b); }
    static V bnot(V a) { return _mm_xor_si128(a, ones()); }
    static V shl1(V a) { return _mm_slli_epi16(a, 1); }
    static S bit(V v, unsigned k) {
        return _mm_and_si128(_mm_srl_epi16(v, _mm_cvtsi32_si128(static_cast<int>(k))),
                             _mm_set1_epi16(1));
    }
    static S constant(uint64_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static S sadd(S a, S b) { return _mm_add_epi16(a, b); }
    static S ssub(S a, S b) { return _mm_sub_epi16(a, b); }
    static S smin(S a, S b) { return _mm_min_epi16(a, b); }
    static V load(const uint16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void store(S v, uint16_t* p) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};
#else
struct Lanes {
    struct V {
        uint16_t x[kLanes];
    };
    using S = V;
    static constexpr unsigned kBits = 16;
    template <class F>
    static V each(V a, V b, F f) {
        V r;
        for (unsigned l = 0; l < kLanes; ++l) r.x[l] = static_cast<uint16_t>(f(a.x[l], b.x[l]));
        return r;
    }
    static V all(unsigned value) {
        V r;
        for (unsigned l = 0; l < kLanes; ++l) r.x[l] = static_cast<uint16_t>(value);
        return r;
    }
    static V single(unsigned bit) { return all(1u << bit); }
    static S top(V v) {
        return each(v, v, [](unsigned p, unsigned) { return p >> 15; });
    }
    static V ones() { return all(0xFFFFu); }
    static V zero() { return all(0); }
    static V mask(unsigned bits) { return all((1u << bits) - 1); }
    static V add(V a, V b) {
        return each(a, b, [](unsigned p, unsigned q) { return p + q; });
    }
    static V band(V a, V b) {
        return each(a, b, [](unsigned p, unsigned q) { return p & q; });
    }
    static V bor(V a, V b) {
        return each(a, b, [](unsigned p, unsigned q) { return p | q; });
    }
    static V bxor(V a, V b) {
        return each(a, b, [](unsigned p, unsigned q) { return p ^ q; });
    }
    static V bnot(V a) { return bxor(a, ones()); }
    static V shl1(V a) { return add(a, a); }
    static S bit(V v, unsigned k) {
        return each(v, v, [k](unsigned p, unsigned) { return (p >> k) & 1u; });
    }
    static S constant(uint64_t x) { return all(static_cast<unsigned>(x)); }
    static S sadd(S a, S b) { return add(a, b); }
    static S ssub(S a, S b) {
        return each(a, b, [](unsigned p, unsigned q) { return p - q; });
    }
    // Scores stay within 0 .. 32767, where unsigned order is the signed one.
    static S smin(S a, S b) {
        return each(a, b, [](unsigned p, unsigned q) { return q < p ? q : p; });
    }
    static V load(const uint16_t* p) {
        V r;
        std::copy(p, p + kLanes, r.x);
        return r;
    }
    static void store(S v, uint16_t* p) { std::copy(v.x, v.x + kLanes, p); }
};
#endif

// Where the pattern's bit 0 lies in a word of Ops::kBits bits. The pattern
// sits at the top, so that the bit read every column (the last row's, or the
// carry out of it) is the word's top bit and one shift extracts it:
//  - unit costs: bits W - L .. W - 1. Below the pattern eq is 0, so the sum
//    (eq & pv) + pv carries nothing into it, xh and mh stay 0 there, and the
//    1 shifted into the first pattern bit overrides whatever ph shifts up;
//  - insertion-deletion costs: bits W - 1 - L .. W - 2, the carry landing in
//    bit W - 1; v and eq are 0 below the pattern, so nothing moves up.
template <class Ops>
unsigned pattern_base(Shortcut shortcut, unsigned L) {
    return shortcut == Shortcut::Unit ? Ops::kBits - L : Ops::kBits - 1 - L;
}

template <class Ops, EditResult Kind, class EqAt>
typename Ops::S unit_kernel(unsigned L, uint64_t m, EqAt eq) {
    using V = typename Ops::V;
    using S = typename Ops::S;
    const unsigned base = Ops::kBits - L;
    V pv = Ops::bnot(Ops::mask(base));
    V mv = Ops::zero();
    const V entry = Ops::single(base);
    S score = Ops::constant(L);  // D[L][0]
    S row_min = score;
    for (uint64_t j = 0; j < m; ++j) {
        const V e = eq(j);
        const V xv = Ops::bor(e, mv);
        const V xh = Ops::bor(Ops::bxor(Ops::add(Ops::band(e, pv), pv), pv), e);
        V ph = Ops::bor(mv, Ops::bnot(Ops::bor(xh, pv)));
        V mh = Ops::band(pv, xh);
        score = Ops::ssub(Ops::sadd(score, Ops::top(ph)), Ops::top(mh));
        if (Kind == EditResult::SequenceLevenshtein) row_min = Ops::smin(row_min, score);
        ph = Ops::bor(Ops::shl1(ph), entry);
        mh = Ops::shl1(mh);
        pv = Ops::bor(mh, Ops::bnot(Ops::bor(xv, ph)));
        mv = Ops::band(ph, xv);
    }
    if (Kind == EditResult::Levenshtein) return score;
    S cell = Ops::constant(m);  // D[0][m], then down the last column
    S column_min = cell;
    for (unsigned k = base; k < Ops::kBits; ++k) {
        cell = Ops::ssub(Ops::sadd(cell, Ops::bit(pv, k)), Ops::bit(mv, k));
        column_min = Ops::smin(column_min, cell);
    }
    return Ops::smin(row_min, column_min);
}

template <class Ops, EditResult Kind, class EqAt>
typename Ops::S indel_kernel(unsigned L, uint64_t m, EqAt eq) {
    using V = typename Ops::V;
    using S = typename Ops::S;
    const unsigned base = Ops::kBits - 1 - L;
    // bits base .. kBits - 2
    const V keep = Ops::band(Ops::bnot(Ops::mask(base)), Ops::mask(Ops::kBits - 1));
    const S one = Ops::constant(1);
    V v = keep;
    S score = Ops::constant(L);
    S row_min = score;
    for (uint64_t j = 0; j < m; ++j) {
        const V e = eq(j);
        const V sum = Ops::add(v, Ops::band(v, e));
        const S carry = Ops::top(sum);
        v = Ops::band(Ops::bor(sum, Ops::band(v, Ops::bnot(e))), keep);
        score = Ops::ssub(Ops::ssub(Ops::sadd(score, one), carry), carry);
        if (Kind == EditResult::SequenceLevenshtein) row_min = Ops::smin(row_min, score);
    }
    if (Kind == EditResult::Levenshtein) return score;
    S cell = Ops::constant(m);
    S column_min = cell;
    for (unsigned k = base; k + 1 < Ops::kBits; ++k) {
        const S b = Ops::bit(v, k);
        cell = Ops::ssub(Ops::sadd(Ops::sadd(cell, b), b), one);
        column_min = Ops::smin(column_min, cell);
    }
    return Ops::smin(row_min, column_min);
}

// The unit distance of the shortcut: multiply by g for the table's value.
// eq must place the pattern at pattern_base<Ops>(shortcut, L).
template <class Ops, EditResult Kind, class EqAt>
typename Ops::S unit_distance(Shortcut shortcut, unsigned L, uint64_t m, EqAt eq) {
    return shortcut == Shortcut::Unit ? unit_kernel<Ops, Kind>(L, m, eq)
                                      : indel_kernel<Ops, Kind>(L, m, eq);
}

// A pattern of up to kWordPattern 3-bit codes. build() refuses codes above 7
// (at() of a type derived from Sequence might return them).
struct WordPattern {
    uint64_t eq[8];
    template <class CodeAt>
    bool build(Shortcut shortcut, uint64_t L, CodeAt code) {
        const unsigned base = pattern_base<Word>(shortcut, static_cast<unsigned>(L));
        std::fill(eq, eq + 8, uint64_t(0));
        for (uint64_t i = 0; i < L; ++i) {
            const unsigned c = code(i);
            if (c > 7) return false;
            eq[c] |= uint64_t(1) << (base + i);
        }
        return true;
    }
    uint64_t operator()(unsigned c) const { return c < 8 ? eq[c] : 0; }
};

// ---------------------------------------------------------------------------
// The operations.

// Codes of a sequence read with at(): the candidate and the arguments of a
// single distance take part with length() codes, members with seq_length.
// Positions from 22 on hold no bits of the word and read as code 0.
const unsigned int* load_codes(CodeBuffer<unsigned int>& buffer, const Sequence& sequence,
                               uint64_t count) {
    unsigned int* codes = buffer.resize(count);
    for (uint64_t i = 0; i < count; ++i) codes[i] = sequence.at(i);
    return codes;
}

struct SequenceRow {
    const Sequence& sequence;
    unsigned int operator()(uint64_t i) const { return sequence.at(i); }
};

template <EditResult Kind>
uint32_t distance_of(const Sequence& first, const Sequence& second, uint32_t s, uint32_t g) {
    const uint64_t R = first.length();
    const uint64_t C = second.length();
    const Shortcut shortcut = shortcut_for(R, C, s, g);
    if (shortcut != Shortcut::None && R > 0 && C > 0 && std::min(R, C) <= kWordPattern) {
        // Both values are symmetric in the two sequences: the shorter one is the pattern.
        const Sequence& pattern = R <= C ? first : second;
        const Sequence& text = R <= C ? second : first;
        WordPattern p;
        if (p.build(shortcut, pattern.length(), [&](uint64_t i) { return pattern.at(i); })) {
            const int64_t unit =
                unit_distance<Word, Kind>(shortcut, static_cast<unsigned>(pattern.length()),
                                          text.length(), [&](uint64_t j) { return p(text.at(j)); });
            return static_cast<uint32_t>(unit) * g;
        }
    }
    EditTable table;
    table.reset(R, C, s, g);
    CodeBuffer<unsigned int> buffer;
    const unsigned int* col = load_codes(buffer, second, C);
    return table.fill<Kind, false>(SequenceRow{first}, col);
}

// Every member, read as seq_length codes, against the candidate; `visit`
// gets each distance in member order and returns false to stop the walk.
// `bound()` is a value that the walk no longer needs exact values at or
// above (a table may then stop early and report some value >= bound).
template <EditResult Kind, class Bound, class Visit>
void scan_members(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                  uint64_t seq_length, uint32_t s, uint32_t g, Bound bound, Visit visit) {
    if (barcode_set.empty()) return;
    const uint64_t R = seq_length;
    const uint64_t C = candidate.length();
    const std::size_t members = barcode_set.size();
    const Shortcut shortcut = shortcut_for(R, C, s, g);
    if (shortcut != Shortcut::None && R > 0 && C > 0) {
        WordPattern p;
        if (C <= kWordPattern &&
            p.build(shortcut, C, [&](uint64_t i) { return candidate.at(i); })) {
            // The candidate is the pattern, built once; each member is the text.
            for (std::size_t i = 0; i < members; ++i) {
                const Sequence member = barcode_set.at(i);
                const int64_t unit =
                    unit_distance<Word, Kind>(shortcut, static_cast<unsigned>(C), R,
                                              [&](uint64_t j) { return p(member.at(j)); });
                if (!visit(static_cast<uint32_t>(unit) * g)) return;
            }
            return;
        }
        if (R <= kWordPattern) {
            // Each member is the pattern (stored codes are 3-bit, so build()
            // succeeds); the candidate's codes are read once.
            CodeBuffer<unsigned int> buffer;
            const unsigned int* text = load_codes(buffer, candidate, C);
            for (std::size_t i = 0; i < members; ++i) {
                const Sequence member = barcode_set.at(i);
                p.build(shortcut, R, [&](uint64_t k) { return member.at(k) & 7u; });
                const int64_t unit = unit_distance<Word, Kind>(
                    shortcut, static_cast<unsigned>(R), C, [&](uint64_t j) { return p(text[j]); });
                if (!visit(static_cast<uint32_t>(unit) * g)) return;
            }
            return;
        }
    }
    EditTable table;
    table.reset(R, C, s, g);
    CodeBuffer<unsigned int> buffer;
    const unsigned int* col = load_codes(buffer, candidate, C);
    const bool may_stop = sums_fit(R, C, s, g);
    for (std::size_t i = 0; i < members; ++i) {
        const Sequence member = barcode_set.at(i);
        const uint32_t d = may_stop ? table.fill<Kind, true>(SequenceRow{member}, col, bound())
                                    : table.fill<Kind, false>(SequenceRow{member}, col);
        if (!visit(d)) return;
    }
}

template <EditResult Kind>
uint32_t min_seq_of(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                    uint64_t seq_length, uint32_t s, uint32_t g) {
    uint32_t best = kNoDistance;
    scan_members<Kind>(
        barcode_set, candidate, seq_length, s, g, [&] { return best; },
        [&](uint32_t d) {
            if (d < best) best = d;
            return true;
        });
    return best;
}

template <EditResult Kind>
bool insertable_of(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                   uint64_t seq_length, uint32_t required, uint32_t s, uint32_t g) {
    bool passes = true;
    scan_members<Kind>(
        barcode_set, candidate, seq_length, s, g, [&] { return required; },
        [&](uint32_t d) {
            passes = !(d < required);
            return passes;
        });
    return passes;
}

// Smallest unit distance over the pairs i < j, eight members j at a time.
// `codes` holds every member's L codes, member after member.
template <EditResult Kind>
uint32_t lanes_min_set(Shortcut shortcut, const std::vector<unsigned char>& codes,
                       std::size_t members, unsigned L) {
    const std::size_t groups = (members + kLanes - 1) / kLanes;
    // bits[(group * 8 + code) * kLanes + lane]: where the lane's member holds the code.
    const unsigned base = pattern_base<Lanes>(shortcut, L);
    std::vector<uint16_t> bits(groups * 8 * kLanes, 0);
    for (std::size_t j = 0; j < members; ++j)
        for (unsigned k = 0; k < L; ++k)
            bits[((j / kLanes) * 8 + codes[j * L + k]) * kLanes + j % kLanes] |=
                static_cast<uint16_t>(1u << (base + k));
    const Lanes::S none = Lanes::constant(0x7FFF);
    Lanes::S best = none;
    uint16_t keep[kLanes];
    RInterrupt r_interrupt;
    WorkPoll poll(r_interrupt);
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const unsigned char* text = &codes[i * L];
        const std::size_t first = (i + 1) / kLanes;
        poll.add(uint64_t(groups - first) * (L + 1));
        for (std::size_t group = first; group < groups; ++group) {
            const uint16_t* group_bits = &bits[group * 8 * kLanes];
            Lanes::S d = unit_distance<Lanes, Kind>(shortcut, L, L, [&](uint64_t j) {
                return Lanes::load(group_bits + text[j] * kLanes);
            });
            if (group == first || group + 1 == groups) {
                // Only the lanes of members j with i < j < members take part.
                for (unsigned l = 0; l < kLanes; ++l) {
                    const std::size_t j = group * kLanes + l;
                    keep[l] = (j > i && j < members) ? 0xFFFFu : 0u;
                }
                const Lanes::V mask = Lanes::load(keep);
                d = Lanes::bor(Lanes::band(d, mask), Lanes::band(Lanes::bnot(mask), none));
            }
            best = Lanes::smin(best, d);
        }
    }
    uint16_t lanes[kLanes];
    Lanes::store(best, lanes);
    return *std::min_element(lanes, lanes + kLanes);
}

template <EditResult Kind>
uint32_t word_min_set(Shortcut shortcut, const std::vector<unsigned char>& codes,
                      std::size_t members, unsigned L) {
    std::vector<WordPattern> patterns(members);
    for (std::size_t j = 0; j < members; ++j)
        patterns[j].build(shortcut, L, [&](uint64_t k) { return codes[j * L + k]; });
    int64_t best = INT64_MAX;
    RInterrupt r_interrupt;
    WorkPoll poll(r_interrupt);
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const unsigned char* text = &codes[i * L];
        poll.add(uint64_t(members - i - 1) * (L + 1));
        for (std::size_t j = i + 1; j < members; ++j) {
            const WordPattern& p = patterns[j];
            const int64_t d = unit_distance<Word, Kind>(shortcut, L, L,
                                                        [&](uint64_t k) { return p.eq[text[k]]; });
            if (d < best) best = d;
        }
    }
    return static_cast<uint32_t>(best);
}

template <EditResult Kind>
uint32_t min_set_of(const std::vector<Sequence>& barcode_set, uint64_t seq_length, uint32_t s,
                    uint32_t g) {
    const std::size_t members = barcode_set.size();
    if (members < 2) return kNoDistance;
    const Shortcut shortcut = shortcut_for(seq_length, seq_length, s, g);
    if (shortcut != Shortcut::None && seq_length > 0 && seq_length <= kWordPattern) {
        // Every member's codes, read once from its copy.
        const unsigned L = static_cast<unsigned>(seq_length);
        std::vector<unsigned char> codes(members * L);
        for (std::size_t i = 0; i < members; ++i) {
            const Sequence member = barcode_set.at(i);
            for (unsigned k = 0; k < L; ++k)
                codes[i * L + k] = static_cast<unsigned char>(member.at(k) & 7u);
        }
        const uint32_t unit = L <= kLanePattern ? lanes_min_set<Kind>(shortcut, codes, members, L)
                                                : word_min_set<Kind>(shortcut, codes, members, L);
        return unit * g;
    }
    EditTable table;
    table.reset(seq_length, seq_length, s, g);
    const bool may_stop = sums_fit(seq_length, seq_length, s, g);
    uint32_t best = kNoDistance;
    CodeBuffer<unsigned int> buffer;
    // One pair fills up to (seq_length + 1)^2 cells; saturate rather than wrap.
    const uint64_t side = seq_length < (uint64_t(1) << 31) ? seq_length + 1 : uint64_t(1) << 31;
    RInterrupt r_interrupt;
    WorkPoll poll(r_interrupt);
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const Sequence first = barcode_set.at(i);
        for (std::size_t j = i + 1; j < members; ++j) {
            poll.add(side * side);
            const Sequence second = barcode_set.at(j);
            const unsigned int* col = load_codes(buffer, second, seq_length);
            const uint32_t d = may_stop ? table.fill<Kind, true>(SequenceRow{first}, col, best)
                                        : table.fill<Kind, false>(SequenceRow{first}, col);
            if (d < best) best = d;
        }
    }
    return best;
}

// Byte-wise distance of each barcode (rows) to the read at hand (columns).
// The barcodes are fixed, so their bit patterns are built once: bytes map to
// small symbols (0 for a byte that no barcode holds), and each barcode, or
// each group of eight in lanes, gets one pattern word per symbol.
template <EditResult Kind>
class ByteBarcodes {
public:
    ByteBarcodes(const std::vector<std::string>& barcodes, uint32_t s, uint32_t g)
        : barcodes_(barcodes),
          length_(barcodes.empty() ? 0 : barcodes[0].size()),
          sub_(s),
          indel_(g) {
        std::fill(symbol_, symbol_ + 256, uint16_t(0));
        for (const std::string& barcode : barcodes)
            for (unsigned char byte : barcode)
                if (symbol_[byte] == 0) symbol_[byte] = static_cast<uint16_t>(++symbols_);
        ++symbols_;  // symbol 0 included
        const std::size_t count = barcodes.size();
        const std::size_t length = length_;
        // The kind of shortcut depends on the costs alone; a read's table
        // may still have none when its sums could wrap.
        kind_ = s == g ? Shortcut::Unit
                       : (uint64_t(s) >= 2 * uint64_t(g) ? Shortcut::Indel : Shortcut::None);
        if (kind_ == Shortcut::None) return;
        if (length >= 1 && length <= kLanePattern) {
            const unsigned base = pattern_base<Lanes>(kind_, static_cast<unsigned>(length));
            const std::size_t groups = (count + kLanes - 1) / kLanes;
            lane_bits_.assign(groups * symbols_ * kLanes, 0);
            for (std::size_t b = 0; b < count; ++b)
                for (std::size_t k = 0; k < length; ++k) {
                    const uint16_t sym = symbol_[static_cast<unsigned char>(barcodes[b][k])];
                    lane_bits_[((b / kLanes) * symbols_ + sym) * kLanes + b % kLanes] |=
                        static_cast<uint16_t>(1u << (base + k));
                }
        } else if (length >= 1 && length <= kWordPattern) {
            const unsigned base = pattern_base<Word>(kind_, static_cast<unsigned>(length));
            word_eq_.assign(count * symbols_, 0);
            for (std::size_t b = 0; b < count; ++b)
                for (std::size_t k = 0; k < length; ++k) {
                    const uint16_t sym = symbol_[static_cast<unsigned char>(barcodes[b][k])];
                    word_eq_[b * symbols_ + sym] |= uint64_t(1) << (base + k);
                }
        }
    }

private:
    template <EditResult>
    friend class ByteMeasure;

    std::vector<std::string> barcodes_;
    std::size_t length_;
    uint32_t sub_;
    uint32_t indel_;
    Shortcut kind_ = Shortcut::None;
    uint16_t symbol_[256];
    std::size_t symbols_ = 0;
    std::vector<uint16_t> lane_bits_;  // [group][symbol][lane]
    std::vector<uint64_t> word_eq_;    // [barcode][symbol]
};

// The working storage of one call. Reads whose table has no shortcut are
// filled as plain tables, stopped early once they cannot beat the read's
// runner-up so far where no sum can wrap.
template <EditResult Kind>
class ByteMeasure {
public:
    using Barcodes = ByteBarcodes<Kind>;

    explicit ByteMeasure(const Barcodes& barcodes) : b_(barcodes) {}

    void begin_read(const std::string& read) {
        read_ = reinterpret_cast<const unsigned char*>(read.data());
        width_ = read.size();
        cached_group_ = kNoGroup;
        shortcut_ = shortcut_for(b_.length_, width_, b_.sub_, b_.indel_);
        mode_ = Mode::Table;
        if (shortcut_ != Shortcut::None) {
            if (!b_.lane_bits_.empty() && b_.length_ + width_ < kLaneScore)
                mode_ = Mode::Lanes;
            else if (!b_.word_eq_.empty())
                mode_ = Mode::Word;
        }
        if (mode_ == Mode::Table) {
            table_.reset(b_.length_, width_, b_.sub_, b_.indel_);
            may_stop_ = sums_fit(b_.length_, width_, b_.sub_, b_.indel_);
        } else {
            read_symbols_.resize(width_);
            for (std::size_t j = 0; j < width_; ++j) read_symbols_[j] = b_.symbol_[read_[j]];
        }
    }

    // Cost of one comparison for the scan's interrupt checks: a plain table
    // fills (L + 1) x (m + 1) cells, the bit-parallel kernels about L + m + 1.
    uint64_t work() const {
        const uint64_t rows = uint64_t(b_.length_) + 1, cols = uint64_t(width_) + 1;
        if (mode_ != Mode::Table) return rows + cols;
        return rows > ~uint64_t(0) / cols ? ~uint64_t(0) : rows * cols;
    }

    void nearest(std::size_t begin, std::size_t end, Nearest& nearest) {
        for (std::size_t b = begin; b < end; ++b) nearest.offer(distance(b, nearest.bound()), b);
    }

private:
    enum class Mode { Table, Word, Lanes };
    static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

    // The distance of barcode b, or (plain tables only) some value at least
    // bound once the table cannot come below it.
    uint32_t distance(std::size_t b, uint32_t bound) {
        const unsigned length = static_cast<unsigned>(b_.length_);
        if (mode_ == Mode::Lanes) {
            const std::size_t group = b / kLanes;
            if (group != cached_group_) {
                const uint16_t* bits = &b_.lane_bits_[group * b_.symbols_ * kLanes];
                const uint16_t* text = read_symbols_.data();
                Lanes::store(unit_distance<Lanes, Kind>(shortcut_, length, width_,
                                                        [&](uint64_t j) {
                                                            return Lanes::load(bits +
                                                                               text[j] * kLanes);
                                                        }),
                             group_units_);
                cached_group_ = group;
            }
            return static_cast<uint32_t>(group_units_[b % kLanes]) * b_.indel_;
        }
        if (mode_ == Mode::Word) {
            const uint64_t* eq = &b_.word_eq_[b * b_.symbols_];
            const uint16_t* text = read_symbols_.data();
            return static_cast<uint32_t>(unit_distance<Word, Kind>(
                       shortcut_, length, width_, [&](uint64_t j) { return eq[text[j]]; })) *
                   b_.indel_;
        }
        const unsigned char* barcode =
            reinterpret_cast<const unsigned char*>(b_.barcodes_[b].data());
        const auto row = [barcode](uint64_t i) { return barcode[i]; };
        return may_stop_ ? table_.fill<Kind, true>(row, read_, bound)
                         : table_.fill<Kind, false>(row, read_);
    }

    const Barcodes& b_;
    const unsigned char* read_ = nullptr;
    std::size_t width_ = 0;
    Shortcut shortcut_ = Shortcut::None;
    Mode mode_ = Mode::Table;
    bool may_stop_ = false;
    std::vector<uint16_t> read_symbols_;
    std::size_t cached_group_ = kNoGroup;
    uint16_t group_units_[kLanes];
    EditTable table_;
};

template <EditResult Kind>
std::unique_ptr<Demultiplexer> demultiplexer_of(const std::vector<std::string>& barcodes,
                                                uint32_t s, uint32_t g) {
    const std::size_t length = check_barcodes(barcodes, kEditBarcodeLengthError);
    // Sequence-Levenshtein leaves a read unassigned unless a barcode is within L.
    const uint32_t start = Kind == EditResult::Levenshtein || length >= kNoDistance
                               ? kNoDistance
                               : static_cast<uint32_t>(length + 1);
    return std::make_unique<ScanDemultiplexer<ByteMeasure<Kind>>>(barcodes.size(), start,
                                                                  barcodes, s, g);
}

}  // namespace

uint32_t edit_distance(const Sequence& first, const Sequence& second, uint32_t cost_sub,
                       uint32_t cost_indel, EditResult kind) {
    return kind == EditResult::Levenshtein
               ? distance_of<EditResult::Levenshtein>(first, second, cost_sub, cost_indel)
               : distance_of<EditResult::SequenceLevenshtein>(first, second, cost_sub, cost_indel);
}

uint32_t edit_min_seq_distance(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                               uint64_t seq_length, uint32_t cost_sub, uint32_t cost_indel,
                               EditResult kind) {
    return kind == EditResult::Levenshtein
               ? min_seq_of<EditResult::Levenshtein>(barcode_set, candidate, seq_length, cost_sub,
                                                     cost_indel)
               : min_seq_of<EditResult::SequenceLevenshtein>(barcode_set, candidate, seq_length,
                                                             cost_sub, cost_indel);
}

uint32_t edit_min_set_distance(const std::vector<Sequence>& barcode_set, uint64_t seq_length,
                               uint32_t cost_sub, uint32_t cost_indel, EditResult kind) {
    return kind == EditResult::Levenshtein
               ? min_set_of<EditResult::Levenshtein>(barcode_set, seq_length, cost_sub, cost_indel)
               : min_set_of<EditResult::SequenceLevenshtein>(barcode_set, seq_length, cost_sub,
                                                             cost_indel);
}

bool edit_is_seq_insertable(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                            uint64_t seq_length, uint32_t required_distance, uint32_t cost_sub,
                            uint32_t cost_indel, EditResult kind) {
    return kind == EditResult::Levenshtein
               ? insertable_of<EditResult::Levenshtein>(barcode_set, candidate, seq_length,
                                                        required_distance, cost_sub, cost_indel)
               : insertable_of<EditResult::SequenceLevenshtein>(
                     barcode_set, candidate, seq_length, required_distance, cost_sub, cost_indel);
}

std::unique_ptr<Demultiplexer> edit_demultiplexer(const std::vector<std::string>& barcodes,
                                                  uint32_t cost_sub, uint32_t cost_indel,
                                                  EditResult kind) {
    return kind == EditResult::Levenshtein
               ? demultiplexer_of<EditResult::Levenshtein>(barcodes, cost_sub, cost_indel)
               : demultiplexer_of<EditResult::SequenceLevenshtein>(barcodes, cost_sub, cost_indel);
}

}  // namespace korvanix
