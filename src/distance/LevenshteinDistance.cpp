/*
 * Connects the Levenshtein metric's interface to the shared edit kernels, with kKind fixed as
 * their template argument. The static forms take both costs as arguments, and the member forms for
 * distances pass the object's cost_sub and cost_indel to them. Each sequence operation makes its
 * own interrupt check for the kernel. Demultiplexing works on strings: it validates them, builds a
 * native demultiplexer and runs it into a data frame.
 */
#include <Korvanix/LevenshteinDistance.h>

#include "../core/edit/edit_sets.h"
#include "../demultiplex/capped_demultiplexers.h"
#include "../demultiplex/demultiplexers.h"
#include "demultiplex_frame.h"
#include "r_policy.h"

// Every operation runs on the shared edit table (core/edit/edit_table.h), read the
// Levenshtein way: the last cell D[R][C].

namespace {
// Selects how the table is read at compile time. Every kernel call below must use it, or distances
// and demultiplexing would no longer measure the same thing.
constexpr korvanix::EditResult kKind = korvanix::EditResult::Levenshtein;
}

unsigned int LevenshteinDistance::static_distance(const Sequence& first, const Sequence& second,
                                                  unsigned int cost_sub, unsigned int cost_indel) {
    korvanix::RInterrupt interrupt;
    // The result is the cheapest mix of edits, not a count of mismatches. With cost_sub 3 and
    // cost_indel 1, turning A into C costs 2, because a deletion plus an insertion beats the
    // substitution.
    return korvanix::edit_distance<kKind>(first, second, cost_sub, cost_indel, interrupt);
}

unsigned int LevenshteinDistance::static_min_seq_distance(const std::vector<Sequence>& barcode_set,
                                                          const Sequence& candidate,
                                                          uint64_t seq_length,
                                                          unsigned int cost_sub,
                                                          unsigned int cost_indel) {
    korvanix::RInterrupt interrupt;
    // Unlike in the Hamming class, seq_length does reach the kernel here, so callers must pass a
    // meaningful value.
    return korvanix::edit_min_seq_distance<kKind>(barcode_set, candidate, seq_length, cost_sub,
                                                  cost_indel, interrupt);
}

unsigned int LevenshteinDistance::static_min_set_distance(const std::vector<Sequence>& barcode_set,
                                                          uint64_t seq_length,
                                                          unsigned int cost_sub,
                                                          unsigned int cost_indel) {
    korvanix::RInterrupt interrupt;
    return korvanix::edit_min_set_distance<kKind>(barcode_set, seq_length, cost_sub, cost_indel,
                                                  interrupt);
}

unsigned int LevenshteinDistance::distance(const Sequence& first, const Sequence& second) {
    return static_distance(first, second, cost_sub, cost_indel);
}

unsigned int LevenshteinDistance::min_seq_distance(const std::vector<Sequence>& barcode_set,
                                                   const Sequence& candidate, uint64_t seq_length) {
    return static_min_seq_distance(barcode_set, candidate, seq_length, cost_sub, cost_indel);
}

unsigned int LevenshteinDistance::min_set_distance(const std::vector<Sequence>& barcode_set,
                                                   uint64_t seq_length) {
    return static_min_set_distance(barcode_set, seq_length, cost_sub, cost_indel);
}

bool LevenshteinDistance::is_seq_insertable(const std::vector<Sequence>& barcode_set,
                                            const Sequence& candidate, uint64_t seq_length,
                                            unsigned int required_distance) {
    korvanix::RInterrupt interrupt;
    // required_distance comes before the two costs here, whereas the Hamming kernel takes it after
    // its cost. All three are unsigned int, so a wrong order would compile without an error.
    return korvanix::edit_is_seq_insertable<kKind>(barcode_set, candidate, seq_length,
                                                   required_distance, cost_sub, cost_indel, interrupt);
}

std::unique_ptr<korvanix::Demultiplexer> LevenshteinDistance::demultiplexer(
    const std::vector<std::string>& barcodes) {
    // The same rules as for Hamming, at least two barcodes of one length, but with the edit
    // metrics' own message for unequal lengths.
    korvanix::check_barcodes(barcodes, korvanix::kEditBarcodeLengthError);
    return korvanix::edit_demultiplexer<kKind>(barcodes, cost_sub, cost_indel);
}

std::unique_ptr<korvanix::Demultiplexer> LevenshteinDistance::capped_demultiplexer(
    const std::vector<std::string>& barcodes, uint32_t max_distance) {
    korvanix::check_barcodes(barcodes, korvanix::kEditBarcodeLengthError);
    // Takes the same barcodes and costs as the uncapped form, plus the cap, so the two must be
    // kept in step when the costs change.
    return korvanix::capped_edit_demultiplexer<kKind>(barcodes, cost_sub, cost_indel, max_distance,
                                                      korvanix::capped_path());
}

Rcpp::DataFrame LevenshteinDistance::demultiplex(const std::vector<std::string>& barcodes,
                                const std::vector<std::string>& reads) {
    // The returned barcode length is not needed: insertions and deletions let a read differ in
    // length from the barcodes, so there is no read length check. The call still rejects an empty
    // set of reads, which the check inside demultiplexer cannot see.
    korvanix::check_barcodes(barcodes, reads, korvanix::kEditBarcodeLengthError);
    // demultiplexer is given the barcodes again and repeats their checks; its temporary result
    // stays alive until the frame has been made.
    return korvanix::demultiplex_frame_of(*demultiplexer(barcodes), barcodes, reads);
}
