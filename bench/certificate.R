# Time of check_decoding() for 96 barcodes of 12 bases at 1 and 2 errors,
# under each metric, into bench/certificate.md.
# Rscript bench/certificate.R [output.md]
suppressPackageStartupMessages(library(KorvanixTools))
out <- if (length(commandArgs(TRUE))) commandArgs(TRUE)[1] else "bench/certificate.md"
threads <- c(1L, 8L)
rows <- list()
r <- NULL
for (metric in c("hamming", "levenshtein", "seqlev", "phaseshift")) {
    set <- design_barcodes(96, 12, 3, metric)
    for (errors in 1:2) for (t in threads) {
        seconds <- median(vapply(1:3, function(i)
            system.time(r <<- check_decoding(set, metric, errors, threads = t,
                                            progress = FALSE))[["elapsed"]], 0))
        rows[[length(rows) + 1L]] <- data.frame(
            metric = metric, errors = errors, threads = t, reads = sum(r$reads_checked),
            seconds = seconds, decodes = attr(r, "decodes"))
        print(rows[[length(rows)]])
    }
}
table <- do.call(rbind, rows)
lines <- c("# check_decoding benchmark", "",
           sprintf("Run %s by `bench/certificate.R` on %d cores.", format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"),
                   parallel::detectCores()), "",
           "96 barcodes of 12 bases (design_barcodes(96, 12, 3, metric)), medians of 3 runs.", "",
           "| metric | errors | threads | reads | seconds | decodes |", "|---|---|---|---|---|---|",
           sprintf("| %s | %d | %d | %s | %.3f | %s |", table$metric, table$errors, table$threads,
                   format(table$reads, big.mark = ","), table$seconds, table$decodes), "",
           paste("reads: the distinct reads checked, summed over barcodes (under seqlev each",
                 "continued to L + k bases). A set at distance 3 decodes one error and not two.",
                 "Threads speed up only the demultiplexing: the reads are made on R's thread,",
                 "8 barcodes at a time, and that enumeration is most of the time at 2 errors."))
writeLines(lines, out)
