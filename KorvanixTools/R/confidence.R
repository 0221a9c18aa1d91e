# How sure each assignment is, from base qualities: the arguments of
# `quality`, the columns of demultiplex() and the confidence histogram of a
# FASTQ run. The model and its sums are in src/fastq/posterior.h.

# The native models, by metric name (phaseshift has none).
confidence_models <- c(hamming = 0L, levenshtein = 1L, seqlev = 2L)

# The lower edges of the histogram's bins; the last bin holds 1.
confidence_breaks <- seq(0, 1, by = 0.05)

# min_confidence and indel_rate, checked, with the native model of `metric`.
check_confidence <- function(min_confidence, indel_rate, metric, call) {
    if (!is.numeric(min_confidence) || length(min_confidence) != 1L || is.na(min_confidence) ||
        min_confidence < 0 || min_confidence > 1)
        stop_call(call, "`min_confidence` must be one number from 0 to 1")
    if (!is.numeric(indel_rate) || length(indel_rate) != 1L || is.na(indel_rate) ||
        indel_rate < 0 || indel_rate >= 0.5)
        stop_call(call, "`indel_rate` must be one number from 0 to below 0.5")
    if (!metric %in% names(confidence_models))
        stop_call(call, "`quality`: confidence is measured under \"hamming\", \"levenshtein\" ",
                  "and \"seqlev\", not \"", metric, "\"")
    list(min_confidence = as.double(min_confidence), indel_rate = as.double(indel_rate),
         model = confidence_models[[metric]])
}

# The quality strings of demultiplex(): NULL for none; a character vector
# (or XStringSet, such as Biostrings' PhredQuality) of Phred+33 strings,
# one per read and of its length; or TRUE for the qualities of a
# QualityScaledDNAStringSet `reads`. Call before `reads` become texts.
demultiplex_qualities <- function(quality, reads, call) {
    if (is.null(quality) || identical(quality, FALSE)) return(NULL)
    if (isTRUE(quality)) {
        if (!inherits(reads, "QualityScaledXStringSet"))
            stop_call(call, "`quality = TRUE` needs `reads` with qualities (a Biostrings ",
                      "QualityScaledDNAStringSet); otherwise give the quality strings")
        quality <- Biostrings::quality(reads)
    }
    if (inherits(quality, "XStringSet")) quality <- as.character(quality)
    if (!is.character(quality))
        stop_call(call, "`quality` must be NULL, TRUE or a character vector of quality ",
                  "strings, not ", describe_type(quality))
    if (length(quality) != length(reads))
        stop_call(call, "`quality` has ", length(quality), " strings for ", length(reads),
                  " reads")
    if (anyNA(quality))
        stop_call(call, "`quality` has NA at element ", which(is.na(quality))[1L])
    bad <- which(grepl("[^!-~]", quality, useBytes = TRUE))
    if (length(bad))
        stop_call(call, "`quality` element ", bad[1L], " has a letter outside '!' to '~' ",
                  "(Phred+33)")
    unname(quality)
}

# demultiplex()'s columns with qualities: each read goes to its most
# probable barcode when that reaches min_confidence (else barcode and
# sample are NA), its distance is that barcode's, and `confidence` holds
# its posterior probability.
demultiplex_confidence <- function(columns, reads, barcodes, quality, settings, metric,
                                   threads, call) {
    lengths <- nchar(reads, type = "bytes")
    wrong <- which(nchar(quality, type = "bytes") != lengths)
    if (length(wrong))
        stop_call(call, "`quality` element ", wrong[1L], " has ", nchar(quality[wrong[1L]]),
                  " letters for a read of ", lengths[wrong[1L]])
    found <- kt_confidence(unname(barcodes), unname(reads), quality, settings$model,
                           settings$indel_rate, threads)
    best <- unname(barcodes)[found$best]
    moved <- which(is.na(columns$barcode) | columns$barcode != best)
    if (length(moved))
        columns$distance[moved] <- distances(unname(reads[moved]), best[moved], metric)
    confident <- found$confidence >= settings$min_confidence
    columns$barcode <- ifelse(confident, best, NA_character_)
    if (!is.null(columns$sample))
        columns$sample <- ifelse(confident, names(barcodes)[found$best], NA_character_)
    columns$confidence <- found$confidence
    columns
}

# A FASTQ run's confidence settings, or NULL without `quality`.
fastq_confidence <- function(quality, min_confidence, indel_rate, metric, call) {
    if (!check_flag(quality, "quality", call)) return(NULL)
    check_confidence(min_confidence, indel_rate, metric, call)
}

# The summary with its confidence histogram (attribute `confidence`: the
# records of each bin of their best sample's posterior probability).
fastq_confidence_summary <- function(summary, totals) {
    if (is.null(totals$confidence)) return(summary)
    n <- length(confidence_breaks) - 1L
    attr(summary, "confidence") <- data.frame(from = confidence_breaks[seq_len(n)],
                                              to = confidence_breaks[-1L],
                                              reads = totals$confidence)
    summary
}

# The histogram of a run's confidence.
fastq_plot_confidence <- function(x, ...) {
    bins <- attr(x, "confidence")
    if (is.null(bins))
        stop("`type = \"confidence\"` needs the summary of a run with `quality = TRUE`")
    args <- list(height = bins$reads, width = bins$to - bins$from, space = 0,
                 col = "steelblue", border = "white", main = "Confidence of each read",
                 xlab = "posterior probability of its best sample", ylab = "reads")
    extra <- list(...)
    args[names(extra)] <- extra
    do.call(graphics::barplot, args)
    graphics::axis(1, at = c(0, 0.5, 1))
    invisible(x)
}

# Confidence is computed for barcodes at a fixed place, not for a search:
# its posterior would have to sum over every start and strand as well.
stop_quality_with_search <- function(call)
    stop_call(call, "`quality` can't be combined with `barcode_search`: confidence is ",
              "computed for barcodes at a fixed place; leave out `quality`, or give the ",
              "barcode's place (`barcode_start`) instead of `barcode_search`")
