// Bit-parallel kernels. The pattern (one side of the table, L codes) lies
// along the bits of a word, bit i standing for table row i + 1; the text (the
// other side, m codes) is read one code at a time, eq(j) giving the bits of
// the pattern positions that equal text code j. The kernels are written once
// over an operation set: Word (one 64-bit pattern) or lanes (16, 8 or 4
// patterns of up to 15, 31 or 63 codes side by side, each lane its own
// table: simd_lanes.h, run through lane_kernels.h).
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
#ifndef KORVANIX_CORE_BIT_PARALLEL_H
#define KORVANIX_CORE_BIT_PARALLEL_H

#include <algorithm>
#include <cstdint>

#include "../simd/simd_lanes.h"
#include "../simd/simd_word.h"
#include "edit_shortcuts.h"
#include "edit_table.h"

namespace korvanix {

// Where the pattern's bit 0 lies in a word of W bits (pattern_base_in;
// pattern_base takes W from the operation set Ops). The pattern
// sits at the top, so that the bit read every column (the last row's, or the
// carry out of it) is the word's top bit and one shift extracts it:
//  - unit costs: bits W - L .. W - 1. Below the pattern eq is 0, so the sum
//    (eq & pv) + pv carries nothing into it, xh and mh stay 0 there, and the
//    1 shifted into the first pattern bit overrides whatever ph shifts up;
//  - insertion-deletion costs: bits W - 1 - L .. W - 2, the carry landing in
//    bit W - 1; v and eq are 0 below the pattern, so nothing moves up.
constexpr unsigned pattern_base_in(unsigned bits, Shortcut shortcut, unsigned L) {
    return shortcut == Shortcut::Unit ? bits - L : bits - 1 - L;
}

template <class Ops>
inline unsigned pattern_base(Shortcut shortcut, unsigned L) {
    return pattern_base_in(Ops::kBits, shortcut, L);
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


}  // namespace korvanix

#endif
