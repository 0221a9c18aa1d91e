// The native metric behind an R object of class "korvanix_metric".
//
// Such an object is a list whose element "handle" is an external pointer to a
// heap-held boost::shared_ptr<Distance>. The pointer owns that one share; its
// finalizer releases it when R collects the object, so the metric (and the
// memo of a cached metric) lives exactly as long as the R object, or longer
// while native code holds a copy of the handle.
#ifndef KORVANIXTOOLS_METRIC_HANDLE_H
#define KORVANIXTOOLS_METRIC_HANDLE_H

#include <Korvanix.h>

// The metric held by `object`, as a new share of its handle. Anything that is
// not a live korvanix_metric raises an R error (as a C++ exception) that says
// what was given: another type, or an object whose pointer is gone because it
// was saved and loaded again.
boost::shared_ptr<Distance> metric_from_sexp(SEXP object);

#endif
