// How sure an assignment is: the posterior probability of each barcode
// given a read window and its base qualities.
//
// The model of a read of barcode b: every base is read wrong with the error
// probability of its Phred quality (Phred+33, at most 3/4: a base read at
// chance tells nothing), a wrong base is any of the other three alike, and
// under the edit metrics each barcode position is followed by an inserted
// base (any of four) or deleted with probability `indel_rate` each.
// A window of no barcode is a random sequence, each base one of four.
//
// Every likelihood is kept relative to that random sequence, in natural log:
// log P(window | b) - log P(window | random). Dividing each read base's
// emission by 1/4 leaves all ratios as they are and keeps the numbers near
// 1, and the tables rescale by powers of two, so long windows neither
// underflow nor lose precision.
//
// - Hamming: the window has the barcode's length and the likelihood is the
//   exact product over its bases.
// - Levenshtein: the sum over every alignment of the whole barcode to the
//   whole window (the forward algorithm of a pair model).
// - Sequence-Levenshtein: the sum over every alignment of the whole barcode
//   to a beginning of the window, the rest of the window being template
//   (random bases), and over every alignment of a beginning of the barcode
//   to the whole window (a window that ends inside the barcode).
//
// Summing over alignments, not taking the best one: the posterior compares
// the probability of the read under each barcode, and that is the sum over
// every way the barcode could have produced it. The best alignment alone
// would rate a barcode that explains the read in many ways (an indel
// anywhere in a run of one base) below what it is, and so favour barcodes
// for how few alignments they have rather than for how well they fit.
//
// R-free: the FASTQ run and demultiplex() both use it, on any thread.
#ifndef KORVANIXTOOLS_FASTQ_POSTERIOR_H
#define KORVANIXTOOLS_FASTQ_POSTERIOR_H

#include <cstddef>
#include <string>
#include <vector>

namespace posterior {

enum class Model { kHamming = 0, kLevenshtein = 1, kSequenceLevenshtein = 2 };

// The prior of "no barcode" (a random window, or a pair with one), and,
// for two indexes, of a pair of known barcodes that is no sample (index
// hopping), spread evenly over the hypotheses of each kind. The samples
// share the rest evenly.
constexpr double kRandomPrior = 0.01;
constexpr double kHopPrior = 0.01;

// The error probability of a Phred+33 quality character: 10^(-Q/10), at
// most 3/4. Characters below '!' count as Q0, above '~' as Q93.
double error_probability(char quality);

// The log-likelihood ratios of one window under every barcode of a set.
// Const: any number of threads may measure at once, each with its own
// Scratch.
class Likelihood {
public:
    struct Scratch {
        std::vector<double> a, b;
    };

    // `barcodes` in upper case, at least one (of one length under Hamming);
    // indel_rate in [0, 1/2). With `cut` (Levenshtein over a set of several
    // lengths, whose windows are laid out for the longest barcode) each
    // barcode meets only the window's first bases that it covers, the rest
    // being template: the likelihood of the whole window relative to a
    // random one, as each length's distance measures only those bases.
    Likelihood(std::vector<std::string> barcodes, Model model, double indel_rate,
               bool cut = false);

    // log P(window | barcode) - log P(window | random) for every barcode,
    // into `out`; `quality` has the window's length. Under Hamming a window
    // of another length than the barcodes has no likelihood (-infinity).
    void measure(const std::string& window, const std::string& quality, Scratch& scratch,
                 std::vector<double>& out) const;

    std::size_t size() const { return barcodes_.size(); }

private:
    // The window's first `width` bases.
    double forward(const std::string& barcode, const std::string& window,
                   const std::string& quality, std::size_t width, Scratch& scratch) const;

    std::vector<std::string> barcodes_;
    Model model_;
    double indel_;
    bool cut_;
    // By quality character: the emission of a match and of a mismatch,
    // relative to 1/4, and their logs.
    double match_[128], mismatch_[128], log_match_[128], log_mismatch_[128];
};

// The most probable sample and its posterior probability.
struct Call {
    std::size_t best;
    double confidence;
};

// One barcode read: the barcodes share 1 - kRandomPrior, the random window
// has kRandomPrior. `log_ratio` from Likelihood::measure, not empty; the
// earliest of equally probable barcodes is best.
Call single(const std::vector<double>& log_ratio);

// Two barcode reads, with the likelihood of a pair the product of its two
// reads' likelihoods. Sample s is the pair (first[s], second[s]); the pairs
// are distinct. Hypotheses: the samples (sharing 1 - kHopPrior -
// kRandomPrior), every other pair of known barcodes (kHopPrior), and every
// pair with no barcode in one read or both (kRandomPrior). `best` indexes the
// samples.
Call dual(const std::vector<double>& log_ratio, const std::vector<double>& log_ratio2,
          const std::vector<std::size_t>& first, const std::vector<std::size_t>& second);

}  // namespace posterior

#endif
