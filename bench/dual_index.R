# A dual-index run through demultiplex_fastq's read structures, against
# cutadapt on the same reads and against our single-index run.
#
#   R_LIBS=.lib Rscript bench/dual_index.R          # 10^6 read pairs
#   BENCH_QUICK=1 R_LIBS=.lib Rscript bench/dual_index.R   # 10^5
#   BENCH_CORES=8 ...   cores of the "all" rows (default: all)
#   BENCH_DIR=...       where the files go (build/dual_index)
#
# 96 samples with unique dual indexes of 8 (Hamming distance >= 3 within
# each set); R1 = 8 UMI bases + 92 template, R2 100 template, I1 and I2 of
# 8. 2 % hopped pairs (i7 of one sample, i5 of another), 1 % random
# indexes, substitutions at 1 % per index base. Every read's name carries
# its truth. Hamming at max_distance 1 per index. Each run is a child
# process timed whole (R's start included). Writes bench/dual_index.md.

source(file.path("bench", "dual_data.R"))
cores <- as.integer(Sys.getenv("BENCH_CORES", parallel::detectCores()))
load_start <- readLines("/proc/loadavg")

rscript <- file.path(R.home("bin"), "Rscript")
timed <- function(command, args) {
    started <- Sys.time()
    status <- system2(command, args, stdout = FALSE, stderr = FALSE)
    if (status != 0) stop(command, " failed")
    as.double(Sys.time() - started, units = "secs")
}
# One demultiplex_fastq call in a child, `w` the data folder and `s` the sheet.
ours <- function(arguments, threads, out) {
    unlink(out, recursive = TRUE)
    code <- sprintf("w <- '%s'; s <- readRDS(file.path(w, 'sheet.rds')); KorvanixTools::demultiplex_fastq(%s, out_dir = '%s', metric = 'hamming', threads = %d)",
                    work, arguments, out, threads)
    timed(rscript, c("-e", shQuote(code)))
}
dual <- function(threads, out)
    ours(paste0("data.frame(R1 = file.path(w, 'R1.fastq.gz'), R2 = file.path(w, 'R2.fastq.gz'), ",
                "I1 = file.path(w, 'I1.fastq.gz'), I2 = file.path(w, 'I2.fastq.gz')), s, ",
                "read_structure = c(R1 = '8M+T', I1 = '8B', I2 = '8B', R2 = '+T'), ",
                "max_distance = c(index = 1, index2 = 1), index2_orientation = 'forward'"), threads, out)
single <- function(threads, out)
    ours(paste0("file.path(w, 'single_R1.fastq.gz'), setNames(s$index, s$sample), max_distance = 1, ",
                "barcode_start = 1, mate_fastq = file.path(w, 'R2.fastq.gz')"), threads, out)
theirs <- function(jobs, out) {
    unlink(out, recursive = TRUE)
    dir.create(out)
    timed("cutadapt", c("-j", jobs, "-e", "2", "--no-indels", "-g",
                        paste0("^file:", file.path(work, "adapters.fasta")),
                        "-o", shQuote(file.path(out, "{name}_R1.fastq.gz")),
                        "-p", shQuote(file.path(out, "{name}_R2.fastq.gz")),
                        file.path(work, "cutadapt_R1.fastq.gz"), files[["R2"]]))
}

times <- c(
    ours_1 = dual(1, file.path(work, "k1")),
    ours_n = dual(cores, file.path(work, "kn")),
    single_1 = single(1, file.path(work, "s1")),
    single_n = single(cores, file.path(work, "sn")),
    cutadapt_1 = theirs(1, file.path(work, "c1")),
    cutadapt_n = theirs(cores, file.path(work, "cn")))
print(round(times, 2))

# Accuracy from the names of every R1 output of the one-thread run.
out <- file.path(work, "k1")
fields <- list()
for (f in list.files(out, pattern = "_R1\\.fastq\\.gz$", full.names = TRUE)) {
    lines <- readLines(f)
    head <- strsplit(lines[seq(1, length(lines), by = 4)], " ", fixed = TRUE)
    m <- do.call(rbind, head)
    fields[[length(fields) + 1]] <- data.frame(
        output = sub("_R1\\.fastq\\.gz$", "", basename(f)), id = m[, 1], truth = m[, 2],
        i7 = as.integer(m[, 5]), i5 = as.integer(m[, 6]), umi = m[, 7],
        seq = lines[seq(2, length(lines), by = 4)])
}
reads <- do.call(rbind, fields)
clean <- reads$truth != "hop" & reads$truth != "random" & reads$i7 > 0 & reads$i5 > 0
# Both within 1 of one sample's indexes: that sample's reads.
matching <- reads$i7 > 0 & reads$i7 == reads$i5
accuracy <- mean(reads$output[matching] == sprintf("S%d", reads$i7[matching]))
hopped_sent <- sum(reads$truth == "hop" & reads$output != "undetermined")
wrong_sent <- sum(reads$output != "undetermined" & !(matching & reads$output == sprintf("S%d", reads$i7)))
# index_pairs.tsv against the pairs whose two indexes are within 1 of two
# different samples' (hopped pairs, and random indexes that happen to land so).
pairs <- read.delim(file.path(out, "index_pairs.tsv"), comment.char = "#")
hop <- reads$i7 > 0 & reads$i5 > 0 & reads$i7 != reads$i5
expected <- table(paste(i7[reads$i7[hop]], i5[reads$i5[hop]]))
reported <- setNames(pairs$reads, paste(pairs$index, pairs$index2))
observed_keys <- names(reported)
pairs_exact <- setequal(names(expected), observed_keys) &&
    all(as.integer(expected[observed_keys]) == reported[observed_keys])
# UMIs and trimming on a sample of records: the UMI after the first word,
# R1 the 92 template bases (the input R1 from base 9).
set.seed(1)
check <- reads[sample(which(reads$output != "undetermined"), min(5000, sum(reads$output != "undetermined"))), ]
id_umi <- sub("^@r[0-9]+:", "", check$id)
umi_exact <- all(id_umi == check$umi)
input <- readLines(files[["R1"]], n = 4 * n_reads)
input_ids <- sub(" .*", "", input[seq(1, length(input), by = 4)])
input_seq <- input[seq(2, length(input), by = 4)]
at <- match(sub(":.*", "", check$id), input_ids)
trim_exact <- all(check$seq == substr(input_seq[at], 9, 100))

ratio_1 <- times[["cutadapt_1"]] / times[["ours_1"]]
ratio_n <- times[["cutadapt_n"]] / times[["ours_n"]]
per_read <- times[["ours_1"]] / times[["single_1"]]
verdict <- function(ok, short) if (ok) "met" else paste("short:", short)
targets <- data.frame(
    what = c("reads with both indexes within 1 of a sample, sent to it",
             "hopped reads sent to a sample", "reads sent to a sample they do not match",
             "index_pairs.tsv counts the hopped pairs exactly",
             sprintf("UMI exact (%d records)", nrow(check)), sprintf("R1 trimmed exactly (%d records)", nrow(check)),
             "vs cutadapt -j 1 (ratio of times)", sprintf("vs cutadapt -j %d", cores),
             "time vs single-index run, 1 thread (dual / single)"),
    measured = c(sprintf("%.4f %%", 100 * accuracy), hopped_sent, wrong_sent, pairs_exact, umi_exact,
                 trim_exact, sprintf("%.2fx faster", ratio_1), sprintf("%.2fx faster", ratio_n),
                 sprintf("%.2fx", per_read)),
    target = c(">= 99.9 %", "0", "0", "TRUE", "TRUE", "TRUE", ">= 3x", ">= 1x", "<= 1x"),
    status = c(verdict(accuracy >= 0.999, sprintf("%.4f points", 100 * (0.999 - accuracy))),
               verdict(hopped_sent == 0, hopped_sent), verdict(wrong_sent == 0, wrong_sent),
               verdict(pairs_exact, "differs"), verdict(umi_exact, "differs"), verdict(trim_exact, "differs"),
               verdict(ratio_1 >= 3, sprintf("%.2fx", 3 / ratio_1)), verdict(ratio_n >= 1, sprintf("%.2fx", 1 / ratio_n)),
               verdict(per_read <= 1, sprintf("%.2fx slower", per_read))))

md <- c("# Dual-index run", "",
        sprintf("`R_LIBS=.lib Rscript bench/dual_index.R`%s; %s read pairs; machine: %d cores (nproc), load average at start `%s`.",
                if (QUICK) " (BENCH_QUICK=1)" else "", format(n_reads, big.mark = ",", scientific = FALSE), parallel::detectCores(), load_start),
        "",
        sprintf("The run had %s of those cores (`nproc`), on a machine shared with other work.",
                system2("nproc", stdout = TRUE)),
        "",
        "96 samples, unique dual indexes of 8 (`design_barcodes(192, 8, 3, metric = \"hamming\")`, split in two);",
        "R1 = 8 UMI + 92 template, R2 = 100 template; 2 % hopped pairs, 1 % random indexes, 1 % substitutions per index base.",
        "Ours: `demultiplex_fastq(data.frame(R1, R2, I1, I2), sheet, metric = \"hamming\", read_structure = c(R1 = \"8M+T\", I1 = \"8B\", I2 = \"8B\", R2 = \"+T\"), max_distance = c(index = 1, index2 = 1), index2_orientation = \"forward\", threads = N)`.",
        "Single-index: R1 with the i7 inline (`barcode_start = 1`, i7 only, `mate_fastq = R2`, Hamming, `max_distance = 1`).",
        "cutadapt: I1 + I2 + R1 in one file (written outside the timing), `cutadapt -j N -e 2 --no-indels -g ^file:adapters.fasta -o {name}_R1.fastq.gz -p {name}_R2.fastq.gz` (16-base anchored adapters; `-e 2` allows the two errors our per-index limits allow in total).",
        "Each time: one run of a child process, R's start included.", "",
        "| run | seconds |", "|---|---:|",
        sprintf("| %s | %.2f |", c("ours, dual, 1 thread", sprintf("ours, dual, %d threads", cores),
                                   "ours, single-index, 1 thread", sprintf("ours, single-index, %d threads", cores),
                                   "cutadapt -j 1", sprintf("cutadapt -j %d", cores)), times),
        "", "| target | measured | target | status |", "|---|---|---|---|",
        sprintf("| %s | %s | %s | %s |", targets$what, targets$measured, targets$target, targets$status))
writeLines(md, file.path("bench", "dual_index.md"))
cat(md, sep = "\n")
