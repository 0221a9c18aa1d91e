// Byte-wise Hamming measure for scan_reads: cost_sub for every position at
// which read and barcode hold different bytes, all texts of one length L.
//
// The barcodes are copied once into one block of 64-bit words, each padded
// with zero bytes to a whole number of words, and every read is copied the
// same way; the padding matches in both, so eight bytes are compared at a
// time with no tail case. The sum is k x cost_sub modulo 2^32 for k differing
// bytes, which is exactly the wrapped sum of k additions.
#ifndef KORVANIX_HAMMING_BYTES_H
#define KORVANIX_HAMMING_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace korvanix {

class HammingBytes {
public:
    HammingBytes(const std::vector<std::string>& barcodes, std::size_t length,
                 unsigned int cost_sub)
        : words_((length + 7) / 8),
          cost_sub_(cost_sub),
          barcodes_(barcodes.size() * words_, 0),
          read_(words_, 0) {
        for (std::size_t b = 0; b < barcodes.size(); ++b) {
            if (length != 0) std::memcpy(&barcodes_[b * words_], barcodes[b].data(), length);
        }
    }

    // The read must have the barcodes' length, so its padding stays zero.
    void begin_read(const std::string& read) {
        if (!read.empty()) std::memcpy(read_.data(), read.data(), read.size());
    }

    unsigned int operator()(std::size_t barcode_index) const {
        const uint64_t* barcode = barcodes_.data() + barcode_index * words_;
        uint64_t differing = 0;
        for (std::size_t w = 0; w < words_; ++w) differing += differing_bytes(barcode[w] ^ read_[w]);
        // Unsigned arithmetic modulo 2^32 throughout.
        return static_cast<unsigned int>(differing) * cost_sub_;
    }

    // The number of non-zero bytes of a word.
    static unsigned int differing_bytes(uint64_t x) {
        const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
        // Bit 7 of each byte ends up set exactly when the byte is non-zero;
        // the sum of one byte stays below 0x100, so no carry crosses bytes.
        const uint64_t high = (((x & low7) + low7) | x) & ~low7;
        // Gather the (at most eight) flags into the top byte.
        return static_cast<unsigned int>(((high >> 7) * 0x0101010101010101ull) >> 56);
    }

private:
    std::size_t words_;
    unsigned int cost_sub_;
    std::vector<uint64_t> barcodes_;
    std::vector<uint64_t> read_;
};

}  // namespace korvanix

#endif
