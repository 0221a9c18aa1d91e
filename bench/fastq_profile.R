# Where a FASTQ run's time goes: each run of the table under `perf record`
# (call stacks unwound from DWARF), every sample put in the stage that its
# stack shows, per thread count.
#
#   R_LIBS=.lib Rscript bench/fastq_profile.R           # writes bench/fastq_profile.md
#   BENCH_THREADS=1,2,4 ...   thread counts of the single-index rows (1,2,4)
#   BENCH_FREQ=499 ...        samples per second of CPU time
#   BENCH_RUNS=single,dual,samples ...   which runs (all three)
#
# The runs: the 10^6 reads of fastq_scaling.R (gzip level 6, 96 barcodes of
# 12, seqlev, max_distance 2); the dual-index run of dual_index.R (10^6
# read pairs, Hamming, max_distance 1 per index); and 10^5 reads against
# 20,000 barcodes of fastq_samples.R. Each is a fresh Rscript, its start
# and the package's loading included ("R" holds them). Run it under
# `flock /work/timing.lock taskset -c 0-3` on a shared machine.

source(file.path("bench", "fastq_data.R"))
freq <- as.integer(Sys.getenv("BENCH_FREQ", "499"))
thread_counts <- as.integer(strsplit(Sys.getenv("BENCH_THREADS", "1,2,4"), ",")[[1]])
runs <- strsplit(Sys.getenv("BENCH_RUNS", "single,dual,samples"), ",")[[1]]
rscript <- file.path(R.home("bin"), "Rscript")
profile_dir <- file.path(work, "profile")
dir.create(profile_dir, showWarnings = FALSE)

level6 <- file.path(work, "reads_1e6.level6.fastq.gz")
if (!file.exists(level6))
    system2("sh", c("-c", shQuote(sprintf("zcat '%s' | gzip -6 > '%s'", reads_file(1e6), level6))))

# The stages, in order of precedence: a sample goes to the first stage of
# which any frame of its stack matches (so the library's kernels called by
# the tie search count as tie search, and libc's memmove called by the
# reader as parsing).
stages <- c(
    "tie search" = "ties::|Matcher::match.*lambda",
    "compress" = "libdeflate|isal_deflate|\\bdeflate",
    "write" = "BgzfOutputs|SampleOutputs",
    "decompress" = "libisal|inflate|InputStream|GzipStream|BgzfStream|libhts",
    "parse" = "fastq::Reader::|PairedInput::fill|fastq::Record",
    "match" = "korvanix::|Korvanix\\.so|assign_reads|run_ranges",
    "windows and records" = "barcode_windows|Run::layout|Run::write|Run::split|Run::cut|trimmed_record|append_kind|Run::count|name_with_umi|fastq_run_step",
    "R" = "libR\\.so|/R/bin/exec/R"
)

# The samples of one perf.data: a data frame of stage and whether the
# sample was taken on the process's first thread (R's).
classify <- function(data) {
    lines <- system2("perf", c("script", "-i", data, "-F", "pid,tid,ip,sym,dso"), stdout = TRUE,
                     stderr = FALSE)
    lines <- lines[nzchar(lines)]
    header <- !startsWith(lines, "\t")
    sample <- cumsum(header)
    ids <- trimws(lines[header])
    pid_tid <- do.call(rbind, strsplit(sub("^(\\d+)/(\\d+).*", "\\1 \\2", ids), " "))
    main <- pid_tid[, 1] == pid_tid[, 2]
    # A sample of a child (Rscript's R, sh, sed) counts under R.
    stage <- rep("other", length(ids))
    frames <- lines[!header]
    frame_sample <- sample[!header]
    for (s in rev(names(stages))) {
        hit <- unique(frame_sample[grepl(stages[[s]], frames, perl = TRUE)])
        stage[hit] <- s
    }
    data.frame(stage = stage, main = main)
}

profile <- function(name, code, threads) {
    data <- file.path(profile_dir, paste0(gsub("[^A-Za-z0-9]+", "_", name), ".data"))
    started <- Sys.time()
    status <- system2("perf", c("record", "-q", "-F", freq, "--call-graph", "dwarf,16384", "-o", data,
                                "--", rscript, "-e", shQuote(code)), stdout = FALSE,
                      stderr = paste0(data, ".log"))
    elapsed <- as.double(Sys.time() - started, units = "secs")
    if (status != 0) stop(name, " failed (", status, "): ", paste(readLines(paste0(data, ".log")), collapse = "\n"))
    s <- classify(data)
    unlink(data)
    cpu <- tapply(rep(1 / freq, nrow(s)), factor(s$stage, c(names(stages), "other")), sum, default = 0)
    on_r <- tapply(rep(1 / freq, nrow(s)) * s$main, factor(s$stage, c(names(stages), "other")), sum,
                   default = 0)
    list(name = name, threads = threads, elapsed = elapsed, cpu = cpu, on_r = on_r)
}

results <- list()
single_code <- function(threads, out)
    sprintf("KorvanixTools::demultiplex_fastq('%s', '%s', '%s', max_distance = 2, threads = %d)",
            level6, fasta, out, threads)
if ("single" %in% runs) {
    for (t in thread_counts) {
        out <- file.path(profile_dir, sprintf("single_t%d", t))
        unlink(out, recursive = TRUE)
        results[[length(results) + 1]] <- profile(sprintf("single, %d thread%s", t, if (t > 1) "s" else ""),
                                                  single_code(t, out), t)
    }
}
if ("dual" %in% runs) {
    local({
        source(file.path("bench", "dual_data.R"), local = TRUE)
        # One demultiplex_fastq call over the data of dual_data.R (`w`, sheet `s`).
        call <- function(arguments, out, t)
            sprintf(paste0("w <- '%s'; s <- readRDS(file.path(w, 'sheet.rds')); ",
                           "KorvanixTools::demultiplex_fastq(%s, out_dir = '%s', metric = 'hamming', threads = %d)"),
                    work, arguments, out, t)
        dual <- paste0("data.frame(R1 = file.path(w, 'R1.fastq.gz'), R2 = file.path(w, 'R2.fastq.gz'), ",
                       "I1 = file.path(w, 'I1.fastq.gz'), I2 = file.path(w, 'I2.fastq.gz')), s, ",
                       "read_structure = c(R1 = '8M+T', I1 = '8B', I2 = '8B', R2 = '+T'), ",
                       "max_distance = c(index = 1, index2 = 1), index2_orientation = 'forward'")
        single <- paste0("file.path(w, 'single_R1.fastq.gz'), setNames(s$index, s$sample), max_distance = 1, ",
                         "barcode_start = 1, mate_fastq = file.path(w, 'R2.fastq.gz')")
        for (t in c(1L, max(thread_counts))) {
            plural <- if (t > 1) "s" else ""
            for (form in c("dual", "single")) {
                out <- file.path(profile_dir, sprintf("%s_t%d", form, t))
                unlink(out, recursive = TRUE)
                label <- sprintf(if (form == "dual") "dual, %d thread%s" else "its single index, %d thread%s",
                                 t, plural)
                results[[length(results) + 1]] <<- profile(label, call(get(form), out, t), t)
            }
        }
    })
}
if ("samples" %in% runs) {
    samples_dir <- normalizePath(file.path("build", "fastq_samples"), mustWork = FALSE)
    if (!file.exists(file.path(samples_dir, "reads-20000.fastq")))
        system2(rscript, file.path("bench", "fastq_samples.R"), stdout = FALSE, stderr = FALSE,
                env = c("BENCH_SIZES=96,20000", "BENCH_REPS=1", paste0("BENCH_DIR=", samples_dir)))
    for (n in c(96L, 20000L)) {
        out <- file.path(profile_dir, sprintf("samples_%d", n))
        unlink(out, recursive = TRUE)
        code <- sprintf(paste0(
            "b <- readRDS('%s'); KorvanixTools::demultiplex_fastq('%s', b, '%s', metric = 'seqlev', ",
            "max_distance = 1, threads = 1)"),
            file.path(samples_dir, sprintf("barcodes-%d.rds", n)),
            file.path(samples_dir, sprintf("reads-%d.fastq", n)), out)
        results[[length(results) + 1]] <- profile(sprintf("%s samples, 1 thread", format(n, big.mark = ",")),
                                                  code, 1L)
    }
}

# One column per run: CPU seconds of each stage, with R's thread's share
# in brackets where the run had other threads.
stage_names <- c(names(stages), "other")
cell <- function(r, s) {
    if (r$threads == 1) sprintf("%.2f", r$cpu[[s]]) else sprintf("%.2f (%.2f)", r$cpu[[s]], r$on_r[[s]])
}
header <- paste0("| stage | ", paste(vapply(results, `[[`, "", "name"), collapse = " | "), " |")
rule <- paste0("|---|", paste(rep("---:", length(results)), collapse = "|"), "|")
rows <- vapply(stage_names, function(s)
    paste0("| ", s, " | ", paste(vapply(results, cell, "", s), collapse = " | "), " |"), "")
total <- paste0("| **CPU, all stages** | ", paste(vapply(results, function(r)
    if (r$threads == 1) sprintf("%.2f", sum(r$cpu)) else sprintf("%.2f (%.2f)", sum(r$cpu), sum(r$on_r)), ""),
    collapse = " | "), " |")
wall <- paste0("| **elapsed under perf** | ", paste(vapply(results, function(r) sprintf("%.2f", r$elapsed), ""),
                                                 collapse = " | "), " |")
table <- c(header, rule, rows, total, wall)
writeLines(table)
saveRDS(results, file.path(profile_dir, "results.rds"))
if (!nzchar(Sys.getenv("BENCH_NO_WRITE")))
    writeLines(table, file.path(profile_dir, "table.md"))
