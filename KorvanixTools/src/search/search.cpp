// The search's kernels: the plain edit table with its tie order, the
// bit-parallel unit-cost pass, and the choice over a barcode set.
#include "search/search.h"

#include <algorithm>
#include <numeric>

#include "length_rule.h"

namespace search {

namespace {

// A cell of the plain table: least cost, then earliest origin, then fewest
// flank errors. Adding an edit keeps that order, so the table's minimum is
// the least path in it.
struct Cell {
    uint64_t cost, origin, flank;
};

bool less(const Cell& a, const Cell& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    if (a.origin != b.origin) return a.origin < b.origin;
    return a.flank < b.flank;
}

Cell plus(const Cell& c, uint64_t cost, bool flank) {
    return Cell{c.cost + cost, c.origin, c.flank + (flank ? cost : 0)};
}

// Pattern base i (1-based) lies in a flank.
bool flank_base(const Parts& p, std::size_t i) { return i <= p.left || i > p.left + p.barcode; }
// A read base inserted after pattern base i (0..m) lies in a flank or
// outside the pattern; the junctions belong to the barcode.
bool flank_gap(const Parts& p, std::size_t i) { return i < p.left || i > p.left + p.barcode; }

Hit hamming(const Costs& costs, const std::string& pattern, const Parts& parts,
            const std::string& text, const Window& w) {
    Hit best;
    const std::size_t m = pattern.size(), n = text.size();
    if (n < m) return best;
    const std::size_t last = std::min(w.last, n - m);
    for (std::size_t s = w.first; s <= last; ++s) {
        uint64_t cost = 0, flank = 0;
        for (std::size_t i = 0; i < m; ++i) {
            if (pattern[i] == text[s + i]) continue;
            cost += costs.sub;
            if (flank_base(parts, i + 1)) flank += costs.sub;
        }
        // The earliest placement among equals.
        if (best.distance == kNone || cost < best.distance)
            best = Hit{cost, flank, s, s + m};
    }
    return best;
}

}  // namespace

std::size_t region_end(Rule rule, const Window& w, std::size_t m, std::size_t n) {
    const std::size_t reach = rule == Rule::kSeqLev ? 2 * m : m;
    return std::min(n, w.last + reach);
}

Hit align_plain(Rule rule, const Costs& costs, const std::string& pattern, const Parts& parts,
                const std::string& text, const Window& w) {
    if (w.first > text.size()) return Hit();
    if (rule == Rule::kHamming) return hamming(costs, pattern, parts, text, w);
    const std::size_t m = pattern.size();
    const std::size_t width = region_end(rule, w, m, text.size()) - w.first;
    const std::size_t free_until = std::min(w.last, w.first + width) - w.first;
    const bool trailing = rule == Rule::kLevenshtein;
    std::vector<Cell> prev(m + 1), cur(m + 1);
    cur[0] = Cell{0, 0, 0};
    for (std::size_t i = 1; i <= m; ++i) cur[i] = plus(cur[i - 1], costs.indel, flank_base(parts, i));
    Cell best{kNone, 0, 0};
    std::size_t best_end = 0;
    // Column j ends after region base j; Levenshtein charges the bases after
    // it. Ends come in order, so a later one wins only by cost or origin.
    auto offer = [&](std::size_t j) {
        const uint64_t rest = trailing ? (width - j) * costs.indel : 0;
        const Cell c = plus(cur[m], rest, flank_gap(parts, m));
        if (best.cost == kNone || c.cost < best.cost ||
            (c.cost == best.cost && c.origin < best.origin)) {
            best = c;
            best_end = j;
        }
    };
    offer(0);
    for (std::size_t j = 1; j <= width; ++j) {
        std::swap(prev, cur);
        const char t = text[w.first + j - 1];
        // Row 0: free up to the last origin, then bases inserted before the pattern.
        cur[0] = plus(prev[0], costs.indel, flank_gap(parts, 0));
        if (j <= free_until && less(Cell{0, j, 0}, cur[0])) cur[0] = Cell{0, j, 0};
        for (std::size_t i = 1; i <= m; ++i) {
            const bool same = pattern[i - 1] == t;
            Cell c = plus(prev[i - 1], same ? 0 : costs.sub, flank_base(parts, i));  // (mis)match
            const Cell del = plus(cur[i - 1], costs.indel, flank_base(parts, i));     // pattern base missing
            const Cell ins = plus(prev[i], costs.indel, flank_gap(parts, i));         // read base extra
            if (less(del, c)) c = del;
            if (less(ins, c)) c = ins;
            cur[i] = c;
        }
        offer(j);
    }
    return Hit{best.cost, best.flank, w.first + best.origin, w.first + best_end};
}

BitPattern::BitPattern(const std::string& pattern) : m_(pattern.size()) {
    std::fill(peq_, peq_ + 256, uint64_t{0});
    for (std::size_t i = 0; i < m_; ++i)
        peq_[static_cast<unsigned char>(pattern[i])] |= uint64_t{1} << i;
}

// Myers' column step in Hyyrö's form, the row above the pattern given per
// column: a horizontal difference of 0 while the origin is free, then +1
// (a read base inserted before the pattern), shifted into Ph as its carry.
// The score follows the pattern's last row; Sequence-Levenshtein takes its
// least value, Levenshtein its value at the region's end (which charges
// every base after the alignment's end).
uint64_t BitPattern::distance(Rule rule, uint64_t unit, const std::string& text,
                              const Window& w) const {
    if (w.first > text.size()) return kNone;
    const std::size_t width = region_end(rule, w, m_, text.size()) - w.first;
    const std::size_t free_until = std::min(w.last, w.first + width) - w.first;
    const uint64_t high = uint64_t{1} << (m_ - 1);
    uint64_t pv = ~uint64_t{0}, mv = 0;
    uint64_t score = m_, least = m_;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data()) + w.first;
    for (std::size_t j = 1; j <= width; ++j) {
        const uint64_t eq = peq_[t[j - 1]];
        const uint64_t xv = eq | mv;
        const uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
        uint64_t ph = mv | ~(xh | pv);
        uint64_t mh = pv & xh;
        if (ph & high) ++score;
        else if (mh & high) --score;
        ph = (ph << 1) | (j > free_until ? 1 : 0);
        mh <<= 1;
        pv = mh | ~(xv | ph);
        mv = ph & xv;
        least = std::min(least, score);
    }
    return (rule == Rule::kSeqLev ? least : score) * unit;
}

void reverse_complement(const std::string& text, std::size_t count, std::string& out) {
    out.resize(count);
    const std::size_t n = text.size();
    for (std::size_t k = 0; k < count; ++k) {
        const char c = text[n - 1 - k];
        out[k] = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : c == 'G' ? 'C' : c;
    }
}

SetSearch::SetSearch(const std::vector<std::string>& barcodes, const SetOptions& options)
    : o_(options) {
    fast_ = o_.rule != Rule::kHamming && o_.costs.sub == o_.costs.indel && o_.costs.sub > 0;
    for (const std::string& b : barcodes) {
        patterns_.push_back(o_.left + b + o_.right);
        parts_.push_back(Parts{o_.left.size(), b.size(), o_.right.size()});
        const std::size_t m = patterns_.back().size();
        longest_ = std::max(longest_, m);
        fast_ = fast_ && m >= 1 && m <= 64;
    }
    if (fast_)
        for (const std::string& p : patterns_) bits_.emplace_back(p);
}

SetHit SetSearch::search(const std::string& read) const { return choose(read, false); }

SetHit SetSearch::search_plain(const std::string& read) const { return choose(read, true); }

SetHit SetSearch::choose(const std::string& read, bool plain) const {
    const std::size_t n = read.size(), k = patterns_.size();
    const bool fast = fast_ && !plain;
    constexpr std::size_t kNoBarcode = static_cast<std::size_t>(-1);
    std::string reverse;
    // The reverse strand as far as the longest pattern's region reaches.
    if (o_.both_strands) reverse_complement(read, region_end(o_.rule, o_.window, longest_, n), reverse);
    // Every barcode's best total over the strands, and the strand it is on.
    std::vector<uint64_t> total(k);
    std::vector<char> on_reverse(k, 0);
    auto measure = [&](std::size_t b, const std::string& text) {
        return fast ? bits_[b].distance(o_.rule, o_.costs.sub, text, o_.window)
                    : align_plain(o_.rule, o_.costs, patterns_[b], parts_[b], text, o_.window).distance;
    };
    for (std::size_t b = 0; b < k; ++b) {
        total[b] = measure(b, read);
        if (o_.both_strands) {
            const uint64_t r = measure(b, reverse);
            if (r < total[b]) {
                total[b] = r;
                on_reverse[b] = 1;
            }
        }
    }
    auto align = [&](std::size_t b) {
        return align_plain(o_.rule, o_.costs, patterns_[b], parts_[b],
                           on_reverse[b] ? reverse : read, o_.window);
    };
    // Each barcode's score (kNone: no candidate, or not measured yet), and
    // the nearest and runner-up of those scores by the length rule.
    std::vector<uint64_t> score(k, kNone);
    SetHit out;
    auto decide = [&] {
        out.barcode = kNoBarcode;
        out.distance = out.runner_up = kNone;
        for (std::size_t b = 0; b < k; ++b)
            if (score[b] != kNone &&
                (out.barcode == kNoBarcode ||
                 lengths::displaces(score[b], parts_[b].barcode, out.distance,
                                    parts_[out.barcode].barcode))) {
                out.barcode = b;
                out.distance = score[b];
            }
        if (out.barcode == kNoBarcode) return;
        for (std::size_t b = 0; b < k; ++b)
            if (b != out.barcode && score[b] != kNone &&
                lengths::rivals(score[b], parts_[b].barcode, out.distance,
                                parts_[out.barcode].barcode))
                out.runner_up = std::min(out.runner_up, score[b]);
    };
    Hit won;
    if (o_.flank_max == kNone) {
        score = total;
        decide();
        if (out.barcode == kNoBarcode) return SetHit();
        won = align(out.barcode);
    } else {
        // Barcodes by total: one whose total, less the flank limit, exceeds
        // the runner-up's score cannot change the nearest or the runner-up
        // (the runner-up is never below the nearest's score).
        std::vector<std::size_t> order(k);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return total[a] < total[b]; });
        std::vector<Hit> hits(k);
        for (std::size_t b : order) {
            if (total[b] == kNone) break;
            if (!plain && out.runner_up != kNone &&
                total[b] - std::min(total[b], o_.flank_max) > out.runner_up)
                break;
            hits[b] = align(b);
            if (hits[b].flank > o_.flank_max) continue;
            score[b] = hits[b].distance - hits[b].flank;
            decide();
        }
        if (out.barcode == kNoBarcode) return SetHit();
        won = hits[out.barcode];
    }
    out.flank = won.flank;
    out.reverse = on_reverse[out.barcode] != 0;
    out.start = out.reverse ? n - won.end : won.start;
    out.end = out.reverse ? n - won.start : won.end;
    return out;
}

}  // namespace search
