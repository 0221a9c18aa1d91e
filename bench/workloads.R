# What the benchmark scripts share; each one sources this file first, run
# from the repository root.
#
# script_dir: the folder of the running script (its clients and result files
# live there); "bench" when R was not started on a script file.
script_dir <- local({
    file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
    if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "bench"
})

# A number from the environment, or `default` when the variable is unset.
env_number <- function(name, default) {
    value <- Sys.getenv(name, "")
    if (nzchar(value)) as.numeric(value) else default
}

# BENCH_QUICK set: small sizes, one repetition (a smoke run).
QUICK <- nzchar(Sys.getenv("BENCH_QUICK"))

# Random workloads (fixed seeds are set by the callers): barcodes over A, C,
# G, T, reads made from them by random edits.

BASES <- c("A", "C", "G", "T")

random_texts <- function(n, length) {
    if (n == 0) return(character())
    letters <- matrix(sample(BASES, n * length, replace = TRUE), nrow = n)
    do.call(paste0, as.data.frame(letters, stringsAsFactors = FALSE))
}

# One to `edits` random substitutions (always to another base), insertions or
# deletions at random positions.
mutate <- function(text, edits) {
    for (e in seq_len(edits)) {
        n <- nchar(text)
        op <- sample(c("sub", "ins", "del"), 1)
        if (op == "sub") {
            p <- sample.int(n, 1)
            substr(text, p, p) <- sample(setdiff(BASES, substr(text, p, p)), 1)
        } else if (op == "ins") {
            p <- sample.int(n + 1, 1) - 1
            text <- paste0(substr(text, 1, p), sample(BASES, 1), substr(text, p + 1, n))
        } else {
            p <- sample.int(n, 1)
            text <- paste0(substr(text, 1, p - 1), substr(text, p + 1, n))
        }
    }
    text
}

# Cut to `length` letters, or fill up with random bases.
fit_length <- function(texts, length) {
    n <- nchar(texts)
    long <- n > length
    texts[long] <- substr(texts[long], 1, length)
    for (i in which(n < length)) texts[i] <- paste0(texts[i], random_texts(1, length - n[i]))
    texts
}

# W5 (bench/w5_index.R, bench/w5_hamming.R) for one set size: `size` random
# barcodes of `length` bases from the size's own seed; `n_reads` reads,
# barcodes with 0 to 2 random edits plus 10 % random reads, shuffled; and
# the reads cut or filled up to `length` for Hamming.
w5_workload <- function(size, n_reads, length) {
    set.seed(20261221 + size)
    barcodes <- random_texts(size, length)
    n_random <- round(0.1 * n_reads)
    origin <- sample.int(size, n_reads - n_random, replace = TRUE)
    edits <- sample(0:2, n_reads - n_random, replace = TRUE)
    reads <- c(mapply(mutate, barcodes[origin], edits, USE.NAMES = FALSE),
               random_texts(n_random, length))
    reads <- reads[sample.int(n_reads)]
    list(barcodes = barcodes, reads = reads, fixed = fit_length(reads, length))
}
