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

#include "bit_parallel.h"
#include "edit_shortcuts.h"
#include "edit_table.h"
#include "nearest.h"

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
        if (length >= 1 && length <= kLanePattern) {
            const unsigned base = pattern_base<Lanes>(kind_, static_cast<unsigned>(length));
            const std::size_t groups = (count + kLanes - 1) / kLanes;
            lane_bits_.assign(groups * symbols_ * kLanes, 0);
            for (std::size_t b = 0; b < count; ++b)
                for (std::size_t k = 0; k < length; ++k) {
                    const uint16_t sym = symbol_[static_cast<unsigned char>(barcodes[b][k])];
                    lane_bits_[((b / kLanes) * symbols_ + sym) * kLanes + b % kLanes] |=
                        static_cast<uint16_t>(1u << (base + k));
                }
        } else if (length >= 1 && length <= kWordPattern) {
            const unsigned base = pattern_base<Word>(kind_, static_cast<unsigned>(length));
            word_eq_.assign(count * symbols_, 0);
            for (std::size_t b = 0; b < count; ++b)
                for (std::size_t k = 0; k < length; ++k) {
                    const uint16_t sym = symbol_[static_cast<unsigned char>(barcodes[b][k])];
                    word_eq_[b * symbols_ + sym] |= uint64_t(1) << (base + k);
                }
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
    std::vector<uint16_t> lane_bits_;  // [group][symbol][lane]
    std::vector<uint64_t> word_eq_;    // [barcode][symbol]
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
        if (shortcut_ != Shortcut::None) {
            if (!b_.lane_bits_.empty() && b_.length_ + width_ < kLaneScore)
                mode_ = Mode::Lanes;
            else if (!b_.word_eq_.empty())
                mode_ = Mode::Word;
        }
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
        for (std::size_t b = begin; b < end; ++b) nearest.offer(distance(b, nearest.bound()), b);
    }

private:
    enum class Mode { Table, Word, Lanes };
    static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

    // The distance of barcode b, or (plain tables only) some value at least
    // bound once the table cannot come below it.
    uint32_t distance(std::size_t b, uint32_t bound) {
        const unsigned length = static_cast<unsigned>(b_.length_);
        if (mode_ == Mode::Lanes) {
            const std::size_t group = b / kLanes;
            if (group != cached_group_) {
                const uint16_t* bits = &b_.lane_bits_[group * b_.symbols_ * kLanes];
                const uint16_t* text = read_symbols_.data();
                Lanes::store(unit_distance<Lanes, Kind>(shortcut_, length, width_,
                                                        [&](uint64_t j) {
                                                            return Lanes::load(bits +
                                                                               text[j] * kLanes);
                                                        }),
                             group_units_);
                cached_group_ = group;
            }
            return static_cast<uint32_t>(group_units_[b % kLanes]) * b_.indel_;
        }
        if (mode_ == Mode::Word) {
            const uint64_t* eq = &b_.word_eq_[b * b_.symbols_];
            const uint16_t* text = read_symbols_.data();
            return static_cast<uint32_t>(unit_distance<Word, Kind>(
                       shortcut_, length, width_, [&](uint64_t j) { return eq[text[j]]; })) *
                   b_.indel_;
        }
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
    std::size_t cached_group_ = kNoGroup;
    uint16_t group_units_[kLanes];
    EditTable table_;
};

}  // namespace korvanix

#endif
