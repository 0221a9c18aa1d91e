// Random additive codes for the coset search: GF(2)-subspaces of GF(4)^L,
// a word written as 2L bits (two a symbol), whose non-zero words all have
// symbol weight at least `min_weight`.
//
// The code grows one generator at a time, each drawn uniformly from the words
// the code still allows. A table over all 2^(2L) words marks C + B, B the
// words lighter than `min_weight`; v may join exactly when it is unmarked
// (then v + C keeps away from C), and the table of C + <v> is
// (C + B) | (C + B) ^ v. So the code only stops short of the dimension asked
// for when no word is left, never because random draws missed the few that
// fit, as drawing blindly does for the larger codes. No R in here.
#ifndef KORVANIXTOOLS_DESIGN_ADDITIVE_H
#define KORVANIXTOOLS_DESIGN_ADDITIVE_H

#include <cstdint>
#include <random>
#include <vector>

// Largest 2L the table is built for (16 MB).
constexpr unsigned kAdditiveTableBits = 24;

// Symbol weight of a word of GF(4)^L written as 2L bits.
inline unsigned symbol_weight(uint64_t x) {
    return static_cast<unsigned>(__builtin_popcountll((x | (x >> 1)) & 0x5555555555555555ULL));
}

// Generators of a random additive code of `length` symbols (2 * length at
// most kAdditiveTableBits) and minimum weight `min_weight`, with `dimension`
// generators or as many as fit.
inline std::vector<uint64_t> random_additive_code(unsigned length, unsigned min_weight,
                                                  unsigned dimension, std::mt19937_64& rng) {
    const unsigned bits = 2 * length;
    const uint64_t size = uint64_t{1} << bits;
    std::vector<uint8_t> marked(size, 0);
    for (uint64_t x = 0; x < size; ++x) marked[x] = symbol_weight(x) < min_weight;
    uint64_t unmarked = 0;
    for (uint64_t x = 0; x < size; ++x) unmarked += !marked[x];
    std::vector<uint64_t> generators;
    while (generators.size() < dimension && unmarked > 0) {
        uint64_t k = std::uniform_int_distribution<uint64_t>(0, unmarked - 1)(rng);
        uint64_t v = 0;
        for (;; ++v)
            if (!marked[v] && k-- == 0) break;
        generators.push_back(v);
        // Each pair {x, x ^ v} once: x below its partner, i.e. x without the
        // top bit of v.
        const uint64_t top = uint64_t{1} << (63 - __builtin_clzll(v));
        unmarked = 0;
        for (uint64_t x = 0; x < size; ++x) {
            if (x & top) continue;
            const uint8_t m = marked[x] | marked[x ^ v];
            marked[x] = marked[x ^ v] = m;
            unmarked += 2 * !m;
        }
    }
    return generators;
}

#endif
