// Interim assignment through the metric's pairwise distance, until the
// library's own demultiplexer is reachable from this package.
#include "fastq_demultiplexer.h"

#include "metric_handle.h"

#include <cstdint>
#include <limits>

namespace {

// Compares a read with the barcodes one after another and keeps the smallest and second smallest
// distance. assign changes no member, so concurrent calls only need separate out ranges.
class PairwiseDemultiplexer : public korvanix::Demultiplexer {
public:
    PairwiseDemultiplexer(boost::shared_ptr<Distance> metric, const std::vector<std::string>& barcodes,
                          uint32_t start)
        : metric_(metric), start_(start) {
        for (const std::string& b : barcodes) barcodes_.emplace_back(b);
    }
    std::size_t barcode_count() const override { return barcodes_.size(); }
    uint32_t start_value() const override { return start_; }
    void assign(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                korvanix::Assignment* out, korvanix::Interrupt& interrupt) const override {
        for (std::size_t r = begin; r < end; ++r) {
            Sequence read(reads[r]);
            // start_ is an exclusive ceiling: a read with no barcode below it keeps kNoBarcode,
            // and both distances stay at start_.
            korvanix::Assignment a{korvanix::kNoBarcode, start_, start_};
            for (std::size_t b = 0; b < barcodes_.size(); ++b) {
                uint32_t d = metric_->distance(barcodes_[b], read);
                // The strict comparison leaves a tie with the earlier barcode, and the second
                // branch then records the equal distance as runner-up. Distances 3, 1, 1 end as
                // barcode 1, distance 1, runner_up 1.
                if (d < a.distance) {
                    a.runner_up = a.distance;
                    a.distance = d;
                    a.barcode = b;
                } else if (d < a.runner_up) {
                    a.runner_up = d;
                }
            }
            // out is relative to the range: its entry 0 belongs to read begin.
            out[r - begin] = a;
            if ((r & 1023) == 0) interrupt.poll();
        }
    }

private:
    boost::shared_ptr<Distance> metric_;
    std::vector<Sequence> barcodes_;
    uint32_t start_;
};

}  // namespace

std::unique_ptr<korvanix::Demultiplexer> fastq_demultiplexer(SEXP metric,
                                                             const std::vector<std::string>& barcodes) {
    // A plain metric of the object's name and costs: its distance keeps no
    // state between calls, so threads can share it (a memo could not).
    metric_from_sexp(metric);
    Rcpp::List spec(metric);
    std::string name = Rcpp::as<std::string>(spec["metric"]);
    boost::shared_ptr<Distance> m = create_distance_func(
        name, Rcpp::as<unsigned int>(spec["cost_sub"]), Rcpp::as<unsigned int>(spec["cost_indel"]));
    uint32_t start = std::numeric_limits<uint32_t>::max();
    // A first barcode of 8 letters gives 9, so a distance of 9 or more is no match. An empty
    // barcode list throws here.
    if (name == "seqlev") start = static_cast<uint32_t>(barcodes.at(0).size() + 1);
    return std::unique_ptr<korvanix::Demultiplexer>(new PairwiseDemultiplexer(m, barcodes, start));
}
