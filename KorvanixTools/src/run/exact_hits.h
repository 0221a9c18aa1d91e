// Windows that are a barcode, found by a hash lookup before the scan.
//
// With positive costs, each metric puts a window at distance 0 from a
// barcode exactly when the two are equal (Sequence-Levenshtein also when
// the window begins with the barcode: its alignment may stop at the
// barcode's end, more of the read following). The barcodes are distinct
// and of one length, so at most one of them begins a window of at least
// that length: it is the window's nearest barcode, at 0, and no other ties
// with it. Such a window needs no scan over the set; only its runner-up is
// not measured, and that only ever tells a tie. A window shorter than the
// barcodes may begin several of them, and goes to the scan.
#ifndef KORVANIXTOOLS_EXACT_HITS_H
#define KORVANIXTOOLS_EXACT_HITS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fastq {

class ExactHits {
public:
    // `barcodes` distinct, of one length; `prefix`: a window that begins
    // with a barcode is at distance 0 from it (Sequence-Levenshtein).
    ExactHits(const std::vector<std::string>& barcodes, bool prefix);

    // The barcode at distance 0 from `window`, or `none` where the window
    // is no barcode (nor, with `prefix`, begins with one).
    std::size_t find(const std::string& window, std::size_t none) const;

private:
    std::vector<std::string> barcodes_;  // the keys' storage, never changed after construction
    std::unordered_map<std::string_view, std::size_t> index_;
    std::size_t length_;
    bool prefix_;
};

}  // namespace fastq

#endif
