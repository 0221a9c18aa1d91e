/*
 * Searches each read 1 for its barcode and writes the record to that sample or to undetermined.
 * match() fills hits_ on several threads, and write() then goes through the same chunk in order on
 * the calling thread, so match() has to come first.
 */
#include "run/search_matcher.h"

#include <cmath>

#include "assign_reads.h"
#include "letters.h"

namespace fastq {

namespace {

search::Rule rule_of(const std::string& metric) {
    if (metric == "hamming") return search::Rule::kHamming;
    return metric == "levenshtein" ? search::Rule::kLevenshtein : search::Rule::kSeqLev;
}

search::SetOptions options_from(const Rcpp::List& spec) {
    search::SetOptions o;
    o.rule = rule_of(Rcpp::as<std::string>(spec["metric"]));
    o.costs.sub = static_cast<uint64_t>(Rcpp::as<double>(spec["cost_sub"]));
    o.costs.indel = static_cast<uint64_t>(Rcpp::as<double>(spec["cost_indel"]));
    o.left = Rcpp::as<std::string>(spec["left"]);
    o.right = Rcpp::as<std::string>(spec["right"]);
    // Positions 1 to 20 become 0 to 19. The subtraction is done on doubles before the cast, so
    // both values must be at least 1.
    o.window.first = static_cast<std::size_t>(Rcpp::as<double>(spec["first"]) - 1);
    o.window.last = static_cast<std::size_t>(Rcpp::as<double>(spec["last"]) - 1);
    o.both_strands = Rcpp::as<bool>(spec["both"]);
    const double flank_max = Rcpp::as<double>(spec["flank_max"]);
    // Converting an infinite double to an integer is undefined, hence the test before the cast.
    o.flank_max = std::isfinite(flank_max) ? static_cast<uint64_t>(flank_max) : search::kNone;
    return o;
}

constexpr std::size_t kPollEvery = 256;

}  // namespace

SearchMatcher::SearchMatcher(const Rcpp::List& spec)
    : options_(options_from(spec)),
      searcher_(Rcpp::as<std::vector<std::string>>(spec["barcodes"]), options_),
      max_distance_(Rcpp::as<double>(spec["max_distance"])),
      ambiguous_first_(Rcpp::as<bool>(spec["ambiguous_first"])),
      trim_(Rcpp::as<bool>(spec["trim"])) {}

void SearchMatcher::match(const Chunk& c, int threads) {
    // Sized before the threads start; each then writes only the entries of its own range, so no
    // lock is needed.
    hits_.assign(c.size, search::SetHit());
    run_ranges(c.size, threads,
               [&](std::size_t begin, std::size_t end, std::size_t, korvanix::Interrupt& stop) {
                   std::string text;
                   for (std::size_t i = begin; i < end; ++i) {
                       if ((i - begin) % kPollEvery == 0) stop.poll();
                       // A copy is put in upper case because write() still puts out the record
                       // with its letters as read.
                       text = c.reads[i].bases;
                       upper_letters(text);
                       hits_[i] = searcher_.search(text);
                   }
               });
}

std::size_t SearchMatcher::write(const Chunk& c, SampleOutputs& outputs,
                                 std::vector<double>& counts, std::vector<double>& distance_sums) {
    // The last entry of counts is undetermined, so counts holds one more entry than there are
    // barcodes.
    const std::size_t undetermined = counts.size() - 1;
    std::size_t assigned = 0;
    for (std::size_t i = 0; i < c.size; ++i) {
        const search::SetHit& h = hits_[i];
        const bool found = h.barcode != static_cast<std::size_t>(-1);
        // Distances 1 and 1 are a tie, kept only with ambiguous_first_; 1 and 2 are not.
        const bool tied = found && h.runner_up == h.distance;
        const bool kept = found && static_cast<double>(h.distance) <= max_distance_ &&
                          (!tied || ambiguous_first_);
        const std::size_t sample = kept ? h.barcode : undetermined;
        counts[sample] += 1;
        const Record* mate = outputs.has_mates() ? &c.mates[i] : nullptr;
        if (!kept) {
            outputs.write(sample, c.reads[i], mate);
            continue;
        }
        ++assigned;
        distance_sums[sample] += static_cast<double>(h.distance);
        if (!trim_) {
            outputs.write(sample, c.reads[i], mate);
            continue;
        }
        // The flanks and what lies before them go: on the reverse strand
        // that is the read's end, and the read keeps its orientation.
        const Record& r = c.reads[i];
        // In a read of 50 bases with a hit from 10 to 22, the forward strand keeps the 28 bases
        // from 22 on, the reverse strand the first 10. A hit that reaches the end in question
        // leaves an empty read, which is still written.
        const std::size_t from = h.reverse ? 0 : h.end;
        const std::size_t length = h.reverse ? h.start : r.bases.size() - h.end;
        trimmed_.header = r.header;
        trimmed_.plus = r.plus;
        trimmed_.bases.assign(r.bases, from, length);
        // The same range as for the bases, so that each base keeps its quality.
        trimmed_.quality.assign(r.quality, from, length);
        outputs.write(sample, trimmed_, mate);
    }
    return assigned;
}

}  // namespace fastq
