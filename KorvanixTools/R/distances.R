# Elementwise and all-pairs distances.

distances <- function(a, b, metric, cost_sub = 1, cost_indel = 1) {
    call <- sys.call()
    a <- as_texts(a, "a", call)
    b <- as_texts(b, "b", call)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    n <- if (length(a) && length(b)) max(length(a), length(b)) else 0L
    if (metric$metric %in% equal_length_metric_names && n > 0L) {
        la <- rep_len(nchar(a, type = "bytes"), n)
        lb <- rep_len(nchar(b, type = "bytes"), n)
        bad <- which(la != lb)
        if (length(bad))
            stop_call(call, "`b` element ", (bad[1L] - 1L) %% length(b) + 1L, " has ",
                      lb[bad[1L]], " letters, not ", la[bad[1L]], " as `a` element ",
                      (bad[1L] - 1L) %% length(a) + 1L, ": ", one_length_reason(metric$metric))
    }
    warn_unpackable(list(a = a, b = b), call)
    kt_distances(metric, a, b)
}

distance_matrix <- function(a, b = a, metric, cost_sub = 1, cost_indel = 1) {
    call <- sys.call()
    a <- as_texts(a, "a", call)
    b <- as_texts(b, "b", call)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    if (metric$metric %in% equal_length_metric_names && length(a) && length(b)) {
        length_a <- common_length(a, "a", metric$metric, call)
        check_same_length(b, "b", length_a, "`a`", one_length_reason(metric$metric), call)
    }
    warn_unpackable(list(a = a, b = b), call)
    out <- kt_distance_matrix(metric, a, b)
    if (!is.null(names(a)) || !is.null(names(b))) dimnames(out) <- list(names(a), names(b))
    out
}
