// Runs every test with one embedded R, so that Rcpp's errors, interrupts and
// data frames behave as they do inside an R session.
#include <RInside.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    RInside R(argc, argv);
    R.parseEvalQ("suppressMessages(library(Rcpp))");
    return RUN_ALL_TESTS();
}
