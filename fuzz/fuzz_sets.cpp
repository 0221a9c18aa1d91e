// The set operations of every metric and of the memo on small sets: each
// must agree with the metric's own distance over the members and pairs, as
// the edit metrics read members through seq_length and the others ignore it.
#include "fuzz.h"

namespace {

const std::size_t kMaxMembers = 6;
const std::size_t kMaxLength = 30;
const std::size_t kMaxPhaseshiftLength = 8;
const uint64_t kMaxSeqLength = 40;
const unsigned int kNone = 4294967295u;

struct Placeholder {};

// Runs an operation; a placeholder's answer becomes Placeholder, the length
// error becomes false, any other error is a fault.
template <typename Operation>
bool attempt(Operation operation) {
    try {
        operation();
        return true;
    } catch (const std::exception& error) {
        if (fuzz::not_yet_available(error)) throw Placeholder();
        FUZZ_CHECK(fuzz::is_length_error(error));
        return false;
    }
}

void check_sets(const std::string& name, Distance& metric, Distance& reference,
                bool reads_seq_length, const std::vector<Sequence>& set,
                const Sequence& candidate, uint64_t seq_length, unsigned int required) {
    const bool phaseshift = name == "phaseshift";
    // The members as the operations measure them.
    std::vector<Sequence> read;
    for (const Sequence& member : set)
        read.push_back(reads_seq_length ? fuzz::read_as(member, seq_length) : member);

    bool mismatched = false;  // some member that the phaseshift metric cannot measure
    unsigned int expected_seq = kNone;
    for (const Sequence& member : read) {
        unsigned int d = 0;
        if (!attempt([&] { d = reference.distance(member, candidate); })) {
            mismatched = true;
            continue;
        }
        if (d < expected_seq) expected_seq = d;
    }
    unsigned int got_seq = 0;
    const bool seq_ok = attempt([&] { got_seq = metric.min_seq_distance(set, candidate, seq_length); });
    FUZZ_CHECK(seq_ok == !mismatched);
    if (seq_ok) FUZZ_CHECK(got_seq == expected_seq);

    bool pair_mismatched = false;
    unsigned int expected_set = kNone;
    for (std::size_t i = 0; i + 1 < read.size(); ++i) {
        for (std::size_t j = i + 1; j < read.size(); ++j) {
            unsigned int d = 0;
            if (!attempt([&] { d = reference.distance(read[i], read[j]); })) {
                pair_mismatched = true;
                continue;
            }
            if (d < expected_set) expected_set = d;
        }
    }
    unsigned int got_set = 0;
    const bool set_ok = attempt([&] { got_set = metric.min_set_distance(set, seq_length); });
    FUZZ_CHECK(set_ok == !pair_mismatched);
    if (set_ok) FUZZ_CHECK(got_set == expected_set);

    bool insertable = false;
    const bool insert_ok = attempt(
        [&] { insertable = metric.is_seq_insertable(set, candidate, seq_length, required); });
    if (!insert_ok) {
        FUZZ_CHECK(mismatched);
        return;
    }
    if (!seq_ok) return;  // the walk stopped before the member it cannot measure
    if (set.empty()) FUZZ_CHECK(insertable);
    if (phaseshift) {
        // The limited search may stop at the limit with a smaller total at
        // hand, never below the limit when the distance reaches it.
        if (expected_seq >= required) FUZZ_CHECK(insertable);
    } else {
        FUZZ_CHECK(insertable == (expected_seq >= required));
    }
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
    bool short_enough = candidate.length() <= kMaxPhaseshiftLength;
    for (std::size_t i = 0; i < members; ++i) {
        std::string text = fuzz::consume_text(data, kMaxLength);
        if (same_length) text.resize(candidate.length(), 'A');
        set.push_back(Sequence(text));
        short_enough = short_enough && text.size() <= kMaxPhaseshiftLength;
    }

    for (const std::string& name : fuzz::metric_names()) {
        if (name == "phaseshift" && !short_enough) continue;
        const bool edit = name == "levenshtein" || name == "seqlev";
        boost::shared_ptr<Distance> metric = create_distance_func(name, cost_sub, cost_indel);
        try {
            check_sets(name, *metric, *metric, edit, set, candidate, seq_length, required);
            // The memo measures whole members through the wrapped metric.
            CacheDistance cache(metric);
            check_sets(name, cache, *metric, false, set, candidate, seq_length, required);
        } catch (const Placeholder&) {
        }
    }
    return 0;
}
