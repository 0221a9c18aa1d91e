// The byte-wise measure of the edit metrics' demultiplexer: the barcodes as
// rows, the read as columns, any bytes (case-sensitive), for the scan of
// demultiplex/scan.h.
#ifndef KORVANIX_CORE_EDIT_BYTES_H
#define KORVANIX_CORE_EDIT_BYTES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../common/nearest.h"
#include "../simd/simd_lanes.h"
#include "bit_parallel.h"
#include "edit_shortcuts.h"
#include "edit_table.h"
#include "lane_kernels.h"

namespace korvanix {
template <EditResult Kind>
class ByteBarcodes {
public:
    ByteBarcodes(const std::vector<std::string>& barcodes, uint32_t s, uint32_t g)
        : barcodes_(barcodes),
          length_(barcodes.empty() ? 0 : barcodes[0].size()),
          sub_(s),
          indel_(g) {
        std::fill(symbol_, symbol_ + 256, uint16_t(0));
        for (const std::string& barcode : barcodes)
            for (unsigned char byte : barcode)
                if (symbol_[byte] == 0) symbol_[byte] = static_cast<uint16_t>(++symbols_);
        ++symbols_;  // symbol 0 included
        const std::size_t count = barcodes.size();
        const std::size_t length = length_;
        // The kind of shortcut depends on the costs alone; a read's table
        // may still have none when its sums could wrap.
        kind_ = s == g ? Shortcut::Unit
                       : (uint64_t(s) >= 2 * uint64_t(g) ? Shortcut::Indel : Shortcut::None);
        if (kind_ == Shortcut::None) return;
        if (length < 1 || length > kWordPattern) return;
        // Lanes of the narrowest width that holds the barcodes, with the
        // kernels of the instruction set found now.
        lane_width_ = lane_width_for(length);
        lanes_ = lanes_of(lane_width_);
        kernels_ = lane_kernels(instruction_set(), lane_width_, kind_, Kind);
        const unsigned base = pattern_base_in(lane_width_, kind_, static_cast<unsigned>(length));
        group_bytes_ = symbols_ * kGroupBytes;
        groups_ = (count + lanes_ - 1) / lanes_;
        lane_bits_.assign(groups_ * group_bytes_, 0);
        for (std::size_t b = 0; b < count; ++b)
            for (std::size_t k = 0; k < length; ++k) {
                const uint16_t sym = symbol_[static_cast<unsigned char>(barcodes[b][k])];
                set_lane_bit(&lane_bits_[(b / lanes_) * group_bytes_ + sym * kGroupBytes],
                             lane_width_, static_cast<unsigned>(b % lanes_),
                             base + static_cast<unsigned>(k));
            }
    }

private:
    template <EditResult>
    friend class ByteMeasure;

    std::vector<std::string> barcodes_;
    std::size_t length_;
    uint32_t sub_;
    uint32_t indel_;
    Shortcut kind_ = Shortcut::None;
    uint16_t symbol_[256];
    std::size_t symbols_ = 0;
    unsigned lane_width_ = 0;
    std::size_t lanes_ = 0;
    std::size_t group_bytes_ = 0;
    std::size_t groups_ = 0;
    LaneKernels kernels_{};
    std::vector<unsigned char> lane_bits_;  // [group][symbol] blocks of kGroupBytes
};

// The working storage of one call. Reads whose table has no shortcut are
// filled as plain tables, stopped early once they cannot beat the read's
// runner-up so far where no sum can wrap.
template <EditResult Kind>
class ByteMeasure {
public:
    using Barcodes = ByteBarcodes<Kind>;

    explicit ByteMeasure(const Barcodes& barcodes) : b_(barcodes) {}

    void begin_read(const std::string& read) {
        read_ = reinterpret_cast<const unsigned char*>(read.data());
        width_ = read.size();
        cached_group_ = kNoGroup;
        shortcut_ = shortcut_for(b_.length_, width_, b_.sub_, b_.indel_);
        mode_ = Mode::Table;
        // Reads too long for the lanes' scores (from about 32,000 bytes on
        // for barcodes of up to 15 codes, 2^31 for longer ones) take plain
        // tables.
        if (shortcut_ != Shortcut::None && !b_.lane_bits_.empty() &&
            b_.length_ + width_ < lane_score_limit(b_.lane_width_))
            mode_ = Mode::Lanes;
        if (mode_ == Mode::Table) {
            table_.reset(b_.length_, width_, b_.sub_, b_.indel_);
            may_stop_ = sums_fit(b_.length_, width_, b_.sub_, b_.indel_);
        } else {
            read_symbols_.resize(width_);
            for (std::size_t j = 0; j < width_; ++j) read_symbols_[j] = b_.symbol_[read_[j]];
        }
    }

    // Cost of one comparison for the scan's interrupt checks: a plain table
    // fills (L + 1) x (m + 1) cells, the bit-parallel kernels about L + m + 1.
    uint64_t work() const {
        const uint64_t rows = uint64_t(b_.length_) + 1, cols = uint64_t(width_) + 1;
        if (mode_ != Mode::Table) return rows + cols;
        return rows > ~uint64_t(0) / cols ? ~uint64_t(0) : rows * cols;
    }

    void nearest(std::size_t begin, std::size_t end, Nearest& nearest) {
        if (mode_ != Mode::Lanes) {
            for (std::size_t b = begin; b < end; ++b) nearest.offer(distance(b, nearest.bound()), b);
            return;
        }
        // Two neighbouring groups at a time (the second where there is one).
        const std::size_t lanes = b_.lanes_;
        for (std::size_t b = begin; b < end;) {
            const std::size_t group = b / (2 * lanes) * 2;
            const std::size_t first = group * lanes;
            if (group != cached_group_) {
                const unsigned char* bits = &b_.lane_bits_[group * b_.group_bytes_];
                const unsigned L = static_cast<unsigned>(b_.length_);
                if (group + 1 < b_.groups_)
                    b_.kernels_.pair_units(bits, b_.group_bytes_, read_symbols_.data(), width_, L,
                                           group_units_);
                else
                    b_.kernels_.units(bits, read_symbols_.data(), width_, L, group_units_);
                cached_group_ = group;
            }
            const std::size_t stop = std::min(end, first + 2 * lanes);
            for (; b < stop; ++b) nearest.offer(group_units_[b - first] * b_.indel_, b);
        }
    }

private:
    enum class Mode { Table, Lanes };
    static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

    // The distance of barcode b by a plain table, or some value at least
    // bound once the table cannot come below it.
    uint32_t distance(std::size_t b, uint32_t bound) {
        const unsigned char* barcode =
            reinterpret_cast<const unsigned char*>(b_.barcodes_[b].data());
        const auto row = [barcode](uint64_t i) { return barcode[i]; };
        return may_stop_ ? table_.fill<Kind, true>(row, read_, bound)
                         : table_.fill<Kind, false>(row, read_);
    }

    const Barcodes& b_;
    const unsigned char* read_ = nullptr;
    std::size_t width_ = 0;
    Shortcut shortcut_ = Shortcut::None;
    Mode mode_ = Mode::Table;
    bool may_stop_ = false;
    std::vector<uint16_t> read_symbols_;
    std::size_t cached_group_ = kNoGroup;       // the first of the two groups in group_units_
    uint32_t group_units_[2 * lanes_of(16)];  // two groups of lanes
    EditTable table_;
};

}  // namespace korvanix

#endif
