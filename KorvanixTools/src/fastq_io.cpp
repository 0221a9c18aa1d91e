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

Writer::Writer(const std::string& path, int level, hts_tpool* pool) : path_(path), file_(nullptr) {
    char mode[4] = {'w', static_cast<char>('0' + level), '\0', '\0'};
    file_ = bgzf_open(path.c_str(), mode);
    if (file_ == nullptr)
        throw Error(path_ + ": cannot be opened for writing (" + std::strerror(errno) + ")");
    if (pool != nullptr && bgzf_thread_pool(file_, pool, 0) != 0) {
        bgzf_close(file_);
        file_ = nullptr;
        throw Error(path_ + ": cannot start compression threads");
    }
}

Writer::~Writer() {
    if (file_ != nullptr) bgzf_close(file_);
}

// What the system said of the last failed write, for an error message
// ("File too large", "No space left on device"). With compression threads
// the write fails on one of them, whose errno only the hFILE keeps; errno
// is cleared before each call, so an empty reason means nothing said why.
static std::string failure_reason(const BGZF* file) {
    int error = file != nullptr && file->fp != nullptr ? herrno(file->fp) : 0;
    if (error == 0) error = errno;
    return error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string();
}

void Writer::put(const std::string& text) {
    errno = 0;
    if (bgzf_write(file_, text.data(), text.size()) < 0 || bgzf_write(file_, "\n", 1) < 0)
        throw Error(path_ + ": write failed" + failure_reason(file_));
}

void Writer::write(const Record& record) {
    put(record.header);
    put(record.bases);
    put(record.plus);
    put(record.quality);
}

void Writer::close() {
    if (file_ == nullptr) return;
    // The flush waits for the compression threads, so that a failed write of
    // theirs is known, with its reason, before the file is gone.
    errno = 0;
    if (bgzf_flush(file_) != 0) {
        std::string reason = failure_reason(file_);
        bgzf_close(file_);
        file_ = nullptr;
        throw Error(path_ + ": write failed while closing" + reason);
    }
    int status = bgzf_close(file_);
    std::string reason = failure_reason(nullptr);
    file_ = nullptr;
    if (status != 0) throw Error(path_ + ": write failed while closing" + reason);
}

}  // namespace fastq
