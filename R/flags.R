# Build flags for native code that uses the class-level interface.

korvanix_library <- function() {
    libs <- system.file("libs", package = "Korvanix")
    if (nzchar(.Platform$r_arch)) libs <- file.path(libs, .Platform$r_arch)
    file.path(libs, paste0("Korvanix", .Platform$dynlib.ext))
}

# The shared object by its full path, plus its directory as run-time path.
LdFlags <- function() {
    lib <- korvanix_library()
    paste0(shQuote(lib), " -Wl,-rpath,", shQuote(dirname(lib)))
}

CxxFlags <- function() {
    paste0("-I", shQuote(system.file("include", package = "Korvanix")))
}

# Looked up by Rcpp::sourceCpp for // [[Rcpp::depends(Korvanix)]]; the headers
# need C++17, which older R versions do not select by default.
inlineCxxPlugin <- function(...) {
    list(env = list(PKG_CXXFLAGS = CxxFlags(), PKG_LIBS = LdFlags(), USE_CXX17 = "yes"),
         includes = "", LinkingTo = c("Korvanix", "Rcpp", "BH"),
         body = function(x) x, Depends = character(), Makevars = NULL, Makevars.win = NULL)
}
