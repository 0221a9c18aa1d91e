// Read structures applied to records: which bases of each read of a record
// are template (T), sample barcode (B), molecular barcode (M, the UMI) or
// skipped (S), the barcode windows cut from them, and the trimmed records
// written out, their names carrying the UMI.
//
// A structure is a layout::ReadStructure (its grammar, and how it splits a
// read, live there); this adds what a run needs to apply it. A read shorter
// than its fixed segments cannot be split; its record goes to the
// undetermined reads, written whole.
#ifndef KORVANIXTOOLS_FASTQ_SEGMENTS_H
#define KORVANIXTOOLS_FASTQ_SEGMENTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "layout/read_structure.h"
#include "reader.h"

namespace fastq {

using layout::Extent;
using layout::Segment;
using layout::SegmentKind;

class Structure {
public:
    Structure() = default;
    explicit Structure(layout::ReadStructure structure);

    const std::vector<Segment>& segments() const { return structure_.segments(); }
    bool empty() const { return segments().empty(); }

    // The extents on a read of `length` bases into `extents`; false when
    // the fixed segments do not fit. Bases past a structure without '+'
    // belong to no segment.
    bool split(std::size_t length, std::vector<Extent>& extents) const {
        return structure_.split(length, extents);
    }

    // The one B segment, when there is exactly one (else kNone): only then
    // can an alignment move the cut after it.
    std::size_t single_barcode() const { return single_barcode_; }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

private:
    layout::ReadStructure structure_;
    std::size_t single_barcode_ = kNone;
};

// The bases (or qualities) of `text` in the segments of `kind`, appended to
// `out` in segment order.
void append_kind(const Structure& s, const std::vector<Extent>& extents, const std::string& text,
                 SegmentKind kind, std::string& out);

// Moves every segment after segment `b` by `shift` bases (the barcode's
// best alignment ended that far from its nominal end); a '+' segment keeps
// its end at the read's end. False, with `extents` unchanged, when the
// moved fixed segments would leave the read of `length` bases.
bool shift_after(const Structure& s, std::size_t b, long shift, std::size_t length,
                 std::vector<Extent>& extents);

// Where the whole barcode's cheapest alignment to a beginning of `window`
// ends (substitutions cost cost_sub, insertions and deletions cost_indel).
// Among ends of that cost, the one nearest the barcode's length, and of two
// as near, the shorter: a substitution explains a base as well as an indel
// and leaves the template where the structure puts it.
std::size_t alignment_end(const std::string& barcode, const std::string& window,
                          uint64_t cost_sub, uint64_t cost_indel);

// `header` with ":" and `umi` after its first word (the read name), the
// rest of the line kept; `header` itself when `umi` is empty.
void name_with_umi(const std::string& header, const std::string& umi, std::string& out);

// The record `in` cut to its T segments, named with `umi`, into `out`.
void trimmed_record(const Record& in, const Structure& s, const std::vector<Extent>& extents,
                    const std::string& umi, Record& out);

}  // namespace fastq

#endif
