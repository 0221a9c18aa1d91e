// The edit kernels of the R-free core against the plain recurrence
// (fuzz_core.h): the edit table in both of its storage forms, reused and
// stopped early; the bit-parallel kernels on one word and on every lane
// operation set; and the operations on Sequence values (the single distance
// and the set operations, members read as seq_length codes), whose shortcuts
// must give the table's own values, wrapped sums included.
#include <cstdint>
#include <string>
#include <vector>

#include "../src/core/edit/bit_parallel.h"
#include "../src/core/edit/edit_sets.h"
#include "../src/core/edit/edit_table.h"
#include "../src/core/edit/lane_kernels.h"
#include "../src/core/simd/instruction_set.h"
#include "../src/core/simd/simd_lanes.h"
#include "fuzz_core.h"

namespace {

using korvanix::EditResult;
using korvanix::Shortcut;
using Codes = std::vector<unsigned int>;

// Codes below `alphabet` (at most 256): few symbols make matches likely.
Codes consume_codes(FuzzedDataProvider& data, std::size_t max_length, unsigned alphabet) {
    const std::string bytes = data.ConsumeRandomLengthString(max_length);
    Codes codes;
    for (unsigned char c : bytes) codes.push_back(c % alphabet);
    return codes;
}

unsigned int plain(const Codes& row, const Codes& col, uint32_t s, uint32_t g, bool seqlev) {
    return fuzz::plain_edit(
        row.size(), col.size(), [&](uint64_t i) { return row[i]; },
        [&](uint64_t j) { return col[j]; }, s, g, seqlev);
}

Sequence consume_sequence(FuzzedDataProvider& data, std::size_t max_length) {
    if (data.ConsumeBool()) return Sequence(fuzz::consume_text(data, max_length));
    // Any word, any length: positions past 21 read 0.
    return Sequence(data.ConsumeIntegral<uint64_t>(),
                    data.ConsumeIntegralInRange<uint64_t>(0, max_length));
}

// Both storage forms (whole up to 21 x 21, one row beyond), two fills on one
// table, and the early stop where no sum wraps.
template <EditResult Kind>
void check_table(FuzzedDataProvider& data) {
    const unsigned alphabet = data.ConsumeIntegralInRange<unsigned>(1, 256);
    const Codes first = consume_codes(data, 40, alphabet);
    const Codes col = consume_codes(data, 40, alphabet);
    Codes resized = consume_codes(data, 40, alphabet);
    resized.resize(first.size(), 0);
    const Codes& second = resized;
    const uint32_t s = fuzz::consume_cost(data);
    const uint32_t g = fuzz::consume_cost(data);
    const bool seqlev = Kind == EditResult::SequenceLevenshtein;
    korvanix::EditTable table;
    table.reset(first.size(), col.size(), s, g);
    for (const Codes* row : {&first, &second, &first}) {
        const auto code = [row](uint64_t i) { return (*row)[i]; };
        const uint32_t exact = plain(*row, col, s, g, seqlev);
        const uint32_t filled = table.fill<Kind, false>(code, col.data());
        FUZZ_CHECK(filled == exact);
        if (!korvanix::sums_fit(row->size(), col.size(), s, g)) continue;
        const uint32_t bound = data.ConsumeIntegralInRange<uint32_t>(0, 2 * (40 + 40) * 4 + 8);
        const uint32_t stopped = table.fill<Kind, true>(code, col.data(), bound);
        FUZZ_CHECK(stopped == exact || (stopped >= bound && exact >= bound));
    }
}

// One pattern of up to 63 codes in a word against a text.
template <EditResult Kind>
void check_word(FuzzedDataProvider& data, Shortcut shortcut) {
    const Codes pattern = consume_codes(data, korvanix::kWordPattern, 8);
    const Codes text = consume_codes(data, 200, 8);
    if (pattern.empty()) return;
    korvanix::WordPattern p;
    FUZZ_CHECK(p.build(shortcut, pattern.size(), [&](uint64_t i) { return pattern[i]; }));
    const int64_t got = korvanix::unit_distance<korvanix::Word, Kind>(
        shortcut, static_cast<unsigned>(pattern.size()), text.size(),
        [&](uint64_t j) { return p(text[j]); });
    const uint32_t s = shortcut == Shortcut::Unit ? 1 : 2;
    FUZZ_CHECK(got == plain(pattern, text, s, 1, Kind == EditResult::SequenceLevenshtein));
}

// A group of lanes of `width` bits, each lane its own pattern of one length,
// against one text, through the kernels of every instruction set this
// processor runs; every lane must be its own table.
template <EditResult Kind>
void check_every_lane_set(FuzzedDataProvider& data, Shortcut shortcut) {
    const unsigned width = 16u << data.ConsumeIntegralInRange<unsigned>(0, 2);  // 16, 32, 64
    const unsigned lanes = korvanix::lanes_of(width);
    const unsigned L = data.ConsumeIntegralInRange<unsigned>(1, width - 1);
    // Symbols 1 .. 8 (symbol 0 stands for a byte no pattern holds).
    std::vector<Codes> patterns(lanes);
    std::vector<unsigned char> group(9 * korvanix::kGroupBytes, 0);
    const unsigned base = korvanix::pattern_base_in(width, shortcut, L);
    for (unsigned l = 0; l < lanes; ++l) {
        Codes& p = patterns[l];
        p = consume_codes(data, L, 8);
        p.resize(L, 0);
        for (unsigned k = 0; k < L; ++k) {
            p[k] += 1;
            korvanix::set_lane_bit(group.data() + p[k] * korvanix::kGroupBytes, width, l, base + k);
        }
    }
    const Codes read = consume_codes(data, 300, 9);
    if (L + read.size() >= korvanix::lane_score_limit(width)) return;
    const std::vector<uint16_t> text(read.begin(), read.end());
    const uint32_t s = shortcut == Shortcut::Unit ? 1 : 2;
    std::vector<uint32_t> out(lanes);
    for (korvanix::InstructionSet set : {korvanix::InstructionSet::Portable,
                                         korvanix::InstructionSet::Sse2,
                                         korvanix::InstructionSet::Avx2}) {
        if (static_cast<int>(set) > static_cast<int>(korvanix::detected_instruction_set())) break;
        const korvanix::LaneKernels kernels = korvanix::lane_kernels(set, width, shortcut, Kind);
        kernels.units(group.data(), text.data(), text.size(), L, out.data());
        for (unsigned l = 0; l < lanes; ++l)
            FUZZ_CHECK(out[l] == plain(patterns[l], read, s, 1, Kind == EditResult::SequenceLevenshtein));
    }
}

// The operations on Sequence values, against the table on the codes that
// at() reads (members as seq_length codes).
template <EditResult Kind>
void check_sequences(FuzzedDataProvider& data) {
    const bool seqlev = Kind == EditResult::SequenceLevenshtein;
    korvanix::NoInterrupt none;
    const uint32_t s = fuzz::consume_cost(data);
    const uint32_t g = fuzz::consume_cost(data);
    const Sequence first = consume_sequence(data, 80);
    const Sequence second = consume_sequence(data, 80);
    FUZZ_CHECK(korvanix::edit_distance<Kind>(first, second, s, g, none) ==
               fuzz::reference_edit(first, second, s, g, seqlev));

    // A candidate of a subclass whose codes may exceed 7.
    Codes listed_codes = consume_codes(data, 70, 16);
    const ListedSequence listed(listed_codes);
    FUZZ_CHECK(korvanix::edit_distance<Kind>(listed, second, s, g, none) ==
               fuzz::reference_edit(listed, second, s, g, seqlev));
    FUZZ_CHECK(korvanix::edit_distance<Kind>(first, listed, s, g, none) ==
               fuzz::reference_edit(first, listed, s, g, seqlev));

    std::vector<Sequence> set;
    const std::size_t members = data.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t i = 0; i < members; ++i) set.push_back(consume_sequence(data, 30));
    const uint64_t seq_length = data.ConsumeIntegralInRange<uint64_t>(0, 70);
    const uint32_t required = data.ConsumeIntegralInRange<uint32_t>(0, 12);
    for (const Sequence* candidate : {&first, static_cast<const Sequence*>(&listed)}) {
        uint32_t nearest = korvanix::kNoDistance;
        bool insertable = true;
        for (const Sequence& member : set) {
            const uint32_t d =
                fuzz::reference_edit(fuzz::read_as(member, seq_length), *candidate, s, g, seqlev);
            nearest = std::min(nearest, d);
            insertable = insertable && !(d < required);
        }
        FUZZ_CHECK(korvanix::edit_min_seq_distance<Kind>(set, *candidate, seq_length, s, g, none) ==
                   nearest);
        FUZZ_CHECK(korvanix::edit_is_seq_insertable<Kind>(set, *candidate, seq_length, required,
                                                          s, g, none) == insertable);
    }
    uint32_t closest = korvanix::kNoDistance;
    for (std::size_t i = 0; i < set.size(); ++i)
        for (std::size_t j = i + 1; j < set.size(); ++j)
            closest = std::min(closest, fuzz::reference_edit(fuzz::read_as(set[i], seq_length),
                                                             fuzz::read_as(set[j], seq_length),
                                                             s, g, seqlev));
    FUZZ_CHECK(korvanix::edit_min_set_distance<Kind>(set, seq_length, s, g, none) == closest);
}

template <EditResult Kind>
void check(FuzzedDataProvider& data) {
    const Shortcut shortcut = data.ConsumeBool() ? Shortcut::Unit : Shortcut::Indel;
    switch (data.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: check_table<Kind>(data); break;
        case 1: check_word<Kind>(data, shortcut); break;
        case 2: check_every_lane_set<Kind>(data, shortcut); break;
        default: check_sequences<Kind>(data); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    if (data.ConsumeBool())
        check<EditResult::Levenshtein>(data);
    else
        check<EditResult::SequenceLevenshtein>(data);
    return 0;
}
