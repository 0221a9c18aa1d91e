#include "edit_sets.h"

#include <algorithm>

#include "bit_parallel.h"
#include "work_poll.h"

namespace korvanix {

namespace {


// Codes of a sequence read with at(): the candidate and the arguments of a
// single distance take part with length() codes, members with seq_length.
// Positions from 22 on hold no bits of the word and read as code 0.
const unsigned int* load_codes(CodeBuffer<unsigned int>& buffer, const Sequence& sequence,
                               uint64_t count) {
    unsigned int* codes = buffer.resize(count);
    for (uint64_t i = 0; i < count; ++i) codes[i] = sequence.at(i);
    return codes;
}

struct SequenceRow {
    const Sequence& sequence;
    unsigned int operator()(uint64_t i) const { return sequence.at(i); }
};

}  // namespace

template <EditResult Kind>
uint32_t edit_distance(const Sequence& first, const Sequence& second, uint32_t s, uint32_t g) {
    const uint64_t R = first.length();
    const uint64_t C = second.length();
    const Shortcut shortcut = shortcut_for(R, C, s, g);
    if (shortcut != Shortcut::None && R > 0 && C > 0 && std::min(R, C) <= kWordPattern) {
        // Both values are symmetric in the two sequences: the shorter one is the pattern.
        const Sequence& pattern = R <= C ? first : second;
        const Sequence& text = R <= C ? second : first;
        WordPattern p;
        if (p.build(shortcut, pattern.length(), [&](uint64_t i) { return pattern.at(i); })) {
            const int64_t unit =
                unit_distance<Word, Kind>(shortcut, static_cast<unsigned>(pattern.length()),
                                          text.length(), [&](uint64_t j) { return p(text.at(j)); });
            return static_cast<uint32_t>(unit) * g;
        }
    }
    EditTable table;
    table.reset(R, C, s, g);
    CodeBuffer<unsigned int> buffer;
    const unsigned int* col = load_codes(buffer, second, C);
    return table.fill<Kind, false>(SequenceRow{first}, col);
}

namespace {

// Every member, read as seq_length codes, against the candidate; `visit`
// gets each distance in member order and returns false to stop the walk.
// `bound()` is a value that the walk no longer needs exact values at or
// above (a table may then stop early and report some value >= bound).
template <EditResult Kind, class Bound, class Visit>
void scan_members(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                  uint64_t seq_length, uint32_t s, uint32_t g, Bound bound, Visit visit) {
    if (barcode_set.empty()) return;
    const uint64_t R = seq_length;
    const uint64_t C = candidate.length();
    const std::size_t members = barcode_set.size();
    const Shortcut shortcut = shortcut_for(R, C, s, g);
    if (shortcut != Shortcut::None && R > 0 && C > 0) {
        WordPattern p;
        if (C <= kWordPattern &&
            p.build(shortcut, C, [&](uint64_t i) { return candidate.at(i); })) {
            // The candidate is the pattern, built once; each member is the text.
            for (std::size_t i = 0; i < members; ++i) {
                const Sequence member = barcode_set.at(i);
                const int64_t unit =
                    unit_distance<Word, Kind>(shortcut, static_cast<unsigned>(C), R,
                                              [&](uint64_t j) { return p(member.at(j)); });
                if (!visit(static_cast<uint32_t>(unit) * g)) return;
            }
            return;
        }
        if (R <= kWordPattern) {
            // Each member is the pattern (stored codes are 3-bit, so build()
            // succeeds); the candidate's codes are read once.
            CodeBuffer<unsigned int> buffer;
            const unsigned int* text = load_codes(buffer, candidate, C);
            for (std::size_t i = 0; i < members; ++i) {
                const Sequence member = barcode_set.at(i);
                p.build(shortcut, R, [&](uint64_t k) { return member.at(k) & 7u; });
                const int64_t unit = unit_distance<Word, Kind>(
                    shortcut, static_cast<unsigned>(R), C, [&](uint64_t j) { return p(text[j]); });
                if (!visit(static_cast<uint32_t>(unit) * g)) return;
            }
            return;
        }
    }
    EditTable table;
    table.reset(R, C, s, g);
    CodeBuffer<unsigned int> buffer;
    const unsigned int* col = load_codes(buffer, candidate, C);
    const bool may_stop = sums_fit(R, C, s, g);
    for (std::size_t i = 0; i < members; ++i) {
        const Sequence member = barcode_set.at(i);
        const uint32_t d = may_stop ? table.fill<Kind, true>(SequenceRow{member}, col, bound())
                                    : table.fill<Kind, false>(SequenceRow{member}, col);
        if (!visit(d)) return;
    }
}

}  // namespace

template <EditResult Kind>
uint32_t edit_min_seq_distance(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                    uint64_t seq_length, uint32_t s, uint32_t g) {
    uint32_t best = kNoDistance;
    scan_members<Kind>(
        barcode_set, candidate, seq_length, s, g, [&] { return best; },
        [&](uint32_t d) {
            if (d < best) best = d;
            return true;
        });
    return best;
}

template <EditResult Kind>
bool edit_is_seq_insertable(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                            uint64_t seq_length, uint32_t required, uint32_t s, uint32_t g) {
    bool passes = true;
    scan_members<Kind>(
        barcode_set, candidate, seq_length, s, g, [&] { return required; },
        [&](uint32_t d) {
            passes = !(d < required);
            return passes;
        });
    return passes;
}

// Smallest unit distance over the pairs i < j, eight members j at a time.
// `codes` holds every member's L codes, member after member.
namespace {

template <EditResult Kind>
uint32_t lanes_min_set(Shortcut shortcut, const std::vector<unsigned char>& codes,
                       std::size_t members, unsigned L, Interrupt& interrupt) {
    const std::size_t groups = (members + kLanes - 1) / kLanes;
    // bits[(group * 8 + code) * kLanes + lane]: where the lane's member holds the code.
    const unsigned base = pattern_base<Lanes>(shortcut, L);
    std::vector<uint16_t> bits(groups * 8 * kLanes, 0);
    for (std::size_t j = 0; j < members; ++j)
        for (unsigned k = 0; k < L; ++k)
            bits[((j / kLanes) * 8 + codes[j * L + k]) * kLanes + j % kLanes] |=
                static_cast<uint16_t>(1u << (base + k));
    const Lanes::S none = Lanes::constant(0x7FFF);
    Lanes::S best = none;
    uint16_t keep[kLanes];
    WorkPoll poll(interrupt);
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const unsigned char* text = &codes[i * L];
        const std::size_t first = (i + 1) / kLanes;
        poll.add(uint64_t(groups - first) * (L + 1));
        for (std::size_t group = first; group < groups; ++group) {
            const uint16_t* group_bits = &bits[group * 8 * kLanes];
            Lanes::S d = unit_distance<Lanes, Kind>(shortcut, L, L, [&](uint64_t j) {
                return Lanes::load(group_bits + text[j] * kLanes);
            });
            if (group == first || group + 1 == groups) {
                // Only the lanes of members j with i < j < members take part.
                for (unsigned l = 0; l < kLanes; ++l) {
                    const std::size_t j = group * kLanes + l;
                    keep[l] = (j > i && j < members) ? 0xFFFFu : 0u;
                }
                const Lanes::V mask = Lanes::load(keep);
                d = Lanes::bor(Lanes::band(d, mask), Lanes::band(Lanes::bnot(mask), none));
            }
            best = Lanes::smin(best, d);
        }
    }
    uint16_t lanes[kLanes];
    Lanes::store(best, lanes);
    return *std::min_element(lanes, lanes + kLanes);
}

template <EditResult Kind>
uint32_t word_min_set(Shortcut shortcut, const std::vector<unsigned char>& codes,
                      std::size_t members, unsigned L, Interrupt& interrupt) {
    std::vector<WordPattern> patterns(members);
    for (std::size_t j = 0; j < members; ++j)
        patterns[j].build(shortcut, L, [&](uint64_t k) { return codes[j * L + k]; });
    int64_t best = INT64_MAX;
    WorkPoll poll(interrupt);
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const unsigned char* text = &codes[i * L];
        poll.add(uint64_t(members - i - 1) * (L + 1));
        for (std::size_t j = i + 1; j < members; ++j) {
            const WordPattern& p = patterns[j];
            const int64_t d = unit_distance<Word, Kind>(shortcut, L, L,
                                                        [&](uint64_t k) { return p.eq[text[k]]; });
            if (d < best) best = d;
        }
    }
    return static_cast<uint32_t>(best);
}

}  // namespace

template <EditResult Kind>
uint32_t edit_min_set_distance(const std::vector<Sequence>& barcode_set, uint64_t seq_length,
                               uint32_t s, uint32_t g, Interrupt& interrupt) {
    const std::size_t members = barcode_set.size();
    if (members < 2) return kNoDistance;
    const Shortcut shortcut = shortcut_for(seq_length, seq_length, s, g);
    if (shortcut != Shortcut::None && seq_length > 0 && seq_length <= kWordPattern) {
        // Every member's codes, read once from its copy.
        const unsigned L = static_cast<unsigned>(seq_length);
        std::vector<unsigned char> codes(members * L);
        for (std::size_t i = 0; i < members; ++i) {
            const Sequence member = barcode_set.at(i);
            for (unsigned k = 0; k < L; ++k)
                codes[i * L + k] = static_cast<unsigned char>(member.at(k) & 7u);
        }
        const uint32_t unit = L <= kLanePattern
                                  ? lanes_min_set<Kind>(shortcut, codes, members, L, interrupt)
                                  : word_min_set<Kind>(shortcut, codes, members, L, interrupt);
        return unit * g;
    }
    EditTable table;
    table.reset(seq_length, seq_length, s, g);
    const bool may_stop = sums_fit(seq_length, seq_length, s, g);
    uint32_t best = kNoDistance;
    CodeBuffer<unsigned int> buffer;
    // One pair fills up to (seq_length + 1)^2 cells; saturate rather than wrap.
    const uint64_t side = seq_length < (uint64_t(1) << 31) ? seq_length + 1 : uint64_t(1) << 31;
    WorkPoll poll(interrupt);
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const Sequence first = barcode_set.at(i);
        for (std::size_t j = i + 1; j < members; ++j) {
            poll.add(side * side);
            const Sequence second = barcode_set.at(j);
            const unsigned int* col = load_codes(buffer, second, seq_length);
            const uint32_t d = may_stop ? table.fill<Kind, true>(SequenceRow{first}, col, best)
                                        : table.fill<Kind, false>(SequenceRow{first}, col);
            if (d < best) best = d;
        }
    }
    return best;
}

// Byte-wise distance of each barcode (rows) to the read at hand (columns).
// The barcodes are fixed, so their bit patterns are built once: bytes map to
// small symbols (0 for a byte that no barcode holds), and each barcode, or
// each group of eight in lanes, gets one pattern word per symbol.
template uint32_t edit_distance<EditResult::Levenshtein>(const Sequence&, const Sequence&,
                                                         uint32_t, uint32_t);
template uint32_t edit_distance<EditResult::SequenceLevenshtein>(const Sequence&, const Sequence&,
                                                                 uint32_t, uint32_t);
template uint32_t edit_min_seq_distance<EditResult::Levenshtein>(const std::vector<Sequence>&,
                                                                 const Sequence&, uint64_t,
                                                                 uint32_t, uint32_t);
template uint32_t edit_min_seq_distance<EditResult::SequenceLevenshtein>(
    const std::vector<Sequence>&, const Sequence&, uint64_t, uint32_t, uint32_t);
template uint32_t edit_min_set_distance<EditResult::Levenshtein>(const std::vector<Sequence>&,
                                                                 uint64_t, uint32_t, uint32_t,
                                                                 Interrupt&);
template uint32_t edit_min_set_distance<EditResult::SequenceLevenshtein>(
    const std::vector<Sequence>&, uint64_t, uint32_t, uint32_t, Interrupt&);
template bool edit_is_seq_insertable<EditResult::Levenshtein>(const std::vector<Sequence>&,
                                                              const Sequence&, uint64_t, uint32_t,
                                                              uint32_t, uint32_t);
template bool edit_is_seq_insertable<EditResult::SequenceLevenshtein>(
    const std::vector<Sequence>&, const Sequence&, uint64_t, uint32_t, uint32_t, uint32_t);

}  // namespace korvanix
