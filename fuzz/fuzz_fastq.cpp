// The FASTQ path of KorvanixTools: any bytes, read as they are and gzipped,
// must end either in a clean fastq::Error or in well-formed records that the
// demultiplexer assigns and the per-sample writer round-trips (over two
// outputs sharing one descriptor, with a budget small enough to cut partial
// blocks). ISA-L and zlib must hand out the same records of it. An output
// gets its final name only when it is complete, as demultiplex_fastq does
// it: after an error no file is there under that name.
#include "fuzz.h"

#include <fastq/bgzf_outputs.h>
#include <fastq/reader.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// At most this many records of one input are kept, to bound the work.
const std::size_t kMaxRecords = 2000;

const char* const kScratchFiles[] = {"in.fastq",     "in.fastq.gz", "out1.part",
                                     "out1.fastq.gz", "out2.part",   "out2.fastq.gz"};

const std::string& scratch_dir();

// The scratch directory goes when the fuzzer exits.
void remove_scratch() {
    for (const char* name : kScratchFiles) std::remove((scratch_dir() + "/" + name).c_str());
    rmdir(scratch_dir().c_str());
}

const std::string& scratch_dir() {
    static const std::string dir = [] {
        // Memory-backed where there is such a file system: every input
        // writes and reads a few small files.
        char pattern[] = "/dev/shm/fuzz_fastq.XXXXXX";
        char fallback[] = "/tmp/fuzz_fastq.XXXXXX";
        if (access("/dev/shm", W_OK) == 0 && mkdtemp(pattern) != nullptr) return std::string(pattern);
        const char* made = mkdtemp(fallback);
        FUZZ_CHECK(made != nullptr);
        return std::string(made);
    }();
    static const bool cleanup = std::atexit(remove_scratch) == 0;
    (void)cleanup;
    return dir;
}

std::string scratch(const char* name) { return scratch_dir() + "/" + name; }

void write_plain(const std::string& path, const uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(std::fclose(f) == 0);
}

void write_gzip(const std::string& path, const uint8_t* data, std::size_t size) {
    gzFile f = gzopen(path.c_str(), "wb1");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(size == 0 || gzwrite(f, data, static_cast<unsigned>(size)) == static_cast<int>(size));
    FUZZ_CHECK(gzclose(f) == Z_OK);
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool same(const fastq::Record& a, const fastq::Record& b) {
    return a.header == b.header && a.bases == b.bases && a.plus == b.plus && a.quality == b.quality;
}

const korvanix::Demultiplexer& demultiplexer() {
    static const std::unique_ptr<korvanix::Demultiplexer> demux = [] {
        fuzz::start_r();
        return create_distance_func("seqlev", 1, 1)->demultiplexer(
            {"ACGTAC", "TTGGCC", "GATTAC", "CCCCAA"});
    }();
    return *demux;
}

// The records of `path` (up to kMaxRecords) through zlib; false when the
// reader stops with an error.
bool read_with_zlib(const std::string& path, std::vector<fastq::Record>& records) {
    fastq::InputOptions options;
    options.inflater = fastq::Inflater::zlib;
    try {
        fastq::Reader reader(path, options);
        fastq::Record record;
        while (records.size() < kMaxRecords && reader.next(record)) records.push_back(record);
    } catch (const fastq::Error& e) {
        FUZZ_CHECK(std::string(e.what()).find(scratch_dir()) == 0);
        return false;
    }
    return true;
}

// The records both inflaters handed out before either stopped agree; where
// neither found damage, they are the same records. (Which damage each
// finds may differ: the two accept slightly different sets of bad Huffman
// tables.)
void compare_inflaters(const std::string& input, const std::vector<fastq::Record>& records,
                       bool complete) {
    std::vector<fastq::Record> zlib_records;
    const bool zlib_complete = read_with_zlib(input, zlib_records);
    const std::size_t common = std::min(records.size(), zlib_records.size());
    for (std::size_t i = 0; i < common; ++i) FUZZ_CHECK(same(records[i], zlib_records[i]));
    if (complete && zlib_complete) FUZZ_CHECK(records.size() == zlib_records.size());
}

void run(const std::string& input) {
    const std::vector<std::string> temporary = {scratch("out1.part"), scratch("out2.part")};
    const std::vector<std::string> final_names = {scratch("out1.fastq.gz"), scratch("out2.fastq.gz")};
    for (const std::string& name : final_names) std::remove(name.c_str());
    std::vector<fastq::Record> records;
    bool complete = false;
    try {
        fastq::Reader reader(input);
        fastq::OutputOptions options;
        options.max_open = 1;
        options.memory = 1 << 16;
        fastq::BgzfOutputs writer(temporary, options);
        fastq::Record record;
        while (records.size() < kMaxRecords && reader.next(record)) {
            FUZZ_CHECK(!record.header.empty() && record.header[0] == '@');
            FUZZ_CHECK(!record.plus.empty() && record.plus[0] == '+');
            FUZZ_CHECK(record.quality.size() == record.bases.size());
            FUZZ_CHECK(reader.records() == records.size() + 1);
            writer.write(records.size() % 2, record);
            records.push_back(record);
        }
        writer.close();
        complete = true;
    } catch (const fastq::Error& e) {
        FUZZ_CHECK(std::string(e.what()).find(scratch_dir()) == 0);
    }
    compare_inflaters(input, records, complete);
    if (!complete) {
        for (std::size_t o = 0; o < 2; ++o) {
            std::remove(temporary[o].c_str());
            FUZZ_CHECK(!exists(final_names[o]));
        }
        return;
    }
    for (std::size_t o = 0; o < 2; ++o)
        FUZZ_CHECK(std::rename(temporary[o].c_str(), final_names[o].c_str()) == 0);

    std::vector<std::string> windows;
    for (const fastq::Record& r : records) windows.push_back(r.bases.substr(0, 8));
    std::vector<korvanix::Assignment> found(windows.size());
    korvanix::NoInterrupt none;
    demultiplexer().assign(windows, 0, windows.size(), found.data(), none);
    for (const korvanix::Assignment& a : found) {
        FUZZ_CHECK(a.barcode == korvanix::kNoBarcode || a.barcode < 4);
        FUZZ_CHECK(a.distance <= a.runner_up);
    }

    for (std::size_t o = 0; o < 2; ++o) {
        fastq::Reader again(final_names[o]);
        fastq::Record record;
        for (std::size_t i = o; i < records.size(); i += 2) {
            FUZZ_CHECK(again.next(record));
            // Only a carriage return that ended a line is gone; the rest is kept.
            FUZZ_CHECK(same(record, records[i]));
        }
        FUZZ_CHECK(!again.next(record));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string plain = scratch("in.fastq");
    const std::string gzipped = scratch("in.fastq.gz");
    write_plain(plain, data, size);
    run(plain);
    write_gzip(gzipped, data, size);
    run(gzipped);
    // A gzip stream cut short anywhere is an error or a shorter valid run.
    std::FILE* f = std::fopen(gzipped.c_str(), "rb");
    FUZZ_CHECK(f != nullptr);
    std::vector<uint8_t> bytes(1 << 16);
    std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (n > 20) {
        write_plain(gzipped, bytes.data(), n / 2 + 10);
        run(gzipped);
    }
    return 0;
}
