# demultiplex_fastq's cost per sample: 10^5 reads of 100 bases in a plain
# FASTQ file, barcodes of 10, Sequence-Levenshtein at max_distance 1, into
# 96, 384, 1,536 and 20,000 per-sample outputs, on 1 and 8 threads.
#
#   R_LIBS=.lib Rscript bench/fastq_samples.R
#   BENCH_REPS=5 ...         repetitions per cell (the median is shown; 3)
#   BENCH_DIR=...            where the files go (build/fastq_samples)
#   BENCH_NOFILE=...         the children's descriptor limit (1024)
#   BENCH_SIZES=96,384       numbers of samples (96,384,1536,20000)
#   BENCH_READS=1e6          reads per run (1e5); the plot is drawn at 1e5 only
#   BENCH_KEEP=1             keep the generated reads (made again otherwise)
#
# Every cell runs in a child process under `ulimit -n 1024`, so that a run
# needing a descriptor per output fails there as it would for a user; the
# time is that of demultiplex_fastq() alone, package loading left out.

args <- commandArgs(trailingOnly = TRUE)
work <- Sys.getenv("BENCH_DIR", file.path("build", "fastq_samples"))

# The child: one run, its elapsed seconds on stdout.
if (length(args) == 3 && args[1] == "--run") {
    suppressPackageStartupMessages(library(KorvanixTools))
    samples <- as.integer(args[2])
    threads <- as.integer(args[3])
    barcodes <- readRDS(file.path(work, sprintf("barcodes-%d.rds", samples)))
    out <- file.path(work, sprintf("out-%d-%d", samples, threads))
    unlink(out, recursive = TRUE)
    seconds <- system.time(
        demultiplex_fastq(file.path(work, sprintf("reads-%d.fastq", samples)), barcodes, out,
                          metric = "seqlev", max_distance = 1, threads = threads)
    )[["elapsed"]]
    unlink(out, recursive = TRUE)
    cat(seconds, "\n")
    quit(save = "no")
}

reps <- as.integer(Sys.getenv("BENCH_REPS", "3"))
nofile <- as.integer(Sys.getenv("BENCH_NOFILE", "1024"))
sizes <- as.integer(strsplit(Sys.getenv("BENCH_SIZES", "96,384,1536,20000"), ",")[[1]])
thread_counts <- c(1L, 8L)
n_reads <- as.numeric(Sys.getenv("BENCH_READS", "1e5"))
keep <- nzchar(Sys.getenv("BENCH_KEEP"))
dir.create(work, recursive = TRUE, showWarnings = FALSE)
work <- normalizePath(work)
Sys.setenv(BENCH_DIR = work)

# Random distinct barcodes and reads that begin with one of them (a tenth
# with one substitution), then random bases; qualities of ten letters.
set.seed(1)
random_bases <- function(n, length) {
    m <- matrix(sample(c("A", "C", "G", "T"), n * length, TRUE), nrow = n)
    do.call(paste0, as.data.frame(m))
}
for (samples in sizes) {
    if (keep && file.exists(file.path(work, sprintf("reads-%d.fastq", samples)))) next
    barcodes <- unique(random_bases(samples * 2, 10))[seq_len(samples)]
    names(barcodes) <- sprintf("S%05d", seq_len(samples))
    saveRDS(barcodes, file.path(work, sprintf("barcodes-%d.rds", samples)))
    head <- barcodes[sample(samples, n_reads, TRUE)]
    edit <- runif(n_reads) < 0.1
    substr(head[edit], 5, 5) <- ifelse(substr(head[edit], 5, 5) == "A", "C", "A")
    bases <- paste0(head, random_bases(n_reads, 90))
    quality <- vapply(seq_len(n_reads), function(i)
        paste(sample(c(LETTERS[1:9], "F"), 100, TRUE), collapse = ""), "")
    writeLines(rbind(sprintf("@r%d", seq_len(n_reads)), bases, "+", quality),
               file.path(work, sprintf("reads-%d.fastq", samples)))
}

script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
rscript <- file.path(R.home("bin"), "Rscript")
cell <- function(samples, threads) {
    times <- vapply(seq_len(reps), function(r) {
        command <- sprintf("ulimit -n %s; '%s' '%s' --run %d %d 2>&1", nofile, rscript, script,
                           samples, threads)
        out <- suppressWarnings(system2("bash", c("-c", shQuote(command)), stdout = TRUE))
        seconds <- if (length(out) > 0) suppressWarnings(as.numeric(out[length(out)])) else NA
        if (is.na(seconds)) {
            message(samples, " samples, ", threads, " threads: ", paste(out, collapse = "\n"))
            return(NA_real_)
        }
        seconds
    }, 0)
    result <- if (anyNA(times)) "fails" else sprintf("%.2f s", stats::median(times))
    message(samples, " samples, ", threads, " threads: ", result)
    result
}

table <- do.call(rbind, lapply(sizes, function(samples) {
    row <- vapply(thread_counts, function(threads) cell(samples, threads), "")
    data.frame(samples = format(samples, big.mark = ","), t(setNames(row, paste(thread_counts, "threads"))),
               check.names = FALSE)
}))
cat("| samples |", paste(names(table)[-1], collapse = " | "), "|\n")
cat("|---|", paste(rep("---", ncol(table) - 1), collapse = "|"), "|\n", sep = "")
for (i in seq_len(nrow(table)))
    cat("|", paste(unlist(table[i, ]), collapse = " | "), "|\n")

# Time against the number of samples, one line per thread count, when every
# cell ran (bench/fastq_samples.png).
seconds <- suppressWarnings(vapply(table[-1], function(column) as.numeric(sub(" s$", "", column)),
                                   numeric(nrow(table))))
seconds <- matrix(seconds, nrow = nrow(table))
if (!anyNA(seconds) && n_reads == 1e5) {
    png(file.path("bench", "fastq_samples.png"), width = 640, height = 420)
    matplot(sizes, seconds, type = "b", log = "x", pch = seq_along(thread_counts),
            lty = seq_along(thread_counts), col = 1, ylim = c(0, max(seconds) * 1.1),
            xlab = "samples (outputs)", ylab = "seconds",
            main = "demultiplex_fastq, 10^5 reads, by number of samples")
    legend("topleft", paste(thread_counts, "threads"), pch = seq_along(thread_counts),
           lty = seq_along(thread_counts))
    invisible(dev.off())
}
