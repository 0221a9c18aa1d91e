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
                 main = "Reads per sample", cex.names = if (nrow(x) > 24) 0.6 else 1)
    extra <- list(...)
    args[names(extra)] <- extra
    ylab <- if (is.null(args$ylab)) "reads" else args$ylab
    args$ylab <- ""
    margins <- fastq_plot_margins(args$names.arg, args$cex.names, x$reads)
    old <- graphics::par(mar = margins$mar)
    on.exit(graphics::par(old))
    do.call(graphics::barplot, args)
    graphics::title(ylab = ylab, line = margins$ylab_line)
    invisible(x)
}

# With las = 2 the names stand upright below the bars and the counts lie
# left of them: the margins (in lines, on the current device) grow from
# par("mar") to hold the longest name and the widest count whole (the last
# name, "undetermined", is often the longest), and the axis title moves out
# past the counts.
fastq_plot_margins <- function(names, cex_names, reads) {
    csi <- graphics::par("csi")
    names_lines <- max(graphics::strwidth(names, "inches", cex = cex_names)) / csi
    counts <- format(pretty(c(0, reads)), scientific = FALSE, trim = TRUE)
    counts_lines <- max(graphics::strwidth(counts, "inches")) / csi
    mar <- graphics::par("mar")
    list(mar = c(max(mar[1], names_lines + 1.5), max(mar[2], counts_lines + 2.5), mar[3], mar[4]),
         ylab_line = counts_lines + 1)
}

# The returned table. With index reads, the column index_cut counts the
# reads of each row whose index read was longer than the barcodes and was
# measured through its first bases; attribute "notes" says so in words
# (demultiplex_fastq shows them as a message, summary.tsv as '#' lines).
fastq_summary <- function(set, totals, settings) {
    reads <- totals$reads
    all <- sum(reads)
    mean_distance <- ifelse(reads > 0, totals$distance_sum / reads, NA_real_)
    mean_distance[length(mean_distance)] <- NA_real_
    table <- data.frame(sample = c(set$sample, "undetermined"),
                        barcode = c(set$barcode, NA_character_),
                        reads = reads,
                        share = if (all > 0) reads / all else rep(0, length(reads)),
                        mean_distance = mean_distance)
    notes <- character()
    if (settings$layout$from_index) {
        table$index_cut <- totals$index_cut
        cut <- sum(totals$index_cut)
        if (cut > 0)
            notes <- sprintf(paste("%s of %s index reads were longer than the barcodes (%d bases)",
                                   "and were measured through their first %d bases"),
                             format(cut, big.mark = ",", scientific = FALSE),
                             format(all, big.mark = ",", scientific = FALSE),
                             settings$layout$barcode_length,
                             as.integer(settings$window))
    }
    structure(table, notes = notes, class = c("korvanix_fastq_summary", "data.frame"))
}

# The warning of a first chunk of `reads` reads none of which went to a
# sample, with the likely causes for this layout.
fastq_warn_unassigned <- function(reads, layout) {
    causes <- c(
        if (layout$from_index) {
            sprintf(paste("index reads longer than the barcodes (%d bases) that hold the barcode",
                          "further in (they are measured through their first bases)"),
                    layout$barcode_length)
        } else {
            sprintf("`barcode_start` (%s) past the barcode's position in read 1",
                    format(layout$barcode_start, scientific = FALSE))
        },
        "barcodes given in the other orientation (the reads hold their reverse complements)",
        "a `max_distance` too small for these reads")
    warning(simpleWarning(paste0(
        "no read of the first chunk (", format(reads, big.mark = ",", scientific = FALSE),
        " reads) went to a sample; the run goes on. Likely causes: ",
        paste(causes, collapse = "; "), "."), layout$call))
}

# summary.tsv: '#' lines that tell which run wrote it (the package, the
# start in UTC, every file read, normalized), then the returned table.
# A write that fails (a full disk) is an error of the caller's that names
# the file: R's connections may only warn of it when they close, and an
# incomplete summary must not be renamed into place.
fastq_write_summary <- function(summary, path, read, started) {
    # encodeString keeps a line end in a path from ending its comment line.
    text <- c(sprintf("# KorvanixTools %s demultiplex_fastq run %s",
                      utils::packageVersion("KorvanixTools"),
                      format(started, "%Y-%m-%dT%H:%M:%SZ", tz = "UTC")),
              sprintf("# %s: %s", read$arg, encodeString(read$path)),
              if (length(attr(summary, "notes"))) paste("# note:", attr(summary, "notes")),
              utils::capture.output(utils::write.table(summary, "", sep = "\t", quote = FALSE,
                                                       row.names = FALSE, na = "NA")))
    con <- file(path, "w", raw = TRUE)
    written <- tryCatch(writeLines(text, con), error = conditionMessage)
    closed <- tryCatch(close(con), warning = conditionMessage, error = conditionMessage)
    reason <- Filter(is.character, list(written, closed))
    if (length(reason) > 0)
        stop_call(sys.call(-1), path, ": write failed (", sub("^.*:\\s+", "", reason[[1]]), ")")
}
