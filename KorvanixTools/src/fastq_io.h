// FASTQ records in and out, through htslib's BGZF layer.
//
// BGZF reads plain files, ordinary gzip (one or several members) and BGZF
// alike, and writes BGZF, which is ordinary gzip to every other reader:
// a series of gzip members ending in an empty one. That is also what makes
// per-sample outputs of several processes joinable by plain concatenation.
//
// A record is exactly four lines: a header starting with '@', the bases, a
// separator starting with '+', and one quality letter per base. Multi-line
// records are rejected rather than guessed at: the quality alphabet includes
// '@' and '+', so a reader that scans for headers can silently misparse.
// One '\r' before a line end (files written on Windows) is dropped; a line
// ending in two is an error, as the writer could not give it back. Blank
// lines after the last record are accepted as its end.
#ifndef KORVANIXTOOLS_FASTQ_IO_H
#define KORVANIXTOOLS_FASTQ_IO_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include <htslib/bgzf.h>
#include <htslib/kstring.h>

struct hts_tpool;

namespace fastq {

// Malformed or unreadable input, or output that cannot be written. The
// message names the file and, for input, the record number (from 1).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Record {
    std::string header;  // with its '@'
    std::string bases;
    std::string plus;    // with its '+'
    std::string quality;
};

class Reader {
public:
    explicit Reader(const std::string& path);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next record into `record`; false at the end of the file. Throws
    // Error for a malformed record or a damaged stream.
    bool next(Record& record);

    const std::string& path() const { return path_; }
    // Records read so far.
    uint64_t records() const { return records_; }
    // Bytes of the file (compressed, where it is) consumed so far.
    int64_t file_offset() const;

private:
    // One line into `line`; false at the end of the file.
    bool read_line(std::string& line);
    [[noreturn]] void fail(const std::string& what) const;

    std::string path_;
    BGZF* file_;
    kstring_t buffer_;
    uint64_t records_;
};

class Writer {
public:
    // Creates (or truncates) `path`. With a pool, compression runs on its
    // threads; the pool must outlive the writer.
    Writer(const std::string& path, int level, hts_tpool* pool);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void write(const Record& record);
    // Flushes and closes; throws Error when the data did not reach the file.
    void close();

    const std::string& path() const { return path_; }

private:
    void put(const std::string& text);

    std::string path_;
    BGZF* file_;
};

}  // namespace fastq

#endif
