// Posterior probabilities of assignments from base qualities: the decision
// of a FASTQ run (confidence.h) and the entry of demultiplex().
#include "confidence.h"

#include <Rcpp.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "letters.h"
#include "run/fastq_dual.h"

namespace {

// Runs work(begin, end) over [0, n) on `threads` threads (this one among
// them); the first error is rethrown here once all have stopped.
template <typename Work>
void in_parallel(std::size_t n, int threads, Work work) {
    // Gives at most one part per 256 items, so small inputs don't pay for threads: 1000 items on 8
    // threads make min(8, 1000 / 256 + 1) = 4 parts. With n or threads at 0 there is still one
    // part, which the calling thread runs.
    const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads, n / 256 + 1));
    std::vector<std::thread> workers;
    // One slot per part, so workers record failures without a lock. An exception that left a
    // thread's function would end the process.
    std::vector<std::exception_ptr> errors(parts);
    auto part = [&](std::size_t p) {
        try {
            // Neighbouring parts share their bound, so the ranges cover [0, n) without gap or
            // overlap: 1000 items in 3 parts give 0-333, 333-666 and 666-1000.
            work(n * p / parts, n * (p + 1) / parts);
        } catch (...) {
            errors[p] = std::current_exception();
        }
    };
    for (std::size_t p = 1; p < parts; ++p) workers.emplace_back(part, p);
    part(0);
    // All workers must be joined before anything is rethrown: they refer to locals of this call,
    // and destroying a joinable std::thread terminates the process.
    for (std::thread& w : workers) w.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace

// Needs at least one Likelihood. The size is read from reads_, not from the moved-from parameter,
// which works because reads_ is declared before sample_of_barcode_ in the class.
RunConfidence::RunConfidence(std::vector<posterior::Likelihood> reads,
                             std::vector<std::size_t> first, std::vector<std::size_t> second,
                             double min_confidence)
    : reads_(std::move(reads)),
      first_(std::move(first)),
      second_(std::move(second)),
      sample_of_barcode_(reads_[0].size(), fastq::kNoMatch),
      min_confidence_(min_confidence),
      histogram_(kConfidenceBins, 0.0) {
    // Inverts first_: with three barcodes and first = {2, 0}, the map becomes {1, kNoMatch, 0}, so
    // barcode 1 leads to no sample.
    for (std::size_t s = 0; s < first_.size(); ++s) sample_of_barcode_[first_[s]] = s;
}

void RunConfidence::decide(std::size_t records, const std::vector<std::string>* windows,
                           const std::vector<std::string>* qualities,
                           const std::vector<std::size_t>* slots, int threads) {
    sample_.assign(records, fastq::kNoMatch);
    // Records that decide_range skips keep -1, which tells "no windows" apart from a confidence of
    // 0.
    confidence_.assign(records, -1.0);
    in_parallel(records, threads, [&](std::size_t begin, std::size_t end) {
        decide_range(begin, end, windows, qualities, slots);
    });
    // Counted after the threads have joined, so the shared bins need no lock. Unlike sample_ and
    // confidence_, the histogram is not reset and adds up over calls.
    for (double c : confidence_) {
        if (c < 0) continue;
        // A confidence of 0.37 falls in bin 7 (0.37 * 20 = 7.4). Exactly 1 would give 20, one past
        // the end, so it is held to bin 19.
        histogram_[std::min(static_cast<std::size_t>(c * kConfidenceBins), kConfidenceBins - 1)] += 1;
    }
}

// Runs on several threads at once: each call writes only elements begin to end - 1 of sample_ and
// confidence_, and has its own scratch space and ratios.
void RunConfidence::decide_range(std::size_t begin, std::size_t end,
                                 const std::vector<std::string>* windows,
                                 const std::vector<std::string>* qualities,
                                 const std::vector<std::size_t>* slots) {
    posterior::Likelihood::Scratch scratch;
    std::vector<double> ratio[2];
    for (std::size_t i = begin; i < end; ++i) {
        bool measured = true;
        for (std::size_t r = 0; r < reads_.size(); ++r) {
            const std::size_t slot = slots[r][i];
            // One missing window is enough to leave the whole record undecided, even when the
            // other read was measured.
            if (slot == fastq::kUnmeasured) {
                measured = false;
                break;
            }
            reads_[r].measure(windows[r][slot], qualities[r][slot], scratch, ratio[r]);
        }
        if (!measured) continue;
        std::size_t sample;
        posterior::Call call;
        // With one read, call.best is a barcode and must be mapped to its sample; with two, it is
        // already used as the sample.
        if (reads_.size() == 1) {
            call = posterior::single(ratio[0]);
            sample = sample_of_barcode_[call.best];
        } else {
            call = posterior::dual(ratio[0], ratio[1], first_, second_);
            sample = call.best;
        }
        // A best barcode that belongs to no sample counts as confidence 0, so the record still
        // enters the histogram, in its first bin.
        confidence_[i] = sample == fastq::kNoMatch ? 0.0 : call.confidence;
        if (sample != fastq::kNoMatch && call.confidence >= min_confidence_) sample_[i] = sample;
    }
}

void quality_windows(const fastq::Chunk& c, bool from_index, const fastq::WindowLayout& layout,
                     const std::vector<std::string>& windows,
                     const std::vector<std::size_t>& slot, std::vector<std::string>& out) {
    out.resize(windows.size());
    for (std::size_t i = 0; i < c.size; ++i) {
        if (slot[i] == fastq::kUnmeasured) continue;
        const std::string& quality = from_index ? c.index[i].quality : c.reads[i].quality;
        // The length comes from the window already cut, so a window shortened at the end of its
        // read gets equally few qualities. An index read is taken from its first base.
        out[slot[i]] = quality.substr(from_index ? 0 : layout.barcode_start, windows[slot[i]].size());
    }
}

// The most probable barcode of every read (1-based) and its posterior
// probability, from the reads' Phred+33 qualities (checked by R: one string
// per read, of its length). model: 0 Hamming, 1 Levenshtein, 2
// Sequence-Levenshtein.
// [[Rcpp::export(rng = false)]]
Rcpp::List kt_confidence(std::vector<std::string> barcodes, std::vector<std::string> reads,
                         std::vector<std::string> qualities, int model, double indel_rate,
                         int threads) {
    for (std::string& b : barcodes) upper_letters(b);
    const posterior::Likelihood likelihood(std::move(barcodes), static_cast<posterior::Model>(model),
                                           indel_rate);
    const std::size_t n = reads.size();
    Rcpp::IntegerVector best(n);
    Rcpp::NumericVector confidence(n);
    // Workers write to plain vectors, and the R vectors are filled afterwards on R's own thread.
    std::vector<int> best_of(n);
    std::vector<double> confidence_of(n);
    // Blocks of reads between checks for Ctrl-C.
    const std::size_t block = 1 << 14;
    for (std::size_t from = 0; from < n; from += block) {
        const std::size_t to = std::min(n, from + block);
        // in_parallel counts from 0 within the block, hence the added `from` below. A full block
        // of 16384 reads uses at most 16384 / 256 + 1 = 65 threads.
        in_parallel(to - from, threads, [&](std::size_t begin, std::size_t end) {
            posterior::Likelihood::Scratch scratch;
            std::vector<double> ratio;
            for (std::size_t i = from + begin; i < from + end; ++i) {
                upper_letters(reads[i]);
                likelihood.measure(reads[i], qualities[i], scratch, ratio);
                const posterior::Call call = posterior::single(ratio);
                best_of[i] = static_cast<int>(call.best) + 1;
                confidence_of[i] = call.confidence;
            }
        });
        // Checked between blocks, when no worker is running, because an interrupt leaves this
        // function by an exception.
        Rcpp::checkUserInterrupt();
    }
    std::copy(best_of.begin(), best_of.end(), best.begin());
    std::copy(confidence_of.begin(), confidence_of.end(), confidence.begin());
    return Rcpp::List::create(Rcpp::_["best"] = best, Rcpp::_["confidence"] = confidence);
}
