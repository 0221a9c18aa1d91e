// BarcodeTrie: the barcodes of one demultiplexer as a trie over their bytes,
// so that a read finds its nearest barcode without measuring most of them.
//
// Every barcode has the same length L. The trie is stored as blocks of
// siblings: the children of a node lie side by side in increasing byte
// order, so that a visit of them reads one or two cache lines, and the
// blocks follow each other in preorder of their parents, so that a chain of
// only children (the deep part of a large set) is one run of memory. Per
// node it keeps its byte, where its children's block starts and its length,
// and the smallest barcode index below it. A node at depth L is a leaf and
// points at the indices of the barcodes equal to its path, in increasing
// order (duplicates share a leaf).
//
// A walk visits the trie depth first, once. It keeps one dynamic-programming
// row per depth: the row of a node is the edit-table row of its path
// (barcode side = rows) against the read (columns), computed from its
// parent's row, which depth first is always the row last computed one depth
// up. Rows come in two kinds (barcode_trie.cpp): banded rows of cells, for
// any costs, and for s == g > 0 with reads of at most 64 bytes exact bit
// rows, the row's differences in two words, which cost the same few word
// operations whatever the cap and give the bounds below from one or two
// cells. Walks run under rising caps (iterative deepening); on bit rows
// each walk after the first resumes from the subtrees the one before cut off
// at its cap. A subtree is skipped (its block not entered) when a lower
// bound of every barcode below it cannot change the answer:
//   Levenshtein           the smallest D[d][j] + |(L - d) - (m - j)| * g of
//                         the row (the rest of the barcode and the rest of
//                         the read differ in length by that many bytes);
//   Sequence-Levenshtein  the smaller of the row's smallest cell and the
//                         smallest last-column cell of the path so far (the
//                         value is a cell of the last row or column, and
//                         every cell below a row is at least its minimum).
// These are lower bounds because every cell is a sum of non-negative costs
// along a path through the table that crosses every row: valid only while no
// sum wraps, which fits() establishes before any query.
//
// The answer is exactly that of the plain scan: the earliest barcode among
// those at the smallest distance below `start`, its distance, and the
// runner-up (smallest distance of any other barcode), both capped at `start`.
// A subtree is pruned only when its bound exceeds the runner-up so far (the
// nearest, when no runner-up is wanted), or equals it and no barcode in it
// could become the earliest of a tie.
#ifndef KORVANIX_CORE_BARCODE_TRIE_H
#define KORVANIX_CORE_BARCODE_TRIE_H

#include <Korvanix/Demultiplexer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvanix {
namespace core {

// The metric a trie query answers, on bytes. (Hamming has none: its scan
// compares 256 barcodes at once in bit planes (hamming_sliced.h) and passes
// over whole blocks that cannot change the answer, a fraction of a
// nanosecond per barcode, faster than a trie walk wherever reads are not
// nearly all within a mismatch or two.)
enum class TrieMetric { Levenshtein, SequenceLevenshtein };

// One depth of the bit rows (barcode_trie.cpp, BitRows): the row's
// horizontal differences and the one or two cells its bound needs.
struct TrieBitRow {
    uint64_t plus;
    uint64_t minus;
    uint32_t cell;
    uint32_t low;
};

// The siblings of one depth that a walk has still to visit: nodes
// [next, end) of one block.
struct TrieSiblings {
    uint32_t next;
    uint32_t end;
};

// A subtree (or leaf) that a walk on bit rows cut off at its cap: its root
// node, at `depth`, with the node's row and bound, for the next walk.
struct TrieCutOff {
    TrieBitRow row;
    uint64_t bound;
    uint32_t node;
    uint32_t depth;
};

// Working rows of one query; reused from read to read by one thread.
struct TrieScratch {
    std::vector<uint32_t> rows;        // (L + 1) rows of (m + 1) cells
    std::vector<uint32_t> column_min;  // Sequence-Levenshtein: per depth
    std::vector<TrieSiblings> frames;  // per depth
    std::vector<TrieCutOff> cut_off;   // by the walk under way
    std::vector<TrieCutOff> resumed;   // by the walk before
    std::array<uint64_t, 256> match;   // the read's match mask of every byte
    std::vector<TrieBitRow> bit_rows;  // (L + 1) rows
};

// Which rows a query computes: the fastest that its costs and read allow
// (bit rows where bit_rows_apply(), banded rows otherwise), or the banded
// rows always (their reference).
enum class TrieRows { Fastest, Banded };

class BarcodeTrie {
public:
    // All barcodes must have the same length (the caller has checked it),
    // and there must be fewer than 2^32 - 1 of them, with fewer than 2^32
    // nodes (buildable()).
    explicit BarcodeTrie(const std::vector<std::string>& barcodes);
    static bool buildable(std::size_t count, std::size_t length);

    std::size_t barcode_count() const { return count_; }
    std::size_t barcode_length() const { return length_; }
    std::size_t node_count() const { return nodes_.size() + 1; }

    // True when no sum of a query for a read of `read_length` bytes can wrap
    // modulo 2^32, so that the bounds hold.
    bool fits(TrieMetric metric, std::size_t read_length, uint32_t cost_sub,
              uint32_t cost_indel) const;

    // The assignment of one read (fits() must hold; `start` is the metric's
    // start value). With want_runner_up false the runner-up is not searched
    // for and is reported as `start`; the nearest barcode and its distance
    // are the same. `cells` grows by the table cells computed, a measure of
    // work. A search that would compute more than `budget` cells is given up
    // (about where the scan would have been cheaper): then it returns false
    // and `out` is unspecified.
    bool query(TrieMetric metric, const std::string& read, uint32_t cost_sub, uint32_t cost_indel,
               uint32_t start, bool want_runner_up, uint64_t budget, Assignment& out,
               uint64_t& cells, TrieScratch& scratch,
               TrieRows rows = TrieRows::Fastest) const;

    // Whether a query of a read of `read_length` bytes at these costs runs
    // on bit rows: s == g > 0 (every distance is s times the unit distance)
    // and at most 64 bytes (one word of differences).
    static bool bit_rows_apply(std::size_t read_length, uint32_t cost_sub, uint32_t cost_indel);

private:
    struct Node {
        // The index of the first child; at depth L the offset into ids_ of
        // the leaf's barcodes.
        uint32_t child;
        uint32_t min_index;  // smallest barcode index in the subtree
        unsigned char byte;
        // The number of children less one (there are at most 256); at depth
        // L, 1 when the leaf lists more than one barcode.
        unsigned char more;
    };

    template <TrieMetric Metric>
    class BandedRows;
    template <TrieMetric Metric>
    class BitRows;
    template <bool RunnerUp>
    class Candidates;

    // Walks under rising caps, on bit rows or banded rows.
    template <TrieMetric Metric, bool RunnerUp>
    bool deepening(const std::string& read, bool bits, uint32_t cost_sub, uint32_t cost_indel,
                   uint32_t start, uint64_t budget, Assignment& out, uint64_t& cells,
                   TrieScratch& scratch) const;
    // Offers `found` every barcode below its cap (which on exact rows may
    // resume the walk before: see barcode_trie.cpp). Adds the cells computed
    // to `cells`; returns false, unfinished, once they pass `budget`. `rows`
    // computes the row of each node from its parent's (BandedRows or
    // BitRows).
    template <bool RunnerUp, class Rows>
    bool walk(Rows& rows, Candidates<RunnerUp>& found, bool resume, uint64_t budget,
              uint64_t& cells, TrieScratch& scratch) const;

    std::size_t count_ = 0;
    std::size_t length_ = 0;
    Node root_;                 // depth 0
    std::vector<Node> nodes_;   // the blocks of every other depth
    std::vector<uint32_t> ids_; // barcode indices, grouped by leaf, ascending
};

}  // namespace core
}  // namespace korvanix

#endif
