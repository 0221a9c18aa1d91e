// The bit-sliced layout of the Hamming scan, for barcode sets written in the
// bytes 'A', 'C', 'G' and 'T' alone (exactly those bytes: 'a' is another
// byte), where the distance grows strictly with the number of differing
// positions (hamming_bytes.h chooses it).
//
// Each base is two bits (A 00, C 01, G 10, T 11). The barcodes lie in blocks
// of 256; a block holds, position by position, two bit planes of 256 bits
// each: the high bits of the 256 barcodes' bases at that position, then the
// low bits (barcode l of the block is bit l % 64 of word l / 64 of a plane).
// One more position, of zero planes, follows the last, so that padding
// compares equal everywhere.
//
// A read base b differs from a barcode base exactly where the high plane
// differs from b's high bit or the low plane from b's low bit: one OR of two
// XORs gives the differing bit of 256 barcodes at once. A read byte that is
// not A, C, G or T differs from every barcode: it is left out of the
// comparison and counted once, in `others`. The differing bits of a block
// are summed by carry-save adders into counters held as bit planes too
// (plane j holds bit j of the 256 counts), which are then compared with the
// smallest count that could still change the result; a block with no
// barcode below it is passed over, and the rare block with one is read out
// lane by lane by sliced_offer.
#ifndef KORVANIX_CORE_HAMMING_SLICED_H
#define KORVANIX_CORE_HAMMING_SLICED_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../common/nearest.h"
#include "../simd/instruction_set.h"

namespace korvanix {

// Barcodes in a block, and 64-bit words in one bit plane of a block.
constexpr std::size_t kSlicedLanes = 256;
constexpr std::size_t kSlicedWords = kSlicedLanes / 64;
// Words of one position in a block: the high plane, then the low one.
constexpr std::size_t kSlicedPositionWords = 2 * kSlicedWords;
// The comparison runs on groups of eight positions; a read's positions,
// padded up to a multiple of eight, are at most 256 for these barcodes, so
// that its counts fit nine bit planes.
constexpr std::size_t kSlicedGroup = 8;
constexpr std::size_t kMaxSlicedLength = 256;
constexpr unsigned kMaxSlicedBits = 9;

// 'A', 'C', 'G', 'T' as 0 .. 3; every other byte as 4. A table, since the
// bases of a read come in no predictable order.
struct SlicedCodes {
    unsigned char of[256];
    constexpr SlicedCodes() : of() {
        for (unsigned char& code : of) code = 4;
        of[static_cast<unsigned char>('A')] = 0;
        of[static_cast<unsigned char>('C')] = 1;
        of[static_cast<unsigned char>('G')] = 2;
        of[static_cast<unsigned char>('T')] = 3;
    }
};
inline constexpr SlicedCodes kSlicedCodes{};

inline unsigned sliced_code(unsigned char c) { return kSlicedCodes.of[c]; }

class SlicedBarcodes {
public:
    // Whether a set of barcodes of one length suits the layout: 1 ..
    // kMaxSlicedLength bytes, every one of them 'A', 'C', 'G' or 'T'.
    static bool suits(const std::vector<std::string>& barcodes);

    SlicedBarcodes() = default;
    explicit SlicedBarcodes(const std::vector<std::string>& barcodes);
    // The blocks are aligned to 32 bytes within the storage; a copy would
    // move them off that alignment, so there is none (moves keep the storage).
    SlicedBarcodes(const SlicedBarcodes&) = delete;
    SlicedBarcodes& operator=(const SlicedBarcodes&) = delete;
    SlicedBarcodes(SlicedBarcodes&&) = default;
    SlicedBarcodes& operator=(SlicedBarcodes&&) = default;

    // Block k at blocks() + k * block_words(); position p's planes at word
    // p * kSlicedPositionWords of it, the zero position at length().
    const uint64_t* blocks() const { return planes_.data() + skip(); }
    std::size_t block_words() const { return (length_ + 1) * kSlicedPositionWords; }
    std::size_t length() const { return length_; }

private:
    // Words from the start of the storage to the first 32-byte boundary.
    std::size_t skip() const;

    std::size_t length_ = 0;
    std::vector<uint64_t> planes_;
};

// One read against sliced barcodes, as the kernels take it: raw pointers
// into storage that the measure owns, and the read's counts.
struct SlicedJob {
    const uint64_t* blocks = nullptr;
    std::size_t block_words = 0;
    // Per compared position (slot): the byte offset of its planes within a
    // block, and two words: the read base's high bit and low bit, each
    // repeated over the word (all ones or all zeros), to be spread over a
    // plane. Padding slots point at the zero position with zero bits.
    const uint32_t* offsets = nullptr;
    const uint64_t* bits_of_read = nullptr;
    unsigned slots = 0;  // a multiple of kSlicedGroup
    unsigned bits = 0;   // counter planes: enough for a count of `slots`
    uint32_t others = 0;  // read bytes other than A, C, G, T
    uint32_t cost_sub = 1;  // > 0, and length x cost_sub < 2^32
};

// A read laid out for the kernels, with its storage.
class SlicedRead {
public:
    explicit SlicedRead(const SlicedBarcodes& barcodes, uint32_t cost_sub);
    // The read must have the barcodes' length.
    void begin(const std::string& read);
    const SlicedJob& job() const { return job_; }

private:
    std::size_t length_;
    std::vector<uint32_t> offsets_;
    std::vector<uint64_t> bits_of_read_;
    SlicedJob job_;
};

// Every barcode at `slots` 0, one distance for all: the read holds no A, C, G
// or T. Offers barcodes begin .. end - 1 (begin < end).
void sliced_nearest_uniform(const SlicedJob& job, std::size_t begin, std::size_t end,
                            Nearest& nearest);

// The smallest count of compared differing positions at which a barcode
// could still change `nearest`: the barcodes at that count or above are at
// least nearest.bound(). 0 when none can.
uint32_t sliced_limit(const SlicedJob& job, const Nearest& nearest);

// The block k of a kernel, with lanes below the limit: `counts` holds
// job.bits planes of kSlicedWords words (the count of each lane), `below`
// the lanes below the limit. Offers the nearest of those lanes within
// begin .. end - 1 (the earliest among equals), and the nearest other one,
// in the place of offering every lane in order; returns the new limit.
uint32_t sliced_offer(const SlicedJob& job, std::size_t k, const uint64_t* counts, uint64_t* below,
                      std::size_t begin, std::size_t end, Nearest& nearest);

// Offers barcodes begin .. end - 1 (begin < end) to `nearest` for a job with
// slots > 0, as hamming_bytes.h's measure does (see scan.h).
using SlicedKernel = void (*)(const SlicedJob& job, std::size_t begin, std::size_t end,
                              Nearest& nearest);

// The kernel compiled for `set`, or for the next set below it that was
// compiled in.
SlicedKernel sliced_kernel(InstructionSet set);

// The AVX2 one (lanes_avx2.cpp); only on x86-64 builds with GCC or
// clang.
SlicedKernel avx2_sliced_kernel();

}  // namespace korvanix

#endif
