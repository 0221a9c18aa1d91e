/*
 * Chooses a barcode for each window of read text, and turns counted barcode pairs back into two
 * indexes. A match first measures the windows against the whole barcode set and settles the clear
 * cases. Windows tied at the nearest distance are then measured against one barcode at a time, and
 * ties::winner picks among the nearest ones. The choices and distances stay in the Matcher by
 * window position until the next match overwrites them.
 */
#include "fastq_dual.h"

#include "assign_reads.h"

namespace fastq {

Matcher::Matcher(const boost::shared_ptr<Distance>& metric,
                 const std::vector<std::string>& barcodes, const MatchRules& rules)
    : rules_(rules), barcodes_(barcodes), single_(barcodes.size() == 1) {
    demux_ = metric->demultiplexer(single_ ? std::vector<std::string>{barcodes[0], barcodes[0]}
                                           : barcodes);
    // A demultiplexer of one barcode given twice measures a window against
    // that barcode alone, on the texts as they are.
    if (rules_.break_ties && !single_)
        for (const std::string& b : barcodes)
            alone_.push_back(metric->demultiplexer(std::vector<std::string>{b, b}));
}

void Matcher::match(const std::vector<std::string>& windows, int threads) {
    assign_reads(*demux_, windows, assigned_, threads);
    // Windows that the loop skips, being too far away or tied with no rule to settle them, keep
    // this value.
    chosen_.assign(windows.size(), kNoMatch);
    tied_windows_.clear();
    tied_slots_.clear();
    for (std::size_t s = 0; s < windows.size(); ++s) {
        const korvanix::Assignment& a = assigned_[s];
        if (a.barcode == korvanix::kNoBarcode ||
            static_cast<double>(a.distance) > rules_.max_distance)
            continue;
        // Must come before the tie test: the only barcode was given twice, so its runner-up is
        // itself and would look like a tie.
        if (single_) {
            chosen_[s] = 0;
        } else if (a.runner_up != a.distance || (rules_.ambiguous_first && !rules_.break_ties)) {
            chosen_[s] = a.barcode;
        } else if (rules_.break_ties) {
            tied_slots_.push_back(s);
            tied_windows_.push_back(windows[s]);
        }
    }
    if (tied_slots_.empty()) return;
    // The barcodes at the nearest distance of each tied window, in index order.
    tied_barcodes_.resize(tied_slots_.size());
    // The lists are reused between calls, so barcodes from an earlier match must be emptied out.
    for (auto& t : tied_barcodes_) t.clear();
    for (std::size_t b = 0; b < alone_.size(); ++b) {
        // Lone distances of 1, 2, 1 for a window whose nearest distance is 1 list barcodes 0 and
        // 2.
        assign_reads(*alone_[b], tied_windows_, alone_assigned_, threads);
        for (std::size_t t = 0; t < tied_slots_.size(); ++t)
            if (alone_assigned_[t].distance == assigned_[tied_slots_[t]].distance)
                tied_barcodes_[t].push_back(b);
    }
    for (std::size_t t = 0; t < tied_slots_.size(); ++t) {
        ties::Winner w = ties::winner(barcodes_, tied_barcodes_[t], tied_windows_[t],
                                      rules_.cost_sub, rules_.cost_indel, ranks_);
        if (w.unique || rules_.ambiguous_first) chosen_[tied_slots_[t]] = w.barcode;
    }
}

PairMap::PairMap(const std::vector<std::size_t>& index, const std::vector<std::size_t>& index2,
                 std::size_t index2_count)
    : width_(index2_count) {
    for (std::size_t s = 0; s < index.size(); ++s) samples_.emplace(key(index[s], index2[s]), s);
}

void PairMap::hops(std::vector<double>& i, std::vector<double>& j,
                   std::vector<double>& reads) const {
    i.clear();
    j.clear();
    reads.clear();
    for (const auto& h : hops_) {
        // A pair is stored as one number, first index times width_ plus second index: with width_
        // 4, 9 is the pair 2 and 1.
        i.push_back(static_cast<double>(h.first / width_));
        j.push_back(static_cast<double>(h.first % width_));
        reads.push_back(h.second);
    }
}

}  // namespace fastq
