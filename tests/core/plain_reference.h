// Plain references for the kernel tests: the whole edit table of two code
// strings (any element type: bytes or base codes), unsigned 32-bit cells,
// every sum wrapping, and the metrics' ways of reading it.
#ifndef KORVANIX_TEST_CORE_PLAIN_REFERENCE_H
#define KORVANIX_TEST_CORE_PLAIN_REFERENCE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plain_reference {

enum class Metric { Hamming, Levenshtein, SequenceLevenshtein };

// Hamming over the common length; the edit metrics on the full table.
template <class Codes>
uint32_t distance(Metric metric, const Codes& b, const Codes& r, uint32_t s, uint32_t g) {
    if (metric == Metric::Hamming) {
        uint32_t d = 0;
        for (std::size_t i = 0; i < b.size() && i < r.size(); ++i) d += b[i] == r[i] ? 0u : s;
        return d;
    }
    const std::size_t L = b.size(), m = r.size(), w = m + 1;
    std::vector<uint32_t> t((L + 1) * w);
    for (std::size_t i = 0; i <= L; ++i) t[i * w] = static_cast<uint32_t>(i) * g;
    for (std::size_t j = 0; j < w; ++j) t[j] = static_cast<uint32_t>(j) * g;
    for (std::size_t i = 1; i <= L; ++i)
        for (std::size_t j = 1; j < w; ++j)
            t[i * w + j] = std::min({t[(i - 1) * w + j] + g, t[i * w + j - 1] + g,
                                     t[(i - 1) * w + j - 1] + (b[i - 1] == r[j - 1] ? 0u : s)});
    uint32_t v = t[L * w + m];
    if (metric == Metric::SequenceLevenshtein) {
        for (std::size_t i = 0; i <= L; ++i) v = std::min(v, t[i * w + m]);
        for (std::size_t j = 0; j <= m; ++j) v = std::min(v, t[L * w + j]);
    }
    return v;
}

}  // namespace plain_reference

#endif
