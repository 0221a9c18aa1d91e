# Korvanix against its peers (stringdist, edlib), side by side in one R process.
#
# Run from the repository root with the package installed in .lib:
#   make bench            (installs the peers when missing, then runs this)
#   BENCH_QUICK=1 make bench   (small sizes, one repetition: a smoke run)
#   BENCH_CORES=4 make bench   (processes/threads of the parallel rows)
#
# Prints one table (workload, case, system, median time, peak memory, ratio),
# checks that our answers equal the peers' where the metrics coincide, writes
# bench/phaseshift_vs_levenshtein.png and updates the results section of
# bench/README.md. A metric that raises (not built yet) shows as "n/a".
#
# Ratio: the time of the row's system divided by the time of the case's
# Korvanix row, so above 1 means Korvanix is faster by that factor. Peak
# memory: growth of the resident set's high-water mark during one extra run in
# a forked child, in MB; it counts both R's and native allocations.

suppressPackageStartupMessages({
    library(Korvanix)
    library(stringdist)
    library(parallel)
})

source(file.path("bench", "workloads.R"))
CFG <- list(
    reads = if (QUICK) 5000L else 100000L,   # W1 reads
    barcodes = 96L, barcode_length = 12L,   # W1 barcodes
    set_size = if (QUICK) 300L else 2000L,  # W2 set
    pair_lengths = c(6L, 8L, 10L, 12L, 14L, 16L, 21L),
    pairs = if (QUICK) 1000L else 10000L,   # W3 pairs per length
    calls = if (QUICK) 2000L else 20000L,   # W4 calls
    reps = if (QUICK) c(W1 = 1, W2 = 1, W3 = 1, W4 = 1) else c(W1 = 3, W2 = 5, W3 = 5, W4 = 5),
    w1_cap = env_number("BENCH_W1_CAP", if (QUICK) 3 else 15),  # s per Korvanix W1 run
    w3_cap = env_number("BENCH_W3_CAP", if (QUICK) 0.5 else 2), # s per W3 run
    cores = as.integer(env_number("BENCH_CORES", parallel::detectCores()))
)
bench_start <- Sys.time()

# ---- native clients --------------------------------------------------------

cat("compiling the native clients ...\n")
Rcpp::sourceCpp(file.path(script_dir, "korvanix_client.cpp"))
edlib_flags <- local({
    flags <- tryCatch(suppressWarnings(system2("pkg-config", c("--cflags", "--libs", "edlib-1"),
                                                stdout = TRUE, stderr = FALSE)),
                      error = function(e) character())
    if (length(flags) && !is.null(attr(flags, "status"))) flags <- character()
    flags <- paste(flags, collapse = " ")
    cflags <- paste(regmatches(flags, gregexpr("-[ID]\\S+", flags))[[1]], collapse = " ")
    libs <- paste(regmatches(flags, gregexpr("-[lL]\\S+", flags))[[1]], collapse = " ")
    if (!nzchar(libs)) libs <- "-ledlib"
    list(cflags = cflags, libs = libs)
})
local({
    old <- Sys.getenv(c("PKG_CPPFLAGS", "PKG_LIBS"), unset = NA)
    Sys.setenv(PKG_CPPFLAGS = edlib_flags$cflags, PKG_LIBS = edlib_flags$libs)
    on.exit(for (n in names(old)) {
        if (is.na(old[[n]])) Sys.unsetenv(n) else do.call(Sys.setenv, as.list(old[n]))
    })
    Rcpp::sourceCpp(file.path(script_dir, "edlib_client.cpp"), env = globalenv())
})

# ---- workloads (fixed seeds) -------------------------------------------------


set.seed(20240501)
w1_barcodes <- random_texts(CFG$barcodes, CFG$barcode_length)
local({
    n_random <- round(0.1 * CFG$reads)
    origin <- sample.int(CFG$barcodes, CFG$reads - n_random, replace = TRUE)
    edits <- sample(0:2, CFG$reads - n_random, replace = TRUE)
    reads <- c(mapply(mutate, w1_barcodes[origin], edits, USE.NAMES = FALSE),
               random_texts(n_random, CFG$barcode_length))
    order <- sample.int(CFG$reads)
    # Edit metrics take the reads as they are; Hamming and phaseshift need
    # reads of the barcode length, so the same reads are cut or filled up.
    w1_reads <<- reads[order]
    w1_fixed <<- fit_length(w1_reads, CFG$barcode_length)
})
set.seed(20240502)
w2_set <- random_texts(CFG$set_size, 12L)
set.seed(20240503)
w3_pairs <- lapply(setNames(CFG$pair_lengths, CFG$pair_lengths), function(len)
    list(a = random_texts(CFG$pairs, len), b = random_texts(CFG$pairs, len)))
set.seed(20240504)
w4_a <- random_texts(CFG$calls, 12L)
w4_b <- fit_length(vapply(w4_a, mutate, "", edits = 2, USE.NAMES = FALSE), 12L)

# ---- measuring -------------------------------------------------------------

# An entry is one timed system on one workload: fun() does the whole job and
# returns its answer. An answer may carry attr "fraction": the share of the
# job done (a capped run), by which its time is scaled up to the whole job;
# and attr "seconds": a time measured inside the native call, used instead of
# the time around it.
entries <- list()
add_entry <- function(id, workload, system, fun, memory = FALSE, per = 1) {
    entries[[id]] <<- list(id = id, workload = workload, system = system, fun = fun,
                           memory = memory, per = per, times = numeric(), value = NULL,
                           error = NULL, peak = NA_real_, fraction = 1)
}

run_entry <- function(id) {
    e <- entries[[id]]
    if (!is.null(e$error)) return(invisible())
    t0 <- kx_now()
    value <- tryCatch(e$fun(), error = function(err) err)
    seconds <- kx_now() - t0
    if (inherits(value, "error")) {
        entries[[id]]$error <<- conditionMessage(value)
        return(invisible())
    }
    if (!is.null(attr(value, "seconds"))) seconds <- attr(value, "seconds")
    fraction <- if (is.null(attr(value, "fraction"))) 1 else attr(value, "fraction")
    entries[[id]]$times <<- c(entries[[id]]$times, seconds / fraction)
    if (is.null(entries[[id]]$value)) {
        entries[[id]]$value <<- value
        entries[[id]]$fraction <<- fraction
    }
    invisible()
}

status_kb <- function(field) {
    line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
    as.numeric(gsub("[^0-9]", "", line))
}

# Peak memory of one run in a forked child: the rise of VmHWM over the
# resident size at the start, after the high-water mark has been reset. Free
# heap inherited from the parent is handed back first, or a run reusing it
# would not show.
measure_peak <- function(id) {
    e <- entries[[id]]
    if (!is.null(e$error) || !e$memory) return(invisible())
    job <- mcparallel({
        invisible(gc())
        kx_release_free_memory()
        reset <- tryCatch({ cat("5", file = "/proc/self/clear_refs"); TRUE },
                          error = function(err) FALSE)
        if (!reset) NA_real_ else {
            base <- status_kb("VmRSS")
            e$fun()
            (status_kb("VmHWM") - base) / 1024
        }
    }, silent = TRUE)
    peak <- mccollect(job)[[1]]
    if (is.numeric(peak)) entries[[id]]$peak <<- peak
    invisible()
}

# Repetitions interleaved: every entry once, then every entry again.
run_workload <- function(workload) {
    ids <- names(Filter(function(e) e$workload == workload, entries))
    reps <- CFG$reps[[workload]]
    for (r in seq_len(reps)) {
        cat(sprintf("  %s repetition %d/%d\n", workload, r, reps))
        for (id in ids) run_entry(id)
    }
    for (id in ids) measure_peak(id)
}

median_time <- function(id) {
    e <- entries[[id]]
    if (!is.null(e$error) || !length(e$times)) NA_real_ else median(e$times) / e$per
}

# Largest prefix of the reads whose demultiplexing fits in cap seconds,
# found by timing growing prefixes; NULL when the metric raises.
reads_within_cap <- function(run, reads, cap) {
    n <- 1L
    repeat {
        t0 <- kx_now()
        ok <- tryCatch({ run(reads[seq_len(n)]); TRUE }, error = function(err) FALSE)
        t <- kx_now() - t0
        if (!ok) return(NULL)
        if (n == length(reads) || t > cap / 20) break
        n <- min(length(reads), n * 8L)
    }
    if (n == length(reads) && t <= cap) return(n)
    max(1L, min(length(reads), floor(cap * n / t)))
}

# A Korvanix demultiplexing entry, limited to the reads that fit in the cap.
add_demultiplex_entry <- function(id, workload, system, metric, cost_sub, cost_indel, reads) {
    run <- function(r) kx_demultiplex(metric, cost_sub, cost_indel, w1_barcodes, r)
    n <- reads_within_cap(run, reads, CFG$w1_cap)
    if (is.null(n)) n <- length(reads)
    part <- reads[seq_len(n)]
    add_entry(id, workload, system, function() {
        value <- run(part)
        attr(value, "fraction") <- n / length(reads)
        value
    }, memory = TRUE)
}

# ---- W1: demultiplexing ------------------------------------------------------

cat("W1: preparing ...\n")
lv_half <- c(d = 0.5, i = 0.5, s = 1, t = 1)  # costs (2, 1) scaled to stringdist's weights <= 1
add_demultiplex_entry("w1.kx.hamming", "W1", "Korvanix", "hamming", 1, 1, w1_fixed)
add_demultiplex_entry("w1.kx.lev11", "W1", "Korvanix", "levenshtein", 1, 1, w1_reads)
add_demultiplex_entry("w1.kx.lev21", "W1", "Korvanix", "levenshtein", 2, 1, w1_reads)
add_demultiplex_entry("w1.kx.seqlev11", "W1", "Korvanix", "seqlev", 1, 1, w1_reads)
add_demultiplex_entry("w1.kx.seqlev21", "W1", "Korvanix", "seqlev", 2, 1, w1_reads)
add_demultiplex_entry("w1.kx.phaseshift", "W1", "Korvanix", "phaseshift", 1, 1, w1_fixed)
add_entry("w1.amatch.hamming", "W1", "amatch(hamming)", function()
    amatch(w1_fixed, w1_barcodes, method = "hamming", maxDist = Inf, nthread = 1), memory = TRUE)
add_entry("w1.amatch.lv", "W1", "amatch(lv)", function()
    amatch(w1_reads, w1_barcodes, method = "lv", maxDist = Inf, nthread = 1), memory = TRUE)
add_entry("w1.amatch.lv21", "W1", "amatch(lv, weight d=i=0.5, s=1)", function()
    amatch(w1_reads, w1_barcodes, method = "lv", weight = lv_half, maxDist = Inf, nthread = 1),
    memory = TRUE)
add_entry("w1.edlib", "W1", "edlib loop", function() edlib_demultiplex(w1_barcodes, w1_reads),
          memory = TRUE)
cat("W1: timing ...\n")
run_workload("W1")

# ---- W2: min_set_distance ------------------------------------------------------

cat("W2: timing ...\n")
add_entry("w2.kx.hamming", "W2", "Korvanix", function()
    kx_min_set_distance("hamming", 1, 1, w2_set, 12), memory = TRUE)
add_entry("w2.kx.lev", "W2", "Korvanix", function()
    kx_min_set_distance("levenshtein", 1, 1, w2_set, 12), memory = TRUE)
add_entry("w2.kx.seqlev", "W2", "Korvanix", function()
    kx_min_set_distance("seqlev", 1, 1, w2_set, 12), memory = TRUE)
add_entry("w2.sd.hamming", "W2", "min(stringdistmatrix(hamming))", function()
    min(stringdistmatrix(w2_set, method = "hamming", nthread = 1)), memory = TRUE)
add_entry("w2.sd.lv", "W2", "min(stringdistmatrix(lv))", function()
    min(stringdistmatrix(w2_set, method = "lv", nthread = 1)), memory = TRUE)
run_workload("W2")

# ---- W3: phaseshift against Levenshtein by length ------------------------------

cat("W3: timing ...\n")
pair_entry <- function(metric, pairs, budget) {
    force(metric); force(pairs); force(budget)
    function() {
        res <- kx_pair_distances(metric, 1, 1, pairs$a, pairs$b, budget)
        value <- res$distance
        attr(value, "seconds") <- res$seconds
        attr(value, "fraction") <- length(value) / length(pairs$a)
        value
    }
}
for (len in names(w3_pairs)) {
    add_entry(paste0("w3.kx.ps.", len), "W3", "Korvanix phaseshift",
              pair_entry("phaseshift", w3_pairs[[len]], CFG$w3_cap), per = CFG$pairs)
    add_entry(paste0("w3.kx.lev.", len), "W3", "Korvanix levenshtein",
              pair_entry("levenshtein", w3_pairs[[len]], Inf), per = CFG$pairs)
}
run_workload("W3")

# ---- W4: one R call per pair -----------------------------------------------------

cat("W4: timing ...\n")
per_call <- function(f) {
    force(f)
    function() {
        out <- numeric(CFG$calls)
        for (i in seq_len(CFG$calls)) out[i] <- f(w4_a[i], w4_b[i])
        out
    }
}
add_entry("w4.kx.lev", "W4", "Korvanix distance()",
          per_call(function(a, b) distance(a, b, "levenshtein")), per = CFG$calls)
add_entry("w4.sd.lv", "W4", "stringdist::stringdist()",
          per_call(function(a, b) stringdist(a, b, method = "lv", nthread = 1)), per = CFG$calls)
add_entry("w4.kx.hamming", "W4", "Korvanix distance()",
          per_call(function(a, b) distance(a, b, "hamming")), per = CFG$calls)
add_entry("w4.sd.hamming", "W4", "stringdist::stringdist()",
          per_call(function(a, b) stringdist(a, b, method = "hamming", nthread = 1)),
          per = CFG$calls)
run_workload("W4")

# ---- W1 beyond one core ----------------------------------------------------

# Last of the timings: after amatch has run on several threads, no forked
# child calls into stringdist any more.

# Chunks of reads demultiplexed in parallel R processes, one chunk per core.
parallel_demultiplex <- function(metric, cost_sub, cost_indel, barcodes, reads, cores) {
    chunks <- split(reads, cut(seq_along(reads), cores, labels = FALSE))
    parts <- mclapply(chunks, function(r) kx_demultiplex(metric, cost_sub, cost_indel, barcodes, r),
                      mc.cores = cores)
    failed <- vapply(parts, inherits, NA, what = "try-error")
    if (any(failed)) stop(attr(parts[[which(failed)[1]]], "condition"))
    data.frame(barcode = unlist(lapply(parts, `[[`, "barcode"), use.names = FALSE),
               distance = unlist(lapply(parts, `[[`, "distance"), use.names = FALSE),
               stringsAsFactors = FALSE)
}
if (CFG$cores > 1) {
    cat(sprintf("W1 on %d cores: timing ...\n", CFG$cores))
    add_entry("w1p.kx.lev11", "W1p", sprintf("Korvanix, mclapply over %d chunks", CFG$cores),
              function() parallel_demultiplex("levenshtein", 1, 1, w1_barcodes, w1_reads, CFG$cores))
    add_entry("w1p.amatch.lv", "W1p", sprintf("amatch(lv), nthread = %d", CFG$cores), function()
        amatch(w1_reads, w1_barcodes, method = "lv", maxDist = Inf, nthread = CFG$cores))
    CFG$reps[["W1p"]] <- CFG$reps[["W1"]]
    run_workload("W1p")
}

# ---- equal results -------------------------------------------------------------

problems <- character()
notes <- character()
loud <- function(...) problems <<- c(problems, sprintf(...))
value_of <- function(id) entries[[id]]$value
available <- function(...) all(vapply(c(...), function(id) !is.null(value_of(id)), NA))

# Our frame against a peer's chosen barcode indices. Distances must agree
# (scale turns the peer's distance into ours); a different barcode at the same
# distance is a tie: ours must then be the earlier one.
check_assignment <- function(label, ours_id, peer_index, peer_distance) {
    ours <- value_of(ours_id)
    n <- nrow(ours)
    idx <- match(ours$barcode, w1_barcodes)
    peer_index <- peer_index[seq_len(n)]
    peer_distance <- peer_distance[seq_len(n)]
    bad <- which(is.na(idx) | is.na(peer_index) | ours$distance != peer_distance)
    if (length(bad))
        loud("MISMATCH %s: %d of %d reads differ in distance (first: read %d, ours %s, peer %s)",
             label, length(bad), n, bad[1], ours$distance[bad[1]], peer_distance[bad[1]])
    tie <- which(!is.na(idx) & !is.na(peer_index) & ours$distance == peer_distance &
                 idx != peer_index)
    late <- tie[idx[tie] > peer_index[tie]]
    if (length(late))
        loud("MISMATCH %s: %d ties where ours is not the earliest barcode (first: read %d)",
             label, length(late), late[1])
    if (length(tie) > length(late))
        notes <<- c(notes, sprintf("%s: %d ties resolved differently (ours: earliest barcode)",
                                   label, length(tie) - length(late)))
    if (!length(bad) && !length(late))
        notes <<- c(notes, sprintf("%s: %d reads agree", label, n))
}

# Per read, our smallest distance under one metric must not exceed another's.
check_not_above <- function(label, low_id, high_id) {
    low <- value_of(low_id)$distance
    high <- value_of(high_id)$distance[seq_along(low)]
    bad <- which(low > high)
    if (length(bad))
        loud("MISMATCH %s: %d reads above the bound (first: read %d)", label, length(bad), bad[1])
}

peer_distance <- function(reads, index, method, weight = c(d = 1, i = 1, s = 1, t = 1), scale = 1)
    scale * stringdist(reads, w1_barcodes[index], method = method, weight = weight, nthread = 1)

if (available("w1.kx.hamming", "w1.amatch.hamming")) {
    idx <- value_of("w1.amatch.hamming")
    check_assignment("W1 hamming vs amatch", "w1.kx.hamming", idx,
                     peer_distance(w1_fixed, idx, "hamming"))
}
if (available("w1.kx.lev11", "w1.amatch.lv")) {
    idx <- value_of("w1.amatch.lv")
    check_assignment("W1 levenshtein (1,1) vs amatch", "w1.kx.lev11", idx,
                     peer_distance(w1_reads, idx, "lv"))
}
if (available("w1.kx.lev11", "w1.edlib")) {
    ed <- value_of("w1.edlib")
    check_assignment("W1 levenshtein (1,1) vs edlib", "w1.kx.lev11", ed$index, ed$distance)
}
if (available("w1.kx.lev21", "w1.amatch.lv21")) {
    idx <- value_of("w1.amatch.lv21")
    check_assignment("W1 levenshtein (2,1) vs amatch", "w1.kx.lev21", idx,
                     peer_distance(w1_reads, idx, "lv", lv_half, scale = 2))
}
if (available("w1.kx.seqlev11", "w1.kx.lev11"))
    check_not_above("W1 seqlev (1,1) <= levenshtein (1,1)", "w1.kx.seqlev11", "w1.kx.lev11")
if (available("w1.kx.seqlev21", "w1.kx.lev21"))
    check_not_above("W1 seqlev (2,1) <= levenshtein (2,1)", "w1.kx.seqlev21", "w1.kx.lev21")
if (available("w1.kx.phaseshift", "w1.kx.hamming"))
    check_not_above("W1 phaseshift <= hamming", "w1.kx.phaseshift", "w1.kx.hamming")
if (available("w1p.kx.lev11", "w1.kx.lev11") && entries[["w1.kx.lev11"]]$fraction == 1) {
    par <- value_of("w1p.kx.lev11")
    one <- value_of("w1.kx.lev11")
    if (!identical(par$barcode, one$barcode) || !identical(par$distance, one$distance))
        loud("MISMATCH W1 parallel: chunked result differs from the one-process result")
}

check_equal <- function(label, ours, peer) {
    if (!isTRUE(all.equal(as.numeric(ours), as.numeric(peer))))
        loud("MISMATCH %s: ours %s, peer %s", label,
             paste(head(ours, 3), collapse = ","), paste(head(peer, 3), collapse = ","))
    else notes <<- c(notes, sprintf("%s: equal", label))
}
if (available("w2.kx.hamming", "w2.sd.hamming"))
    check_equal("W2 hamming", value_of("w2.kx.hamming"), value_of("w2.sd.hamming"))
if (available("w2.kx.lev", "w2.sd.lv"))
    check_equal("W2 levenshtein", value_of("w2.kx.lev"), value_of("w2.sd.lv"))
if (available("w2.kx.seqlev", "w2.kx.lev") && value_of("w2.kx.seqlev") > value_of("w2.kx.lev"))
    loud("MISMATCH W2 seqlev above levenshtein")

for (len in names(w3_pairs)) {
    p <- w3_pairs[[len]]
    lev_id <- paste0("w3.kx.lev.", len)
    ps_id <- paste0("w3.kx.ps.", len)
    if (available(lev_id)) {
        bad <- sum(value_of(lev_id) != stringdist(p$a, p$b, method = "lv", nthread = 1))
        if (bad) loud("MISMATCH W3 levenshtein length %s: %d pairs differ from stringdist", len, bad)
    }
    if (available(ps_id)) {
        d <- value_of(ps_id)
        bad <- sum(d > stringdist(p$a[seq_along(d)], p$b[seq_along(d)], method = "hamming"))
        if (bad) loud("MISMATCH W3 phaseshift length %s: %d pairs above Hamming", len, bad)
    }
}
if (available("w3.kx.lev.12")) notes <- c(notes, "W3 levenshtein: equal to stringdist at every length")

if (available("w4.kx.lev", "w4.sd.lv"))
    check_equal("W4 levenshtein", value_of("w4.kx.lev"), value_of("w4.sd.lv"))
if (available("w4.kx.hamming", "w4.sd.hamming"))
    check_equal("W4 hamming", value_of("w4.kx.hamming"), value_of("w4.sd.hamming"))

# ---- the table -------------------------------------------------------------------

# A case: our entry and the entries it is compared with (named where the
# table should not show the entry's own system name), each with the smallest
# ratio (their time / ours) that meets the target, or NA.
cases <- list()
add_case <- function(workload, label, ours, peers, targets = rep(NA_real_, length(peers)),
                     target_text = NA_character_) {
    cases[[length(cases) + 1]] <<- list(workload = workload, label = label, ours = ours,
                                        peers = peers, targets = targets,
                                        target_text = target_text)
}
add_case("W1", "hamming", "w1.kx.hamming", "w1.amatch.hamming", 10)
add_case("W1", "levenshtein (1,1)", "w1.kx.lev11", c("w1.amatch.lv", "w1.edlib"), c(30, NA))
add_case("W1", "levenshtein (2,1)", "w1.kx.lev21", "w1.amatch.lv21", 10)
add_case("W1", "seqlev (1,1)", "w1.kx.seqlev11", "w1.amatch.lv", 30)
add_case("W1", "seqlev (2,1)", "w1.kx.seqlev21", "w1.amatch.lv21", 10)
add_case("W1", "phaseshift (1,1)", "w1.kx.phaseshift",
         c("Korvanix levenshtein (1,1)" = "w1.kx.lev11"), 1 / 3,
         "within 3x of Korvanix levenshtein (1,1)")
if (!is.null(entries[["w1p.kx.lev11"]]))
    add_case("W1p", sprintf("levenshtein (1,1), %d cores", CFG$cores), "w1p.kx.lev11",
             c("w1p.amatch.lv", "Korvanix, one process" = "w1.kx.lev11"))
add_case("W2", "hamming", "w2.kx.hamming", "w2.sd.hamming", 20)
add_case("W2", "levenshtein (1,1)", "w2.kx.lev", "w2.sd.lv", 20)
add_case("W2", "seqlev (1,1)", "w2.kx.seqlev", "w2.sd.lv", 20)
for (len in names(w3_pairs))
    add_case("W3", sprintf("length %s", len), paste0("w3.kx.ps.", len),
             c("Korvanix levenshtein (1,1)" = paste0("w3.kx.lev.", len)), 1 / 3,
             "phaseshift <= 3x levenshtein")
add_case("W4", "levenshtein (1,1)", "w4.kx.lev", "w4.sd.lv", 10)
add_case("W4", "hamming", "w4.kx.hamming", "w4.sd.hamming", 10)

format_x <- function(x, digits = 3)
    sub("\\.$", "", trimws(formatC(x, digits = digits, format = "fg", flag = "#")))
format_time <- function(seconds, workload) {
    if (is.na(seconds)) return("n/a")
    unit <- if (workload == "W3") "/pair" else if (workload == "W4") "/call" else ""
    if (seconds >= 1) return(paste0(format_x(seconds), " s", unit))
    if (seconds >= 1e-3) return(paste0(format_x(seconds * 1e3), " ms", unit))
    paste0(format_x(seconds * 1e6), " us", unit)
}
format_ratio <- function(r) if (is.na(r)) "n/a" else paste0(format_x(r), "x")
entry_notes <- function(id) {
    e <- entries[[id]]
    out <- character()
    if (e$fraction < 1) {
        done <- if (e$workload == "W3") round(e$fraction * CFG$pairs) else round(e$fraction * CFG$reads)
        what <- if (e$workload == "W3") "pairs" else "reads"
        out <- c(out, sprintf("capped: %d %s timed, scaled", done, what))
    }
    out
}

rows <- list()
targets <- list()
for (case in cases) {
    ours_time <- median_time(case$ours)
    labels <- names(case$peers)
    if (is.null(labels)) labels <- rep("", length(case$peers))
    for (k in seq_len(length(case$peers) + 1) - 1) {
        is_ours <- k == 0
        id <- if (is_ours) case$ours else case$peers[[k]]
        peer_time <- median_time(id)
        ratio <- if (is_ours) NA_real_ else peer_time / ours_time
        e <- entries[[id]]
        rows[[length(rows) + 1]] <- data.frame(
            workload = case$workload, case = case$label,
            system = if (!is_ours && nzchar(labels[k])) labels[k] else e$system,
            median = format_time(peer_time, case$workload),
            peak = if (e$memory && !is.na(e$peak)) sprintf("%.1f MB", e$peak)
                   else if (e$memory) "n/a" else "",
            ratio = if (is_ours) "" else format_ratio(ratio),
            note = paste(c(entry_notes(id), if (!is.null(e$error)) e$error), collapse = "; "),
            stringsAsFactors = FALSE)
        if (!is_ours && !is.na(case$targets[k])) {
            # Targets below 1 bound our slowdown against the reference: shown
            # as our time over the reference's, like the target itself.
            within <- case$targets[k] < 1
            text <- if (!is.na(case$target_text)) case$target_text
                    else sprintf(">= %gx faster than %s", case$targets[k], e$system)
            measured <- if (is.na(ratio)) "n/a"
                        else if (within) paste0(format_x(1 / ratio), "x the time")
                        else paste0(format_x(ratio), "x faster")
            status <- if (is.na(ratio)) "n/a"
                      else if (ratio >= case$targets[k]) "met"
                      else if (within) sprintf("not met: %sx over the bound",
                                               format_x(case$targets[k] / ratio))
                      else sprintf("not met: %sx short", format_x(case$targets[k] / ratio))
            targets[[length(targets) + 1]] <- data.frame(
                workload = case$workload, case = case$label, target = text,
                measured = measured, status = status, stringsAsFactors = FALSE)
        }
    }
}
rows <- do.call(rbind, rows)
targets <- do.call(rbind, targets)

markdown_table <- function(df, header) {
    esc <- function(x) gsub("|", "\\|", x, fixed = TRUE)
    lines <- c(paste0("| ", paste(header, collapse = " | "), " |"),
               paste0("|", paste(rep("---", length(header)), collapse = "|"), "|"))
    for (i in seq_len(nrow(df)))
        lines <- c(lines, paste0("| ", paste(esc(unlist(df[i, ])), collapse = " | "), " |"))
    lines
}

plain_table <- function(df, header) {
    cols <- Map(function(h, x) c(h, x), header, df)
    widths <- vapply(cols, function(x) max(nchar(x, type = "width")), 0)
    line <- function(i) paste(mapply(function(x, w) formatC(x[i], width = -w), cols, widths),
                              collapse = "  ")
    c(line(1), paste(strrep("-", widths), collapse = "  "),
      vapply(seq_len(nrow(df)) + 1, line, ""))
}

# ---- plot ------------------------------------------------------------------------

plot_file <- file.path(script_dir, "phaseshift_vs_levenshtein.png")
local({
    lens <- as.integer(names(w3_pairs))
    ps <- vapply(names(w3_pairs), function(l) median_time(paste0("w3.kx.ps.", l)), 0) * 1e6
    lev <- vapply(names(w3_pairs), function(l) median_time(paste0("w3.kx.lev.", l)), 0) * 1e6
    capped <- vapply(names(w3_pairs), function(l) entries[[paste0("w3.kx.ps.", l)]]$fraction < 1, NA)
    values <- c(ps, lev, 3 * lev)
    values <- values[is.finite(values) & values > 0]
    # Room above the curves for the legend.
    ylim <- if (length(values)) range(values) * c(0.5, 10) else c(0.01, 100)
    png(plot_file, width = 900, height = 600, res = 110)
    on.exit(dev.off())
    plot(NA, xlim = range(lens), ylim = ylim, log = "y", xlab = "sequence length (bases)",
         ylab = "median time per pair (microseconds, log scale)",
         main = "distance of random pairs: phaseshift and Levenshtein, costs (1, 1)", xaxt = "n")
    axis(1, at = lens)
    if (any(is.finite(lev))) lines(lens, lev, type = "b", pch = 16, col = "steelblue", lwd = 2)
    if (any(is.finite(ps))) {
        lines(lens, ps, type = "b", pch = ifelse(capped, 1, 17), col = "firebrick", lwd = 2)
        lines(lens, 3 * lev, lty = 3, col = "grey40")
    }
    legend("topleft", bty = "n",
           legend = c("Korvanix levenshtein", "Korvanix phaseshift",
                      "phaseshift capped (part of the pairs timed)", "3 x levenshtein (target bound)"),
           col = c("steelblue", "firebrick", "firebrick", "grey40"),
           pch = c(16, 17, 1, NA), lty = c(1, 1, NA, 3), lwd = c(2, 2, NA, 1))
    if (!any(is.finite(ps))) mtext("phaseshift: n/a", side = 3, line = 0.2, col = "firebrick")
})

# ---- report ----------------------------------------------------------------------

header <- c("workload", "case", "system", "median", "peak memory", "ratio", "note")
target_header <- c("workload", "case", "target", "measured", "status")
elapsed <- as.numeric(difftime(Sys.time(), bench_start, units = "secs"))
machine <- sprintf("%s, %d cores, R %s, stringdist %s, Korvanix %s%s",
                   sub("^model name\\s*:\\s*", "",
                       grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1]),
                   parallel::detectCores(), getRversion(), packageVersion("stringdist"),
                   packageVersion("Korvanix"), if (QUICK) ", QUICK sizes" else "")

cat("\n")
writeLines(plain_table(rows, header))
cat("\nTargets\n")
writeLines(plain_table(targets, target_header))
cat("\nEqual results\n")
if (length(problems)) {
    cat("\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n")
    writeLines(paste("!!", problems))
    cat("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n")
}
writeLines(paste(" ", notes))
cat(sprintf("\n%s; run took %.0f s; plot: %s\n", machine, elapsed, plot_file))

readme <- file.path(script_dir, "README.md")
start_marker <- "<!-- results: written by bench.R -->"
end_marker <- "<!-- end of results -->"
section <- c(start_marker, "",
             sprintf("Latest run: %s; %s; the run took %.0f s.", format(Sys.Date()), machine, elapsed),
             "", markdown_table(rows, header), "", "Targets:", "",
             markdown_table(targets, target_header), "", "Equal results:", "",
             if (length(problems)) paste("- **", problems, "**") else character(),
             paste("-", notes), "", end_marker)
old <- if (file.exists(readme)) readLines(readme) else character()
from <- match(start_marker, old)
to <- match(end_marker, old)
new <- if (!is.na(from) && !is.na(to) && to > from)
    c(old[seq_len(from - 1)], section, old[-seq_len(to)]) else c(old, "", section)
writeLines(new, readme)
cat(sprintf("results written to %s\n", readme))
if (length(problems)) quit(status = 1)
