# The length sweep: the edit metrics' demultiplexers and set operations at
# barcode lengths 8 to 32, against stringdist, and phaseshift's set
# operations against our Levenshtein, side by side in one R process.
#
# Run from the repository root with the package installed in .lib (make bench
# runs it after bench.R):
#   R_LIBS=.lib Rscript bench/lengths.R
#   BENCH_QUICK=1 ...        (small sizes, one repetition)
#
# Prints the table, checks every answer against the peer's, and rewrites the
# length-sweep section of bench/README.md. Exits with status 1 when an answer
# differs.

suppressPackageStartupMessages({
    library(Korvanix)
    library(stringdist)
})

source(file.path("bench", "workloads.R"))
CFG <- list(
    lengths = c(8L, 12L, 16L, 21L, 32L),
    set_lengths = c(12L, 16L, 21L),
    reads = if (QUICK) 500L else 5000L,
    barcodes = 384L,
    set_size = if (QUICK) 300L else 2000L,
    candidates = if (QUICK) 50L else 200L,
    reps = if (QUICK) 1L else 3L
)
bench_start <- Sys.time()

cat("compiling the native client ...\n")
Rcpp::sourceCpp(file.path(script_dir, "korvanix_client.cpp"))


# Median seconds over the repetitions, and the answer of the first.
timed <- function(fun, reps = CFG$reps) {
    times <- numeric(reps)
    value <- NULL
    for (r in seq_len(reps)) {
        t0 <- kx_now()
        v <- fun()
        times[r] <- kx_now() - t0
        if (r == 1) value <- v
    }
    list(seconds = median(times), value = value)
}

rows <- list()
targets <- list()
problems <- character()
add_row <- function(job, length, case, system, seconds, per, reference = NA_real_) {
    rows[[length(rows) + 1]] <<- data.frame(job = job, length = length, case = case,
                                            system = system, ns = 1e9 * seconds / per,
                                            ratio = seconds / reference, stringsAsFactors = FALSE)
}
add_target <- function(job, length, case, goal, measured, met, text) {
    targets[[length(targets) + 1]] <<- data.frame(
        job = job, length = length, case = case, target = goal, measured = text,
        status = if (met) "met" else sprintf("not met: %.2fx short", measured),
        stringsAsFactors = FALSE)
}

costs <- list("(1,1)" = c(1, 1), "(2,1)" = c(2, 1))
weight_of <- function(cost) if (cost[1] == 1) c(d = 1, i = 1, s = 1, t = 1) else
    c(d = 0.5, i = 0.5, s = 1, t = 1)
scale_of <- function(cost) if (cost[1] == 1) 1 else 2

# ---- demultiplexing: reads x barcodes at every length ------------------------
for (len in CFG$lengths) {
    set.seed(1000 + len)
    barcodes <- random_texts(CFG$barcodes, len)
    n_random <- round(0.1 * CFG$reads)
    origin <- sample.int(CFG$barcodes, CFG$reads - n_random, replace = TRUE)
    reads <- c(mapply(mutate, barcodes[origin], sample(0:2, CFG$reads - n_random, replace = TRUE),
                      USE.NAMES = FALSE), random_texts(n_random, len))[sample.int(CFG$reads)]
    pairs <- length(reads) * length(barcodes)
    cat(sprintf("demultiplexing, length %d\n", len))
    for (cn in names(costs)) {
        cost <- costs[[cn]]
        peer <- timed(function() amatch(reads, barcodes, method = "lv", weight = weight_of(cost),
                                        maxDist = Inf, nthread = 1))
        peer_distance <- scale_of(cost) *
            stringdist(reads, barcodes[peer$value], method = "lv", weight = weight_of(cost))
        for (metric in c("levenshtein", "seqlev")) {
            ours <- timed(function() kx_demultiplex(metric, cost[1], cost[2], barcodes, reads))
            case <- paste(metric, cn)
            add_row("demultiplex", len, case, "Korvanix", ours$seconds, pairs)
            add_row("demultiplex", len, case, "amatch(lv)", peer$seconds, pairs, ours$seconds)
            ratio <- peer$seconds / ours$seconds
            add_target("demultiplex", len, case, ">= 40x faster than amatch(lv)", 40 / ratio,
                       ratio >= 40, sprintf("%.1fx faster", ratio))
            if (metric == "levenshtein") {
                if (!isTRUE(all.equal(ours$value$distance, peer_distance)))
                    problems <- c(problems, sprintf("demultiplex %s length %d: distances differ from amatch", case, len))
            } else if (any(ours$value$distance > pmin(peer_distance, len + 1)))
                problems <- c(problems, sprintf("demultiplex %s length %d: above Levenshtein", case, len))
        }
    }
    # Phaseshift against our Levenshtein, on the reads cut or filled to length.
    fixed <- fit_length(reads, len)
    lv <- timed(function() kx_demultiplex("levenshtein", 1, 1, barcodes, fixed))
    ps <- timed(function() kx_demultiplex("phaseshift", 1, 1, barcodes, fixed))
    add_row("demultiplex", len, "phaseshift (1,1)", "Korvanix phaseshift", ps$seconds, pairs)
    add_row("demultiplex", len, "phaseshift (1,1)", "Korvanix levenshtein", lv$seconds, pairs, ps$seconds)
}

# ---- set operations at every length ------------------------------------------
for (len in CFG$lengths) {
    set.seed(2000 + len)
    set <- random_texts(CFG$set_size, len)
    candidates <- random_texts(CFG$candidates, len)
    set_pairs <- CFG$set_size * (CFG$set_size - 1) / 2
    seq_pairs <- CFG$set_size * CFG$candidates
    cat(sprintf("set operations, length %d\n", len))
    ours <- list()
    for (metric in c("levenshtein", "seqlev", "phaseshift")) {
        ours[[metric]] <- list(
            set = timed(function() kx_min_set_distance(metric, 1, 1, set, len)),
            seq = timed(function() kx_min_seq_distances(metric, 1, 1, set, candidates, len)))
    }
    if (len %in% CFG$set_lengths) {
        peer <- timed(function() min(stringdistmatrix(set, method = "lv", nthread = 1)), reps = 1)
        for (metric in c("levenshtein", "seqlev")) {
            case <- paste(metric, "(1,1)")
            add_row("min_set_distance", len, case, "Korvanix", ours[[metric]]$set$seconds, set_pairs)
            add_row("min_set_distance", len, case, "min(stringdistmatrix(lv))", peer$seconds,
                    set_pairs, ours[[metric]]$set$seconds)
            ratio <- peer$seconds / ours[[metric]]$set$seconds
            add_target("min_set_distance", len, case, ">= 100x faster than min(stringdistmatrix(lv))",
                       100 / ratio, ratio >= 100, sprintf("%.1fx faster", ratio))
        }
        if (ours$levenshtein$set$value != peer$value)
            problems <- c(problems, sprintf("min_set_distance length %d: %g, stringdist %g", len,
                                            ours$levenshtein$set$value, peer$value))
    }
    # A sequence holds its first 21 bases (and one bit of the 22nd), so only
    # shorter texts have the same distances as their strings.
    if (len <= 21) {
        lv_seq <- sapply(candidates, function(x) min(stringdist(x, set, method = "lv")))
        if (!isTRUE(all.equal(ours$levenshtein$seq$value, unname(lv_seq))))
            problems <- c(problems, sprintf("min_seq_distance length %d differs from stringdist", len))
    }
    for (op in c("set", "seq")) {
        job <- if (op == "set") "min_set_distance" else "min_seq_distance"
        per <- if (op == "set") set_pairs else seq_pairs
        ps <- ours$phaseshift[[op]]$seconds
        lv <- ours$levenshtein[[op]]$seconds
        add_row(job, len, "phaseshift (1,1)", "Korvanix phaseshift", ps, per)
        add_row(job, len, "phaseshift (1,1)", "Korvanix levenshtein", lv, per, ps)
        add_target(job, len, "phaseshift (1,1)", "within 3x of Korvanix levenshtein", ps / lv / 3,
                   ps <= 3 * lv, sprintf("%.2fx the time", ps / lv))
    }
}

# ---- report ------------------------------------------------------------------
table <- do.call(rbind, rows)
target_table <- do.call(rbind, targets)
fmt_ratio <- function(r) ifelse(is.na(r), "", sprintf("%.3gx", r))
table$ns <- sprintf("%.3g", table$ns)
table$ratio <- fmt_ratio(table$ratio)
print(table, row.names = FALSE)
print(target_table, row.names = FALSE)

markdown <- function(df, header) {
    c(paste0("| ", paste(header, collapse = " | "), " |"),
      paste0("|", paste(rep("---", length(header)), collapse = "|"), "|"),
      apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
}
# The instruction set the lane kernels take: AVX2 where the processor has it,
# unless KORVANIX_INSTRUCTION_SET asks for less.
instruction_set <- local({
    flags <- tryCatch(grep("^flags", readLines("/proc/cpuinfo"), value = TRUE)[1], error = function(e) "")
    found <- if (grepl("\\bavx2\\b", flags)) "avx2" else "sse2"
    asked <- Sys.getenv("KORVANIX_INSTRUCTION_SET", found)
    order <- c("portable", "sse2", "avx2")
    if (asked %in% order && match(asked, order) < match(found, order)) asked else found
})
cpu <- tryCatch(sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1]),
                error = function(e) "unknown")
section <- c(
    "<!-- lengths: written by lengths.R -->", "",
    sprintf("Latest length sweep: %s; %s; R %s, stringdist %s, Korvanix %s; instruction set %s; the run took %.0f s%s.",
            format(Sys.Date()), cpu, getRversion(), packageVersion("stringdist"),
            packageVersion("Korvanix"), instruction_set,
            as.numeric(difftime(Sys.time(), bench_start, units = "secs")),
            if (QUICK) " (quick run)" else ""), "",
    "Time per pair in ns (demultiplex: reads x barcodes; min_set_distance: pairs of the set; min_seq_distance: candidates x members); ratio: the row's time over the case's first row.", "",
    markdown(table, c("job", "length", "case", "system", "ns per pair", "ratio")), "",
    "Targets:", "",
    markdown(target_table, c("job", "length", "case", "target", "measured", "status")), "",
    if (length(problems)) c("Differences:", "", paste("-", problems)) else
        "Equal results: Levenshtein demultiplexing distances equal amatch's at every length and cost; Sequence-Levenshtein never above Levenshtein; min_set_distance equals min(stringdistmatrix); min_seq_distance equals stringdist's minimum (lengths up to 21: a sequence holds its first 21 bases).",
    "", "<!-- end of lengths -->")
readme <- file.path(script_dir, "README.md")
text <- readLines(readme)
start <- grep("^<!-- lengths: written by lengths.R -->$", text)
end <- grep("^<!-- end of lengths -->$", text)
text <- if (length(start) && length(end)) c(text[seq_len(start - 1)], section, text[-seq_len(end)]) else
    c(text, "", section)
writeLines(text, readme)
if (length(problems)) {
    cat("!!\n", paste(problems, collapse = "\n"), "\n!!\n")
    quit(status = 1)
}
