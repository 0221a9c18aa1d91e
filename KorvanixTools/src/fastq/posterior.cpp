#include "fastq/posterior.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace posterior {

namespace {

constexpr double kNoLikelihood = -std::numeric_limits<double>::infinity();
constexpr double kLog2 = 0.69314718055994530942;

// The earliest largest element.
std::size_t earliest_max(const std::vector<double>& x) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i] > x[best]) best = i;
    return best;
}

}  // namespace

double error_probability(char quality) {
    const int q = std::min(std::max(static_cast<int>(quality) - 33, 0), 93);
    return std::min(std::pow(10.0, -q / 10.0), 0.75);
}

Likelihood::Likelihood(std::vector<std::string> barcodes, Model model, double indel_rate,
                       bool cut)
    : barcodes_(std::move(barcodes)), model_(model), indel_(indel_rate), cut_(cut) {
    for (int c = 0; c < 128; ++c) {
        const double e = error_probability(static_cast<char>(c));
        match_[c] = 4.0 * (1.0 - e);
        mismatch_[c] = 4.0 * e / 3.0;
        log_match_[c] = std::log(match_[c]);
        log_mismatch_[c] = std::log(mismatch_[c]);
    }
}

void Likelihood::measure(const std::string& window, const std::string& quality,
                         Scratch& scratch, std::vector<double>& out) const {
    out.resize(barcodes_.size());
    if (model_ != Model::kHamming) {
        for (std::size_t b = 0; b < barcodes_.size(); ++b)
            out[b] = forward(barcodes_[b], window, quality,
                             cut_ ? std::min(window.size(), barcodes_[b].size()) : window.size(),
                             scratch);
        return;
    }
    const std::size_t length = barcodes_[0].size();
    if (window.size() != length) {
        std::fill(out.begin(), out.end(), kNoLikelihood);
        return;
    }
    // Per base of the window, the log ratio of a match and of a mismatch.
    scratch.a.resize(length);
    scratch.b.resize(length);
    for (std::size_t j = 0; j < length; ++j) {
        const unsigned char q = static_cast<unsigned char>(quality[j]) & 127;
        scratch.a[j] = log_match_[q];
        scratch.b[j] = log_mismatch_[q];
    }
    for (std::size_t b = 0; b < barcodes_.size(); ++b) {
        const std::string& barcode = barcodes_[b];
        double sum = 0;
        for (std::size_t j = 0; j < length; ++j)
            sum += barcode[j] == window[j] ? scratch.a[j] : scratch.b[j];
        out[b] = sum;
    }
}

// The forward table of the pair model, column by column over the window:
// cell i of column j is the probability (relative to a random window) of
// the window's first j bases with the barcode's first i positions used.
// From cell (i, j): the next barcode position read as the next base (an
// aligned base, 1 - 2 * indel_rate, then its emission), a base inserted
// before it (indel_rate, any base), or the position deleted (indel_rate).
// Once the barcode is used up (row L), Levenshtein may still insert bases;
// under Sequence-Levenshtein the rest of the window is template, each base
// at random, and a window that ends first leaves the barcode's rest unread
// (no deletion in the last column, whose cells all end the read).
double Likelihood::forward(const std::string& barcode, const std::string& window,
                           const std::string& quality, std::size_t width,
                           Scratch& scratch) const {
    const std::size_t length = barcode.size();
    const bool seqlev = model_ == Model::kSequenceLevenshtein;
    const double aligned = 1.0 - 2.0 * indel_;
    const double insert_after = seqlev ? 1.0 : indel_;
    std::vector<double>& previous = scratch.a;
    std::vector<double>& current = scratch.b;
    previous.assign(length + 1, 0.0);
    current.assign(length + 1, 0.0);
    int scale = 0;  // the table's values are the probabilities times 2^-scale
    current[0] = 1.0;
    const double first_deletion = seqlev && width == 0 ? 0.0 : indel_;
    for (std::size_t i = 1; i <= length; ++i) current[i] = current[i - 1] * first_deletion;
    for (std::size_t j = 1; j <= width; ++j) {
        std::swap(previous, current);
        const char base = window[j - 1];
        const unsigned char q = static_cast<unsigned char>(quality[j - 1]) & 127;
        const double match = match_[q], mismatch = mismatch_[q];
        const double deletion = seqlev && j == width ? 0.0 : indel_;
        current[0] = previous[0] * indel_;
        double largest = current[0];
        for (std::size_t i = 1; i <= length; ++i) {
            const double emit = barcode[i - 1] == base ? match : mismatch;
            const double insert = i == length ? insert_after : indel_;
            current[i] = previous[i - 1] * aligned * emit + previous[i] * insert +
                         current[i - 1] * deletion;
            largest = std::max(largest, current[i]);
        }
        // Powers of two keep the table exact while they keep it in range.
        if (largest > 0 && (largest < 0x1p-256 || largest > 0x1p256)) {
            int exponent = 0;
            std::frexp(largest, &exponent);
            for (double& cell : current) cell = std::ldexp(cell, -exponent);
            scale += exponent;
        }
    }
    double total = current[length];
    if (seqlev) {
        total = 0;
        for (double cell : current) total += cell;
    }
    return total > 0 ? std::log(total) + scale * kLog2 : kNoLikelihood;
}

Call single(const std::vector<double>& log_ratio) {
    const std::size_t best = earliest_max(log_ratio);
    if (log_ratio[best] == kNoLikelihood) return Call{best, 0.0};
    const double n = static_cast<double>(log_ratio.size());
    // The random window's weight against one barcode's, in log.
    const double random = std::log(kRandomPrior * n / (1.0 - kRandomPrior));
    const double top = std::max(log_ratio[best], random);
    double sum = std::exp(random - top);
    for (double l : log_ratio) sum += std::exp(l - top);
    return Call{best, std::exp(log_ratio[best] - top) / sum};
}

Call dual(const std::vector<double>& log_ratio, const std::vector<double>& log_ratio2,
          const std::vector<std::size_t>& first, const std::vector<std::size_t>& second) {
    // Each read's likelihoods relative to the larger of its best and the
    // random window's (ratio 1), so that every term below is at most 1.
    const double top = std::max(0.0, *std::max_element(log_ratio.begin(), log_ratio.end()));
    const double top2 = std::max(0.0, *std::max_element(log_ratio2.begin(), log_ratio2.end()));
    double sum = 0, sum2 = 0;
    for (double l : log_ratio) sum += std::exp(l - top);
    for (double l : log_ratio2) sum2 += std::exp(l - top2);
    std::size_t best = 0;
    double best_weight = -1, samples = 0;
    for (std::size_t s = 0; s < first.size(); ++s) {
        const double w = std::exp(log_ratio[first[s]] - top) * std::exp(log_ratio2[second[s]] - top2);
        samples += w;
        if (w > best_weight) {
            best_weight = w;
            best = s;
        }
    }
    const double n = static_cast<double>(first.size());
    const double pairs = static_cast<double>(log_ratio.size()) * static_cast<double>(log_ratio2.size());
    const double hops = pairs - n;
    const double hop = hops > 0 ? kHopPrior / hops * std::max(sum * sum2 - samples, 0.0) : 0.0;
    const double no_barcode = kRandomPrior / static_cast<double>(log_ratio.size() + log_ratio2.size() + 1) *
                              (sum * std::exp(-top2) + sum2 * std::exp(-top) + std::exp(-top - top2));
    const double prior = (1.0 - kHopPrior - kRandomPrior) / n;
    const double total = prior * samples + hop + no_barcode;
    return Call{best, total > 0 ? prior * best_weight / total : 0.0};
}

}  // namespace posterior
