# Barcode indexes: one barcode set's demultiplexer under one metric and cap,
# built once and used by many calls of demultiplex() and demultiplex_fastq().
#
# The object is a list: the checked barcodes (upper case, with their names),
# the metric's name and costs, the cap, the barcodes' length, and `state`, an
# environment holding the native handle and the bytes its build took. The
# handle lives in an environment so that a copy whose pointer is gone (after
# saveRDS and readRDS, or on a worker of another process) is rebuilt once,
# on first use, for every copy that shares the state.

barcode_index <- function(barcodes, metric, cost_sub = 1, cost_indel = 1, max_distance) {
    call <- sys.call()
    barcodes <- as_texts(barcodes, "barcodes", call)
    check_barcode_set(barcodes, "barcodes", call)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    if (missing(max_distance))
        stop_call(call, "`max_distance` is required: the largest distance at which a read is ",
                  "assigned (Inf for no limit)")
    max_distance <- check_max_distance(max_distance, call)
    # Only the phaseshift demultiplexer packs its texts; the others compare bytes.
    check_measurable(list(barcodes = barcodes), metric$metric, call)
    index <- structure(list(barcodes = barcodes, metric = metric$metric,
                            cost_sub = metric$cost_sub, cost_indel = metric$cost_indel,
                            max_distance = max_distance,
                            length = nchar(barcodes[[1L]], type = "bytes"),
                            state = new.env(parent = emptyenv())),
                       class = "korvanix_barcode_index")
    index_build(index, metric)
    index
}

# Builds the native demultiplexer of `index` into its state.
index_build <- function(index, metric = index_metric(index)) {
    built <- kt_index_new(metric, unname(index$barcodes), index$max_distance)
    index$state$handle <- built$handle
    index$state$bytes <- built$bytes
    index$state$measured <- built$measured
    invisible(index)
}

index_metric <- function(index) new_metric(index$metric, index$cost_sub, index$cost_indel, FALSE)

index_alive <- function(index) {
    !is.null(index$state$handle) && kt_index_alive(index$state$handle)
}

# The live native handle of `index`, rebuilt from its barcodes first where
# the pointer is gone.
index_handle <- function(index) {
    if (!index_alive(index)) index_build(index)
    index$state$handle
}

# For a function whose `barcodes` may be a barcode index (running in
# `frame`): when it is one, its `barcodes`, `metric` (an object) and
# `max_distance` become the index's, and the index is returned; otherwise
# NULL, and nothing changes. Whatever of `metric`, `cost_sub`, `cost_indel`
# and `max_distance` the function was given must agree with the index; an
# argument that does not is an error naming it.
take_barcode_index <- function(frame, call) {
    index <- get("barcodes", frame)
    if (!inherits(index, "korvanix_barcode_index")) return(NULL)
    check_index_arguments(index, frame, call)
    assign("barcodes", index$barcodes, frame)
    assign("metric", index_metric(index), frame)
    assign("max_distance", index$max_distance, frame)
    index
}

check_index_arguments <- function(index, frame, call) {
    gave <- function(arg) caller_gave(arg, frame)
    built_with <- function(arg, value, given)
        stop_call(call, "`", arg, "` is ", given, ", but the barcode index `barcodes` was built ",
                  "with ", arg, " = ", value, "; leave `", arg, "` out or build another index")
    show <- function(x) if (is.character(x)) paste0("\"", x, "\"") else format(x, scientific = FALSE)
    if (gave("metric")) {
        metric <- get("metric", frame)
        name <- if (inherits(metric, "korvanix_metric")) metric$metric
                else check_metric_name(metric, "metric", call)
        if (!identical(name, index$metric)) built_with("metric", show(index$metric), show(name))
        if (inherits(metric, "korvanix_metric")) {
            for (cost in c("cost_sub", "cost_indel")) {
                if (metric[[cost]] != index[[cost]])
                    stop_call(call, "`metric` was made with ", cost, " = ", show(metric[[cost]]),
                              ", but the barcode index `barcodes` was built with ", cost, " = ",
                              show(index[[cost]]), "; leave `metric` out or build another index")
            }
        }
    }
    for (cost in c("cost_sub", "cost_indel")) {
        if (!gave(cost)) next
        given <- check_count32(get(cost, frame), cost, call)
        if (given != index[[cost]]) built_with(cost, show(index[[cost]]), show(given))
    }
    if (gave("max_distance")) {
        given <- get("max_distance", frame)
        if (!is.numeric(given) || length(given) != 1L || is.na(given) ||
            given != index$max_distance)
            built_with("max_distance", show(index$max_distance),
                       if (is.numeric(given)) paste(show(given), collapse = ", ")
                       else describe_type(given))
    }
    invisible(index)
}

print.korvanix_barcode_index <- function(x, ...) {
    costs <- if (x$metric == "hamming") paste0("cost_sub ", x$cost_sub)
             else paste0("cost_sub ", x$cost_sub, ", cost_indel ", x$cost_indel)
    cat("<korvanix_barcode_index> ", format(length(x$barcodes), big.mark = ","),
        " barcodes of ", x$length, " bases, ", x$metric, " (", costs, "), max_distance ",
        format(x$max_distance), "\n", sep = "")
    memory <- if (is.null(x$state$bytes)) "unknown"
              else paste0(format(x$state$bytes, big.mark = ",", scientific = FALSE), " bytes",
                          if (isTRUE(x$state$measured)) "" else " (estimated)")
    cat("memory: ", memory, if (index_alive(x)) "" else
        "; not built in this process (saved and loaded, or sent from another): rebuilt on first use",
        "\n", sep = "")
    invisible(x)
}
