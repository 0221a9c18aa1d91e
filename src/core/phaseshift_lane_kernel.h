// The lane kernel of phaseshift_lanes.h over an operation set of 64-bit
// lanes. Included by lanes.cpp, and by lanes_avx2.cpp inside its AVX2 target
// region (its one template takes the target there; everything it calls
// besides the operation set is included before the region).
#ifndef KORVANIX_CORE_PHASESHIFT_LANE_KERNEL_H
#define KORVANIX_CORE_PHASESHIFT_LANE_KERNEL_H

#include <cstdint>

#include "../sequence/bits.h"
#include "phaseshift_lanes.h"

namespace korvanix {

// LanesSse2<64> or LanesAvx2<64>.
template <class Lanes>
void phaseshift_lanes_minimum(const PhaseshiftLaneJob& job, uint64_t* out) {
    using V = typename Lanes::V;
    const V low = Lanes::constant(kGroupLow);
    const auto differing = [&](V x) {
        return Lanes::band(Lanes::bor(Lanes::bor(x, Lanes::template srli<1>(x)),
                                      Lanes::template srli<2>(x)),
                           low);
    };
    const V fw = Lanes::constant(job.first_word);
    const V sw = Lanes::words(job.words);
    // No shift: f_i against s_i.
    V best = Lanes::smin(Lanes::constant(job.start),
                         Lanes::times(Lanes::group_count(differing(Lanes::bxor(fw, sw))),
                                      job.cost_sub));
    for (uint64_t shift = 1; shift <= job.length; ++shift) {
        // A shift cost that reaches the start reaches every lane's smallest;
        // below it, it is below 2^31 and the lanes compare it.
        if (job.shift_costs[shift] >= job.start) break;
        const V shift_cost = Lanes::constant(job.shift_costs[shift]);
        if (!Lanes::any_below(shift_cost, best)) break;
        const V live = Lanes::constant(job.live[shift]);
        // shift bases put in front: f_t against s_{shift+t}.
        const V put_diff =
            Lanes::band(differing(Lanes::bxor(fw, Lanes::srl(sw, bit_offset(shift)))), live);
        const V put = Lanes::add(
            Lanes::add(shift_cost, Lanes::words(job.costs + shift * kPhaseshiftLanes)),
            Lanes::times(Lanes::group_count(put_diff), job.cost_sub));
        best = Lanes::smin(best, put);
        // shift bases dropped: f_{shift+t} against s_t.
        const V dropped_diff = Lanes::band(
            differing(Lanes::bxor(Lanes::constant(job.first_shifted[shift]), sw)), live);
        const V dropped =
            Lanes::add(shift_cost, Lanes::times(Lanes::group_count(dropped_diff), job.cost_sub));
        best = Lanes::smin(best, dropped);
    }
    Lanes::store_words(best, out);
}

}  // namespace korvanix

#endif
