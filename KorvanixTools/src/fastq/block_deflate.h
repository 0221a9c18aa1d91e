// The deflate stream and CRC32 of one BGZF block's input, for the outputs'
// threads (one BlockDeflater each). At level 1 with ISA-L available the
// block is deflated by ISA-L's fastest level, about 1.6 times libdeflate's
// level-1 speed on FASTQ for some 2 % more bytes; otherwise, and at every
// other level, by libdeflate. The bytes depend on the input and the level
// alone, never on the thread or the order of the calls.
#ifndef KORVANIXTOOLS_BLOCK_DEFLATE_H
#define KORVANIXTOOLS_BLOCK_DEFLATE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct libdeflate_compressor;

namespace fastq {

class BlockDeflater {
public:
    // `level` from 1 (fastest) to 12.
    explicit BlockDeflater(int level);
    ~BlockDeflater();
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    // Raw deflate data of data[0, size) into out[0, room); its length, or 0
    // when it does not fit in `room`.
    std::size_t deflate(const char* data, std::size_t size, char* out, std::size_t room);

    static uint32_t crc32(const char* data, std::size_t size);

    // Which compressor deflate() uses: "isal" or "libdeflate".
    const char* compressor() const;

private:
    libdeflate_compressor* libdeflate_ = nullptr;  // owned; null where ISA-L deflates
    std::vector<unsigned char> isal_level_;         // ISA-L's working memory for its level
};

}  // namespace fastq

#endif
