// The sliced Hamming layout, the baseline parts of its kernels, the portable
// and SSE2 kernels, and the choice among the instruction sets.
#include "hamming_sliced.h"

#include "../../sequence/bits.h"
#include "../simd/simd_lanes_portable.h"
#include "../simd/simd_lanes_sse2.h"
#include "hamming_sliced_kernel.h"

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
    bits_of_read_.assign(2 * slots, 0);
    job_.blocks = barcodes.blocks();
    job_.block_words = barcodes.block_words();
    job_.offsets = offsets_.data();
    job_.bits_of_read = bits_of_read_.data();
    job_.cost_sub = cost_sub;
}

void SlicedRead::begin(const std::string& read) {
    // Locals, so that the stores below need not reload them.
    const std::size_t length = length_;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(read.data());
    uint32_t* offsets = offsets_.data();
    uint64_t* bits = bits_of_read_.data();
    unsigned n = 0;
    for (std::size_t p = 0; p < length; ++p) {
        const unsigned code = sliced_code(bytes[p]);
        if (code > 3) continue;
        offsets[n] = static_cast<uint32_t>(p * kSlicedPositionWords * sizeof(uint64_t));
        bits[2 * n] = 0 - uint64_t(code >> 1);
        bits[2 * n + 1] = 0 - uint64_t(code & 1u);
        ++n;
    }
    const unsigned slots =
        static_cast<unsigned>((n + kSlicedGroup - 1) / kSlicedGroup * kSlicedGroup);
    for (unsigned s = n; s < slots; ++s) {
        offsets[s] = static_cast<uint32_t>(length * kSlicedPositionWords * sizeof(uint64_t));
        bits[2 * s] = 0;
        bits[2 * s + 1] = 0;
    }
    unsigned planes = 0;
    while ((uint32_t(1) << planes) <= slots) ++planes;
    job_.slots = slots;
    job_.bits = slots == 0 ? 0 : planes;  // 4 .. kMaxSlicedBits
    job_.others = static_cast<uint32_t>(length - n);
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
// whenever there are any. Without branches (which way each plane goes
// follows no pattern), on four words in scalar registers.
uint32_t smallest(const uint64_t* counts, unsigned bits, uint64_t* lanes) {
    static_assert(kSlicedWords == 4, "four words to a plane");
    uint64_t l0 = lanes[0], l1 = lanes[1], l2 = lanes[2], l3 = lanes[3];
    uint32_t least = 0;
    for (unsigned j = bits; j-- > 0;) {
        const uint64_t* plane = counts + j * kSlicedWords;
        const uint64_t c0 = l0 & ~plane[0], c1 = l1 & ~plane[1], c2 = l2 & ~plane[2],
                       c3 = l3 & ~plane[3];
        const uint64_t none = uint64_t(((c0 | c1) | (c2 | c3)) == 0);
        const uint64_t keep = none - 1;  // all ones where some lane has a 0 here
        l0 ^= (l0 ^ c0) & keep;
        l1 ^= (l1 ^ c1) & keep;
        l2 ^= (l2 ^ c2) & keep;
        l3 ^= (l3 ^ c3) & keep;
        least |= static_cast<uint32_t>(none) << j;
    }
    lanes[0] = l0;
    lanes[1] = l1;
    lanes[2] = l2;
    lanes[3] = l3;
    return least;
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
    // The lanes, counted up to one more than a few (baseline x86-64 has no
    // population count instruction).
    unsigned lanes = 0;
    for (std::size_t w = 0; w < kSlicedWords && lanes <= kFewLanes; ++w)
        for (uint64_t x = below[w]; x != 0 && lanes <= kFewLanes; x &= x - 1) ++lanes;
    // A few lanes (the usual case once a near barcode has been seen): each
    // offered in order, as the plain scan does.
    if (lanes <= kFewLanes) {
        while (lanes-- > 0) {
            const std::size_t lane = take_first(below);
            nearest.offer((lane_count(counts, job.bits, lane) + job.others) * job.cost_sub, first + lane);
        }
        return sliced_limit(job, nearest);
    }
    // Many lanes: the block's nearest lane is offered first, then the
    // nearest of the others as another barcode. Earlier barcodes were offered
    // before, and every other lane of the block is as far or further (and
    // later), so this leaves best and runner-up as offering every lane in
    // order would. The lanes not below the limit are at least
    // nearest.bound() and change nothing.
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
