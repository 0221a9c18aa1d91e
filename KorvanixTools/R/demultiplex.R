# Reads to their nearest barcodes.

demultiplex <- function(reads, barcodes, metric, cost_sub = 1, cost_indel = 1,
                        max_distance = Inf, threads = 1, runner_up = TRUE) {
    call <- sys.call()
    reads <- as_texts(reads, "reads", call)
    barcodes <- as_texts(barcodes, "barcodes", call, nonempty = 2L)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    if (!is.numeric(max_distance) || length(max_distance) != 1L || is.na(max_distance) ||
        max_distance < 0)
        stop_call(call, "`max_distance` must be one number of at least 0 (Inf for no limit)")
    threads <- check_threads(threads, call)
    runner_up <- check_flag(runner_up, "runner_up", call)
    name <- metric$metric
    # Every demultiplexer takes barcodes of one length; Hamming and
    # phaseshift take reads of that length too.
    barcode_length <- nchar(barcodes[1L], type = "bytes")
    check_same_length(barcodes, "barcodes", barcode_length, "element 1 of `barcodes`",
                      "the demultiplexers take barcodes of one length", call)
    if (name %in% equal_length_metric_names)
        check_same_length(reads, "reads", barcode_length, "the barcodes", one_length_reason(name),
                          call)
    # Only the phaseshift demultiplexer packs its texts; the others compare bytes.
    if (name == "phaseshift") warn_unpackable(list(reads = reads, barcodes = barcodes), call)
    columns <- kt_demultiplex(metric, unname(barcodes), unname(reads), threads,
                              as.double(max_distance), names(barcodes), runner_up)
    structure(columns, class = "data.frame", row.names = .set_row_names(length(reads)))
}
