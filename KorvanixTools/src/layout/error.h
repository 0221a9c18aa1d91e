// What the run-layout parsers (read structures, sample sheets) throw, and how
// their messages show the text at fault. R-free: the same parsers run in R,
// in a fuzzer and in the demultiplexer's C++.
#ifndef KORVANIXTOOLS_LAYOUT_ERROR_H
#define KORVANIXTOOLS_LAYOUT_ERROR_H

#include <stdexcept>
#include <string>

namespace layout {

// A malformed read structure or sample sheet, or a sheet that cannot be
// read. The message says where (the structure, or the sheet and its line)
// and what is wrong there.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `text` as a message shows it: control bytes (line ends, tabs, NUL, DEL) as
// \xHH, so that a message stays one readable line whatever the input; other
// bytes as they are, so that UTF-8 names read as written.
inline std::string printable(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 0xF];
        }
    }
    return shown;
}

}  // namespace layout

#endif
