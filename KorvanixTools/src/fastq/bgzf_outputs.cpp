#include "bgzf_outputs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include "block_deflate.h"

namespace fastq {

namespace {

// A BGZF block: a gzip member whose header carries one extra field, "BC",
// holding the member's size less one; then the deflate data, its CRC32 and
// the input size.
constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kFooterSize = 8;
constexpr std::size_t kMaxBlockSize = 0x10000;
constexpr unsigned char kHeader[kHeaderSize] = {
    0x1f, 0x8b, 8, 4,  // gzip, deflate, FEXTRA
    0, 0, 0, 0,        // no time stamp
    0, 0xff,           // no extra flags, unknown system
    6, 0,              // 6 bytes of extra field
    'B', 'C', 2, 0,    // the BC subfield of 2 bytes
    0, 0};             // the block size less one, filled in per block
// The empty block that ends every file: readers take it as the end of the
// data, and its absence as a sign that the file is cut short.
constexpr unsigned char kEndOfFile[28] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 'B', 'C',
                                          2, 0, 0x1b, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
static_assert(BgzfOutputs::kBlockInput + 5 + kHeaderSize + kFooterSize <= kMaxBlockSize,
              "a block of stored (uncompressed) input must fit in a BGZF block");

void put_le(char* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// `data` (at most kBlockInput bytes) as one BGZF block into `out`, built in
// `scratch` (room for the largest block, kept by the thread from block to
// block). Input that deflate cannot fit goes in one stored deflate block
// instead.
void compress_block(const std::string& data, std::string& out, BlockDeflater& compressor,
                    std::vector<char>& scratch) {
    scratch.resize(kMaxBlockSize);
    char* block = scratch.data();
    std::memcpy(block, kHeader, kHeaderSize);
    const std::size_t room = kMaxBlockSize - kHeaderSize - kFooterSize;
    std::size_t deflated = compressor.deflate(data.data(), data.size(), block + kHeaderSize, room);
    if (deflated == 0) {
        block[kHeaderSize] = 1;  // the final block, stored
        put_le(block + kHeaderSize + 1, static_cast<uint32_t>(data.size()), 2);
        put_le(block + kHeaderSize + 3, static_cast<uint32_t>(~data.size() & 0xffff), 2);
        std::memcpy(block + kHeaderSize + 5, data.data(), data.size());
        deflated = data.size() + 5;
    }
    const std::size_t total = kHeaderSize + deflated + kFooterSize;
    put_le(block + 16, static_cast<uint32_t>(total - 1), 2);
    put_le(block + kHeaderSize + deflated, BlockDeflater::crc32(data.data(), data.size()), 4);
    put_le(block + kHeaderSize + deflated + 4, static_cast<uint32_t>(data.size()), 4);
    // A block waits for its write with the others of the chunk: it keeps
    // only its own bytes, not the room of the largest possible block (with
    // thousands of outputs holding a small block each, that room alone would
    // be gigabytes, and making it anew for every block, zeroed, costs more
    // than deflating a small block).
    out.assign(block, total);
}

// Writes all of `iov` to `fd`; 0, or the errno of the failure.
int write_all(int fd, std::vector<iovec>& iov) {
    std::size_t first = 0;
    while (first < iov.size()) {
        if (iov[first].iov_len == 0) {
            ++first;
            continue;
        }
        const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
        ssize_t written = ::writev(fd, &iov[first], count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        std::size_t left = static_cast<std::size_t>(written);
        while (left > 0) {
            if (left >= iov[first].iov_len) {
                left -= iov[first].iov_len;
                ++first;
            } else {
                iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
                iov[first].iov_len -= left;
                left = 0;
            }
        }
    }
    return 0;
}

// The bytes of output o's blocks, in order, into `iov`: blocks[order[k]]
// for k in [first[o], first[o + 1]).
template <class Blocks>
void gather(Blocks& blocks, const std::vector<std::size_t>& order,
            const std::vector<std::size_t>& first, std::size_t o, std::vector<iovec>& iov) {
    iov.clear();
    for (std::size_t k = first[o]; k < first[o + 1]; ++k) {
        std::string& bgzf = blocks[order[k]].bgzf;
        iov.push_back(iovec{&bgzf[0], bgzf.size()});
    }
}

// Writes all of `iov` to the file `path` open as `fd`; throws, naming the
// file, when a write fails.
void write_file(const std::string& path, int fd, std::vector<iovec>& iov) {
    if (int e = write_all(fd, iov))
        throw Error(path + ": cannot be written (" + std::strerror(e) + ")");
}

// Closes `fd` of the file `path`. A failed close (which can report a write
// that did not reach the disk) throws; an interrupted one has closed.
void close_file(const std::string& path, int fd) {
    const int status = ::close(fd);
    const int e = errno;
    if (status != 0 && e != EINTR)
        throw Error(path + ": cannot be written, closing failed (" + std::strerror(e) + ")");
}

std::size_t default_max_open() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
    return static_cast<std::size_t>(std::max<rlim_t>(1, std::min<rlim_t>(256, limit.rlim_cur / 4)));
}

}  // namespace

BgzfOutputs::BgzfOutputs(std::vector<std::string> paths, const OutputOptions& options)
    : threads_(options.threads),
      max_open_(options.max_open != 0 ? options.max_open : default_max_open()),
      pending_budget_(options.memory / 2),
      ready_budget_(options.memory - options.memory / 2) {
    if (options.threads < 1) throw std::invalid_argument("threads must be at least 1");
    if (options.level < 1 || options.level > 12)
        throw std::invalid_argument("the compression level must be from 1 to 12");
    outputs_.resize(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) outputs_[i].path = std::move(paths[i]);
    for (int t = 0; t < threads_; ++t) {
        compressors_.emplace_back(new BlockDeflater(options.level));
    }
    scratch_.resize(compressors_.size());
}

BgzfOutputs::~BgzfOutputs() {
    if (flusher_.joinable()) flusher_.join();
    for (std::size_t o : open_) ::close(outputs_[o].fd);
}

void BgzfOutputs::usable() const {
    if (closed_) throw std::logic_error("the outputs are closed already");
    if (failed_) throw std::logic_error("the outputs failed and take no more data");
}

// Room for `size` bytes in the partial block, growing it geometrically up
// to a full block (so that outputs that get little hold little). An output
// that has filled a block takes a full block's room at once, since copying
// its bytes at every doubling was as much again as the bytes themselves;
// as many outputs at a time as that room for all of them stays within the
// partial blocks' budget.
void BgzfOutputs::reserve(Output& out, std::size_t size) {
    const std::size_t capacity = out.pending.capacity();
    if (size <= capacity) return;
    if (out.filled && (full_room_ + 1) * kBlockInput <= pending_budget_) {
        out.pending.reserve(kBlockInput);
        out.full_room = true;
        ++full_room_;
        return;
    }
    out.pending.reserve(std::min(kBlockInput, std::max({size, 2 * capacity, std::size_t{1024}})));
}

void BgzfOutputs::put(std::size_t output, const char* data, std::size_t size) {
    Output& out = outputs_[output];
    while (size > 0) {
        const std::size_t take = std::min(size, kBlockInput - out.pending.size());
        reserve(out, out.pending.size() + take);
        out.pending.append(data, take);
        pending_bytes_ += take;
        data += take;
        size -= take;
        if (out.pending.size() == kBlockInput) {
            out.filled = true;
            cut(output);
        }
    }
}

// (With several threads the waiting blocks flush at half their budget: the
// other half is for those still being written.)
void BgzfOutputs::balance() {
    if (pending_bytes_ > pending_budget_) cut_largest();
    if (ready_bytes_ > (threads_ > 1 ? ready_budget_ / 2 : ready_budget_)) flush();
}

void BgzfOutputs::append(std::size_t output, const char* data, std::size_t size) {
    usable();
    if (output >= outputs_.size()) throw std::out_of_range("no such output");
    try {
        put(output, data, size);
        balance();
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void BgzfOutputs::write(std::size_t output, const Record& record) {
    usable();
    if (output >= outputs_.size()) throw std::out_of_range("no such output");
    try {
        Output& out = outputs_[output];
        const std::size_t size = record.header.size() + record.bases.size() + record.plus.size() +
                                 record.quality.size() + 4;
        if (out.pending.size() + size < kBlockInput) {
            // The usual case: the whole record fits in the partial block.
            reserve(out, out.pending.size() + size);
            for (const std::string* line : {&record.header, &record.bases, &record.plus, &record.quality}) {
                out.pending.append(*line);
                out.pending.push_back('\n');
            }
            pending_bytes_ += size;
        } else {
            for (const std::string* line : {&record.header, &record.bases, &record.plus, &record.quality}) {
                put(output, line->data(), line->size());
                put(output, "\n", 1);
            }
        }
        balance();
    } catch (...) {
        failed_ = true;
        throw;
    }
}

// The partial block of `output` becomes a block waiting for compression.
void BgzfOutputs::cut(std::size_t output) {
    Output& out = outputs_[output];
    pending_bytes_ -= out.pending.size();
    ready_bytes_ += out.pending.size();
    ready_.push_back(Block{output, std::move(out.pending), std::string()});
    out.pending = std::string();
    if (out.full_room) {
        out.full_room = false;
        --full_room_;
    }
}

// Cuts the largest partial blocks (ties: the earliest output first) until
// they hold at most half their budget.
void BgzfOutputs::cut_largest() {
    std::vector<std::size_t> order;
    for (std::size_t o = 0; o < outputs_.size(); ++o)
        if (!outputs_[o].pending.empty()) order.push_back(o);
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        const std::size_t sa = outputs_[a].pending.size(), sb = outputs_[b].pending.size();
        return sa != sb ? sa > sb : a < b;
    });
    for (std::size_t o : order) {
        if (pending_bytes_ <= pending_budget_ / 2) break;
        cut(o);
    }
}

// With one thread the blocks are compressed and written here. With
// several, they are handed to a thread of their own (after the blocks of
// the last flush are done), which compresses them on all threads and
// writes them while the caller goes on: the caller fills new blocks as the
// old ones are written. That thread alone touches the descriptors until it
// is joined; an error of its flush is raised by the next flush or close.
void BgzfOutputs::flush() {
    usable();
    try {
        if (threads_ == 1) {
            compress_ready(ready_);
            write_ready(ready_);
            ready_.clear();
            ready_bytes_ = 0;
            return;
        }
        wait_flush();
        if (ready_.empty()) return;
        flying_.swap(ready_);
        ready_.clear();
        ready_bytes_ = 0;
        flusher_ = std::thread([this] {
            try {
                compress_ready(flying_);
                write_ready(flying_);
            } catch (...) {
                flush_error_ = std::current_exception();
            }
            flying_.clear();
        });
    } catch (...) {
        failed_ = true;
        throw;
    }
}

// Waits for the blocks handed to the flushing thread; its error, if any, is
// raised here.
void BgzfOutputs::wait_flush() {
    if (!flusher_.joinable()) return;
    flusher_.join();
    if (flush_error_) {
        std::exception_ptr error = flush_error_;
        flush_error_ = nullptr;
        std::rethrow_exception(error);
    }
}

void BgzfOutputs::close() {
    if (closed_) return;
    usable();
    try {
        wait_flush();
        for (std::size_t o = 0; o < outputs_.size(); ++o)
            if (!outputs_[o].pending.empty()) cut(o);
        compress_ready(ready_);
        finish_all();
        closed_ = true;
    } catch (...) {
        failed_ = true;
        throw;
    }
}

// Runs task(worker, i) for every i in [0, n) on up to threads_ threads (the
// calling one included), which take the items in turn. The first error
// stops the others and is rethrown once all have stopped.
template <typename Task>
void BgzfOutputs::on_threads(std::size_t n, const Task& task) {
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(threads_), n);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr error;
    std::mutex error_mutex;
    auto work = [&](std::size_t worker) {
        try {
            for (std::size_t i; !stop.load(std::memory_order_relaxed) && (i = next++) < n;)
                task(worker, i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(error_mutex);
            if (!error) error = std::current_exception();
            stop = true;
        }
    };
    std::vector<std::thread> pool;
    try {
        for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(work, w);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those started and this one share the work.
    }
    work(0);
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

// Every waiting block into its compressed form. Each block is compressed
// alone, so the bytes do not depend on which thread took it.
void BgzfOutputs::compress_ready(std::vector<Block>& blocks) {
    on_threads(blocks.size(), [this, &blocks](std::size_t worker, std::size_t i) {
        compress_block(blocks[i].data, blocks[i].bgzf, *compressors_[worker], scratch_[worker]);
        blocks[i].data = std::string();
    });
}

// The blocks of each output, in order: an index into `blocks` per block,
// grouped by output, and where each output's group begins.
void BgzfOutputs::group_ready(const std::vector<Block>& blocks, std::vector<std::size_t>& order,
                              std::vector<std::size_t>& first) const {
    first.assign(outputs_.size() + 1, 0);
    for (const Block& b : blocks) ++first[b.output + 1];
    for (std::size_t o = 0; o < outputs_.size(); ++o) first[o + 1] += first[o];
    std::vector<std::size_t> at(first.begin(), first.end() - 1);
    order.resize(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) order[at[blocks[i].output]++] = i;
}

void BgzfOutputs::write_ready(std::vector<Block>& blocks) {
    std::vector<std::size_t> order, first;
    group_ready(blocks, order, first);
    if (threads_ > 1 && outputs_.size() > max_open_) {
        write_spread(blocks, order, first);
        return;
    }
    std::vector<iovec> iov;
    for (std::size_t o = 0; o < outputs_.size(); ++o) {
        if (first[o] == first[o + 1]) continue;
        gather(blocks, order, first, o, iov);
        write_file(outputs_[o].path, descriptor(o), iov);
    }
}

// write_ready over more outputs than may be open at once, on all threads:
// most files are then reopened at every flush whatever stays open, so each
// thread writes the outputs it takes through their open descriptors, or
// opens, writes and closes them (each thread at most one more file open).
// The set of open files is left as it was.
void BgzfOutputs::write_spread(std::vector<Block>& blocks, const std::vector<std::size_t>& order,
                               const std::vector<std::size_t>& first) {
    std::vector<std::size_t> written;
    for (std::size_t o = 0; o < outputs_.size(); ++o)
        if (first[o] != first[o + 1]) written.push_back(o);
    std::vector<std::vector<iovec>> iovs(static_cast<std::size_t>(threads_));
    on_threads(written.size(), [&](std::size_t worker, std::size_t i) {
        const std::size_t o = written[i];
        Output& out = outputs_[o];
        std::vector<iovec>& iov = iovs[worker];
        gather(blocks, order, first, o, iov);
        if (out.fd >= 0) {
            write_file(out.path, out.fd, iov);
            return;
        }
        const int fd = open_output(out);
        if (const int e = write_all(fd, iov)) {
            ::close(fd);  // the failed write is the error to report
            throw Error(out.path + ": cannot be written (" + std::strerror(e) + ")");
        }
        close_file(out.path, fd);
    });
}

// Opens the file of `out` for writing: created (or truncated) the first
// time, appended to afterwards. Throws when it cannot be opened.
int BgzfOutputs::open_output(Output& out) {
    const int fd = try_open(out);
    if (fd < 0)
        throw Error(out.path + ": cannot be opened for writing (" + std::strerror(errno) + ")");
    return fd;
}

// One open of the file of `out` (again after an interrupt): its descriptor,
// or -1 with errno set.
int BgzfOutputs::try_open(Output& out) {
    const int flags = O_WRONLY | O_CLOEXEC | (out.created ? O_APPEND : O_CREAT | O_TRUNC);
    int fd;
    do fd = ::open(out.path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) out.created = true;
    return fd;
}

// The last blocks and the end-of-file block of every output, then its
// close. Every file is written once more and closed for good, so the
// outputs are shared among the threads, each opening (at most one at a
// time) the files it finishes that are not open yet.
void BgzfOutputs::finish_all() {
    std::vector<std::size_t> order, first;
    group_ready(ready_, order, first);
    std::vector<std::vector<iovec>> iovs(static_cast<std::size_t>(threads_));
    try {
        on_threads(outputs_.size(), [&](std::size_t worker, std::size_t o) {
            Output& out = outputs_[o];
            std::vector<iovec>& iov = iovs[worker];
            gather(ready_, order, first, o, iov);
            iov.push_back(iovec{const_cast<unsigned char*>(kEndOfFile), sizeof kEndOfFile});
            if (out.fd < 0) out.fd = open_output(out);
            write_file(out.path, out.fd, iov);
            const int fd = out.fd;
            out.fd = -1;
            close_file(out.path, fd);
        });
    } catch (...) {
        reopened();
        throw;
    }
    reopened();
    ready_.clear();
    ready_bytes_ = 0;
}

// open_ as the descriptors are after the threads of finish_all.
void BgzfOutputs::reopened() {
    open_.clear();
    for (std::size_t o = 0; o < outputs_.size(); ++o)
        if (outputs_[o].fd >= 0) open_.push_back(o);
}

int BgzfOutputs::descriptor(std::size_t output) {
    Output& out = outputs_[output];
    out.used = ++clock_;
    if (out.fd >= 0) return out.fd;
    if (open_.size() >= max_open_) evict();
    for (;;) {
        const int fd = try_open(out);
        if (fd >= 0) {
            out.fd = fd;
            open_.push_back(output);
            return fd;
        }
        const int e = errno;
        // Descriptors taken by others: give back one of ours and try again.
        if ((e == EMFILE || e == ENFILE) && !open_.empty()) {
            evict();
            continue;
        }
        throw Error(out.path + ": cannot be opened for writing (" + std::strerror(e) + ")");
    }
}

// Closes the least recently used open file.
void BgzfOutputs::evict() {
    auto oldest = std::min_element(open_.begin(), open_.end(), [this](std::size_t a, std::size_t b) {
        return outputs_[a].used < outputs_[b].used;
    });
    release(*oldest);
}

// Closes the file of `output`. A failed close (which can report a write
// that did not reach the disk) throws.
void BgzfOutputs::release(std::size_t output) {
    Output& out = outputs_[output];
    const int fd = out.fd;
    out.fd = -1;
    open_.erase(std::find(open_.begin(), open_.end(), output));
    close_file(out.path, fd);
}

}  // namespace fastq
