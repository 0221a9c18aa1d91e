#include "fastq_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <htslib/hfile.h>

namespace fastq {

Reader::Reader(const std::string& path)
    : path_(path), file_(bgzf_open(path.c_str(), "r")), buffer_{0, 0, nullptr}, records_(0) {
    if (file_ == nullptr)
        throw Error(path_ + ": cannot be opened for reading (" + std::strerror(errno) + ")");
}

Reader::~Reader() {
    bgzf_close(file_);
    std::free(buffer_.s);
}

void Reader::fail(const std::string& what) const {
    throw Error(path_ + ", record " + std::to_string(records_ + 1) + ": " + what);
}

bool Reader::read_line(std::string& line) {
    int length = bgzf_getline(file_, '\n', &buffer_);
    if (length == -1) return false;
    // A stream that breaks off mid-line still hands back the part before the
    // break, so the error flag is checked on every line.
    if (length < -1 || file_->errcode != 0) fail("the compressed data is cut short or damaged");
    // bgzf_getline has dropped one '\r' before the line end. Another one
    // could not be written back: the writer's line end would lose it.
    line.assign(buffer_.s, static_cast<std::size_t>(length));
    if (!line.empty() && line.back() == '\r') fail("a line ends in two carriage returns");
    return true;
}

bool Reader::next(Record& record) {
    if (!read_line(record.header)) return false;
    if (record.header.empty()) {
        // Blank lines may end a file; anything after them is a record whose
        // header is missing.
        do {
            if (!read_line(record.header)) return false;
        } while (record.header.empty());
        fail("blank line where a header starting with '@' was expected");
    }
    if (record.header[0] != '@')
        fail("the header does not start with '@' (\"" + record.header.substr(0, 40) + "\")");
    if (!read_line(record.bases)) fail("the record is truncated after its header");
    if (!read_line(record.plus)) fail("the record is truncated after its bases");
    if (record.plus.empty() || record.plus[0] != '+')
        fail("the third line does not start with '+'");
    if (!read_line(record.quality)) fail("the record is truncated before its quality line");
    if (record.quality.size() != record.bases.size())
        fail("the quality line has " + std::to_string(record.quality.size()) +
             " letters for " + std::to_string(record.bases.size()) + " bases");
    ++records_;
    return true;
}

int64_t Reader::file_offset() const {
    return static_cast<int64_t>(htell(file_->fp));
}

}  // namespace fastq
