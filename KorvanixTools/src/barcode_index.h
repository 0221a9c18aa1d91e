// The native side of an R object of class "korvanix_barcode_index": the
// demultiplexer of one barcode set under one metric and cap, built once and
// shared by every call that uses the object.
#ifndef KORVANIXTOOLS_BARCODE_INDEX_H
#define KORVANIXTOOLS_BARCODE_INDEX_H

#include <Korvanix.h>

#include <memory>

// The demultiplexer held by the external pointer `handle`, as a new share:
// it stays valid for as long as the share is held, whatever R collects
// meanwhile (the share keeps the metric it was made from alive too). A
// handle that is not one of ours, or whose pointer is gone (the object was
// saved and loaded again, or sent to another process), raises an R error
// (as a C++ exception).
std::shared_ptr<const korvanix::Demultiplexer> index_from_sexp(SEXP handle);

#endif
