# W6: demultiplexing a gzipped FASTQ run into one gzipped FASTQ per sample,
# demultiplex_fastq against cutadapt on the same files in the same run.
#
#   R_LIBS=.lib Rscript bench/fastq.R            # 10^6 reads (and 10^7 for memory)
#   BENCH_QUICK=1 R_LIBS=.lib Rscript bench/fastq.R   # 10^5 reads, no 10^7 run
#   BENCH_CORES=8 ...                            # cores of the parallel rows
#   BENCH_DIR=...                                # where the files go (build/w6)
#
# 96 random barcodes of 12 at the start of 100-base reads; 10 % random
# reads, the rest with 0 to 2 random substitutions, insertions or deletions
# in the barcode; Sequence-Levenshtein at max_distance = 2 (cutadapt -e 2).
# The read names carry the truth. Peak memory is the child's maximum
# resident set (GNU time).

quick <- nzchar(Sys.getenv("BENCH_QUICK"))
cores <- as.integer(Sys.getenv("BENCH_CORES", parallel::detectCores()))
n_reads <- if (quick) 1e5 else 1e6
source(file.path("bench", "fastq_data.R"))

# Seconds and peak resident set (kB) of a child process.
timed <- function(command, args) {
    log <- tempfile()
    started <- Sys.time()
    status <- system2("/usr/bin/time", c("-f", "%M", "-o", log, command, args),
                      stdout = FALSE, stderr = FALSE)
    seconds <- as.double(Sys.time() - started, units = "secs")
    if (status != 0) stop(command, " failed")
    c(seconds = seconds, peak_kb = as.numeric(tail(readLines(log), 1)))
}

ours <- function(input, out, threads, ambiguous = "undetermined") {
    unlink(out, recursive = TRUE)
    script <- sprintf(paste0("KorvanixTools::demultiplex_fastq('%s', '%s', '%s', max_distance = 2, ",
                             "threads = %d, ambiguous = '%s')"), input, fasta, out, threads, ambiguous)
    timed(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(script)))
}

theirs <- function(input, out, jobs, extra = character()) {
    unlink(out, recursive = TRUE)
    dir.create(out)
    timed("cutadapt", c("-j", jobs, "-e", "2", extra, "-g", paste0("^file:", fasta),
                        "--action=none", "-o", shQuote(file.path(out, "{name}.fastq.gz")), input))
}

# Correct, wrong and undetermined reads from the names in every output.
accuracy <- function(out) {
    counts <- c(correct = 0, wrong = 0, undetermined = 0)
    for (f in list.files(out, pattern = "\\.fastq\\.gz$", full.names = TRUE)) {
        sample <- sub("\\.fastq\\.gz$", "", basename(f))
        lines <- readLines(f)
        truth <- sub("^@\\S+ ", "", lines[seq(1, length(lines), by = 4)])
        if (sample %in% c("undetermined", "unknown")) {
            counts["undetermined"] <- counts["undetermined"] + length(truth)
        } else {
            counts["correct"] <- counts["correct"] + sum(truth == sample)
            counts["wrong"] <- counts["wrong"] + sum(truth != sample)
        }
    }
    counts
}

input <- reads_file(n_reads)
rows <- list()
run <- function(system, setting, result, out) {
    rows[[length(rows) + 1]] <<- data.frame(system = system, setting = setting,
                                            seconds = round(result[["seconds"]], 2),
                                            peak_mb = round(result[["peak_kb"]] / 1024),
                                            t(accuracy(out)))
}
run("demultiplex_fastq", "threads = 1", ours(input, file.path(work, "k1"), 1), file.path(work, "k1"))
run("cutadapt", "-j 1", theirs(input, file.path(work, "c1"), 1), file.path(work, "c1"))
run("demultiplex_fastq", sprintf("threads = %d", cores), ours(input, file.path(work, "kn"), cores),
    file.path(work, "kn"))
run("cutadapt", sprintf("-j %d", cores), theirs(input, file.path(work, "cn"), cores),
    file.path(work, "cn"))
run("demultiplex_fastq", "threads = 1, ambiguous = \"first\"",
    ours(input, file.path(work, "kf"), 1, "first"), file.path(work, "kf"))
run("cutadapt", "-j 1 -Z (level 1)", theirs(input, file.path(work, "cz"), 1, "-Z"), file.path(work, "cz"))
table <- do.call(rbind, rows)
print(table, row.names = FALSE)

if (!quick) {
    big <- reads_file(1e7)
    memory <- ours(big, file.path(work, "k10"), 1)
    cat(sprintf("\npeak RSS, threads = 1: %.0f MB for 10^6 reads, %.0f MB for 10^7 (ratio %.2f)\n",
                table$peak_mb[1], memory[["peak_kb"]] / 1024,
                memory[["peak_kb"]] / 1024 / table$peak_mb[1]))
}
