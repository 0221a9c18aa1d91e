# What a FASTQ run reports: the summary table, summary.tsv, its plot.

#' Reads per sample of a FASTQ demultiplexing run
#'
#' With `type = "samples"`, a bar plot (base graphics) of the reads of every
#' sample, the undetermined reads last in a colour of their own. With
#' `type = "pairs"` (a run with two indexes), a heat map of the reads of
#' every pair of known indexes: the index on one axis and index2 on the
#' other, both in the order of the samples, so that the samples of a design
#' with unique dual indexes lie on the diagonal and index hopping off it.
#' Colours run on a log scale of 1 + reads. With `type = "confidence"` (a
#' run with `quality = TRUE`), the histogram of the records' confidence,
#' which `"samples"` also draws beside the bars of such a run.
#'
#' @param x The result of [demultiplex_fastq()].
#' @param type `"samples"`, `"pairs"` or `"confidence"`.
#' @param ... Passed to [graphics::barplot()] or [graphics::image()].
#' @return `x`, invisibly; for `"pairs"` with the matrix drawn as attribute
#'   `pairs` (rows index, columns index2).
#' @export
plot.korvanix_fastq_summary <- function(x, type = c("samples", "pairs", "confidence"), ...) {
    type <- match.arg(type)
    if (type == "pairs") return(fastq_plot_pairs(x, ...))
    if (type == "confidence") return(fastq_plot_confidence(x, ...))
    with_confidence <- !is.null(attr(x, "confidence"))
    if (with_confidence) {
        graphics::layout(matrix(1:2, 1), widths = c(2, 1))
        on.exit(graphics::layout(1))
    }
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
    on.exit(graphics::par(old), add = TRUE)
    do.call(graphics::barplot, args)
    graphics::title(ylab = ylab, line = margins$ylab_line)
    if (with_confidence) fastq_plot_confidence(x)
    invisible(x)
}

# The heat map of index pairs: the samples' reads and the hopped pairs'.
fastq_plot_pairs <- function(x, ...) {
    if (!"index2" %in% names(x) || all(is.na(x$index2)))
        stop("`type = \"pairs\"` needs the summary of a run with two indexes")
    samples <- x[x$sample != "undetermined", , drop = FALSE]
    index <- unique(samples$index)
    index2 <- unique(samples$index2)
    m <- matrix(0, length(index), length(index2), dimnames = list(index = index, index2 = index2))
    m[cbind(match(samples$index, index), match(samples$index2, index2))] <- samples$reads
    hops <- attr(x, "index_pairs")
    if (!is.null(hops) && nrow(hops))
        m[cbind(match(hops$index, index), match(hops$index2, index2))] <- hops$reads
    args <- list(x = seq_along(index), y = seq_along(index2), z = log10(1 + m),
                 col = grDevices::hcl.colors(32, "YlOrRd", rev = TRUE), axes = FALSE,
                 xlab = "index", ylab = "index2", main = "Reads per index pair (log10 1 + reads)")
    extra <- list(...)
    args[names(extra)] <- extra
    do.call(graphics::image, args)
    cex <- if (max(length(index), length(index2)) > 24) 0.5 else 0.8
    graphics::axis(1, seq_along(index), index, las = 2, cex.axis = cex)
    graphics::axis(2, seq_along(index2), index2, las = 2, cex.axis = cex)
    graphics::box()
    invisible(structure(x, pairs = m))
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
    list(mar = c(max(mar[1], names_lines + 2), max(mar[2], counts_lines + 2.5), mar[3], mar[4]),
         ylab_line = counts_lines + 1)
}

# The returned table. With index reads, the column index_cut counts the
# reads of each row whose index read was longer than the barcodes and was
# measured through its first bases; attribute "notes" says so in words
# (demultiplex_fastq shows them as a message, summary.tsv as '#' lines).
#
# With read structures the barcode column gives way to index and index2,
# and the attributes index_pairs, unknown_barcodes and (dual indexes)
# index2_orientation hold what index_pairs.tsv, unknown_barcodes.tsv and
# summary.tsv's '# index2_orientation:' line report.
fastq_summary <- function(set, totals, settings) {
    reads <- totals$reads
    all <- sum(reads)
    mean_distance <- ifelse(reads > 0, totals$distance_sum / reads, NA_real_)
    mean_distance[length(mean_distance)] <- NA_real_
    structured <- !is.null(settings$structured)
    barcodes <- if (!structured) {
        list(barcode = c(set$barcode, NA_character_))
    } else {
        list(index = c(set$index, NA_character_),
             index2 = c(set$index2 %||% rep(NA_character_, length(set$sample)), NA_character_))
    }
    table <- data.frame(sample = c(set$sample, "undetermined"), barcodes,
                        reads = reads,
                        share = if (all > 0) reads / all else rep(0, length(reads)),
                        mean_distance = mean_distance, stringsAsFactors = FALSE)
    if (structured && !is.null(set$lanes)) {
        return(fastq_lane_summary(table, set, totals))
    }
    if (structured) {
        return(structure(table, notes = character(), index_pairs = fastq_index_pairs(set, totals),
                         unknown_barcodes = fastq_unknown_barcodes(totals),
                         index2_orientation = set$orientation,
                         class = c("korvanix_fastq_summary", "data.frame")))
    }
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

# The summary of a run with lanes: a sample's indexes are those of its
# lanes (the distinct ones joined by ","), and the reports of hopped pairs
# and unknown barcodes are per lane, with a first column `lane`.
fastq_lane_summary <- function(table, set, totals) {
    lanes <- set$lanes
    for (column in c("index", "index2")) {
        if (is.null(set[[column]])) next
        values <- unlist(lapply(lanes$sets, `[[`, column))
        owner <- unlist(lapply(lanes$sets, `[[`, "sample"))
        table[[column]] <- c(vapply(set$sample, function(s) paste(unique(values[owner == s]),
                                                                  collapse = ","), "",
                                    USE.NAMES = FALSE), NA_character_)
    }
    per_lane <- function(report) {
        out <- do.call(rbind, lapply(seq_along(lanes$lane), function(l) {
            r <- report(l)
            cbind(data.frame(lane = rep(lanes$lane[l], nrow(r))), r)
        }))
        rownames(out) <- NULL
        out
    }
    structure(table, notes = character(),
              index_pairs = per_lane(function(l) fastq_index_pairs(lanes$sets[[l]], totals$lanes[[l]])),
              unknown_barcodes = per_lane(function(l) fastq_unknown_barcodes(totals$lanes[[l]])),
              index2_orientation = set$orientation,
              class = c("korvanix_fastq_summary", "data.frame"))
}

# The warning of a first chunk of `reads` reads none of which went to a
# sample, with the likely causes for this layout.
fastq_warn_unassigned <- function(reads, layout) {
    search <- layout$search
    causes <- c(
        if (!is.null(search)) {
            c(sprintf("`barcode_search` (c(%s, %s)) not reaching where the barcode begins in read 1",
                      format(search$first, scientific = FALSE),
                      format(search$last, scientific = FALSE)),
              if (search$flanks) "`flanks` that are not the reads' (their errors count)")
        } else if (isTRUE(layout$read_structure)) {
            "a `read_structure` that puts the barcodes elsewhere in their reads"
        } else if (layout$from_index) {
            sprintf(paste("index reads longer than the barcodes (%d bases) that hold the barcode",
                          "further in (they are measured through their first bases)"),
                    layout$barcode_length)
        } else {
            sprintf("`barcode_start` (%s) past the barcode's position in read 1",
                    format(layout$barcode_start, scientific = FALSE))
        },
        if (is.null(search)) {
            "barcodes given in the other orientation (the reads hold their reverse complements)"
        } else if (!search$both) {
            "barcodes on the reverse strand (`strand = \"both\"` searches it too)"
        },
        "a `max_distance` too small for these reads")
    warning(simpleWarning(paste0(
        "no read of the first chunk (", format(reads, big.mark = ",", scientific = FALSE),
        " reads) went to a sample; the run goes on. Likely causes: ",
        paste(causes, collapse = "; "), "."), layout$call))
}

# The pairs of known barcodes that are no sample, most reads first: each
# index with the samples that have it (joined by ","), and the reads.
fastq_index_pairs <- function(set, totals) {
    first <- set$index
    # Once per distinct index: a run's hopped pairs name each index many times.
    owners <- function(values, of) {
        distinct <- unique(values)
        joined <- vapply(distinct, function(v) paste(set$sample[of == v], collapse = ","), "",
                         USE.NAMES = FALSE)
        joined[match(values, distinct)]
    }
    i <- unique(first)[totals$hop_index + 1]
    j <- if (is.null(set$index2)) character(0) else unique(set$index2)[totals$hop_index2 + 1]
    pairs <- data.frame(index = i, index2 = j, sample_of_index = owners(i, first),
                        sample_of_index2 = owners(j, set$index2 %||% character(0)), reads = totals$hop_reads,
                        stringsAsFactors = FALSE)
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
# start in UTC, every file read, normalized; notes; the orientation of
# index2 in a dual-index run), then the returned table. With read
# structures, index_pairs.tsv and unknown_barcodes.tsv follow in `paths`.
fastq_write_summary <- function(summary, paths, read, started) {
    orientation <- attr(summary, "index2_orientation")
    # encodeString keeps a line end in a path from ending its comment line.
    text <- c(sprintf("# KorvanixTools %s demultiplex_fastq run %s",
                      utils::packageVersion("KorvanixTools"),
                      format(started, "%Y-%m-%dT%H:%M:%SZ", tz = "UTC")),
              sprintf("# %s: %s", read$arg, encodeString(read$path)),
              if (length(attr(summary, "notes"))) paste("# note:", attr(summary, "notes")),
              if (!is.null(orientation)) paste("# index2_orientation:", orientation),
              fastq_table_lines(summary))
    call <- sys.call(-1)
    fastq_write_lines(text, paths[1], call)
    for (k in seq_along(paths)[-1])
        fastq_write_lines(fastq_table_lines(attr(summary, c("", "index_pairs", "unknown_barcodes")[k])),
                          paths[k], call)
}

# write.table's lines, gathered through a raw connection: capture.output's
# text connection grows its vector line by line, quadratic in the rows (a
# third of a second for 9,000 hopped pairs, seconds at 20,000 samples).
fastq_table_lines <- function(table) {
    con <- rawConnection(raw(0), "w")
    on.exit(close(con))
    utils::write.table(table, con, sep = "\t", quote = FALSE, row.names = FALSE, na = "NA")
    text <- rawToChar(rawConnectionValue(con))
    if (!nzchar(text)) character(0) else strsplit(text, "\n", fixed = TRUE)[[1]]
}

# A write that fails (a full disk) is an error of `call` that names the
# file: R's connections may only warn of it when they close, and an
# incomplete file must not be renamed into place.
fastq_write_lines <- function(text, path, call) {
    con <- file(path, "w", raw = TRUE)
    written <- tryCatch(writeLines(text, con), error = conditionMessage)
    closed <- tryCatch(close(con), warning = conditionMessage, error = conditionMessage)
    reason <- Filter(is.character, list(written, closed))
    if (length(reason) > 0)
        stop_call(call, path, ": write failed (", sub("^.*:\\s+", "", reason[[1]]), ")")
}
