// Byte-wise Hamming measure for the demultiplexing scan: cost_sub for every position at
// which read and barcode hold different bytes, all texts of one length L.
// The sum is k x cost_sub modulo 2^32 for k differing bytes, which is exactly
// the wrapped sum of k additions.
//
// Three layouts, chosen once:
//   - Sliced (hamming_sliced.h, every processor; the kernel compiled for the
//     instruction set of each call): where every barcode byte is 'A', 'C',
//     'G' or 'T', 1 <= L <= 256, and the distance grows strictly with the
//     number of differing bytes (cost_sub > 0 and L x cost_sub < 2^32). Two
//     bits per base, 256 barcodes compared at once by bit operations.
//   - Columns (SSE2, part of every x86-64, and L <= 255): the barcodes in
//     blocks of 16, each block stored position by position, one byte of each
//     of its 16 barcodes per position. A read is compared with a whole block
//     at once, 16 byte counters of equal positions (at most 255, so a byte
//     holds them). Where the distance grows strictly with the number of
//     differing bytes (cost_sub > 0 and L x cost_sub < 2^32), the nearest
//     barcode of a range is the earliest one with the most equal bytes;
//     otherwise every distance is computed from its counter in order.
//   - Rows (elsewhere): each barcode copied into 64-bit words padded with
//     zero bytes, and every read the same way; the padding matches in both,
//     so eight bytes are compared at a time with no tail case.
#ifndef KORVANIX_CORE_HAMMING_BYTES_H
#define KORVANIX_CORE_HAMMING_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <Korvanix/Demultiplexer.h>

#include "../common/errors.h"
#include "../common/nearest.h"
#include "../common/no_distance.h"
#include "../simd/instruction_set.h"
#include "hamming_sliced.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define KORVANIX_HAMMING_COLUMNS 1
#endif

namespace korvanix {



// The barcodes, laid out once.
class HammingBarcodes {
public:
    HammingBarcodes(const std::vector<std::string>& barcodes, unsigned int cost_sub)
        : length_(barcodes.empty() ? 0 : barcodes[0].size()),
          count_(barcodes.size()),
          cost_sub_(cost_sub),
          monotone_(cost_sub != 0 && uint64_t(length_) * cost_sub <= kNoDistance) {
        if (monotone_ && SlicedBarcodes::suits(barcodes)) {
            sliced_ = true;
            sliced_barcodes_ = SlicedBarcodes(barcodes);
            return;
        }
#ifdef KORVANIX_HAMMING_COLUMNS
        columns_ = length_ <= kMaxColumnLength;
#endif
        if (columns_) {
            const std::size_t blocks = (count_ + kLanes - 1) / kLanes;
            block_bytes_.assign(blocks * length_ * kLanes, 0);
            // Indexed, not offset from data(): with barcodes of length 0
            // the storage is empty and data() may be null.
            for (std::size_t b = 0; b < count_; ++b)
                for (std::size_t p = 0; p < length_; ++p)
                    block_bytes_[((b / kLanes) * length_ + p) * kLanes + b % kLanes] =
                        static_cast<unsigned char>(barcodes[b][p]);
        } else {
            words_ = (length_ + 7) / 8;
            rows_.assign(count_ * words_, 0);
            for (std::size_t b = 0; b < count_; ++b) {
                if (length_ != 0) std::memcpy(&rows_[b * words_], barcodes[b].data(), length_);
            }
        }
    }

    // The layout chosen: "sliced", "columns" or "rows".
    const char* layout() const { return sliced_ ? "sliced" : (columns_ ? "columns" : "rows"); }

private:
    friend class HammingBytes;
    static constexpr std::size_t kLanes = 16;
    static constexpr std::size_t kMaxColumnLength = 255;

    std::size_t length_;
    std::size_t count_;
    unsigned int cost_sub_;
    // The distance grows strictly with the number of differing bytes.
    bool monotone_;
    bool sliced_ = false;
    bool columns_ = false;
    SlicedBarcodes sliced_barcodes_;
    // Columns: [block][position][lane].
    std::vector<unsigned char> block_bytes_;
    // Rows: each barcode in words_ words, padded with zero bytes.
    std::size_t words_ = 0;
    std::vector<uint64_t> rows_;
};

class HammingBytes {
public:
    using Barcodes = HammingBarcodes;

    explicit HammingBytes(const HammingBarcodes& barcodes) : b_(barcodes) {
        if (b_.sliced_) {
            sliced_read_ = std::make_unique<SlicedRead>(b_.sliced_barcodes_, b_.cost_sub_);
            sliced_kernel_ = sliced_kernel(instruction_set());
        } else if (b_.columns_) {
            const std::size_t blocks = (b_.count_ + kLanes - 1) / kLanes;
            equal_.assign(blocks * kLanes, 0);
            read_bytes_.assign(b_.length_ * kLanes, 0);
        } else {
            read_words_.assign(b_.words_, 0);
        }
    }

    // Raises kReadLengthError for a read of another length than the barcodes.
    void begin_read(const std::string& read) {
        if (read.size() != b_.length_) throw Error(kReadLengthError);
        if (b_.sliced_) {
            sliced_read_->begin(read);
        } else if (b_.columns_) {
            for (std::size_t p = 0; p < b_.length_; ++p)
                std::memset(read_bytes_.data() + p * kLanes, static_cast<unsigned char>(read[p]),
                            kLanes);
        } else if (!read.empty()) {
            std::memcpy(read_words_.data(), read.data(), read.size());
        }
    }

    // The bytes of barcode and read, plus one.
    uint64_t work() const { return 2 * uint64_t(b_.length_) + 1; }

    void nearest(std::size_t begin, std::size_t end, Nearest& nearest) {
        if (begin >= end) return;
        if (b_.sliced_) {
            const SlicedJob& job = sliced_read_->job();
            if (job.slots == 0) sliced_nearest_uniform(job, begin, end, nearest);
            else sliced_kernel_(job, begin, end, nearest);
            return;
        }
#ifdef KORVANIX_HAMMING_COLUMNS
        if (b_.columns_) {
            nearest_in_columns(begin, end, nearest);
            return;
        }
#endif
        for (std::size_t b = begin; b < end; ++b) nearest.offer(row_distance(b), b);
    }

    // The number of non-zero bytes of a word.
    static unsigned int differing_bytes(uint64_t x) {
        const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
        // Bit 7 of each byte ends up set exactly when the byte is non-zero;
        // the sum of one byte stays below 0x100, so no carry crosses bytes.
        const uint64_t high = (((x & low7) + low7) | x) & ~low7;
        // Gather the (at most eight) flags into the top byte.
        return static_cast<unsigned int>(((high >> 7) * 0x0101010101010101ull) >> 56);
    }

private:
    static constexpr std::size_t kLanes = HammingBarcodes::kLanes;

    unsigned int row_distance(std::size_t b) const {
        const uint64_t* barcode = b_.rows_.data() + b * b_.words_;
        uint64_t differing = 0;
        for (std::size_t w = 0; w < b_.words_; ++w)
            differing += differing_bytes(barcode[w] ^ read_words_[w]);
        // Unsigned arithmetic modulo 2^32 throughout.
        return static_cast<unsigned int>(differing) * b_.cost_sub_;
    }

#ifdef KORVANIX_HAMMING_COLUMNS
    // Lanes lo .. hi - 1 of a block (0 <= lo < hi <= 16) as a bit mask.
    static unsigned int lane_bits(std::size_t lo, std::size_t hi) {
        return ((1u << hi) - 1u) & ~((1u << lo) - 1u);
    }

    // The counters of equal bytes of blocks first .. min(first + 3, last),
    // position by position, into equal_. Four blocks at a time keep the
    // counters in registers; past last, the last block is counted again and
    // its copies are dropped.
    void count_equal(std::size_t first, std::size_t last) {
        const std::size_t stride = b_.length_ * kLanes;
        const unsigned char* bytes = b_.block_bytes_.data();
        const unsigned char* c0 = bytes + first * stride;
        const unsigned char* c1 = bytes + (first + 1 < last ? first + 1 : last) * stride;
        const unsigned char* c2 = bytes + (first + 2 < last ? first + 2 : last) * stride;
        const unsigned char* c3 = bytes + (first + 3 < last ? first + 3 : last) * stride;
        const unsigned char* read_bytes = read_bytes_.data();
        __m128i e0 = _mm_setzero_si128(), e1 = e0, e2 = e0, e3 = e0;
        for (std::size_t at = 0; at < stride; at += kLanes) {
            const __m128i read = load(read_bytes + at);
            // Equal bytes give -1: subtracting counts them.
            e0 = _mm_sub_epi8(e0, _mm_cmpeq_epi8(load(c0 + at), read));
            e1 = _mm_sub_epi8(e1, _mm_cmpeq_epi8(load(c1 + at), read));
            e2 = _mm_sub_epi8(e2, _mm_cmpeq_epi8(load(c2 + at), read));
            e3 = _mm_sub_epi8(e3, _mm_cmpeq_epi8(load(c3 + at), read));
        }
        store(first, e0);
        if (first + 1 <= last) store(first + 1, e1);
        if (first + 2 <= last) store(first + 2, e2);
        if (first + 3 <= last) store(first + 3, e3);
    }

    static __m128i load(const unsigned char* bytes) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    }
    void store(std::size_t block, __m128i counters) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&equal_[block * kLanes]), counters);
    }

    // The largest counter of blocks first .. last; with Drop, counters
    // equal to `drop` read 0.
    template <bool Drop>
    unsigned int most_equal(std::size_t first, std::size_t last, __m128i drop) const {
        __m128i most = _mm_setzero_si128();
        for (std::size_t k = first; k <= last; ++k) {
            __m128i equal = load(&equal_[k * kLanes]);
            if (Drop) equal = _mm_andnot_si128(_mm_cmpeq_epi8(equal, drop), equal);
            most = _mm_max_epu8(most, equal);
        }
        most = _mm_max_epu8(most, _mm_srli_si128(most, 8));
        most = _mm_max_epu8(most, _mm_srli_si128(most, 4));
        most = _mm_max_epu8(most, _mm_srli_si128(most, 2));
        most = _mm_max_epu8(most, _mm_srli_si128(most, 1));
        return static_cast<unsigned int>(_mm_cvtsi128_si32(most)) & 0xFFu;
    }

    void nearest_in_columns(std::size_t begin, std::size_t end, Nearest& nearest) {
        const std::size_t length = b_.length_;
        const unsigned int cost_sub = b_.cost_sub_;
        const std::size_t first_block = begin / kLanes;
        const std::size_t last_block = (end - 1) / kLanes;
        for (std::size_t j = first_block; j <= last_block; j += 4) count_equal(j, last_block);
        // Lanes outside the range count nothing (and are skipped below).
        const __m128i lane_index =
            _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        for (std::size_t edge : {first_block, last_block}) {
            const std::size_t lo = edge == first_block ? begin - edge * kLanes : 0;
            const std::size_t hi = edge == last_block ? end - edge * kLanes : kLanes;
            const __m128i inside = _mm_andnot_si128(
                _mm_cmplt_epi8(lane_index, _mm_set1_epi8(static_cast<char>(lo))),
                _mm_cmplt_epi8(lane_index, _mm_set1_epi8(static_cast<char>(hi))));
            store(edge, _mm_and_si128(load(&equal_[edge * kLanes]), inside));
        }
        if (!b_.monotone_) {
            for (std::size_t b = begin; b < end; ++b) {
                const unsigned int differing = static_cast<unsigned int>(length - equal_[b]);
                nearest.offer(differing * cost_sub, b);
            }
            return;
        }
        // Here the distance falls strictly as the counter grows, and no
        // product wraps: (L - count) x cost_sub < 2^32.
        const unsigned int top = most_equal<false>(first_block, last_block, _mm_setzero_si128());
        const unsigned int d = static_cast<unsigned int>(length - top) * cost_sub;
        // Every barcode of the range is at d or further.
        if (!(d < nearest.bound())) return;
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(top));
        std::size_t found = kNoBarcode;
        bool again = false;  // a second barcode of the range at d
        for (std::size_t j = first_block; j <= last_block && !again; ++j) {
            const __m128i equal = load(&equal_[j * kLanes]);
            const std::size_t lo = j == first_block ? begin - j * kLanes : 0;
            const std::size_t hi = j == last_block ? end - j * kLanes : kLanes;
            unsigned int hits =
                static_cast<unsigned int>(_mm_movemask_epi8(_mm_cmpeq_epi8(equal, wanted))) &
                lane_bits(lo, hi);
            if (hits == 0) continue;
            if (found != kNoBarcode) {
                again = true;
                break;
            }
            std::size_t lane = 0;
            while ((hits & 1u) == 0) {
                hits >>= 1;
                ++lane;
            }
            found = j * kLanes + lane;
            again = (hits >> 1) != 0;
        }
        nearest.offer(d, found);
        if (again) {
            nearest.offer_other(d);
            return;
        }
        // The nearest other barcode of the range: the largest counter left
        // once the one at top is taken out. Taken-out lanes, and lanes
        // outside the range, read 0; with at least one other barcode in the
        // range, its own counter (at least 0) is what the maximum gives.
        if (end - begin < 2 || !nearest.runner_up) return;
        const unsigned int next = most_equal<true>(first_block, last_block, wanted);
        nearest.offer_other(static_cast<unsigned int>(length - next) * cost_sub);
    }
#endif

    const HammingBarcodes& b_;
    // Sliced: the read as the kernel takes it, and the kernel of this call's
    // instruction set.
    std::unique_ptr<SlicedRead> sliced_read_;
    SlicedKernel sliced_kernel_ = nullptr;
    // Columns: the equal-byte counters of the last range [block][lane], and
    // the read's bytes, each repeated in 16 lanes.
    std::vector<unsigned char> equal_;
    std::vector<unsigned char> read_bytes_;
    // Rows: the read in words, padded as the barcodes are.
    std::vector<uint64_t> read_words_;
};

}  // namespace korvanix

#endif
