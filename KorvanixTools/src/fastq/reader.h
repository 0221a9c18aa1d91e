// FASTQ records in. (They go out through fastq::BgzfOutputs.)
//
// The reader parses records in place from large blocks of the input's
// decompressed bytes (fastq/input_stream.h: plain files, gzip of one or
// several members, BGZF), copying each line into the caller's record, whose
// strings keep their capacity from record to record.
//
// A record is exactly four lines: a header starting with '@', the bases, a
// separator starting with '+', and one quality letter per base. Multi-line
// records are rejected rather than guessed at: the quality alphabet includes
// '@' and '+', so a reader that scans for headers can silently misparse.
// One '\r' before a line end (files written on Windows) is dropped; a line
// ending in two is an error, as the writer could not give it back. Blank
// lines after the last record are accepted as its end.
#ifndef KORVANIXTOOLS_FASTQ_READER_H
#define KORVANIXTOOLS_FASTQ_READER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input_stream.h"
#include "record.h"

namespace fastq {

class Reader {
public:
    // `options` choose the threads for BGZF input and the gzip inflater.
    explicit Reader(const std::string& path, const InputOptions& options = InputOptions());
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next record into `record`; false at the end of the file. Throws
    // Error for a malformed record or a damaged stream.
    bool next(Record& record);

    const std::string& path() const { return path_; }
    // Records read so far.
    uint64_t records() const { return records_; }
    // Bytes of the file (compressed, where it is) consumed so far; the
    // file's size once next() has returned false.
    int64_t file_offset() const { return input_->offset(); }
    // How the input is decoded (InputStream::decoder()).
    const char* decoder() const { return input_->decoder(); }

private:
    // The next line, without its line end and one '\r' before it, as
    // text[0, length) of the buffer, valid until the next call; false at the
    // end of the file.
    bool line(const char*& text, std::size_t& length);
    // Moves the unread bytes to the front of the buffer and reads more.
    void refill();
    [[noreturn]] void fail(const std::string& what) const;

    std::string path_;
    std::unique_ptr<InputStream> input_;
    std::vector<char> buffer_;
    std::size_t begin_, end_;  // buffer_[begin_, end_) is read but not yet parsed
    bool input_done_;          // input_ has no more bytes
    uint64_t records_;
};

}  // namespace fastq

#endif
