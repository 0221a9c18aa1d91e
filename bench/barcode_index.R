# Capped search against large whitelists, through R on one thread: the plain
# demultiplex() (max_distance = Inf) against demultiplex() with a cap (the
# library's capped demultiplexer, its build included), and barcode_index()
# built once and then used.
#
# Run from the repository root with both packages installed in .lib:
#   R_LIBS=.lib Rscript bench/barcode_index.R
#   BENCH_QUICK=1 R_LIBS=.lib Rscript bench/barcode_index.R   (10^5 reads, 10^5 barcodes)
#
# Reads are barcodes with 0 to `cap` random substitutions (Hamming) or edits
# (the edit metrics), plus 10 % random reads, all of 16 bases. Where a whole
# run would take minutes (the plain scan against 10^5 or more barcodes, and
# any search slower than `budget` seconds on a trial), it is timed on the
# first reads and scaled (column "timed on"). Every capped answer on the
# reads both timed is checked against the plain one with the cap applied.
# Writes bench/barcode_index.md.

suppressPackageStartupMessages(library(KorvanixTools))

quick <- nzchar(Sys.getenv("BENCH_QUICK"))
n_reads <- if (quick) 1e5 else 1e6
budget <- 20  # seconds a full run may take before it is timed on a part
set.seed(2026)

random_dna <- function(n, length) {
    m <- matrix(sample(c("A", "C", "G", "T"), n * length, TRUE), n)
    do.call(paste0, as.data.frame(m))
}

# Substitutions (Hamming) or substitutions, insertions and deletions, cut or
# filled back to the barcodes' length; vectorised over the reads, one round
# of edits at a time, so that a million reads take seconds.
with_errors <- function(x, edits, indels) {
    length <- nchar(x[1])
    for (round in seq_len(max(edits, 0))) {
        hit <- which(edits >= round)
        s <- x[hit]
        p <- sample(length, length(hit), TRUE)
        kind <- if (indels) sample(3, length(hit), TRUE) else rep(1L, length(hit))
        base <- sample(c("A", "C", "G", "T"), length(hit), TRUE)
        before <- substr(s, 1, p - 1)
        x[hit] <- ifelse(kind == 1, paste0(before, base, substr(s, p + 1, length + 2)),
                  ifelse(kind == 2, paste0(before, substr(s, p + 1, length + 2)),
                         paste0(before, base, substr(s, p, length + 2))))
    }
    substr(paste0(x, random_dna(length(x), length)), 1, length)
}

make_reads <- function(barcodes, n, cap, indels) {
    real <- round(0.9 * n)
    c(with_errors(sample(barcodes, real, TRUE), sample(0:cap, real, TRUE), indels),
      random_dna(n - real, nchar(barcodes[1])))
}

seconds <- function(expr) {
    t <- system.time(value <- force(expr))[["elapsed"]]
    list(value = value, seconds = t)
}

# The reads/s of `f(reads)` on all reads, or on the first ones when a trial
# says the whole run would exceed the budget; on the first `n` when given.
rate <- function(f, reads, n = NULL) {
    trial <- min(length(reads), 2000)
    t <- if (is.null(n)) seconds(f(reads[seq_len(trial)]))
    if (is.null(n)) {
        per_read <- t$seconds / trial
        n <- if (per_read * length(reads) <= budget) length(reads)
             else max(trial, min(length(reads), floor(budget / 2 / per_read)))
    }
    run <- if (n == trial && !is.null(t)) t else seconds(f(reads[seq_len(n)]))
    list(value = run$value, n = n, rate = n / run$seconds)
}

capped_view <- function(full, cap) {
    beyond <- full$distance > cap
    full$barcode[beyond] <- NA
    full$distance[beyond] <- NA
    full$runner_up[full$runner_up > cap] <- NA
    full$tied <- full$tied & !beyond
    full
}

peak_mb <- function() {
    status <- readLines("/proc/self/status")
    as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmHWM", status, value = TRUE))) / 1024
}

cases <- list(
    list(metric = "hamming", barcodes = if (quick) 1e5 else 1e6, cap = 1),
    list(metric = "levenshtein", barcodes = 1e5, cap = 2),
    list(metric = "seqlev", barcodes = 1e5, cap = 2)
)
rows <- list()
for (case in cases) {
    barcodes <- unique(random_dna(case$barcodes * 1.01, 16))[seq_len(case$barcodes)]
    reads <- make_reads(barcodes, n_reads, case$cap, case$metric != "hamming")
    plain <- rate(function(r) demultiplex(r, barcodes, case$metric), reads)
    build <- seconds(barcode_index(barcodes, case$metric, max_distance = case$cap))
    index <- build$value
    used <- rate(function(r) demultiplex(r, index), reads)
    # The capped call pays the build in every call, so a trial on a few
    # reads would overstate its share: it is timed on the reads the index was.
    capped <- rate(function(r) demultiplex(r, barcodes, case$metric, max_distance = case$cap),
                   reads, n = used$n)
    both <- seq_len(min(plain$n, capped$n, used$n))
    same <- identical(capped_view(plain$value[both, ], case$cap),
                      capped$value[both, ]) &&
            identical(capped$value[both, ], used$value[both, ])
    rows[[length(rows) + 1]] <- data.frame(
        metric = case$metric, barcodes = format(case$barcodes, big.mark = ",", scientific = FALSE),
        cap = case$cap,
        plain = round(plain$rate), plain_on = plain$n,
        capped = round(capped$rate), capped_on = capped$n,
        build_s = round(build$seconds, 2), index_bytes = index$state$bytes,
        index = round(used$rate), index_on = used$n,
        speedup = round(capped$rate / plain$rate, 1),
        seconds_1e6 = round(1e6 / capped$rate, 2), same = same)
    cat(case$metric, "done\n")
    rm(index, build)
    gc()
}
table <- do.call(rbind, rows)
print(table)
peak <- peak_mb()
cat("peak resident memory of the process:", round(peak), "MB\n")

md <- c(
    sprintf("Capped demultiplex() through R, one thread, %s reads of 16 bases (barcodes with errors within the cap, plus 10 %% random reads); on 4 cores of a shared machine (taskset -c 0-3), one run.",
            format(n_reads, big.mark = ",", scientific = FALSE)),
    "Rates in reads per second. `plain`: `demultiplex(reads, barcodes, metric)`; `capped`: the same with `max_distance = cap` (the library's capped demultiplexer, its build included in every call); `index`: `demultiplex(reads, barcode_index(...))`, the build (`build s`, `index bytes`: the heap it took) paid once before. `on`: the reads timed (a search slower than 20 s for all reads is timed on the first ones; the capped call on the reads the index was timed on). `s per 10^6`: seconds of the capped call for 10^6 reads, build included. `same`: the capped and index frames equal the plain one with the cap rule applied, on the reads timed by all three.",
    "",
    "| metric | barcodes | cap | plain | on | capped | on | build s | index bytes | index | on | capped / plain | s per 10^6 (capped) | same |",
    "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
    apply(table, 1, function(r) paste0("| ", paste(trimws(r), collapse = " | "), " |")),
    "",
    sprintf("Peak resident memory of the whole R process (reads, barcodes, frames and indexes): %d MB.", round(peak)))
writeLines(md, file.path("bench", "barcode_index.md"))
