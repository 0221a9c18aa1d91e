// A Demultiplexer over a barcode trie, for sets large enough that searching
// the trie beats measuring every barcode. Each read goes through the trie
// where its bounds hold (no sum of its table can wrap: BarcodeTrie::fits) and
// through the metric's own scan otherwise, so every answer, error and
// interrupt is the scan's.
#ifndef KORVANIX_DEMULTIPLEX_TRIE_DEMULTIPLEXER_H
#define KORVANIX_DEMULTIPLEX_TRIE_DEMULTIPLEXER_H

#include <Korvanix/Demultiplexer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../core/index/barcode_trie.h"

namespace korvanix {

// The smallest barcode count at which the trie is used by assign_nearest;
// assign, which must find the runner-up too, uses it from 30000 barcodes on.
// Below them the scan is faster (bench/w5_index.R: reads of 0 to 2 edits and
// 10 % random reads, barcodes of 16 bases).
std::size_t trie_threshold();

// `scan` is the metric's own demultiplexer of the same (checked) barcodes
// with the metric's start value. Returns a trie demultiplexer that falls
// back on it, or `scan` itself when the set is below the threshold, or too
// large for a trie.
std::unique_ptr<Demultiplexer> with_barcode_trie(const std::vector<std::string>& barcodes,
                                                 core::TrieMetric metric, uint32_t cost_sub,
                                                 uint32_t cost_indel,
                                                 std::unique_ptr<Demultiplexer> scan);

}  // namespace korvanix

#endif
