// Demultiplexers that answer only within a distance cap k (max_distance),
// R-free. With P the metric's plain assignment of a read and
// c = min(k + 1, start value) (k + 1 taken without overflow):
//   barcode   P.barcode where P.distance <= k, else kNoBarcode;
//   distance  P.distance where <= k, else c;
//   runner_up min(P.runner_up, c).
// start_value() is c. The barcodes must have been checked as for the plain
// demultiplexer.
#ifndef KORVANIX_DEMULTIPLEX_CAPPED_DEMULTIPLEXERS_H
#define KORVANIX_DEMULTIPLEX_CAPPED_DEMULTIPLEXERS_H

#include <Korvanix/Demultiplexer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../core/edit/edit_table.h"

namespace korvanix {

// c for a cap and a metric's start value.
uint32_t capped_start(uint32_t max_distance, uint32_t start);

// Whether a capped demultiplexer may search an index: where the metric's
// cost model finds it faster (Auto), wherever it can be exact (Index), or
// never (Scan). KORVANIX_CAPPED_INDEX=index|scan in the environment, read
// when a capped demultiplexer is made, chooses the last two (for tests);
// anything else is Auto.
enum class CappedPath { Auto, Index, Scan };
CappedPath capped_path();

// The plain demultiplexer's answers with the cap applied.
std::unique_ptr<Demultiplexer> capped_scan(std::unique_ptr<Demultiplexer> plain,
                                           uint32_t max_distance);

// Hamming: the pigeonhole part tables (core/index/capped_index.h), which
// name the barcodes within the cap with their differing bytes, the reads of
// a range taken a few at a time in a pipeline; or capped_scan of the plain
// demultiplexer where the index is not exact or (Auto) not faster.
std::unique_ptr<Demultiplexer> capped_hamming_demultiplexer(
    const std::vector<std::string>& barcodes, uint32_t cost_sub, uint32_t max_distance,
    CappedPath path);

// Levenshtein and Sequence-Levenshtein: the deletion table
// (core/index/capped_index.h) with the bit-parallel kernels (or the edit
// table, cut off at the bound, where the costs have no shortcut or the read
// is longer than a word) on its candidates; or capped_scan of the plain
// demultiplexer where the table is not exact or (Auto) not faster. Reads the
// table cannot answer exactly go to that scan one by one, made on the first
// such read.
template <EditResult Kind>
std::unique_ptr<Demultiplexer> capped_edit_demultiplexer(const std::vector<std::string>& barcodes,
                                                         uint32_t cost_sub, uint32_t cost_indel,
                                                         uint32_t max_distance, CappedPath path);

}  // namespace korvanix

#endif
