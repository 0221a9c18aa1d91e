# The collision check of a run with indexes, before any FASTQ is read: two
# samples collide when one read can be within reach of both, that is when
# their barcodes are within 2 * max_distance of each other for every index
# that separates them (an index they share separates nothing). A barcode
# shorter than another is measured with the bases that follow it in a read
# (collision_distances): a short barcode whose read may spell a longer one
# within the caps collides with it, as the rule that gives such a read to
# the longer barcode would take that share of the short one's reads.

# The pairs of distinct texts of `x` within `limit`, as data frame(a, b,
# distance) with a < b (indices into x); rows of `x` in blocks, so that the
# matrix of a block stays small whatever the set's size. With `capped` only
# the rows of texts that have another within `limit` are measured (the same
# pairs, close_pairs.R).
fastq_close_pairs <- function(x, metric, limit, capped = close_pairs_capped(x, limit)) {
    out <- list()
    block <- max(1L, floor(5e6 / length(x)))
    measured <- close_pair_rows(x, metric, limit, capped)
    for (start in seq(1L, by = block, length.out = ceiling(length(measured) / block))) {
        rows <- measured[start:min(length(measured), start + block - 1L)]
        d <- collision_distances(x[rows], x, metric)
        hit <- which(d <= limit, arr.ind = TRUE)
        hit <- hit[rows[hit[, 1]] < hit[, 2], , drop = FALSE]
        if (nrow(hit))
            out[[length(out) + 1L]] <- data.frame(a = rows[hit[, 1]], b = hit[, 2],
                                                  distance = d[hit])
    }
    do.call(rbind, c(out, list(data.frame(a = integer(0), b = integer(0), distance = numeric(0)))))
}

# The colliding sample pairs: data frame(first, second, distance,
# distance2), samples as indices, distance2 NA with one index.
fastq_collisions <- function(set, metric, max_distance) {
    dual <- !is.null(set$index2)
    codes <- function(x) {
        unique_x <- unique(x)
        list(values = unique_x, id = match(x, unique_x))
    }
    one <- codes(set$index)
    close1 <- fastq_close_pairs(one$values, metric, 2 * max_distance[1])
    # Sample pairs by their first index: close ones, or (dual only) the same.
    by_value <- split(seq_along(set$sample), one$id)
    pairs <- function(a, b, same) {
        rows <- lapply(seq_along(a), function(k) {
            s <- by_value[[a[k]]]
            t <- by_value[[b[k]]]
            g <- expand.grid(first = s, second = t)
            if (same) g[g$first < g$second, , drop = FALSE] else g
        })
        do.call(rbind, c(rows, list(data.frame(first = integer(0), second = integer(0)))))
    }
    near <- pairs(close1$a, close1$b, FALSE)
    near$distance <- rep(close1$distance, vapply(seq_len(nrow(close1)), function(k)
        length(by_value[[close1$a[k]]]) * length(by_value[[close1$b[k]]]), 0))
    if (!dual) {
        near$distance2 <- rep(NA_real_, nrow(near))
        return(fastq_ordered_pairs(near))
    }
    same <- pairs(seq_along(one$values), seq_along(one$values), TRUE)
    same$distance <- rep(0, nrow(same))
    candidates <- rbind(near, same)
    two <- codes(set$index2)
    close2 <- fastq_close_pairs(two$values, metric, 2 * max_distance[2])
    key <- function(a, b) paste(pmin(a, b), pmax(a, b))
    i2 <- two$id[candidates$first]
    j2 <- two$id[candidates$second]
    at <- match(key(i2, j2), key(close2$a, close2$b))
    candidates$distance2 <- ifelse(i2 == j2, 0, close2$distance[at])
    # A pair that shares index2 collides through its first index alone;
    # sharing both is no pair of samples (the barcodes forbid it).
    keep <- !is.na(candidates$distance2) & !(i2 == j2 & candidates$distance == 0)
    fastq_ordered_pairs(candidates[keep, , drop = FALSE])
}

fastq_ordered_pairs <- function(p) {
    p <- data.frame(first = pmin(p$first, p$second), second = pmax(p$first, p$second),
                    distance = p$distance, distance2 = p$distance2)
    p[order(p$first, p$second), , drop = FALSE]
}

# Stops (or with allow_collisions warns) when samples collide, listing the
# first pairs with their distances (`where` names the lane); returns whether
# any do.
fastq_check_collisions <- function(set, metric, max_distance, allow, call, where = "") {
    p <- fastq_collisions(set, metric, max_distance)
    if (!nrow(p)) return(FALSE)
    shown <- utils::head(p, 10)
    lines <- sprintf("\"%s\" and \"%s\" (index distance %s%s)", set$sample[shown$first],
                     set$sample[shown$second], shown$distance,
                     ifelse(is.na(shown$distance2), "", paste0(", index2 distance ", shown$distance2)))
    message <- paste0("`barcodes`: ", nrow(p), " pair", if (nrow(p) > 1) "s" else "",
                      " of samples collide", where, " (barcodes within 2 * max_distance for every index ",
                      "that separates them, a shorter barcode with the bases that follow it), so one ",
                      "read could belong to both: ",
                      paste(lines, collapse = "; "), if (nrow(p) > 10) "; ..." else "",
                      ". Lower `max_distance`, or set allow_collisions = TRUE to send the ties ",
                      "to undetermined")
    if (!allow) stop_call(call, message)
    warning(simpleWarning(message, call))
    TRUE
}
