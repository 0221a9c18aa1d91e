// Barcodes at unknown places: a pattern (left flank, barcode, right flank)
// aligned semi-globally to a region of a read, and the nearest barcode of a
// set over one or both strands.
//
// The alignment. The pattern is used whole; the read bases before its
// origin are free, and the origin lies in [first, last] (0-based here; a
// read base between `last` and the pattern's first aligned base is an
// insertion). After the pattern each metric keeps its own rule:
//   Sequence-Levenshtein  bases after the alignment's end are free; the
//                         alignment ends within the region
//                         [first, last + 2m), m the pattern's length, room
//                         for m insertions of a pattern that begins at last.
//   Levenshtein           the region is [first, last + m), where a pattern
//                         placed at `last` without indels ends; every region
//                         base after the alignment's end costs an insertion.
//   Hamming               the best ungapped placement at an origin in
//                         [first, last] that fits in the read.
// Regions end at the read's end where it is shorter; a read that ends
// before `first` has no alignment. Sums are 64-bit: 32-bit
// costs over patterns far below 2^32 bases never wrap.
//
// Ties. Among optimal alignments the earliest origin wins, then the
// earliest end, then the fewest flank errors. Flank errors: a substitution,
// match or deletion of a flank base, and an inserted read base that lies
// inside a flank or outside the pattern; an insertion at a junction of the
// barcode and a flank counts to the barcode (so with no flanks every error
// is the barcode's). Levenshtein's trailing region bases count to the right
// flank when there is one.
//
// Only the standard library: R-free, so plain C++ tests and worker threads
// use it as it is.
#ifndef KORVANIXTOOLS_SEARCH_SEARCH_H
#define KORVANIXTOOLS_SEARCH_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace search {

enum class Rule { kHamming, kLevenshtein, kSeqLev };

// The one "nothing found" distance of the search.
constexpr uint64_t kNone = static_cast<uint64_t>(-1);

struct Costs {
    uint64_t sub = 1, indel = 1;
};

// The pattern's parts by length: left flank, barcode, right flank.
struct Parts {
    std::size_t left = 0, barcode = 0, right = 0;
    std::size_t size() const { return left + barcode + right; }
};

// One alignment: total cost (kNone: no placement fits), the share of it in
// the flanks, origin and end (0-based, end exclusive) in the text searched.
struct Hit {
    uint64_t distance = kNone;
    uint64_t flank = 0;
    std::size_t start = 0, end = 0;
};

// Where the pattern may begin and, derived from it, what is searched.
struct Window {
    std::size_t first = 0, last = 0;  // origins allowed, 0-based, first <= last
};

// The region's end (exclusive) in a text of n bases.
std::size_t region_end(Rule rule, const Window& w, std::size_t m, std::size_t n);

// The reference: the plain edit table over the region, one column at a time,
// each cell the lexicographic least (cost, origin, flank errors). Exact for
// any costs and lengths.
Hit align_plain(Rule rule, const Costs& costs, const std::string& pattern, const Parts& parts,
                const std::string& text, const Window& w);

// The total cost alone for unit costs times `unit` (cost_sub == cost_indel
// == unit > 0), bit-parallel over the region, for patterns of 1 to 64 bases
// under Levenshtein and Sequence-Levenshtein. Equals align_plain's distance.
class BitPattern {
public:
    explicit BitPattern(const std::string& pattern);
    uint64_t distance(Rule rule, uint64_t unit, const std::string& text, const Window& w) const;

private:
    std::size_t m_;
    uint64_t peq_[256];
};

// The nearest barcode of one read and where it lies.
struct SetHit {
    std::size_t barcode = static_cast<std::size_t>(-1);  // none: no candidate
    uint64_t distance = kNone;   // the barcode's (flank_max given) or the whole pattern's
    uint64_t runner_up = kNone;  // the same for the nearest other barcode
    uint64_t flank = 0;          // the winner's flank errors
    std::size_t start = 0, end = 0;  // 0-based, end exclusive, in the read as given
    bool reverse = false;
};

struct SetOptions {
    Rule rule = Rule::kSeqLev;
    Costs costs;
    std::string left, right;  // flanks
    Window window;
    bool both_strands = false;
    uint64_t flank_max = kNone;  // kNone: flank errors count in the distance
};

// A barcode set searched read by read; search() is const and keeps its
// storage local, so any number of threads may call it at once.
//
// Each barcode scores its best alignment on either strand (the reverse
// complement of the read searched the same way; a tie goes to forward).
// Without a flank limit the score is the whole pattern's cost. With one, a
// barcode whose best alignment has more flank errors than the limit is no
// candidate, and the score is the barcode's share. The barcodes may differ
// in length (each pattern keeps its own parts and region); the nearest and
// the runner-up follow length_rule.h: the least score, then the longest
// barcode, then the earliest; the runner-up leaves out shorter barcodes at
// the nearest one's score. With one length that is the least score, the
// earliest among equals, and the least score of any other candidate.
class SetSearch {
public:
    SetSearch(const std::vector<std::string>& barcodes, const SetOptions& options);
    SetHit search(const std::string& read) const;
    // The same from align_plain alone, every barcode and strand: the
    // reference the fast path must equal.
    SetHit search_plain(const std::string& read) const;
    bool fast() const { return fast_; }

private:
    SetHit choose(const std::string& read, bool plain) const;

    SetOptions o_;
    std::vector<std::string> patterns_;
    std::vector<Parts> parts_;  // by barcode
    std::size_t longest_ = 0;   // the longest pattern
    bool fast_;
    std::vector<BitPattern> bits_;
};

// The reverse complement of text's last `count` bases (A-T, C-G; every
// other byte as itself): the first `count` bases of the other strand.
void reverse_complement(const std::string& text, std::size_t count, std::string& out);

}  // namespace search

#endif
