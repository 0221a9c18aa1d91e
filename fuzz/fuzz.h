// What the fuzz targets share: an embedded R (Rcpp's errors need one to
// record their stack trace), the invariant check, and the decoding of the
// fuzzer's bytes into texts, sequences and costs.
#ifndef KORVANIX_FUZZ_H
#define KORVANIX_FUZZ_H

#include <Korvanix.h>
#include <RInside.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

// A broken invariant is a crash for the fuzzer, which then keeps the input.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, \
                         #condition);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

namespace fuzz {

// One R for the whole run, started before the first input and never stopped.
inline void start_r() {
    static RInside* const r = new RInside();
    r->parseEvalQ("suppressMessages(library(Rcpp))");
}

inline const std::vector<std::string>& metric_names() {
    static const std::vector<std::string> names = {"hamming", "levenshtein", "seqlev",
                                                   "phaseshift"};
    return names;
}

// True for the answer of an operation that is not built yet; its metric is
// then skipped, so every metric is fuzzed as soon as it exists.
inline bool not_yet_available(const std::exception& error) {
    return std::string(error.what()).find("not yet available") != std::string::npos;
}

inline bool is_length_error(const std::exception& error) {
    return std::string(error.what()) == "Lengths of both sequences need to be equal.";
}

// A text of at most max_length bytes: mostly letters of the code table (so
// that the fuzzer reaches the metrics' logic), sometimes any bytes at all.
inline std::string consume_text(FuzzedDataProvider& data, std::size_t max_length) {
    const bool raw = data.ConsumeIntegralInRange<int>(0, 7) == 0;
    std::string text = data.ConsumeRandomLengthString(max_length);
    if (!raw) {
        static const char letters[] = "ACGTNX";
        for (char& c : text) c = letters[static_cast<unsigned char>(c) % 6];
    }
    return text;
}

// A cost: small values mostly, any 32-bit value sometimes (to reach the wrap).
inline unsigned int consume_cost(FuzzedDataProvider& data) {
    if (data.ConsumeBool()) return data.ConsumeIntegral<uint32_t>();
    return data.ConsumeIntegralInRange<uint32_t>(0, 4);
}

// The smallest of cost_sub x L and cost_indel x L, reduced to 32 bits: no
// phaseshift result with limit 4294967295 exceeds it.
inline unsigned int phaseshift_bound(unsigned int cost_sub, unsigned int cost_indel,
                                     uint64_t length) {
    const uint64_t by_sub = static_cast<uint64_t>(cost_sub) * length;
    const uint64_t by_indel = static_cast<uint64_t>(cost_indel) * length;
    return static_cast<unsigned int>(by_sub < by_indel ? by_sub : by_indel);
}

// The sequence whose codes are the first seq_length codes of a member as the
// edit metrics' set operations read it: at(0) .. at(seq_length - 1) of the
// member, whatever its own length.
inline Sequence read_as(const Sequence& member, uint64_t seq_length) {
    if (seq_length >= 22) return Sequence(member.value(), seq_length);
    const uint64_t mask = seq_length == 0 ? 0 : (~uint64_t(0) >> (64 - 3 * seq_length));
    return Sequence(member.value() & mask, seq_length);
}

}  // namespace fuzz

#endif
