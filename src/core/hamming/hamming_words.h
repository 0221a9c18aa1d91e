// The Hamming metric on packed sequences: cost_sub for every position, over
// the shorter length, at which the codes differ (k differing codes give
// k x cost_sub modulo 2^32). Plain Sequence values are compared word against
// word; a class derived from Sequence is read through at().
#ifndef KORVANIX_CORE_HAMMING_WORDS_H
#define KORVANIX_CORE_HAMMING_WORDS_H

#include <Korvanix/Demultiplexer.h>
#include <Korvanix/Sequence.h>

#include <cstdint>
#include <vector>

namespace korvanix {

uint32_t hamming_distance(const Sequence& first, const Sequence& second, uint32_t cost_sub);
// Smallest distance(member, candidate); kNoDistance for an empty set.
uint32_t hamming_min_seq_distance(const std::vector<Sequence>& barcode_set,
                                  const Sequence& candidate, uint32_t cost_sub);
// Smallest distance over the pairs i < j; kNoDistance below two members.
// Polls `interrupt` as the pairs go by.
uint32_t hamming_min_set_distance(const std::vector<Sequence>& barcode_set, uint32_t cost_sub,
                                  Interrupt& interrupt);
// Every member at distance >= required_distance.
bool hamming_is_seq_insertable(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                               uint32_t cost_sub, uint32_t required_distance);

}  // namespace korvanix

#endif
