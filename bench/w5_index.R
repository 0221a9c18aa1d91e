# W5: demultiplexing against large barcode sets, where the barcode trie
# replaces the scan.
#
# Run from the repository root with the package installed in .lib:
#   R_LIBS=.lib Rscript bench/w5_index.R
#   W5_READS=2000 R_LIBS=.lib Rscript bench/w5_index.R   (a quicker run)
#
# 10^4 reads as in W1 (barcodes with 0 to 2 random edits, plus 10 % random
# reads; Hamming takes them cut or filled up to 16) against 10^3, 10^4 and
# 10^5 random barcodes of 16 bases, costs (1, 1), one thread.
#   Korvanix    demultiplex of all reads (the edit metrics search the barcode
#               trie from its threshold on; Hamming always scans);
#   scan        the same reads on a subset, demultiplexed against chunks of
#               barcodes below the trie threshold and combined (earliest
#               chunk among equal distances): the plain scan's answer and
#               time. Every read of the subset must get the same barcode and
#               distance as Korvanix.
#   amatch      stringdist::amatch(method = "hamming" | "lv", maxDist = Inf,
#               nthread = 1) on a subset of the reads, scaled to all of them;
#               its distances must equal ours (Sequence-Levenshtein has no
#               peer and is set against amatch's Levenshtein, as in W1).
# Prints a table, writes bench/w5_index.png (time per read against the number
# of barcodes) and bench/w5_index.md (the table as markdown).

suppressPackageStartupMessages({
    library(Korvanix)
    library(stringdist)
})

source(file.path("bench", "workloads.R"))
Rcpp::sourceCpp(file.path(script_dir, "korvanix_client.cpp"))

n_reads <- as.integer(Sys.getenv("W5_READS", "10000"))
sizes <- c(1000L, 10000L, 100000L)
L <- 16L

timed <- function(f) {
    t0 <- kx_now()
    value <- f()
    list(value = value, seconds = kx_now() - t0)
}

# The plain scan's answer: chunks of barcodes below every trie threshold,
# combined so that the earliest barcode among equal distances wins.
CHUNK <- 900L
scan_answer <- function(metric, barcodes, reads) {
    best <- rep(NA_integer_, length(reads))
    dist <- rep(Inf, length(reads))
    for (first in seq(1L, length(barcodes), by = CHUNK)) {
        idx <- first:min(length(barcodes), first + CHUNK - 1L)
        if (length(idx) < 2L) idx <- c(idx, idx)  # a lone last barcode, doubled
        res <- kx_demultiplex(metric, 1, 1, barcodes[idx], reads)
        better <- res$barcode != "" & res$distance < dist
        dist[better] <- res$distance[better]
        best[better] <- idx[match(res$barcode[better], barcodes[idx])]
        if (first == 1L) dist[!better] <- res$distance[!better]  # unassigned: start value
    }
    list(barcode = ifelse(is.na(best), "", barcodes[pmax(best, 1L)]), distance = dist)
}

# One call of each metric and of every timed function first, so that no
# timed run pays for first use (R compiles a function on its first calls).
invisible(lapply(c("hamming", "levenshtein", "seqlev"), function(m) {
    for (i in 1:3) timed(function() scan_answer(m, c("ACGT", "TTTT", "ACGA"), c("ACGA", "TTAT")))
}))

rows <- list()
add_row <- function(...) rows[[length(rows) + 1L]] <<- data.frame(..., stringsAsFactors = FALSE)
problems <- character()

for (size in sizes) {
    w5 <- w5_workload(size, n_reads, L)
    barcodes <- w5$barcodes
    reads <- w5$reads
    fixed <- w5$fixed
    # Subsets for the scan check and for amatch: about the same work at every size.
    n_scan <- min(n_reads, max(50L, as.integer(2e7 / (size * 16))))
    n_amatch <- min(n_reads, max(10L, as.integer(2e6 / size)))
    for (metric in c("hamming", "levenshtein", "seqlev")) {
        r <- if (metric == "hamming") fixed else reads
        kx <- timed(function() kx_demultiplex(metric, 1, 1, barcodes, r))
        sub <- r[seq_len(n_scan)]
        sc <- timed(function() scan_answer(metric, barcodes, sub))
        same <- identical(kx$value$barcode[seq_len(n_scan)], sc$value$barcode) &&
            isTRUE(all.equal(kx$value$distance[seq_len(n_scan)], sc$value$distance))
        if (!same) problems <- c(problems, sprintf("%s %d: answers differ from the scan", metric, size))
        method <- if (metric == "hamming") "hamming" else "lv"
        asub <- r[seq_len(n_amatch)]
        am <- timed(function() amatch(asub, barcodes, method = method, maxDist = Inf, nthread = 1))
        if (metric != "seqlev") {
            peer_d <- stringdist(asub, barcodes[am$value], method = method)
            if (!isTRUE(all.equal(peer_d, kx$value$distance[seq_len(n_amatch)])))
                problems <- c(problems, sprintf("%s %d: distances differ from amatch", metric, size))
        }
        per_read <- kx$seconds / n_reads
        add_row(metric = metric, barcodes = size, korvanix_us = 1e6 * per_read,
                scan_us = 1e6 * sc$seconds / n_scan, amatch_us = 1e6 * am$seconds / n_amatch,
                vs_scan = sc$seconds / n_scan / per_read, vs_amatch = am$seconds / n_amatch / per_read,
                scan_reads = n_scan, amatch_reads = n_amatch, checked = same)
        cat(sprintf("%-11s %6d barcodes: %8.1f us/read (scan %8.1f, amatch %9.1f): %6.1fx scan, %7.1fx amatch%s\n",
                    metric, size, 1e6 * per_read, 1e6 * sc$seconds / n_scan,
                    1e6 * am$seconds / n_amatch, sc$seconds / n_scan / per_read,
                    am$seconds / n_amatch / per_read, if (same) "" else "  ANSWERS DIFFER"))
    }
}
res <- do.call(rbind, rows)

md <- c(sprintf("W5, %d reads, barcodes of %d bases, costs (1, 1), one thread; time per read in microseconds.", n_reads, L),
        "Scan and amatch timed on the first reads (columns `scan reads`, `amatch reads`) and scaled.", "",
        "| metric | barcodes | Korvanix | scan | amatch | vs scan | vs amatch | scan reads | amatch reads | equal to scan |",
        "|---|---|---|---|---|---|---|---|---|---|",
        sprintf("| %s | %d | %.1f | %.1f | %.1f | %.1fx | %.0fx | %d | %d | %s |", res$metric, res$barcodes,
                res$korvanix_us, res$scan_us, res$amatch_us, res$vs_scan, res$vs_amatch,
                res$scan_reads, res$amatch_reads, ifelse(res$checked, "yes", "NO")))
writeLines(md, file.path(script_dir, "w5_index.md"))

png(file.path(script_dir, "w5_index.png"), width = 900, height = 600, res = 110)
cols <- c(hamming = "firebrick", levenshtein = "navy", seqlev = "darkgreen")
plot(NA, xlim = range(sizes), ylim = range(c(res$korvanix_us, res$scan_us, res$amatch_us)),
     log = "xy", xlab = "barcodes (16 bases)", ylab = "time per read (microseconds)",
     main = "W5: demultiplexing time per read against the number of barcodes")
for (m in names(cols)) {
    s <- res[res$metric == m, ]
    lines(s$barcodes, s$korvanix_us, col = cols[[m]], lwd = 2, type = "b", pch = 19)
    lines(s$barcodes, s$scan_us, col = cols[[m]], lty = 2, type = "b", pch = 1)
    lines(s$barcodes, s$amatch_us, col = cols[[m]], lty = 3, type = "b", pch = 2)
}
legend("topleft", bty = "n", cex = 0.8,
       legend = c(paste("Korvanix", names(cols)), "dashed: plain scan", "dotted: amatch (seqlev: lv)"),
       col = c(cols, "grey30", "grey30"), lty = c(1, 1, 1, 2, 3), lwd = c(2, 2, 2, 1, 1))
invisible(dev.off())

if (length(problems)) {
    cat("PROBLEMS:\n", paste(" ", problems, collapse = "\n"), "\n")
    quit(status = 1)
}
cat("all answers checked equal\n")
