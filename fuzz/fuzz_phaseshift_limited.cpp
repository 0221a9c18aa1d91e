// The limited phaseshift search against the full one: below the limit it
// finds the distance (or stops at the limit itself), and it never answers
// below the limit when the distance reaches it; on short pairs both match
// the search carried out step by step.
#include "../src/core/common/no_distance.h"
#include "../src/core/phaseshift/phaseshift.h"
#include "fuzz_core.h"

namespace {

const std::size_t kMaxLength = 40;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const unsigned int cost_sub = fuzz::consume_cost(data);
    const unsigned int cost_indel = fuzz::consume_cost(data);
    const unsigned int limit = data.ConsumeBool() ? data.ConsumeIntegralInRange<unsigned int>(0, 12)
                                                  : data.ConsumeIntegral<unsigned int>();
    const std::string text_a = fuzz::consume_text(data, kMaxLength);
    std::string text_b = fuzz::consume_text(data, kMaxLength);
    if (data.ConsumeIntegralInRange<int>(0, 7) != 0) text_b.resize(text_a.size(), 'A');
    const Sequence a(text_a);
    const Sequence b(text_b);
    if (!fuzz::phaseshift_affordable(cost_sub, cost_indel, a.length())) return 0;

    unsigned int limited = 0;
    try {
        limited = korvanix::phaseshift_limited(a, b, limit, cost_sub, cost_indel);
    } catch (const std::exception& error) {
        if (fuzz::is_work_limit_error(error.what())) {
            FUZZ_CHECK(fuzz::phaseshift_sums_may_wrap(cost_sub, cost_indel, a.length()));
            return 0;
        }
        FUZZ_CHECK(fuzz::is_length_error(error.what()));
        FUZZ_CHECK(a.length() != b.length() && !(a == b));
        return 0;
    }
    FUZZ_CHECK(a.length() == b.length() || a == b);
    // The limited search ran without hitting the work limit; the full one may
    // still hit it where sums wrap.
    unsigned int full = 0;
    try {
        full = korvanix::phaseshift_limited(a, b, korvanix::kNoDistance, cost_sub, cost_indel);
    } catch (const std::exception& error) {
        FUZZ_CHECK(fuzz::is_work_limit_error(error.what()) &&
                   fuzz::phaseshift_sums_may_wrap(cost_sub, cost_indel, a.length()));
        return 0;
    }
    FUZZ_CHECK(full == korvanix::phaseshift_limited(a, b, korvanix::kNoDistance, cost_sub,
                                                     cost_indel));
    const unsigned int bound = fuzz::phaseshift_bound(cost_sub, cost_indel, a.length());
    FUZZ_CHECK(full <= bound);
    if (full >= limit) {
        FUZZ_CHECK(limited >= limit);
    } else if (!fuzz::phaseshift_sums_may_wrap(cost_sub, cost_indel, a.length())) {
        // Where sums wrap, a total below the limit may lie behind states
        // beyond it, which only the full search visits.
        FUZZ_CHECK(limited == full || limited == limit);
    }
    FUZZ_CHECK(limited <= (limit > bound ? limit : bound));
    if (limit == 0) FUZZ_CHECK(limited == 0);
    // Short pairs: every shortcut must give what the search step by step gives.
    if (a.length() <= 6) {
        FUZZ_CHECK(full == fuzz::reference_phaseshift(a, b, 4294967295u, cost_sub, cost_indel));
        FUZZ_CHECK(limited == fuzz::reference_phaseshift(a, b, limit, cost_sub, cost_indel));
    }
    return 0;
}
