// The outputs of a FASTQ run: one file per sample, then undetermined, for
// read 1 and, with mates, as many for read 2, all written together by one
// fastq::BgzfOutputs (shared compression threads, a bounded number of open
// files and of bytes held). The files are created under the names R gives
// (temporary ones); renaming them is R's.
#ifndef KORVANIXTOOLS_FASTQ_SAMPLE_OUTPUTS_H
#define KORVANIXTOOLS_FASTQ_SAMPLE_OUTPUTS_H

#include <cstddef>
#include <string>
#include <vector>

#include "bgzf_outputs.h"

namespace fastq {

class SampleOutputs {
public:
    // Compression runs on `threads` threads, at deflate level `level`.
    SampleOutputs(const std::vector<std::string>& out_paths,
                  const std::vector<std::string>& mate_paths, int level, int threads);

    bool has_mates() const { return mates_ != 0; }

    // The read (and its mate, where the outputs have mates) to `sample`'s files.
    void write(std::size_t sample, const Record& read, const Record* mate) {
        files_.write(sample, read);
        if (mate) files_.write(mates_ + sample, *mate);
    }

    // Compresses and writes the full blocks so far (once per chunk, or piece
    // of a first chunk: every thread gets a share of its blocks; with several
    // threads, while the run goes on, see BgzfOutputs::flush).
    void flush() { files_.flush(); }

    // Writes the rest and closes every file; throws Error when one did not
    // reach its file.
    void close() { files_.close(); }

private:
    std::size_t mates_;  // the first mate output, or 0 without mates
    BgzfOutputs files_;  // read 1's outputs, then the mates'
};

}  // namespace fastq

#endif
