// Native entries for the tests and benchmarks of the FASTQ reader and
// writer on their own.

#include <Rcpp.h>

#include <cmath>
#include <string>
#include <vector>

#include "fastq/bgzf_outputs.h"
#include "fastq/reader.h"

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
