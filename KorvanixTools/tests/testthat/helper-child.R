# An R process of its own, for what a test cannot do to itself: die by
# SIGKILL, or write under a file size limit.

# Runs the lines `code` in a new Rscript with KorvanixTools attached and
# this process's library paths, in `dir` (which gets child.R and child.log).
# `shell` goes before it in the shell (limits, signal settings). With
# `wait = FALSE` it returns at once; the child writes its pid to `dir/pid`.
child_r <- function(code, dir, shell = "", wait = TRUE) {
    script <- file.path(dir, "child.R")
    writeLines(c("library(KorvanixTools)",
                 sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(file.path(dir, "pid"))),
                 code), script)
    libs <- paste(.libPaths(), collapse = .Platform$path.sep)
    command <- paste0(shell, " R_LIBS=", shQuote(libs), " exec ",
                      shQuote(file.path(R.home("bin"), "Rscript")), " ", shQuote(script),
                      " > ", shQuote(file.path(dir, "child.log")), " 2>&1")
    system2("sh", c("-c", shQuote(command)), wait = wait)
}

# Waits (a minute at most) until `ready()` is true; fails the test otherwise.
wait_until <- function(ready, what) {
    for (i in seq_len(600)) {
        if (ready()) return(invisible(TRUE))
        Sys.sleep(0.1)
    }
    stop("gave up waiting until ", what)
}
