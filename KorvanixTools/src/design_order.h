// The order in which enumerated design candidates come: a bijection of the
// index space 0 .. 4^length - 1 onto itself, so that every text of `length`
// letters is offered exactly once without the permutation being stored.
//
// Each round is x -> (m x + a) mod 2^bits with m odd, then x -> x ^ (x >> s)
// with s >= 1; both are bijections of the bits-bit words, and so is their
// composition. Four rounds mix the high and low bits well enough that every
// prefix of the order looks like a random sample of the space. No keys give
// the identity: lexicographic order.
#ifndef KORVANIXTOOLS_DESIGN_ORDER_H
#define KORVANIXTOOLS_DESIGN_ORDER_H

#include <cstdint>
#include <vector>

class IndexPermutation {
public:
    // `keys`: none for the identity, else 2 per round (multiplier, addend),
    // any values; `bits`: from 1 to 63.
    IndexPermutation(unsigned int bits, const std::vector<uint64_t>& keys)
        : mask_((uint64_t(1) << bits) - 1), shift_(bits > 1 ? bits / 2 : 1) {
        for (std::size_t k = 0; k + 1 < keys.size(); k += 2)
            rounds_.push_back(Round{(keys[k] | 1u) & mask_, keys[k + 1] & mask_});
    }

    uint64_t operator()(uint64_t x) const {
        for (const Round& round : rounds_) {
            x = (x * round.multiplier + round.addend) & mask_;
            x ^= x >> shift_;
        }
        return x;
    }

private:
    struct Round {
        uint64_t multiplier;  // odd
        uint64_t addend;
    };
    uint64_t mask_;
    unsigned int shift_;
    std::vector<Round> rounds_;
};

#endif
