# How fast FASTQ input is read: the 10^6-read gzipped run of fastq.R
# decompressed by igzip and zcat, read by KorvanixTools' reader alone
# (every record parsed, none kept) with each inflater and as BGZF on
# threads, and demultiplexed by demultiplex_fastq on 1 to all threads.
#
#   R_LIBS=.lib taskset -c 2-14 Rscript bench/fastq_input.R
#   BENCH_CORES=13 ...      cores of the "all" row (default: all of them)
#   BENCH_BASELINE_LIB=...  a library holding another KorvanixTools build,
#                           whose demultiplex_fastq is timed beside this one
#
# Each time is the median of three runs in a fresh Rscript (its start, some
# 0.2 s, included). Writes the table to bench/fastq_input.md.

source(file.path("bench", "fastq_data.R"))
cores <- as.integer(Sys.getenv("BENCH_CORES", parallel::detectCores()))
baseline <- Sys.getenv("BENCH_BASELINE_LIB", "")
reps <- 3
input <- reads_file(1e6)
lib <- Sys.getenv("R_LIBS")

# Median seconds of a command, its output thrown away.
seconds <- function(command, args, env = character()) {
    median(vapply(seq_len(reps), function(i) {
        started <- Sys.time()
        status <- system2(command, args, stdout = FALSE, stderr = FALSE, env = env)
        if (status != 0) stop(command, " failed")
        as.double(Sys.time() - started, units = "secs")
    }, 0))
}
rscript <- function(code, library = lib) {
    seconds(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)),
            env = paste0("R_LIBS=", library))
}

reader <- function(path, threads, zlib) {
    rscript(sprintf("r <- KorvanixTools:::fastq_input_read('%s', %d, %s, FALSE); stopifnot(r$records == 1e6)",
                    path, threads, zlib))
}
demultiplex <- function(threads, library = lib) {
    out <- file.path(work, sprintf("input_t%d", threads))
    rscript(sprintf(paste0("unlink('%s', recursive = TRUE); KorvanixTools::demultiplex_fastq('%s', '%s', '%s', ",
                           "max_distance = 2, threads = %d)"), out, input, fasta, out, threads), library)
}

# The same reads as BGZF: the per-sample outputs of a run, joined (BGZF
# files concatenate into BGZF).
bgzf <- file.path(work, "reads_1e6.bgzf.fastq.gz")
if (!file.exists(bgzf)) {
    out <- file.path(work, "input_bgzf")
    unlink(out, recursive = TRUE)
    KorvanixTools::demultiplex_fastq(input, fasta, out, max_distance = 2, threads = cores)
    parts <- list.files(out, pattern = "\\.fastq\\.gz$", full.names = TRUE)
    writeBin(unlist(lapply(parts, function(p) readBin(p, "raw", file.size(p)))), bgzf)
}

load_average <- function() {
    if (file.exists("/proc/loadavg")) as.numeric(strsplit(readLines("/proc/loadavg"), " ")[[1]][1]) else NA
}
load_before <- load_average()
rows <- list()
add <- function(what, setting, s) {
    rows[[length(rows) + 1]] <<- data.frame(what = what, setting = setting, seconds = round(s, 2))
    cat(sprintf("%-40s %-22s %6.2f\n", what, setting, s))
}
shell <- function(command) seconds("sh", c("-c", shQuote(command)))
add("Rscript start (included below)", "", rscript("invisible(0)"))
if (nzchar(Sys.which("igzip"))) add("igzip -dc (ISA-L)", "gzip", shell(sprintf("igzip -dc '%s' > /dev/null", input)))
add("zcat", "gzip", shell(sprintf("zcat '%s' > /dev/null", input)))
add("reader alone", "gzip, ISA-L", reader(input, 1, FALSE))
add("reader alone", "gzip, zlib", reader(input, 1, TRUE))
add("reader alone", "BGZF, 1 thread", reader(bgzf, 1, FALSE))
for (t in unique(c(2, 4, cores))) add("reader alone", sprintf("BGZF, %d threads", t), reader(bgzf, t, FALSE))
for (t in unique(c(1, 2, 4, 8, cores))) {
    add("demultiplex_fastq", sprintf("threads = %d", t), demultiplex(t))
    if (nzchar(baseline))
        add("demultiplex_fastq (baseline build)", sprintf("threads = %d", t), demultiplex(t, baseline))
}
table <- do.call(rbind, rows)

md <- c("# FASTQ input", "",
        sprintf(paste("10^6 reads of 100 bases, gzip level 1 (%.0f MB; %s), 96 barcodes of 12,",
                      "seqlev, max_distance 2; median of %d runs, each in a fresh Rscript,",
                      "on %d cores; the machine's load average (1 min) was %.1f before and %.1f after."),
                file.size(input) / 1e6, basename(input), reps, cores, load_before, load_average()), "",
        "| what | setting | seconds |", "| --- | --- | ---: |",
        sprintf("| %s | %s | %.2f |", table$what, table$setting, table$seconds))
writeLines(md, file.path("bench", "fastq_input.md"))
cat("wrote bench/fastq_input.md\n")
