#include "lengths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "length_rule.h"

namespace lengths {

namespace {

// The barcodes of one length, by their indices in the whole set.
struct Group {
    std::size_t length = 0;
    std::vector<std::size_t> members;  // in index order
    // A group of one barcode is measured as that barcode twice (the library
    // needs two); its runner-up then says nothing.
    bool single = false;
    std::unique_ptr<korvanix::Demultiplexer> demux;
    // Each member alone, for the rare read whose runner-up must look past
    // two or more of this group's barcodes (see runner_up_past); none for
    // the longest group, which is never shorter than the chosen barcode.
    std::vector<std::unique_ptr<korvanix::Demultiplexer>> alone;
    uint32_t start = 0;
};

class LengthGroups : public korvanix::Demultiplexer {
public:
    LengthGroups(const boost::shared_ptr<Distance>& metric,
                 const std::vector<std::string>& barcodes, bool cut_windows)
        : count_(barcodes.size()), cut_(cut_windows) {
        std::vector<std::size_t> order(barcodes.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Longest first, so that a strictly smaller distance is what it
        // takes to displace a group chosen before; index order within one.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return barcodes[a].size() > barcodes[b].size();
        });
        for (std::size_t i : order) {
            if (groups_.empty() || groups_.back().length != barcodes[i].size()) {
                groups_.emplace_back();
                groups_.back().length = barcodes[i].size();
            }
            groups_.back().members.push_back(i);
        }
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            Group& group = groups_[g];
            std::vector<std::string> texts;
            for (std::size_t i : group.members) texts.push_back(barcodes[i]);
            group.single = texts.size() == 1;
            if (group.single) texts.push_back(texts[0]);
            group.demux = metric->demultiplexer(texts);
            group.start = group.demux->start_value();
            start_ = std::max(start_, group.start);
            if (g > 0 && !group.single)
                for (std::size_t i : group.members)
                    group.alone.push_back(
                        metric->demultiplexer(std::vector<std::string>{barcodes[i], barcodes[i]}));
        }
    }

    std::size_t barcode_count() const override { return count_; }
    uint32_t start_value() const override { return start_; }

    void assign(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                korvanix::Assignment* out, korvanix::Interrupt& interrupt) const override {
        run(reads, begin, end, out, interrupt, true);
    }

    void assign_nearest(const std::vector<std::string>& reads, std::size_t begin,
                        std::size_t end, korvanix::Assignment* out,
                        korvanix::Interrupt& interrupt) const override {
        run(reads, begin, end, out, interrupt, false);
    }

private:
    void run(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
             korvanix::Assignment* out, korvanix::Interrupt& interrupt, bool runner_up) const {
        if (begin > end || end > reads.size()) throw korvanix::Error("Read range out of bounds.");
        const std::size_t n = end - begin;
        std::vector<std::vector<korvanix::Assignment>> found(groups_.size());
        std::vector<std::vector<std::string>> windows(cut_ ? groups_.size() : 0);
        for (std::size_t g = 0; g < groups_.size(); ++g) {
            const Group& group = groups_[g];
            found[g].resize(n);
            const std::vector<std::string>* texts = &reads;
            std::size_t from = begin;
            if (cut_) {
                windows[g].reserve(n);
                for (std::size_t i = begin; i < end; ++i)
                    windows[g].push_back(reads[i].substr(0, group.length));
                texts = &windows[g];
                from = 0;
            }
            if (runner_up)
                group.demux->assign(*texts, from, from + n, found[g].data(), interrupt);
            else
                group.demux->assign_nearest(*texts, from, from + n, found[g].data(), interrupt);
        }
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t best = groups_.size();
            for (std::size_t g = 0; g < groups_.size(); ++g) {
                const korvanix::Assignment& a = found[g][i];
                if (a.barcode == korvanix::kNoBarcode) continue;
                if (best == groups_.size() ||
                    displaces(a.distance, groups_[g].length, found[best][i].distance,
                              groups_[best].length))
                    best = g;
            }
            if (best == groups_.size()) {
                out[i] = korvanix::Assignment{korvanix::kNoBarcode, start_, start_};
                continue;
            }
            const korvanix::Assignment& chosen = found[best][i];
            const Group& group = groups_[best];
            const uint32_t d = chosen.distance;
            uint32_t second = start_;
            if (runner_up) {
                if (!group.single) second = chosen.runner_up;
                for (std::size_t g = 0; g < groups_.size(); ++g) {
                    if (g == best) continue;
                    const korvanix::Assignment& a = found[g][i];
                    uint32_t other = a.distance;
                    // A shorter group at the read's distance holds barcodes
                    // that lose to the chosen one: its next one counts.
                    if (a.barcode != korvanix::kNoBarcode &&
                        !rivals(a.distance, groups_[g].length, d, group.length)) {
                        other = groups_[g].single ? start_ : a.runner_up;
                        if (other == d)
                            other = runner_up_past(g, cut_ ? windows[g][i] : reads[begin + i], d,
                                                   interrupt);
                    }
                    second = std::min(second, other);
                }
            }
            out[i] = korvanix::Assignment{group.members[chosen.barcode], d, second};
        }
    }

    // The smallest distance above d of group g's barcodes to `read` (capped
    // at the group's start value), or the largest start value when every one
    // is at d: each barcode measured alone.
    uint32_t runner_up_past(std::size_t g, const std::string& read, uint32_t d,
                            korvanix::Interrupt& interrupt) const {
        const std::vector<std::string> one{read};
        uint32_t smallest = start_;
        korvanix::Assignment a{korvanix::kNoBarcode, 0, 0};
        for (const auto& alone : groups_[g].alone) {
            alone->assign(one, 0, 1, &a, interrupt);
            if (a.distance != d) smallest = std::min(smallest, a.distance);
        }
        return smallest;
    }

    std::size_t count_;
    bool cut_;
    std::vector<Group> groups_;  // longest first
    uint32_t start_ = 0;
};

}  // namespace

bool several_lengths(const std::vector<std::string>& barcodes) {
    for (const std::string& b : barcodes)
        if (b.size() != barcodes.front().size()) return true;
    return false;
}

std::unique_ptr<korvanix::Demultiplexer> demultiplexer(
    const boost::shared_ptr<Distance>& metric, const std::vector<std::string>& barcodes,
    bool cut_windows) {
    if (!cut_windows && !several_lengths(barcodes)) return metric->demultiplexer(barcodes);
    return std::unique_ptr<korvanix::Demultiplexer>(new LengthGroups(metric, barcodes, cut_windows));
}

}  // namespace lengths
