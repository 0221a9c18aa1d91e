#include <Korvanix/HammingDistance.h>

#include "../demultiplex/demultiplex.h"
#include "../demultiplex/hamming_bytes.h"
#include "../sequence/bits.h"

// cost_sub for each differing code over the shorter length. Positions from 22
// on hold no bits (code 0 in both), so they never differ and are not visited.
unsigned int HammingDistance::static_distance(const Sequence& first, const Sequence& second,
                                              unsigned int cost_sub) {
    uint64_t n = first.length() < second.length() ? first.length() : second.length();
    if (n > korvanix::kStoredPositions) n = korvanix::kStoredPositions;
    unsigned int sum = 0;
    for (uint64_t i = 0; i < n; ++i) {
        if (first.at(i) != second.at(i)) sum += cost_sub;
    }
    return sum;
}

unsigned int HammingDistance::static_min_seq_distance(const std::vector<Sequence>& barcode_set,
                                                      const Sequence& candidate,
                                                      uint64_t /*seq_length*/,
                                                      unsigned int cost_sub) {
    unsigned int best = 4294967295u;
    const std::size_t members = barcode_set.size();
    for (std::size_t i = 0; i < members; ++i) {
        const Sequence member = barcode_set.at(i);
        const unsigned int d = static_distance(member, candidate, cost_sub);
        if (d < best) best = d;
    }
    return best;
}

unsigned int HammingDistance::static_min_set_distance(const std::vector<Sequence>& barcode_set,
                                                      uint64_t /*seq_length*/,
                                                      unsigned int cost_sub) {
    unsigned int best = 4294967295u;
    const std::size_t members = barcode_set.size();
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const Sequence first = barcode_set.at(i);
        for (std::size_t j = i + 1; j < members; ++j) {
            const Sequence second = barcode_set.at(j);
            const unsigned int d = static_distance(first, second, cost_sub);
            if (d < best) best = d;
        }
    }
    return best;
}

unsigned int HammingDistance::distance(const Sequence& first, const Sequence& second) {
    return static_distance(first, second, cost_sub);
}

unsigned int HammingDistance::min_seq_distance(const std::vector<Sequence>& barcode_set,
                                               const Sequence& candidate, uint64_t seq_length) {
    return static_min_seq_distance(barcode_set, candidate, seq_length, cost_sub);
}

unsigned int HammingDistance::min_set_distance(const std::vector<Sequence>& barcode_set,
                                               uint64_t seq_length) {
    return static_min_set_distance(barcode_set, seq_length, cost_sub);
}

bool HammingDistance::is_seq_insertable(const std::vector<Sequence>& barcode_set,
                                        const Sequence& candidate, uint64_t /*seq_length*/,
                                        unsigned int required_distance) {
    const std::size_t members = barcode_set.size();
    for (std::size_t i = 0; i < members; ++i) {
        const Sequence member = barcode_set.at(i);
        if (static_distance(member, candidate, cost_sub) < required_distance) return false;
    }
    return true;
}

// Every barcode and every read must have the first barcode's length; the
// texts are compared byte by byte (any length, case-sensitive), eight bytes at
// a time.
Rcpp::DataFrame HammingDistance::demultiplex(const std::vector<std::string>& barcodes,
                                             const std::vector<std::string>& reads) {
    const std::size_t length =
        korvanix::check_barcodes(barcodes, reads, korvanix::kHammingBarcodeLengthError);
    korvanix::check_read_lengths(reads, length);
    korvanix::HammingBytes measure(barcodes, length, cost_sub);
    return korvanix::scan_reads(barcodes, reads, 4294967295u, measure);
}
