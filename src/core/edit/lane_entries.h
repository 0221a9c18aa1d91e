// The entries of LaneKernels over one operation set (lane_kernels.h), as
// templates: each instruction set's unit instantiates them with its own
// operation sets (lanes.cpp, and lanes_avx2.cpp under its target).
#ifndef KORVANIX_CORE_LANE_ENTRIES_H
#define KORVANIX_CORE_LANE_ENTRIES_H

#include <cstddef>
#include <cstdint>

#include "../common/no_distance.h"
#include "../simd/simd_lanes.h"
#include "bit_parallel.h"
#include "lane_kernels.h"

namespace korvanix {

// Two groups side by side as one operation set: two independent chains of
// dependent operations per column, for processors that can issue more
// operations per cycle than one chain supplies (the kernels' steps each
// depend on the one before). V and S of Ops are the same type.
template <class Ops>
struct Twice {
    static constexpr unsigned kBits = Ops::kBits;
    // Lanes keep their width and only their count doubles, so the score limit that depends on
    // kBits is the same as for a single Ops group.
    static constexpr unsigned kLanes = 2 * Ops::kLanes;
    using O = typename Ops::V;
    // Half a is the first group and half b the second. The pair load and store both rely on this
    // order.
    struct V {
        O a, b;
    };
    using S = V;
    // Gives both halves the same value, for masks and constants that do not depend on the group.
    static V both(O x) { return V{x, x}; }
    static V single(unsigned bit) { return both(Ops::single(bit)); }
    static S top(V v) { return V{Ops::top(v.a), Ops::top(v.b)}; }
    static V zero() { return both(Ops::zero()); }
    static V mask(unsigned bits) { return both(Ops::mask(bits)); }
    static V add(V x, V y) { return V{Ops::add(x.a, y.a), Ops::add(x.b, y.b)}; }
    static V band(V x, V y) { return V{Ops::band(x.a, y.a), Ops::band(x.b, y.b)}; }
    static V bor(V x, V y) { return V{Ops::bor(x.a, y.a), Ops::bor(x.b, y.b)}; }
    static V bxor(V x, V y) { return V{Ops::bxor(x.a, y.a), Ops::bxor(x.b, y.b)}; }
    static V bnot(V x) { return V{Ops::bnot(x.a), Ops::bnot(x.b)}; }
    // Each half is shifted on its own, so no bit passes from the first group into the second.
    static V shl1(V x) { return V{Ops::shl1(x.a), Ops::shl1(x.b)}; }
    static S bit(V v, unsigned k) { return V{Ops::bit(v.a, k), Ops::bit(v.b, k)}; }
    static S constant(uint64_t x) { return both(Ops::constant(x)); }
    static S sadd(S x, S y) { return V{Ops::sadd(x.a, y.a), Ops::sadd(x.b, y.b)}; }
    static S ssub(S x, S y) { return V{Ops::ssub(x.a, y.a), Ops::ssub(x.b, y.b)}; }
    static S smin(S x, S y) { return V{Ops::smin(x.a, y.a), Ops::smin(x.b, y.b)}; }
    // Writes 2 * Ops::kLanes values, the first group's lanes before the second's; out must have
    // room for all of them.
    static void store(S v, uint32_t* out) {
        Ops::store(v.a, out);
        Ops::store(v.b, out + Ops::kLanes);
    }
};

// The choice is made at compile time, so the column loop carries no test for it. Everything but
// Unit takes the indel kernel, so Shortcut::None must not get here; entries_for passes only Unit
// or Indel.
template <class Ops, EditResult Kind, Shortcut Cut, class EqAt>
typename Ops::S run_kernel(unsigned L, uint64_t m, EqAt eq) {
    if constexpr (Cut == Shortcut::Unit) return unit_kernel<Ops, Kind>(L, m, eq);
    else return indel_kernel<Ops, Kind>(L, m, eq);
}

// Two neighbouring groups at once (group_bytes apart).
template <class Ops, EditResult Kind, Shortcut Cut>
typename Twice<Ops>::S pair_kernel(const unsigned char* group, std::size_t group_bytes,
                                   const uint16_t* text, uint64_t m, unsigned L) {
    // Column j needs the pattern block of symbol text[j]. The same offset serves both groups,
    // because their blocks are laid out alike: code 3 lies 3 * kGroupBytes into each group.
    const auto eq = [group, group_bytes, text](uint64_t j) {
        const std::size_t at = std::size_t(text[j]) * kGroupBytes;
        return typename Twice<Ops>::V{Ops::load(group + at), Ops::load(group + group_bytes + at)};
    };
    return run_kernel<Twice<Ops>, Kind, Cut>(L, m, eq);
}

template <class Ops, EditResult Kind, Shortcut Cut>
typename Ops::S group_kernel(const unsigned char* group, const uint16_t* text, uint64_t m,
                             unsigned L) {
    const auto eq = [group, text](uint64_t j) {
        return Ops::load(group + std::size_t(text[j]) * kGroupBytes);
    };
    return run_kernel<Ops, Kind, Cut>(L, m, eq);
}

// Both branches fill out in the same order, first group then second, so callers need not know
// whether the two groups ran interleaved or one after the other.
template <class Ops, EditResult Kind, Shortcut Cut>
void pair_units(const unsigned char* group, std::size_t group_bytes, const uint16_t* text,
                uint64_t m, unsigned L, uint32_t* out) {
    if constexpr (Ops::kTwoChains) {
        Twice<Ops>::store(pair_kernel<Ops, Kind, Cut>(group, group_bytes, text, m, L), out);
    } else {
        Ops::store(group_kernel<Ops, Kind, Cut>(group, text, m, L), out);
        Ops::store(group_kernel<Ops, Kind, Cut>(group + group_bytes, text, m, L), out + Ops::kLanes);
    }
}

template <class Ops, EditResult Kind, Shortcut Cut>
void group_units(const unsigned char* group, const uint16_t* text, uint64_t m, unsigned L,
                 uint32_t* out) {
    Ops::store(group_kernel<Ops, Kind, Cut>(group, text, m, L), out);
}

// Groups wholly inside the range are folded lane by lane into a vector minimum; groups cut by
// first or end go through scalar_best, lane by lane. With 8 lanes, first = 3 and end = 30, two
// chains take lanes 3 to 7 of group 0, then groups 1 and 2 as a pair, then lanes 0 to 5 of group
// 3.
template <class Ops, EditResult Kind, Shortcut Cut>
uint32_t group_smallest(const unsigned char* groups, std::size_t group_bytes, const uint16_t* text,
                        uint64_t m, unsigned L, std::size_t first, std::size_t end) {
    constexpr std::size_t kLanes = Ops::kLanes;
    // Above every score (L + m < lane_score_limit), and a positive value of
    // the lane's signed reading.
    const uint32_t none = static_cast<uint32_t>(lane_score_limit(Ops::kBits) - 1);
    typename Ops::S best = Ops::constant(none);
    uint32_t scalar_best = none;
    uint32_t lanes[kLanes];
    // Rounds down, so the walk starts at the group that holds first even when first is in its
    // middle.
    std::size_t g = first / kLanes;
    if constexpr (Ops::kTwoChains) {
        // Whole groups two at a time, from the first one wholly inside.
        std::size_t whole = (first + kLanes - 1) / kLanes;
        // Runs at most once, and not at all when first is a multiple of kLanes. Both ends are
        // tested for each lane because a short range may also end inside this group.
        for (; g < whole && g * kLanes < end; ++g) {
            Ops::store(group_kernel<Ops, Kind, Cut>(groups + g * group_bytes, text, m, L), lanes);
            for (std::size_t l = 0; l < kLanes; ++l)
                if (g * kLanes + l >= first && g * kLanes + l < end && lanes[l] < scalar_best)
                    scalar_best = lanes[l];
        }
        // Stays at none when no pair fits, so folding it in below changes nothing.
        typename Twice<Ops>::S pair_best = Twice<Ops>::constant(none);
        for (; (g + 2) * kLanes <= end; g += 2)
            pair_best = Twice<Ops>::smin(
                pair_best, pair_kernel<Ops, Kind, Cut>(groups + g * group_bytes, group_bytes, text, m, L));
        // Overwriting best loses nothing, since it still holds only none here.
        best = Ops::smin(pair_best.a, pair_best.b);
    }
    // After the pair loop at most one whole group and one cut group remain; without two chains
    // this loop does all the work from the first group on.
    for (; g * kLanes < end; ++g) {
        const typename Ops::S d = group_kernel<Ops, Kind, Cut>(groups + g * group_bytes, text, m, L);
        const std::size_t lo = g * kLanes;
        // Only a group with every lane in range may enter the vector minimum. Lanes past end may
        // hold no pattern, and their meaningless results could be smaller than the true minimum.
        if (lo >= first && lo + kLanes <= end) {
            best = Ops::smin(best, d);
        } else {
            // A group cut by first or end: only its lanes in between count.
            Ops::store(d, lanes);
            for (std::size_t l = 0; l < kLanes; ++l)
                if (lo + l >= first && lo + l < end && lanes[l] < scalar_best) scalar_best = lanes[l];
        }
    }
    // Reduces the vector minimum to one value and joins it with the cut groups' minimum.
    Ops::store(best, lanes);
    for (std::size_t l = 0; l < kLanes; ++l)
        if (lanes[l] < scalar_best) scalar_best = lanes[l];
    // An empty range would otherwise return none, which looks like an ordinary score; with first =
    // end = 5 a kernel may even have run, but no lane was counted.
    return first < end ? scalar_best : kNoDistance;
}

// Taking the addresses instantiates the three templates in the including unit, so they are
// compiled for that unit's target. The order must match the fields of LaneKernels.
template <class Ops, EditResult Kind, Shortcut Cut>
LaneKernels entries_of() {
    return LaneKernels{&group_units<Ops, Kind, Cut>, &pair_units<Ops, Kind, Cut>,
                       &group_smallest<Ops, Kind, Cut>};
}

// The entries of Lanes<width> for the shortcut and the reading.
template <template <unsigned> class Lanes>
LaneKernels entries_for(unsigned width, Shortcut shortcut, EditResult kind) {
    // Turns the run-time choice into one of twelve instantiations (three widths, two shortcuts,
    // two readings), so it is made once here and not inside the kernels.
    const bool unit = shortcut == Shortcut::Unit;
    const bool lev = kind == EditResult::Levenshtein;
    constexpr EditResult kLev = EditResult::Levenshtein;
    constexpr EditResult kSeq = EditResult::SequenceLevenshtein;
    constexpr Shortcut kUnit = Shortcut::Unit;
    constexpr Shortcut kIndel = Shortcut::Indel;
    switch (width) {
        case 16:
            return lev ? (unit ? entries_of<Lanes<16>, kLev, kUnit>() : entries_of<Lanes<16>, kLev, kIndel>())
                       : (unit ? entries_of<Lanes<16>, kSeq, kUnit>() : entries_of<Lanes<16>, kSeq, kIndel>());
        case 32:
            return lev ? (unit ? entries_of<Lanes<32>, kLev, kUnit>() : entries_of<Lanes<32>, kLev, kIndel>())
                       : (unit ? entries_of<Lanes<32>, kSeq, kUnit>() : entries_of<Lanes<32>, kSeq, kIndel>());
        // Takes 64 and also any width other than 16 or 32, so callers must pass a supported width.
        default:
            return lev ? (unit ? entries_of<Lanes<64>, kLev, kUnit>() : entries_of<Lanes<64>, kLev, kIndel>())
                       : (unit ? entries_of<Lanes<64>, kSeq, kUnit>() : entries_of<Lanes<64>, kSeq, kIndel>());
    }
}

}  // namespace korvanix

#endif
