// FASTQ records in, through htslib's BGZF layer, which reads plain files,
// ordinary gzip (one or several members) and BGZF alike. (They go out
// through fastq::BgzfOutputs.)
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
#include <string>

#include <htslib/bgzf.h>
#include <htslib/kstring.h>

#include "fastq/record.h"

namespace fastq {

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

}  // namespace fastq

#endif
