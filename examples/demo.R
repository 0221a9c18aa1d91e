# Korvanix demo: distances of barcode pairs under the four metrics, and the
# C++ class interface (sequence design predicates, barcode-set operations)
# through a small native client compiled with Rcpp::sourceCpp.
#
# Run from the package root with `make demo`, or after installing Korvanix:
#   Rscript examples/demo.R

library(Korvanix)

script_dir <- local({
  file_arg <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  if (length(file_arg)) dirname(normalizePath(sub("^--file=", "", file_arg[1]))) else "examples"
})

metrics <- c("hamming", "levenshtein", "seqlev", "phaseshift")

# A metric that is not built yet, or a pair it does not accept, shows as NA;
# the reasons are listed under the table.
problems <- character()
attempt <- function(expr, what) {
  tryCatch(expr, error = function(e) {
    problems[[length(problems) + 1]] <<- paste0(what, ": ", conditionMessage(e))
    NA_real_
  })
}
show_problems <- function() {
  if (length(problems)) cat(paste0("  (NA) ", unique(problems)), sep = "\n")
  problems <<- character()
}

cat("== Distances of barcode pairs (cost_sub = 1, cost_indel = 1) ==\n\n")
pairs <- data.frame(
  sequence1 = c("ACGTAC", "ACGTAC", "ACGTAC", "ACGTAC", "GATTACA", "AAAA"),
  sequence2 = c("ACGTAC", "ACGAAC", "CGTACG", "GTACGT", "GCATGCT", "TTTT"),
  stringsAsFactors = FALSE
)
measure <- function(pairs, cost_sub = 1, cost_indel = 1) {
  for (m in metrics) {
    pairs[[m]] <- mapply(function(a, b) attempt(distance(a, b, m, cost_sub, cost_indel), m),
                         pairs$sequence1, pairs$sequence2, USE.NAMES = FALSE)
  }
  pairs
}
print(measure(pairs), row.names = FALSE)
show_problems()

cat("\n== The same pairs with cost_sub = 2, cost_indel = 3 ==\n\n")
print(measure(pairs, cost_sub = 2, cost_indel = 3), row.names = FALSE)
show_problems()

cat("\n== Costs and arithmetic ==\n\n")
cat("cost_sub = 2.9 is truncated to 2:      ",
    distance("ACGT", "AGGT", "hamming", cost_sub = 2.9), "\n")
cat("cost_sub = -1 wraps to 4294967295:     ",
    format(distance("ACGT", "AGGT", "hamming", cost_sub = -1), scientific = FALSE), "\n")
cat("two mismatches at cost_sub = 2^31 wrap: ",
    distance("ACGT", "AGGA", "hamming", cost_sub = 2^31), "\n")
cat("a foreign letter reads as all A:        ",
    distance("ACGU", "AAAA", "hamming"), "\n")
cat("an unknown metric name:                 ",
    tryCatch(distance("ACGT", "AGGT", "Hamming"), error = conditionMessage), "\n")

cat("\n== The C++ class interface, from a client compiled with sourceCpp ==\n\n")
cat("compiling examples/demo_client.cpp ...\n")
Rcpp::sourceCpp(file.path(script_dir, "demo_client.cpp"))

barcodes <- c("ACGTAC", "TTGCAA", "GATCGA", "CCATGG", "AAAGTC")
cat("\nSequence design predicates (packed = the 64-bit word, 3 bits per base):\n\n")
print(sequence_design(barcodes), row.names = FALSE)

set <- barcodes[1:4]
cat("\nBarcode set {", paste(set, collapse = ", "), "}, required distance 3:\n\n")
candidates <- c("ACGTAA", "TGACTG")
rows <- list()
for (m in metrics) {
  for (cand in candidates) {
    r <- attempt(set_design(m, set, cand, 3, 1, 1), m)
    if (!is.list(r)) r <- list(min_set_distance = NA, min_seq_distance = NA, is_seq_insertable = NA)
    rows[[length(rows) + 1]] <- data.frame(metric = m, candidate = cand, r, stringsAsFactors = FALSE)
  }
}
print(do.call(rbind, rows), row.names = FALSE)
show_problems()

cat("\n== Demultiplexing: each read to its nearest barcode ==\n")
demux_barcodes <- c("ACGTAC", "TTGCAA", "GGATCC")
cat("\nbarcodes:", paste(demux_barcodes, collapse = ", "), " (costs 1, 1)\n")
same_length_reads <- c("ACGTAC", "ACGTTC", "TGCAAT", "GGATCA", "CCCCCC")
any_length_reads <- c("ACGTAC", "ACGAC", "TTGCAAGG", "GGATCA", "CCCCCC", "")
for (m in metrics) {
  reads <- if (m %in% c("hamming", "phaseshift")) same_length_reads else any_length_reads
  cat("\n", m, ":\n", sep = "")
  frame <- attempt(assign_reads(m, demux_barcodes, reads, 1, 1), m)
  if (is.data.frame(frame)) print(cbind(read = reads, frame)) else show_problems()
}
cat("\nA read of another length stops the phaseshift demultiplexer:\n  ",
    tryCatch(assign_reads("phaseshift", demux_barcodes, c("ACGTAC", "ACG"), 1, 1),
             error = conditionMessage), "\n")

cat("\n== A memoised metric ==\n\n")
memo <- cached_closest_pair("levenshtein", barcodes)
cat("closest pair of the", length(barcodes), "barcodes under levenshtein:", memo$answer,
    "\n  first ask:", memo$metric_calls_first, "distance calls; asked again:",
    memo$metric_calls_again, "calls, answer", memo$again, "\n")
