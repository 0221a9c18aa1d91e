// The distance of every metric (through the metric classes, the factory and
// the free function, and through the memo) on two sequences and two costs.
#include "fuzz.h"

namespace {

// Over 64, so that the bit-parallel shortcuts of the edit metrics need more
// than one word.
const std::size_t kMaxLength = 80;

fuzz::Outcome measure(Distance& metric, const Sequence& a, const Sequence& b) {
    return fuzz::attempt([&] { return metric.distance(a, b); });
}

uint64_t shorter(const Sequence& a, const Sequence& b) {
    return a.length() < b.length() ? a.length() : b.length();
}

void check_metric(const std::string& name, const Sequence& a, const Sequence& b,
                  const std::string& text_a, const std::string& text_b, unsigned int cost_sub,
                  unsigned int cost_indel) {
    boost::shared_ptr<Distance> metric = create_distance_func(name, cost_sub, cost_indel);
    const fuzz::Outcome ab = measure(*metric, a, b);
    const fuzz::Outcome aa = measure(*metric, a, a);
    FUZZ_CHECK(!aa.failed() && aa.value == 0);

    // A phaseshift search whose sums wrap may run up to its work limit, which
    // is slow here: such pairs are measured once.
    const bool measure_once =
        name == "phaseshift" && fuzz::phaseshift_sums_may_wrap(cost_sub, cost_indel, a.length());
    if (!measure_once) {
        // The free function measures the same way.
        const fuzz::Outcome direct =
            fuzz::attempt([&] { return distance(text_a, text_b, name, cost_sub, cost_indel); });
        FUZZ_CHECK(direct == ab);

        // The memo answers as the metric, from memory the second time.
        CacheDistance cache(metric);
        for (int round = 0; round < 2; ++round) FUZZ_CHECK(measure(cache, a, b) == ab);
    }

    if (name == "phaseshift") {
        const uint64_t length = a.length();
        const bool mismatched = a.length() != b.length() && !(a == b);
        FUZZ_CHECK(fuzz::is_length_error(ab.error) == mismatched);
        if (ab.failed()) {
            // Only a search whose sums wrap may run into the work limit.
            FUZZ_CHECK(mismatched || fuzz::phaseshift_sums_may_wrap(cost_sub, cost_indel, length));
            return;
        }
        FUZZ_CHECK(ab.value <= fuzz::phaseshift_bound(cost_sub, cost_indel, length));
        // Not shifting at all costs the Hamming distance.
        if (static_cast<uint64_t>(cost_sub) * length <= 4294967295u)
            FUZZ_CHECK(ab.value <= HammingDistance::static_distance(a, b, cost_sub));
        return;
    }
    const fuzz::Outcome ba = measure(*metric, b, a);
    FUZZ_CHECK(!ab.failed() && !ba.failed());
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
    FUZZ_CHECK(ab.value == fuzz::reference_edit(a, b, cost_sub, cost_indel, name == "seqlev"));
    const bool no_wrap = total * cost_indel + cost_sub <= 4294967295u;
    if (name == "levenshtein") {
        if (no_wrap) {
            FUZZ_CHECK(ab.value >= difference * cost_indel);
            FUZZ_CHECK(ab.value <= total * cost_indel);
            FUZZ_CHECK(ab.value <= shorter(a, b) * cost_sub + difference * cost_indel);
        }
        return;
    }
    if (no_wrap) {
        FUZZ_CHECK(ab.value <= shorter(a, b) * cost_indel);
        LevenshteinDistance levenshtein(cost_sub, cost_indel);
        FUZZ_CHECK(ab.value <= levenshtein.distance(a, b));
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
        if (name == "phaseshift" && !fuzz::phaseshift_affordable(cost_sub, cost_indel, a.length()))
            continue;
        check_metric(name, a, b, text_a, text_b, cost_sub, cost_indel);
    }
    // A memo without a metric answers equal sequences and raises otherwise.
    CacheDistance empty((boost::shared_ptr<Distance>()));
    try {
        FUZZ_CHECK(empty.distance(a, b) == 0 && a == b);
    } catch (const std::exception& error) {
        FUZZ_CHECK(std::string(error.what()) == "CacheDistance wraps no metric." && !(a == b));
    }
    return 0;
}
