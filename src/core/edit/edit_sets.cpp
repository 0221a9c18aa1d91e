#include "edit_sets.h"

#include <algorithm>
#include <typeinfo>

#include "../common/work_poll.h"
#include "../simd/simd_lanes.h"
#include "bit_parallel.h"
#include "lane_kernels.h"
#include "seq_length_bound.h"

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

// Only the type Sequence itself is known to read code 0 past its word.
bool has_a_tail(const Sequence& sequence) { return typeid(sequence) == typeid(Sequence); }

}  // namespace

template <EditResult Kind>
uint32_t edit_distance(const Sequence& first, const Sequence& second, uint32_t s, uint32_t g,
                       Interrupt& interrupt) {
    // The first R and C codes give the value of the whole table, less `extra`
    // (seq_length_bound.cpp).
    const ReducedTable reduced =
        reduce_edit_table({first.length(), has_a_tail(first)}, {second.length(), has_a_tail(second)},
                          s, g, Kind);
    const uint64_t R = reduced.rows;
    const uint64_t C = reduced.cols;
    const Shortcut shortcut = shortcut_for(R, C, s, g);
    if (shortcut != Shortcut::None && R > 0 && C > 0 && std::min(R, C) <= kWordPattern) {
        // Both values are symmetric in the two sequences: the shorter one is the pattern.
        const Sequence& pattern = R <= C ? first : second;
        const Sequence& text = R <= C ? second : first;
        const uint64_t L = std::min(R, C), m = std::max(R, C);
        WordPattern p;
        if (p.build(shortcut, L, [&](uint64_t i) { return pattern.at(i); })) {
            const int64_t unit = unit_distance<Word, Kind>(
                shortcut, static_cast<unsigned>(L), m, [&](uint64_t j) { return p(text.at(j)); });
            return static_cast<uint32_t>(unit) * g + reduced.extra;
        }
    }
    EditTable table;
    table.reset(R, C, s, g);
    CodeBuffer<unsigned int> buffer;
    const unsigned int* col = load_codes(buffer, second, C);
    WorkPoll poll(interrupt);
    return table.fill<Kind, false>(SequenceRow{first}, col, kNoDistance, &poll) + reduced.extra;
}

namespace {

// Every member, read as `rows` codes, against the first `cols` codes of the
// candidate; `visit` gets
// each distance in member order and returns false to stop the walk.
// `bound()` is a value that the walk no longer needs exact values at or
// above (a table may then stop early and report some value >= bound).
template <EditResult Kind, class Bound, class Visit>
void scan_rows(const std::vector<Sequence>& barcode_set, const Sequence& candidate, uint64_t rows,
               uint64_t cols, uint32_t s, uint32_t g, Bound bound, Visit visit, WorkPoll& poll) {
    const uint64_t R = rows;
    const uint64_t C = cols;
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
        const uint32_t d =
            may_stop ? table.fill<Kind, true>(SequenceRow{member}, col, bound(), &poll)
                     : table.fill<Kind, false>(SequenceRow{member}, col, kNoDistance, &poll);
        if (!visit(d)) return;
    }
}

// Every member, read as seq_length codes, against the candidate, as
// scan_rows: the whole table gives the value of a smaller one plus a fixed
// extra (seq_length_bound.cpp), sums never wrapping.
template <EditResult Kind, class Bound, class Visit>
void scan_members(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                  uint64_t seq_length, uint32_t s, uint32_t g, Bound bound, Visit visit,
                  Interrupt& interrupt) {
    if (barcode_set.empty()) return;
    const ReducedTable reduced = reduce_edit_table(
        {seq_length, true}, {candidate.length(), has_a_tail(candidate)}, s, g, Kind);
    const uint32_t extra = reduced.extra;
    WorkPoll poll(interrupt);
    if (extra == 0) {
        scan_rows<Kind>(barcode_set, candidate, reduced.rows, reduced.cols, s, g, bound, visit,
                        poll);
        return;
    }
    scan_rows<Kind>(
        barcode_set, candidate, reduced.rows, reduced.cols, s, g,
        [&] {
            const uint32_t b = bound();
            return b > extra ? b - extra : 0u;
        },
        [&](uint32_t d) { return visit(d + extra); }, poll);
}

}  // namespace

template <EditResult Kind>
uint32_t edit_min_seq_distance(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                               uint64_t seq_length, uint32_t s, uint32_t g,
                               Interrupt& interrupt) {
    uint32_t best = kNoDistance;
    scan_members<Kind>(
        barcode_set, candidate, seq_length, s, g, [&] { return best; },
        [&](uint32_t d) {
            if (d < best) best = d;
            return true;
        },
        interrupt);
    return best;
}

template <EditResult Kind>
bool edit_is_seq_insertable(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                            uint64_t seq_length, uint32_t required, uint32_t s, uint32_t g,
                            Interrupt& interrupt) {
    bool passes = true;
    scan_members<Kind>(
        barcode_set, candidate, seq_length, s, g, [&] { return required; },
        [&](uint32_t d) {
            passes = !(d < required);
            return passes;
        },
        interrupt);
    return passes;
}

namespace {

// Smallest unit distance over the pairs i < j: member i is the text, the
// members after it the patterns, one group of lanes at a time. `codes` holds
// every member's L codes, member after member.
template <EditResult Kind>
uint32_t lanes_min_set(Shortcut shortcut, const std::vector<uint16_t>& codes, std::size_t members,
                       unsigned L, Interrupt& interrupt) {
    const unsigned width = lane_width_for(L);
    const std::size_t lanes = lanes_of(width);
    const LaneKernels kernels = lane_kernels(instruction_set(), width, shortcut, Kind);
    const std::size_t groups = (members + lanes - 1) / lanes;
    const std::size_t group_bytes = 8 * kGroupBytes;  // stored codes are 0 .. 7
    const unsigned base = pattern_base_in(width, shortcut, L);
    std::vector<unsigned char> bits(groups * group_bytes, 0);
    for (std::size_t j = 0; j < members; ++j)
        for (unsigned k = 0; k < L; ++k)
            set_lane_bit(&bits[(j / lanes) * group_bytes + codes[j * L + k] * kGroupBytes], width,
                         static_cast<unsigned>(j % lanes), base + k);
    uint32_t best = kNoDistance;
    WorkPoll poll(interrupt);
    for (std::size_t i = 0; i + 1 < members && best != 0; ++i) {
        const std::size_t first_group = (i + 1) / lanes;
        const std::size_t offset = first_group * lanes;
        poll.add(uint64_t(groups - first_group) * (L + 1));
        const uint32_t d = kernels.smallest(&bits[first_group * group_bytes], group_bytes,
                                            &codes[i * L], L, L, i + 1 - offset, members - offset);
        if (d < best) best = d;
    }
    return best;
}

}  // namespace

// Every walk over the pairs stops at a pair at 0: no later pair can lower an
// unsigned minimum, and none can raise an error, so a set of many equal
// members costs one pass, not m^2 / 2 pairs.
template <EditResult Kind>
uint32_t edit_min_set_distance(const std::vector<Sequence>& barcode_set, uint64_t seq_length,
                               uint32_t s, uint32_t g, Interrupt& interrupt) {
    const std::size_t members = barcode_set.size();
    if (members < 2) return kNoDistance;
    // Pairs of seq_length codes give the values of pairs of fewer codes
    // (seq_length_bound.cpp).
    // (Both sides shrink alike: the rules are symmetric.)
    seq_length = reduce_edit_table({seq_length, true}, {seq_length, true}, s, g, Kind).rows;
    const Shortcut shortcut = shortcut_for(seq_length, seq_length, s, g);
    if (shortcut != Shortcut::None && seq_length > 0 && seq_length <= kWordPattern) {
        // Every member's codes, read once from its copy.
        const unsigned L = static_cast<unsigned>(seq_length);
        std::vector<uint16_t> codes(members * L);
        for (std::size_t i = 0; i < members; ++i) {
            const Sequence member = barcode_set.at(i);
            for (unsigned k = 0; k < L; ++k)
                codes[i * L + k] = static_cast<uint16_t>(member.at(k) & 7u);
        }
        return lanes_min_set<Kind>(shortcut, codes, members, L, interrupt) * g;
    }
    EditTable table;
    table.reset(seq_length, seq_length, s, g);
    const bool may_stop = sums_fit(seq_length, seq_length, s, g);
    uint32_t best = kNoDistance;
    CodeBuffer<unsigned int> buffer;
    // Each fill adds its rows' cells to the poll.
    WorkPoll poll(interrupt);
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const Sequence first = barcode_set.at(i);
        for (std::size_t j = i + 1; j < members; ++j) {
            const Sequence second = barcode_set.at(j);
            const unsigned int* col = load_codes(buffer, second, seq_length);
            const uint32_t d =
                may_stop ? table.fill<Kind, true>(SequenceRow{first}, col, best, &poll)
                         : table.fill<Kind, false>(SequenceRow{first}, col, kNoDistance, &poll);
            if (d < best) best = d;
        }
        if (best == 0) break;  // no unsigned value is below 0, wrapped or not
    }
    return best;
}

template uint32_t edit_distance<EditResult::Levenshtein>(const Sequence&, const Sequence&,
                                                         uint32_t, uint32_t, Interrupt&);
template uint32_t edit_distance<EditResult::SequenceLevenshtein>(const Sequence&, const Sequence&,
                                                                 uint32_t, uint32_t, Interrupt&);
template uint32_t edit_min_seq_distance<EditResult::Levenshtein>(const std::vector<Sequence>&,
                                                                 const Sequence&, uint64_t,
                                                                 uint32_t, uint32_t, Interrupt&);
template uint32_t edit_min_seq_distance<EditResult::SequenceLevenshtein>(
    const std::vector<Sequence>&, const Sequence&, uint64_t, uint32_t, uint32_t, Interrupt&);
template uint32_t edit_min_set_distance<EditResult::Levenshtein>(const std::vector<Sequence>&,
                                                                 uint64_t, uint32_t, uint32_t,
                                                                 Interrupt&);
template uint32_t edit_min_set_distance<EditResult::SequenceLevenshtein>(
    const std::vector<Sequence>&, uint64_t, uint32_t, uint32_t, Interrupt&);
template bool edit_is_seq_insertable<EditResult::Levenshtein>(const std::vector<Sequence>&,
                                                              const Sequence&, uint64_t, uint32_t,
                                                              uint32_t, uint32_t, Interrupt&);
template bool edit_is_seq_insertable<EditResult::SequenceLevenshtein>(
    const std::vector<Sequence>&, const Sequence&, uint64_t, uint32_t, uint32_t, uint32_t,
    Interrupt&);

}  // namespace korvanix
