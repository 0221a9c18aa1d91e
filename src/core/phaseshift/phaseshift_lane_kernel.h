// The lane kernels of phaseshift_lanes.h over an operation set of 64-bit
// lanes. Included by lanes.cpp, and by lanes_avx2.cpp inside its AVX2 target
// region (its templates take the target there; everything they call besides
// the operation set is included before the region).
#ifndef KORVANIX_CORE_PHASESHIFT_LANE_KERNEL_H
#define KORVANIX_CORE_PHASESHIFT_LANE_KERNEL_H

#include <cstdint>

#include "../../sequence/bits.h"
#include "phaseshift_lanes.h"

namespace korvanix {

// The loop of first_points_minimum (phaseshift.h) in lanes. `at` gives the
// words in lanes, one first and one second sequence per lane: first() and
// second(), and for s shifts first_shifted(s) (the first word shifted down by
// s positions), second_shifted(s) and unreal_costs(s) (cs times the N/X codes
// among the second's first s positions).
template <class Lanes, class Operands>
void phaseshift_lanes_run(const Operands& at, const uint64_t* live_masks,
                          const uint64_t* shift_costs, uint64_t length, uint64_t cost_sub,
                          uint64_t start, uint64_t* out) {
    using V = typename Lanes::V;
    const V low = Lanes::constant(kGroupLow);
    const auto differing = [&](V x) {
        return Lanes::band(Lanes::bor(Lanes::bor(x, Lanes::template srli<1>(x)),
                                      Lanes::template srli<2>(x)),
                           low);
    };
    const V fw = at.first();
    const V sw = at.second();
    // No shift: f_i against s_i.
    V best = Lanes::smin(Lanes::constant(start),
                         Lanes::times(Lanes::group_count(differing(Lanes::bxor(fw, sw))), cost_sub));
    for (uint64_t shift = 1; shift <= length; ++shift) {
        // A shift cost that reaches the start reaches every lane's smallest;
        // below it, it is below 2^31 and the lanes compare it.
        if (shift_costs[shift] >= start) break;
        const V shift_cost = Lanes::constant(shift_costs[shift]);
        if (!Lanes::any_below(shift_cost, best)) break;
        const V live = Lanes::constant(live_masks[shift]);
        // shift bases put in front: f_t against s_{shift+t}.
        const V put_diff = Lanes::band(differing(Lanes::bxor(fw, at.second_shifted(shift))), live);
        const V put = Lanes::add(Lanes::add(shift_cost, at.unreal_costs(shift)),
                                 Lanes::times(Lanes::group_count(put_diff), cost_sub));
        best = Lanes::smin(best, put);
        // shift bases dropped: f_{shift+t} against s_t.
        const V dropped_diff =
            Lanes::band(differing(Lanes::bxor(at.first_shifted(shift), sw)), live);
        const V dropped =
            Lanes::add(shift_cost, Lanes::times(Lanes::group_count(dropped_diff), cost_sub));
        best = Lanes::smin(best, dropped);
    }
    Lanes::store_words(best, out);
}

// One first sequence against four second ones.
template <class Lanes>
struct PhaseshiftSecondsInLanes {
    using V = typename Lanes::V;
    const PhaseshiftLaneJob& job;
    V sw;
    V first() const { return Lanes::constant(job.first_word); }
    V second() const { return sw; }
    V first_shifted(uint64_t s) const { return Lanes::constant(job.first_shifted[s]); }
    V second_shifted(uint64_t s) const { return Lanes::srl(sw, bit_offset(s)); }
    V unreal_costs(uint64_t s) const { return Lanes::words(job.costs + s * kPhaseshiftLanes); }
};

// Four first sequences against one second one.
template <class Lanes>
struct PhaseshiftFirstsInLanes {
    using V = typename Lanes::V;
    const PhaseshiftFirstsJob& job;
    V fw;
    V first() const { return fw; }
    V second() const { return Lanes::constant(job.second_word); }
    V first_shifted(uint64_t s) const { return Lanes::srl(fw, bit_offset(s)); }
    V second_shifted(uint64_t s) const { return Lanes::constant(shr(job.second_word, bit_offset(s))); }
    V unreal_costs(uint64_t s) const { return Lanes::constant(job.second_costs[s]); }
};

// LanesSse2<64> or LanesAvx2<64>.
template <class Lanes>
void phaseshift_lanes_minimum(const PhaseshiftLaneJob& job, uint64_t* out) {
    const PhaseshiftSecondsInLanes<Lanes> at{job, Lanes::words(job.words)};
    phaseshift_lanes_run<Lanes>(at, job.live, job.shift_costs, job.length, job.cost_sub, job.start,
                                out);
}

template <class Lanes>
void phaseshift_firsts_minimum(const PhaseshiftFirstsJob& job, uint64_t* out) {
    const PhaseshiftFirstsInLanes<Lanes> at{job, Lanes::words(job.words)};
    phaseshift_lanes_run<Lanes>(at, job.live, job.shift_costs, job.length, job.cost_sub, job.start,
                                out);
}

}  // namespace korvanix

#endif
