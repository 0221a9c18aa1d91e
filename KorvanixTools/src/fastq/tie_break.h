// A second look at reads whose nearest barcodes tie under an edit metric.
//
// The window of such a read is as near to several barcodes, and the metric
// has no more to say. Each of those barcodes is then asked how likely it is
// to have begun the read. The barcode, whole, is aligned to every beginning
// of the window (substitutions cost cost_sub, insertions and deletions
// cost_indel), and
//   1. the cheapest such alignment ranks first: the barcode is expected in
//      full at the start of the read;
//   2. among barcodes equal on that, the larger likelihood of the cheapest
//      alignments ranks first.
// The likelihood is that of a read made from the barcode by rare,
// independent edits, in the limit where edits are so rare that the
// cheapest alignments alone count. Each of them is one way for the barcode
// to have become the window; what the edits leave to chance weighs it: a
// substituted base is one of three, an inserted base, and every base of the
// window after the barcode's end, one of four. So an alignment with s
// substitutions that leaves u bases of the window unexplained by the
// barcode (insertions plus the tail) weighs 3^-s 4^-u, and a barcode's
// likelihood is the sum over its cheapest alignments, up to a factor
// common to all barcodes of the same cost. A barcode ahead of every other
// wins the read; if two or more share the top rank, the tie stands.
#ifndef KORVANIXTOOLS_TIE_BREAK_H
#define KORVANIXTOOLS_TIE_BREAK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ties {

struct Rank {
    uint64_t cost;  // cheapest alignment of the barcode to a beginning of the window
    double weight;  // the summed weight of the alignments of that cost
};

// True when `a` ranks strictly ahead of `b`. Weights are sums of floating
// powers whose rounding depends on the order of the additions, so weights
// within a relative 1e-9 of each other count as equal: sums that are equal
// in exact arithmetic tie, while weights that differ in exact arithmetic
// differ by far more for any window of a barcode.
bool ahead(const Rank& a, const Rank& b);

// The rank of `barcode` for `window`. Costs add in 64 bits, so no sum wraps
// for any costs and texts that fit in memory.
Rank rank(const std::string& barcode, const std::string& window, uint64_t cost_sub,
          uint64_t cost_indel);

struct Winner {
    std::size_t barcode;  // the earliest barcode of the top rank
    bool unique;          // no other barcode shares that rank
};

// The top of `tied` (indices into `barcodes`, in index order, at least one)
// for `window`. `ranks` is working storage.
Winner winner(const std::vector<std::string>& barcodes, const std::vector<std::size_t>& tied,
              const std::string& window, uint64_t cost_sub, uint64_t cost_indel,
              std::vector<Rank>& ranks);

}  // namespace ties

#endif
