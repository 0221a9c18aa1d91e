test_that("the flags point at the installed header and shared object", {
  so <- getLoadedDLLs()[["Korvanix"]][["path"]]
  # Unquoted for the backticks of a Makevars; quoted on request.
  expect_identical(LdFlags(), paste0(so, " -Wl,-rpath,", dirname(so)))
  expect_identical(LdFlags(quote = TRUE),
                   paste0(shQuote(so), " -Wl,-rpath,", shQuote(dirname(so))))
  include <- system.file("include", package = "Korvanix")
  expect_true(file.exists(file.path(include, "Korvanix.h")))
  expect_identical(CxxFlags(), paste0("-I", include))
  expect_identical(CxxFlags(quote = TRUE), paste0("-I", shQuote(include)))
  plugin <- inlineCxxPlugin()
  expect_identical(plugin$env$PKG_LIBS, LdFlags(quote = TRUE))
  expect_true("Korvanix" %in% plugin$LinkingTo)
})

test_that("a native client compiled with sourceCpp links against the library", {
  skip_on_cran()
  skip_if_not(nzchar(Sys.which("g++")) || nzchar(Sys.which("c++")), "no C++ compiler")
  code <- '
// [[Rcpp::depends(Korvanix)]]
#include <Korvanix.h>

// [[Rcpp::export]]
Rcpp::List client(std::string text) {
    const Sequence s(text);
    std::vector<Sequence> set;
    set.push_back(Sequence("ACGT"));
    set.push_back(Sequence("TTTT"));
    HammingDistance metric(2);
    return Rcpp::List::create(
        Rcpp::Named("value") = static_cast<double>(s.value()),
        Rcpp::Named("text") = s.asString(),
        Rcpp::Named("gc") = s.isGCContentRight(),
        Rcpp::Named("min_seq") = metric.min_seq_distance(set, s, 4),
        Rcpp::Named("factory") = create_distance_func("hamming", 3, 1)->distance(s, set[1]),
        Rcpp::Named("bases") = std::string(Sequence::Bases, 8));
}
'
  env <- new.env()
  Rcpp::sourceCpp(code = code, env = env, cacheDir = tempfile("korvanix"))
  expect_identical(env$client("ACGA"),
                   list(value = 112, text = "ACGA", gc = TRUE, min_seq = 2, factory = 12,
                        bases = "AGNXXNCT"))
})

test_that("LdFlags() in backticks in a Makevars links a client", {
  skip_on_cran()
  skip_on_os("windows")
  dir <- tempfile("korvanix-client")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  writeLines(c("#include <Korvanix.h>",
               'extern "C" SEXP client_distance() {',
               '    return Rf_ScalarReal(distance("ACGT", "AGGA", "hamming", 3, 1));',
               "}"), file.path(dir, "client.cpp"))
  include <- c(system.file("include", package = "Korvanix"),
               system.file("include", package = "Rcpp"), system.file("include", package = "BH"))
  # The line a client package's src/Makevars has, verbatim.
  writeLines(c("CXX_STD = CXX17",
               paste("PKG_CPPFLAGS =", paste0("-I", include[nzchar(include)], collapse = " ")),
               'PKG_LIBS = `"$(R_HOME)/bin/Rscript" -e "cat(Korvanix::LdFlags())"`'),
             file.path(dir, "Makevars"))
  old <- setwd(dir)
  on.exit(setwd(old), add = TRUE)
  saved_libs <- Sys.getenv("R_LIBS")
  Sys.setenv(R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep))
  on.exit(Sys.setenv(R_LIBS = saved_libs), add = TRUE)
  log <- suppressWarnings(system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "client.cpp"),
                                  stdout = TRUE, stderr = TRUE))
  so <- paste0("client", .Platform$dynlib.ext)
  expect_true(file.exists(so), label = paste(log, collapse = "\n"))
  dll <- dyn.load(file.path(dir, so))
  on.exit(dyn.unload(dll[["path"]]), add = TRUE)
  expect_identical(.Call(dll$client_distance), 6)
})
