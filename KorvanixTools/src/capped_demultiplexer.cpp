#include "capped_demultiplexer.h"

#include <cmath>
#include <cstdint>

std::unique_ptr<korvanix::Demultiplexer> make_demultiplexer(
    const boost::shared_ptr<Distance>& metric, const std::vector<std::string>& barcodes,
    double max_distance) {
    // Distances are unsigned 32-bit: a cap at or above the largest one
    // hides nothing, and the plain demultiplexer answers it in full.
    constexpr double kNoCap = 4294967295.0;
    if (!(max_distance < kNoCap)) return metric->demultiplexer(barcodes);
    return metric->capped_demultiplexer(barcodes,
                                        static_cast<uint32_t>(std::floor(max_distance)));
}
