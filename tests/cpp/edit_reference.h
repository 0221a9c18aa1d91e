// Plain full-table edit distances for the tests: the whole (R + 1) x (C + 1)
// table, unsigned 32-bit cells, sums wrapping. Row and column codes are given
// as vectors, so the same reference serves sequences and bytes.
#ifndef KORVANIX_TEST_EDIT_REFERENCE_H
#define KORVANIX_TEST_EDIT_REFERENCE_H

#include <Korvanix.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include "../core/error_of.h"

namespace edit_reference {

using Codes = std::vector<unsigned int>;
// Cell (i, j) at i * (C + 1) + j.
struct Table {
    std::size_t width;
    std::vector<uint32_t> cells;
    uint32_t at(std::size_t i, std::size_t j) const { return cells[i * width + j]; }
};

inline Table table(const Codes& r, const Codes& c, uint32_t s, uint32_t g) {
    const std::size_t w = c.size() + 1;
    Table t{w, std::vector<uint32_t>((r.size() + 1) * w)};
    std::vector<uint32_t>& d = t.cells;
    for (std::size_t i = 0; i <= r.size(); ++i) d[i * w] = static_cast<uint32_t>(i) * g;
    for (std::size_t j = 0; j < w; ++j) d[j] = static_cast<uint32_t>(j) * g;
    for (std::size_t i = 1; i <= r.size(); ++i)
        for (std::size_t j = 1; j < w; ++j)
            d[i * w + j] = std::min({d[(i - 1) * w + j] + g, d[i * w + j - 1] + g,
                                     d[(i - 1) * w + j - 1] + (r[i - 1] == c[j - 1] ? 0u : s)});
    return t;
}

inline uint32_t lev(const Codes& r, const Codes& c, uint32_t s, uint32_t g) {
    return table(r, c, s, g).at(r.size(), c.size());
}

inline uint32_t seqlev(const Codes& r, const Codes& c, uint32_t s, uint32_t g) {
    const Table d = table(r, c, s, g);
    uint32_t v = d.at(r.size(), c.size());
    for (std::size_t i = 0; i <= r.size(); ++i) v = std::min(v, d.at(i, c.size()));
    for (std::size_t j = 0; j <= c.size(); ++j) v = std::min(v, d.at(r.size(), j));
    return v;
}

// The first n codes of a sequence through at().
inline Codes codes(const Sequence& s, uint64_t n) {
    Codes out;
    for (uint64_t i = 0; i < n; ++i) out.push_back(s.at(i));
    return out;
}
inline Codes codes(const Sequence& s) {
    return codes(s, s.length());
}

inline Codes bytes(const std::string& text) {
    return Codes(text.begin(), text.end());
}

// Costs that exercise every path: equal costs, substitution at least twice
// an indel, the general case, zeros, and costs whose sums wrap.
struct Costs {
    uint32_t sub;
    uint32_t indel;
};
inline const std::vector<Costs>& cost_cases() {
    static const std::vector<Costs> cases = {{1, 1},
                                             {2, 1},
                                             {3, 1},
                                             {3, 2},
                                             {1, 2},
                                             {0, 1},
                                             {1, 0},
                                             {0, 0},
                                             {5, 5},
                                             {7, 3},
                                             {171798691u, 171798691u},
                                             {300000000u, 150000000u},
                                             {2147483648u, 2147483648u},
                                             {4294967295u, 1},
                                             {1, 4294967295u},
                                             {2147483648u, 4294967295u},
                                             {4294967295u, 4294967295u},
                                             {4294967295u, 2147483648u}};
    return cases;
}

// Random text of `length` letters drawn from `alphabet`.
inline std::string random_text(std::mt19937& rng, std::size_t length, const std::string& alphabet) {
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(rng)];
    return text;
}

// What an Rcpp::stop raised by `call` says; "" when nothing was raised.
using korvanix_test::error_of;

struct Row {
    std::string barcode;
    double distance;
    bool operator==(const Row& o) const { return barcode == o.barcode && distance == o.distance; }
};
inline std::ostream& operator<<(std::ostream& os, const Row& row) {
    return os << "(" << row.barcode << ", " << row.distance << ")";
}

inline std::vector<Row> rows_of(const Rcpp::DataFrame& frame) {
    const Rcpp::CharacterVector barcode = frame["barcode"];
    const Rcpp::NumericVector distance = frame["distance"];
    std::vector<Row> rows;
    for (R_xlen_t i = 0; i < barcode.size(); ++i)
        rows.push_back({Rcpp::as<std::string>(barcode[i]), distance[i]});
    return rows;
}

// Nearest barcode by a byte-wise distance, the earliest among equals, from
// the start value `start`.
inline std::vector<Row> nearest(
    const std::vector<std::string>& barcodes, const std::vector<std::string>& reads, uint64_t start,
    const std::function<uint32_t(const std::string&, const std::string&)>& d) {
    std::vector<Row> rows;
    for (const std::string& read : reads) {
        uint64_t best = start;
        std::string chosen;
        for (const std::string& barcode : barcodes) {
            const uint32_t v = d(barcode, read);
            if (v < best) {
                best = v;
                chosen = barcode;
            }
        }
        rows.push_back({chosen, static_cast<double>(best)});
    }
    return rows;
}

// The smallest distance of the members (read_as) to the candidate, and of
// two members to each other, by `reference`; 4294967295 where there is none.
struct SetValues {
    uint32_t min_seq;
    uint32_t min_set;
};
template <typename Reference>
SetValues set_values(Reference reference, const std::vector<Codes>& read_as, const Codes& candidate,
                     const Costs& c) {
    SetValues v{4294967295u, 4294967295u};
    for (std::size_t i = 0; i < read_as.size(); ++i) {
        v.min_seq = std::min(v.min_seq, reference(read_as[i], candidate, c.sub, c.indel));
        for (std::size_t j = i + 1; j < read_as.size(); ++j)
            v.min_set = std::min(v.min_set, reference(read_as[i], read_as[j], c.sub, c.indel));
    }
    return v;
}

// The three set operations of Metric against `reference` applied to every
// member read as seq_length codes, on 200 random sets (some spanning several
// groups of eight members) under every cost case.
template <typename Metric, typename Reference>
void check_set_operations(unsigned seed, Reference reference, const std::string& member_letters,
                          const std::string& candidate_letters) {
    const uint32_t none = 4294967295u;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(0, 21), count(0, 7), many(9, 26), seq_length(0, 24);
    for (int n = 0; n < 200; ++n) {
        std::vector<Sequence> members;
        const int m = n % 8 == 0 ? many(rng) : count(rng);
        for (int k = 0; k < m; ++k) members.emplace_back(random_text(rng, length(rng), member_letters));
        const Sequence candidate(random_text(rng, length(rng), candidate_letters));
        const uint64_t sl = static_cast<uint64_t>(seq_length(rng));
        std::vector<Codes> read_as(m);
        for (int i = 0; i < m; ++i) read_as[i] = codes(members[i], sl);
        for (const Costs& c : cost_cases()) {
            const SetValues v = set_values(reference, read_as, codes(candidate), c);
            const uint32_t min_seq = v.min_seq, min_set = v.min_set;
            Metric metric(c.sub, c.indel);
            ASSERT_EQ(metric.min_seq_distance(members, candidate, sl), min_seq);
            ASSERT_EQ(metric.min_set_distance(members, sl), min_set);
            for (uint32_t required : {min_seq, min_seq + 1, 0u, none})
                ASSERT_EQ(metric.is_seq_insertable(members, candidate, sl, required),
                          min_seq >= required);
        }
    }
}

// Largest resident set so far, in kilobytes (0 where it cannot be read).
inline long peak_rss_kb() {
#if defined(__linux__)
    rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) == 0) return usage.ru_maxrss;
#endif
    return 0;
}

}  // namespace edit_reference

#endif
