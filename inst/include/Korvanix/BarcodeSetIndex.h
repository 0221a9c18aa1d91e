// BarcodeSetIndex: a barcode set that grows one member at a time and answers,
// for a candidate, exactly what the metric's is_seq_insertable answers for the
// members in the order they were added, without measuring most of them. It is
// made for greedy design over many candidates:
//
//     korvanix::BarcodeSetIndex set("seqlev", 1, 1, 12);
//     for (const Sequence& c : candidates)
//         if (c.isGCContentRight() && !c.containsTriples() && !c.isSelfComplementary() &&
//             set.is_insertable(c, 3))
//             set.add(c);
//     // set.members() is what the plain loop over is_seq_insertable gives.
//
// The metric is named as for create_distance_func ("hamming", "levenshtein",
// "seqlev", "phaseshift"; another name raises the factory's error), with its
// costs and the seq_length that is_seq_insertable takes.
//
// Speed. For Hamming, Levenshtein and Sequence-Levenshtein, with non-zero
// costs and while no sum can wrap, a candidate of seq_length bases (at most
// 21) is looked up among a few strings derived from it; only the members
// filed under them are measured. The work per candidate grows with the
// number of strings, C(seq_length, k) for k = (required_distance - 1) /
// min(costs) (Hamming: / cost_sub), not with the number of members. Each
// required distance asked for builds its own table, once, of that many
// entries per member. Where that does not apply (phaseshift, zero costs,
// candidates of another length, sums that could wrap, too many strings per
// member), the metric's own is_seq_insertable runs over all members; Hamming
// members whose length is not seq_length are always measured that way.
//
// An index may be moved; a moved-from index may only be destroyed or
// assigned to.
//
// Threads. add changes the index; is_insertable does not, except that it
// builds the table of a new required distance under a lock. Any number of
// threads may call is_insertable at once while no thread calls add. The
// fall-back goes through a metric object of the index's own, whose
// operations are safe to call from several threads.
#ifndef KORVANIX_BARCODE_SET_INDEX_H
#define KORVANIX_BARCODE_SET_INDEX_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Sequence.h"

namespace korvanix {

class BarcodeSetIndex {
public:
    BarcodeSetIndex(const std::string& metric, unsigned int cost_sub, unsigned int cost_indel,
                    uint64_t seq_length);
    ~BarcodeSetIndex();
    BarcodeSetIndex(BarcodeSetIndex&&) noexcept;
    BarcodeSetIndex& operator=(BarcodeSetIndex&&) noexcept;
    BarcodeSetIndex(const BarcodeSetIndex&) = delete;
    BarcodeSetIndex& operator=(const BarcodeSetIndex&) = delete;

    // Appends a copy of the member (as a plain Sequence) to the set.
    void add(const Sequence& member);

    // is_seq_insertable(members(), candidate, seq_length, required_distance)
    // of the metric: true when every member is at distance >= required_distance.
    bool is_insertable(const Sequence& candidate, unsigned int required_distance) const;

    std::size_t size() const;
    const std::vector<Sequence>& members() const;  // in the order added
    uint64_t seq_length() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvanix

#endif
