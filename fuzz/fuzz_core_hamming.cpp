// The Hamming kernels of the R-free core against a count position by
// position: the packed words (single distance and set operations, the SSE2
// pair scan among them, costs that wrap) on plain sequences, on any word and
// length, and on a subclass read through at(); and the byte counter of the
// row layout.
#include <cstdint>
#include <string>
#include <vector>

#include "../src/core/hamming/hamming_bytes.h"
#include "../src/core/hamming/hamming_words.h"
#include "fuzz_core.h"

namespace {

// Positions from 22 on hold no bits of a Sequence word and read as code 0 in
// every plain sequence, so a count over longer lengths stops there.
constexpr uint64_t kCountedPositions = 22;

// cost_sub added once for every differing position of the shorter length,
// wrapping.
uint32_t plain_hamming(const Sequence& a, const Sequence& b, uint32_t cost_sub) {
    uint64_t n = std::min(a.length(), b.length());
    const bool plain = typeid(a) == typeid(Sequence) && typeid(b) == typeid(Sequence);
    if (plain) n = std::min(n, kCountedPositions);
    uint32_t sum = 0;
    for (uint64_t i = 0; i < n; ++i)
        if (a.at(i) != b.at(i)) sum += cost_sub;
    return sum;
}

Sequence consume_sequence(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return Sequence(fuzz::consume_text(data, 30));
        case 1:  // any length, the longest ones included
            return Sequence(data.ConsumeIntegral<uint64_t>(), data.ConsumeIntegral<uint64_t>());
        default:
            return Sequence(data.ConsumeIntegral<uint64_t>(),
                            data.ConsumeIntegralInRange<uint64_t>(0, 30));
    }
}

uint32_t consume_hamming_cost(FuzzedDataProvider& data) {
    // 22 x cost_sub at or above 2^32 takes the pairwise path of the set scan.
    if (data.ConsumeIntegralInRange<int>(0, 7) == 0)
        return 195225786u + data.ConsumeIntegralInRange<uint32_t>(0, 2);
    return fuzz::consume_cost(data);
}

void check_words(FuzzedDataProvider& data) {
    const uint32_t cost = consume_hamming_cost(data);
    const Sequence first = consume_sequence(data);
    const Sequence second = consume_sequence(data);
    FUZZ_CHECK(korvanix::hamming_distance(first, second, cost) ==
               plain_hamming(first, second, cost));
    std::vector<unsigned int> codes;
    for (unsigned char c : data.ConsumeRandomLengthString(30)) codes.push_back(c % 12);
    const ListedSequence listed(codes);
    FUZZ_CHECK(korvanix::hamming_distance(listed, first, cost) == plain_hamming(listed, first, cost));

    std::vector<Sequence> set;
    const std::size_t members = data.ConsumeIntegralInRange<std::size_t>(0, 40);
    for (std::size_t i = 0; i < members; ++i) set.push_back(consume_sequence(data));
    const uint32_t required = data.ConsumeIntegralInRange<uint32_t>(0, 30);
    for (const Sequence* candidate : {&first, static_cast<const Sequence*>(&listed)}) {
        uint32_t nearest = korvanix::kNoDistance;
        bool insertable = true;
        for (const Sequence& member : set) {
            const uint32_t d = plain_hamming(member, *candidate, cost);
            nearest = std::min(nearest, d);
            insertable = insertable && !(d < required);
        }
        FUZZ_CHECK(korvanix::hamming_min_seq_distance(set, *candidate, cost) == nearest);
        FUZZ_CHECK(korvanix::hamming_is_seq_insertable(set, *candidate, cost, required) ==
                   insertable);
    }
    uint32_t closest = korvanix::kNoDistance;
    for (std::size_t i = 0; i < set.size(); ++i)
        for (std::size_t j = i + 1; j < set.size(); ++j)
            closest = std::min(closest, plain_hamming(set[i], set[j], cost));
    korvanix::NoInterrupt none;
    FUZZ_CHECK(korvanix::hamming_min_set_distance(set, cost, none) == closest);
}

void check_byte_counter(FuzzedDataProvider& data) {
    const uint64_t word = data.ConsumeIntegral<uint64_t>();
    unsigned int nonzero = 0;
    for (int byte = 0; byte < 8; ++byte) nonzero += ((word >> (8 * byte)) & 0xFF) != 0;
    FUZZ_CHECK(korvanix::HammingBytes::differing_bytes(word) == nonzero);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    if (data.ConsumeIntegralInRange<int>(0, 7) == 0)
        check_byte_counter(data);
    else
        check_words(data);
    return 0;
}
