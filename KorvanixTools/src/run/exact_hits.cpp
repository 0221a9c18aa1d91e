/*
 * Hashes the barcodes once, then answers each window with a single lookup.
 */
#include "run/exact_hits.h"

namespace fastq {

ExactHits::ExactHits(const std::vector<std::string>& barcodes, bool prefix)
    : barcodes_(barcodes), length_(barcodes.at(0).size()), prefix_(prefix) {
    index_.reserve(barcodes_.size());
    for (std::size_t b = 0; b < barcodes_.size(); ++b) index_.emplace(barcodes_[b], b);
}

std::size_t ExactHits::find(const std::string& window, std::size_t none) const {
    // The view below spans length_ bytes, so shorter windows must leave here; with length_ 8, a
    // 9-byte window goes on only under prefix_.
    if (window.size() < length_ || (!prefix_ && window.size() != length_)) return none;
    const auto hit = index_.find(std::string_view(window.data(), length_));
    return hit == index_.end() ? none : hit->second;
}

}  // namespace fastq
