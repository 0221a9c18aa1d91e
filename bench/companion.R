# The companion package KorvanixTools against what it wraps and against
# plain R: its demultiplex against the sourceCpp client on W1, distance_matrix
# against stringdistmatrix, design_barcodes against a plain R loop over
# stringdist, and demultiplex on many threads against one.
#
# Run from the repository root with both packages installed in .lib:
#   make bench                   (runs bench/bench.R, then this)
#   BENCH_QUICK=1 Rscript bench/companion.R   (small sizes: a smoke run)
#
# Prints each table and writes them to bench/companion.md. Answers are
# checked equal before any time is reported.

suppressPackageStartupMessages({
    library(KorvanixTools)
    library(stringdist)
})

source(file.path("bench", "workloads.R"))
CFG <- list(
    w1_reads = if (QUICK) 5000L else 100000L, w1_barcodes = 96L, w1_length = 12L,
    matrix_size = if (QUICK) 300L else 2000L,
    design_n = if (QUICK) 1000L else 10000L, design_length = 12L, design_distance = 3,
    plain_cap = env_number("BENCH_PLAIN_CAP", if (QUICK) 5 else 30),  # s for the plain loop
    thread_reads = if (QUICK) 50000L else 1000000L, thread_barcodes = 384L, thread_length = 16L,
    threads = as.integer(env_number("BENCH_THREADS", 15)),
    reps = if (QUICK) 1L else 3L
)

cat("compiling the sourceCpp client ...\n")
Rcpp::sourceCpp(file.path(script_dir, "korvanix_client.cpp"))

# Seconds that evaluating `expr` takes.
elapsed <- function(expr) {
    start <- kx_now()
    force(expr)
    kx_now() - start
}
median_time <- function(f, reps = CFG$reps) {
    times <- vapply(seq_len(reps), function(i) {
        gc(FALSE)
        elapsed(f())
    }, 0)
    median(times)
}

set.seed(20261221)
tables <- list()
add_table <- function(title, frame, note = NULL) {
    cat("\n==", title, "==\n")
    print(frame, row.names = FALSE)
    if (!is.null(note)) cat(strwrap(note), sep = "\n")
    tables[[length(tables) + 1]] <<- list(title = title, frame = frame, note = note)
}

# ---- W1: demultiplex against the sourceCpp client ----------------------------
cat("W1: preparing ...\n")
w1_barcodes <- random_texts(CFG$w1_barcodes, CFG$w1_length)
origin <- sample.int(CFG$w1_barcodes, CFG$w1_reads * 0.9, replace = TRUE)
w1_reads <- c(mapply(mutate, w1_barcodes[origin], sample(0:2, length(origin), TRUE),
                     USE.NAMES = FALSE),
              random_texts(CFG$w1_reads - length(origin), CFG$w1_length))
w1_reads <- w1_reads[sample.int(length(w1_reads))]
w1_fixed <- fit_length(w1_reads, CFG$w1_length)
rows <- list()
for (metric in c("hamming", "levenshtein", "seqlev", "phaseshift")) {
    reads <- if (metric %in% c("hamming", "phaseshift")) w1_fixed else w1_reads
    client <- kx_demultiplex(metric, 1, 1, w1_barcodes, reads)
    companion <- demultiplex(reads, w1_barcodes, metric)
    nearest <- demultiplex(reads, w1_barcodes, metric, runner_up = FALSE)
    stopifnot(identical(companion[c("barcode", "distance")], client),
              identical(nearest, client))
    # Interleaved: each repetition times all three once.
    times <- replicate(CFG$reps, {
        gc(FALSE)
        c(client = elapsed(kx_demultiplex(metric, 1, 1, w1_barcodes, reads)),
          companion = elapsed(demultiplex(reads, w1_barcodes, metric)),
          nearest = elapsed(demultiplex(reads, w1_barcodes, metric, runner_up = FALSE)))
    })
    t <- apply(matrix(times, nrow = 3), 1, median)
    overhead <- function(x) sprintf("%+.1f%%", 100 * (x / t[1] - 1))
    rows[[metric]] <- data.frame(metric = metric, client_s = signif(t[1], 3),
                                 companion_s = signif(t[2], 3), overhead = overhead(t[2]),
                                 runner_up_false_s = signif(t[3], 3),
                                 overhead_runner_up_false = overhead(t[3]))
}
add_table(sprintf("W1: demultiplex, %s reads x %d barcodes of %d bases, one thread",
                  format(CFG$w1_reads, big.mark = ","), CFG$w1_barcodes, CFG$w1_length),
          do.call(rbind, rows),
          "client: the sourceCpp client's kx_demultiplex (the native data frame, no runner-up); companion: demultiplex(), which also checks its arguments and adds the columns sample, runner_up and tied; runner_up_false: demultiplex(runner_up = FALSE), the same assignments without the runner-up search. Medians of interleaved repetitions. Answers checked equal.")

# ---- distance_matrix against stringdistmatrix --------------------------------
cat("distance_matrix: preparing ...\n")
a <- random_texts(CFG$matrix_size, 12)
b <- random_texts(CFG$matrix_size, 12)
rows <- list()
for (m in list(c("hamming", "hamming"), c("levenshtein", "lv"))) {
    ours <- distance_matrix(a, b, m[1])
    theirs <- stringdistmatrix(a, b, method = m[2], nthread = 1)
    stopifnot(all(ours == theirs))
    t_ours <- median_time(function() distance_matrix(a, b, m[1]))
    t_theirs <- median_time(function() stringdistmatrix(a, b, method = m[2], nthread = 1))
    rows[[m[1]]] <- data.frame(metric = m[1], distance_matrix_s = signif(t_ours, 3),
                               stringdistmatrix_s = signif(t_theirs, 3),
                               ratio = round(t_theirs / t_ours, 1))
}
add_table(sprintf("distance_matrix, %d x %d barcodes of 12 bases, one thread",
                  CFG$matrix_size, CFG$matrix_size),
          do.call(rbind, rows), "ratio: stringdistmatrix time / distance_matrix time.")

# ---- design_barcodes against a plain R loop over stringdist ------------------
cat("design: running design_barcodes ...\n")
n <- CFG$design_n
len <- CFG$design_length
d <- CFG$design_distance
t_full <- median_time(function() design <<- design_barcodes(n, len, d, "levenshtein"), reps = 1)
# The plain loop: the same candidates in the same order, the same checks
# (vectorised base R over chunks of candidates), and one stringdist call
# against the whole set per candidate that passes them.
all_letters <- c("A", "C", "G", "T")
candidate_chunk <- function(from, count) {  # lexicographic, like design_barcodes
    k <- from + seq_len(count) - 1
    digits <- vapply(seq_len(len), function(p) (k %/% 4^(len - p)) %% 4, numeric(count))
    do.call(paste0, lapply(seq_len(len), function(p) all_letters[digits[, p] + 1]))
}
plain_checks <- function(x) {
    gc <- nchar(gsub("[AT]", "", x)) / len
    pass <- gc >= 0.4 & gc <= 0.6 & !grepl("AAA|CCC|GGG|TTT", x)
    rest <- which(pass)
    reverse_complement <- vapply(strsplit(chartr("ACGT", "TGCA", x[rest]), ""),
                                 function(s) paste(rev(s), collapse = ""), "")
    pass[rest] <- x[rest] != reverse_complement
    pass
}
plain_loop <- function(n, cap) {
    set <- character()
    tried <- 0
    start <- kx_now()
    while (length(set) < n && kx_now() - start < cap) {
        chunk <- candidate_chunk(tried, 10000)
        pass <- plain_checks(chunk)
        for (i in seq_along(chunk)) {
            if (length(set) >= n || kx_now() - start >= cap) break
            tried <- tried + 1
            if (!pass[i]) next
            if (!length(set) || all(stringdist(chunk[i], set, method = "lv") >= d))
                set <- c(set, chunk[i])
        }
    }
    list(set = set, tried = tried, seconds = kx_now() - start)
}
plain <- plain_loop(n, CFG$plain_cap)
stopifnot(identical(plain$set, as.vector(design)[seq_along(plain$set)]))
t_same <- median_time(function() design_barcodes(n, len, d, "levenshtein",
                                                 max_candidates = plain$tried), reps = 1)
ratio <- plain$seconds / t_same
add_table(sprintf("design_barcodes, n = %s at length %d, Levenshtein distance >= %g",
                  format(n, big.mark = ","), len, d),
          data.frame(run = c("design_barcodes, whole run", "plain R loop, time-boxed",
                             "design_barcodes, the same candidates"),
                     members = c(length(design), length(plain$set), length(plain$set)),
                     candidates = c(attr(design, "tried"), plain$tried, plain$tried),
                     seconds = signif(c(t_full, plain$seconds, t_same), 3)),
          sprintf("The plain loop (stringdist per candidate against the whole set) stopped after its time box of %g s; on the same candidates design_barcodes is %.0fx faster, and the same set was checked to come out. Scaled by that ratio the plain loop would need about %.0f s for the whole run; the real ratio grows with the set, so this underestimates it.",
                  CFG$plain_cap, ratio, ratio * t_full))

# ---- design_barcodes over every candidate of a length --------------------------
# The greedy loop runs until the candidates run out: all 4^12 texts of 12
# bases, Sequence-Levenshtein (1, 1), distance >= 3, on one thread. The set
# is checked equal to the one the metric's own check over all members gives
# (a cached metric takes that path) on the first candidates.
cat("design: every candidate of length", CFG$design_length, "...\n")
everything <- NULL
t_every <- median_time(function() everything <<- design_barcodes(1e6, CFG$design_length, d, "seqlev"),
                       reps = 1)
check_tried <- if (QUICK) 20000 else 200000
by_scan <- design_barcodes(1e6, CFG$design_length, d, korvanix_metric("seqlev", cache = TRUE),
                           max_candidates = check_tried)
text_index <- function(x)  # its place in the enumeration, from 0
    sum((match(strsplit(x, "")[[1]], all_letters) - 1) * 4^(rev(seq_len(nchar(x))) - 1))
stopifnot(identical(as.vector(by_scan), as.vector(everything)[seq_along(by_scan)]),
          length(everything) == length(by_scan) ||
              text_index(everything[length(by_scan) + 1]) >= check_tried)
add_table(sprintf("design_barcodes over all %s candidates of length %d, Sequence-Levenshtein distance >= %g",
                  format(4^CFG$design_length, big.mark = ","), CFG$design_length, d),
          data.frame(members = length(everything), candidates = attr(everything, "tried"),
                     passed_checks = attr(everything, "passed_checks"),
                     seconds = signif(t_every, 3)),
          sprintf("One thread. The members' index answers each check; on the first %s candidates the set was checked equal to the one a cached metric gives, which measures every member.",
                  format(check_tried, big.mark = ",", scientific = FALSE)))

# ---- demultiplex on many threads ---------------------------------------------
cat("threads: preparing ...\n")
load_before <- tryCatch(strsplit(readLines("/proc/loadavg"), " ")[[1]][1], error = function(e) "unknown")
tb <- random_texts(CFG$thread_barcodes, CFG$thread_length)
origin <- sample.int(length(tb), CFG$thread_reads, replace = TRUE)
letters <- do.call(rbind, strsplit(tb, ""))[origin, ]
hit <- matrix(runif(length(letters)) < 0.02, nrow(letters))
letters[hit] <- sample(all_letters, sum(hit), TRUE)
treads <- do.call(paste0, as.data.frame(letters, stringsAsFactors = FALSE))
rows <- list()
for (metric in c("levenshtein", "seqlev")) {
    one <- NULL
    t_one <- median_time(function() one <<- demultiplex(treads, tb, metric, threads = 1), reps = 1)
    many <- NULL
    t_many <- median_time(function() many <<- demultiplex(treads, tb, metric, threads = CFG$threads))
    stopifnot(identical(one, many))
    rows[[metric]] <- data.frame(metric = metric, one_thread_s = signif(t_one, 3),
                                 threads = CFG$threads, many_threads_s = signif(t_many, 3),
                                 speed_up = round(t_one / t_many, 1))
}
add_table(sprintf("demultiplex, %s reads x %d barcodes of %d bases, threads = %d against 1",
                  format(CFG$thread_reads, big.mark = ",", scientific = FALSE),
                  CFG$thread_barcodes, CFG$thread_length, CFG$threads),
          do.call(rbind, rows),
          sprintf("Results identical to one thread. The machine has %d cores, shared with whatever else runs: load average %s before this table.",
                  parallel::detectCores(), load_before))

# ---- report -------------------------------------------------------------------
if (!QUICK) {
    md <- c("# KorvanixTools benchmark", "",
            sprintf("Run %s by `bench/companion.R` on %d cores.", format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"),
                    parallel::detectCores()), "")
    for (t in tables) {
        f <- t$frame
        md <- c(md, paste("##", t$title), "",
                paste0("| ", paste(names(f), collapse = " | "), " |"),
                paste0("|", paste(rep("---", ncol(f)), collapse = "|"), "|"),
                apply(f, 1, function(r) paste0("| ", paste(trimws(r), collapse = " | "), " |")), "")
        if (!is.null(t$note)) md <- c(md, t$note, "")
    }
    writeLines(md, file.path(script_dir, "companion.md"))
    cat("\nwrote", file.path(script_dir, "companion.md"), "\n")
}
