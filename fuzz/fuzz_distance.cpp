// The distance of every metric (through the metric classes, the factory and
// the free function, and through the memo) on two sequences and two costs.
#include "fuzz.h"

namespace {

// Phaseshift searches grow quickly with the length of dissimilar sequences.
const std::size_t kMaxLength = 40;
const std::size_t kMaxPhaseshiftLength = 10;

struct Outcome {
    bool available = true;
    bool failed = false;  // raised the phaseshift length error
    unsigned int value = 0;
};

// The distance of a metric object; placeholders and the length error are
// recorded, any other error is a fault.
Outcome measure(Distance& metric, const Sequence& a, const Sequence& b) {
    Outcome outcome;
    try {
        outcome.value = metric.distance(a, b);
    } catch (const std::exception& error) {
        if (fuzz::not_yet_available(error)) {
            outcome.available = false;
        } else {
            FUZZ_CHECK(fuzz::is_length_error(error));
            outcome.failed = true;
        }
    }
    return outcome;
}

uint64_t shorter(const Sequence& a, const Sequence& b) {
    return a.length() < b.length() ? a.length() : b.length();
}

void check_metric(const std::string& name, const Sequence& a, const Sequence& b,
                  const std::string& text_a, const std::string& text_b, unsigned int cost_sub,
                  unsigned int cost_indel) {
    boost::shared_ptr<Distance> metric = create_distance_func(name, cost_sub, cost_indel);
    const Outcome ab = measure(*metric, a, b);
    if (!ab.available) return;
    const Outcome ba = measure(*metric, b, a);
    const Outcome aa = measure(*metric, a, a);
    FUZZ_CHECK(!aa.failed && aa.value == 0);

    // The free function measures the same way.
    try {
        const unsigned int direct = distance(text_a, text_b, name, cost_sub, cost_indel);
        FUZZ_CHECK(!ab.failed && direct == ab.value);
    } catch (const std::exception& error) {
        FUZZ_CHECK(ab.failed && fuzz::is_length_error(error));
    }

    // The memo answers as the metric, from memory the second time.
    CacheDistance cache(metric);
    for (int round = 0; round < 2; ++round) {
        const Outcome cached = measure(cache, a, b);
        if (!cached.available) break;
        FUZZ_CHECK(cached.failed == ab.failed && cached.value == ab.value);
    }

    if (name == "phaseshift") {
        FUZZ_CHECK(ab.failed == (a.length() != b.length() && !(a == b)));
        if (ab.failed) return;
        const uint64_t length = a.length();
        FUZZ_CHECK(ab.value <= fuzz::phaseshift_bound(cost_sub, cost_indel, length));
        // Not shifting at all costs the Hamming distance.
        if (static_cast<uint64_t>(cost_sub) * length <= 4294967295u)
            FUZZ_CHECK(ab.value <= HammingDistance::static_distance(a, b, cost_sub));
        return;
    }
    FUZZ_CHECK(!ab.failed && !ba.failed);
    FUZZ_CHECK(ab.value == ba.value);  // symmetric

    // Every cell of an edit table is at most (i + j) x cost_indel, so no sum
    // wraps while (R + C) x cost_indel + cost_sub fits in 32 bits.
    const uint64_t total = a.length() + b.length();
    const uint64_t difference = a.length() - shorter(a, b) + b.length() - shorter(a, b);
    if (name == "hamming") {
        if (static_cast<uint64_t>(cost_sub) * 22 <= 4294967295u) {
            const uint64_t compared = shorter(a, b) < 22 ? shorter(a, b) : 22;
            FUZZ_CHECK(ab.value <= cost_sub * compared);
            if (cost_sub > 0) FUZZ_CHECK(ab.value % cost_sub == 0);
        }
        return;
    }
    const bool no_wrap = total * cost_indel + cost_sub <= 4294967295u;
    if (name == "levenshtein") {
        if (no_wrap) {
            FUZZ_CHECK(ab.value >= difference * cost_indel);
            FUZZ_CHECK(ab.value <= total * cost_indel);
            FUZZ_CHECK(ab.value <= shorter(a, b) * cost_sub + difference * cost_indel);
        }
        return;
    }
    FUZZ_CHECK(ab.value <= static_cast<uint64_t>(shorter(a, b)) * cost_indel ||
               !no_wrap);
    if (no_wrap) {
        const Outcome levenshtein = measure(*create_distance_func("levenshtein", cost_sub, cost_indel), a, b);
        if (levenshtein.available) FUZZ_CHECK(ab.value <= levenshtein.value);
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
    const std::string text_a = fuzz::consume_text(data, kMaxLength);
    // Often the same length, for the phaseshift metric.
    std::string text_b = fuzz::consume_text(data, kMaxLength);
    if (data.ConsumeBool()) text_b.resize(text_a.size(), 'A');
    const Sequence a(text_a);
    const Sequence b(text_b);
    for (const std::string& name : fuzz::metric_names()) {
        if (name == "phaseshift" && (a.length() > kMaxPhaseshiftLength || b.length() > kMaxPhaseshiftLength))
            continue;
        check_metric(name, a, b, text_a, text_b, cost_sub, cost_indel);
    }
    return 0;
}
