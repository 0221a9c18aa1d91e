# What a FASTQ run reports: the summary table, summary.tsv, its plot.

#' Reads per sample of a FASTQ demultiplexing run
#'
#' A bar plot (base graphics) of the reads of every sample, the undetermined
#' reads last in a colour of their own.
#'
#' @param x The result of [demultiplex_fastq()].
#' @param ... Passed to [graphics::barplot()].
#' @return `x`, invisibly.
#' @export
plot.korvanix_fastq_summary <- function(x, ...) {
    undetermined <- x$sample == "undetermined"
    args <- list(height = x$reads, names.arg = x$sample, las = 2,
                 col = ifelse(undetermined, "grey70", "steelblue"), border = NA,
                 ylab = "reads", main = "Reads per sample",
                 cex.names = if (nrow(x) > 24) 0.6 else 1)
    extra <- list(...)
    args[names(extra)] <- extra
    do.call(graphics::barplot, args)
    invisible(x)
}

fastq_summary <- function(set, totals) {
    reads <- totals$reads
    all <- sum(reads)
    mean_distance <- ifelse(reads > 0, totals$distance_sum / reads, NA_real_)
    mean_distance[length(mean_distance)] <- NA_real_
    structure(data.frame(sample = c(set$sample, "undetermined"),
                         barcode = c(set$barcode, NA_character_),
                         reads = reads,
                         share = if (all > 0) reads / all else rep(0, length(reads)),
                         mean_distance = mean_distance),
              class = c("korvanix_fastq_summary", "data.frame"))
}

# summary.tsv: '#' lines that tell which run wrote it (the package, the
# start in UTC, every file read, normalized), then the returned table.
fastq_write_summary <- function(summary, path, read, started) {
    con <- file(path, "w")
    on.exit(close(con))
    # encodeString keeps a line end in a path from ending its comment line.
    writeLines(c(sprintf("# KorvanixTools %s demultiplex_fastq run %s",
                         utils::packageVersion("KorvanixTools"),
                         format(started, "%Y-%m-%dT%H:%M:%SZ", tz = "UTC")),
                 sprintf("# %s: %s", read$arg, encodeString(read$path))), con)
    utils::write.table(summary, con, sep = "\t", quote = FALSE, row.names = FALSE, na = "NA")
}
