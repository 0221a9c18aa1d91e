/*
 * Opens the sample writers on one shared compression pool, closes them together, and destroys the
 * pool through its deleter.
 */
#include "fastq_output.h"

#include <htslib/thread_pool.h>

namespace fastq {

void SampleOutputs::PoolDeleter::operator()(hts_tpool* pool) const { hts_tpool_destroy(pool); }

SampleOutputs::SampleOutputs(const std::vector<std::string>& out_paths,
                             const std::vector<std::string>& mate_paths, int level,
                             int threads) {
    // With one thread pool_ stays null, and the writers are given that null pointer instead of a
    // pool.
    if (threads > 1) {
        pool_.reset(hts_tpool_init(threads));
        if (!pool_) throw Error("cannot start compression threads");
    }
    for (const std::string& path : out_paths)
        out_.emplace_back(new Writer(path, level, pool_.get()));
    for (const std::string& path : mate_paths)
        mates_out_.emplace_back(new Writer(path, level, pool_.get()));
}

void SampleOutputs::close() {
    for (auto& w : out_) w->close();
    for (auto& w : mates_out_) w->close();
}

}  // namespace fastq
