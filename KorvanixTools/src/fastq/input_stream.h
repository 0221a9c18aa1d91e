// The decompressed bytes of one input file, in large blocks, for the FASTQ
// reader to parse in place.
//
// A file is read as it is unless it starts with the gzip magic. Gzip is
// one member or several (files joined by concatenation), each checked
// against its CRC32 and length, with nothing but further members after the
// first; it is inflated by ISA-L where the package was built with it, else
// by zlib. BGZF (gzip whose first member carries the 'BC' extra field) is
// inflated on a pool of threads when the caller gives more than one.
#ifndef KORVANIXTOOLS_FASTQ_INPUT_STREAM_H
#define KORVANIXTOOLS_FASTQ_INPUT_STREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace fastq {

// What is wrong with a file or its bytes, without the file's name: the
// reader adds that, and the record it had come to.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Inflater {
    fastest,  // ISA-L where built with it, else zlib
    zlib,     // zlib always (the other build's path, kept selectable for tests)
};

struct InputOptions {
    // BGZF with more than one decompresses on this many threads; they start
    // when such a file is opened and end when it is closed.
    int threads = 1;
    Inflater inflater = Inflater::fastest;
};

class InputStream {
public:
    virtual ~InputStream() = default;
    // Up to `size` decompressed bytes into `out`; 0 only at the end of the
    // data. Bytes that precede damage are handed out before the StreamError.
    virtual std::size_t read(char* out, std::size_t size) = 0;
    // Bytes of the file consumed so far, compressed ones where it is
    // compressed; the file's size once read() has returned 0.
    virtual int64_t offset() const = 0;
    // How the bytes are decoded: "plain", "isal", "zlib" or "bgzf-threads".
    virtual const char* decoder() const = 0;
};

// Throws StreamError when the file cannot be opened or read.
std::unique_ptr<InputStream> open_input(const std::string& path, const InputOptions& options);

}  // namespace fastq

#endif
