// The sample of each record of a FASTQ run from one or two barcode reads.
//
// A Matcher holds one barcode set (the indexes, or the second indexes) with
// its own distance cap, and gives each window its barcode: the nearest
// within the cap; a tie goes to the winner of ties::rank under an edit
// metric, else (or when the rank ties too) to the earliest barcode of the
// top with ambiguous_first, else nowhere. With one index this is the whole
// choice; with two, a PairMap turns the two barcodes into a sample, and a
// pair of known barcodes that is no sample is index hopping.
#ifndef KORVANIXTOOLS_FASTQ_DUAL_H
#define KORVANIXTOOLS_FASTQ_DUAL_H

#include <Korvanix.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fastq/tie_break.h"
#include "run/exact_hits.h"
#include "run/tie_search.h"

namespace fastq {

// The barcode of a window that none was chosen for.
constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

struct MatchRules {
    double max_distance;
    bool ambiguous_first;  // standing ties go to the earliest barcode instead of nowhere
    bool break_ties;       // an edit metric: ties are ranked by ties::rank
    uint64_t cost_sub, cost_indel;
    // A window that begins with a barcode is at distance 0 from it
    // (Sequence-Levenshtein: more of the read may follow the barcode).
    bool prefix_exact = false;
    // Windows that are a barcode are looked up before the scan (off only
    // to compare with the plain scan).
    bool exact_hits = true;
    // Barcodes of several lengths under Levenshtein: each length meets the
    // first bases of the window that it covers (lengths.h).
    bool cut_windows = false;
};

class Matcher {
public:
    // `barcodes` distinct, at least one; of one length, or of several under
    // an edit metric (a tie is then one within the chosen barcode's length).
    // `prebuilt`, when not null, is a demultiplexer of exactly these
    // barcodes under this metric and cap (a barcode index's), used instead
    // of a new one.
    Matcher(const boost::shared_ptr<Distance>& metric, const std::vector<std::string>& barcodes,
            const MatchRules& rules,
            std::shared_ptr<const korvanix::Demultiplexer> prebuilt = nullptr);

    // The barcode (or kNoMatch) of every window, and its distance, into the
    // matcher's own storage, read through chosen() and distance().
    void match(const std::vector<std::string>& windows, int threads);

    std::size_t chosen(std::size_t slot) const { return chosen_[slot]; }
    uint32_t distance(std::size_t slot) const { return assigned_[slot].distance; }
    const std::vector<std::string>& barcodes() const { return barcodes_; }

private:
    MatchRules rules_;
    std::vector<std::string> barcodes_;
    // A set of one barcode is measured as that barcode twice (the library
    // needs two); every tie is then that barcode with itself.
    bool single_;
    std::shared_ptr<const korvanix::Demultiplexer> demux_;
    // Windows that are a barcode skip the scan; null where costs of 0 let
    // other texts be at distance 0 too.
    std::unique_ptr<ExactHits> exact_;
    std::vector<std::string> scanned_;         // the other windows of the chunk
    std::vector<std::size_t> scanned_slots_;   // and their slots
    std::vector<korvanix::Assignment> scanned_assigned_;
    std::unique_ptr<TieSearch> ties_;  // the barcodes of a tie, under an edit metric
    std::vector<korvanix::Assignment> assigned_;
    std::vector<std::size_t> chosen_;
    // Tied windows of the chunk, their slots, their nearest barcodes.
    std::vector<std::string> tied_windows_;
    std::vector<std::size_t> tied_slots_;
    std::vector<uint32_t> tied_distance_;
    std::vector<std::vector<std::size_t>> tied_barcodes_;
    std::vector<ties::Rank> ranks_;
};

// The samples of a dual-index run by their (index, index2) pair, and the
// reads of every pair of known barcodes that is no sample.
class PairMap {
public:
    // sample s has barcode index[s] of the first set and index2[s] of the second.
    PairMap(const std::vector<std::size_t>& index, const std::vector<std::size_t>& index2,
            std::size_t index2_count);

    // The sample of a pair, or kNoMatch.
    std::size_t sample(std::size_t i, std::size_t j) const {
        auto found = samples_.find(key(i, j));
        return found == samples_.end() ? kNoMatch : found->second;
    }
    void count_hop(std::size_t i, std::size_t j) { hops_[key(i, j)] += 1; }

    // The hopped pairs: first and second barcode and reads, in no order.
    void hops(std::vector<double>& i, std::vector<double>& j, std::vector<double>& reads) const;

private:
    uint64_t key(std::size_t i, std::size_t j) const { return static_cast<uint64_t>(i) * width_ + j; }

    uint64_t width_;
    std::unordered_map<uint64_t, std::size_t> samples_;
    std::unordered_map<uint64_t, double> hops_;
};

}  // namespace fastq

#endif
