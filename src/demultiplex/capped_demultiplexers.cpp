#include "capped_demultiplexers.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "../core/common/errors.h"
#include "../core/common/nearest.h"
#include "../core/common/no_distance.h"
#include "../core/common/work_poll.h"
#include "../core/hamming/hamming_bytes.h"
#include "../core/index/capped_index.h"
#include "demultiplexers.h"

namespace korvanix {

uint32_t capped_start(uint32_t max_distance, uint32_t start) {
    // max_distance < start <= kNoDistance, so max_distance + 1 cannot wrap.
    return max_distance < start ? max_distance + 1 : start;
}

CappedPath capped_path() {
    const char* wanted = std::getenv("KORVANIX_CAPPED_INDEX");
    if (wanted == nullptr) return CappedPath::Auto;
    if (std::strcmp(wanted, "index") == 0) return CappedPath::Index;
    if (std::strcmp(wanted, "scan") == 0) return CappedPath::Scan;
    return CappedPath::Auto;
}

namespace {

void check_range(const std::vector<std::string>& reads, std::size_t begin, std::size_t end) {
    if (begin > end || end > reads.size()) throw Error("Read range out of bounds.");
}

class CappedScan final : public Demultiplexer {
public:
    CappedScan(std::unique_ptr<Demultiplexer> plain, uint32_t max_distance)
        : plain_(std::move(plain)),
          max_(max_distance),
          start_(capped_start(max_distance, plain_->start_value())) {}

    std::size_t barcode_count() const override { return plain_->barcode_count(); }
    uint32_t start_value() const override { return start_; }

    void assign(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                Assignment* out, Interrupt& interrupt) const override {
        plain_->assign(reads, begin, end, out, interrupt);
        cap(out, end - begin);
    }
    void assign_nearest(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                        Assignment* out, Interrupt& interrupt) const override {
        plain_->assign_nearest(reads, begin, end, out, interrupt);
        cap(out, end - begin);
    }

private:
    // The plain call has checked the range (begin <= end).
    void cap(Assignment* out, std::size_t count) const {
        for (std::size_t i = 0; i < count; ++i) {
            Assignment& a = out[i];
            if (a.distance > max_) {
                a.barcode = kNoBarcode;
                a.distance = start_;
            }
            if (a.runner_up > start_) a.runner_up = start_;
        }
    }

    std::unique_ptr<Demultiplexer> plain_;
    uint32_t max_;
    uint32_t start_;
};

// Barcodes of L bytes, cost s > 0 with L x s < 2^32 (no sum wraps, so a
// barcode is within the cap exactly when at most k = max / s bytes differ),
// and k + 1 <= L parts.
class HammingCapped final : public Demultiplexer {
public:
    HammingCapped(const std::vector<std::string>& barcodes, uint32_t cost_sub,
                  uint32_t max_distance)
        : barcodes_(barcodes),
          length_(barcodes[0].size()),
          sub_(cost_sub),
          most_(max_distance / cost_sub),
          start_(capped_start(max_distance, kNoDistance)),
          parts_(barcodes, most_ + 1),
          words_((length_ + 7) / 8),
          rows_(barcodes.size() * words_, 0) {
        for (std::size_t b = 0; b < barcodes.size(); ++b)
            std::memcpy(&rows_[b * words_], barcodes[b].data(), length_);
    }

    std::size_t barcode_count() const override { return barcodes_.size(); }
    uint32_t start_value() const override { return start_; }

    void assign(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                Assignment* out, Interrupt& interrupt) const override {
        run(reads, begin, end, out, interrupt, true);
    }
    void assign_nearest(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                        Assignment* out, Interrupt& interrupt) const override {
        run(reads, begin, end, out, interrupt, false);
    }

private:
    void run(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
             Assignment* out, Interrupt& interrupt, bool runner_up) const {
        check_range(reads, begin, end);
        WorkPoll poll(interrupt);
        std::vector<uint64_t> read_words(words_, 0);
        const uint64_t per_barcode = 2 * uint64_t(length_) + 1;
        for (std::size_t r = begin; r < end; ++r) {
            const std::string& read = reads[r];
            if (read.size() != length_) throw Error(kReadLengthError);
            std::memcpy(read_words.data(), read.data(), length_);
            Nearest nearest(start_, runner_up);
            const uint64_t work = parts_.candidates(read, barcodes_, [&](std::size_t b) {
                const uint64_t* row = &rows_[b * words_];
                uint32_t differing = 0;
                for (std::size_t w = 0; w < words_; ++w)
                    differing += HammingBytes::differing_bytes(row[w] ^ read_words[w]);
                if (differing <= most_) nearest.offer_unordered(differing * sub_, b);
            });
            out[r - begin] = Assignment{nearest.index, nearest.best, nearest.second};
            poll.add(work * per_barcode);
        }
    }

    std::vector<std::string> barcodes_;
    std::size_t length_;
    uint32_t sub_;
    uint32_t most_;  // differing bytes within the cap
    uint32_t start_;
    core::PartTable parts_;
    std::size_t words_;
    std::vector<uint64_t> rows_;  // each barcode in words_ words, padded with zero bytes
};

// Lookups and candidates against the sliced scan's fraction of a
// nanosecond per barcode (bench/capped_index.md): the index wins where
// parts * (40 + 5 * expected candidates per part) ns is under half of
// 0.25 ns a barcode. Candidates are expected as for random DNA.
bool hamming_index_pays(std::size_t count, std::size_t length, std::size_t parts) {
    const std::size_t shortest = length / parts;
    double expected = static_cast<double>(count);
    for (std::size_t i = 0; i < shortest && expected > 1e-3; ++i) expected /= 4.0;
    const double index_ns = static_cast<double>(parts) * (40.0 + 5.0 * expected);
    const double scan_ns = 0.25 * static_cast<double>(count);
    return 2.0 * index_ns < scan_ns;
}

}  // namespace

std::unique_ptr<Demultiplexer> capped_scan(std::unique_ptr<Demultiplexer> plain,
                                           uint32_t max_distance) {
    return std::make_unique<CappedScan>(std::move(plain), max_distance);
}

std::unique_ptr<Demultiplexer> capped_hamming_demultiplexer(
    const std::vector<std::string>& barcodes, uint32_t cost_sub, uint32_t max_distance,
    CappedPath path) {
    const std::size_t length = barcodes.empty() ? 0 : barcodes[0].size();
    const bool exact = path != CappedPath::Scan && cost_sub != 0 && length != 0 &&
                       uint64_t(length) * cost_sub <= kNoDistance &&
                       uint64_t(max_distance / cost_sub) + 1 <= length &&
                       barcodes.size() < kNoDistance;
    if (exact && (path == CappedPath::Index ||
                  hamming_index_pays(barcodes.size(), length, max_distance / cost_sub + 1)))
        return std::make_unique<HammingCapped>(barcodes, cost_sub, max_distance);
    return capped_scan(hamming_demultiplexer(barcodes, cost_sub), max_distance);
}

}  // namespace korvanix
