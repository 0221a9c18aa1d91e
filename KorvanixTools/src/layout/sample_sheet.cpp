/*
 * Reads a sample sheet into rows and settings, and turns its OverrideCycles value into read
 * structures. The text is cut into lines and each line into fields; a section line switches the
 * state that decides whether later lines go to the data table, to the settings or nowhere. Rows
 * are checked one at a time as they arrive, and against each other only once the whole text is
 * read. The first fault ends the parse with an Error that names the sheet and, where one is known,
 * the line, so a caller never gets a partly filled sheet.
 */
#include "sample_sheet.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "../letters.h"
#include "error.h"
#include "read_structure.h"

namespace layout {

namespace {

// A file larger than this is not taken for a sample sheet (sheets of
// 10^5 samples stay far below it); a wrong path to a FASTQ file stops at
// once instead of being read whole into memory.
constexpr std::streamoff kMaxSheetBytes = 64 << 20;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 text pass through
// unaltered.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Text of blanks alone gives an empty string: begin reaches end and the second loop does not run.
std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string quoted(const std::string& text) { return "'" + printable(text) + "'"; }

// A whole number of digits alone, at most `max`; false for anything else.
bool whole_number(const std::string& text, long long max, long long& value) {
    if (text.empty()) return false;
    value = 0;
    for (const char c : text) {
        if (!is_digit(c)) return false;
        // With max at most 2147483647, as in the calls here, value is no larger than that before
        // each step, so the product fits a long long for any number of digits. On false, value may
        // hold a partial number.
        value = value * 10 + (c - '0');
        if (value > max) return false;
    }
    return true;
}

// split() yields at least one field even for an empty line, so fields[0] exists in every Line that
// parse() builds.
struct Line {
    std::size_t number;  // from 1
    std::vector<std::string> fields;

    // A row of commas alone, such as ",,,", is blank too, since all of its fields are empty.
    bool blank() const {
        for (const std::string& f : fields)
            if (!f.empty()) return false;
        return true;
    }
};

// Lines under kNone (before the first section) and kOther are dropped, but only after split(), so
// an unclosed quote there still fails the sheet.
enum class Section { kNone, kData, kSettings, kOther };

// A [Data] or [BCLConvert_Data] section: where it starts, its header's
// columns of interest (npos where absent) and its width.
struct DataSection {
    // Lines count from 1, so 0 in line or header_line means not seen yet.
    std::size_t line = 0;
    std::size_t header_line = 0;
    std::size_t width = 0;
    std::size_t sample = std::string::npos, index = std::string::npos,
                index2 = std::string::npos, lane = std::string::npos;
};

const std::size_t kAbsent = std::string::npos;

// Holds references to the text and the name, so both must outlive it. The sheet, the header's
// columns and the settings seen build up in members, so one Parser serves one parse() call.
class Parser {
public:
    Parser(const std::string& text, const std::string& name) : text_(text), name_(name) {}

    SampleSheet parse() {
        check_encoding();
        std::size_t begin = 0, number = 0;
        // A UTF-8 byte order mark, as spreadsheets write it, is no part of
        // the first line.
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) begin = 3;
        Section section = Section::kNone;
        while (begin < text_.size()) {
            std::size_t end = text_.find('\n', begin);
            if (end == std::string::npos) end = text_.size();
            std::size_t stop = end;
            // Drops one carriage return, so sheets with CRLF and with LF line ends give the same
            // fields.
            if (stop > begin && text_[stop - 1] == '\r') --stop;
            // Braces evaluate their elements from left to right, so split() gets the number
            // already incremented. Blank lines are counted as well, which keeps the numbers in
            // messages equal to those an editor shows.
            Line line{++number, split(begin, stop, number)};
            begin = end + 1;
            if (line.blank()) continue;
            std::string name;
            // Tested before the line is handed to the current section, so a data row whose first
            // field is in brackets opens a section, even when that field was quoted.
            if (section_name(line, name)) {
                section = open_section(name, line.number);
                continue;
            }
            if (section == Section::kData)
                data_line(line);
            else if (section == Section::kSettings)
                setting(line);
        }
        // The order of these checks matters: data_name() and data_.line mean something only once a
        // data section was opened, and data_.header_line only once it had a header.
        if (sheet_.version == 0) fail_sheet("no [Data] or [BCLConvert_Data] section.");
        if (data_.header_line == 0)
            fail(data_.line, "the " + data_name() + " section has no header row.");
        if (sheet_.rows.empty())
            fail(data_.header_line, "the " + data_name() + " section has no samples after its header.");
        // Has to wait for the last row, because whether an empty second index is an error depends
        // on all the others.
        check_samples();
        return sheet_;
    }

private:
    [[noreturn]] void fail_sheet(const std::string& what) const {
        throw Error("Sample sheet " + quoted(name_) + ": " + what);
    }
    std::string where(std::size_t line) const {
        return "Sample sheet " + quoted(name_) + ", line " + std::to_string(line) + ": ";
    }
    [[noreturn]] void fail(std::size_t line, const std::string& what) const {
        throw Error(where(line) + what);
    }

    // Text in UTF-16 (a spreadsheet's "Unicode text") or with NUL bytes is
    // no CSV of ours: say so rather than report odd fields.
    void check_encoding() const {
        // Goes before the NUL search: ASCII characters in UTF-16 contain zero bytes, so such a
        // sheet would otherwise be reported as having a NUL byte.
        if (text_.compare(0, 2, "\xFF\xFE") == 0 || text_.compare(0, 2, "\xFE\xFF") == 0)
            fail_sheet("UTF-16 text; save the sheet as CSV in UTF-8.");
        const std::size_t nul = text_.find('\0');
        if (nul != std::string::npos) {
            // Counts the line ends before the NUL to get its line, as parse() has not begun to
            // number lines yet.
            const std::size_t line = 1 + static_cast<std::size_t>(std::count(
                                             text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
            fail(line, "a NUL byte; a sample sheet is text (CSV).");
        }
    }

    // The fields of text_[begin, end), which holds no line end.
    std::vector<std::string> split(std::size_t begin, std::size_t end, std::size_t number) const {
        // Blanks around a field are dropped, while those inside quotes stay. For example, the line
        // a ,"b, ""c""", gives three fields: a, then b, "c" with its comma and inner quotes, then
        // an empty one for what follows the last comma.
        std::vector<std::string> fields;
        std::size_t i = begin;
        for (;;) {
            while (i < end && is_blank(text_[i])) ++i;
            std::string value;
            if (i < end && text_[i] == '"') {
                ++i;
                for (;;) {
                    // The range is a single line, so a quoted field cannot run on to the next one.
                    if (i == end)
                        fail(number, "field " + std::to_string(fields.size() + 1) +
                                         " opens a quote that the line does not close.");
                    if (text_[i] == '"') {
                        // A doubled quote stands for one quote character and the field goes on; a
                        // single one closes it.
                        if (i + 1 < end && text_[i + 1] == '"') {
                            value += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value += text_[i++];
                }
                while (i < end && is_blank(text_[i])) ++i;
                if (i < end && text_[i] != ',')
                    fail(number, "text after the closing quote of field " +
                                     std::to_string(fields.size() + 1) + ".");
            } else {
                const std::size_t start = i;
                while (i < end && text_[i] != ',') ++i;
                value = trimmed(text_.substr(start, i - start));
            }
            fields.push_back(value);
            // Leaves only when no comma was found. After a trailing comma the loop runs once more
            // with i at end and adds an empty field.
            if (i >= end) break;
            ++i;  // the comma
        }
        return fields;
    }

    // Whether the line opens a section, and which (its name between the
    // brackets, lowercased).
    static bool section_name(const Line& line, std::string& name) {
        const std::string& first = line.fields[0];
        // The size test keeps a lone "[" from reaching substr() with a wrapped length. Fields
        // after the first are not looked at, so "[Data],,," opens the section as "[Data]" does.
        if (first.size() < 2 || first.front() != '[' || first.back() != ']') return false;
        name = lower(trimmed(first.substr(1, first.size() - 2)));
        return true;
    }

    // Settings sections may occur repeatedly, under either name, and add to one set of settings. A
    // data section may occur once: its name fixes the version, 1 for data and 2 for
    // bclconvert_data, and a version already set makes another data section an error.
    Section open_section(const std::string& name, std::size_t number) {
        if (name == "settings" || name == "bclconvert_settings") return Section::kSettings;
        const int version = name == "data" ? 1 : name == "bclconvert_data" ? 2 : 0;
        if (version == 0) return Section::kOther;
        if (sheet_.version == version)
            fail(number, "a second " + data_name() + " section; the first is on line " +
                             std::to_string(data_.line) + ".");
        if (sheet_.version != 0)
            fail(number, "a [BCLConvert_Data] and a [Data] section (line " + std::to_string(data_.line) +
                             "); a sheet has one of them.");
        sheet_.version = version;
        data_.line = number;
        return Section::kData;
    }

    // These names follow sheet_.version, so that messages use the spelling of the sheet's own
    // format; they are meaningful only after open_section() has set it.
    std::string data_name() const { return sheet_.version == 2 ? "[BCLConvert_Data]" : "[Data]"; }
    std::string index_name() const { return sheet_.version == 2 ? "Index" : "index"; }
    std::string index2_name() const { return sheet_.version == 2 ? "Index2" : "index2"; }

    void data_line(const Line& line) {
        // The first line in the section that is not blank is the header, and the rest are rows.
        if (data_.header_line == 0)
            header(line);
        else
            row(line);
    }

    void header(const Line& line) {
        data_.header_line = line.number;
        // Trailing empty names are padding and do not count, whereas an empty name between others
        // does, because rows must line up with it. The width is at least 1, as blank lines never
        // get here.
        std::size_t width = line.fields.size();
        while (width > 0 && line.fields[width - 1].empty()) --width;
        data_.width = width;
        for (std::size_t k = 0; k < width; ++k) {
            const std::string column = lower(line.fields[k]);
            // Points at the member to fill, so one test below catches a repeat of any of the four
            // columns. Columns with other names are skipped but still count towards the width.
            std::size_t* slot = column == "sample_id" ? &data_.sample
                                : column == "index"   ? &data_.index
                                : column == "index2"  ? &data_.index2
                                : column == "lane"    ? &data_.lane
                                                      : nullptr;
            if (slot == nullptr) continue;
            if (*slot != kAbsent)
                fail(line.number, "two " + quoted(line.fields[k]) + " columns in the " + data_name() +
                                      " header (fields " + std::to_string(*slot + 1) + " and " +
                                      std::to_string(k + 1) + ").");
            *slot = k;
        }
        if (data_.sample == kAbsent)
            fail(line.number, "no Sample_ID column in the " + data_name() + " header.");
        if (data_.index == kAbsent)
            fail(line.number, "no " + index_name() + " column in the " + data_name() + " header.");
        // check_samples() uses this to decide whether its messages mention a lane.
        sheet_.has_lane = data_.lane != kAbsent;
    }

    // An index as given, uppercased; letters other than ACGTN are an error.
    std::string index_sequence(const std::string& given, const std::string& column,
                               std::size_t number) const {
        // An empty index passes through unchanged. row() therefore tests the first index for
        // emptiness itself, while an empty second one is left to check_samples().
        std::string sequence(given);
        for (char& c : sequence) {
            c = upper_letter(c);
            if (c != 'A' && c != 'C' && c != 'G' && c != 'T' && c != 'N')
                fail(number, column + " " + quoted(given) + " has a letter other than A, C, G, T, N.");
        }
        return sequence;
    }

    void row(const Line& line) {
        std::vector<std::string> fields = line.fields;
        // Spreadsheets pad rows with empty fields up to the widest line.
        while (fields.size() > data_.width && fields.back().empty()) fields.pop_back();
        // Once the widths match, the column positions found by header() are valid for this row.
        // With a header of three columns, "s1,ACGT," fits and "s1,ACGT,," is cut to fit, but
        // "s1,ACGT" is an error even if the third column could be empty.
        if (fields.size() != data_.width)
            fail(line.number, std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                                  " where the header (line " + std::to_string(data_.header_line) +
                                  ") has " + std::to_string(data_.width) + ".");
        // Lane starts at 0, which stays when the sheet has no lane column. The line is kept so
        // that the checks across rows can name it.
        SampleRow row{fields[data_.sample], "", "", 0, line.number};
        if (row.sample.empty()) fail(line.number, "no Sample_ID.");
        const std::string& index = fields[data_.index];
        if (index.empty()) fail(line.number, "sample " + quoted(row.sample) + " has no " + index_name() + ".");
        row.index = index_sequence(index, index_name(), line.number);
        if (data_.index2 != kAbsent)
            row.index2 = index_sequence(fields[data_.index2], index2_name(), line.number);
        if (data_.lane != kAbsent) {
            long long lane = 0;
            // Zero is refused because it marks a row without a lane. The limit makes the cast to
            // int below exact.
            if (!whole_number(fields[data_.lane], 2147483647, lane) || lane == 0)
                fail(line.number, "lane " + quoted(fields[data_.lane]) +
                                      " is not a whole number from 1 to 2147483647.");
            row.lane = static_cast<int>(lane);
        }
        sheet_.rows.push_back(row);
    }

    void setting(const Line& line) {
        const std::string key = lower(line.fields[0]);
        const std::string value = line.fields.size() > 1 ? line.fields[1] : std::string();
        const bool cycles = key == "overridecycles";
        const bool mismatches1 = key == "barcodemismatchesindex1";
        const bool mismatches2 = key == "barcodemismatchesindex2";
        // An empty value returns before it is recorded, so "OverrideCycles," followed by a filled
        // one is no repeat. Unknown settings are ignored.
        if ((!cycles && !mismatches1 && !mismatches2) || value.empty()) return;
        // The lookup inserts 0 for a new key, which is no line number, so a nonzero value means
        // the setting was given before. As the map belongs to the parser, repeats are caught
        // across settings sections too.
        std::size_t& seen = settings_lines_[key];
        if (seen != 0)
            fail(line.number, line.fields[0] + " is given twice; the first is on line " +
                                  std::to_string(seen) + ".");
        seen = line.number;
        if (cycles) {
            // The function throws its own errors, so it gets the sheet and line as a prefix for
            // them.
            sheet_.read_structures = override_cycles_structures(value, where(line.number));
            return;
        }
        long long count = 0;
        if (!whole_number(value, 2147483647, count))
            fail(line.number, line.fields[0] + " " + quoted(value) +
                                  " is not a whole number from 0 to 2147483647.");
        (mismatches1 ? sheet_.mismatches_index1 : sheet_.mismatches_index2) = static_cast<int>(count);
    }

    // The checks across rows: a second index in all rows or none, each
    // sample once per lane, each index (pair) once per lane.
    void check_samples() {
        // These pointers, and those in the maps below, refer to elements of sheet_.rows and stay
        // valid because no row is added any more.
        const SampleRow* with_index2 = nullptr;
        for (const SampleRow& r : sheet_.rows)
            if (!r.index2.empty() && with_index2 == nullptr) with_index2 = &r;
        sheet_.has_index2 = with_index2 != nullptr;
        // Both keys begin with the lane, so a sample or an index may recur in another lane.
        // Without a lane column all lanes are 0 and the rule covers the whole sheet.
        std::map<std::pair<int, std::string>, const SampleRow*> samples;
        std::map<std::tuple<int, std::string, std::string>, const SampleRow*> indexes;
        for (const SampleRow& r : sheet_.rows) {
            if (sheet_.has_index2 && r.index2.empty())
                fail(r.line, "sample " + quoted(r.sample) + " has no " + index2_name() +
                                 ", but others have one (line " + std::to_string(with_index2->line) + ").");
            const std::string lane = sheet_.has_lane ? " in lane " + std::to_string(r.lane) : "";
            // When the key exists, emplace() keeps the earlier entry and returns it, which gives
            // the message the first row's line.
            const auto sample = samples.emplace(std::make_pair(r.lane, r.sample), &r);
            if (!sample.second) {
                const SampleRow& first = *sample.first->second;
                const bool same = first.index == r.index && first.index2 == r.index2;
                fail(r.line, "sample " + quoted(r.sample) + " appears twice" + lane + " (also line " +
                                 std::to_string(first.line) + ")" +
                                 (same ? "." : " with different indexes."));
            }
            // Compares the letters exactly: ACGN and ACGT count as different indexes. Two rows
            // that share only the first index pass as long as their second ones differ.
            const auto index = indexes.emplace(std::make_tuple(r.lane, r.index, r.index2), &r);
            if (!index.second) {
                const SampleRow& first = *index.first->second;
                const std::string pair = r.index + (sheet_.has_index2 ? "+" + r.index2 : "");
                fail(r.line, "samples " + quoted(r.sample) + " and " + quoted(first.sample) + " (line " +
                                 std::to_string(first.line) + ") have the same " +
                                 (sheet_.has_index2 ? "indexes " : "index ") + pair + lane +
                                 "; their reads could not be told apart.");
            }
        }
    }

    const std::string& text_;
    const std::string& name_;
    SampleSheet sheet_;
    DataSection data_;
    std::map<std::string, std::size_t> settings_lines_;  // setting (lowercased) -> its line
};

// Throws the errors of one OverrideCycles value, after where it is.
struct CyclesError {
    // The prefix is stored once, so each error below gives only what is wrong. As the call does
    // not return, a branch that fails needs to assign nothing.
    std::string prefix;
    [[noreturn]] void operator()(const std::string& what) const { throw Error(prefix + what); }
};

}  // namespace

// Each entry, separated by ';', becomes one read structure, with Y, I, U and N written as T, B, M
// and S and the count moved before its letter. For example, "Y151;I8;I8U9;Y151" gives R1 151T, I1
// 8B, I2 8B9M and R2 151T.
std::vector<std::pair<std::string, std::string>> override_cycles_structures(
    const std::string& value, const std::string& where) {
    const CyclesError fail{where + "OverrideCycles " + quoted(value) + ": "};
    // Starts with one entry, so an empty value, or one that ends in ';', yields an empty entry and
    // fails below.
    std::vector<std::string> entries(1);
    for (const char c : value) {
        if (c == ';')
            entries.emplace_back();
        else
            entries.back() += c;
    }
    // R1, I1, I2, R2 in that order; empty where the value gives no such read.
    std::string reads[4];
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const std::string entry = trimmed(entries[e]);
        const std::string number = "entry " + std::to_string(e + 1);
        if (entry.empty()) fail(number + " is empty.");
        std::string structure;
        bool templated = false;
        std::size_t total = 0;
        for (std::size_t i = 0; i < entry.size();) {
            const char kind = upper_letter(entry[i]);
            const char segment = kind == 'Y' ? 'T' : kind == 'I' ? 'B' : kind == 'U' ? 'M' : kind == 'N' ? 'S' : 0;
            if (segment == 0) {
                if (is_digit(kind)) fail("a count with no cycle kind before it in " + number + ".");
                fail("unknown cycle kind " + quoted(std::string(1, entry[i])) + " in " + number +
                     "; kinds are Y, I, U, N.");
            }
            templated = templated || segment == 'T';
            std::size_t count = 0;
            // The first position after the letter; if i has not moved from it when the digits end,
            // the count is missing.
            const std::size_t start = ++i;
            for (; i < entry.size() && is_digit(entry[i]); ++i) {
                count = count * 10 + static_cast<std::size_t>(entry[i] - '0');
                if (count > kMaxSegmentLength)
                    fail("a count in " + number + " exceeds " + std::to_string(kMaxSegmentLength) + ".");
            }
            if (i == start)
                fail("cycle kind " + quoted(std::string(1, entry[start - 1])) + " in " + number +
                     " has no count after it.");
            if (count == 0) fail("a count of 0 in " + number + ".");
            // total never exceeds the limit, so the subtraction cannot wrap. This keeps the sum
            // within what ReadStructure::parse() accepts.
            if (count > kMaxSegmentLength - total)
                fail(number + " has more than " + std::to_string(kMaxSegmentLength) + " cycles.");
            total += count;
            structure += std::to_string(count) + segment;
        }
        // The first entry is read 1 whatever it holds. A later one with any Y is read 2, and one
        // without takes the first free index read, so "Y151;Y151" gives R1 and R2 and an entry
        // such as N8 fills an index slot. Nothing may follow read 2. A filled slot is never an
        // empty string, which is why empty() can tell whether it is taken.
        std::size_t read;
        if (e == 0)
            read = 0;
        else if (!reads[3].empty())
            fail(number + " follows read 2, which is the last read.");
        else if (templated)
            read = 3;
        else if (reads[1].empty())
            read = 1;
        else if (reads[2].empty())
            read = 2;
        else
            fail(number + " would be a third index read; a run has at most two.");
        // Canonical text of a structure the parser accepts: the same segments
        // the demultiplexer will read.
        reads[read] = ReadStructure::parse(structure).text();
    }
    static const char* const names[4] = {"R1", "I1", "I2", "R2"};
    // Goes by slot, so the pairs come out as R1, I1, I2, R2 with the absent reads left out.
    std::vector<std::pair<std::string, std::string>> out;
    for (int r = 0; r < 4; ++r)
        if (!reads[r].empty()) out.emplace_back(names[r], reads[r]);
    return out;
}

// The Parser lives only within this expression, so its references to text and name cannot outlast
// them. The name appears only in messages.
SampleSheet parse_sample_sheet(const std::string& text, const std::string& name) {
    return Parser(text, name).parse();
}

SampleSheet read_sample_sheet(const std::string& path) {
    // Binary mode passes line ends through as stored on every platform; the parser deals with
    // carriage returns itself.
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Error("Sample sheet " + quoted(path) + ": cannot be opened.");
    file.seekg(0, std::ios::end);
    // The size is taken from the end position, before anything is read into memory.
    const std::streamoff size = file.tellg();
    if (size > kMaxSheetBytes)
        throw Error("Sample sheet " + quoted(path) + ": more than 64 MiB, too large for a sample sheet.");
    file.seekg(0, std::ios::beg);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. These iterators take each byte as it is, whitespace included.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw Error("Sample sheet " + quoted(path) + ": cannot be read.");
    return parse_sample_sheet(text, path);
}

}  // namespace layout
