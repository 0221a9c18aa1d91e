# Elementwise and all-pairs distances.

# The distances of `a` and `b` (checked texts) for `metric`, exact at any
# length: the packed Sequence operations where they hold every text (so a
# cached metric memoises them), else the byte-wise demultiplexers, or an
# error for phaseshift, which only the packed form measures.
measure_texts <- function(metric, a, b, call, packed, bytes) {
    texts <- list(a = a, b = b)
    if (all_packable(texts)) return(packed(metric, a, b))
    check_measurable(texts, metric$metric, call)
    bytes(metric, metric$metric, metric$cost_sub, metric$cost_indel, a, b)
}

distances <- function(a, b, metric, cost_sub = 1, cost_indel = 1) {
    call <- sys.call()
    a <- as_texts(a, "a", call)
    b <- as_texts(b, "b", call)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    n <- if (length(a) && length(b)) max(length(a), length(b)) else 0L
    if (n > 0L && n %% min(length(a), length(b)) != 0L)
        warning(simpleWarning(paste0(
            "longer object length is not a multiple of shorter object length (`a` has ",
            length(a), " elements, `b` ", length(b), "): the shorter is recycled"), call))
    if (metric$metric %in% equal_length_metric_names && n > 0L) {
        la <- rep_len(nchar(a, type = "bytes"), n)
        lb <- rep_len(nchar(b, type = "bytes"), n)
        bad <- which(la != lb)
        if (length(bad))
            stop_call(call, "`b` element ", (bad[1L] - 1L) %% length(b) + 1L, " has ",
                      lb[bad[1L]], " letters, not ", la[bad[1L]], " as `a` element ",
                      (bad[1L] - 1L) %% length(a) + 1L, ": ", one_length_reason(metric$metric))
    }
    measure_texts(metric, a, b, call, kt_distances, kt_distances_bytes)
}

distance_matrix <- function(a, b = a, metric, cost_sub = 1, cost_indel = 1) {
    call <- sys.call()
    # distance_matrix(x, "hamming") puts the metric in `b`: say so rather
    # than measure x against a text named after a metric.
    if (missing(metric) && !missing(b) &&
        (inherits(b, "korvanix_metric") ||
         (is.character(b) && length(b) == 1L && !is.na(b) && b %in% metric_names))) {
        given <- if (is.character(b)) paste0("\"", b, "\"") else "a korvanix_metric object"
        stop_call(call, "`b` is ", given, ", which looks like a metric name, and `metric` ",
                  "is missing: for all pairs of `a`, name the metric (`metric = ",
                  if (is.character(b)) given else "<the metric>", "`)")
    }
    a <- as_texts(a, "a", call)
    b <- as_texts(b, "b", call)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    if (metric$metric %in% equal_length_metric_names && length(a) && length(b)) {
        length_a <- common_length(a, "a", metric$metric, call)
        check_same_length(b, "b", length_a, "`a`", one_length_reason(metric$metric), call)
    }
    out <- measure_texts(metric, a, b, call, kt_distance_matrix, kt_distance_matrix_bytes)
    if (!is.null(names(a)) || !is.null(names(b))) dimnames(out) <- list(names(a), names(b))
    out
}
