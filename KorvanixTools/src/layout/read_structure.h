// Read structures: which bases of a read are template, sample barcode,
// molecular barcode (UMI) or skipped, written as segments <length><kind>,
// e.g. "8M+T", "8B", "4S8B+T", "+T".
//
// Grammar: one or more segments; a length is a whole number from 1 to
// kMaxSegmentLength; the kinds are T, B, M and S (lowercase reads as
// uppercase, as bases do elsewhere in the package). Only the last segment
// may take '+' as its length: the rest of the read, however long, possibly
// nothing. Nothing else may appear, blanks included.
//
// Applied to a read of n bases, the fixed segments take their lengths in
// order and a '+' segment what is left. A read shorter than the fixed
// segments cannot be split: a barcode or UMI cut short is no barcode, so the
// caller sends such a read to the undetermined output rather than guess. A
// read longer than a structure without '+' keeps its extra bases outside
// every segment (an index read sequenced for more cycles than its barcode).
#ifndef KORVANIXTOOLS_LAYOUT_READ_STRUCTURE_H
#define KORVANIXTOOLS_LAYOUT_READ_STRUCTURE_H

#include <cstddef>
#include <string>
#include <vector>

namespace layout {

// The longest fixed segment, and the most bases all fixed segments of one
// structure may take together: R's largest integer, so that every offset and
// length is one in R too.
constexpr std::size_t kMaxSegmentLength = 2147483647;

enum class SegmentKind : char {
    kTemplate = 'T',
    kSampleBarcode = 'B',
    kMolecularBarcode = 'M',
    kSkip = 'S',
};

struct Segment {
    SegmentKind kind;
    std::size_t length;  // 0 for a '+' segment
    bool rest;           // the '+' segment: whatever the fixed ones leave

    bool operator==(const Segment& other) const {
        return kind == other.kind && length == other.length && rest == other.rest;
    }
};

// Where one segment lies in a read.
struct Extent {
    std::size_t offset;  // bases before it
    std::size_t length;
};

class ReadStructure {
public:
    // Parses `text`; throws layout::Error naming the structure and the
    // 1-based position at fault.
    static ReadStructure parse(const std::string& text);

    const std::vector<Segment>& segments() const { return segments_; }
    // The bases the fixed segments take together.
    std::size_t fixed_length() const { return fixed_length_; }
    bool has_rest() const { return !segments_.empty() && segments_.back().rest; }

    // The canonical text: uppercase kinds, lengths without leading zeros.
    std::string text() const;

    // The extent of each segment, in order, on a read of `read_length`
    // bases, into `extents` (reused by the caller across reads); false, with
    // `extents` unspecified, when the fixed segments do not fit.
    bool split(std::size_t read_length, std::vector<Extent>& extents) const;

private:
    std::vector<Segment> segments_;
    std::size_t fixed_length_ = 0;
};

}  // namespace layout

#endif
