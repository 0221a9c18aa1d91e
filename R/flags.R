# Build flags for native code that uses the class-level interface.

korvanix_library <- function() {
    libs <- system.file("libs", package = "Korvanix")
    if (nzchar(.Platform$r_arch)) libs <- file.path(libs, .Platform$r_arch)
    file.path(libs, paste0("Korvanix", .Platform$dynlib.ext))
}

# The shared object by its full path, plus its directory as run-time path.
#
# Unquoted: a client's src/Makevars runs LdFlags() inside backticks, and the
# shell does not remove quotes that come out of a substitution, so quotes
# would reach the linker as part of the file name. A path with blanks cannot
# be passed that way at all; sourceCpp's plugin, whose flags pass through
# make and a shell that does remove quotes, quotes them (quote = TRUE).
LdFlags <- function(quote = FALSE) {
    lib <- korvanix_library()
    q <- if (quote) shQuote else identity
    paste0(q(lib), " -Wl,-rpath,", q(dirname(lib)))
}

CxxFlags <- function(quote = FALSE) {
    q <- if (quote) shQuote else identity
    paste0("-I", q(system.file("include", package = "Korvanix")))
}

# Looked up by Rcpp::sourceCpp for // [[Rcpp::depends(Korvanix)]]; the headers
# need C++17, which older R versions do not select by default.
inlineCxxPlugin <- function(...) {
    list(env = list(PKG_CXXFLAGS = CxxFlags(quote = TRUE), PKG_LIBS = LdFlags(quote = TRUE),
                    USE_CXX17 = "yes"),
         includes = "", LinkingTo = c("Korvanix", "Rcpp", "BH"),
         body = function(x) x, Depends = character(), Makevars = NULL, Makevars.win = NULL)
}
