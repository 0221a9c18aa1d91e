/*
 * Holds one libdeflate compressor from constructor to destructor and reuses it for each deflate()
 * call; crc32() needs none.
 */
#include "block_deflate.h"

#include <new>

#include <libdeflate.h>

namespace fastq {

BlockDeflater::BlockDeflater(int level) {
    libdeflate_ = libdeflate_alloc_compressor(level);
    // Null means a level libdeflate does not accept as well as exhausted memory.
    if (libdeflate_ == nullptr) throw std::bad_alloc();
}

BlockDeflater::~BlockDeflater() { libdeflate_free_compressor(libdeflate_); }

std::size_t BlockDeflater::deflate(const char* data, std::size_t size, char* out,
                                   std::size_t room) {
    return libdeflate_deflate_compress(libdeflate_, data, size, out, room);
}

uint32_t BlockDeflater::crc32(const char* data, std::size_t size) {
    // Starting from 0 makes each call a complete checksum, not a continuation.
    return libdeflate_crc32(0, data, size);
}

}  // namespace fastq
