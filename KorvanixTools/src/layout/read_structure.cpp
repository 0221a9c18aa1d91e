/*
 * Turns text such as 8M+T into a list of segments and lays that list over reads of a given length.
 * parse() walks the text once from left to right and throws at the first fault, so what it returns
 * has at least one segment, a '+' only at the end and the exact sum of its fixed lengths. split()
 * relies on these properties and itself tests only the read's length, and text() writes the list
 * back in a form parse() accepts.
 */
#include "read_structure.h"

#include "error.h"

namespace layout {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The kind a letter names, either case; false when it names none.
bool kind_of(char c, SegmentKind& kind) {
    switch (c) {
        case 'T': case 't': kind = SegmentKind::kTemplate; return true;
        case 'B': case 'b': kind = SegmentKind::kSampleBarcode; return true;
        case 'M': case 'm': kind = SegmentKind::kMolecularBarcode; return true;
        case 'S': case 's': kind = SegmentKind::kSkip; return true;
        default: return false;
    }
}

[[noreturn]] void fail(const std::string& text, const std::string& what) {
    throw Error("Read structure '" + printable(text) + "': " + what);
}

std::string at(std::size_t i) { return " at position " + std::to_string(i + 1); }

std::string shown(char c) { return "'" + printable(std::string(1, c)) + "'"; }

}  // namespace

ReadStructure ReadStructure::parse(const std::string& text) {
    if (text.empty()) fail(text, "empty; give segments such as 8B or +T.");
    ReadStructure structure;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        // Tested when another character follows, not when '+' is read, so "+T" passes while "+T8B"
        // stops at position 3.
        if (!structure.segments_.empty() && structure.segments_.back().rest)
            fail(text, "the segment '+" + std::string(1, static_cast<char>(structure.segments_.back().kind)) +
                           "' takes the rest of the read and must be the last, but " +
                           shown(text[i]) + " follows" + at(i) + ".");
        Segment segment{SegmentKind::kTemplate, 0, false};
        if (text[i] == '+') {
            segment.rest = true;
            ++i;
        } else if (is_digit(text[i])) {
            std::size_t length = 0;
            for (; i < text.size() && is_digit(text[i]); ++i) {
                length = length * 10 + static_cast<std::size_t>(text[i] - '0');
                // Tested after each digit, so the next multiplication starts from at most
                // kMaxSegmentLength however many digits follow. Leading zeros pass: 008B has
                // length 8.
                if (length > kMaxSegmentLength)
                    fail(text, "the length" + at(start) + " exceeds " +
                                   std::to_string(kMaxSegmentLength) + ".");
            }
            if (length == 0) fail(text, "a segment of length 0" + at(start) + "; lengths are at least 1.");
            segment.length = length;
        } else {
            // Only receives kind_of's answer; both paths from here throw. "T" lacks a length, "*"
            // is unexpected.
            SegmentKind kind;
            if (kind_of(text[i], kind))
                fail(text, "segment kind " + shown(text[i]) + at(i) +
                               " has no length before it (a number, or '+' for the rest).");
            fail(text, "unexpected " + shown(text[i]) + at(i) +
                           "; a segment is a length (or '+') and a kind, e.g. 8B.");
        }
        // Must precede the read of text[i] below: after "8" alone, i is already at the end.
        if (i == text.size())
            fail(text, "the length" + at(start) + " has no segment kind after it; kinds are T, B, M, S.");
        if (!kind_of(text[i], segment.kind))
            fail(text, "unknown segment kind " + shown(text[i]) + at(i) + "; kinds are T, B, M, S.");
        ++i;
        if (!segment.rest) {
            // Compared by subtraction, so the sum is never formed before it is known to fit;
            // fixed_length_ stays within the limit, so the difference cannot wrap.
            if (segment.length > kMaxSegmentLength - structure.fixed_length_)
                fail(text, "the fixed segments take more than " + std::to_string(kMaxSegmentLength) +
                               " bases.");
            structure.fixed_length_ += segment.length;
        }
        structure.segments_.push_back(segment);
    }
    return structure;
}

std::string ReadStructure::text() const {
    std::string out;
    for (const Segment& s : segments_) {
        out += s.rest ? std::string("+") : std::to_string(s.length);
        out += static_cast<char>(s.kind);
    }
    return out;
}

bool ReadStructure::split(std::size_t read_length, std::vector<Extent>& extents) const {
    // This also keeps the subtraction for the '+' segment from wrapping. For 8M+T, 20 bases give
    // extents {0, 8} and {8, 12}, 8 bases give an empty second extent, and 7 return false.
    if (read_length < fixed_length_) return false;
    extents.clear();
    std::size_t offset = 0;
    for (const Segment& s : segments_) {
        const std::size_t length = s.rest ? read_length - fixed_length_ : s.length;
        extents.push_back(Extent{offset, length});
        offset += length;
    }
    return true;
}

}  // namespace layout
