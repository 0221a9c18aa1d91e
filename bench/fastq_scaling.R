# demultiplex_fastq on threads, against decompression alone and cutadapt:
# the 10^6-read run of fastq.R (100 bases, 96 barcodes of 12, seqlev,
# max_distance = 2) recompressed at gzip level 6. Also the peak memory of
# the 20,000-sample run of fastq_samples.R under `ulimit -n 1024`.
#
#   R_LIBS=.lib Rscript bench/fastq_scaling.R
#   BENCH_CORES=8 ...   cores of the "all" rows (default: all)
#   BENCH_REPS=3 ...    repetitions (median shown; 1)
#
# Each time is a child process timed whole (R's start included for ours).
# Writes bench/fastq_scaling.md and bench/fastq_scaling.png.

source(file.path("bench", "fastq_data.R"))
cores <- as.integer(Sys.getenv("BENCH_CORES", parallel::detectCores()))
reps <- as.integer(Sys.getenv("BENCH_REPS", "1"))
load_start <- readLines("/proc/loadavg")

level6 <- file.path(work, "reads_1e6.level6.fastq.gz")
if (!file.exists(level6))
    system2("sh", c("-c", shQuote(sprintf("zcat '%s' | gzip -6 > '%s'", reads_file(1e6), level6))))

seconds <- function(command) {
    median(vapply(seq_len(reps), function(i) {
        started <- Sys.time()
        if (system2("bash", c("-c", shQuote(command)), stdout = FALSE, stderr = FALSE) != 0)
            stop(command, " failed")
        as.double(Sys.time() - started, units = "secs")
    }, 0))
}
rscript <- file.path(R.home("bin"), "Rscript")
ours <- function(threads) {
    out <- file.path(work, sprintf("scaling_t%d", threads))
    unlink(out, recursive = TRUE)
    seconds(sprintf("'%s' -e \"KorvanixTools::demultiplex_fastq('%s', '%s', '%s', max_distance = 2, threads = %d)\"",
                    rscript, level6, fasta, out, threads))
}
theirs <- function(jobs) {
    out <- file.path(work, sprintf("scaling_c%d", jobs))
    unlink(out, recursive = TRUE)
    dir.create(out)
    seconds(sprintf("cutadapt -j %d -e 2 -g ^file:'%s' --action=none -o '%s/{name}.fastq.gz' '%s'",
                    jobs, fasta, out, level6))
}

thread_counts <- unique(c(1, 2, 4, 8, cores))
# Without igzip (Debian's isal), ISA-L's decompression is timed through our
# reader instead: a fresh Rscript that inflates and parses the file on one
# thread (R's start included), an upper bound of igzip's time.
have_igzip <- nzchar(Sys.which("igzip"))
igzip_label <- if (have_igzip) "igzip -dc" else "ISA-L via our reader"
igzip_command <- if (have_igzip) sprintf("igzip -dc '%s' > /dev/null", level6) else
    sprintf("'%s' -e \"r <- KorvanixTools:::fastq_input_read('%s', 1, FALSE, FALSE); stopifnot(r[['decoder']] == 'isal')\"",
            rscript, level6)
times <- c(igzip = seconds(igzip_command),
           zcat = seconds(sprintf("zcat '%s' > /dev/null", level6)))
for (t in thread_counts) times[[sprintf("ours_%d", t)]] <- ours(t)
times[["cutadapt_1"]] <- theirs(1)
times[["cutadapt_n"]] <- theirs(cores)
print(round(times, 2))

png(file.path("bench", "fastq_scaling.png"), width = 640, height = 420)
ours_times <- times[sprintf("ours_%d", thread_counts)]
plot(thread_counts, ours_times, type = "b", log = "x", ylim = c(0, max(ours_times, times[["zcat"]]) * 1.1),
     xlab = "threads", ylab = "seconds", main = "demultiplex_fastq, 10^6 reads, gzip level 6")
abline(h = times[["igzip"]], lty = 2)
abline(h = times[["zcat"]], lty = 3)
legend("topright", c("demultiplex_fastq", igzip_label, "zcat"), lty = c(1, 2, 3), pch = c(1, NA, NA))
dev.off()

# Peak memory of the 20,000-sample run (fastq_samples.R's data and child).
samples_dir <- normalizePath(file.path("build", "fastq_samples"), mustWork = FALSE)
# Making the data also times the 20,000-sample cells once; kept as a fresh row.
fresh <- suppressWarnings(system2(rscript, c(file.path("bench", "fastq_samples.R")), stdout = TRUE, stderr = TRUE,
                                  env = c("BENCH_SIZES=20000", "BENCH_REPS=1", paste0("BENCH_DIR=", samples_dir))))
fresh <- grep("^\\| 20,000", fresh, value = TRUE)
peak_mb <- function(threads) {
    log <- tempfile()
    command <- sprintf("ulimit -n 1024; /usr/bin/time -v -o '%s' '%s' bench/fastq_samples.R --run 20000 %d",
                       log, rscript, threads)
    status <- system2("bash", c("-c", shQuote(command)), stdout = FALSE, stderr = FALSE,
                      env = paste0("BENCH_DIR=", samples_dir))
    if (status != 0) stop("the 20,000-sample run on ", threads, " threads failed")
    line <- grep("Maximum resident set size", readLines(log), value = TRUE)
    as.numeric(sub(".*: ", "", line)) / 1024
}
memory <- c(peak_mb(1), peak_mb(8))

one <- times[["ours_1"]]
all <- times[[sprintf("ours_%d", cores)]]
row <- function(what, measured, target, ok, short)
    sprintf("| %s | %s | %s | %s |", what, measured, target, if (ok) "met" else paste("short by", short))
targets <- c(
    row(sprintf("1 thread / %s", igzip_label), sprintf("%.2fx", one / times[["igzip"]]), "<= 6x",
        one / times[["igzip"]] <= 6, sprintf("%.2fx", one / times[["igzip"]] / 6)),
    row(sprintf("%d threads / %s", cores, igzip_label), sprintf("%.2fx", all / times[["igzip"]]), "<= 3x",
        all / times[["igzip"]] <= 3, sprintf("%.2fx", all / times[["igzip"]] / 3)),
    row("cutadapt -j 1 / ours 1 thread", sprintf("%.2fx", times[["cutadapt_1"]] / one), ">= 10x",
        times[["cutadapt_1"]] / one >= 10, sprintf("%.2fx", 10 / (times[["cutadapt_1"]] / one))),
    row(sprintf("cutadapt -j %d / ours %d threads", cores, cores), sprintf("%.2fx", times[["cutadapt_n"]] / all),
        ">= 5x", times[["cutadapt_n"]] / all >= 5, sprintf("%.2fx", 5 / (times[["cutadapt_n"]] / all))))

md <- c("# demultiplex_fastq on threads", "",
        sprintf("`R_LIBS=.lib Rscript bench/fastq_scaling.R`; machine: %d cores (nproc), load average at start `%s`; median of %d run(s).",
                parallel::detectCores(), load_start, reps), "",
        sprintf("The run had %s of those cores (`nproc`), on a machine shared with other work.",
                system2("nproc", stdout = TRUE)), "",
        sprintf(paste("10^6 reads of 100 bases from fastq.R, gzip level 6 (%.1f MB), 96 barcodes of 12, seqlev,",
                      "`demultiplex_fastq(reads, barcodes.fasta, out, max_distance = 2, threads = N)` in a fresh",
                      "Rscript (its start included); `cutadapt -j N -e 2 -g ^file:barcodes.fasta --action=none",
                      "-o {name}.fastq.gz`."), file.size(level6) / 1e6), "",
        if (!have_igzip) c("igzip is not installed here (no Debian package `isal`): its row is ISA-L's inflation",
                           "and parsing through our reader, one thread, in a fresh Rscript (R's start included), which",
                           "takes longer than `igzip -dc` alone; so the ratios to it below are smaller than those to igzip.", ""),
        "| run | seconds |", "|---|---:|",
        sprintf("| %s | %.2f |", c(igzip_label, "zcat", sprintf("ours, %d thread%s", thread_counts, ifelse(thread_counts == 1, "", "s")),
                                   "cutadapt -j 1", sprintf("cutadapt -j %d", cores)), times),
        "", "![time against threads](fastq_scaling.png)", "",
        "| target | measured | target | status |", "|---|---|---|---|", targets, "",
        "## By number of samples", "",
        "From `fastq_samples.md` (not rerun here): 10^5 reads of 100 bases, plain FASTQ, barcodes of 10, seqlev,",
        "`max_distance = 1`, under `ulimit -n 1024`, `demultiplex_fastq()` alone:", "",
        "| samples | 1 thread | 8 threads |", "|---|---|---|",
        "| 96 | 0.35 s | 0.21 s |", "| 384 | 0.44 s | 0.18 s |", "| 1,536 | 0.95 s | 0.32 s |",
        "| 20,000 | 9.53 s | 2.60 s |", "",
        "The 20,000-sample row again in this run (one repetition, same load as above):", "",
        "| samples | 1 thread | 8 threads |", "|---|---|---|", fresh, "",
        sprintf(paste("Peak memory of the 20,000-sample run (`/usr/bin/time -v` on the Rscript child of",
                      "`fastq_samples.R --run 20000 N` under `ulimit -n 1024`, maximum resident set):",
                      "%.0f MB on 1 thread, %.0f MB on 8."), memory[1], memory[2]))
writeLines(md, file.path("bench", "fastq_scaling.md"))
cat(md, sep = "\n")
