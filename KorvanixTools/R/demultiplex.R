# Reads to their nearest barcodes.

demultiplex <- function(reads, barcodes, metric, cost_sub = 1, cost_indel = 1,
                        max_distance = Inf, threads = 1, runner_up = TRUE,
                        ambiguous = c("first", "undetermined"), barcode_search = NULL,
                        flanks = c(left = "", right = ""), flank_max_distance = NULL,
                        strand = c("forward", "both"), trim = FALSE, quality = NULL,
                        min_confidence = 0.95, indel_rate = 0.001) {
    call <- sys.call()
    quality <- demultiplex_qualities(quality, reads, call)
    reads <- as_texts(reads, "reads", call, upper = FALSE)  # kt_demultiplex uppercases them
    index <- take_barcode_index(environment(), call)
    if (is.null(index)) {
        barcodes <- as_texts(barcodes, "barcodes", call)
        metric <- as_metric(metric, cost_sub, cost_indel, call = call)
        check_barcode_set(barcodes, "barcodes", call, several_lengths = lengths_allowed(metric))
        max_distance <- check_max_distance(max_distance, call)
    }
    threads <- check_threads(threads, call)
    runner_up <- check_flag(runner_up, "runner_up", call)
    ambiguous <- check_ambiguous(ambiguous, call)
    name <- metric$metric
    search <- check_search(barcode_search, flanks, flank_max_distance, strand, trim,
                           metric, names(match.call())[-1L], call)
    if (!is.null(search)) {
        if (!is.null(quality)) stop_quality_with_search(call)
        return(search_frame(reads, barcodes, metric, search, max_distance, threads, runner_up,
                            ambiguous))
    }
    # Hamming and phaseshift take reads of the barcodes' length.
    barcode_length <- nchar(barcodes[1L], type = "bytes")
    if (name %in% equal_length_metric_names)
        check_same_length(reads, "reads", barcode_length, "the barcodes", one_length_reason(name),
                          call)
    # Only the phaseshift demultiplexer packs its texts; the others compare bytes.
    check_measurable(list(reads = reads, barcodes = barcodes), name, call)
    if (!is.null(quality)) confidence <- check_confidence(min_confidence, indel_rate, name, call)
    # A tie is only known from the runner-up.
    search_runner_up <- runner_up || (ambiguous == "undetermined" && is.null(quality))
    columns <- kt_demultiplex(metric, unname(barcodes), unname(reads), threads, max_distance,
                              names(barcodes), search_runner_up,
                              if (!is.null(index)) index_handle(index))
    # With qualities the posterior decides, in place of ties and the cap.
    if (!is.null(quality)) {
        columns <- demultiplex_confidence(columns, reads, barcodes, quality, confidence, metric,
                                          threads, call)
    } else if (ambiguous == "undetermined") {
        tied <- columns$tied
        columns$barcode[tied] <- NA_character_
        if (!is.null(columns$sample)) columns$sample[tied] <- NA_character_
        if (!runner_up) columns[c("runner_up", "tied")] <- NULL
    }
    if (!is.null(names(reads))) columns <- c(list(read = names(reads)), columns)
    structure(columns, class = "data.frame", row.names = .set_row_names(length(reads)))
}
