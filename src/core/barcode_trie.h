// BarcodeTrie: the barcodes of one demultiplexing call as a trie over their
// bytes, so that a read finds its nearest barcode without measuring most of
// them.
//
// Every barcode has the same length L. The trie is stored in preorder (each
// node's children in increasing byte order) with, per node, its depth, its
// byte, the preorder index just past its subtree and the smallest barcode
// index below it. A node at depth L is a leaf and lists the indices of the
// barcodes equal to its path, in increasing order (duplicates share a leaf).
//
// A query walks the preorder array once. It keeps one dynamic-programming row
// per depth: the row of a node is the edit-table row of its path (barcode
// side = rows) against the read (columns), computed from its parent's row,
// which in preorder is always the row last computed one depth up. A subtree
// is skipped (jump to the node's end) when a lower bound of every barcode
// below it cannot change the answer:
//   Hamming               the cost of the path so far;
//   Levenshtein           the smallest cell of the node's row;
//   Sequence-Levenshtein  the smaller of that and the smallest last-column
//                         cell of the path's rows so far.
// These are lower bounds because every cell is a sum of non-negative costs
// along a path through the table that crosses every row: valid only while no
// sum wraps, which the caller establishes with fits() before querying.
//
// The answer is exactly that of the plain scan: the earliest barcode among
// those at the smallest distance below `start`, its distance, and the
// runner-up (smallest distance of any other barcode), both capped at `start`.
// A subtree is pruned only when its bound exceeds the runner-up so far, or
// equals it and no barcode in it could become the earliest of a tie.
#ifndef KORVANIX_CORE_BARCODE_TRIE_H
#define KORVANIX_CORE_BARCODE_TRIE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvanix {
namespace core {

// What a trie query reports for one read.
struct Nearest {
    std::size_t barcode;  // earliest barcode at the smallest distance, or kNone
    uint32_t distance;    // its distance, or start when none is below start
    uint32_t runner_up;   // smallest distance of any other barcode, capped at start
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

// The metric a trie query answers.
enum class TrieMetric { Hamming, Levenshtein, SequenceLevenshtein };

// Working rows of one query; reused from read to read by one thread.
struct TrieScratch {
    std::vector<uint32_t> rows;        // (L + 1) rows of (m + 1) cells
    std::vector<uint32_t> column_min;  // Sequence-Levenshtein: per depth
};

class BarcodeTrie {
public:
    // All barcodes must have the same length (the caller has checked it).
    explicit BarcodeTrie(const std::vector<std::string>& barcodes);

    std::size_t barcode_count() const { return count_; }
    std::size_t barcode_length() const { return length_; }
    std::size_t node_count() const { return depth_.size(); }

    // True when no sum of the query for a read of `read_length` bytes can
    // wrap modulo 2^32 and `start` can be held, so the bounds hold. Hamming
    // reads must have the barcode length.
    bool fits(TrieMetric metric, std::size_t read_length, uint32_t cost_sub,
              uint32_t cost_indel) const;

    // The answer for one read (fits() must hold). With want_runner_up false
    // the runner-up is not searched for and is reported as `start`; the
    // nearest barcode and its distance are the same. Returns the number of
    // table cells computed, as a measure of work for interrupt polling.
    uint64_t query(TrieMetric metric, const std::string& read, uint32_t cost_sub,
                   uint32_t cost_indel, uint32_t start, bool want_runner_up, Nearest& out,
                   TrieScratch& scratch) const;

private:
    // The answer among the barcodes at distances below `start`; `cut`
    // becomes the smallest bound at or above `start` that was cut off (it is
    // left alone when there was none).
    uint64_t walk_capped(TrieMetric metric, const std::string& read, uint32_t cost_sub,
                         uint32_t cost_indel, uint32_t start, bool want_runner_up, Nearest& out,
                         uint32_t& cut, TrieScratch& scratch) const;
    template <TrieMetric Metric, bool RunnerUp>
    uint64_t walk(const std::string& read, uint32_t cost_sub, uint32_t cost_indel,
                  uint32_t start, Nearest& out, uint32_t& cut, TrieScratch& scratch) const;

    std::size_t count_ = 0;
    std::size_t length_ = 0;
    // Per node, in preorder; node 0 is the root (depth 0).
    std::vector<uint32_t> depth_;
    std::vector<unsigned char> byte_;
    std::vector<uint32_t> end_;        // preorder index past the subtree
    std::vector<uint32_t> min_index_;  // smallest barcode index in the subtree
    std::vector<uint32_t> leaf_first_; // leaves: offset into ids_
    std::vector<uint32_t> ids_;        // barcode indices, grouped by leaf, ascending
};

}  // namespace core
}  // namespace korvanix

#endif
