#include "input_stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include <htslib/bgzf.h>
#include <zlib.h>

#ifdef KORVANIXTOOLS_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

namespace fastq {
namespace {

// Compressed bytes are read this many at a time.
constexpr std::size_t kBlock = std::size_t{1} << 20;

const char* const kDamaged = "the compressed data is cut short or damaged";
const char* const kMismatch =
    "the compressed data is damaged (a gzip member's checksum or length does not match its data)";
const char* const kNotGzip = "the compressed data is followed by bytes that are not gzip";

std::string system_error(const char* what) {
    return std::string(what) + " (" + std::strerror(errno) + ")";
}

// The bytes of the file, a block at a time: [next, end) of `block` is what
// is read but not yet consumed.
class Source {
public:
    explicit Source(const std::string& path) : file_(std::fopen(path.c_str(), "rb")), block_(kBlock) {
        if (file_ == nullptr) throw StreamError(system_error("cannot be opened for reading"));
    }
    ~Source() { std::fclose(file_); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    unsigned char* data() { return block_.data() + next_; }
    std::size_t available() const { return end_ - next_; }
    void consume(std::size_t n) { next_ += n; }
    bool at_end() const { return at_end_ && next_ == end_; }
    // Bytes of the file consumed.
    int64_t offset() const { return read_ - static_cast<int64_t>(end_ - next_); }

    // At least `n` bytes available, or all that the file has left; keeps
    // what is there and reads more when there are fewer.
    std::size_t want(std::size_t n) {
        n = std::min(n, block_.size());
        while (available() < n && !at_end_) {
            if (next_ > 0) {
                std::memmove(block_.data(), block_.data() + next_, available());
                end_ -= next_;
                next_ = 0;
            }
            end_ += take(block_.data() + end_, block_.size() - end_);
        }
        return available();
    }

    // Bytes straight from the file into `out`, past the block (which must be
    // used up).
    std::size_t take(unsigned char* out, std::size_t size) {
        std::size_t n = std::fread(out, 1, size, file_);
        if (n < size) {
            if (std::ferror(file_)) throw StreamError(system_error("cannot be read"));
            at_end_ = true;
        }
        read_ += static_cast<int64_t>(n);
        return n;
    }

private:
    std::FILE* file_;
    std::vector<unsigned char> block_;
    std::size_t next_ = 0, end_ = 0;
    int64_t read_ = 0;
    bool at_end_ = false;
};

class PlainStream : public InputStream {
public:
    explicit PlainStream(std::unique_ptr<Source> source) : source_(std::move(source)) {}

    std::size_t read(char* out, std::size_t size) override {
        // What the format check read first, then the file directly.
        std::size_t n = std::min(size, source_->available());
        std::memcpy(out, source_->data(), n);
        source_->consume(n);
        if (n == 0 && !source_->at_end()) n = source_->take(reinterpret_cast<unsigned char*>(out), size);
        return n;
    }
    int64_t offset() const override { return source_->offset(); }
    const char* decoder() const override { return "plain"; }

private:
    std::unique_ptr<Source> source_;
};

// Gzip members one after another, inflated by a codec that knows one member
// at a time. The error met while filling a block waits until the bytes
// before it are handed out.
class GzipStream : public InputStream {
public:
    explicit GzipStream(std::unique_ptr<Source> source) : source_(std::move(source)) {}

    std::size_t read(char* out, std::size_t size) override {
        if (!error_.empty()) throw StreamError(error_);
        std::size_t produced = 0;
        try {
            while (produced < size) {
                if (between_members_) {
                    // The data ends with the file, or goes on with a member.
                    if (source_->want(2) == 0) break;
                    const unsigned char* magic = source_->data();
                    if (source_->available() < 2 || magic[0] != 0x1f || magic[1] != 0x8b)
                        throw StreamError(kNotGzip);
                    start_member();
                    between_members_ = false;
                }
                if (inflate(out, size, produced)) between_members_ = true;
            }
        } catch (const StreamError& e) {
            if (produced == 0) throw;
            error_ = e.what();
        }
        return produced;
    }
    int64_t offset() const override { return source_->offset(); }

protected:
    // What one call of the codec did. The bytes it wrote before finding
    // damage count, so that they are handed out before the error.
    struct Step {
        std::size_t consumed, produced;
        bool finished;      // the member's trailer is read and checked
        const char* error;  // what is wrong, or null
    };
    // Readies the codec for a member whose first bytes are available.
    virtual void start_member() = 0;
    // Inflates from in[0, available) into out[0, room) until either runs
    // out, the member ends or damage is found.
    virtual Step step(unsigned char* in, std::size_t available, char* out, std::size_t room) = 0;

private:
    // Inflates into out[produced, size), advancing `produced`, until the
    // output is full (false) or the member ends (true). A member that is
    // unfinished when the file has nothing left is cut short: the codecs
    // take all the input they are given (keeping a partial header, symbol
    // or trailer in their own state), so nothing more can come out of it.
    bool inflate(char* out, std::size_t size, std::size_t& produced) {
        for (;;) {
            const bool more = source_->want(1) > 0;
            Step s = step(source_->data(), source_->available(), out + produced, size - produced);
            source_->consume(s.consumed);
            produced += s.produced;
            if (s.error != nullptr) throw StreamError(s.error);
            if (s.finished) return true;
            if (produced == size) return false;
            // No input left and none to come, or input that leads nowhere.
            if (!more || (s.consumed == 0 && s.produced == 0)) throw StreamError(kDamaged);
        }
    }

    std::unique_ptr<Source> source_;
    bool between_members_ = true;
    std::string error_;
};

// A codec's buffers are counted in 32-bit lengths.
uint32_t clamp32(std::size_t n) { return static_cast<uint32_t>(std::min<std::size_t>(n, UINT32_MAX)); }

class ZlibStream : public GzipStream {
public:
    explicit ZlibStream(std::unique_ptr<Source> source) : GzipStream(std::move(source)) {
        std::memset(&stream_, 0, sizeof stream_);
        // 15 + 32: a 32 KiB window, and the gzip header and trailer (CRC32
        // and length) handled and checked by zlib.
        if (inflateInit2(&stream_, 15 + 32) != Z_OK) throw StreamError("cannot start zlib");
    }
    ~ZlibStream() override { inflateEnd(&stream_); }
    const char* decoder() const override { return "zlib"; }

private:
    void start_member() override { inflateReset(&stream_); }

    Step step(unsigned char* in, std::size_t available, char* out, std::size_t room) override {
        stream_.next_in = in;
        stream_.avail_in = clamp32(available);
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = clamp32(room);
        const uInt in_before = stream_.avail_in, out_before = stream_.avail_out;
        const int status = ::inflate(&stream_, Z_NO_FLUSH);
        const char* error = nullptr;
        if (status == Z_DATA_ERROR) {
            const bool check = stream_.msg != nullptr &&
                               (std::strcmp(stream_.msg, "incorrect data check") == 0 ||
                                std::strcmp(stream_.msg, "incorrect length check") == 0);
            error = check ? kMismatch : kDamaged;
        } else if (status == Z_MEM_ERROR) {
            error = "out of memory while inflating";
        } else if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END) {
            error = kDamaged;
        }
        return {in_before - stream_.avail_in, out_before - stream_.avail_out, status == Z_STREAM_END, error};
    }

    z_stream stream_;
};

#ifdef KORVANIXTOOLS_HAVE_ISAL
class IsalStream : public GzipStream {
public:
    explicit IsalStream(std::unique_ptr<Source> source)
        : GzipStream(std::move(source)), state_(new inflate_state) {}
    const char* decoder() const override { return "isal"; }

private:
    void start_member() override {
        isal_inflate_init(state_.get());
        // ISA-L reads the gzip header and, at the member's end, checks its
        // trailer: the CRC32 of the data and its length modulo 2^32.
        state_->crc_flag = ISAL_GZIP;
    }

    Step step(unsigned char* in, std::size_t available, char* out, std::size_t room) override {
        inflate_state& s = *state_;
        s.next_in = in;
        s.avail_in = clamp32(available);
        s.next_out = reinterpret_cast<uint8_t*>(out);
        s.avail_out = clamp32(room);
        const uint32_t in_before = s.avail_in, out_before = s.avail_out;
        const int status = isal_inflate(&s);
        const char* error = status == ISAL_INCORRECT_CHECKSUM ? kMismatch
                            : status != ISAL_DECOMP_OK        ? kDamaged
                                                              : nullptr;
        return {in_before - s.avail_in, out_before - s.avail_out, s.block_state == ISAL_BLOCK_FINISH, error};
    }

    std::unique_ptr<inflate_state> state_;  // large: some 200 KB of tables and history
};
#endif

// BGZF blocks inflated on htslib's thread pool, handed out in order.
constexpr int64_t kBgzfEofBlock = 28;  // the bytes of BGZF's closing empty block

class BgzfStream : public InputStream {
public:
    BgzfStream(const std::string& path, int threads, int64_t size)
        : file_(bgzf_open(path.c_str(), "r")), size_(size) {
        if (file_ == nullptr) throw StreamError(system_error("cannot be opened for reading"));
        if (bgzf_mt(file_, threads, 256) != 0) {
            bgzf_close(file_);
            throw StreamError("cannot start decompression threads");
        }
    }
    ~BgzfStream() override { bgzf_close(file_); }
    BgzfStream(const BgzfStream&) = delete;
    BgzfStream& operator=(const BgzfStream&) = delete;

    std::size_t read(char* out, std::size_t size) override {
        if (done_) return 0;
        ssize_t n = bgzf_read(file_, out, size);
        if (n < 0) throw StreamError(kDamaged);
        if (n == 0) {
            // htslib's readers end quietly at a block cut short, so the
            // blocks must reach the end of the file: up to it, or up to the
            // empty block that ends BGZF.
            const int64_t gap = size_ - (bgzf_tell(file_) >> 16);
            if (gap != 0 && !(gap == kBgzfEofBlock && bgzf_check_EOF(file_) == 1))
                throw StreamError(kDamaged);
            done_ = true;
        }
        return static_cast<std::size_t>(n);
    }
    // The compressed offset of the block being handed out; the pool's
    // threads read ahead of it.
    int64_t offset() const override { return done_ ? size_ : (bgzf_tell(file_) >> 16); }
    const char* decoder() const override { return "bgzf-threads"; }

private:
    BGZF* file_;
    int64_t size_;
    bool done_ = false;
};

// Gzip whose first member's header carries the BGZF extra subfield 'BC'
// (of two bytes) first, as every BGZF writer puts it.
bool is_bgzf(const unsigned char* b, std::size_t n) {
    return n >= 18 && b[0] == 0x1f && b[1] == 0x8b && b[2] == 8 && (b[3] & 4) != 0 && b[12] == 'B' &&
           b[13] == 'C' && b[14] == 2 && b[15] == 0;
}

}  // namespace

std::unique_ptr<InputStream> open_input(const std::string& path, const InputOptions& options) {
    std::unique_ptr<Source> source(new Source(path));
    const std::size_t head = source->want(18);
    const unsigned char* b = source->data();
    if (head < 2 || b[0] != 0x1f || b[1] != 0x8b)
        return std::unique_ptr<InputStream>(new PlainStream(std::move(source)));
    if (options.threads > 1 && is_bgzf(b, head)) {
        // The file's size, for the offset once it is read.
        struct stat info;
        if (stat(path.c_str(), &info) != 0) throw StreamError(system_error("cannot be opened for reading"));
        const int64_t size = static_cast<int64_t>(info.st_size);
        source.reset();
        return std::unique_ptr<InputStream>(new BgzfStream(path, options.threads, size));
    }
#ifdef KORVANIXTOOLS_HAVE_ISAL
    if (options.inflater == Inflater::fastest)
        return std::unique_ptr<InputStream>(new IsalStream(std::move(source)));
#endif
    return std::unique_ptr<InputStream>(new ZlibStream(std::move(source)));
}

}  // namespace fastq
