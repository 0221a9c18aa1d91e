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

fastq_summary <- function(set, totals, structured = FALSE) {
    reads <- totals$reads
    all <- sum(reads)
    mean_distance <- ifelse(reads > 0, totals$distance_sum / reads, NA_real_)
    mean_distance[length(mean_distance)] <- NA_real_
    barcodes <- if (!structured) {
        list(barcode = c(set$barcode, NA_character_))
    } else {
        index <- set$index %||% set$barcode
        list(index = c(index, NA_character_),
             index2 = c(set$index2 %||% rep(NA_character_, length(index)), NA_character_))
    }
    summary <- structure(data.frame(sample = c(set$sample, "undetermined"), barcodes,
                                    reads = reads,
                                    share = if (all > 0) reads / all else rep(0, length(reads)),
                                    mean_distance = mean_distance, stringsAsFactors = FALSE),
                         class = c("korvanix_fastq_summary", "data.frame"))
    if (!structured) return(summary)
    attr(summary, "index_pairs") <- fastq_index_pairs(set, totals)
    attr(summary, "unknown_barcodes") <- fastq_unknown_barcodes(totals)
    attr(summary, "index2_orientation") <- set$orientation
    summary
}

# The pairs of known barcodes that are no sample, most reads first: each
# index with the samples that have it (joined by ","), and the reads.
fastq_index_pairs <- function(set, totals) {
    index <- unique(set$index %||% set$barcode)
    index2 <- unique(set$index2)
    owners <- function(values, of) vapply(values, function(v) paste(set$sample[of == v], collapse = ","), "")
    i <- index[totals$hop_index + 1]
    j <- index2[totals$hop_index2 + 1]
    pairs <- data.frame(index = i, index2 = j,
                        sample_of_index = owners(i, set$index %||% set$barcode),
                        sample_of_index2 = owners(j, set$index2),
                        reads = totals$hop_reads, stringsAsFactors = FALSE)
    pairs <- pairs[order(-pairs$reads, pairs$index, pairs$index2), , drop = FALSE]
    rownames(pairs) <- NULL
    pairs
}

# The 100 barcodes read most often among the undetermined reads (the two
# indexes joined by "+"), with their reads, most first.
fastq_unknown_barcodes <- function(totals) {
    unknown <- data.frame(barcode = as.character(totals$unknown_barcode),
                          reads = as.double(totals$unknown_reads), stringsAsFactors = FALSE)
    unknown <- utils::head(unknown[order(-unknown$reads, unknown$barcode), , drop = FALSE], 100)
    rownames(unknown) <- NULL
    unknown
}

# summary.tsv: '#' lines that tell which run wrote it (the package, the
# start in UTC, every file read, normalized; the orientation of index2 in a
# dual-index run), then the returned table. With read structures,
# index_pairs.tsv and unknown_barcodes.tsv follow it in `paths`.
fastq_write_summary <- function(summary, paths, read, started) {
    con <- file(paths[1], "w")
    on.exit(close(con))
    orientation <- attr(summary, "index2_orientation")
    # encodeString keeps a line end in a path from ending its comment line.
    writeLines(c(sprintf("# KorvanixTools %s demultiplex_fastq run %s",
                         utils::packageVersion("KorvanixTools"),
                         format(started, "%Y-%m-%dT%H:%M:%SZ", tz = "UTC")),
                 sprintf("# %s: %s", read$arg, encodeString(read$path)),
                 if (!is.null(orientation)) paste("# index2_orientation:", orientation)), con)
    table <- summary
    attributes(table)[c("index_pairs", "unknown_barcodes", "index2_orientation")] <- NULL
    utils::write.table(table, con, sep = "\t", quote = FALSE, row.names = FALSE, na = "NA")
    if (length(paths) == 1) return(invisible())
    utils::write.table(attr(summary, "index_pairs"), paths[2], sep = "\t", quote = FALSE,
                       row.names = FALSE, na = "NA")
    utils::write.table(attr(summary, "unknown_barcodes"), paths[3], sep = "\t", quote = FALSE,
                       row.names = FALSE, na = "NA")
}
