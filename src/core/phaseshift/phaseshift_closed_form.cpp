// The phaseshift value without a search.
//
// Write F = f_0 .. f_{L-1} for the first sequence, S = s_0 .. s_{L-1} for the
// second, ci for cost_indel, cs for cost_sub, and call a code real when it is
// one of A, G, C, T (0, 1, 6, 7).
//
// 1. States. Putting a real base in front and dropping the first base reach
//    exactly the sequences P F[k..] (0 <= k <= L, P a word over real bases):
//    putting a base in front lengthens P, dropping shortens P while it is not
//    empty and otherwise drops the next base of F. A path to P F[k..] puts
//    every base of P in front once and drops f_0 .. f_{k-1} once, so it has at
//    least p + k moves, and p + k moves suffice. The shift cost of a state is
//    therefore ci times the smallest p + k over the forms P F[k..] it has.
//
// 2. Best P. The compared window is the first w = min(p + L - k, L)
//    positions. Position i < p holds P_i, which can equal s_i exactly when s_i
//    is real; so the best P leaves nr(p) mismatches there, nr(p) being the
//    number of codes among s_0 .. s_{p-1} that are not real (N, X). Positions
//    p <= i < w hold f_{k+i-p}. A P longer than L only adds shifts. Hence the
//    smallest total over all states with at most J shifts is
//        C_J = min over p, k <= L, p + k <= J of
//              (p + k) ci + cs (nr(p) + #{p <= i < w : f_{k+i-p} != s_i}).
//
// 3. The search. Without wrap-around the search starts with best = bound,
//    pops states in order of shift cost (every push adds the same ci), keeps
//    best as the smallest total evaluated, and stops once the shift cost
//    reaches best: every state not evaluated by then has a total of at least
//    its shift cost, hence at least best. Every state with a total below best
//    is reached, since the states on a shortest path to it have smaller shift
//    costs and pass every cut. So it returns min(bound, C) with C = C_infinity.
//    In exact arithmetic the bound is reachable (F itself has at most L
//    mismatches; dropping all L bases compares nothing), so then C <= bound;
//    but bound is reduced to 32 bits, and a reduced bound can lie below every
//    total. The limited form is treated where it is used (phaseshift.cpp).
//
// 4. Fewer candidates. Fix the diagonal d = p - k. Going from (p, k) to
//    (p + 1, k + 1) puts a base in front of s_p instead of comparing f_k
//    with it: the cost changes by 2 ci + cs ([s_p not real] - [f_k != s_p]),
//    at least 2 ci - cs. So for cs <= 2 ci only the first point of each
//    diagonal counts; otherwise walk along it. From position 22 on both
//    sequences read code 0, so a step with both k and p at 22 or more costs
//    exactly 2 ci (walk at most 22 steps), and on diagonals with
//    22 <= |d| <= L - 22 the mismatch counts do not depend on d while the
//    shifts grow with |d| (only |d| <= 22 and |d| >= L - 21 count). For
//    L <= 21 this is 2L + 1 diagonals; for longer sequences a fixed number.
#include "phaseshift.h"

#include <limits>

#include "../../sequence/bits.h"

namespace korvanix {

namespace {

// Above every total: the closed form works in exact 64-bit arithmetic.
constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();
// One diagonal: shifts0 = |p - k| at its first point, `mismatch` and `unreal`
// give, for step t, whether f_{k0+t} != s_{p0+t} and whether s_{p0+t} is not
// real (t < steps); mismatches and unreal_before are the counts at t = 0.
// Short sequences (kShort) have at most 63 shifts, so shifts * ci cannot
// overflow; long ones compare through a division instead.
template <bool kShort, typename MismatchAt, typename UnrealAt>
inline void walk_diagonal(uint64_t shifts0, uint64_t steps, uint64_t mismatches,
                          uint64_t unreal_before, MismatchAt mismatch, UnrealAt unreal,
                          uint64_t cost_sub, uint64_t cost_indel, uint64_t max_shifts,
                          uint64_t& best) {
    for (uint64_t t = 0;; ++t) {
        const uint64_t shifts = shifts0 + 2 * t;
        if (shifts > max_shifts) return;
        // Every later point costs at least its shifts: once they alone reach
        // best, nothing on this diagonal wins (best is finite after the first
        // diagonal, which keeps the product below from overflowing).
        if (kShort ? shifts * cost_indel >= best
                   : cost_indel != 0 && best != kUnbounded && shifts > best / cost_indel)
            return;
        const uint64_t cost = shifts * cost_indel + cost_sub * (unreal_before + mismatches);
        if (cost < best) best = cost;
        if (t >= steps) return;
        mismatches -= mismatch(t);
        unreal_before += unreal(t);
    }
}

}  // namespace

uint64_t phaseshift_closed_form_codes(const Sequence& first, const Sequence& second,
                                      unsigned int cost_sub, unsigned int cost_indel,
                                      uint64_t max_shifts) {
    const uint64_t length = first.length();
    const uint64_t stored = length < kStoredPositions ? length : kStoredPositions;
    unsigned int f[kStoredPositions] = {};
    unsigned int s[kStoredPositions] = {};
    unsigned int unreal_prefix[kStoredPositions + 1] = {};
    for (uint64_t i = 0; i < stored; ++i) {
        f[i] = first.at(i);
        s[i] = second.at(i);
        unreal_prefix[i + 1] = unreal_prefix[i] + (is_real_base(s[i]) ? 0u : 1u);
    }
    for (uint64_t i = stored; i < kStoredPositions; ++i) unreal_prefix[i + 1] = unreal_prefix[i];
    const auto f_at = [&](uint64_t j) { return j < kStoredPositions ? f[j] : 0u; };
    const auto s_at = [&](uint64_t i) { return i < kStoredPositions ? s[i] : 0u; };

    const bool walk = uint64_t(cost_sub) > 2 * uint64_t(cost_indel);
    uint64_t best = kUnbounded;
    const auto diagonal = [&](uint64_t shift, bool put_in_front) {
        const uint64_t k0 = put_in_front ? 0 : shift;
        const uint64_t p0 = put_in_front ? shift : 0;
        const uint64_t n = length - shift;
        const uint64_t live = n < kStoredPositions ? n : kStoredPositions;
        uint64_t mismatches = 0;
        for (uint64_t t = 0; t < live; ++t) mismatches += f_at(k0 + t) != s_at(p0 + t);
        const uint64_t unreal0 = unreal_prefix[p0 < kStoredPositions ? p0 : kStoredPositions];
        walk_diagonal<false>(
            shift, walk ? live : 0, mismatches, unreal0,
            [&](uint64_t t) -> uint64_t { return f_at(k0 + t) != s_at(p0 + t); },
            [&](uint64_t t) -> uint64_t { return is_real_base(s_at(p0 + t)) ? 0 : 1; }, cost_sub,
            cost_indel, max_shifts, best);
    };
    const uint64_t near_end = length < kStoredPositions ? length : kStoredPositions;
    for (uint64_t shift = 0; shift <= near_end; ++shift) {
        diagonal(shift, true);
        if (shift > 0) diagonal(shift, false);
    }
    // Shifts of 23 up to L - 22 lose to a shift of 22 (see 4 above).
    const uint64_t far_start = length > 2 * kStoredPositions ? length - 21 : near_end + 1;
    for (uint64_t shift = far_start; shift <= length; ++shift) {
        diagonal(shift, true);
        diagonal(shift, false);
    }
    return best;
}

uint64_t phaseshift_closed_form(const Sequence& first, const Sequence& second,
                                unsigned int cost_sub, unsigned int cost_indel,
                                uint64_t max_shifts) {
    const uint64_t length = first.length();
    if (length > 21) return phaseshift_closed_form_codes(first, second, cost_sub, cost_indel,
                                                         max_shifts);
    const unsigned int bits = static_cast<unsigned int>(3 * length);
    const uint64_t mask = low_mask(bits);
    const uint64_t fw = first.value() & mask;
    const uint64_t sw = second.value() & mask;
    // Both words are masked to the first L positions, so every group found
    // below lies among them.
    const uint64_t unreal = unreal_groups(sw);

    uint64_t best = kUnbounded;
    if (uint64_t(cost_sub) <= 2 * uint64_t(cost_indel)) {
        // Only the first point of each diagonal counts.
        struct Tables {
            uint64_t fw, unreal, cost_sub, cost_indel;
            unsigned int bits;
            uint64_t shift_cost(uint64_t s) const { return s * cost_indel; }
            uint64_t unreal_cost(uint64_t s) const {
                const uint64_t before = low_mask(static_cast<unsigned int>(3 * s));
                return cost_sub * population_count(unreal & before);
            }
            uint64_t live(uint64_t s) const {
                return low_mask(bits - static_cast<unsigned int>(3 * s));
            }
            uint64_t first_shifted(uint64_t s) const { return fw >> (3 * s); }
        };
        return first_points_minimum(fw, sw, length, cost_sub, max_shifts, best,
                                    Tables{fw, unreal, cost_sub, cost_indel, bits});
    }
    for (uint64_t shift = 0; shift <= length; ++shift) {
        // Diagonals further out start with more shifts.
        if (shift * cost_indel >= best) break;
        const unsigned int offset = static_cast<unsigned int>(3 * shift);
        const uint64_t live = low_mask(static_cast<unsigned int>(3 * (length - shift)));
        const uint64_t n = length - shift;
        // shift bases put in front: f_t against s_{shift+t}.
        {
            const uint64_t diff = differing_groups(fw ^ shr(sw, offset)) & live;
            const uint64_t unreal_at = shr(unreal, offset);
            walk_diagonal<true>(
                shift, n, population_count(diff), population_count(unreal & low_mask(offset)),
                [diff](uint64_t t) { return (diff >> (3 * t)) & 1u; },
                [unreal_at](uint64_t t) { return (unreal_at >> (3 * t)) & 1u; }, cost_sub,
                cost_indel, max_shifts, best);
        }
        // shift bases dropped: f_{shift+t} against s_t.
        if (shift > 0) {
            const uint64_t diff = differing_groups(shr(fw, offset) ^ sw) & live;
            walk_diagonal<true>(
                shift, n, population_count(diff), 0,
                [diff](uint64_t t) { return (diff >> (3 * t)) & 1u; },
                [unreal](uint64_t t) { return (unreal >> (3 * t)) & 1u; }, cost_sub,
                cost_indel, max_shifts, best);
        }
    }
    return best;
}

}  // namespace korvanix
