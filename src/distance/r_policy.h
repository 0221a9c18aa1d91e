// How the metric classes, which run on R's thread, map the core's policies
// onto R: interrupts poll R's Ctrl-C flag, and the core's own errors become R
// errors with the same message.
#ifndef KORVANIX_DISTANCE_R_POLICY_H
#define KORVANIX_DISTANCE_R_POLICY_H

#include <Rcpp.h>

#include <Korvanix/Demultiplexer.h>

namespace korvanix {

// Rcpp::checkUserInterrupt unwinds as Rcpp's interrupt exception, which the
// Rcpp entry point of the caller turns back into an R interrupt; every C++
// object on the way is released by its destructor.
class RInterrupt final : public Interrupt {
public:
    void poll() override { Rcpp::checkUserInterrupt(); }
};

// Runs f(); a korvanix::Error it throws is raised again through Rcpp::stop.
template <class F>
auto with_r_errors(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Error& e) {
        Rcpp::stop(e.what());
    }
}

}  // namespace korvanix

#endif
