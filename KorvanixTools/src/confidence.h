// The confidence of a FASTQ run with base qualities: for every record, the
// posterior probability (fastq/posterior.h) of its most probable sample
// from the windows of its one or two barcode reads and their qualities; a
// record goes to that sample when the probability reaches min_confidence,
// else to undetermined. The run's distance caps and tie rules give way to
// this choice; its matchers still measure the distances it reports.
#ifndef KORVANIXTOOLS_CONFIDENCE_H
#define KORVANIXTOOLS_CONFIDENCE_H

#include <cstddef>
#include <string>
#include <vector>

#include "fastq/posterior.h"
#include "run/fastq_input.h"

// Bins of the confidence histogram: [0, 0.05), [0.05, 0.1), ... [0.95, 1].
constexpr std::size_t kConfidenceBins = 20;

class RunConfidence {
public:
    // One Likelihood per barcode read. Sample s has barcode first[s] of the
    // first read and, with two reads, second[s] of the second.
    RunConfidence(std::vector<posterior::Likelihood> reads, std::vector<std::size_t> first,
                  std::vector<std::size_t> second, double min_confidence);

    // Decides records [0, records): record i's window of read r is
    // windows[r][slots[r][i]] (fastq::kUnmeasured: none, and the record is
    // undetermined), its qualities qualities[r][slots[r][i]].
    void decide(std::size_t records, const std::vector<std::string>* windows,
                const std::vector<std::string>* qualities, const std::vector<std::size_t>* slots,
                int threads);

    // The sample of record i, or fastq::kNoMatch below min_confidence.
    std::size_t sample(std::size_t i) const { return sample_[i]; }
    // The barcode of read r of the sample record i went to.
    std::size_t barcode(std::size_t r, std::size_t i) const {
        return r == 0 ? first_[sample_[i]] : second_[sample_[i]];
    }
    // Records per bin of their best sample's confidence, over every record
    // decided so far that had its windows.
    const std::vector<double>& histogram() const { return histogram_; }

private:
    void decide_range(std::size_t begin, std::size_t end, const std::vector<std::string>* windows,
                      const std::vector<std::string>* qualities,
                      const std::vector<std::size_t>* slots);

    std::vector<posterior::Likelihood> reads_;
    std::vector<std::size_t> first_, second_;
    std::vector<std::size_t> sample_of_barcode_;  // one read: the sample of each barcode
    double min_confidence_;
    std::vector<std::size_t> sample_;
    std::vector<double> confidence_;  // per record; negative without windows
    std::vector<double> histogram_;
};

// The qualities of the barcode windows of a run without read structures,
// taken where fastq::barcode_windows took the bases.
void quality_windows(const fastq::Chunk& c, bool from_index, const fastq::WindowLayout& layout,
                     const std::vector<std::string>& windows,
                     const std::vector<std::size_t>& slot, std::vector<std::string>& out);

#endif
