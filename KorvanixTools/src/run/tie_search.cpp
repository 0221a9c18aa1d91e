/*
 * Finds all barcodes that share a window's nearest distance by asking demultiplexers over ever
 * smaller stretches of the set. find() runs the stages in turn: parts if there are any, groups,
 * then single barcodes. In the first two, meet() sorts the answers into settled finds and units
 * that need a closer look. Only meet() spreads work over threads; the last stage fills alone_,
 * which is kept between calls, so two calls of find() on one object must not overlap.
 */
#include "run/tie_search.h"

#include "assign_reads.h"
#include "capped_demultiplexer.h"
#include "lengths.h"

#include <algorithm>

namespace fastq {

namespace {

// A unit's demultiplexer of barcodes [first, last): a unit of one barcode
// is measured as that barcode twice (the library needs two), so it always
// reads as holding two, and goes on to be measured alone.
std::vector<std::string> unit_barcodes(const std::vector<std::string>& barcodes,
                                       std::size_t first, std::size_t last) {
    std::vector<std::string> unit(barcodes.begin() + first, barcodes.begin() + last);
    if (unit.size() == 1) unit.push_back(unit[0]);
    return unit;
}

}  // namespace

TieSearch::TieSearch(const boost::shared_ptr<Distance>& metric,
                     const std::vector<std::string>& barcodes, bool cut_windows,
                     double max_distance, std::size_t parts_from)
    : metric_(metric), barcodes_(barcodes), cut_(cut_windows), alone_(barcodes.size()) {
    const std::size_t n = barcodes.size();
    // 300 barcodes give the groups [0, 128), [128, 256) and [256, 300).
    for (std::size_t g = 0; g < n; g += kGroup)
        groups_.push_back(lengths::demultiplexer(
            metric, unit_barcodes(barcodes, g, std::min(n, g + kGroup)), cut_));
    // The parts' capped search needs one length (a set of several combines
    // the plain answers per length) and a cap.
    constexpr double kNoCap = 4294967295.0;
    // Leaving here keeps parts_ empty, which sends find() straight to the groups. The negated
    // comparison also leaves for a NaN cap.
    if (n < parts_from || lengths::several_lengths(barcodes) || !(max_distance < kNoCap)) return;
    // Rounds to whole groups, at least one, and always to more than n / kParts barcodes, so there
    // are at most kParts parts. For 2048 barcodes: (256 + 128) / 128 = 3 groups, a span of 384 and
    // 6 parts. find() relies on part borders being group borders.
    const std::size_t groups_per_part = (n / kParts + kGroup) / kGroup;
    part_span_ = groups_per_part * kGroup;
    for (std::size_t p = 0; p < n; p += part_span_)
        parts_.push_back(
            make_demultiplexer(metric, unit_barcodes(barcodes, p, std::min(n, p + part_span_)),
                               max_distance));
}

void TieSearch::meet(const std::vector<std::unique_ptr<korvanix::Demultiplexer>>& units,
                     std::size_t span, const Pairs& ask, const std::vector<std::string>& windows,
                     const std::vector<uint32_t>& distance, int threads, Pairs& finds,
                     Pairs& deeper) {
    // One list per worker, so that classify can append without a lock; worker numbers must stay
    // below max(threads, 1).
    std::vector<Pairs> worker_finds(static_cast<std::size_t>(std::max(threads, 1)));
    std::vector<Pairs> worker_deeper(worker_finds.size());
    auto classify = [&](std::size_t worker, std::size_t t, std::size_t u,
                        const korvanix::Assignment& a) {
        // distance[t] is the window's minimum over the whole set, so a unit with another nearest
        // distance holds no tied barcode. At distance 2, a unit answering 2 with runner-up 3 holds
        // one, and 2 with 2 holds more. A unit numbers its barcodes from 0: barcode 5 of unit 2
        // with span 128 is 261 in the set.
        if (a.distance != distance[t]) return;
        if (a.runner_up != distance[t])
            worker_finds[worker].emplace_back(t, u * span + a.barcode);
        else
            worker_deeper[worker].emplace_back(t, u);
    };
    if (ask.empty()) {
        // Every window meets every unit: one call per unit for all windows.
        run_ranges(units.size(), threads,
                   [&](std::size_t begin, std::size_t end, std::size_t worker,
                       korvanix::Interrupt& interrupt) {
                       std::vector<korvanix::Assignment> nearest(windows.size());
                       for (std::size_t u = begin; u < end; ++u) {
                           units[u]->assign(windows, 0, windows.size(), nearest.data(),
                                            interrupt);
                           for (std::size_t t = 0; t < windows.size(); ++t)
                               classify(worker, t, u, nearest[t]);
                       }
                   });
    } else {
        // Here the pairs are shared out among the threads, not the units, and each call measures
        // the single window [t, t + 1).
        run_ranges(ask.size(), threads,
                   [&](std::size_t begin, std::size_t end, std::size_t worker,
                       korvanix::Interrupt& interrupt) {
                       korvanix::Assignment a;
                       for (std::size_t k = begin; k < end; ++k) {
                           const std::size_t t = ask[k].first;
                           units[ask[k].second]->assign(windows, t, t + 1, &a, interrupt);
                           classify(worker, t, ask[k].second, a);
                       }
                   });
    }
    // Appends without clearing, as find() collects the finds of both stages in one list. The order
    // depends on which worker did what, which the sort in find() evens out.
    for (std::size_t w = 0; w < worker_finds.size(); ++w) {
        finds.insert(finds.end(), worker_finds[w].begin(), worker_finds[w].end());
        deeper.insert(deeper.end(), worker_deeper[w].begin(), worker_deeper[w].end());
    }
}

void TieSearch::find(const std::vector<std::string>& windows, const std::vector<uint32_t>& distance,
                     int threads, std::vector<std::vector<std::size_t>>& found) {
    found.resize(windows.size());
    // resize() keeps old entries, so lists from an earlier call have to be emptied.
    for (auto& f : found) f.clear();
    if (windows.empty()) return;
    Pairs finds, deep_groups;
    if (parts_.empty()) {
        meet(groups_, kGroup, Pairs(), windows, distance, threads, finds, deep_groups);
    } else {
        Pairs deep_parts, ask;
        meet(parts_, part_span_, Pairs(), windows, distance, threads, finds, deep_parts);
        const std::size_t groups_per_part = part_span_ / kGroup;
        for (const auto& wp : deep_parts) {
            // With 3 groups per part, part 1 covers groups 3 to 5. The last part can be short: of
            // 16 groups, part 5 has only group 15, hence the min.
            const std::size_t first = wp.second * groups_per_part;
            const std::size_t last = std::min(groups_.size(), first + groups_per_part);
            for (std::size_t g = first; g < last; ++g) ask.emplace_back(wp.first, g);
        }
        meet(groups_, kGroup, ask, windows, distance, threads, finds, deep_groups);
    }
    // Groups with two or more tied barcodes: each barcode alone, on R's
    // thread, which makes the demultiplexers it lacks.
    korvanix::NoInterrupt none;
    korvanix::Assignment a;
    for (const auto& wg : deep_groups) {
        const std::size_t t = wg.first;
        const std::size_t first = wg.second * kGroup;
        const std::size_t last = std::min(barcodes_.size(), first + kGroup);
        for (std::size_t b = first; b < last; ++b) {
            // Made on first need and kept for later windows and chunks. The barcode is given
            // twice, so only the distance is looked at below, not the runner-up.
            if (!alone_[b])
                alone_[b] = lengths::demultiplexer(
                    metric_, std::vector<std::string>{barcodes_[b], barcodes_[b]}, cut_);
            alone_[b]->assign(windows, t, t + 1, &a, none);
            if (a.distance == distance[t]) finds.emplace_back(t, b);
        }
    }
    for (const auto& f : finds) found[f.first].push_back(f.second);
    // Finds from parts and groups come before those of single barcodes, so index order has to be
    // restored here.
    for (auto& f : found) std::sort(f.begin(), f.end());
}

}  // namespace fastq
