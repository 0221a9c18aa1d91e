#include "capped_demultiplexer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// The plain scan with the cap applied to its answers: the same results as
// an index within the cap, at the scan's cost.
class CappedScan : public korvanix::Demultiplexer {
public:
    CappedScan(std::unique_ptr<korvanix::Demultiplexer> plain, uint32_t max_distance)
        : plain_(std::move(plain)), max_(max_distance),
          beyond_(std::min<uint32_t>(max_distance + 1, plain_->start_value())) {}

    std::size_t barcode_count() const override { return plain_->barcode_count(); }
    uint32_t start_value() const override { return plain_->start_value(); }

    void assign(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                korvanix::Assignment* out, korvanix::Interrupt& interrupt) const override {
        plain_->assign(reads, begin, end, out, interrupt);
        cap(out, end - begin);
    }

    void assign_nearest(const std::vector<std::string>& reads, std::size_t begin,
                        std::size_t end, korvanix::Assignment* out,
                        korvanix::Interrupt& interrupt) const override {
        plain_->assign_nearest(reads, begin, end, out, interrupt);
        cap(out, end - begin);
    }

private:
    void cap(korvanix::Assignment* out, std::size_t n) const {
        for (std::size_t i = 0; i < n; ++i) {
            korvanix::Assignment& a = out[i];
            if (a.distance > max_) {
                a.barcode = korvanix::kNoBarcode;
                a.distance = beyond_;
            }
            a.runner_up = std::min(a.runner_up, beyond_);
        }
    }

    std::unique_ptr<korvanix::Demultiplexer> plain_;
    uint32_t max_;
    uint32_t beyond_;  // what any distance beyond the cap reads as
};

}  // namespace

std::unique_ptr<korvanix::Demultiplexer> make_demultiplexer(
    const boost::shared_ptr<Distance>& metric, const std::vector<std::string>& barcodes,
    double max_distance) {
    // Distances are unsigned 32-bit: a cap at or above the largest one
    // hides nothing.
    constexpr double kNoCap = 4294967295.0;
    std::unique_ptr<korvanix::Demultiplexer> plain = metric->demultiplexer(barcodes);
    if (!(max_distance < kNoCap)) return plain;
    const uint32_t cap = static_cast<uint32_t>(std::floor(max_distance));
    return std::unique_ptr<korvanix::Demultiplexer>(new CappedScan(std::move(plain), cap));
}
