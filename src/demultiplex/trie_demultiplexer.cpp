#include "trie_demultiplexer.h"

#include "../core/common/work_poll.h"

namespace korvanix {

namespace {

// Below this many barcodes assign (with the runner-up) runs the scan.
constexpr std::size_t kRunnerUpThreshold = 30000;

class TrieDemultiplexer final : public Demultiplexer {
public:
    TrieDemultiplexer(const std::vector<std::string>& barcodes, core::TrieMetric metric,
                      uint32_t cost_sub, uint32_t cost_indel, std::unique_ptr<Demultiplexer> scan)
        : trie_(barcodes), metric_(metric), sub_(cost_sub), indel_(cost_indel),
          scan_(std::move(scan)) {}

    std::size_t barcode_count() const override { return scan_->barcode_count(); }
    uint32_t start_value() const override { return scan_->start_value(); }

    void assign(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                Assignment* out, Interrupt& interrupt) const override {
        // The runner-up widens every search to the second nearest barcode:
        // that pays only on far larger sets.
        if (scan_->barcode_count() < kRunnerUpThreshold) {
            scan_->assign(reads, begin, end, out, interrupt);
        } else {
            run(reads, begin, end, out, interrupt, true);
        }
    }
    void assign_nearest(const std::vector<std::string>& reads, std::size_t begin,
                        std::size_t end, Assignment* out, Interrupt& interrupt) const override {
        run(reads, begin, end, out, interrupt, false);
    }

private:
    // The trie cells a read may cost before the scan takes over, so that a
    // read the trie cannot prune for costs at most about twice the scan. A
    // trie cell takes a few nanoseconds (mostly a cache miss); an edit
    // table of the scan fills words of bits, about (L + m) / 4 cells.
    uint64_t budget(std::size_t read_length) const {
        const uint64_t count = scan_->barcode_count();
        const uint64_t L = trie_.barcode_length();
        return count * (1 + (L + read_length) / 4);
    }

    void run(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
             Assignment* out, Interrupt& interrupt, bool runner_up) const {
        if (begin > end || end > reads.size()) throw Error("Read range out of bounds.");
        const uint32_t start = scan_->start_value();
        core::TrieScratch scratch;
        WorkPoll poll(interrupt);
        for (std::size_t r = begin; r < end; ++r) {
            const std::string& read = reads[r];
            uint64_t cells = 0;
            const bool answered =
                trie_.fits(metric_, read.size(), sub_, indel_) &&
                trie_.query(metric_, read, sub_, indel_, start, runner_up,
                            budget(read.size()), out[r - begin], cells, scratch);
            poll.add(cells);
            if (!answered) {
                // The scan polls on its own.
                scan_->assign(reads, r, r + 1, out + (r - begin), interrupt);
            }
        }
    }

    core::BarcodeTrie trie_;
    core::TrieMetric metric_;
    uint32_t sub_;
    uint32_t indel_;
    std::unique_ptr<Demultiplexer> scan_;
};

}  // namespace

std::size_t trie_threshold() { return 1000; }

std::unique_ptr<Demultiplexer> with_barcode_trie(const std::vector<std::string>& barcodes,
                                                 core::TrieMetric metric, uint32_t cost_sub,
                                                 uint32_t cost_indel,
                                                 std::unique_ptr<Demultiplexer> scan) {
    const std::size_t length = barcodes.empty() ? 0 : barcodes[0].size();
    if (barcodes.size() < trie_threshold() ||
        !core::BarcodeTrie::buildable(barcodes.size(), length)) {
        return scan;
    }
    return std::make_unique<TrieDemultiplexer>(barcodes, metric, cost_sub, cost_indel,
                                               std::move(scan));
}

}  // namespace korvanix
