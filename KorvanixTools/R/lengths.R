# Barcode sets of several lengths. The edit metrics measure a read against
# barcodes of any length, so a set may mix lengths under them; the native
# side groups it by length (src/lengths.h) and combines the groups by one
# rule: the smallest distance, then the longest barcode, then the earliest.
# Hamming and phaseshift compare texts of one length and keep one-length sets.

# Whether a set of `metric` (a metric object) may hold several lengths.
lengths_allowed <- function(metric) metric$metric %in% edit_metric_names

# A FASTQ run's barcode set (checked with several lengths allowed) under a
# metric that needs one length: the one-length check of check_barcode_set,
# with its messages, on each barcode column.
check_set_lengths <- function(set, metric, call) {
    if (lengths_allowed(metric)) return(invisible(set))
    # A set of indexes (fastq_sample_set) names its index2, NULL or not.
    if (!"index2" %in% names(set)) {
        check_one_length(set$barcode, "barcodes", call)
    } else {
        for (arg in c("index", "index2"))
            if (!is.null(set[[arg]]))
                check_one_length(unique(set[[arg]]), paste0("barcodes` column `", arg), call)
    }
    invisible(set)
}

# Whether each barcode length of a FASTQ run meets only the first bases of
# its window that it covers: under Levenshtein, which charges every base a
# barcode leaves uncovered, as a set of that length alone is measured. (The
# run applies it only to sets of several lengths; under
# Sequence-Levenshtein the bases after a barcode cost nothing, and every
# length meets the whole window.)
cut_windows <- function(metric) metric$metric == "levenshtein"

# The distances of a collision check between the texts of `a` and `b`, with
# a shorter barcode measured as the read it begins: followed by template
# bases that may spell the rest of a longer one. Under Sequence-Levenshtein
# that is the metric's own distance (the bases after the shorter text are
# free). Under Levenshtein a barcode S read with the |B| - |S| bases E that
# follow it is at lev(S E, B) from B; at best, over every E, that is the
# smallest of lev(S, B[1..k]) + |k - |S|| * cost_indel over k = 1..|B| (E
# covers the rest of B, and the length it lacks or has over is inserted or
# deleted).
collision_distances <- function(a, b, metric) {
    d <- distance_matrix(a, b, metric)
    if (metric$metric != "levenshtein") return(d)
    la <- nchar(a)
    lb <- nchar(b)
    # k = |B|: all of B against S, then E inserted.
    d <- d + abs(outer(la, lb, `-`)) * metric$cost_indel
    for (k in seq_len(max(c(la, lb)) - 1L)) {
        # a shorter than b against b's first k bases, and b shorter than a.
        ab <- outer(la, lb, function(x, y) x < y & y > k)
        if (any(ab)) {
            dk <- distance_matrix(a, substr(b, 1L, k), metric) + abs(k - la) * metric$cost_indel
            d[ab] <- pmin(d[ab], dk[ab])
        }
        ba <- outer(la, lb, function(x, y) x > y & x > k)
        if (any(ba)) {
            dk <- distance_matrix(substr(a, 1L, k), b, metric) +
                rep(abs(k - lb), each = length(a)) * metric$cost_indel
            d[ba] <- pmin(d[ba], dk[ba])
        }
    }
    d
}
