// The FASTQ reader on its own, for the tests and the benchmarks: reads a
// whole file and counts its records, optionally keeping them.
#include <Rcpp.h>

#include <string>

#include "fastq_io.h"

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
