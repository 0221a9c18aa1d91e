// What the phaseshift tests share: random inputs (sequences mostly of real
// bases, sequences near another, costs some of whose sums wrap) and the
// message of the error a call raises.
#ifndef KORVANIX_TEST_PHASESHIFT_RANDOM_H
#define KORVANIX_TEST_PHASESHIFT_RANDOM_H

#include <Korvanix/Sequence.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "error_of.h"

namespace phaseshift_test {

const std::vector<unsigned int> kReal = {0, 1, 6, 7};

inline Sequence from_codes(const std::vector<unsigned int>& codes) {
    uint64_t word = 0;
    for (std::size_t i = codes.size(); i-- > 0;) word = (word << 3) | codes[i];
    return Sequence(word, codes.size());
}

inline std::vector<unsigned int> codes_of(const Sequence& s) {
    std::vector<unsigned int> codes;
    for (uint64_t i = 0; i < s.length(); ++i) codes.push_back(s.at(i));
    return codes;
}

struct Random {
    std::mt19937_64 engine;
    explicit Random(uint64_t seed) : engine(seed) {}
    uint64_t below(uint64_t n) { return engine() % n; }
    // Mostly A, G, C, T; one code in five from N and X (2 .. 5).
    Sequence sequence(std::size_t length, bool unreal = true) {
        std::vector<unsigned int> codes;
        for (std::size_t i = 0; i < length; ++i)
            codes.push_back(unreal && below(5) == 0 ? 2 + unsigned(below(4)) : kReal[below(4)]);
        return from_codes(codes);
    }
    // A sequence near `base`: a shift and a few substitutions.
    Sequence near(const Sequence& base) {
        std::vector<unsigned int> codes = codes_of(base);
        if (!codes.empty() && below(2)) {
            if (below(2)) {
                codes.erase(codes.begin());
                codes.push_back(kReal[below(4)]);
            } else {
                codes.insert(codes.begin(), kReal[below(4)]);
                codes.pop_back();
            }
        }
        for (std::size_t n = below(3); n > 0 && !codes.empty(); --n)
            codes[below(codes.size())] = kReal[below(4)];
        return from_codes(codes);
    }
    unsigned int cost() {
        static const unsigned int pool[] = {0u,          1u,          2u,         3u,
                                            5u,          7u,          2147483648u, 2147483647u,
                                            2147483649u, 4294967295u, 4294967294u, 1431655765u};
        return below(4) == 0 ? static_cast<unsigned int>(engine()) : pool[below(12)];
    }
};

using korvanix_test::error_of;

}  // namespace phaseshift_test

#endif
