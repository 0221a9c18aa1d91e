/*
 * Builds the demultiplexer of each metric by pairing a measure with ScanDemultiplexer, which holds
 * the barcode data and the start value. The Hamming and phaseshift ones are returned as plain
 * scans. The edit one passes its scan to with_barcode_trie, which returns it unchanged or wraps it
 * in a trie search that falls back on it.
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
    // The arguments after the start value are forwarded to the constructor of the measure's
    // Barcodes.
    return std::make_unique<ScanDemultiplexer<HammingBytes>>(barcodes.size(), kNoDistance,
                                                             barcodes, cost_sub);
}

template <EditResult Kind>
std::unique_ptr<Demultiplexer> edit_demultiplexer(const std::vector<std::string>& barcodes,
                                                  uint32_t cost_sub, uint32_t cost_indel) {
    // With L = 8 the Sequence-Levenshtein start is 9, so a distance of 8 is accepted and 9 is not.
    // Lengths from kNoDistance up take kNoDistance itself, so length + 1 fits 32 bits before the
    // cast.
    const std::size_t length = barcodes.empty() ? 0 : barcodes[0].size();
    // Sequence-Levenshtein leaves a read unassigned unless a barcode is within L.
    const uint32_t start = Kind == EditResult::Levenshtein || length >= kNoDistance
                               ? kNoDistance
                               : static_cast<uint32_t>(length + 1);
    return with_barcode_trie(barcodes,
                             Kind == EditResult::Levenshtein ? core::TrieMetric::Levenshtein
                                                             : core::TrieMetric::SequenceLevenshtein,
                             cost_sub, cost_indel,
                             std::make_unique<ScanDemultiplexer<ByteMeasure<Kind>>>(
                                 barcodes.size(), start, barcodes, cost_sub, cost_indel));
}

// The template body is in this source file, so other files can link only against the kinds
// instantiated here.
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
