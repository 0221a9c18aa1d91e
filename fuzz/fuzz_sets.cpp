// The set operations of every metric and of the memo on small sets: each
// must agree with the metric's own distance over the members and pairs, as
// the edit metrics read members through seq_length and the others ignore it,
// errors included (the first pair on the walk that raises decides).
#include "fuzz.h"

#include <algorithm>

namespace {

const std::size_t kMaxMembers = 6;
const std::size_t kMaxLength = 30;
const uint64_t kMaxSeqLength = 40;
const unsigned int kNone = 4294967295u;

// What a walk over the measured pairs in order should answer: the smallest
// distance, or the first error on the way.
struct Walk {
    fuzz::Outcome result;
    void add(const fuzz::Outcome& d) {
        if (result.failed()) return;
        if (d.failed()) {
            result = d;
        } else if (d.value < result.value) {
            result.value = d.value;
        }
    }
};

void check_sets(Distance& metric, Distance& reference, bool reads_seq_length,
                const std::vector<Sequence>& set, const Sequence& candidate, uint64_t seq_length,
                unsigned int required) {
    // The members as the operations measure them.
    std::vector<Sequence> read;
    for (const Sequence& member : set)
        read.push_back(reads_seq_length ? fuzz::read_as(member, seq_length) : member);
    auto measure = [&](const Sequence& a, const Sequence& b) {
        return fuzz::attempt([&] { return reference.distance(a, b); });
    };

    Walk nearest;
    nearest.result.value = kNone;
    // is_seq_insertable stops at the first member below required_distance.
    fuzz::Outcome insertable;
    insertable.value = 1;
    bool decided = false;
    for (const Sequence& member : read) {
        const fuzz::Outcome d = measure(member, candidate);
        nearest.add(d);
        if (!decided && (d.failed() || d.value < required)) {
            insertable = d;
            if (!d.failed()) insertable.value = 0;
            decided = true;
        }
    }
    FUZZ_CHECK(fuzz::attempt([&] {
                   return metric.min_seq_distance(set, candidate, seq_length);
               }) == nearest.result);
    FUZZ_CHECK(fuzz::attempt([&] {
                   return metric.is_seq_insertable(set, candidate, seq_length, required);
               }) == insertable);

    Walk closest;
    closest.result.value = kNone;
    for (std::size_t i = 0; i + 1 < read.size(); ++i)
        for (std::size_t j = i + 1; j < read.size(); ++j) closest.add(measure(read[i], read[j]));
    FUZZ_CHECK(fuzz::attempt([&] { return metric.min_set_distance(set, seq_length); }) ==
               closest.result);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::start_r();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const unsigned int cost_sub = fuzz::consume_cost(data);
    const unsigned int cost_indel = fuzz::consume_cost(data);
    const uint64_t seq_length = data.ConsumeIntegralInRange<uint64_t>(0, kMaxSeqLength);
    const unsigned int required = data.ConsumeBool()
                                      ? data.ConsumeIntegralInRange<unsigned int>(0, 8)
                                      : data.ConsumeIntegral<unsigned int>();
    const bool same_length = data.ConsumeBool();  // gives the phaseshift metric work
    const Sequence candidate(fuzz::consume_text(data, kMaxLength));
    const std::size_t members = data.ConsumeIntegralInRange<std::size_t>(0, kMaxMembers);
    std::vector<Sequence> set;
    for (std::size_t i = 0; i < members; ++i) {
        std::string text = fuzz::consume_text(data, kMaxLength);
        if (same_length) text.resize(candidate.length(), 'A');
        set.push_back(Sequence(text));
    }

    uint64_t longest = candidate.length();
    for (const Sequence& member : set) longest = std::max(longest, member.length());
    for (const std::string& name : fuzz::metric_names()) {
        // Searches whose sums wrap are left to the distance targets.
        if (name == "phaseshift" && fuzz::phaseshift_sums_may_wrap(cost_sub, cost_indel, longest))
            continue;
        const bool edit = name == "levenshtein" || name == "seqlev";
        boost::shared_ptr<Distance> metric = create_distance_func(name, cost_sub, cost_indel);
        check_sets(*metric, *metric, edit, set, candidate, seq_length, required);
        // The memo measures whole members through the wrapped metric.
        CacheDistance cache(metric);
        check_sets(cache, *metric, false, set, candidate, seq_length, required);
    }
    return 0;
}
