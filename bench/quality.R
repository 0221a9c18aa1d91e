# Quality-aware index assignment: dual indexes of 8, index errors drawn from
# their qualities, demultiplex_fastq(quality = TRUE) against mismatch
# counting at max_distance 1.
#
#   flock /work/timing.lock taskset -c 0-3 env R_LIBS=.lib Rscript bench/quality.R
#   BENCH_QUICK=1 ...    2 * 10^4 read pairs per error rate instead of 2 * 10^5
#   BENCH_DIR=...        where the files go (build/quality)
#
# 96 samples with unique dual indexes (design_barcodes(192, 8, 3, "hamming"),
# split in two). Per index base a quality is drawn: with probability p a
# low one (Q2 to Q12), else a high one (Q30 to Q40); the base is wrong with
# the error probability of its quality. p is set so that the mean error per
# base is 0.2 %, 2 %, 10 % or 20 %: low quality marks the errors, as in
# real runs. 1 % of the pairs are hopped (i7 of one sample, i5 of another)
# and 1 % have random indexes. Every read's name carries its sample (or
# "none"). Writes bench/quality.md and bench/quality.png.

suppressPackageStartupMessages(library(KorvanixTools))
quick <- nzchar(Sys.getenv("BENCH_QUICK"))
n <- if (quick) 2e4 else 2e5
work <- Sys.getenv("BENCH_DIR", file.path("build", "quality"))
dir.create(work, recursive = TRUE, showWarnings = FALSE)
threads <- 4
set.seed(2020)

set <- design_barcodes(192, 8, 3, metric = "hamming")
set <- as.character(set)
samples <- sprintf("S%02d", 1:96)
sheet <- data.frame(sample = samples, index = set[1:96], index2 = set[97:192])

low <- 2:12
high <- 30:40
error_of <- function(q) 10^(-q / 10)
share_low <- function(rate) (rate - mean(error_of(high))) / (mean(error_of(low)) - mean(error_of(high)))

# n index reads of `truth` (texts of 8), with qualities and errors.
index_reads <- function(truth, rate) {
    p <- share_low(rate)
    m <- length(truth) * 8
    q <- ifelse(runif(m) < p, sample(low, m, TRUE), sample(high, m, TRUE))
    bases <- matrix(unlist(strsplit(truth, "")), nrow = 8)
    wrong <- runif(m) < error_of(q)
    shift <- sample(1:3, m, TRUE)
    code <- match(bases, c("A", "C", "G", "T"))
    code[wrong] <- (code[wrong] - 1 + shift[wrong]) %% 4 + 1
    bases[] <- c("A", "C", "G", "T")[code]
    list(bases = apply(bases, 2, paste, collapse = ""),
         quality = apply(matrix(intToUtf8(q + 33, multiple = TRUE), nrow = 8), 2, paste, collapse = ""),
         errors = mean(wrong))
}

write_fastq <- function(path, names, bases, quality) {
    con <- gzfile(path, "w", compression = 1)
    on.exit(close(con))
    writeLines(rbind(paste0("@", names), bases, "+", quality), con)
}

random_index <- function(k) vapply(seq_len(k), function(i) paste(sample(c("A", "C", "G", "T"), 8, TRUE), collapse = ""), "")

# Where each read went: its truth from its name, its sample from its file.
outcome <- function(out, truth) {
    got <- rep("undetermined", length(truth))
    for (s in samples) {
        path <- file.path(out, paste0(s, "_R1.fastq.gz"))
        headers <- readLines(path)
        headers <- headers[seq(1, length(headers), by = 4)]
        got[as.integer(sub("^@r([0-9]+)_.*", "\\1", headers))] <- s
    }
    assigned <- got != "undetermined"
    c(assigned = mean(assigned), right = mean(got == truth), false = mean(assigned & got != truth))
}

rows <- list()
for (rate in c(0.002, 0.02, 0.1, 0.2)) {
    dir <- file.path(work, sprintf("rate_%g", rate))
    unlink(dir, recursive = TRUE)
    dir.create(dir)
    sample7 <- sample(96, n, TRUE)
    kind <- sample(c("sample", "hop", "random"), n, TRUE, c(0.98, 0.01, 0.01))
    sample5 <- ifelse(kind == "hop", (sample7 + sample(1:95, n, TRUE) - 1) %% 96 + 1, sample7)
    i7 <- sheet$index[sample7]
    i5 <- sheet$index2[sample5]
    i7[kind == "random"] <- random_index(sum(kind == "random"))
    i5[kind == "random"] <- random_index(sum(kind == "random"))
    truth <- ifelse(kind == "sample", samples[sample7], "none")
    names <- sprintf("r%d_%s", seq_len(n), truth)
    r7 <- index_reads(i7, rate)
    r5 <- index_reads(i5, rate)
    files <- data.frame(R1 = file.path(dir, "R1.fastq.gz"), I1 = file.path(dir, "I1.fastq.gz"),
                        I2 = file.path(dir, "I2.fastq.gz"))
    write_fastq(files$R1, names, "ACGTACGTAC", "IIIIIIIIII")
    write_fastq(files$I1, names, r7$bases, r7$quality)
    write_fastq(files$I2, names, r5$bases, r5$quality)
    for (mode in c("quality", "mismatches")) {
        out <- file.path(dir, mode)
        seconds <- system.time(suppressWarnings(suppressMessages(
            if (mode == "quality") {
                demultiplex_fastq(files, sheet, out, metric = "hamming", quality = TRUE,
                                  index2_orientation = "forward", threads = threads)
            } else {
                demultiplex_fastq(files, sheet, out, metric = "hamming", max_distance = 1,
                                  index2_orientation = "forward", threads = threads)
            })))[["elapsed"]]
        r <- outcome(out, truth)
        rows[[length(rows) + 1]] <- data.frame(rate = rate, measured = (r7$errors + r5$errors) / 2,
                                               mode = mode, assigned = r[["assigned"]],
                                               right = r[["right"]], false = r[["false"]],
                                               seconds = seconds)
        message(sprintf("rate %g %s: assigned %.4f false %.5f (%.1f s)", rate, mode,
                        r[["assigned"]], r[["false"]], seconds))
    }
}
table <- do.call(rbind, rows)

pct <- function(x, digits = 2) sprintf(paste0("%.", digits, "f %%"), 100 * x)
at10 <- table[table$rate == 0.1 & table$mode == "quality", ]
lines <- c(
    "# Quality-aware index assignment",
    "",
    sprintf("`flock /work/timing.lock taskset -c 0-3 env R_LIBS=.lib Rscript bench/quality.R`%s; %s read pairs per error rate; 4 cores of a shared machine (15 cores), `threads = %d`.",
            if (quick) " (BENCH_QUICK=1)" else "", format(n, big.mark = ",", scientific = FALSE), threads),
    "",
    "96 samples, unique dual indexes of 8 (`design_barcodes(192, 8, 3, metric = \"hamming\")`, split in two); 98 % of the pairs from a sample, 1 % hopped, 1 % random indexes.",
    "Each index base draws a low quality (Q2-Q12) with probability p, else a high one (Q30-Q40), and is wrong with its quality's error probability; p gives the mean error rate.",
    "`quality`: `demultiplex_fastq(files, sheet, metric = \"hamming\", quality = TRUE)` (min_confidence 0.95). `mismatches`: the same with `max_distance = 1` per index and no qualities.",
    "assigned: share of all pairs sent to a sample; right: sent to their own sample (of all pairs); false: sent to a sample not theirs (hopped and random pairs included), of all pairs.",
    "The 2 % of hopped and random pairs belong to no sample, so assigned tops out near 98 %.",
    "",
    "| error rate | measured | mode | assigned | right | false | seconds |",
    "|---:|---:|---|---:|---:|---:|---:|",
    sprintf("| %s | %s | %s | %s | %s | %s | %.1f |", pct(table$rate, 1), pct(table$measured, 2),
            table$mode, pct(table$assigned), pct(table$right), pct(table$false, 3), table$seconds),
    "",
    "| target at 10 % error | measured | target | status |",
    "|---|---:|---:|---|",
    sprintf("| assigned | %s | >= 90 %% | %s |", pct(at10$assigned), if (at10$assigned >= 0.9) "met" else "not met"),
    sprintf("| false | %s | <= 0.1 %% | %s |", pct(at10$false, 3), if (at10$false <= 0.001) "met" else "not met"),
    "",
    "![assigned and false by error rate](quality.png)")
writeLines(lines, file.path("bench", "quality.md"))

grDevices::png(file.path("bench", "quality.png"), width = 900, height = 450)
graphics::par(mfrow = c(1, 2))
for (what in c("assigned", "false")) {
    q <- table[table$mode == "quality", ]
    m <- table[table$mode == "mismatches", ]
    graphics::plot(q$rate * 100, 100 * q[[what]], type = "b", log = "x", pch = 19, col = "steelblue",
                   ylim = range(0, 100 * table[[what]]), xlab = "index error per base (%)",
                   ylab = paste(what, "(% of pairs)"), main = paste("Pairs", what))
    graphics::lines(m$rate * 100, 100 * m[[what]], type = "b", pch = 17, col = "grey40")
    graphics::legend("topright", c("quality = TRUE", "max_distance = 1"), col = c("steelblue", "grey40"),
                     pch = c(19, 17), bty = "n")
}
grDevices::dev.off()
