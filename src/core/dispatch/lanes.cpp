// The portable and SSE2 lane kernels, and the choice among the instruction
// sets.
#include "../edit/lane_kernels.h"

#include "../edit/lane_entries.h"
#include "../phaseshift/phaseshift_lane_kernel.h"
#include "../simd/simd_lanes_portable.h"
#include "../simd/simd_lanes_sse2.h"

namespace korvanix {

LaneKernels lane_kernels(InstructionSet set, unsigned width, Shortcut shortcut, EditResult kind) {
#if defined(__x86_64__) && defined(__GNUC__)
    // lanes_avx2.cpp defines this function under the same macro condition, so the two guards must
    // stay identical or linking fails.
    if (set == InstructionSet::Avx2) return avx2_lane_kernels(width, shortcut, kind);
#endif
#if defined(__SSE2__)
    // Testing for anything but Portable also catches an Avx2 request in a build where the branch
    // above is compiled out.
    if (set != InstructionSet::Portable) return entries_for<LanesSse2>(width, shortcut, kind);
#endif
    (void)set;
    return entries_for<LanesPortable>(width, shortcut, kind);
}

PhaseshiftKernels phaseshift_kernels(InstructionSet set) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (set == InstructionSet::Avx2) return avx2_phaseshift_kernels();
#endif
#if defined(__SSE2__)
    if (set != InstructionSet::Portable)
        return {&phaseshift_lanes_minimum<LanesSse2<64>>, &phaseshift_firsts_minimum<LanesSse2<64>>};
#endif
    (void)set;
    // Unlike lane_kernels, this has no portable kernels to give: both pointers are null, so a
    // caller must test them before calling.
    return {nullptr, nullptr};
}

}  // namespace korvanix
