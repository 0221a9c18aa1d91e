#include "edit_table.h"

#include <algorithm>

#include "../demultiplex/demultiplex.h"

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
uint32_t table_value(EditTable& table, const Sequence& row, const unsigned int* col) {
    return table.fill<Kind, false>(SequenceRow{row}, col);
}

template <EditResult Kind>
uint32_t distance_of(const Sequence& first, const Sequence& second, uint32_t s, uint32_t g) {
    EditTable table;
    table.reset(first.length(), second.length(), s, g);
    CodeBuffer<unsigned int> buffer;
    const unsigned int* col = load_codes(buffer, second, second.length());
    return table_value<Kind>(table, first, col);
}

// Every member, read as seq_length codes, against the candidate; `visit`
// gets each distance in member order and returns false to stop the walk.
template <EditResult Kind, class Visit>
void scan_members(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                  uint64_t seq_length, uint32_t s, uint32_t g, Visit visit) {
    EditTable table;
    table.reset(seq_length, candidate.length(), s, g);
    if (barcode_set.empty()) return;
    CodeBuffer<unsigned int> buffer;
    const unsigned int* col = load_codes(buffer, candidate, candidate.length());
    const std::size_t members = barcode_set.size();
    for (std::size_t i = 0; i < members; ++i) {
        const Sequence member = barcode_set.at(i);
        if (!visit(table_value<Kind>(table, member, col))) return;
    }
}

template <EditResult Kind>
uint32_t min_seq_of(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                    uint64_t seq_length, uint32_t s, uint32_t g) {
    uint32_t best = kNoDistance;
    scan_members<Kind>(barcode_set, candidate, seq_length, s, g, [&](uint32_t d) {
        if (d < best) best = d;
        return true;
    });
    return best;
}

template <EditResult Kind>
bool insertable_of(const std::vector<Sequence>& barcode_set, const Sequence& candidate,
                   uint64_t seq_length, uint32_t required, uint32_t s, uint32_t g) {
    bool passes = true;
    scan_members<Kind>(barcode_set, candidate, seq_length, s, g, [&](uint32_t d) {
        passes = !(d < required);
        return passes;
    });
    return passes;
}

template <EditResult Kind>
uint32_t min_set_of(const std::vector<Sequence>& barcode_set, uint64_t seq_length, uint32_t s,
                    uint32_t g) {
    EditTable table;
    table.reset(seq_length, seq_length, s, g);
    uint32_t best = kNoDistance;
    const std::size_t members = barcode_set.size();
    CodeBuffer<unsigned int> buffer;
    for (std::size_t i = 0; i + 1 < members; ++i) {
        const Sequence first = barcode_set.at(i);
        for (std::size_t j = i + 1; j < members; ++j) {
            const Sequence second = barcode_set.at(j);
            const unsigned int* col = load_codes(buffer, second, seq_length);
            const uint32_t d = table_value<Kind>(table, first, col);
            if (d < best) best = d;
        }
    }
    return best;
}

// Byte-wise distance of each barcode (rows) to the read at hand (columns).
template <EditResult Kind>
class ByteMeasure {
public:
    ByteMeasure(const std::vector<std::string>& barcodes, std::size_t length, uint32_t s,
                uint32_t g)
        : barcodes_(barcodes), length_(length), sub_(s), indel_(g) {}

    void begin_read(const std::string& read) {
        read_ = reinterpret_cast<const unsigned char*>(read.data());
        table_.reset(length_, read.size(), sub_, indel_);
    }

    unsigned int operator()(std::size_t b) {
        const unsigned char* barcode = reinterpret_cast<const unsigned char*>(barcodes_[b].data());
        return table_.fill<Kind, false>([barcode](uint64_t i) { return barcode[i]; }, read_);
    }

private:
    const std::vector<std::string>& barcodes_;
    std::size_t length_;
    uint32_t sub_;
    uint32_t indel_;
    const unsigned char* read_ = nullptr;
    EditTable table_;
};

template <EditResult Kind>
Rcpp::DataFrame demultiplex_of(const std::vector<std::string>& barcodes,
                               const std::vector<std::string>& reads, uint32_t s, uint32_t g) {
    const std::size_t length = check_barcodes(barcodes, reads, kEditBarcodeLengthError);
    // Sequence-Levenshtein leaves a read unassigned unless a barcode is within L.
    const uint64_t start =
        Kind == EditResult::Levenshtein ? uint64_t(kNoDistance) : uint64_t(length) + 1;
    ByteMeasure<Kind> measure(barcodes, length, s, g);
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
