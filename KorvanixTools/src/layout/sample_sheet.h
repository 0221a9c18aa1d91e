// Sample sheets of a sequencing run: which sample has which index (and
// second index) in which lane, and, from the settings, the run's read
// structures and how many mismatches each index may take.
//
// Both forms are read: version 1, whose samples are in a [Data] section
// (columns Sample_ID, index, index2, Lane), and version 2, whose samples are
// in [BCLConvert_Data] (Sample_ID, Index, Index2, Lane). Column names match
// in any case; other columns (Sample_Name, I7_Index_ID, ...) and other
// sections ([Header], [Reads], ...) are skipped. Settings come from
// [Settings] or [BCLConvert_Settings]: OverrideCycles, BarcodeMismatchesIndex1
// and BarcodeMismatchesIndex2.
//
// The text is CSV as spreadsheets write it: a UTF-8 byte order mark,
// CRLF line ends, fields in double quotes (a doubled quote inside stands for
// one), blanks around fields, trailing empty fields and lines of commas
// alone are all accepted. A quoted field ends on its own line: sheets have
// no multi-line fields, and line numbers stay those an editor shows.
//
// Index sequences are uppercased; any letter other than A, C, G, T, N is an
// error. Every row needs a Sample_ID and an index. A second index is all or
// nothing: when some row has one, every row must. A Lane column, where there
// is one, holds a whole number from 1 on in every row.
//
// OverrideCycles lists the cycles of each read in the order they are
// sequenced, e.g. U8Y92;I8;I8;Y100, with the kinds Y (template), I (index),
// U (UMI) and N (skipped), each with its count; that one gives R1 8M92T,
// I1 8B, I2 8B and R2 100T. The first entry is read 1. After it, an entry
// without Y cycles is an index read (I1, then I2) and an entry with Y cycles
// is read 2, which must be the last: two entries are R1 and I1 or R1 and
// R2, three are R1, I1, I2 or R1, I1, R2. A setting with an empty value
// counts as not given.
//
// Duplicates: a sample may appear in several lanes (with the same or other
// indexes), but only once in a lane (once in all when there is no Lane
// column). Two samples with the same index (pair) in one lane are an error:
// their reads could not be told apart.
#ifndef KORVANIXTOOLS_LAYOUT_SAMPLE_SHEET_H
#define KORVANIXTOOLS_LAYOUT_SAMPLE_SHEET_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace layout {

struct SampleRow {
    std::string sample;
    std::string index;
    std::string index2;  // empty when the sheet has no second index
    int lane;            // 0 when the sheet has no Lane column
    std::size_t line;    // where the row is in the file, from 1
};

struct SampleSheet {
    int version = 0;  // 1 ([Data]) or 2 ([BCLConvert_Data])
    std::vector<SampleRow> rows;
    bool has_index2 = false;
    bool has_lane = false;
    // From OverrideCycles: (read, structure) in the order R1, I1, I2, R2,
    // only the reads it gives; empty when the sheet has no OverrideCycles.
    std::vector<std::pair<std::string, std::string>> read_structures;
    // BarcodeMismatchesIndex1 and 2; -1 where the sheet does not give one.
    int mismatches_index1 = -1;
    int mismatches_index2 = -1;
};

// Parses the text of a sheet; `name` (its path) is what messages call it.
// Throws layout::Error with the line at fault.
SampleSheet parse_sample_sheet(const std::string& text, const std::string& name);

// Reads and parses the file at `path`.
SampleSheet read_sample_sheet(const std::string& path);

// The read structures of an OverrideCycles value, as in SampleSheet; throws
// layout::Error with `where` (the sheet and line) before the message.
std::vector<std::pair<std::string, std::string>> override_cycles_structures(
    const std::string& value, const std::string& where);

}  // namespace layout

#endif
