/*
 * Builds a ready Demultiplexer for a metric by pairing a measure with a start value, the score a
 * barcode must beat to be chosen. Hamming and phaseshift get a bare scan; the edit metrics hand
 * theirs to with_barcode_trie, which may put a trie in front of it.
 */
#include "demultiplexers.h"

#include "../core/common/no_distance.h"
#include "../core/edit/edit_bytes.h"
#include "../core/hamming/hamming_bytes.h"
#include "../core/phaseshift/phaseshift_words.h"
#include "scan.h"
#include "trie_demultiplexer.h"

namespace korvanix {

std::unique_ptr<Demultiplexer> hamming_demultiplexer(const std::vector<std::string>& barcodes,
                                                     uint32_t cost_sub) {
    // Arguments after the start value are forwarded to the constructor of the measure's shared
    // barcode data.
    return std::make_unique<ScanDemultiplexer<HammingBytes>>(barcodes.size(), kNoDistance,
                                                             barcodes, cost_sub);
}

// The length test comes before the addition, so length + 1 is at most kNoDistance and the cast
// cannot truncate. Sequence-Levenshtein with L = 8 starts at 9.
template <EditResult Kind>
uint32_t edit_start_value(std::size_t length) {
    // Sequence-Levenshtein leaves a read unassigned unless a barcode is within L.
    return Kind == EditResult::Levenshtein || length >= kNoDistance
               ? kNoDistance
               : static_cast<uint32_t>(length + 1);
}

template <EditResult Kind>
std::unique_ptr<Demultiplexer> edit_demultiplexer(const std::vector<std::string>& barcodes,
                                                  uint32_t cost_sub, uint32_t cost_indel) {
    const uint32_t start = edit_start_value<Kind>(barcodes.empty() ? 0 : barcodes[0].size());
    // The scan alone carries the start value; the trie asks it for that. With 5000 barcodes,
    // assign_nearest searches the trie while assign still scans.
    return with_barcode_trie(barcodes,
                             Kind == EditResult::Levenshtein ? core::TrieMetric::Levenshtein
                                                             : core::TrieMetric::SequenceLevenshtein,
                             cost_sub, cost_indel,
                             std::make_unique<ScanDemultiplexer<ByteMeasure<Kind>>>(
                                 barcodes.size(), start, barcodes, cost_sub, cost_indel));
}

// The template bodies live here, so other sources can link only to the kinds instantiated below.
template uint32_t edit_start_value<EditResult::Levenshtein>(std::size_t);
template uint32_t edit_start_value<EditResult::SequenceLevenshtein>(std::size_t);
template std::unique_ptr<Demultiplexer> edit_demultiplexer<EditResult::Levenshtein>(
    const std::vector<std::string>&, uint32_t, uint32_t);
template std::unique_ptr<Demultiplexer> edit_demultiplexer<EditResult::SequenceLevenshtein>(
    const std::vector<std::string>&, uint32_t, uint32_t);

std::unique_ptr<Demultiplexer> phaseshift_demultiplexer(const std::vector<std::string>& barcodes,
                                                        uint32_t cost_sub, uint32_t cost_indel) {
    return std::make_unique<ScanDemultiplexer<PlainMeasure>>(barcodes.size(), kNoDistance,
                                                             barcodes, cost_sub, cost_indel);
}

}  // namespace korvanix
