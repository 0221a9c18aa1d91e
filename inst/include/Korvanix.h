// Korvanix: DNA barcode distances, barcode-set design and demultiplexing.
// The one header a native client includes; link against the package's shared
// object (Korvanix::LdFlags() gives the flags, and sourceCpp finds them
// through // [[Rcpp::depends(Korvanix)]]).
#ifndef KORVANIX_H
#define KORVANIX_H

#include "Korvanix/Sequence.h"
#include "Korvanix/Distance.h"
#include "Korvanix/HammingDistance.h"
#include "Korvanix/LevenshteinDistance.h"
#include "Korvanix/SequenceLevenshteinDistance.h"
#include "Korvanix/PhaseshiftDist.h"
#include "Korvanix/CacheDistance.h"
#include "Korvanix/BarcodeSetIndex.h"

#endif
