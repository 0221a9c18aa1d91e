// Sample sheets of KorvanixTools from any bytes: a clean parse or a clean
// layout::Error naming the sheet; a parsed sheet holds samples with index
// letters A, C, G, T, N alone, the second index in all rows or none, no
// sample twice and no index (pair) twice in a lane, and read structures that
// parse as they are printed.
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "../KorvanixTools/src/layout/error.h"
#include "../KorvanixTools/src/layout/read_structure.h"
#include "../KorvanixTools/src/layout/sample_sheet.h"
#include "fuzz_core.h"

namespace {

bool index_letters(const std::string& index) {
    for (const char c : index)
        if (c != 'A' && c != 'C' && c != 'G' && c != 'T' && c != 'N') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    layout::SampleSheet sheet;
    try {
        sheet = layout::parse_sample_sheet(text, "fuzz.csv");
    } catch (const layout::Error& e) {
        FUZZ_CHECK(std::string(e.what()).rfind("Sample sheet 'fuzz.csv'", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(sheet.version == 1 || sheet.version == 2);
    FUZZ_CHECK(!sheet.rows.empty());
    std::set<std::pair<int, std::string>> samples;
    std::set<std::tuple<int, std::string, std::string>> indexes;
    std::size_t last_line = 0;
    for (const layout::SampleRow& row : sheet.rows) {
        FUZZ_CHECK(!row.sample.empty());
        FUZZ_CHECK(!row.index.empty() && index_letters(row.index));
        FUZZ_CHECK(index_letters(row.index2));
        FUZZ_CHECK(row.index2.empty() != sheet.has_index2);
        FUZZ_CHECK(sheet.has_lane ? row.lane >= 1 : row.lane == 0);
        FUZZ_CHECK(row.line > last_line);
        last_line = row.line;
        FUZZ_CHECK(samples.emplace(row.lane, row.sample).second);
        FUZZ_CHECK(indexes.emplace(row.lane, row.index, row.index2).second);
    }
    static const std::set<std::string> reads = {"R1", "I1", "I2", "R2"};
    for (const auto& read : sheet.read_structures) {
        FUZZ_CHECK(reads.count(read.first) == 1);
        FUZZ_CHECK(layout::ReadStructure::parse(read.second).text() == read.second);
    }
    FUZZ_CHECK(sheet.read_structures.empty() || sheet.read_structures.front().first == "R1");
    FUZZ_CHECK(sheet.mismatches_index1 >= -1 && sheet.mismatches_index2 >= -1);
    return 0;
}
