# The decoding certificate: does every read within a few errors of a barcode
# come back to that barcode, and to it alone?

# Failing reads kept in the `failures` attribute.
certificate_max_failures <- 1000L

# Barcodes handed to the native check at a time: R moves the progress bar
# and notices Ctrl-C between chunks.
certificate_chunk <- 8L

# The most errors a certificate enumerates: the number of reads grows about
# as (4 L)^errors (times 4^(2 errors) continuations under Sequence-Levenshtein).
certificate_max_errors <- 4L

# The `errors` of a certificate, named `arg` in the error.
check_errors <- function(errors, arg, call) {
    if (!is.numeric(errors) || length(errors) != 1L || is.na(errors) ||
        errors != trunc(errors) || errors < 0 || errors > certificate_max_errors)
        stop_call(call, "`", arg, "` must be ",
                  if (arg == "certify") "NULL or ", "one whole number from 0 to ",
                  certificate_max_errors)
    as.integer(errors)
}

check_decoding <- function(barcodes, metric, errors = 1, cost_sub = 1, cost_indel = 1,
                           context = NULL, threads = 1, progress = interactive()) {
    call <- sys.call()
    barcodes <- as_texts(barcodes, "barcodes", call, nonempty = 2L)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    errors <- check_errors(errors, "errors", call)
    threads <- check_threads(threads, call)
    check_flag(progress, "progress", call)
    name <- metric$metric
    if (!is.null(context)) {
        if (name != "seqlev")
            stop_call(call, "`context` applies to the \"seqlev\" metric only: the others ",
                      "measure the barcode's own bases")
        if (!is.character(context) || length(context) != 1L || is.na(context))
            stop_call(call, "`context` must be NULL or one text")
    }
    barcode_length <- nchar(barcodes[1L], type = "bytes")
    check_same_length(barcodes, "barcodes", barcode_length, "element 1 of `barcodes`",
                      "the certificate takes barcodes of one length", call)
    window <- decoding_window(name, barcode_length, errors, metric$cost_sub, metric$cost_indel)
    # Every distance the demultiplexers compute stays below 2^32, so no sum
    # wraps around and the reasoning behind the window holds.
    longest_read <- if (is.na(window)) barcode_length + errors else window
    if ((barcode_length + longest_read) *
        max(metric$cost_sub, metric$cost_indel) > 4294967295)
        stop_call(call, "`cost_sub` and `cost_indel` are so large that distances could wrap ",
                  "around 2^32, and the certificate would not be exact")
    check_measurable(list(barcodes = barcodes), name, call)

    n <- length(barcodes)
    chunks <- split(seq_len(n) - 1L, (seq_len(n) - 1L) %/% certificate_chunk)
    parts <- vector("list", length(chunks))
    done <- 0L
    if (progress)
        cli::cli_progress_bar("Checking decoding", total = n,
                              format = paste("{cli::pb_spin} {done}/{n} barcodes",
                                             "{cli::pb_bar} {cli::pb_elapsed}"))
    for (i in seq_along(chunks)) {
        left <- certificate_max_failures -
            sum(vapply(parts[seq_len(i - 1L)], function(p) length(p$failures$read), 0L))
        parts[[i]] <- kt_decoding_check(metric, name, unname(barcodes), chunks[[i]], errors,
                                        if (is.na(window)) 0 else window, if (is.null(context)) "" else context,
                                        threads, left)
        done <- done + length(chunks[[i]])
        if (progress) cli::cli_progress_update(set = done)
    }
    if (progress) cli::cli_progress_done()

    column <- function(x) unlist(lapply(parts, `[[`, x), use.names = FALSE)
    out <- data.frame(barcode = unname(barcodes), reads_checked = column("reads_checked"),
                      decoded_elsewhere = column("decoded_elsewhere"), tied = column("tied"),
                      row.names = names(barcodes), stringsAsFactors = FALSE)
    failures <- lapply(parts, `[[`, "failures")
    field <- function(x) unlist(lapply(failures, `[[`, x), use.names = FALSE)
    plain <- unname(barcodes)
    failed <- data.frame(read = as.character(field("read")),
                         barcode = plain[field("barcode")],
                         decoded_to = plain[field("decoded_to")],
                         distance = as.numeric(field("distance")), stringsAsFactors = FALSE)
    pairs <- lapply(parts, `[[`, "pairs")
    pairs <- data.frame(first = unlist(lapply(pairs, `[[`, "first"), use.names = FALSE),
                        second = unlist(lapply(pairs, `[[`, "second"), use.names = FALSE))
    pairs <- pairs[!duplicated(pairs), , drop = FALSE]
    pairs <- pairs[order(pairs$first, pairs$second), , drop = FALSE]
    rownames(pairs) <- NULL
    attr(out, "decodes") <- all(out$decoded_elsewhere == 0 & out$tied == 0)
    attr(out, "failures") <- failed
    attr(out, "pairs") <- pairs
    attr(out, "errors") <- errors
    attr(out, "window") <- window
    out
}

# The number of read bases the certificate looks at under Sequence-Levenshtein
# (NA for the other metrics, whose reads are the edited barcodes themselves):
# L + floor(U / cost_indel), U = errors * max(cost_indel, min(cost_sub,
# 2 cost_indel)) being the most that `errors` edits can cost. ?check_decoding
# has the proof that no later base changes any read's outcome.
decoding_window <- function(metric, length, errors, cost_sub, cost_indel) {
    if (metric != "seqlev") return(NA_real_)
    if (cost_indel == 0) return(length + errors)
    most <- errors * max(cost_indel, min(cost_sub, 2 * cost_indel))
    length + floor(most / cost_indel)
}

# The members of `set` that pass the certificate at `errors`: while some
# read fails, the later member of each failing pair is dropped and the rest
# checked again. Pairs are taken in member order, and a pair one of whose
# members has gone already is settled. Dropping a barcode never makes
# another read fail (a read fails through one other barcode at or below its
# own distance), so this ends, with the dropped members in the attribute
# "dropped".
certified_members <- function(set, metric, errors, threads = 1L) {
    dropped <- character()
    while (length(set) >= 2L) {
        report <- check_decoding(set, metric, errors, threads = threads, progress = FALSE)
        if (attr(report, "decodes")) break
        pairs <- attr(report, "pairs")
        later <- integer()
        for (p in seq_len(nrow(pairs)))
            if (!pairs$first[p] %in% later && !pairs$second[p] %in% later)
                later <- c(later, pairs$second[p])
        dropped <- c(dropped, set[later])
        set <- set[-later]
    }
    attr(set, "dropped") <- dropped
    set
}
