// Many BGZF files written side by side: the per-sample outputs of a run.
//
// Each output gathers what is appended to it into a block of at most
// kBlockInput bytes. A full block waits, uncompressed, for the next flush,
// which compresses every waiting block on the object's threads (block_deflate.h)
// and then appends each output's blocks, in order, to its file; with several
// threads it does so on a thread of its own while the caller goes on
// appending (the next flush or close waits for it first). Files are
// opened when they have blocks to take and share a few descriptors: beyond
// max_open, the least recently used file is closed, to be reopened for
// appending when it next has blocks (close(), and with more outputs than
// max_open every flush, writes the files on all threads, each with one more
// file open). When the partial blocks together hold more than half the
// memory budget, the largest are cut short and become blocks of their own;
// when the waiting blocks hold more than the other half (with several
// threads, a quarter: as many may still be being written), they are
// flushed. So memory stays bounded for any number of outputs, and so does
// the number of open files.
//
// Where blocks end depends on the bytes appended alone (and the budget),
// never on the thread count or on when flush is called: the files are the
// same bytes for any number of threads. Each file is a series of gzip
// members (BGZF blocks) ending in BGZF's empty end-of-file block, so every
// gzip reader reads it, and files written by several processes join into a
// valid file by plain concatenation.
//
// Errors of open, write and close throw fastq::Error naming the file and
// the system's reason. After an error the object writes nothing more; the
// files stay as they are, for the caller to remove.
#ifndef KORVANIXTOOLS_FASTQ_BGZF_OUTPUTS_H
#define KORVANIXTOOLS_FASTQ_BGZF_OUTPUTS_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "block_deflate.h"
#include "record.h"

namespace fastq {

struct OutputOptions {
    int threads = 1;           // compression threads, the calling one included (>= 1)
    int level = 1;             // deflate level, 1 (fastest) to 12
    std::size_t max_open = 0;  // files open at once; 0: min(256, RLIMIT_NOFILE / 4)
    std::size_t memory = std::size_t{128} << 20;  // uncompressed bytes held, at most
};

class BgzfOutputs {
public:
    // Bytes of input in one block at most: the compressed block, even of
    // incompressible input, then stays within BGZF's 64 KiB.
    static constexpr std::size_t kBlockInput = 0xff00;

    // The files are created (or truncated) when first written, at the
    // latest by close(). Throws std::invalid_argument for options out of
    // range.
    explicit BgzfOutputs(std::vector<std::string> paths, const OutputOptions& options = {});
    // Closes the open files without finishing them; never throws.
    ~BgzfOutputs();
    BgzfOutputs(const BgzfOutputs&) = delete;
    BgzfOutputs& operator=(const BgzfOutputs&) = delete;

    std::size_t size() const { return outputs_.size(); }
    const std::string& path(std::size_t output) const { return outputs_.at(output).path; }
    std::size_t max_open() const { return max_open_; }

    // Appends the record's four lines to `output` (< size()).
    void write(std::size_t output, const Record& record);
    // Appends bytes as they are.
    void append(std::size_t output, const char* data, std::size_t size);
    // Compresses and writes every full block so far; partial ones stay.
    // With several threads that goes on after flush returns; its error, if
    // any, is thrown by the next flush or close.
    void flush();
    // Writes everything, ends every file with the end-of-file block and
    // closes it. Afterwards the object takes no more data.
    void close();

private:
    struct Output {
        std::string path;
        std::string pending;   // the partial block
        int fd = -1;
        bool created = false;  // opened once: later opens append
        bool filled = false;   // has filled a block (and will likely fill more)
        bool full_room = false;  // `pending` was given a full block's room at once
        std::uint64_t used = 0;  // when its descriptor was last needed
    };
    struct Block {
        std::size_t output;
        std::string data;  // uncompressed, until compressed into `bgzf`
        std::string bgzf;
    };

    void usable() const;
    void reserve(Output& out, std::size_t size);
    void put(std::size_t output, const char* data, std::size_t size);
    // Keeps the held bytes within the budget.
    void balance();
    void cut(std::size_t output);
    void cut_largest();
    template <typename Task>
    void on_threads(std::size_t n, const Task& task);
    void compress_ready(std::vector<Block>& blocks);
    void group_ready(const std::vector<Block>& blocks, std::vector<std::size_t>& order,
                     std::vector<std::size_t>& first) const;
    // Writes compressed blocks, each output's in order.
    void write_ready(std::vector<Block>& blocks);
    void wait_flush();
    void write_spread(std::vector<Block>& blocks, const std::vector<std::size_t>& order,
                      const std::vector<std::size_t>& first);
    int open_output(Output& out);
    static int try_open(Output& out);
    void finish_all();
    void reopened();
    int descriptor(std::size_t output);
    void release(std::size_t output);
    void evict();

    std::vector<Output> outputs_;
    std::vector<Block> ready_;
    std::vector<Block> flying_;  // handed to flusher_, until it is joined
    std::thread flusher_;
    std::exception_ptr flush_error_;
    std::vector<std::size_t> open_;  // outputs with a descriptor
    std::vector<std::unique_ptr<BlockDeflater>> compressors_;
    std::vector<std::vector<char>> scratch_;  // one block's room per thread
    int threads_;
    std::size_t max_open_;
    std::size_t pending_budget_, ready_budget_;
    std::size_t pending_bytes_ = 0, ready_bytes_ = 0;
    std::size_t full_room_ = 0;  // outputs whose partial block has a full block's room
    std::uint64_t clock_ = 0;
    bool closed_ = false, failed_ = false;
};

}  // namespace fastq

#endif
