#include "block_deflate.h"

#include <cstring>
#include <new>

#include <libdeflate.h>
#ifdef KORVANIXTOOLS_HAVE_ISAL
#include <isa-l.h>
#endif

namespace fastq {

BlockDeflater::BlockDeflater(int level) {
#ifdef KORVANIXTOOLS_HAVE_ISAL
    if (level == 1) {
        isal_level_.resize(ISAL_DEF_LVL1_DEFAULT);
        return;
    }
#endif
    libdeflate_ = libdeflate_alloc_compressor(level);
    if (libdeflate_ == nullptr) throw std::bad_alloc();
}

BlockDeflater::~BlockDeflater() {
    if (libdeflate_ != nullptr) libdeflate_free_compressor(libdeflate_);
}

const char* BlockDeflater::compressor() const { return libdeflate_ ? "libdeflate" : "isal"; }

std::size_t BlockDeflater::deflate(const char* data, std::size_t size, char* out,
                                   std::size_t room) {
    if (libdeflate_ != nullptr) return libdeflate_deflate_compress(libdeflate_, data, size, out, room);
#ifdef KORVANIXTOOLS_HAVE_ISAL
    // A stateless stream that ends with this block, zeroed whole before its
    // init: the init sets only some fields of the internal state, and the
    // rest, left as they were on this thread's stack, changed the bytes of
    // a block with the history of its thread (the outputs then depended on
    // the thread count). The level buffer is only working memory.
    isal_zstream z;
    std::memset(&z, 0, sizeof z);
    isal_deflate_stateless_init(&z);
    z.level = 1;
    z.level_buf = isal_level_.data();
    z.level_buf_size = static_cast<uint32_t>(isal_level_.size());
    z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
    z.avail_in = static_cast<uint32_t>(size);
    z.next_out = reinterpret_cast<uint8_t*>(out);
    z.avail_out = static_cast<uint32_t>(room);
    z.end_of_stream = 1;
    z.flush = NO_FLUSH;
    z.gzip_flag = 0;
    if (isal_deflate_stateless(&z) != COMP_OK) return 0;  // STATELESS_OVERFLOW: no room
    return z.total_out;
#else
    return 0;
#endif
}

uint32_t BlockDeflater::crc32(const char* data, std::size_t size) {
    return libdeflate_crc32(0, data, size);
}

}  // namespace fastq
