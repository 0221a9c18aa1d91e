# The closest pairs of a set, and what its smallest distance guarantees.

closest_pairs <- function(set, metric, n = 10, cost_sub = 1, cost_indel = 1) {
    call <- sys.call()
    set <- as_texts(set, "set", call, nonempty = 2L)
    n <- check_whole(n, "n", call)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    if (metric$metric %in% equal_length_metric_names)
        common_length(set, "set", metric$metric, call)
    check_measurable(list(set = set), metric$metric, call)
    # Every pair (i, j), i < j, member i measured first as the set questions
    # do; order() is stable, so equal distances keep the order (1, 2), (1, 3),
    # ..., (2, 3), ... . distance_matrix is exact at any length, or an error
    # naming the text where only the packed form could measure.
    d <- unname(distance_matrix(unname(set), metric = metric))
    upper <- which(upper.tri(d), arr.ind = TRUE)
    upper <- upper[order(upper[, "row"], upper[, "col"]), , drop = FALSE]
    distance <- d[upper]
    keep <- utils::head(order(distance), n)
    i <- upper[keep, "row"]
    j <- upper[keep, "col"]
    out <- data.frame(a = unname(set)[i], b = unname(set)[j], distance = distance[keep],
                      stringsAsFactors = FALSE)
    if (!is.null(names(set))) {
        out$a_name <- names(set)[i]
        out$b_name <- names(set)[j]
    }
    out
}

correctable_errors <- function(set, metric, ...) {
    call <- sys.call()
    if (!inherits(metric, "korvanix_metric"))
        metric <- korvanix_metric(check_metric_name(metric, "metric", call))
    if (metric$cost_sub != 1 || metric$cost_indel != 1)
        stop_call(call, "`metric` must have unit costs (cost_sub = 1, cost_indel = 1): ",
                  "the guarantees count errors, not weighted costs")
    d <- min_pairwise_distance(set, metric, ...)
    detected <- max(0, d - 1)
    c(detected = as.integer(detected), corrected = as.integer(floor(detected / 2)))
}
