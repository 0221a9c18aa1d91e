#include "barcode_trie.h"

#include <algorithm>
#include <limits>

namespace korvanix {
namespace core {

namespace {
constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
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

    const uint32_t none = std::numeric_limits<uint32_t>::max();
    // open[d]: the node of depth d on the current path.
    std::vector<uint32_t> open(length_ + 1, 0);
    auto add_node = [&](uint32_t depth, unsigned char byte) {
        const uint32_t n = static_cast<uint32_t>(depth_.size());
        depth_.push_back(depth);
        byte_.push_back(byte);
        end_.push_back(0);
        min_index_.push_back(none);
        leaf_first_.push_back(static_cast<uint32_t>(ids_.size()));
        open[depth] = n;
    };
    add_node(0, 0);
    // Closes the open nodes deeper than `depth`: their subtrees end here.
    std::size_t open_depth = 0;  // deepest open node
    auto close_below = [&](std::size_t depth) {
        for (; open_depth > depth; --open_depth) {
            end_[open[open_depth]] = static_cast<uint32_t>(depth_.size());
        }
    };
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
                add_node(static_cast<uint32_t>(d), static_cast<unsigned char>(b[d - 1]));
            }
            open_depth = length_;
        }
        ids_.push_back(id);
        for (std::size_t d = 0; d <= length_; ++d) {
            uint32_t& m = min_index_[open[d]];
            if (id < m) m = id;
        }
        previous = &b;
    }
    close_below(0);
    end_[0] = static_cast<uint32_t>(depth_.size());
    leaf_first_.push_back(static_cast<uint32_t>(ids_.size()));
}

bool BarcodeTrie::fits(TrieMetric metric, std::size_t read_length, uint32_t cost_sub,
                       uint32_t cost_indel) const {
    const uint64_t L = length_;
    if (metric == TrieMetric::Hamming) {
        return read_length == length_ && L <= kMax32 && L * cost_sub <= kMax32;
    }
    // Every computed sum is at most (L + m) * g + s: a cell is at most the
    // cost of the all-indel path to it, (i + j) * g, and a candidate adds one
    // g or one s to a neighbour.
    const uint64_t m = read_length;
    if (L > kMax32 || m > kMax32) return false;
    const uint64_t span = L + m;
    if (cost_indel != 0 && span > kMax32 / cost_indel) return false;
    return span * cost_indel + cost_sub <= kMax32;
}

uint64_t BarcodeTrie::query(TrieMetric metric, const std::string& read, uint32_t cost_sub,
                            uint32_t cost_indel, uint32_t start, bool want_runner_up,
                            Nearest& out, TrieScratch& scratch) const {
    // Iterative deepening: a walk capped at `cap` answers exactly among the
    // barcodes below the cap, and that is the whole answer as soon as it finds
    // the nearest (and the runner-up when asked for) below the cap, or the cap
    // is the start value. Each walk costs about the neighbourhood of the read
    // within its cap, so a read near a barcode never pays for a wide search.
    // The next cap lies just above the smallest bound that the last walk cut
    // off (nothing below it was missed), and at least one smallest cost
    // higher, so that the caps rise by whole edits.
    const uint32_t unit = metric == TrieMetric::Hamming ? cost_sub
                          : cost_sub < cost_indel      ? cost_sub
                                                       : cost_indel;
    uint64_t cells = 0;
    uint64_t cap = unit == 0 ? start : uint64_t(unit) + 1;
    for (;;) {
        if (cap > start) cap = start;
        uint32_t cut = start;
        cells += walk_capped(metric, read, cost_sub, cost_indel, static_cast<uint32_t>(cap),
                             want_runner_up, out, cut, scratch);
        const bool done = out.distance < cap && (!want_runner_up || out.runner_up < cap);
        if (done || cap == start) break;
        const uint64_t next = uint64_t(cut) + 1;
        cap = next > cap + unit ? next : cap + unit;
    }
    if (out.runner_up >= cap) out.runner_up = start;
    if (out.barcode == Nearest::kNone) out.distance = start;
    return cells;
}

uint64_t BarcodeTrie::walk_capped(TrieMetric metric, const std::string& read, uint32_t cost_sub,
                                  uint32_t cost_indel, uint32_t start, bool want_runner_up,
                                  Nearest& out, uint32_t& cut, TrieScratch& scratch) const {
    switch (metric) {
        case TrieMetric::Hamming:
            return want_runner_up
                       ? walk<TrieMetric::Hamming, true>(read, cost_sub, cost_indel, start, out, cut,
                                                         scratch)
                       : walk<TrieMetric::Hamming, false>(read, cost_sub, cost_indel, start, out, cut,
                                                          scratch);
        case TrieMetric::Levenshtein:
            return want_runner_up
                       ? walk<TrieMetric::Levenshtein, true>(read, cost_sub, cost_indel, start,
                                                             out, cut, scratch)
                       : walk<TrieMetric::Levenshtein, false>(read, cost_sub, cost_indel, start,
                                                              out, cut, scratch);
        case TrieMetric::SequenceLevenshtein:
        default:
            return want_runner_up
                       ? walk<TrieMetric::SequenceLevenshtein, true>(read, cost_sub, cost_indel,
                                                                     start, out, cut, scratch)
                       : walk<TrieMetric::SequenceLevenshtein, false>(read, cost_sub, cost_indel,
                                                                      start, out, cut, scratch);
    }
}

template <TrieMetric Metric, bool RunnerUp>
uint64_t BarcodeTrie::walk(const std::string& read, uint32_t s, uint32_t g, uint32_t start,
                           Nearest& out, uint32_t& cut, TrieScratch& scratch) const {
    constexpr bool kEdit = Metric != TrieMetric::Hamming;
    constexpr bool kSeqLev = Metric == TrieMetric::SequenceLevenshtein;
    const std::size_t L = length_;
    const std::size_t m = read.size();
    const std::size_t w = kEdit ? m + 1 : 1;
    scratch.rows.resize((L + 1) * w);
    if (kSeqLev) scratch.column_min.resize(L + 1);
    uint32_t* const rows = scratch.rows.data();
    uint32_t* const column_min = kSeqLev ? scratch.column_min.data() : nullptr;
    const unsigned char* const r = reinterpret_cast<const unsigned char*>(read.data());

    // The answer so far, as the two smallest (distance, index) pairs in
    // lexicographic order among distances below start: (best, best_index)
    // and the distance of the second.
    uint32_t best = start;
    uint32_t second = start;
    std::size_t best_index = Nearest::kNone;
    auto offer = [&](uint32_t d, std::size_t index) {
        if (d >= start) {
            if (d < cut) cut = d;
            return;
        }
        if (d < best || (d == best && index < best_index)) {
            if (RunnerUp) second = best;
            best = d;
            best_index = index;
        } else if (RunnerUp && d < second) {
            second = d;
        }
    };
    // Whether no barcode whose distance is at least `bound`, the smallest
    // index among them `first`, can change the answer.
    auto prunable = [&](uint32_t bound, std::size_t first) {
        if (bound >= start) {
            if (bound < cut) cut = bound;
            return true;
        }
        if (RunnerUp) {
            return bound > second ||
                   (bound == second && !(best == second && first < best_index));
        }
        return bound > best || (bound == best && first > best_index);
    };
    auto offer_leaf = [&](std::size_t node, uint32_t d) {
        const uint32_t first = leaf_first_[node];
        offer(d, ids_[first]);
        if (RunnerUp && leaf_first_[node + 1] - first > 1) offer(d, ids_[first + 1]);
    };

    // Root: the top border.
    if (kEdit) {
        uint32_t v = 0;
        for (std::size_t j = 0; j <= m; ++j, v += g) rows[j] = v;
        if (kSeqLev) column_min[0] = rows[m];
    } else {
        rows[0] = 0;
    }
    uint64_t cells = w;
    const std::size_t nodes = depth_.size();
    if (L == 0) {
        // Every barcode is empty: the border alone gives the value.
        offer_leaf(0, kSeqLev ? 0 : rows[kEdit ? m : 0]);
    } else {
        std::size_t n = 1;
        while (n < nodes) {
            const std::size_t d = depth_[n];
            const uint32_t* prev = rows + (d - 1) * w;
            uint32_t* cur = rows + d * w;
            const unsigned char c = byte_[n];
            uint32_t bound;
            if (kEdit) {
                uint32_t left = prev[0] + g;
                cur[0] = left;
                uint32_t row_min = left;
                uint32_t diag = prev[0];
                for (std::size_t j = 1; j <= m; ++j) {
                    const uint32_t up = prev[j];
                    uint32_t v = up + g;
                    const uint32_t from_left = left + g;
                    if (from_left < v) v = from_left;
                    const uint32_t from_diag = diag + (c == r[j - 1] ? 0u : s);
                    if (from_diag < v) v = from_diag;
                    diag = up;
                    cur[j] = v;
                    left = v;
                    if (v < row_min) row_min = v;
                }
                if (kSeqLev) {
                    const uint32_t cm = cur[m] < column_min[d - 1] ? cur[m] : column_min[d - 1];
                    column_min[d] = cm;
                    bound = cm < row_min ? cm : row_min;
                } else {
                    bound = d == L ? cur[m] : row_min;
                }
            } else {
                cur[0] = prev[0] + (c == r[d - 1] ? 0u : s);
                bound = cur[0];
            }
            cells += w;
            if (d == L) {
                offer_leaf(n, bound);
                ++n;
            } else if (prunable(bound, min_index_[n])) {
                n = end_[n];
            } else {
                ++n;
            }
        }
    }
    out.barcode = best_index;
    out.distance = best;
    out.runner_up = RunnerUp ? second : start;
    return cells;
}

}  // namespace core
}  // namespace korvanix
