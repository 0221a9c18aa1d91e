// Native entries for the tests of the design search's pieces on their own.

#include <Rcpp.h>

#include <cstdint>
#include <random>
#include <vector>

#include "design_additive.h"

// The generators of a random additive code (design_additive.h), each as the
// 2 * length bits of its word, low bit first, in an integer matrix (one
// column a generator).
// [[Rcpp::export(rng = false)]]
Rcpp::IntegerMatrix kt_test_additive_code(int length, int min_weight, int dimension, double seed) {
    if (length < 1 || 2 * length > static_cast<int>(kAdditiveTableBits)) Rcpp::stop("`length` out of range");
    if (min_weight < 1 || dimension < 0) Rcpp::stop("`min_weight` and `dimension` must be positive");
    std::mt19937_64 rng(static_cast<uint64_t>(seed));
    const std::vector<uint64_t> generators = random_additive_code(
        static_cast<unsigned>(length), static_cast<unsigned>(min_weight), static_cast<unsigned>(dimension), rng);
    Rcpp::IntegerMatrix out(2 * length, static_cast<int>(generators.size()));
    for (std::size_t g = 0; g < generators.size(); ++g)
        for (int b = 0; b < 2 * length; ++b) out(b, static_cast<int>(g)) = static_cast<int>((generators[g] >> b) & 1);
    return out;
}
