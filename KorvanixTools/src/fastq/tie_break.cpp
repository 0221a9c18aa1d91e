#include "tie_break.h"

#include <algorithm>
#include <utility>

namespace ties {

namespace {

constexpr double kSubstituted = 1.0 / 3;  // a substitution gives one of three bases
constexpr double kUnexplained = 1.0 / 4;  // a base not made from the barcode is one of four
constexpr double kTolerance = 1e-9;

}  // namespace

bool ahead(const Rank& a, const Rank& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    return a.weight > b.weight && a.weight - b.weight > kTolerance * a.weight;
}

// One row of the alignment table at a time: cell j of row i holds the
// cheapest alignment of the barcode's first i bases to the window's first j
// and the summed weight of the alignments of that cost.
Rank rank(const std::string& barcode, const std::string& window, uint64_t cost_sub,
          uint64_t cost_indel) {
    const std::size_t m = window.size();
    std::vector<Rank> row(m + 1), next(m + 1);
    row[0] = Rank{0, 1};
    for (std::size_t j = 1; j <= m; ++j)
        row[j] = Rank{cost_indel * j, row[j - 1].weight * kUnexplained};
    auto take = [](Rank& cell, uint64_t cost, double weight) {
        if (cost < cell.cost) cell = Rank{cost, weight};
        else if (cost == cell.cost) cell.weight += weight;
    };
    for (std::size_t i = 1; i <= barcode.size(); ++i) {
        next[0] = Rank{cost_indel * i, 1};
        for (std::size_t j = 1; j <= m; ++j) {
            Rank& cell = next[j];
            const Rank& diagonal = row[j - 1];
            cell = barcode[i - 1] == window[j - 1]
                       ? diagonal
                       : Rank{diagonal.cost + cost_sub, diagonal.weight * kSubstituted};
            take(cell, row[j].cost + cost_indel, row[j].weight);  // barcode base deleted
            take(cell, next[j - 1].cost + cost_indel,
                 next[j - 1].weight * kUnexplained);              // read base inserted
        }
        std::swap(row, next);
    }
    // The barcode whole against every beginning of the window; the bases
    // after its end are unexplained.
    Rank best{row[0].cost, 0};
    for (std::size_t j = 0; j <= m; ++j) best.cost = std::min(best.cost, row[j].cost);
    double tail = 1;
    for (std::size_t j = m + 1; j-- > 0; tail *= kUnexplained)
        if (row[j].cost == best.cost) best.weight += row[j].weight * tail;
    return best;
}

Winner winner(const std::vector<std::string>& barcodes, const std::vector<std::size_t>& tied,
              const std::string& window, uint64_t cost_sub, uint64_t cost_indel,
              std::vector<Rank>& ranks) {
    ranks.clear();
    for (std::size_t b : tied) ranks.push_back(rank(barcodes[b], window, cost_sub, cost_indel));
    // Only a strictly better rank moves the top, so it is the earliest of
    // its rank.
    std::size_t top = 0;
    for (std::size_t k = 1; k < ranks.size(); ++k)
        if (ahead(ranks[k], ranks[top])) top = k;
    for (std::size_t k = 0; k < ranks.size(); ++k)
        if (k != top && !ahead(ranks[top], ranks[k])) return Winner{tied[top], false};
    return Winner{tied[top], true};
}

}  // namespace ties
