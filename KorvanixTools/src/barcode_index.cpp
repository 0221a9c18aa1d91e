// Barcode indexes: building one, telling whether its pointer is alive, and
// the bytes its build took.
#include "barcode_index.h"

#include <Rcpp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#include <malloc.h>
#define KORVANIXTOOLS_HEAP_IN_USE 1
#endif

#include "capped_demultiplexer.h"
#include "metric_handle.h"
#include "texts.h"

namespace {

// What the external pointer owns.
struct BarcodeIndex {
    std::shared_ptr<const korvanix::Demultiplexer> demux;
};

// Tag of the pointers made here, so that a foreign pointer is refused.
SEXP index_tag() { return Rf_install("korvanix_barcode_index"); }

void release_index(SEXP pointer) {
    auto* index = static_cast<BarcodeIndex*>(R_ExternalPtrAddr(pointer));
    if (index == nullptr) return;
    R_ClearExternalPtr(pointer);
    delete index;
}

BarcodeIndex* live_index(SEXP handle) {
    if (TYPEOF(handle) != EXTPTRSXP || R_ExternalPtrTag(handle) != index_tag())
        Rcpp::stop("`barcodes`: the barcode index has no native handle; make it with "
                   "barcode_index()");
    return static_cast<BarcodeIndex*>(R_ExternalPtrAddr(handle));
}

#ifdef KORVANIXTOOLS_HEAP_IN_USE
// Bytes of the main heap in use, small blocks and mapped ones. The build
// runs on R's thread, which allocates from the main arena, and nothing else
// allocates there meanwhile (the library starts no threads).
double heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}
#endif

// Without a heap count: the demultiplexer's own copy of the barcodes.
double estimated_bytes(const std::vector<std::string>& texts) {
    double bytes = 0;
    for (const std::string& t : texts)
        bytes += static_cast<double>(sizeof(std::string)) +
                 (t.size() < sizeof(std::string) ? 0.0 : static_cast<double>(t.size() + 1));
    return bytes;
}

}  // namespace

std::shared_ptr<const korvanix::Demultiplexer> index_from_sexp(SEXP handle) {
    BarcodeIndex* index = live_index(handle);
    if (index == nullptr)
        Rcpp::stop("`barcodes`: the barcode index lost its native demultiplexer (saved and "
                   "loaded again, or sent to another process)");
    return index->demux;
}

// A new index of checked barcodes under `metric` and `max_distance`:
// list(handle, the external pointer that owns it; bytes, what the build
// took; measured, whether that is a count of the heap or an estimate).
// [[Rcpp::export(rng = false)]]
Rcpp::List kt_index_new(SEXP metric, SEXP barcodes, double max_distance) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    const std::vector<std::string> texts = texts_from_sexp(barcodes);
    double bytes = 0;
#ifdef KORVANIXTOOLS_HEAP_IN_USE
    const double before = heap_in_use();
#endif
    std::unique_ptr<korvanix::Demultiplexer> built = make_demultiplexer(d, texts, max_distance);
#ifdef KORVANIXTOOLS_HEAP_IN_USE
    bytes = heap_in_use() - before;
#endif
    const bool measured = bytes > 0;
    if (!measured) bytes = estimated_bytes(texts);
    // The deleter holds a share of the metric, so the metric outlives its
    // demultiplexer wherever the last share of that goes (it deletes the
    // demultiplexer itself should the share fail to be made).
    std::unique_ptr<BarcodeIndex> index(new BarcodeIndex{
        std::shared_ptr<const korvanix::Demultiplexer>(
            built.release(), [d](const korvanix::Demultiplexer* p) { delete p; })});
    const SEXP pointer = Rcpp::unwindProtect([&index] {
        SEXP made = PROTECT(R_MakeExternalPtr(index.get(), index_tag(), R_NilValue));
        R_RegisterCFinalizerEx(made, release_index, TRUE);
        UNPROTECT(1);
        return made;
    });
    index.release();
    Rcpp::RObject handle(pointer);
    return Rcpp::List::create(Rcpp::Named("handle") = handle, Rcpp::Named("bytes") = bytes,
                              Rcpp::Named("measured") = measured);
}

// Whether the index's pointer still holds its demultiplexer.
// [[Rcpp::export(rng = false)]]
bool kt_index_alive(SEXP handle) { return live_index(handle) != nullptr; }
