// The demultiplexer of a FASTQ run.
#ifndef KORVANIXTOOLS_FASTQ_DEMULTIPLEXER_H
#define KORVANIXTOOLS_FASTQ_DEMULTIPLEXER_H

#include <Rcpp.h>

#include <memory>
#include <string>
#include <vector>

#include <Korvanix/Demultiplexer.h>

// A demultiplexer for `barcodes` under the metric object `metric`; its
// assign may be called from several threads at once.
std::unique_ptr<korvanix::Demultiplexer> fastq_demultiplexer(SEXP metric,
                                                             const std::vector<std::string>& barcodes);

#endif
