// The inputs of a FASTQ run: read 1 with, where given, its index reads and
// its mates, read a chunk at a time so that the three files pair up record
// by record; and where in each read the barcode window lies.
#ifndef KORVANIXTOOLS_FASTQ_INPUT_H
#define KORVANIXTOOLS_FASTQ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fastq/reader.h"

namespace fastq {

// Records of read 1 and, where given, of the index, mate and second index
// files.
struct Chunk {
    std::vector<Record> reads, index, mates, index2;
    std::size_t size = 0;
    bool last = false;   // the input ends with this chunk
    int64_t offset = 0;  // compressed bytes of the input read up to its end
};

// One input: read 1, and the index, mate and second index files that go
// with it (an empty path where there is none). Every record of those must
// carry the name of its read 1 record, and the files must end together.
class PairedInput {
public:
    // `options` go to every file's reader (BGZF inputs decompress on its
    // threads).
    PairedInput(const std::string& fastq, const std::string& index, const std::string& mate,
                const std::string& index2 = std::string(),
                const InputOptions& options = InputOptions());

    // Reads the next chunk of up to `chunk` reads into `c`; on R's thread,
    // lets R interrupt now and then.
    void fill(Chunk& c, std::size_t chunk, bool on_r_thread);

    bool has_index() const { return index_ != nullptr; }
    bool has_mates() const { return mates_ != nullptr; }
    bool has_index2() const { return index2_ != nullptr; }

private:
    // The record of `file` that goes with read 1's current one.
    void follow(Reader& file, const Record& read, Record& record, const char* role);
    void expect_end(Reader& file, const char* role);

    std::unique_ptr<Reader> reads_, index_, mates_, index2_;
};

// Where the barcode is read: a window of read 1 from barcode_start, or of
// the index read from its start. The window is `window` bases or what the
// read has; an index read longer than the barcodes is thus measured through
// its first bases (the barcodes' length, plus room for insertions under
// Sequence-Levenshtein, as in read 1), and counted as cut.
struct WindowLayout {
    std::size_t barcode_start;  // 0-based position of the window in read 1
    std::size_t window;         // bases taken from there
    std::size_t barcode_length;
    bool fixed_length;          // the metric measures only windows of the barcodes' length
};

// The slot of a read that has no window to measure.
constexpr std::size_t kUnmeasured = static_cast<std::size_t>(-1);

// The barcode window of each read of `c` into `windows`, in upper case (see
// letters.h; the records themselves are left as read), and for each read its
// slot there (kUnmeasured for a read without one) into `slot`, and whether
// its index read is longer than the barcodes into `index_cut`.
void barcode_windows(const Chunk& c, bool from_index, const WindowLayout& layout,
                     std::vector<std::string>& windows, std::vector<std::size_t>& slot,
                     std::vector<char>& index_cut);

}  // namespace fastq

#endif
