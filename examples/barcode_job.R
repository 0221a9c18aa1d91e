# The whole barcode job from R with KorvanixTools: design a barcode set,
# simulate sequencing reads from it, demultiplex them, and see how many come
# back to their own sample; then write part of them as a gzipped FASTQ run and
# demultiplex that into one FASTQ file per sample.
#
# Run from the repository root with `make demo` (or `bash tools/run.sh demo`),
# which installs Korvanix and KorvanixTools first; or, with both installed:
#   Rscript examples/barcode_job.R [plot.png]

library(KorvanixTools)

args <- commandArgs(trailingOnly = TRUE)
plot_file <- if (length(args)) args[1] else "barcode_job.png"
threads <- max(1L, min(8L, parallel::detectCores(), na.rm = TRUE))
timed <- function(expr) {
  t <- system.time(value <- expr)[["elapsed"]]
  list(value = value, seconds = t)
}

cat("== 1. Design: 384 barcodes of 10 bases, Sequence-Levenshtein distance >= 3 ==\n")
design <- timed(design_barcodes(384, length = 10, min_distance = 3, metric = "seqlev"))
barcodes <- design$value
names(barcodes) <- sprintf("S%03d", seq_along(barcodes))
checks <- barcode_checks(barcodes)
cat(sprintf("%d barcodes from %s candidates (%s passed the sequence checks) in %.1f s\n",
            length(barcodes), format(attr(barcodes, "tried"), big.mark = ","),
            format(attr(barcodes, "passed_checks"), big.mark = ","), design$seconds))
cat(sprintf("closest pair at distance %g; every barcode has GC in [40%%, 60%%]: %s, ",
            min_pairwise_distance(barcodes, "seqlev"), all(checks$gc_ok)),
    sprintf("no triplet: %s, none self-complementary: %s\n", !any(checks$has_triplets),
            !any(checks$self_complementary)), sep = "")
cat("first ones:", head(barcodes, 6), "\n\n")

cat("== 2. Simulate 1,000,000 reads ==\n")
set.seed(2026)
n_reads <- 1e6
substitution_rate <- 0.01  # per base
indel_share <- 0.05        # reads with one insertion or deletion in the barcode
tail_length <- 6           # the read goes on after its barcode
simulate <- function(barcodes, n) {
  bases <- c("A", "C", "G", "T")
  truth <- sample(length(barcodes), n, replace = TRUE)
  letters <- do.call(rbind, strsplit(unname(barcodes), ""))[truth, , drop = FALSE]
  hit <- matrix(runif(length(letters)) < substitution_rate, nrow(letters))
  letters[hit] <- sample(c(bases, "N"), sum(hit), replace = TRUE)
  reads <- do.call(paste0, as.data.frame(letters, stringsAsFactors = FALSE))
  indel <- which(runif(n) < indel_share)
  reads[indel] <- vapply(reads[indel], function(r) {
    p <- sample(nchar(r), 1)
    if (runif(1) < 0.5) paste0(substr(r, 1, p - 1), substr(r, p + 1, nchar(r)))
    else paste0(substr(r, 1, p), sample(bases, 1), substr(r, p + 1, nchar(r)))
  }, "", USE.NAMES = FALSE)
  tails <- do.call(paste0, as.data.frame(matrix(sample(bases, n * tail_length, TRUE), n),
                                         stringsAsFactors = FALSE))
  list(reads = paste0(reads, tails), truth = truth)
}
simulated <- timed(simulate(barcodes, n_reads))
reads <- simulated$value$reads
truth <- simulated$value$truth
cat(sprintf("%s reads of about %d bases (substitutions %.0f%% per base, an indel in %.0f%% of reads) in %.1f s\n\n",
            format(n_reads, big.mark = ",", scientific = FALSE), 10 + tail_length, 100 * substitution_rate,
            100 * indel_share, simulated$seconds))

cat(sprintf("== 3. Demultiplex on %d threads ==\n", threads))
run <- timed(demultiplex(reads, barcodes, "seqlev", threads = threads))
assigned <- run$value
cat(sprintf("%.1f s (%.2f us per read)\n\n", run$seconds, 1e6 * run$seconds / n_reads))

cat("== 4. How many came back to their own sample ==\n")
correct <- !is.na(assigned$sample) & assigned$sample == names(barcodes)[truth]
clear <- !assigned$tied
cat(sprintf("assigned correctly:            %6.2f%%\n", 100 * mean(correct)))
cat(sprintf("tied with another barcode:     %6.2f%%\n", 100 * mean(assigned$tied)))
cat(sprintf("correct among untied reads:    %6.2f%%\n", 100 * mean(correct[clear])))
cat(sprintf("unassigned (no barcode near):  %6.2f%%\n", 100 * mean(assigned$barcode == "")))
cat("distances of the assignments:\n")
print(table(distance = assigned$distance))

png(plot_file, width = 1200, height = 500, res = 110)
par(mfrow = c(1, 2))
by_distance <- table(distance = assigned$distance)
barplot(by_distance, log = "y", ylim = c(1, 2 * max(by_distance)), col = "steelblue",
        border = "white",
        main = "Distance to the assigned barcode", xlab = "Sequence-Levenshtein distance",
        ylab = "reads (log scale)")
per_sample <- table(factor(assigned$sample, levels = names(barcodes)))
barplot(per_sample, names.arg = FALSE, space = 0, border = NA, col = "darkorange",
        main = "Reads per sample (384 samples)", xlab = "sample", ylab = "reads")
abline(h = n_reads / length(barcodes), lty = 2)
invisible(dev.off())
cat("\nplot written to", plot_file, "\n")

cat("\n== 5. The same reads as a sequencing run: FASTQ in, one FASTQ per sample out ==\n")
run_dir <- file.path(tempdir(), "barcode_job_run")
dir.create(run_dir, showWarnings = FALSE)
fastq <- file.path(run_dir, "run_R1.fastq.gz")
n_run <- 1e5
connection <- gzfile(fastq, "w", compression = 1)
writeLines(paste0("@read", seq_len(n_run), " sample=", names(barcodes)[truth[seq_len(n_run)]], "\n",
                  reads[seq_len(n_run)], "\n+\n",
                  strrep("I", nchar(reads[seq_len(n_run)]))), connection)
close(connection)
fastq_run <- timed(demultiplex_fastq(fastq, barcodes, file.path(run_dir, "out"),
                                     metric = "seqlev", max_distance = 2, threads = threads))
summary <- fastq_run$value
cat(sprintf("%s reads into %d sample files and undetermined.fastq.gz in %.1f s\n",
            format(n_run, big.mark = ",", scientific = FALSE),
            sum(summary$sample != "undetermined"), fastq_run$seconds))
print(head(summary[order(-summary$reads), ], 4), row.names = FALSE)
fastq_plot <- sub("(\\.png)?$", "_fastq.png", plot_file)
png(fastq_plot, width = 1200, height = 500, res = 110)
plot(summary)
invisible(dev.off())
cat("outputs in", file.path(run_dir, "out"), "; summary plot written to", fastq_plot, "\n")
