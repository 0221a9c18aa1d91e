# Long reads with barcodes at unknown places, against cutadapt's linked
# adapters on the same file.
#
#   R_LIBS=.lib Rscript bench/long_reads.R                # 20,000 reads
#   BENCH_QUICK=1 R_LIBS=.lib Rscript bench/long_reads.R  # 2,000
#   BENCH_CORES=4 ...   threads / cutadapt cores of the "many" rows (default 4)
#   BENCH_DIR=...       where the files go (build/long_reads)
#
# 24 barcodes of 24 (two halves from design_barcodes) between
# flanks of 8. The flanked barcode starts at a uniform position 1..60, the
# read is on either strand (half reverse-complemented whole), every base of
# flank and barcode carries an error with probability 6 % (substitution,
# insertion or deletion alike), and 1,000 template bases follow. 10 % of the
# reads carry no barcode. Read names carry the truth. Writes
# bench/long_reads.md and bench/long_reads.png.

source(file.path("bench", "workloads.R"))
suppressPackageStartupMessages(library(KorvanixTools))
cores <- as.integer(env_number("BENCH_CORES", 4))
n_reads <- if (QUICK) 2000 else 20000
work <- Sys.getenv("BENCH_DIR", file.path("build", "long_reads"))
dir.create(work, recursive = TRUE, showWarnings = FALSE)
work <- normalizePath(work)
load_start <- readLines("/proc/loadavg")

set.seed(24)
# The packed form holds 21 bases: each barcode is two designed halves of 12
# (Sequence-Levenshtein >= 5 within each half), the pairs' distance measured
# whole below.
halves <- lapply(1:2, function(k) as.character(suppressWarnings(
    design_barcodes(24, length = 12, min_distance = 5, metric = "seqlev")))[1:24])
barcodes <- paste0(halves[[1]], sample(halves[[2]]))
pair_distances <- distance_matrix(barcodes, metric = "seqlev")
min_distance <- min(pair_distances[upper.tri(pair_distances)])
names(barcodes) <- sprintf("S%02d", seq_along(barcodes))
left <- "CTACGACT"
right <- "GTCAGTAC"

revcomp <- function(x) {
    chartr("ACGT", "TGCA", vapply(strsplit(x, ""), function(b) paste(rev(b), collapse = ""), ""))
}

# Errors at `rate` per base: each base is substituted, deleted or has a
# base inserted before it, one in three each.
noisy <- function(text, rate) {
    b <- strsplit(text, "")[[1]]
    out <- character()
    for (x in b) {
        if (runif(1) >= rate) {
            out <- c(out, x)
            next
        }
        kind <- sample(3, 1)
        if (kind == 1) out <- c(out, sample(setdiff(BASES, x), 1))
        if (kind == 3) out <- c(out, sample(BASES, 1), x)
    }
    paste(out, collapse = "")
}

truth <- sample(c(seq_along(barcodes), 0L), n_reads, replace = TRUE,
                prob = c(rep(0.9 / length(barcodes), length(barcodes)), 0.1))
reverse <- runif(n_reads) < 0.5
dna <- function(n) paste(sample(BASES, n, replace = TRUE), collapse = "")
reads <- character(n_reads)
for (i in seq_len(n_reads)) {
    core <- if (truth[i] > 0) noisy(paste0(left, barcodes[truth[i]], right), 0.06) else dna(40)
    read <- paste0(dna(sample(60, 1) - 1), core, dna(1000))
    reads[i] <- if (reverse[i]) revcomp(read) else read
}
fastq <- file.path(work, "reads.fastq")
writeLines(paste0("@r", seq_len(n_reads), " truth=", truth, "\n", reads, "\n+\n",
                  strrep("I", nchar(reads))), fastq)

# Right, wrong and barcode-free assigned, from each read's given barcode
# (0 for none).
score <- function(given) {
    has <- truth > 0
    c(right = mean(given[has] == truth[has]), wrong = mean(given[has] > 0 & given[has] != truth[has]),
      free_assigned = mean(given[!has] > 0))
}

# Ours: the FASTQ read into R and searched, timed together.
ours <- function(threads, max_distance) {
    time <- system.time({
        lines <- readLines(fastq)
        seqs <- lines[seq(2, length(lines), by = 4)]
        got <- demultiplex(seqs, barcodes, "seqlev", barcode_search = c(9, 68),
                           flanks = c(left = left, right = right), strand = "both",
                           threads = threads, runner_up = FALSE)
    })[["elapsed"]]
    given <- match(got$sample, names(barcodes))
    list(time = time, distance = got$distance, given = given)
}

# Each read's barcode (0 for none) from the sample files in `out`.
given_in <- function(out, ext) {
    given <- integer(n_reads)
    for (name in names(barcodes)) {
        file <- file.path(out, paste0(name, ext))
        if (!file.exists(file)) next
        headers <- readLines(file)
        headers <- headers[seq(1, length(headers), by = 4)]
        given[as.integer(sub("^@r([0-9]+) .*", "\\1", headers))] <- match(name, names(barcodes))
    }
    given
}

# Ours from file to files: demultiplex_fastq at the chosen cap, trimmed
# reads, gzipped outputs; each output's read names give the score.
ours_fastq <- function(threads, max_distance) {
    out <- file.path(work, sprintf("ours_t%d", threads))
    unlink(out, recursive = TRUE)
    time <- system.time(suppressMessages(demultiplex_fastq(
        fastq, barcodes, out, "seqlev", max_distance = max_distance, ambiguous = "first",
        barcode_search = c(9, 68), flanks = c(left = left, right = right), strand = "both",
        trim = TRUE, threads = threads)))[["elapsed"]]
    list(time = time, given = given_in(out, ".fastq.gz"))
}

# cutadapt: one linked adapter per sample, the left flank and barcode as
# its 5' part and the right flank as its 3' part, neither anchored, both
# orientations, one output per sample ({name}) and unknown.
cutadapt <- function(jobs, error_rate) {
    out <- file.path(work, sprintf("cutadapt_j%d", jobs))
    unlink(out, recursive = TRUE)
    dir.create(out)
    adapters <- file.path(work, "adapters.fasta")
    writeLines(paste0(">", names(barcodes), "\n", left, barcodes, "...", right), adapters)
    time <- system.time(status <- system2("cutadapt", c(
        "-j", jobs, "-e", error_rate, "--revcomp", "-g", paste0("file:", adapters),
        "-o", shQuote(file.path(out, "{name}.fastq")), fastq), stdout = FALSE, stderr = FALSE))
    stopifnot(status == 0)
    list(time = time[["elapsed"]], given = given_in(out, ".fastq"))
}

# One search gives every cap's outcome: a read is assigned at cap d when its
# distance is at most d.
one <- ours(1L, Inf)
caps <- 6:14
sweep <- t(vapply(caps, function(d) {
    given <- ifelse(!is.na(one$distance) & one$distance <= d, one$given, 0L)
    score(given)
}, numeric(3)))
meets <- sweep[, "right"] >= 0.97 & sweep[, "wrong"] <= 0.002 & sweep[, "free_assigned"] <= 0.005
cap <- if (any(meets)) caps[meets][which.max(sweep[meets, "right"])] else caps[which.max(sweep[, "right"])]
ours_score <- sweep[caps == cap, ]
many <- ours(cores, Inf)
files <- lapply(c(1L, cores), ours_fastq, max_distance = cap)
files_score <- score(files[[1]]$given)

cut_runs <- lapply(c(1L, cores), cutadapt, error_rate = 0.2)
cut_score <- score(cut_runs[[1]]$given)

pct <- function(x) sprintf("%.2f %%", 100 * x)
rows <- c(
    "# Long reads, barcodes at unknown places", "",
    sprintf(paste("`R_LIBS=.lib Rscript bench/long_reads.R` under `flock /work/timing.lock taskset -c 0-3`:",
                  "4 cores of a shared machine (15 cores), load average at start `%s`."), load_start), "",
    sprintf(paste("%s reads: 24 barcodes of 24, each two halves of 12 from",
                  "`design_barcodes(24, 12, 5, \"seqlev\")` (the packed form holds 21 bases; smallest",
                  "Sequence-Levenshtein distance of the whole barcodes: %d), between flanks",
                  "of 8, starting at 1..60, half on the reverse strand, 6 %% errors per base (sub/ins/del",
                  "alike) in flanks and barcode, 1,000 template bases; 10 %% of the reads without a barcode."),
            format(n_reads, big.mark = ","), min_distance), "",
    paste("Ours: `demultiplex(reads, barcodes, \"seqlev\", barcode_search = c(9, 68), flanks = c(left, right),",
          "strand = \"both\", max_distance = d)`, the FASTQ read with `readLines` inside the timing;",
          "and `demultiplex_fastq()` with the same search, `trim = TRUE`, gzipped outputs, at the chosen cap."),
    paste("cutadapt", system2("cutadapt", "--version", stdout = TRUE), ": `cutadapt -j N -e 0.2 --revcomp",
          "-g file:adapters.fasta -o {name}.fastq` with one linked adapter `LEFT+BARCODE...RIGHT` per",
          "sample (non-anchored; it searches the whole read), uncompressed outputs."), "",
    "## Our accuracy by max_distance", "",
    "| max_distance | right | wrong | barcode-free assigned |", "|---:|---:|---:|---:|",
    sprintf("| %d | %s | %s | %s |", caps, pct(sweep[, 1]), pct(sweep[, 2]), pct(sweep[, 3])), "",
    sprintf("Chosen: max_distance = %d (%s).", cap,
            if (any(meets)) "the cap with most right reads among those that meet every target"
            else "no cap meets every target; the one with most right reads"), "",
    "## Against cutadapt", "",
    "| run | seconds | right | wrong | barcode-free assigned |", "|---|---:|---:|---:|---:|",
    sprintf("| ours, 1 thread | %.2f | %s | %s | %s |", one$time, pct(ours_score[1]), pct(ours_score[2]),
            pct(ours_score[3])),
    sprintf("| ours, %d threads | %.2f | (same) | | |", cores, many$time),
    sprintf("| ours, demultiplex_fastq, trim, 1 thread | %.2f | %s | %s | %s |", files[[1]]$time,
            pct(files_score[1]), pct(files_score[2]), pct(files_score[3])),
    sprintf("| ours, demultiplex_fastq, trim, %d threads | %.2f | (same) | | |", cores, files[[2]]$time),
    sprintf("| cutadapt -j 1 | %.2f | %s | %s | %s |", cut_runs[[1]]$time, pct(cut_score[1]),
            pct(cut_score[2]), pct(cut_score[3])),
    sprintf("| cutadapt -j %d | %.2f | (same) | | |", cores, cut_runs[[2]]$time), "",
    "| target | measured | target | status |", "|---|---|---|---|",
    sprintf("| right | %s | >= 97 %% | %s |", pct(ours_score[1]), if (ours_score[1] >= 0.97) "met" else "short"),
    sprintf("| wrong | %s | <= 0.2 %% | %s |", pct(ours_score[2]), if (ours_score[2] <= 0.002) "met" else "short"),
    sprintf("| barcode-free assigned | %s | <= 0.5 %% | %s |", pct(ours_score[3]),
            if (ours_score[3] <= 0.005) "met" else "short"),
    sprintf("| vs cutadapt -j 1, file to files (ratio of times) | %.1fx faster | >= 5x | %s |",
            cut_runs[[1]]$time / files[[1]]$time, if (cut_runs[[1]]$time / files[[1]]$time >= 5) "met" else "short"),
    sprintf("| vs cutadapt -j %d, file to files | %.1fx faster | >= 5x | %s |", cores,
            cut_runs[[2]]$time / files[[2]]$time, if (cut_runs[[2]]$time / files[[2]]$time >= 5) "met" else "short"),
    sprintf("| accuracy vs cutadapt (right, wrong) | %s, %s vs %s, %s | equal or better | %s |",
            pct(ours_score[1]), pct(ours_score[2]), pct(cut_score[1]), pct(cut_score[2]),
            if (ours_score[1] >= cut_score[1] && ours_score[2] <= cut_score[2]) "met" else "short"))
writeLines(rows, file.path(script_dir, "long_reads.md"))
cat(rows, sep = "\n")

# The plot: each barcoded read's distance and each barcode-free read's,
# with the chosen cap.
png(file.path(script_dir, "long_reads.png"), width = 800, height = 500)
has <- truth > 0
d <- ifelse(is.na(one$distance), max(caps) + 5, one$distance)
breaks <- seq(-0.5, max(d) + 0.5, by = 1)
h1 <- hist(d[has & one$given == truth], breaks = breaks, plot = FALSE)
h2 <- hist(d[!has], breaks = breaks, plot = FALSE)
plot(h1$mids, h1$counts / sum(has), type = "h", lwd = 6, col = "steelblue",
     xlab = "distance of the nearest barcode (flanks included)", ylab = "share of reads",
     main = "Long reads: barcoded (blue) and barcode-free (red) reads", ylim = c(0, max(h1$counts / sum(has), h2$counts / max(1, sum(!has)))))
lines(h2$mids + 0.25, h2$counts / max(1, sum(!has)), type = "h", lwd = 6, col = "firebrick")
abline(v = cap + 0.5, lty = 2)
text(cap + 0.5, par("usr")[4] * 0.95, sprintf("max_distance = %d", cap), pos = 4)
invisible(dev.off())
