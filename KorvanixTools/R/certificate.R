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

check_decoding <- function(barcodes, metric, errors = 1, cost_sub = 1, cost_indel = 1,
                           context = NULL, threads = 1, progress = interactive()) {
    call <- sys.call()
    barcodes <- as_texts(barcodes, "barcodes", call, nonempty = 2L)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    if (!is.numeric(errors) || length(errors) != 1L || is.na(errors) ||
        errors != trunc(errors) || errors < 0 || errors > certificate_max_errors)
        stop_call(call, "`errors` must be one whole number from 0 to ", certificate_max_errors)
    errors <- as.integer(errors)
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
                      "the demultiplexers take barcodes of one length", call)
    window <- decoding_window(name, barcode_length, errors, metric$cost_sub, metric$cost_indel)
    # Every distance the demultiplexers compute stays below 2^32, so no sum
    # wraps around and the reasoning behind the window holds.
    longest_read <- if (is.na(window)) barcode_length + errors else window
    if ((barcode_length + longest_read) *
        max(metric$cost_sub, metric$cost_indel) > 4294967295)
        stop_call(call, "`cost_sub` and `cost_indel` are so large that distances could wrap ",
                  "around 2^32, and the certificate would not be exact")
    if (name == "phaseshift") warn_unpackable(list(barcodes = barcodes), call)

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
    attr(out, "decodes") <- all(out$decoded_elsewhere == 0 & out$tied == 0)
    attr(out, "failures") <- failed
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
