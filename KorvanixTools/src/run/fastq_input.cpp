/*
 * Reads read 1 and up to three companion FASTQ files in step, then cuts the barcode window out of
 * each read. fill() takes one record of read 1 and one from each companion, so entry i of every
 * vector in use belongs to the same read; a differing name or an early or late end throws.
 * barcode_windows() works on a filled chunk and returns the windows packed, with a slot per read
 * to find them by.
 */
#include "run/fastq_input.h"

#include <algorithm>
#include <string_view>

#include <Rcpp.h>

#include "letters.h"

namespace fastq {

namespace {

// The part of a header that names the read: up to the first blank, without
// a trailing "/1", "/2" or "/3". A view into `header`: the files of a record
// are compared for every record, so the names are not copied to do it.
std::string_view read_id(const std::string& header) {
    // If the name in "@r7/1" ends at 5, end drops to 3 and the view is "r7". Asking for end >= 3
    // keeps end at 1 or more after the cut, so end - 1 cannot wrap.
    std::size_t end = name_end(header);
    if (end >= 3 && header[end - 2] == '/' && header[end - 1] >= '1' && header[end - 1] <= '3')
        end -= 2;
    // A header holds at least its '@' (the reader checks it).
    return std::string_view(header).substr(1, end - 1);
}

}  // namespace

PairedInput::PairedInput(const std::string& fastq, const std::string& index,
                         const std::string& mate, const std::string& index2,
                         const InputOptions& options)
    : reads_(new Reader(fastq, options)),
      index_(index.empty() ? nullptr : new Reader(index, options)),
      mates_(mate.empty() ? nullptr : new Reader(mate, options)),
      index2_(index2.empty() ? nullptr : new Reader(index2, options)) {}

void PairedInput::fill(Chunk& c, std::size_t chunk, bool on_r_thread) {
    std::size_t n = 0;
    // The buffers grow with what is read, so that a chunk_size far
    // beyond the file costs nothing.
    auto room = [&c, this](std::size_t i) {
        // Buffers grow but never shrink: entries from c.size on may be left over from an earlier
        // chunk.
        if (c.reads.size() <= i) c.reads.resize(i + 1);
        if (index_ && c.index.size() <= i) c.index.resize(i + 1);
        if (mates_ && c.mates.size() <= i) c.mates.resize(i + 1);
        if (index2_ && c.index2.size() <= i) c.index2.resize(i + 1);
        return true;
    };
    // The count is tested before next(), so a full chunk does not swallow a record that belongs to
    // the next one.
    while (n < chunk && room(n) && reads_->next(c.reads[n])) {
        if (index_) follow(*index_, c.reads[n], c.index[n], "index");
        if (mates_) follow(*mates_, c.reads[n], c.mates[n], "mate");
        if (index2_) follow(*index2_, c.reads[n], c.index2[n], "second index");
        if ((++n & 8191) == 0 && on_r_thread) Rcpp::checkUserInterrupt();
    }
    c.size = n;
    // 200 records in chunks of 100 give two full chunks, then an empty one with last set; the
    // companions' ends are checked only then.
    c.last = n < chunk;
    if (c.last) {
        if (index_) expect_end(*index_, "index");
        if (mates_) expect_end(*mates_, "mate");
        if (index2_) expect_end(*index2_, "second index");
    }
    c.offset = reads_->file_offset();
}

void PairedInput::follow(Reader& file, const Record& read, Record& record, const char* role) {
    if (!file.next(record))
        throw Error(file.path() + ", record " + std::to_string(file.records() + 1) + ": the " +
                    role + " file ends before " + reads_->path());
    if (read_id(record.header) != read_id(read.header))
        throw Error(file.path() + ", record " + std::to_string(file.records()) +
                    ": read name \"" + std::string(read_id(record.header)) + "\" differs from \"" +
                    std::string(read_id(read.header)) + "\" in " + reads_->path());
}

void PairedInput::expect_end(Reader& file, const char* role) {
    Record extra;
    if (file.next(extra))
        throw Error(file.path() + ", record " + std::to_string(file.records()) + ": the " +
                    role + " file has more records than " + reads_->path());
}

void barcode_windows(const Chunk& c, bool from_index, const WindowLayout& layout,
                     std::vector<std::string>& windows, std::vector<std::size_t>& slot,
                     std::vector<char>& index_cut) {
    windows.clear();
    // If the second of three reads has no window, the slots are 0, kUnmeasured, 1 and windows
    // holds two entries.
    slot.assign(c.size, kUnmeasured);
    index_cut.assign(c.size, 0);
    for (std::size_t i = 0; i < c.size; ++i) {
        const std::string& source = from_index ? c.index[i].bases : c.reads[i].bases;
        const std::size_t start = from_index ? 0 : layout.barcode_start;
        if (from_index) index_cut[i] = source.size() > layout.barcode_length;
        // Also keeps the unsigned subtraction below from wrapping, and skips an empty index read.
        if (start >= source.size()) continue;
        const std::size_t available = source.size() - start;
        if (layout.fixed_length && available < layout.barcode_length) continue;
        slot[i] = windows.size();
        windows.push_back(source.substr(start, std::min(available, layout.window)));
        upper_letters(windows.back());
    }
}

}  // namespace fastq
