/*
 * Connects the Hamming metric's interface to the word and byte kernels in korvanix. The sequence
 * operations come in pairs: a static form that takes the substitution cost as an argument, and a
 * member form that passes the object's own cost_sub to it. Demultiplexing takes strings instead:
 * the inputs are checked first, then a native demultiplexer is built and run into a data frame.
 */
#include <Korvanix/HammingDistance.h>

#include "../core/hamming/hamming_words.h"
#include "../demultiplex/capped_demultiplexers.h"
#include "../demultiplex/demultiplexers.h"
#include "demultiplex_frame.h"
#include "r_policy.h"

unsigned int HammingDistance::static_distance(const Sequence& first, const Sequence& second,
                                              unsigned int cost_sub) {
    return korvanix::hamming_distance(first, second, cost_sub);
}

unsigned int HammingDistance::static_min_seq_distance(const std::vector<Sequence>& barcode_set,
                                                      const Sequence& candidate,
                                                      uint64_t /*seq_length*/,
                                                      unsigned int cost_sub) {
    // seq_length is part of the common signature but is not passed on; the kernel gets only the
    // sequences and the cost.
    return korvanix::hamming_min_seq_distance(barcode_set, candidate, cost_sub);
}

unsigned int HammingDistance::static_min_set_distance(const std::vector<Sequence>& barcode_set,
                                                      uint64_t /*seq_length*/,
                                                      unsigned int cost_sub) {
    // Comparing a set with itself grows with the square of its size, so this is the one sequence
    // operation here that hands the kernel an interrupt check.
    korvanix::RInterrupt interrupt;
    return korvanix::hamming_min_set_distance(barcode_set, cost_sub, interrupt);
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
    // Goes to a kernel of its own rather than comparing min_seq_distance with the limit. Note the
    // order, cost_sub before required_distance: both are unsigned int, so a swap would still
    // compile.
    return korvanix::hamming_is_seq_insertable(barcode_set, candidate, cost_sub, required_distance);
}

// Every barcode and every read must have the first barcode's length; the
// texts are compared byte by byte (any length, case-sensitive): 256
// barcodes at a time by bit operations for sets of A, C, G, T alone, else
// sixteen at a time where the processor allows (see hamming_bytes.h).
std::unique_ptr<korvanix::Demultiplexer> HammingDistance::demultiplexer(
    const std::vector<std::string>& barcodes) {
    // Raises for fewer than two barcodes or for unequal lengths, before any demultiplexer is built
    // from them.
    korvanix::check_barcodes(barcodes, korvanix::kHammingBarcodeLengthError);
    return korvanix::hamming_demultiplexer(barcodes, cost_sub);
}

std::unique_ptr<korvanix::Demultiplexer> HammingDistance::capped_demultiplexer(
    const std::vector<std::string>& barcodes, uint32_t max_distance) {
    korvanix::check_barcodes(barcodes, korvanix::kHammingBarcodeLengthError);
    return korvanix::capped_hamming_demultiplexer(barcodes, cost_sub, max_distance,
                                                  korvanix::capped_path());
}

Rcpp::DataFrame HammingDistance::demultiplex(const std::vector<std::string>& barcodes,
                                             const std::vector<std::string>& reads) {
    // This overload also rejects an empty set of reads, and returns the common barcode length that
    // the read check below needs.
    const std::size_t length =
        korvanix::check_barcodes(barcodes, reads, korvanix::kHammingBarcodeLengthError);
    // Hamming compares position by position, so one read of another length stops the whole call:
    // with barcodes of 4 bases, a read of 3 or 5 raises an error.
    korvanix::check_read_lengths(reads, length);
    // The temporary unique_ptr lives until the end of the full expression, so the demultiplexer
    // outlasts the run that borrows it by reference.
    return korvanix::demultiplex_frame_of(*demultiplexer(barcodes), barcodes, reads);
}
