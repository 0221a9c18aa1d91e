#include "barcode_trie.h"

#include <algorithm>
#include <limits>

#include "../common/nearest.h"

namespace korvanix {
namespace core {

namespace {
constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

// The work of one bit row in table cells, the budget's unit (in which the
// scan of one barcode of 16 bases against a read of 16 costs 9): a node of a
// large trie takes 12 to 18 ns with its loads, the scan about 20 ns a
// barcode (bench/w5_index.R).
constexpr uint64_t kBitRowCells = 6;

// Four horizontal differences (plus bits | minus bits << 4): their sum and
// the smallest sum of a prefix (the empty one included).
struct NibbleSums {
    int8_t sum[256];
    int8_t low[256];
};
constexpr NibbleSums nibble_sums() {
    NibbleSums t{};
    for (unsigned i = 0; i < 256; ++i) {
        int s = 0;
        int low = 0;
        for (unsigned k = 0; k < 4; ++k) {
            s += int((i >> k) & 1) - int((i >> (k + 4)) & 1);
            if (s < low) low = s;
        }
        t.sum[i] = static_cast<int8_t>(s);
        t.low[i] = static_cast<int8_t>(low);
    }
    return t;
}
constexpr NibbleSums kNibbles = nibble_sums();

// The match masks of a read of at most 64 bytes: bit j of byte b's mask is
// set where read[j] == b.
void match_masks(const std::string& read, std::array<uint64_t, 256>& match) {
    match.fill(0);
    for (std::size_t j = 0; j < read.size(); ++j) {
        match[static_cast<unsigned char>(read[j])] |= uint64_t(1) << j;
    }
}
}  // namespace

bool BarcodeTrie::buildable(std::size_t count, std::size_t length) {
    return count < kMax32 && length <= std::numeric_limits<uint16_t>::max() &&
           uint64_t(count) * (uint64_t(length) + 1) + 1 < kMax32;
}

BarcodeTrie::BarcodeTrie(const std::vector<std::string>& barcodes)
    : count_(barcodes.size()), length_(barcodes.empty() ? 0 : barcodes[0].size()) {
    // The trie is built as a most-significant-byte-first radix sort: each
    // node's barcodes are split by their byte at its depth, stably, into its
    // children. The barcodes start in index order, so every group stays in
    // increasing index order: its first index is its smallest, and a leaf
    // lists equal barcodes in increasing order. The bytes are copied into
    // one array first, which the splits read at random.
    const std::size_t L = length_;
    std::vector<unsigned char> text(count_ * L);
    for (std::size_t i = 0; i < count_; ++i) {
        std::copy(barcodes[i].begin(), barcodes[i].end(),
                  text.begin() + static_cast<std::ptrdiff_t>(i * L));
    }
    std::vector<uint32_t> order(count_);
    for (std::size_t i = 0; i < count_; ++i) order[i] = static_cast<uint32_t>(i);
    root_ = Node{0, std::numeric_limits<uint32_t>::max(), 0, 0};
    if (count_ == 0) return;
    root_.min_index = order[0];
    auto list_leaf = [&](Node& leaf, std::size_t lo, std::size_t hi) {
        leaf.child = static_cast<uint32_t>(ids_.size());
        leaf.more = hi - lo > 1 ? 1 : 0;
        ids_.insert(ids_.end(), order.begin() + static_cast<std::ptrdiff_t>(lo),
                    order.begin() + static_cast<std::ptrdiff_t>(hi));
    };
    if (L == 0) {
        list_leaf(root_, 0, count_);
        return;
    }

    // The nodes whose children are still to be made: the barcodes order[lo,
    // hi) share the node's path of `depth` bytes. Taken last in, first out,
    // the first child pushed last, so that blocks come in preorder.
    struct Pending {
        uint32_t node;  // kRoot for the root
        std::size_t lo, hi, depth;
    };
    constexpr uint32_t kRoot = std::numeric_limits<uint32_t>::max();
    constexpr uint16_t kUnseen = 0;
    std::vector<Pending> pending{{kRoot, 0, count_, 0}};
    std::vector<Pending> children;
    std::vector<uint32_t> spare(count_);
    // Per byte of the current split: 1 + its place among the bytes seen
    // (kUnseen when not seen), reset after each split; start[1 + place] is
    // then where its group begins.
    std::array<uint16_t, 256> seen_at{};
    std::array<std::size_t, 257> start{};
    std::vector<unsigned char> bytes;
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        const std::size_t d = p.depth;
        auto byte_of = [&](uint32_t id) { return text[std::size_t(id) * L + d]; };
        bytes.clear();
        for (std::size_t i = p.lo; i < p.hi; ++i) {
            const unsigned char b = byte_of(order[i]);
            if (seen_at[b] == kUnseen) {
                bytes.push_back(b);
                seen_at[b] = static_cast<uint16_t>(bytes.size());
            }
        }
        std::sort(bytes.begin(), bytes.end());
        if (bytes.size() > 1) {
            // A stable counting split of order[lo, hi) by byte.
            std::fill(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(bytes.size() + 1),
                      std::size_t(0));
            for (std::size_t k = 0; k < bytes.size(); ++k) {
                seen_at[bytes[k]] = static_cast<uint16_t>(k + 1);
            }
            for (std::size_t i = p.lo; i < p.hi; ++i) ++start[seen_at[byte_of(order[i])]];
            std::size_t at = p.lo;
            for (std::size_t k = 0; k <= bytes.size(); ++k) {
                const std::size_t n = start[k];
                start[k] = at;
                at += n;
            }
            for (std::size_t i = p.lo; i < p.hi; ++i) {
                spare[start[seen_at[byte_of(order[i])]]++] = order[i];
            }
            std::copy(spare.begin() + static_cast<std::ptrdiff_t>(p.lo),
                      spare.begin() + static_cast<std::ptrdiff_t>(p.hi),
                      order.begin() + static_cast<std::ptrdiff_t>(p.lo));
        }
        for (unsigned char b : bytes) seen_at[b] = kUnseen;

        const uint32_t block = static_cast<uint32_t>(nodes_.size());
        children.clear();
        for (std::size_t lo = p.lo; lo < p.hi;) {
            const unsigned char byte = byte_of(order[lo]);
            std::size_t hi = lo + 1;
            while (hi < p.hi && byte_of(order[hi]) == byte) ++hi;
            Node child{0, order[lo], byte, 0};
            if (d + 1 == L) {
                list_leaf(child, lo, hi);
            } else {
                children.push_back(Pending{static_cast<uint32_t>(nodes_.size()), lo, hi, d + 1});
            }
            nodes_.push_back(child);
            lo = hi;
        }
        Node& parent = p.node == kRoot ? root_ : nodes_[p.node];
        parent.child = block;
        parent.more = static_cast<unsigned char>(nodes_.size() - block - 1);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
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

bool BarcodeTrie::bit_rows_apply(std::size_t read_length, uint32_t cost_sub,
                                 uint32_t cost_indel) {
    return cost_sub == cost_indel && cost_sub != 0 && read_length <= 64;
}

bool BarcodeTrie::query(TrieMetric metric, const std::string& read, uint32_t cost_sub,
                        uint32_t cost_indel, uint32_t start, bool want_runner_up, uint64_t budget,
                        Assignment& out, uint64_t& cells, TrieScratch& scratch,
                        TrieRows rows) const {
    const bool bits =
        rows == TrieRows::Fastest && bit_rows_apply(read.size(), cost_sub, cost_indel);
    if (bits) match_masks(read, scratch.match);
    using Search = bool (BarcodeTrie::*)(const std::string&, bool, uint32_t, uint32_t, uint32_t,
                                         uint64_t, Assignment&, uint64_t&, TrieScratch&) const;
    static constexpr Search kSearch[2][2] = {
        {&BarcodeTrie::deepening<TrieMetric::Levenshtein, false>,
         &BarcodeTrie::deepening<TrieMetric::Levenshtein, true>},
        {&BarcodeTrie::deepening<TrieMetric::SequenceLevenshtein, false>,
         &BarcodeTrie::deepening<TrieMetric::SequenceLevenshtein, true>}};
    const Search search = kSearch[metric == TrieMetric::SequenceLevenshtein][want_runner_up];
    return (this->*search)(read, bits, cost_sub, cost_indel, start, budget, out, cells, scratch);
}

template <TrieMetric Metric, bool RunnerUp>
bool BarcodeTrie::deepening(const std::string& read, bool bits, uint32_t cost_sub,
                            uint32_t cost_indel, uint32_t start, uint64_t budget,
                            Assignment& out, uint64_t& cells, TrieScratch& scratch) const {
    // Iterative deepening: a walk capped at `cap` answers exactly among the
    // barcodes below the cap, and that is the whole answer as soon as it finds
    // the nearest (and the runner-up when asked for) below the cap, or the cap
    // is the start value. Each walk costs about the neighbourhood of the read
    // within its cap, so a read near a barcode never pays for a wide search
    // (bit rows cost the same at every cap, but the walk's nodes still grow
    // with it). The next cap lies just above the smallest bound that the last
    // walk cut off (nothing below it was missed), and at least one smallest
    // cost higher, so that the caps rise by whole edits. On bit rows a walk
    // resumes where the one before cut off (the rows it kept there are exact
    // under any cap), so no node is measured twice.
    // A first walk that resumes is cheap to cut short: it starts under the
    // cap of the exact matches alone.
    const bool resumes = bits && length_ > 0;
    const uint32_t unit = cost_sub < cost_indel ? cost_sub : cost_indel;
    uint64_t cap = unit == 0 ? start : uint64_t(unit) + (resumes ? 0 : 1);
    if (cap > start) cap = start;
    uint64_t last_walk = 0;  // cells of the walk before
    BitRows<Metric> bit_rows(read, length_, cost_sub, scratch);
    Candidates<RunnerUp> kept(static_cast<uint32_t>(cap), start);
    for (bool first = true;; first = false) {
        if (cap > start) cap = start;
        const uint64_t before = cells;
        uint32_t cut;
        const uint32_t c = static_cast<uint32_t>(cap);
        bool finished;
        if (resumes) {
            kept.raise(c, start);
            finished = walk(bit_rows, kept, !first, budget, cells, scratch);
            cut = kept.cut();
            kept.answer(out);
        } else {
            Candidates<RunnerUp> found(c, start);
            if (bits) {
                finished = walk(bit_rows, found, false, budget, cells, scratch);
            } else {
                BandedRows<Metric> rows(read, length_, cost_sub, cost_indel, c, scratch);
                finished = walk(rows, found, false, budget, cells, scratch);
            }
            cut = found.cut();
            found.answer(out);
        }
        if (!finished) return false;
        const bool done = out.distance < cap && (!RunnerUp || out.runner_up < cap);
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

// The nearest barcode and runner-up below a cap, offered leaf by leaf in any
// order, and the test that skips a subtree.
template <bool RunnerUp>
class BarcodeTrie::Candidates {
public:
    // cut() is at most `cut` and the smallest bound at or above the cap that
    // was cut off.
    Candidates(uint32_t cap, uint32_t cut) : nearest_(cap), cap_(cap), cut_(cut) {}

    // A cap at least the old one, for barcodes still to be offered; cut()
    // starts again from `cut`. (Every distance offered so far lies below the
    // old cap, so a nearest or runner-up equal to it is none.)
    void raise(uint32_t cap, uint32_t cut) {
        if (nearest_.best == cap_) nearest_.best = cap;
        if (nearest_.second == cap_) nearest_.second = cap;
        cap_ = cap;
        cut_ = cut;
    }

    // Whether no barcode whose distance is at least `bound`, the smallest
    // index among them `first`, can change the answer.
    bool prunable(uint64_t bound, std::size_t first) {
        if (bound >= cap_) {
            if (bound < cut_) cut_ = static_cast<uint32_t>(bound);
            return true;
        }
        if (RunnerUp) {
            return bound > nearest_.second ||
                   (bound == nearest_.second &&
                    !(nearest_.best == nearest_.second && first < nearest_.index));
        }
        return bound > nearest_.best || (bound == nearest_.best && first > nearest_.index);
    }

    // The barcodes of a leaf at distance `value`: ids[0] and, when `more`,
    // ids[1] (only the two smallest indices of a leaf can matter).
    void offer(uint64_t value, const uint32_t* ids, bool more) {
        if (value >= cap_) {
            if (value < cut_) cut_ = static_cast<uint32_t>(value);
            return;
        }
        const uint32_t d = static_cast<uint32_t>(value);
        nearest_.offer_unordered(d, ids[0]);
        if (RunnerUp && more) nearest_.offer_unordered(d, ids[1]);
    }

    void answer(Assignment& out) const {
        out.barcode = nearest_.index;
        out.distance = nearest_.best;
        out.runner_up = RunnerUp ? nearest_.second : cap_;
    }
    uint32_t cap() const { return cap_; }
    uint32_t cut() const { return cut_; }

private:
    Nearest nearest_;
    uint32_t cap_;
    uint32_t cut_;
};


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
template <TrieMetric Metric>
class BarcodeTrie::BandedRows {
public:
    static constexpr bool kExact = false;  // cells at the cap stand for any above
    BandedRows(const std::string& read, std::size_t L, uint32_t s, uint32_t g, uint32_t cap,
               TrieScratch& scratch)
        : r_(reinterpret_cast<const unsigned char*>(read.data())), L_(L), m_(read.size()),
          w_(m_ + 1), s_(s), g_(g), cap_(cap), band_(g == 0 ? std::max(L, m_) : (cap - 1) / g) {
        if (scratch.rows.size() < (L + 1) * w_) scratch.rows.resize((L + 1) * w_);
        if (kSeqLev && scratch.column_min.size() < L + 1) scratch.column_min.resize(L + 1);
        rows_ = scratch.rows.data();
        column_min_ = kSeqLev ? scratch.column_min.data() : nullptr;
    }

    // Row 0, the top border, on its band; returns its value when every
    // barcode is empty (at least the cap when not below it).
    uint32_t root(uint64_t& cells) {
        const std::size_t hi = std::min(m_, band_);
        uint32_t v = 0;
        for (std::size_t j = 0; j <= hi; ++j, v += g_) rows_[j] = v;
        if (hi < m_) rows_[hi + 1] = cap_;
        const uint32_t last = hi == m_ ? rows_[m_] : cap_;
        if (kSeqLev) column_min_[0] = last;
        cells += hi + 1;
        return kSeqLev ? 0 : last;
    }

    // Row d (1 <= d <= L) of a node of byte c from row d - 1: returns the
    // bound of its subtree, which at depth L is its barcodes' value (or at
    // least the cap when that is not below the cap).
    uint64_t advance(std::size_t d, unsigned char c, uint64_t& cells) {
        const std::size_t lo = d > band_ ? d - band_ : 0;
        const std::size_t hi = std::min(m_, d + band_);
        if (lo > hi) {
            // The whole row lies outside the band: its cells, and those of
            // every row below, are at the cap or beyond (none is computed
            // again below). Sequence-Levenshtein keeps the last-column cells
            // of the rows above.
            if (!kSeqLev) return cap_;
            column_min_[d] = column_min_[d - 1];
            return column_min_[d];
        }
        const uint32_t* prev = rows_ + (d - 1) * w_;
        uint32_t* cur = rows_ + d * w_;
        std::size_t j = lo;
        uint32_t left;
        if (lo == 0) {
            left = prev[0] + g_;
            cur[0] = left;
            j = 1;
        } else {
            left = cap_;
            cur[lo - 1] = cap_;
        }
        uint32_t row_min = lo == 0 ? left : cap_;
        uint64_t target_min = std::numeric_limits<uint64_t>::max();
        // (L - d) - (m - j) = j - shift: the length difference of the rests
        // of barcode and read.
        const int64_t shift = int64_t(m_) - int64_t(L_) + int64_t(d);
        if (!kSeqLev && lo == 0) {
            const uint64_t gap = uint64_t(shift < 0 ? -shift : shift);
            target_min = uint64_t(left) + gap * g_;
        }
        uint32_t diag = prev[j - 1];
        for (; j <= hi; ++j) {
            const uint32_t up = prev[j];
            uint32_t v = up + g_;
            const uint32_t from_left = left + g_;
            if (from_left < v) v = from_left;
            const uint32_t from_diag = diag + (c == r_[j - 1] ? 0u : s_);
            if (from_diag < v) v = from_diag;
            diag = up;
            cur[j] = v;
            left = v;
            if (kSeqLev) {
                if (v < row_min) row_min = v;
            } else {
                const int64_t diff = int64_t(j) - shift;
                const uint64_t t = uint64_t(v) + uint64_t(diff < 0 ? -diff : diff) * g_;
                if (t < target_min) target_min = t;
            }
        }
        if (hi < m_) cur[hi + 1] = cap_;
        cells += hi - lo + 1;
        if (kSeqLev) {
            const uint32_t last = hi == m_ ? cur[m_] : cap_;
            const uint32_t cm = last < column_min_[d - 1] ? last : column_min_[d - 1];
            column_min_[d] = cm;
            return cm < row_min ? cm : row_min;
        }
        return d == L_ ? (hi == m_ ? cur[m_] : cap_) : target_min;
    }

private:
    static constexpr bool kSeqLev = Metric == TrieMetric::SequenceLevenshtein;
    const unsigned char* r_;
    std::size_t L_, m_, w_;
    uint32_t s_, g_, cap_;
    std::size_t band_;
    uint32_t* rows_;
    uint32_t* column_min_;
};
// Bit rows, for s == g = c > 0 and reads of at most 64 bytes. While no sum
// wraps (fits()) every cell is c times the unit-cost cell, so the rows hold
// unit cells and the bounds are scaled by c. A row is kept as the bit sets
// of its horizontal differences D[d][j] - D[d][j - 1] (bit j - 1 of plus for
// +1, of minus for -1) and advanced one barcode byte per depth with the
// read's match masks: the carry step of the bit-vector edit distance, the
// read along the bits, D[d][0] = d shifting a +1 in at the bottom. Only the
// low m bits mean anything: carries and shifts move upwards, so whatever
// stands above them never reaches them (minus stays clear there; plus is
// masked wherever it is summed). Every row is exact whatever the cap.
//
// The bounds need one or two cells, tracked per depth without summing the
// differences:
//   Levenshtein           min_j D[d][j] + |j - shift| is attained at
//                         j = clamp(shift, 0, m) (moving j one step towards
//                         shift lowers the second term by one and changes
//                         the first by at most one). shift = m - L + d grows
//                         with d, so the cell moves along a diagonal once
//                         shift > 0: D[d][j] = D[d-1][j-1] + (horizontal
//                         difference of row d - 1 at j) + (vertical
//                         difference at column j), both single bits; before
//                         that it is D[d][0] = d. At depth L it is D[L][m].
//   Sequence-Levenshtein  the last-column cell D[d][m] (down the column by
//                         the vertical differences at bit m - 1) and its
//                         minimum over the path, and the row minimum
//                         d + (smallest prefix sum of the differences), read
//                         four differences at a time from a table.
template <TrieMetric Metric>
class BarcodeTrie::BitRows {
public:
    static constexpr bool kExact = true;
    BitRows(const std::string& read, std::size_t L, uint32_t c, TrieScratch& scratch)
        : eq_(scratch.match.data()), m_(read.size()), c_(c),
          offset_(int64_t(read.size()) - int64_t(L)),
          mask_(read.size() >= 64 ? ~uint64_t(0) : (uint64_t(1) << read.size()) - 1) {
        if (scratch.bit_rows.size() < L + 1) scratch.bit_rows.resize(L + 1);
        rows_ = scratch.bit_rows.data();
    }

    TrieBitRow& row(std::size_t d) { return rows_[d]; }

    // Row 0, D[0][j] = j; returns the value of the empty barcode.
    uint64_t root(uint64_t& cells) {
        TrieBitRow& row = rows_[0];
        row.plus = mask_;
        row.minus = 0;
        if (kSeqLev) {
            row.cell = static_cast<uint32_t>(m_);
            row.low = row.cell;
        } else {
            row.cell = offset_ > 0 ? static_cast<uint32_t>(offset_) : 0;
        }
        cells += kBitRowCells;
        return kSeqLev ? 0 : uint64_t(m_) * c_;
    }

    // Row d (1 <= d <= L) of a node of byte `byte` from row d - 1: returns
    // the bound of its subtree, at depth L its barcodes' value.
    uint64_t advance(std::size_t d, unsigned char byte, uint64_t& cells) {
        const TrieBitRow& up = rows_[d - 1];
        TrieBitRow& row = rows_[d];
        const uint64_t e = eq_[byte];
        const uint64_t pv = up.plus;
        const uint64_t mv = up.minus;
        const uint64_t xv = e | mv;
        const uint64_t xh = (((e & pv) + pv) ^ pv) | e;
        // Bit j: D[d][j + 1] - D[d - 1][j + 1] is +1 (ph) or -1 (mh).
        const uint64_t ph = mv | ~(xh | pv);
        const uint64_t mh = pv & xh;
        const uint64_t ph_in = (ph << 1) | 1;
        const uint64_t mh_in = mh << 1;
        row.plus = mh_in | ~(xv | ph_in);
        row.minus = ph_in & xv;
        cells += kBitRowCells;
        const uint32_t depth = static_cast<uint32_t>(d);
        if (!kSeqLev) {
            const int64_t shift = offset_ + int64_t(d);
            if (shift <= 0) {
                row.cell = depth;
                return (uint64_t(depth) + uint64_t(-shift)) * c_;
            }
            const unsigned k = static_cast<unsigned>(shift - 1);
            row.cell = up.cell + bit(pv, k) - bit(mv, k) + bit(ph, k) - bit(mh, k);
            return uint64_t(row.cell) * c_;
        }
        const uint32_t last =
            m_ == 0 ? depth
                    : up.cell + bit(ph, unsigned(m_ - 1)) - bit(mh, unsigned(m_ - 1));
        row.cell = last;
        row.low = last < up.low ? last : up.low;
        const int64_t row_min = int64_t(d) + smallest_prefix_sum(row.plus & mask_, row.minus);
        const int64_t low = row.low;
        return uint64_t(low < row_min ? low : row_min) * c_;
    }

private:
    static constexpr bool kSeqLev = Metric == TrieMetric::SequenceLevenshtein;
    static uint32_t bit(uint64_t x, unsigned k) { return static_cast<uint32_t>((x >> k) & 1); }

    // The smallest sum of the first t differences, t = 0 .. m.
    int64_t smallest_prefix_sum(uint64_t plus, uint64_t minus) const {
        int64_t sum = 0;
        int64_t low = 0;
        for (std::size_t k = 0; k < m_; k += 4) {
            const unsigned i = unsigned((plus >> k) & 15) | unsigned(((minus >> k) & 15) << 4);
            const int64_t here = sum + kNibbles.low[i];
            if (here < low) low = here;
            sum += kNibbles.sum[i];
        }
        return low;
    }

    const uint64_t* eq_;
    std::size_t m_;
    uint32_t c_;
    int64_t offset_;  // m - L
    uint64_t mask_;   // the low m bits
    TrieBitRow* rows_;
};

// The walk, depth first over the blocks, on rows of either kind under the
// cap of `found`: a node's row is computed from the row one depth up, which
// depth first is always that of its parent. On exact rows every subtree and
// leaf cut off by the cap is kept with its row (scratch.cut_off), and a walk
// that resumes starts from those of the walk before instead of the root.
template <bool RunnerUp, class Rows>
bool BarcodeTrie::walk(Rows& rows, Candidates<RunnerUp>& found, bool resume, uint64_t budget,
                       uint64_t& cells, TrieScratch& scratch) const {
    constexpr bool kKeep = Rows::kExact;
    const uint32_t cap = found.cap();
    const std::size_t L = length_;
    const Node* const nodes = nodes_.data();
    const uint32_t* const ids = ids_.data();
    std::vector<TrieCutOff>& kept = scratch.cut_off;
    std::vector<TrieCutOff>& resumed = scratch.resumed;
    if (kKeep) {
        if (resume) std::swap(kept, resumed);
        kept.clear();
    }
    if (!resume) {
        const uint64_t empty = rows.root(cells);
        if (L == 0) {
            // Every barcode is empty: the border alone gives the value.
            if (count_ > 0) found.offer(empty, ids, root_.more != 0);
            return true;
        }
    }
    // frames[d] holds the siblings of depth d still to visit, all children
    // of the node whose row is row d - 1.
    if (scratch.frames.size() < L + 1) scratch.frames.resize(L + 1);
    TrieSiblings* const frames = scratch.frames.data();
    // Entering a block also asks for the blocks of its nodes' children: a
    // walk of a large set is bound by the latency of those loads, and the
    // blocks of later siblings then arrive while the subtree of the first is
    // walked. (At depth L the nodes are leaves, with no block.)
    auto enter = [&](std::size_t depth, const Node& parent) {
        const uint32_t first = parent.child;
        const uint32_t end = first + parent.more + 1u;
        frames[depth] = TrieSiblings{first, end};
        if (depth < L) {
            for (uint32_t k = first; k < end; ++k) __builtin_prefetch(nodes + nodes[k].child);
        }
    };
    // The subtree of `parent` at depth top (its row is row top), depth first.
    auto subtree = [&](std::size_t top, const Node& parent) {
        std::size_t d = top + 1;
        enter(d, parent);
        for (;;) {
            TrieSiblings& f = frames[d];
            if (f.next == f.end) {
                if (--d == top) return true;
                continue;
            }
            if (cells > budget) return false;
            const uint32_t k = f.next++;
            const Node& node = nodes[k];
            const uint64_t bound = rows.advance(d, node.byte, cells);
            if constexpr (kKeep) {
                if (bound >= cap) {
                    kept.push_back(TrieCutOff{rows.row(d), bound, k, static_cast<uint32_t>(d)});
                }
            }
            if (d == L) {
                found.offer(bound, ids + node.child, node.more != 0);
            } else if (!found.prunable(bound, node.min_index)) {
                enter(++d, node);
            }
        }
    };
    if (!resume) return subtree(0, root_);
    if constexpr (kKeep) {
    // Resumed: the subtrees and leaves the last walk cut off, in the order it
    // met them (so, as in a walk, with their blocks ahead in memory).
    constexpr std::size_t kAhead = 8;
    const std::size_t n = resumed.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(nodes + nodes[resumed[i + kAhead].node].child);
        const TrieCutOff& e = resumed[i];
        const Node& node = nodes[e.node];
        if (e.bound >= cap) kept.push_back(e);
        if (e.depth == L) {
            found.offer(e.bound, ids + node.child, node.more != 0);
        } else if (!found.prunable(e.bound, node.min_index)) {
            rows.row(e.depth) = e.row;
            if (!subtree(e.depth, node)) return false;
        }
    }
    }
    return true;
}

}  // namespace core
}  // namespace korvanix
