#include "reader.h"

#include <algorithm>
#include <cstring>

namespace fastq {

namespace {

// The reader's buffer of decompressed bytes starts at this size and doubles
// only for a line longer than half of it.
constexpr std::size_t kReadBuffer = std::size_t{1} << 20;

}  // namespace

Reader::Reader(const std::string& path, const InputOptions& options)
    : path_(path), buffer_(kReadBuffer), begin_(0), end_(0), input_done_(false), records_(0) {
    try {
        input_ = open_input(path, options);
    } catch (const StreamError& e) {
        throw Error(path_ + ": " + e.what());
    }
}

Reader::~Reader() = default;

void Reader::fail(const std::string& what) const {
    throw Error(path_ + ", record " + std::to_string(records_ + 1) + ": " + what);
}

void Reader::refill() {
    const std::size_t left = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, left);
    begin_ = 0;
    end_ = left;
    if (left > buffer_.size() / 2) buffer_.resize(buffer_.size() * 2);
    std::size_t n = 0;
    try {
        n = input_->read(buffer_.data() + end_, buffer_.size() - end_);
    } catch (const StreamError& e) {
        fail(e.what());
    }
    if (n == 0) input_done_ = true;
    end_ += n;
}

bool Reader::line(const char*& text, std::size_t& length) {
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const void* newline = std::memchr(start, '\n', end_ - begin_);
        if (newline != nullptr) {
            length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
            begin_ += length + 1;
            text = start;
            break;
        }
        if (input_done_) {
            // The last line may lack its line end.
            if (begin_ == end_) return false;
            length = end_ - begin_;
            begin_ = end_;
            text = start;
            break;
        }
        refill();
    }
    if (length > 0 && text[length - 1] == '\r') --length;
    // Another one could not be written back: the writer's line end would
    // lose it.
    if (length > 0 && text[length - 1] == '\r') fail("a line ends in two carriage returns");
    return true;
}

bool Reader::next(Record& record) {
    const char* text = nullptr;
    std::size_t length = 0;
    if (!line(text, length)) return false;
    if (length == 0) {
        // Blank lines may end a file; anything after them is a record whose
        // header is missing.
        do {
            if (!line(text, length)) return false;
        } while (length == 0);
        fail("blank line where a header starting with '@' was expected");
    }
    if (text[0] != '@')
        fail("the header does not start with '@' (\"" + std::string(text, std::min<std::size_t>(length, 40)) +
             "\")");
    record.header.assign(text, length);
    if (!line(text, length)) fail("the record is truncated after its header");
    record.bases.assign(text, length);
    if (!line(text, length)) fail("the record is truncated after its bases");
    if (length == 0 || text[0] != '+') fail("the third line does not start with '+'");
    record.plus.assign(text, length);
    if (!line(text, length)) fail("the record is truncated before its quality line");
    if (length != record.bases.size())
        fail("the quality line has " + std::to_string(length) + " letters for " +
             std::to_string(record.bases.size()) + " bases");
    record.quality.assign(text, length);
    ++records_;
    return true;
}

}  // namespace fastq
