// Barcode sets of several lengths under the edit metrics.
//
// The library's demultiplexers take barcodes of one length. A set of several
// lengths is grouped by length, each group gets the metric's own
// demultiplexer, and every read is combined from the groups' answers by the
// rule of length_rule.h: the smallest distance, then the longest barcode,
// then the earliest (the library's own rule within a length), with the
// runner-up leaving out the shorter barcodes at the chosen distance.
// Each barcode counts for the runner-up at most at its own length's start
// value (L + 1 under Sequence-Levenshtein; the same 4294967295 for all under
// Levenshtein). A read that no group chooses a barcode for gets kNoBarcode
// at the largest start value of the groups.
#ifndef KORVANIXTOOLS_LENGTHS_H
#define KORVANIXTOOLS_LENGTHS_H

#include <Korvanix.h>
#include <Korvanix/Demultiplexer.h>

#include <memory>
#include <string>
#include <vector>

namespace lengths {

// Whether `barcodes` hold texts of more than one length.
bool several_lengths(const std::vector<std::string>& barcodes);

// A demultiplexer for `barcodes` (at least one; a set of one length needs two,
// as the library's own does). A set of one length without `cut_windows` gets
// the metric's own demultiplexer, so its results are exactly the library's.
// Otherwise each length is a group as above. With `cut_windows` each group
// measures only the first L bases of every read, L its barcodes' length:
// the window of a metric that charges every base a barcode leaves
// uncovered (Levenshtein), given the longest barcodes' window. The metric
// must outlive the demultiplexer.
std::unique_ptr<korvanix::Demultiplexer> demultiplexer(
    const boost::shared_ptr<Distance>& metric, const std::vector<std::string>& barcodes,
    bool cut_windows);

}  // namespace lengths

#endif
