# Build flags for native code that uses the class-level interface.

korvanix_library <- function() {
    lib <- system.file("libs", .Platform$r_arch,
                       paste0("Korvanix", .Platform$dynlib.ext), package = "Korvanix")
    if (!nzchar(lib))
        lib <- system.file("libs", paste0("Korvanix", .Platform$dynlib.ext),
                           package = "Korvanix")
    lib
}

LdFlags <- function() {
    lib <- korvanix_library()
    paste0(shQuote(lib), " -Wl,-rpath,", shQuote(dirname(lib)))
}

CxxFlags <- function() {
    paste0("-I", shQuote(system.file("include", package = "Korvanix")))
}

inlineCxxPlugin <- function(...) {
    list(env = list(PKG_CXXFLAGS = CxxFlags(), PKG_LIBS = LdFlags()),
         includes = "", LinkingTo = c("Korvanix", "Rcpp", "BH"),
         body = function(x) x, Depends = character(), Makevars = NULL, Makevars.win = NULL)
}
