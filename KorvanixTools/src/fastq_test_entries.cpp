// Native entries for the tests and benchmarks of the FASTQ reader, writer
// and matcher on their own.

#include <Rcpp.h>

#include <cmath>
#include <string>
#include <vector>

#include "fastq/bgzf_outputs.h"
#include "fastq/reader.h"
#include "metric_handle.h"
#include "run/fastq_dual.h"

// The FASTQ reader on its own, for the tests and the benchmarks: reads a
// whole file and counts its records, optionally keeping them.
// [[Rcpp::export(rng = false)]]
Rcpp::List fastq_input_read(std::string path, int threads, bool zlib, bool keep) {
    fastq::InputOptions options;
    options.threads = threads;
    options.inflater = zlib ? fastq::Inflater::zlib : fastq::Inflater::fastest;
    fastq::Reader reader(path, options);
    fastq::Record record;
    std::vector<std::string> header, bases, plus, quality;
    while (reader.next(record)) {
        if (keep) {
            header.push_back(record.header);
            bases.push_back(record.bases);
            plus.push_back(record.plus);
            quality.push_back(record.quality);
        }
        if ((reader.records() & 65535) == 0) Rcpp::checkUserInterrupt();
    }
    return Rcpp::List::create(
        Rcpp::_["records"] = static_cast<double>(reader.records()),
        Rcpp::_["offset"] = static_cast<double>(reader.file_offset()),
        Rcpp::_["decoder"] = std::string(reader.decoder()),
        Rcpp::_["header"] = header, Rcpp::_["bases"] = bases, Rcpp::_["plus"] = plus,
        Rcpp::_["quality"] = quality);
}

// The per-sample output files driven from R by the tests: records go to the
// outputs they name, with every option of the writer exposed, so that the
// tests reach descriptor limits, memory budgets and flush points directly.
namespace {

std::size_t size_argument(double value, const char* name) {
    if (!(value >= 0) || !std::isfinite(value) || value != std::floor(value))
        Rcpp::stop(std::string("`") + name + "` must be a whole number of at least 0");
    return static_cast<std::size_t>(value);
}

}  // namespace

// Writes record i to output[i] (from 1) of `paths`, calls flush() after
// every `flush_every` records (0: never) and closes the outputs. A
// `max_open` or `memory` of 0 keeps the writer's default.
// [[Rcpp::export(rng = false)]]
void fastq_outputs_write(std::vector<std::string> paths, Rcpp::IntegerVector output,
                         std::vector<std::string> header, std::vector<std::string> bases,
                         std::vector<std::string> plus, std::vector<std::string> quality,
                         int threads, double max_open, double memory, double flush_every) {
    const std::size_t n = static_cast<std::size_t>(output.size());
    if (header.size() != n || bases.size() != n || plus.size() != n || quality.size() != n)
        Rcpp::stop("`output`, `header`, `bases`, `plus` and `quality` must have one element per record");
    fastq::OutputOptions options;
    options.threads = threads;
    options.max_open = size_argument(max_open, "max_open");
    if (size_argument(memory, "memory") != 0) options.memory = size_argument(memory, "memory");
    const std::size_t every = size_argument(flush_every, "flush_every");
    fastq::BgzfOutputs outputs(paths, options);
    fastq::Record record;
    for (std::size_t i = 0; i < n; ++i) {
        if (output[i] == NA_INTEGER || output[i] < 1 || static_cast<std::size_t>(output[i]) > paths.size())
            Rcpp::stop("`output`: record " + std::to_string(i + 1) + " names no output");
        record.header = header[i];
        record.bases = bases[i];
        record.plus = plus[i];
        record.quality = quality[i];
        outputs.write(static_cast<std::size_t>(output[i] - 1), record);
        if (every != 0 && (i + 1) % every == 0) outputs.flush();
    }
    outputs.close();
}

// The matcher of a FASTQ run on its own: the chosen barcode (from 1, NA for
// none) and distance of every window, with or without the lookup of windows
// that are a barcode, so that the tests compare the two.
// [[Rcpp::export(rng = false)]]
Rcpp::List fastq_match_windows(SEXP metric, std::vector<std::string> barcodes,
                               std::vector<std::string> windows, double max_distance,
                               bool ambiguous_first, bool break_ties, bool prefix_exact,
                               bool exact_hits, int threads) {
    Rcpp::List m(metric);
    fastq::MatchRules rules{max_distance, ambiguous_first, break_ties,
                            static_cast<uint64_t>(Rcpp::as<double>(m["cost_sub"])),
                            static_cast<uint64_t>(Rcpp::as<double>(m["cost_indel"])),
                            prefix_exact, exact_hits};
    fastq::Matcher matcher(metric_from_sexp(metric), barcodes, rules);
    matcher.match(windows, threads);
    Rcpp::IntegerVector chosen(windows.size());
    Rcpp::NumericVector distance(windows.size());
    for (std::size_t s = 0; s < windows.size(); ++s) {
        const std::size_t c = matcher.chosen(s);
        chosen[s] = c == fastq::kNoMatch ? NA_INTEGER : static_cast<int>(c + 1);
        distance[s] = c == fastq::kNoMatch ? NA_REAL : matcher.distance(s);
    }
    return Rcpp::List::create(Rcpp::_["chosen"] = chosen, Rcpp::_["distance"] = distance);
}
