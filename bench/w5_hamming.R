# The Hamming rows of W5 alone (bench/w5_index.R), repeated: for comparing
# builds or instruction sets of the Hamming scan.
#
# Run from the repository root with the package installed in .lib:
#   R_LIBS=.lib Rscript bench/w5_hamming.R
# Settings (environment):
#   W5_READS   reads (default 10000), made as in w5_index.R
#   W5_REPS    timed runs per size (default 5); the median is reported
#   W5_SIZES   barcode counts, comma-separated (default 1000,10000,100000)
#   W5_AMATCH  1 (default) to time stringdist::amatch on a subset too, and
#              to check our distances against it
#   KORVANIX_INSTRUCTION_SET  lowers the instruction set, as in the tests
# Prints one line per size: microseconds per read (median, and every run),
# and the ratio to amatch. Exits with status 1 when a distance differs.
# Compare two builds by running this script against each library in turn,
# several times, interleaved.

suppressPackageStartupMessages({
    library(Korvanix)
    library(stringdist)
})

source(file.path("bench", "workloads.R"))
Rcpp::sourceCpp(file.path(script_dir, "korvanix_client.cpp"))

n_reads <- as.integer(env_number("W5_READS", 10000))
reps <- as.integer(env_number("W5_REPS", 5))
sizes <- as.integer(strsplit(Sys.getenv("W5_SIZES", "1000,10000,100000"), ",")[[1]])
with_amatch <- Sys.getenv("W5_AMATCH", "1") == "1"
L <- 16L

invisible(kx_demultiplex("hamming", 1, 1, c("ACGT", "TTTT"), c("ACGA", "TTAT")))
failed <- FALSE
for (size in sizes) {
    w5 <- w5_workload(size, n_reads, L)
    barcodes <- w5$barcodes
    fixed <- w5$fixed
    runs <- numeric(reps)
    for (i in seq_len(reps)) {
        t0 <- kx_now()
        res <- kx_demultiplex("hamming", 1, 1, barcodes, fixed)
        runs[i] <- (kx_now() - t0) / n_reads
    }
    line <- sprintf("hamming %6d barcodes: %7.2f us per read (runs %s)", size, 1e6 * median(runs),
                    paste(sprintf("%.2f", 1e6 * runs), collapse = " "))
    if (with_amatch) {
        n_amatch <- min(n_reads, max(10L, as.integer(2e6 / size)))
        t0 <- kx_now()
        am <- amatch(fixed[seq_len(n_amatch)], barcodes, method = "hamming", maxDist = Inf,
                     nthread = 1)
        per_amatch <- (kx_now() - t0) / n_amatch
        theirs <- stringdist(fixed[seq_len(n_amatch)], barcodes[am], method = "hamming")
        if (!isTRUE(all.equal(as.numeric(res$distance[seq_len(n_amatch)]), theirs))) {
            failed <- TRUE
            line <- paste(line, "!! distances differ from amatch")
        }
        line <- sprintf("%s, amatch %.1f us, %.0fx", line, 1e6 * per_amatch,
                        per_amatch / median(runs))
    }
    cat(line, "\n", sep = "")
}
if (failed) quit(status = 1)
