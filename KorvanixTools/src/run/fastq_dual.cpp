#include "run/fastq_dual.h"

#include "assign_reads.h"
#include "capped_demultiplexer.h"
#include "lengths.h"

#include <algorithm>
#include <utility>

namespace fastq {

Matcher::Matcher(const boost::shared_ptr<Distance>& metric,
                 const std::vector<std::string>& barcodes, const MatchRules& rules,
                 std::shared_ptr<const korvanix::Demultiplexer> prebuilt)
    : rules_(rules), barcodes_(barcodes), single_(barcodes.size() == 1), demux_(std::move(prebuilt)) {
    const bool several = lengths::several_lengths(barcodes);
    const bool cut = rules_.cut_windows && several;
    if (!demux_) {
        const std::vector<std::string> measured =
            single_ ? std::vector<std::string>{barcodes[0], barcodes[0]} : barcodes;
        // Nothing beyond the cap is looked at, so the search may stop there
        // (a set of several lengths combines the plain answers per length).
        if (several)
            demux_ = lengths::demultiplexer(metric, measured, cut);
        else
            demux_ = make_demultiplexer(metric, measured, rules_.max_distance);
    }
    // A window that is a barcode is the only one at distance 0 when the
    // barcodes share one length; with several, a longer one may begin with it.
    if (rules_.exact_hits && !single_ && rules_.cost_sub > 0 && rules_.cost_indel > 0 && !several)
        exact_.reset(new ExactHits(barcodes, rules_.prefix_exact));
    if (rules_.break_ties && !single_)
        ties_.reset(new TieSearch(metric, barcodes, cut, rules_.max_distance));
}

void Matcher::match(const std::vector<std::string>& windows, int threads) {
    // The runner-up only tells a tie; where a tie goes to the earliest
    // barcode anyway (one barcode, or ties taken first without a rank), the
    // search leaves it out.
    const bool ties_go_first = single_ || (rules_.ambiguous_first && !rules_.break_ties);
    if (exact_) {
        assigned_.resize(windows.size());
        scanned_.clear();
        scanned_slots_.clear();
        for (std::size_t s = 0; s < windows.size(); ++s) {
            const std::size_t hit = exact_->find(windows[s], kNoMatch);
            if (hit != kNoMatch) {
                // The nearest at 0 with no other there: a runner-up above 0.
                assigned_[s] = korvanix::Assignment{hit, 0, 1};
            } else {
                scanned_slots_.push_back(s);
                scanned_.push_back(windows[s]);
            }
        }
        assign_reads(*demux_, scanned_, scanned_assigned_, threads, !ties_go_first);
        for (std::size_t k = 0; k < scanned_slots_.size(); ++k)
            assigned_[scanned_slots_[k]] = scanned_assigned_[k];
    } else {
        assign_reads(*demux_, windows, assigned_, threads, !ties_go_first);
    }
    chosen_.assign(windows.size(), kNoMatch);
    tied_windows_.clear();
    tied_slots_.clear();
    for (std::size_t s = 0; s < windows.size(); ++s) {
        const korvanix::Assignment& a = assigned_[s];
        if (a.barcode == korvanix::kNoBarcode ||
            static_cast<double>(a.distance) > rules_.max_distance)
            continue;
        if (single_) {
            chosen_[s] = 0;
        } else if (ties_go_first || a.runner_up != a.distance) {
            chosen_[s] = a.barcode;
        } else if (rules_.break_ties) {
            tied_slots_.push_back(s);
            tied_windows_.push_back(windows[s]);
        }
    }
    if (tied_slots_.empty()) return;
    // The barcodes at the nearest distance of each tied window, in index order.
    tied_distance_.clear();
    for (std::size_t s : tied_slots_) tied_distance_.push_back(assigned_[s].distance);
    ties_->find(tied_windows_, tied_distance_, threads, tied_barcodes_);
    // Under several lengths only the chosen barcode's length ties: a group
    // may offer a shorter barcode at the same distance, which loses.
    for (std::size_t t = 0; t < tied_slots_.size(); ++t) {
        const std::size_t length = barcodes_[assigned_[tied_slots_[t]].barcode].size();
        std::vector<std::size_t>& found = tied_barcodes_[t];
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&](std::size_t b) { return barcodes_[b].size() != length; }),
                    found.end());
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
        i.push_back(static_cast<double>(h.first / width_));
        j.push_back(static_cast<double>(h.first % width_));
        reads.push_back(h.second);
    }
}

}  // namespace fastq
