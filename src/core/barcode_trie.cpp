#include "barcode_trie.h"

#include <algorithm>
#include <limits>

#include "nearest.h"

namespace korvanix {
namespace core {

namespace {
constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
}

bool BarcodeTrie::buildable(std::size_t count, std::size_t length) {
    return count < kMax32 && length <= std::numeric_limits<uint16_t>::max() &&
           uint64_t(count) * (uint64_t(length) + 1) + 1 < kMax32;
}

BarcodeTrie::BarcodeTrie(const std::vector<std::string>& barcodes)
    : count_(barcodes.size()), length_(barcodes.empty() ? 0 : barcodes[0].size()) {
    std::vector<uint32_t> order(count_);
    for (std::size_t i = 0; i < count_; ++i) order[i] = static_cast<uint32_t>(i);
    // Equal barcodes end up next to each other, in increasing index order.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = barcodes[a].compare(barcodes[b]);
        return c < 0 || (c == 0 && a < b);
    });

    // open[d]: the node of depth d on the current path; nodes deeper than
    // open_depth are closed (their subtree has ended).
    std::vector<uint32_t> open(length_ + 1, 0);
    std::size_t open_depth = 0;
    auto add_node = [&](std::size_t depth, unsigned char byte) {
        open[depth] = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back(Node{0, std::numeric_limits<uint32_t>::max(),
                              static_cast<uint32_t>(ids_.size()), static_cast<uint16_t>(depth),
                              byte});
    };
    auto close_below = [&](std::size_t depth) {
        for (; open_depth > depth; --open_depth) {
            nodes_[open[open_depth]].end = static_cast<uint32_t>(nodes_.size());
        }
    };
    add_node(0, 0);
    const std::string* previous = nullptr;
    for (uint32_t id : order) {
        const std::string& b = barcodes[id];
        std::size_t common = 0;
        if (previous != nullptr) {
            while (common < length_ && (*previous)[common] == b[common]) ++common;
        }
        if (previous == nullptr || common < length_) {
            close_below(common);
            for (std::size_t d = common + 1; d <= length_; ++d) {
                add_node(d, static_cast<unsigned char>(b[d - 1]));
            }
            open_depth = length_;
        }
        ids_.push_back(id);
        for (std::size_t d = 0; d <= length_; ++d) {
            uint32_t& m = nodes_[open[d]].min_index;
            if (id < m) m = id;
        }
        previous = &b;
    }
    close_below(0);
    nodes_[0].end = static_cast<uint32_t>(nodes_.size());
}

bool BarcodeTrie::fits(TrieMetric metric, std::size_t read_length, uint32_t cost_sub,
                       uint32_t cost_indel) const {
    (void)metric;  // the same bound for both
    const uint64_t L = length_;
    // A cell is at most the cost of the all-indel path to it, (i + j) * g,
    // and a candidate adds one g or one s to a neighbour (or to a band
    // sentinel, at most (L + m) * g: see walk). So every sum is at most
    // (L + m + 1) * g + s.
    const uint64_t m = read_length;
    if (m > kMax32) return false;
    const uint64_t span = L + m + 1;
    if (cost_indel != 0 && span > kMax32 / cost_indel) return false;
    return span * cost_indel + cost_sub <= kMax32;
}

bool BarcodeTrie::query(TrieMetric metric, const std::string& read, uint32_t cost_sub,
                        uint32_t cost_indel, uint32_t start, bool want_runner_up, uint64_t budget,
                        Assignment& out, uint64_t& cells, TrieScratch& scratch) const {
    // Iterative deepening: a walk capped at `cap` answers exactly among the
    // barcodes below the cap, and that is the whole answer as soon as it finds
    // the nearest (and the runner-up when asked for) below the cap, or the cap
    // is the start value. Each walk costs about the neighbourhood of the read
    // within its cap, so a read near a barcode never pays for a wide search.
    // The next cap lies just above the smallest bound that the last walk cut
    // off (nothing below it was missed), and at least one smallest cost
    // higher, so that the caps rise by whole edits.
    const uint32_t unit = cost_sub < cost_indel ? cost_sub : cost_indel;
    uint64_t cap = unit == 0 ? start : uint64_t(unit) + 1;
    uint64_t last_walk = 0;  // cells of the walk before
    for (;;) {
        if (cap > start) cap = start;
        const uint64_t before = cells;
        uint32_t cut = start;
        const uint32_t c = static_cast<uint32_t>(cap);
        const bool finished =
            metric == TrieMetric::Levenshtein
                ? (want_runner_up ? walk<TrieMetric::Levenshtein, true>(
                                        read, cost_sub, cost_indel, c, budget, out, cut, cells,
                                        scratch)
                                  : walk<TrieMetric::Levenshtein, false>(
                                        read, cost_sub, cost_indel, c, budget, out, cut, cells,
                                        scratch))
                : (want_runner_up ? walk<TrieMetric::SequenceLevenshtein, true>(
                                        read, cost_sub, cost_indel, c, budget, out, cut, cells,
                                        scratch)
                                  : walk<TrieMetric::SequenceLevenshtein, false>(
                                        read, cost_sub, cost_indel, c, budget, out, cut, cells,
                                        scratch));
        if (!finished) return false;
        const bool done = out.distance < cap && (!want_runner_up || out.runner_up < cap);
        if (done || cap == start) break;
        // Give up early where the next walk, growing as the last one grew
        // (taken as two- to fourfold), would pass the budget anyway: a read
        // far from every barcode then costs little more than the scan.
        const uint64_t walk_cells = std::max<uint64_t>(1, cells - before);
        const uint64_t ratio = last_walk == 0 ? 2 : walk_cells / last_walk;
        const uint64_t growth = std::min<uint64_t>(4, std::max<uint64_t>(2, ratio));
        last_walk = walk_cells;
        if (cells > budget || growth > (budget - cells) / walk_cells) return false;
        const uint64_t next = uint64_t(cut) + 1;
        cap = next > cap + unit ? next : cap + unit;
    }
    if (out.runner_up >= cap) out.runner_up = start;
    if (out.barcode == kNoBarcode) out.distance = start;
    return true;
}

// Band. Under a cap, a cell D[i][j] with |i - j| * g >= cap cannot matter: it
// is at least that (every path to it takes |i - j| indels), and so is every
// cell computed from it. Each row is computed only on its band
// j in [d - b, d + b], b = (cap - 1) / g, with the cell just outside either
// end set to the sentinel cap. By induction over the rows, every computed
// cell then equals the true one where that is below the cap and is at least
// the cap otherwise (a sentinel is at most its true cell, and at least the
// cap), which is all a capped walk reads. Sentinels appear only when the band
// is narrower than the table, so cap <= max(L, m) * g and a sentinel plus a
// cost does not wrap (fits()).
template <TrieMetric Metric, bool RunnerUp>
bool BarcodeTrie::walk(const std::string& read, uint32_t s, uint32_t g, uint32_t cap,
                       uint64_t budget, Assignment& out, uint32_t& cut, uint64_t& cells,
                       TrieScratch& scratch) const {
    constexpr bool kSeqLev = Metric == TrieMetric::SequenceLevenshtein;
    const std::size_t L = length_;
    const std::size_t m = read.size();
    const std::size_t w = m + 1;
    if (scratch.rows.size() < (L + 1) * w) scratch.rows.resize((L + 1) * w);
    if (kSeqLev && scratch.column_min.size() < L + 1) scratch.column_min.resize(L + 1);
    uint32_t* const rows = scratch.rows.data();
    uint32_t* const column_min = kSeqLev ? scratch.column_min.data() : nullptr;
    const unsigned char* const r = reinterpret_cast<const unsigned char*>(read.data());
    const std::size_t band = g == 0 ? std::max(L, m) : (cap - 1) / g;

    Nearest nearest(cap);
    // Whether no barcode whose distance is at least `bound`, the smallest
    // index among them `first`, can change the answer.
    auto prunable = [&](uint64_t bound, std::size_t first) {
        if (bound >= cap) {
            if (bound < cut) cut = static_cast<uint32_t>(bound);
            return true;
        }
        if (RunnerUp) {
            return bound > nearest.second ||
                   (bound == nearest.second &&
                    !(nearest.best == nearest.second && first < nearest.index));
        }
        return bound > nearest.best || (bound == nearest.best && first > nearest.index);
    };
    auto offer_leaf = [&](std::size_t node, uint32_t d) {
        if (d >= cap) {
            if (d < cut) cut = d;
            return;
        }
        const uint32_t first = nodes_[node].first;
        const uint32_t last = node + 1 < nodes_.size() ? nodes_[node + 1].first
                                                       : static_cast<uint32_t>(ids_.size());
        nearest.offer_unordered(d, ids_[first]);
        if (RunnerUp && last - first > 1) nearest.offer_unordered(d, ids_[first + 1]);
    };

    // Root: the top border, on its band.
    const std::size_t root_hi = std::min(m, band);
    {
        uint32_t v = 0;
        for (std::size_t j = 0; j <= root_hi; ++j, v += g) rows[j] = v;
        if (root_hi < m) rows[root_hi + 1] = cap;
        if (kSeqLev) column_min[0] = root_hi == m ? rows[m] : cap;
    }
    cells += root_hi + 1;
    const std::size_t node_total = nodes_.size();
    if (L == 0) {
        // Every barcode is empty: the border alone gives the value.
        offer_leaf(0, kSeqLev ? 0 : (root_hi == m ? rows[m] : cap));
    } else {
        std::size_t n = 1;
        while (n < node_total) {
            if (cells > budget) return false;
            const Node& node = nodes_[n];
            const std::size_t d = node.depth;
            uint64_t bound;
            {
                const std::size_t lo = d > band ? d - band : 0;
                const std::size_t hi = std::min(m, d + band);
                if (lo > hi) {
                    // The whole row lies outside the band: its cells, and
                    // those of every row below, are at the cap or beyond
                    // (none is computed again below). Sequence-Levenshtein
                    // keeps the last-column cells of the rows above.
                    if (kSeqLev) {
                        column_min[d] = column_min[d - 1];
                        bound = column_min[d];
                    } else {
                        bound = cap;
                    }
                } else {
                    const uint32_t* prev = rows + (d - 1) * w;
                    uint32_t* cur = rows + d * w;
                    const unsigned char c = node.byte;
                    std::size_t j = lo;
                    uint32_t left;
                    if (lo == 0) {
                        left = prev[0] + g;
                        cur[0] = left;
                        j = 1;
                    } else {
                        left = cap;
                        cur[lo - 1] = cap;
                    }
                    uint32_t row_min = lo == 0 ? left : cap;
                    uint64_t target_min = std::numeric_limits<uint64_t>::max();
                    // (L - d) - (m - j) = j - shift: the length difference of the
                    // rests of barcode and read.
                    const int64_t shift = int64_t(m) - int64_t(L) + int64_t(d);
                    if (!kSeqLev && lo == 0) {
                        const uint64_t gap = uint64_t(shift < 0 ? -shift : shift);
                        target_min = uint64_t(left) + gap * g;
                    }
                    uint32_t diag = prev[j - 1];
                    for (; j <= hi; ++j) {
                        const uint32_t up = prev[j];
                        uint32_t v = up + g;
                        const uint32_t from_left = left + g;
                        if (from_left < v) v = from_left;
                        const uint32_t from_diag = diag + (c == r[j - 1] ? 0u : s);
                        if (from_diag < v) v = from_diag;
                        diag = up;
                        cur[j] = v;
                        left = v;
                        if (kSeqLev) {
                            if (v < row_min) row_min = v;
                        } else {
                            const int64_t diff = int64_t(j) - shift;
                            const uint64_t t = uint64_t(v) + uint64_t(diff < 0 ? -diff : diff) * g;
                            if (t < target_min) target_min = t;
                        }
                    }
                    if (hi < m) cur[hi + 1] = cap;
                    cells += hi - lo + 1;
                    if (kSeqLev) {
                        const uint32_t last = hi == m ? cur[m] : cap;
                        const uint32_t cm = last < column_min[d - 1] ? last : column_min[d - 1];
                        column_min[d] = cm;
                        bound = cm < row_min ? cm : row_min;
                    } else {
                        bound = d == L ? (hi == m ? cur[m] : cap) : target_min;
                    }
                }
            }
            if (d == L) {
                offer_leaf(n, bound < cap ? static_cast<uint32_t>(bound) : cap);
                ++n;
            } else if (prunable(bound, node.min_index)) {
                n = node.end;
            } else {
                ++n;
            }
        }
    }
    out.barcode = nearest.index;
    out.distance = nearest.best;
    out.runner_up = RunnerUp ? nearest.second : cap;
    return true;
}

}  // namespace core
}  // namespace korvanix
