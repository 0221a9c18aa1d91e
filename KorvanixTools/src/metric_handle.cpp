// Metric objects: making them, reading them back, and what print shows.
#include "metric_handle.h"

#include <Rcpp.h>

#include <memory>
#include <string>

namespace {

// Tag of the external pointers made here, so that a foreign pointer put into
// the list is refused instead of read as ours.
SEXP handle_tag() { return Rf_install("korvanix_metric_handle"); }

void release_handle(SEXP pointer) {
    auto* handle = static_cast<boost::shared_ptr<Distance>*>(R_ExternalPtrAddr(pointer));
    if (handle == nullptr) return;
    R_ClearExternalPtr(pointer);
    delete handle;
}

}  // namespace

boost::shared_ptr<Distance> metric_from_sexp(SEXP object) {
    if (!Rf_inherits(object, "korvanix_metric") || TYPEOF(object) != VECSXP)
        Rcpp::stop("expected a metric object of class \"korvanix_metric\" (see korvanix_metric())");
    const Rcpp::List list(object);
    if (!list.containsElementNamed("handle"))
        Rcpp::stop("the metric object has no native handle; make it with korvanix_metric()");
    const SEXP pointer = list["handle"];
    if (TYPEOF(pointer) != EXTPTRSXP || R_ExternalPtrTag(pointer) != handle_tag())
        Rcpp::stop("the metric object has no native handle; make it with korvanix_metric()");
    auto* handle = static_cast<boost::shared_ptr<Distance>*>(R_ExternalPtrAddr(pointer));
    if (handle == nullptr || !*handle)
        Rcpp::stop("the metric object no longer holds its native metric (it was saved and "
                   "loaded again, which native objects do not survive); make a new one with "
                   "korvanix_metric()");
    return *handle;
}

// A new native metric for a checked name and costs, wrapped in the memo when
// `cache` is true; the external pointer that owns it.
// [[Rcpp::export(rng = false)]]
SEXP kt_metric_new(std::string name, double cost_sub, double cost_indel, bool cache) {
    // The costs arrive checked by R: whole numbers from 0 to 4294967295.
    boost::shared_ptr<Distance> metric = create_distance_func(
        name, static_cast<unsigned int>(cost_sub), static_cast<unsigned int>(cost_indel));
    if (cache) metric = boost::shared_ptr<Distance>(new CacheDistance(metric));
    // The handle is owned here until the pointer and its finalizer exist; an
    // allocation failure in R then unwinds as a C++ exception and frees it.
    std::unique_ptr<boost::shared_ptr<Distance>> handle(new boost::shared_ptr<Distance>(metric));
    const SEXP pointer = Rcpp::unwindProtect([&handle] {
        SEXP made = PROTECT(R_MakeExternalPtr(handle.get(), handle_tag(), R_NilValue));
        R_RegisterCFinalizerEx(made, release_handle, TRUE);
        UNPROTECT(1);
        return made;
    });
    handle.release();
    return pointer;
}

// The number of entries in the memo of a cached metric.
// [[Rcpp::export(rng = false)]]
double kt_memo_size(SEXP metric) {
    const boost::shared_ptr<Distance> d = metric_from_sexp(metric);
    const boost::shared_ptr<CacheDistance> cached = boost::dynamic_pointer_cast<CacheDistance>(d);
    if (!cached) Rcpp::stop("the metric is not cached");
    return static_cast<double>(cached->memo_size());
}
