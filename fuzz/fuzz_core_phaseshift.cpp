// The phaseshift kernels of the R-free core: the closed form from the packed
// words against the one from the codes; the search on Sequence states
// against the search on whole states; and the limited distance (closed form
// where no sum wraps, the search elsewhere) against the plain search step by
// step (fuzz_core.h), any limit, costs that wrap included.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <Korvanix/Demultiplexer.h>

#include "../src/core/common/errors.h"
#include "../src/core/common/no_distance.h"
#include "../src/core/phaseshift/phaseshift.h"
#include "fuzz_core.h"

namespace {

// Both sequences of one length: parsed texts (N and X included), or any
// words of a length up to 40.
std::pair<Sequence, Sequence> consume_pair(FuzzedDataProvider& data) {
    if (data.ConsumeBool()) {
        const uint64_t length = data.ConsumeIntegralInRange<uint64_t>(0, 40);
        const uint64_t a = data.ConsumeIntegral<uint64_t>();
        const uint64_t b = data.ConsumeIntegral<uint64_t>();
        return {Sequence(a, length), Sequence(b, length)};
    }
    const std::string a = fuzz::consume_text(data, 24);
    std::string b = fuzz::consume_text(data, 24);
    b.resize(a.size(), 'A');
    return {Sequence(a), Sequence(b)};
}

unsigned int consume_limit(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return korvanix::kNoDistance;
        case 1: return data.ConsumeIntegral<uint32_t>();
        default: return data.ConsumeIntegralInRange<uint32_t>(0, 40);
    }
}

bool is_work_limit(const korvanix::Error& error) {
    return std::string(error.what()) == korvanix::kPhaseshiftWorkError;
}

// Whether a word holds bits past the positions of its length. The search on
// Sequence states then compares and orders those bits too (Sequence's == and
// <), and the bases dropped bring them into view; whole states hold the
// bases themselves, so the two forms agree only on words without them.
bool bits_past_length(const Sequence& sequence) {
    const uint64_t length = sequence.length();
    return length <= 21 && (sequence.value() >> (3 * length)) != 0;
}

// The search of both state forms where the Sequence form is the one taken
// (at most 10 bases, no shift cost wraps): the same value, or both give up.
void check_state_forms(const Sequence& first, const Sequence& second, unsigned int limit,
                       unsigned int s, unsigned int g) {
    const uint64_t length = first.length();
    if (length > 10 || first == second || bits_past_length(first) || bits_past_length(second))
        return;
    const unsigned int bound = fuzz::phaseshift_bound(s, g, length);
    if (bound == 0 || uint64_t(bound) + g > uint64_t(korvanix::kNoDistance) + 1) return;
    unsigned int packed = 0, whole = 0;
    bool packed_gave_up = false, whole_gave_up = false;
    try {
        packed = korvanix::phaseshift_search(first, second, limit, s, g, bound);
    } catch (const korvanix::Error& error) {
        FUZZ_CHECK(is_work_limit(error));
        packed_gave_up = true;
    }
    try {
        whole = korvanix::phaseshift_search_whole(first, second, limit, s, g, bound);
    } catch (const korvanix::Error& error) {
        FUZZ_CHECK(is_work_limit(error));
        whole_gave_up = true;
    }
    FUZZ_CHECK(packed_gave_up == whole_gave_up);
    if (!packed_gave_up) FUZZ_CHECK(packed == whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const unsigned int s = fuzz::consume_cost(data);
    const unsigned int g = fuzz::consume_cost(data);
    const unsigned int limit = consume_limit(data);
    const std::pair<Sequence, Sequence> pair = consume_pair(data);
    const Sequence& first = pair.first;
    const Sequence& second = pair.second;
    const uint64_t length = first.length();
    if (std::getenv("FUZZ_VERBOSE"))
        std::fprintf(stderr, "cost_sub %u cost_indel %u limit %u length %llu words %llx %llx\n",
                     s, g, limit, static_cast<unsigned long long>(length),
                     static_cast<unsigned long long>(first.value()),
                     static_cast<unsigned long long>(second.value()));

    // Two ways of one minimum, for every number of shifts allowed.
    const uint64_t max_shifts =
        data.ConsumeBool() ? ~uint64_t(0) : data.ConsumeIntegralInRange<uint64_t>(0, 50);
    FUZZ_CHECK(korvanix::phaseshift_closed_form(first, second, s, g, max_shifts) ==
               korvanix::phaseshift_closed_form_codes(first, second, s, g, max_shifts));

    // Searches whose sums wrap may run up to the work limit, four times
    // here: only on the shortest pairs.
    if (fuzz::phaseshift_sums_may_wrap(s, g, length) && length > 4) return 0;
    // Where no sum wraps, the searches reach at most value / cost_indel
    // shifts deep, with up to five successors a state: only shallow ones
    // run here (the closed form answers the others in the library).
    if (!fuzz::phaseshift_sums_may_wrap(s, g, length) && g != 0 && length < (uint64_t(1) << 32)) {
        const uint64_t closed =
            korvanix::phaseshift_closed_form(first, second, s, g, ~uint64_t(0));
        if (std::min<uint64_t>(closed, fuzz::phaseshift_bound(s, g, length)) / g > 4) return 0;
    }
    check_state_forms(first, second, limit, s, g);

    unsigned int limited = 0;
    try {
        limited = korvanix::phaseshift_limited(first, second, limit, s, g);
    } catch (const korvanix::Error& error) {
        // Only a search whose sums wrap may give up.
        FUZZ_CHECK(is_work_limit(error));
        FUZZ_CHECK(fuzz::phaseshift_sums_may_wrap(s, g, length));
        return 0;
    }
    if (length <= 10) {
        // Where shift costs wrap, the library holds whole states, which keep
        // the bases and not the bits past the length: the step-by-step search
        // on Sequence values is the reference there only for words without
        // such bits.
        const bool hidden_bits = bits_past_length(first) || bits_past_length(second);
        if (hidden_bits && fuzz::phaseshift_sums_may_wrap(s, g, length)) return 0;
        FUZZ_CHECK(limited == fuzz::reference_phaseshift(first, second, limit, s, g));
    } else if (!(first == second)) {
        // Longer states no longer fit a Sequence: the search on whole states
        // is the reference there, unless it gives up (it may, on long pairs,
        // where the closed form answers).
        const unsigned int bound = fuzz::phaseshift_bound(s, g, length);
        if (bound == 0) return 0;
        try {
            FUZZ_CHECK(limited ==
                       korvanix::phaseshift_search_whole(first, second, limit, s, g, bound));
        } catch (const korvanix::Error& error) {
            FUZZ_CHECK(is_work_limit(error));
        }
    }
    return 0;
}
