// The deflate stream and CRC32 of one BGZF block's input, for the outputs'
// threads (one BlockDeflater each), by libdeflate. The bytes depend on the
// input and the level alone, never on the thread or the order of the calls.
//
// ISA-L's level 1 deflates FASTQ about 1.6 times as fast, and served here for
// a while; but with several threads deflating at once it now and then gave
// one block other bytes (the same content) than one thread did, so a run's
// outputs were not always the same bytes for every thread count. ISA-L
// still inflates the gzip input (input_stream.h), where every member is
// checked against its CRC and length.
#ifndef KORVANIXTOOLS_BLOCK_DEFLATE_H
#define KORVANIXTOOLS_BLOCK_DEFLATE_H

#include <cstddef>
#include <cstdint>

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

private:
    libdeflate_compressor* libdeflate_ = nullptr;  // owned
};

}  // namespace fastq

#endif
