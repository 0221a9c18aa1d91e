/*
 * Joins both path lists into one BgzfOutputs, read 1's first, so that a mate's file is found by
 * adding an offset.
 */
#include "sample_outputs.h"

namespace fastq {

namespace {

std::vector<std::string> joined(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> all(a);
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

OutputOptions options(int level, int threads) {
    OutputOptions o;
    o.level = level;
    o.threads = threads;
    return o;
}

}  // namespace

// Three paths of each kind give mates_ 3: sample 1's mate goes to file 4.
SampleOutputs::SampleOutputs(const std::vector<std::string>& out_paths,
                             const std::vector<std::string>& mate_paths, int level, int threads)
    : mates_(mate_paths.empty() ? 0 : out_paths.size()),
      files_(joined(out_paths, mate_paths), options(level, threads)) {}

}  // namespace fastq
