// The outputs of a FASTQ run: one writer per sample, then undetermined, for
// read 1 and, with mates, as many for read 2, all compressing on one pool
// of threads. The files are created under the names R gives (temporary
// ones); renaming them is R's.
#ifndef KORVANIXTOOLS_FASTQ_OUTPUT_H
#define KORVANIXTOOLS_FASTQ_OUTPUT_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "fastq_io.h"

namespace fastq {

class SampleOutputs {
public:
    // Creates every file; with more than one thread, compression runs on a
    // pool of `threads`.
    SampleOutputs(const std::vector<std::string>& out_paths,
                  const std::vector<std::string>& mate_paths, int level, int threads);

    bool has_mates() const { return !mates_out_.empty(); }

    // The read (and its mate, where the outputs have mates) to `sample`'s files.
    void write(std::size_t sample, const Record& read, const Record* mate) {
        out_[sample]->write(read);
        if (mate) mates_out_[sample]->write(*mate);
    }

    // Flushes and closes every file; throws Error when one did not reach its file.
    void close();

private:
    struct PoolDeleter {
        void operator()(hts_tpool* pool) const;
    };

    // Writers hand their last blocks to the pool while closing, so they are
    // declared after it and go first, also when the constructor fails.
    std::unique_ptr<hts_tpool, PoolDeleter> pool_;
    std::vector<std::unique_ptr<Writer>> out_, mates_out_;
};

}  // namespace fastq

#endif
