#include "edit_table.h"

#include <algorithm>

#include "../core/bit_parallel.h"
#include "../core/lane_kernels.h"
#include "../core/lane_layout.h"
#include "../core/simd_word.h"
#include "../demultiplex/demultiplex.h"
#include "interrupt.h"

namespace korvanix {

void EditTable::reset(uint64_t rows, uint64_t cols, uint32_t cost_sub, uint32_t cost_indel) {
    rows_ = rows;
    cols_ = cols;
    sub_ = cost_sub;
    indel_ = cost_indel;
    whole_ = rows <= kScratchSide && cols <= kScratchSide;
    const std::size_t width = static_cast<std::size_t>(cols) + 1;
    if (whole_) {
        for (std::size_t j = 0; j < width; ++j) scratch_[j] = static_cast<uint32_t>(j) * cost_indel;
        for (std::size_t i = 1; i <= rows; ++i)
            scratch_[i * width] = static_cast<uint32_t>(i) * cost_indel;
    } else {
        border_.resize(width);
        row_.resize(width);
        uint32_t cell = 0;
        for (std::size_t j = 0; j < width; ++j, cell += cost_indel) border_[j] = cell;
    }
}

namespace {

// ---------------------------------------------------------------------------
// Shortcuts, and when they give the table's own values.
//
// By induction every cell is at most (i + j) * g, so every sum the recurrence
// forms is at most (R + C) * g + s. While that bound fits in 32 bits no sum
// wraps and each cell is the true cheapest cost of turning one prefix into
// the other. Then:
//  - every cell is at least the smallest cell of the row above (costs are not
//    negative and every way to a later row crosses that row), so a scan may
//    stop a table once no cell that its value reads can beat the best so far;
//  - with s == g every cell is g times the unit-cost edit distance;
//  - with s >= 2g a substitution is never cheaper than a deletion plus an
//    insertion, so every cell is g times the insertion-deletion distance
//    i + j - 2 LCS(i, j).
// The two unit distances come from bit-parallel kernels (below). Where a sum
// could wrap, the plain fill runs and the wrapped sums decide the result.

bool sums_fit(uint64_t rows, uint64_t cols, uint32_t s, uint32_t g) {
    const uint64_t limit = kNoDistance;
    if (rows > limit || cols > limit) return false;
    const uint64_t steps = rows + cols;
    return steps == 0 || uint64_t(g) <= (limit - s) / steps;
}

Shortcut shortcut_for(uint64_t rows, uint64_t cols, uint32_t s, uint32_t g) {
    if (!sums_fit(rows, cols, s, g)) return Shortcut::None;
    if (s == g) return Shortcut::Unit;
    if (uint64_t(s) >= 2 * uint64_t(g)) return Shortcut::Indel;
    return Shortcut::None;
}

// ---------------------------------------------------------------------------
// Bit-parallel kernels (core/bit_parallel.h): one 64-bit pattern at a time
// (Word), or groups of 16, 8 or 4 patterns in lanes of 16, 32 or 64 bits
// (core/lane_kernels.h), with the instruction set found at run time.

constexpr unsigned kWordPattern = longest_pattern<Word>();  // bit 63 takes the carry of the indel step

// The lane kernels of one operation: the widest instruction set this
// processor runs, for patterns of L codes.
LaneKernels lanes_for(unsigned L, Shortcut shortcut, EditResult kind) {
    return lane_kernels(instruction_set(), lane_width_for(L), shortcut, kind);
}

// A pattern of up to kWordPattern 3-bit codes. build() refuses codes above 7
// (at() of a type derived from Sequence might return them).
struct WordPattern {
    uint64_t eq[8];
    template <class CodeAt>
    bool build(Shortcut shortcut, uint64_t L, CodeAt code) {
        const unsigned base = pattern_base<Word>(shortcut, static_cast<unsigned>(L));
        std::fill(eq, eq + 8, uint64_t(0));
        for (uint64_t i = 0; i < L; ++i) {
            const unsigned c = code(i);
            if (c > 7) return false;
            eq[c] |= uint64_t(1) << (base + i);
        }
        return true;
    }
    uint64_t operator()(unsigned c) const { return c < 8 ? eq[c] : 0; }
};

// ---------------------------------------------------------------------------
// The operations.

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

template <EditResult Kind>
uint32_t distance_of(const Sequence& first, const Sequence& second, uint32_t s, uint32_t g) {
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

template <EditResult Kind>
uint32_t min_seq_of(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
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
bool insertable_of(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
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

// Smallest unit distance over the pairs i < j: member i is the text, the
// members after it the patterns, one group of lanes at a time. `codes` holds
// every member's L codes, member after member.
template <EditResult Kind>
uint32_t lanes_min_set(Shortcut shortcut, const std::vector<uint16_t>& codes, std::size_t members,
                       unsigned L) {
    const unsigned width = lane_width_for(L);
    const std::size_t lanes = lanes_of(width);
    const LaneKernels kernels = lanes_for(L, shortcut, Kind);
    const std::size_t groups = (members + lanes - 1) / lanes;
    const std::size_t group_bytes = 8 * kGroupBytes;  // stored codes are 0 .. 7
    const unsigned base = pattern_base_in(width, shortcut, L);
    std::vector<unsigned char> bits(groups * group_bytes, 0);
    for (std::size_t j = 0; j < members; ++j)
        for (unsigned k = 0; k < L; ++k)
            set_lane_bit(&bits[(j / lanes) * group_bytes + codes[j * L + k] * kGroupBytes], width,
                         static_cast<unsigned>(j % lanes), base + k);
    uint32_t best = kNoDistance;
    WorkPoll poll;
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

template <EditResult Kind>
uint32_t min_set_of(const std::vector<Sequence>& barcode_set, uint64_t seq_length, uint32_t s,
                    uint32_t g) {
    const std::size_t members = barcode_set.size();
    if (members < 2) return kNoDistance;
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
        return lanes_min_set<Kind>(shortcut, codes, members, L) * g;
    }
    EditTable table;
    table.reset(seq_length, seq_length, s, g);
    const bool may_stop = sums_fit(seq_length, seq_length, s, g);
    uint32_t best = kNoDistance;
    CodeBuffer<unsigned int> buffer;
    // One pair fills up to (seq_length + 1)^2 cells; saturate rather than wrap.
    const uint64_t side = seq_length < (uint64_t(1) << 31) ? seq_length + 1 : uint64_t(1) << 31;
    WorkPoll poll;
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
// The barcodes are fixed for the call, so their bit patterns are built once:
// bytes map to small symbols (0 for a byte that no barcode holds), and each
// barcode, or each group of eight in lanes, gets one pattern word per symbol.
// Reads whose table has no shortcut are filled as plain tables, stopped early
// once they cannot beat the read's best so far where no sum can wrap.
template <EditResult Kind>
class ByteMeasure {
public:
    ByteMeasure(const std::vector<std::string>& barcodes, std::size_t length, uint32_t s,
                uint32_t g, uint64_t start)
        : barcodes_(barcodes), length_(length), sub_(s), indel_(g), start_(start) {
        std::fill(symbol_, symbol_ + 256, uint16_t(0));
        for (const std::string& barcode : barcodes)
            for (unsigned char byte : barcode)
                if (symbol_[byte] == 0) symbol_[byte] = static_cast<uint16_t>(++symbols_);
        ++symbols_;  // symbol 0 included
        const std::size_t count = barcodes.size();
        // The kind of shortcut depends on the costs alone; a read's table
        // may still have none when its sums could wrap.
        kind_ = s == g ? Shortcut::Unit
                       : (uint64_t(s) >= 2 * uint64_t(g) ? Shortcut::Indel : Shortcut::None);
        if (kind_ == Shortcut::None) return;
        if (length >= 1 && length <= kWordPattern) {
            lane_width_ = lane_width_for(length);
            lanes_ = lanes_of(lane_width_);
            kernels_ = lanes_for(static_cast<unsigned>(length), kind_, Kind);
            const unsigned base = pattern_base_in(lane_width_, kind_, static_cast<unsigned>(length));
            group_bytes_ = symbols_ * kGroupBytes;
            lane_bits_.assign(((count + lanes_ - 1) / lanes_) * group_bytes_, 0);
            for (std::size_t b = 0; b < count; ++b)
                for (std::size_t k = 0; k < length; ++k) {
                    const uint16_t sym = symbol_[static_cast<unsigned char>(barcodes[b][k])];
                    set_lane_bit(&lane_bits_[(b / lanes_) * group_bytes_ + sym * kGroupBytes],
                                 lane_width_, static_cast<unsigned>(b % lanes_),
                                 base + static_cast<unsigned>(k));
                }
        }
    }

    void begin_read(const std::string& read) {
        read_ = reinterpret_cast<const unsigned char*>(read.data());
        width_ = read.size();
        best_ = start_;
        cached_group_ = kNoGroup;
        shortcut_ = shortcut_for(length_, width_, sub_, indel_);
        mode_ = Mode::Table;
        if (shortcut_ != Shortcut::None) {
            if (!lane_bits_.empty() && length_ + width_ < lane_score_limit(lane_width_))
                mode_ = Mode::Lanes;
            else if (!lane_bits_.empty())
                mode_ = Mode::Word;
        }
        if (mode_ == Mode::Word && word_eq_.empty()) build_words();
        if (mode_ == Mode::Table) {
            table_.reset(length_, width_, sub_, indel_);
            may_stop_ = sums_fit(length_, width_, sub_, indel_);
        } else {
            read_symbols_.resize(width_);
            for (std::size_t j = 0; j < width_; ++j) read_symbols_[j] = symbol_[read_[j]];
        }
    }

    // Cost of one comparison for the scan's interrupt checks: a plain table
    // fills (L + 1) x (m + 1) cells, the bit-parallel kernels about L + m + 1.
    uint64_t work() const {
        const uint64_t rows = uint64_t(length_) + 1, cols = uint64_t(width_) + 1;
        if (mode_ != Mode::Table) return rows + cols;
        return rows > ~uint64_t(0) / cols ? ~uint64_t(0) : rows * cols;
    }

    // The barcodes begin .. end - 1 in order, each one strictly below best
    // becoming the best (scan_reads); in lanes a group of barcodes at a time.
    void nearest(std::size_t begin, std::size_t end, uint64_t& best, std::size_t& best_index) {
        if (mode_ != Mode::Lanes) {
            for (std::size_t b = begin; b < end; ++b) {
                const uint32_t d = (*this)(b);
                if (d < best) {
                    best = d;
                    best_index = b;
                }
            }
            return;
        }
        // Two neighbouring groups at a time (the second where there is one).
        const std::size_t groups = lane_bits_.size() / group_bytes_;
        for (std::size_t b = begin; b < end;) {
            const std::size_t group = b / (2 * lanes_) * 2;
            const std::size_t first = group * lanes_;
            if (group != cached_group_) {
                const unsigned char* bits = &lane_bits_[group * group_bytes_];
                const unsigned L = static_cast<unsigned>(length_);
                if (group + 1 < groups)
                    kernels_.pair_units(bits, group_bytes_, read_symbols_.data(), width_, L,
                                        group_units_);
                else
                    kernels_.units(bits, read_symbols_.data(), width_, L, group_units_);
                cached_group_ = group;
            }
            const std::size_t stop = std::min(end, first + 2 * lanes_);
            for (; b < stop; ++b) {
                const uint32_t d = group_units_[b - first] * indel_;
                if (d < best) {
                    best = d;
                    best_index = b;
                }
            }
        }
    }

    // The distance of barcode b, outside the lanes.
    unsigned int operator()(std::size_t b) {
        uint32_t d;
        if (mode_ == Mode::Word) {
            const uint64_t* eq = &word_eq_[b * symbols_];
            const uint16_t* text = read_symbols_.data();
            d = static_cast<uint32_t>(
                    unit_distance<Word, Kind>(shortcut_, static_cast<unsigned>(length_), width_,
                                              [&](uint64_t j) { return eq[text[j]]; })) *
                indel_;
        } else {
            const unsigned char* barcode =
                reinterpret_cast<const unsigned char*>(barcodes_[b].data());
            const auto row = [barcode](uint64_t i) { return barcode[i]; };
            const uint32_t bound = best_ < kNoDistance ? static_cast<uint32_t>(best_) : kNoDistance;
            d = may_stop_ ? table_.fill<Kind, true>(row, read_, bound)
                          : table_.fill<Kind, false>(row, read_);
        }
        if (d < best_) best_ = d;  // the scan's own best, followed for the early stop
        return d;
    }

private:
    enum class Mode { Table, Word, Lanes };

    // One word per barcode and symbol, for reads too long for the lanes'
    // scores; built at the first such read.
    void build_words() {
        const unsigned base = pattern_base<Word>(kind_, static_cast<unsigned>(length_));
        word_eq_.assign(barcodes_.size() * symbols_, 0);
        for (std::size_t b = 0; b < barcodes_.size(); ++b)
            for (std::size_t k = 0; k < length_; ++k) {
                const uint16_t sym = symbol_[static_cast<unsigned char>(barcodes_[b][k])];
                word_eq_[b * symbols_ + sym] |= uint64_t(1) << (base + k);
            }
    }
    static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

    const std::vector<std::string>& barcodes_;
    std::size_t length_;
    uint32_t sub_;
    uint32_t indel_;
    uint64_t start_;
    Shortcut kind_ = Shortcut::None;
    uint16_t symbol_[256];
    std::size_t symbols_ = 0;
    unsigned lane_width_ = 0;
    std::size_t lanes_ = 0;
    std::size_t group_bytes_ = 0;
    LaneKernels kernels_{};
    std::vector<unsigned char> lane_bits_;  // [group][symbol] blocks of kGroupBytes
    std::vector<uint64_t> word_eq_;    // [barcode][symbol]

    const unsigned char* read_ = nullptr;
    std::size_t width_ = 0;
    uint64_t best_ = 0;
    Shortcut shortcut_ = Shortcut::None;
    Mode mode_ = Mode::Table;
    bool may_stop_ = false;
    std::vector<uint16_t> read_symbols_;
    std::size_t cached_group_ = kNoGroup;  // the first of the two groups in group_units_
    uint32_t group_units_[2 * lanes_of(16)];  // two groups
    EditTable table_;
};

template <EditResult Kind>
Rcpp::DataFrame demultiplex_of(const std::vector<std::string>& barcodes,
                               const std::vector<std::string>& reads, uint32_t s, uint32_t g) {
    const std::size_t length = check_barcodes(barcodes, reads, kEditBarcodeLengthError);
    // Sequence-Levenshtein leaves a read unassigned unless a barcode is within L.
    const uint64_t start =
        Kind == EditResult::Levenshtein ? uint64_t(kNoDistance) : uint64_t(length) + 1;
    ByteMeasure<Kind> measure(barcodes, length, s, g, start);
    return scan_reads(barcodes, reads, start, measure);
}

}  // namespace

uint32_t edit_distance(const Sequence& first, const Sequence& second, uint32_t cost_sub,
                       uint32_t cost_indel, EditResult kind) {
    return kind == EditResult::Levenshtein
               ? distance_of<EditResult::Levenshtein>(first, second, cost_sub, cost_indel)
               : distance_of<EditResult::SequenceLevenshtein>(first, second, cost_sub, cost_indel);
}

uint32_t edit_min_seq_distance(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                               uint64_t seq_length, uint32_t cost_sub, uint32_t cost_indel,
                               EditResult kind) {
    return kind == EditResult::Levenshtein
               ? min_seq_of<EditResult::Levenshtein>(barcode_set, candidate, seq_length, cost_sub,
                                                     cost_indel)
               : min_seq_of<EditResult::SequenceLevenshtein>(barcode_set, candidate, seq_length,
                                                             cost_sub, cost_indel);
}

uint32_t edit_min_set_distance(const std::vector<Sequence>& barcode_set, uint64_t seq_length,
                               uint32_t cost_sub, uint32_t cost_indel, EditResult kind) {
    return kind == EditResult::Levenshtein
               ? min_set_of<EditResult::Levenshtein>(barcode_set, seq_length, cost_sub, cost_indel)
               : min_set_of<EditResult::SequenceLevenshtein>(barcode_set, seq_length, cost_sub,
                                                             cost_indel);
}

bool edit_is_seq_insertable(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                            uint64_t seq_length, uint32_t required_distance, uint32_t cost_sub,
                            uint32_t cost_indel, EditResult kind) {
    return kind == EditResult::Levenshtein
               ? insertable_of<EditResult::Levenshtein>(barcode_set, candidate, seq_length,
                                                        required_distance, cost_sub, cost_indel)
               : insertable_of<EditResult::SequenceLevenshtein>(
                     barcode_set, candidate, seq_length, required_distance, cost_sub, cost_indel);
}

Rcpp::DataFrame edit_demultiplex(const std::vector<std::string>& barcodes,
                                 const std::vector<std::string>& reads, uint32_t cost_sub,
                                 uint32_t cost_indel, EditResult kind) {
    return kind == EditResult::Levenshtein
               ? demultiplex_of<EditResult::Levenshtein>(barcodes, reads, cost_sub, cost_indel)
               : demultiplex_of<EditResult::SequenceLevenshtein>(barcodes, reads, cost_sub,
                                                                 cost_indel);
}

}  // namespace korvanix
