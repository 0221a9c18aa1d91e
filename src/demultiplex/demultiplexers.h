// The native demultiplexers of the metrics, R-free. The barcodes must have
// been checked: at least two, all of one length (the metric classes check
// them, with their messages, before they call these).
#ifndef KORVANIX_DEMULTIPLEX_DEMULTIPLEXERS_H
#define KORVANIX_DEMULTIPLEX_DEMULTIPLEXERS_H

#include <Korvanix/Demultiplexer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../core/edit/edit_table.h"

namespace korvanix {

// Bytes compared position by position; start value kNoDistance. A read of
// another length raises Error(kReadLengthError).
std::unique_ptr<Demultiplexer> hamming_demultiplexer(const std::vector<std::string>& barcodes,
                                                     uint32_t cost_sub);

// The edit table on bytes, barcode as rows and read as columns. Start value
// kNoDistance for Levenshtein, L + 1 for Sequence-Levenshtein (L the barcode
// length, at most kNoDistance).
template <EditResult Kind>
uint32_t edit_start_value(std::size_t length);
template <EditResult Kind>
std::unique_ptr<Demultiplexer> edit_demultiplexer(const std::vector<std::string>& barcodes,
                                                  uint32_t cost_sub, uint32_t cost_indel);

// The phaseshift distance of read (first) and barcode (second), as texts
// parsed into sequences; start value kNoDistance. A read of another length
// raises Error(kPhaseshiftLengthError).
std::unique_ptr<Demultiplexer> phaseshift_demultiplexer(const std::vector<std::string>& barcodes,
                                                        uint32_t cost_sub, uint32_t cost_indel);

}  // namespace korvanix

#endif
