// The .Call entry point called from the embedded R as R code calls it, with
// the arguments whose conversion makes R raise an error or a warning: vectors
// of more than 2^31 - 1 elements and complex costs under warning handlers.
// Each must come back as the expected R value or condition. Under the
// sanitizer build this also runs the conversions instrumented.
#include <RInside.h>
#include <gtest/gtest.h>

#include <string>

extern "C" SEXP _Korvanix_distance(SEXP, SEXP, SEXP, SEXP, SEXP);

namespace {

// `entry` in R's global environment: the routine's address, which .Call takes
// as a native symbol.
void define_entry() {
    Rcpp::Shield<SEXP> entry(R_MakeExternalPtrFn(
        reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(&_Korvanix_distance)),
        Rf_install("native symbol"), R_NilValue));
    Rf_defineVar(Rf_install("entry"), entry, R_GlobalEnv);
}

// The value as text, or the message of the condition that R signalled.
std::string outcome(const std::string& call) {
    const std::string code =
        "tryCatch(format(" + call + "), error = function(e) conditionMessage(e))";
    return Rcpp::as<std::string>(RInside::instance().parseEval(code));
}

}  // namespace

TEST(EntryPoint, RErrorsInsideConversionsBecomeConditions) {
    define_entry();
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {".Call(entry, 'ACGT', 'AGGT', 'hamming', 2.9, 1)", "2"},
        {".Call(entry, 'A', 'C', 'manhattan', 1, 1)", "Unrecognized distance metric given."},
        {".Call(entry, seq_len(2^31), 'A', 'hamming', 1, 1)",
         "Expecting a single string value: [type=double; extent=2147483648]."},
        {".Call(entry, 'A', as.character(seq_len(2^31)), 'hamming', 1, 1)",
         "Expecting a single string value: [type=character; extent=2147483648]."},
        {".Call(entry, 'A', 'C', 'hamming', 1, seq_len(2^31))",
         "Expecting a single value: [extent=2147483648]."},
        {"tryCatch(.Call(entry, 'A', 'C', 'hamming', 1+1i, 1), "
         "warning = function(w) paste('warning:', conditionMessage(w)))",
         "warning: imaginary parts discarded in coercion"},
        {"local({ old <- options(warn = 2); on.exit(options(old)); "
         ".Call(entry, 'A', 'C', 'hamming', 1, 2+1i) })",
         "(converted from warning) imaginary parts discarded in coercion"},
        {"withCallingHandlers(.Call(entry, 'A', 'C', 'hamming', 3+1i, 1), "
         "warning = function(w) invokeRestart('muffleWarning'))",
         "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(outcome(c.call), c.expected);
    }
}
