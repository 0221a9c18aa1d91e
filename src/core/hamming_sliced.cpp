// The sliced Hamming layout, the baseline parts of its kernels, the portable
// and SSE2 kernels, and the choice among the instruction sets.
#include "hamming_sliced.h"

#include "hamming_sliced_kernel.h"
#include "simd_lanes_portable.h"
#include "simd_lanes_sse2.h"

namespace korvanix {

bool SlicedBarcodes::suits(const std::vector<std::string>& barcodes) {
    if (barcodes.empty()) return false;
    const std::size_t length = barcodes[0].size();
    if (length == 0 || length > kMaxSlicedLength) return false;
    // Codes above 3 have bit 2 set; one test per barcode.
    for (const std::string& b : barcodes) {
        unsigned foreign = 0;
        for (char c : b) foreign |= sliced_code(static_cast<unsigned char>(c));
        if (foreign & 4u) return false;
    }
    return true;
}

std::size_t SlicedBarcodes::skip() const {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(planes_.data());
    return static_cast<std::size_t>((32 - at % 32) % 32) / sizeof(uint64_t);
}

SlicedBarcodes::SlicedBarcodes(const std::vector<std::string>& barcodes)
    : length_(barcodes.empty() ? 0 : barcodes[0].size()) {
    const std::size_t blocks = (barcodes.size() + kSlicedLanes - 1) / kSlicedLanes;
    // Room for the alignment: at most three words before the first block.
    planes_.assign(blocks * block_words() + kSlicedWords, 0);
    uint64_t* first = planes_.data() + skip();
    const std::size_t length = length_, words = block_words();
    for (std::size_t b = 0; b < barcodes.size(); ++b) {
        uint64_t* block = first + (b / kSlicedLanes) * words + (b % kSlicedLanes) / 64;
        const unsigned shift = static_cast<unsigned>(b % 64);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(barcodes[b].data());
        // Without branches: the bases follow no pattern.
        for (std::size_t p = 0; p < length; ++p) {
            const uint64_t code = sliced_code(bytes[p]);
            block[p * kSlicedPositionWords] |= (code >> 1) << shift;
            block[p * kSlicedPositionWords + kSlicedWords] |= (code & 1u) << shift;
        }
    }
}

SlicedRead::SlicedRead(const SlicedBarcodes& barcodes, uint32_t cost_sub)
    : length_(barcodes.length()) {
    const std::size_t slots = (length_ + kSlicedGroup - 1) / kSlicedGroup * kSlicedGroup;
    offsets_.assign(slots, 0);
    bits_of_read_.assign(slots * kSlicedPositionWords, 0);
    job_.blocks = barcodes.blocks();
    job_.block_words = barcodes.block_words();
    job_.offsets = offsets_.data();
    job_.bits_of_read = bits_of_read_.data();
    job_.cost_sub = cost_sub;
}

void SlicedRead::begin(const std::string& read) {
    unsigned n = 0;
    uint32_t others = 0;
    for (std::size_t p = 0; p < length_; ++p) {
        const unsigned code = sliced_code(static_cast<unsigned char>(read[p]));
        if (code > 3) {
            ++others;
            continue;
        }
        offsets_[n] = static_cast<uint32_t>(p * kSlicedPositionWords * sizeof(uint64_t));
        uint64_t* bits = &bits_of_read_[n * kSlicedPositionWords];
        const uint64_t high = 0 - uint64_t(code >> 1), low = 0 - uint64_t(code & 1u);
        for (std::size_t w = 0; w < kSlicedWords; ++w) {
            bits[w] = high;
            bits[kSlicedWords + w] = low;
        }
        ++n;
    }
    const unsigned slots =
        static_cast<unsigned>((n + kSlicedGroup - 1) / kSlicedGroup * kSlicedGroup);
    for (unsigned s = n; s < slots; ++s) {
        offsets_[s] = static_cast<uint32_t>(length_ * kSlicedPositionWords * sizeof(uint64_t));
        for (std::size_t w = 0; w < kSlicedPositionWords; ++w)
            bits_of_read_[s * kSlicedPositionWords + w] = 0;
    }
    unsigned bits = 0;
    while ((uint32_t(1) << bits) <= slots) ++bits;
    job_.slots = slots;
    job_.bits = slots == 0 ? 0 : bits;  // 4 .. kMaxSlicedBits
    job_.others = others;
}

void sliced_nearest_uniform(const SlicedJob& job, std::size_t begin, std::size_t end,
                            Nearest& nearest) {
    // The product does not wrap: others <= length.
    const uint32_t d = job.others * job.cost_sub;
    nearest.offer(d, begin);
    if (end - begin >= 2) nearest.offer_other(d);
}

uint32_t sliced_limit(const SlicedJob& job, const Nearest& nearest) {
    // A barcode with c compared differing positions is at
    // (c + others) x cost_sub, which stays below 2^32 and grows with c; it
    // is below the bound exactly when c + others < ceil(bound / cost_sub).
    const uint32_t bound = nearest.bound();
    const uint32_t whole = bound / job.cost_sub + (bound % job.cost_sub != 0 ? 1u : 0u);
    return whole > job.others ? whole - job.others : 0;
}

namespace {

// Up to this many lanes below the limit are read out one by one; more are
// searched plane by plane, which costs about as much as this many lanes.
constexpr unsigned kFewLanes = 8;

bool any(const uint64_t* lanes) {
    uint64_t all = 0;
    for (std::size_t w = 0; w < kSlicedWords; ++w) all |= lanes[w];
    return all != 0;
}

// The smallest count among `lanes` (not empty), which keeps only the lanes
// at that count: from the top plane down, the lanes with a 0 there stay
// whenever there are any. Without branches: which way each plane goes
// follows no pattern.
uint32_t smallest(const uint64_t* counts, unsigned bits, uint64_t* lanes) {
    uint32_t least = 0;
    for (unsigned j = bits; j-- > 0;) {
        uint64_t clear[kSlicedWords];
        uint64_t some = 0;
        for (std::size_t w = 0; w < kSlicedWords; ++w) {
            clear[w] = lanes[w] & ~counts[j * kSlicedWords + w];
            some |= clear[w];
        }
        const uint64_t none = uint64_t(some == 0);
        const uint64_t keep = none - 1;  // all ones where some lane has a 0 here
        for (std::size_t w = 0; w < kSlicedWords; ++w) lanes[w] = (clear[w] & keep) | (lanes[w] & ~keep);
        least |= static_cast<uint32_t>(none) << j;
    }
    return least;
}

// The place of the lowest set bit of x (not 0).
unsigned lowest_bit(uint64_t x) {
#if defined(__GNUC__)
    return static_cast<unsigned>(__builtin_ctzll(x));
#else
    unsigned bit = 0;
    for (x &= ~x + 1; x >>= 1;) ++bit;
    return bit;
#endif
}

// The number of set bits of x.
unsigned set_bits(uint64_t x) {
#if defined(__GNUC__)
    return static_cast<unsigned>(__builtin_popcountll(x));
#else
    unsigned n = 0;
    for (; x != 0; x &= x - 1) ++n;
    return n;
#endif
}

// The count of one lane, gathered from its bit in every plane.
uint32_t lane_count(const uint64_t* counts, unsigned bits, std::size_t lane) {
    uint32_t count = 0;
    for (unsigned j = 0; j < bits; ++j)
        count |= static_cast<uint32_t>((counts[j * kSlicedWords + lane / 64] >> (lane % 64)) & 1u) << j;
    return count;
}

// The lowest lane of `lanes` (not empty), taken out of it.
std::size_t take_first(uint64_t* lanes) {
    std::size_t w = 0;
    while (lanes[w] == 0) ++w;
    const unsigned bit = lowest_bit(lanes[w]);
    lanes[w] &= lanes[w] - 1;
    return w * 64 + bit;
}

// The bits of the 64 barcodes from `lo` on that lie within begin .. end - 1.
uint64_t range_bits(std::size_t lo, std::size_t begin, std::size_t end) {
    if (end <= lo || begin >= lo + 64) return 0;
    const std::size_t from = begin > lo ? begin - lo : 0;
    const std::size_t to = end < lo + 64 ? end - lo : 64;
    const uint64_t upto = to == 64 ? ~uint64_t(0) : (uint64_t(1) << to) - 1;
    return upto & ~((uint64_t(1) << from) - 1);
}

}  // namespace

uint32_t sliced_offer(const SlicedJob& job, std::size_t k, const uint64_t* counts, uint64_t* below,
                      std::size_t begin, std::size_t end, Nearest& nearest) {
    // Only the lanes of the range count.
    const std::size_t first = k * kSlicedLanes;
    for (std::size_t w = 0; w < kSlicedWords; ++w) below[w] &= range_bits(first + w * 64, begin, end);
    unsigned lanes = 0;
    for (std::size_t w = 0; w < kSlicedWords; ++w) lanes += set_bits(below[w]);
    // A few lanes (the usual case once a near barcode has been seen): each
    // offered in order, as the plain scan does.
    if (lanes <= kFewLanes) {
        while (lanes-- > 0) {
            const std::size_t lane = take_first(below);
            nearest.offer((lane_count(counts, job.bits, lane) + job.others) * job.cost_sub, first + lane);
        }
        return sliced_limit(job, nearest);
    }
    // Many lanes: the block's nearest lane: earlier barcodes were offered before, every
    // other lane of the block is as far or further (and later), so offering
    // it first, then the nearest of the others as another barcode, leaves
    // best and runner-up as offering every lane in order would. The lanes
    // not below the limit are at least nearest.bound() and change nothing.
    uint64_t at_least[kSlicedWords];
    for (std::size_t w = 0; w < kSlicedWords; ++w) at_least[w] = below[w];
    const uint32_t least = smallest(counts, job.bits, at_least);
    const std::size_t lane = take_first(at_least);
    const uint32_t d = (least + job.others) * job.cost_sub;
    nearest.offer(d, first + lane);
    if (nearest.runner_up) {
        if (any(at_least)) {
            nearest.offer_other(d);
        } else {
            below[lane / 64] &= ~(uint64_t(1) << (lane % 64));
            if (any(below)) {
                const uint32_t next = smallest(counts, job.bits, below);
                nearest.offer_other((next + job.others) * job.cost_sub);
            }
        }
    }
    return sliced_limit(job, nearest);
}

SlicedKernel sliced_kernel(InstructionSet set) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (set == InstructionSet::Avx2) return avx2_sliced_kernel();
#endif
#if defined(__SSE2__)
    if (set != InstructionSet::Portable) return &sliced_nearest<LanesSse2<64>>;
#endif
    (void)set;
    return &sliced_nearest<LanesPortable<64>>;
}

}  // namespace korvanix
