// Read structures of KorvanixTools from any bytes: a clean parse or a clean
// layout::Error naming the structure; a parsed structure printed back parses
// to the same segments, and splits every read length as its segments say.
#include <cstdint>
#include <string>
#include <vector>

#include "../KorvanixTools/src/layout/error.h"
#include "../KorvanixTools/src/layout/read_structure.h"
#include "fuzz_core.h"

namespace {

void check_split(const layout::ReadStructure& structure, std::size_t read_length) {
    std::vector<layout::Extent> extents;
    const bool fits = structure.split(read_length, extents);
    FUZZ_CHECK(fits == (read_length >= structure.fixed_length()));
    if (!fits) return;
    const std::vector<layout::Segment>& segments = structure.segments();
    FUZZ_CHECK(extents.size() == segments.size());
    std::size_t offset = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        FUZZ_CHECK(extents[i].offset == offset);
        if (!segments[i].rest) FUZZ_CHECK(extents[i].length == segments[i].length);
        offset += extents[i].length;
    }
    // A '+' segment takes the read to its end; without one, extra bases are
    // outside every segment.
    FUZZ_CHECK(structure.has_rest() ? offset == read_length : offset == structure.fixed_length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    layout::ReadStructure structure;
    try {
        structure = layout::ReadStructure::parse(text);
    } catch (const layout::Error& e) {
        FUZZ_CHECK(std::string(e.what()).rfind("Read structure '" + layout::printable(text) + "': ", 0) == 0);
        return 0;
    }
    const std::vector<layout::Segment>& segments = structure.segments();
    FUZZ_CHECK(!segments.empty());
    std::size_t fixed = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const layout::Segment& s = segments[i];
        FUZZ_CHECK(s.rest ? s.length == 0 && i + 1 == segments.size() : s.length >= 1);
        fixed += s.length;
    }
    FUZZ_CHECK(fixed == structure.fixed_length() && fixed <= layout::kMaxSegmentLength);

    const std::string printed = structure.text();
    const layout::ReadStructure again = layout::ReadStructure::parse(printed);
    FUZZ_CHECK(again.segments() == segments);
    FUZZ_CHECK(again.text() == printed);

    for (const std::size_t length : {std::size_t(0), fixed / 2, fixed - (fixed > 0), fixed, fixed + 1,
                                      fixed + 150})
        check_split(structure, length);
    return 0;
}
