// The barcodes tied at a window's nearest distance, for the FASTQ matcher's
// second look at ties under an edit metric.
//
// The library's demultiplexers tell a window's earliest nearest barcode
// and the distance of the next one, not every barcode at that distance.
// So the set is cut into contiguous groups of kGroup barcodes, each with a
// demultiplexer of its own: a group whose nearest is farther than the
// window's distance holds no tied barcode, one whose runner-up is farther
// holds exactly its nearest, and only a group with two or more (rare) has
// each of its barcodes measured alone. A large set of one length with a
// finite cap first meets kParts parts, each a capped demultiplexer (an
// index where the library finds one faster), so that a tied window meets a
// few parts and the groups of the parts that hold two or more tied
// barcodes, not every group. Distances up to the cap are exact in every
// demultiplexer, and a tied window's distance is within the cap, so the
// barcodes found are the same either way.
#ifndef KORVANIXTOOLS_TIE_SEARCH_H
#define KORVANIXTOOLS_TIE_SEARCH_H

#include <Korvanix.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fastq {

class TieSearch {
public:
    // `barcodes` distinct, at least two. `cut_windows` as for
    // lengths::demultiplexer (a set of several lengths under Levenshtein).
    // Called on R's thread; the metric outlives the search. `parts_from`
    // is the set size from which parts are used (tests lower it).
    TieSearch(const boost::shared_ptr<Distance>& metric, const std::vector<std::string>& barcodes,
              bool cut_windows, double max_distance, std::size_t parts_from = kPartsFrom);

    // found[t] (resized to windows.size()): every barcode at distance[t]
    // from windows[t], in index order; distance[t] is the window's nearest
    // distance, within the cap. On `threads` threads; call on R's thread.
    void find(const std::vector<std::string>& windows, const std::vector<uint32_t>& distance,
              int threads, std::vector<std::vector<std::size_t>>& found);

    // Barcodes per group: few calls per chunk, and few barcodes to measure
    // alone where a group holds two tied ones.
    static constexpr std::size_t kGroup = 128;
    // Parts of a large set, and the size from which it is cut into them.
    static constexpr std::size_t kParts = 8;
    static constexpr std::size_t kPartsFrom = 16 * kGroup;

private:
    // For units [begin, end) of `units` (each covering `span` barcodes from
    // u * span), every window of `ask` (pairs of window and unit) meets its
    // unit: a find (window, barcode) where the unit holds one tied barcode,
    // an entry of `deeper` (window, unit) where it holds more.
    using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
    void meet(const std::vector<std::unique_ptr<korvanix::Demultiplexer>>& units, std::size_t span,
              const Pairs& ask, const std::vector<std::string>& windows,
              const std::vector<uint32_t>& distance, int threads, Pairs& finds, Pairs& deeper);

    boost::shared_ptr<Distance> metric_;
    std::vector<std::string> barcodes_;
    bool cut_;
    std::size_t part_span_ = 0;  // barcodes per part, a multiple of kGroup; 0: no parts
    std::vector<std::unique_ptr<korvanix::Demultiplexer>> parts_;
    std::vector<std::unique_ptr<korvanix::Demultiplexer>> groups_;
    // One per barcode, made the first time that barcode is measured alone.
    std::vector<std::unique_ptr<korvanix::Demultiplexer>> alone_;
};

}  // namespace fastq

#endif
