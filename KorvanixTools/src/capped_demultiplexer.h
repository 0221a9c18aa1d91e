// The one place the companion makes a demultiplexer for a distance cap.
#ifndef KORVANIXTOOLS_CAPPED_DEMULTIPLEXER_H
#define KORVANIXTOOLS_CAPPED_DEMULTIPLEXER_H

#include <Korvanix.h>

#include <memory>
#include <string>
#include <vector>

// A demultiplexer of `barcodes` for callers that look at nothing beyond
// max_distance (a double: Inf, or any value from 4294967295 up, is no cap).
// With c = min(floor(max_distance) + 1, start value), every assignment is
// that of the plain demultiplexer P, capped:
//   barcode   = P.barcode   where P.distance <= max_distance, else kNoBarcode;
//   distance  = P.distance  where P.distance <= max_distance, else c;
//   runner_up = min(P.runner_up, c).
// That is the metric's capped demultiplexer, which searches an index where
// that is faster; without a cap it is the plain demultiplexer. Raises what
// demultiplexer() raises for the barcodes.
std::unique_ptr<korvanix::Demultiplexer> make_demultiplexer(
    const boost::shared_ptr<Distance>& metric, const std::vector<std::string>& barcodes,
    double max_distance);

#endif
