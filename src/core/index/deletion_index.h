// DeletionIndex: a growing set of members of n codes (n <= 21, 3 bits each,
// position i in bits 3i..3i+2) that answers "is some member at distance below
// r from this candidate of n codes?" without measuring most members.
//
// Edit metrics (Levenshtein, Sequence-Levenshtein), costs s, g >= 1. Take an
// optimal alignment of member a and candidate b (both n codes) of cost
// d < r with S substitutions, I insertions and D deletions; u = min(s, g).
//   Levenshtein: D = I, and deleting the S + D substituted or unmatched codes
//   of each side leaves the same string.
//   Sequence-Levenshtein: the value is a cell D[n][j] (a whole to a prefix of
//   b of j codes) or D[i][n]. For D[n][j], the n - j codes of b past the
//   prefix go too: a loses S + D codes, b loses S + I + (n - j), and
//   D - I = n - j makes both S + D. D[i][n] is the mirror.
// Either way both lose the same number t of codes with t * u <= S * s +
// (I + D) * g = d <= r - 1, so t <= k = (r - 1) / u; and deleting further
// equal codes of the common string keeps them equal, so a and b share a
// string obtained by deleting exactly k codes from each (k < n). Every member
// is filed under each such string of its own; a query looks up those of the
// candidate and measures only the members filed there.
//
// Hamming, cost s >= 1: d = s * (differing positions) < r means at most
// k = (r - 1) / s positions differ, so some set of exactly k positions covers
// them all, and a and b agree once those positions are blanked. Members are
// filed under (positions, blanked codes) for every set of k positions.
//
// The bounds hold only while no sum of a table can wrap; applicable() says
// when, and when the number of strings per member stays small. One index
// serves one k; BarcodeSetIndex keeps one per required distance it is asked.
#ifndef KORVANIX_CORE_DELETION_INDEX_H
#define KORVANIX_CORE_DELETION_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvanix {
namespace core {

enum class SetMetric { Hamming, Levenshtein, SequenceLevenshtein };

// Exact distance of two strings of n packed codes under the metric (no sum
// may wrap: see DeletionIndex::applicable).
uint32_t packed_distance(SetMetric metric, uint64_t a, uint64_t b, unsigned n, uint32_t cost_sub,
                         uint32_t cost_indel);

class DeletionIndex {
public:
    // The largest number of strings filed per member.
    static constexpr uint64_t kMaxVariants = 4096;

    // The k for members of n codes and a required distance r, or -1 when the
    // index cannot answer: zero costs, r = 0, n > 21, k >= n, a sum that
    // could wrap, or more than kMaxVariants strings per member.
    static int depth_for(SetMetric metric, unsigned n, uint32_t cost_sub, uint32_t cost_indel,
                         uint32_t required_distance);

    // Requires depth_for(...) == k >= 0.
    DeletionIndex(SetMetric metric, unsigned n, uint32_t cost_sub, uint32_t cost_indel, unsigned k);

    // Files one more member (its n codes packed).
    void add(uint64_t codes);

    // Whether a filed member is at distance below `required_distance` (the
    // distance that gave k) from the candidate's n packed codes.
    bool any_nearer(uint64_t candidate, uint32_t required_distance) const;

    std::size_t member_count() const { return codes_.size(); }
    std::size_t entry_count() const { return used_; }

private:
    struct Entry {
        uint64_t key;
        uint32_t tag;  // Hamming: the blanked positions; edit metrics: 0
        uint32_t id;   // member's place in codes_; kEmpty for a free slot
    };
    static constexpr uint32_t kEmpty = 0xffffffffu;

    // The strings of `codes`, as (key, tag), sorted and without repeats.
    void variants(uint64_t codes, std::vector<std::pair<uint64_t, uint32_t>>& out) const;
    std::size_t slot_of(uint64_t key, uint32_t tag) const;
    void insert(uint64_t key, uint32_t tag, uint32_t id);
    void grow();

    SetMetric metric_;
    unsigned n_;
    uint32_t sub_;
    uint32_t indel_;
    unsigned k_;
    std::vector<Entry> slots_;  // open addressing, linear probing, size a power of two
    std::size_t used_ = 0;
    std::vector<uint64_t> codes_;  // codes of each member, by order of filing
};

}  // namespace core
}  // namespace korvanix

#endif
