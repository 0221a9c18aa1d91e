# Close pairs of a large barcode set without measuring every pair: the
# library's capped search finds which barcodes have any other within the
# limit, and only their rows of the distance matrix are measured.

# Barcodes from which the search pays for itself; below, every row is
# measured (a matrix of a few million cells).
close_pairs_capped_from <- 2048L

# Whether the close pairs of `x` within `limit` go through the capped
# search: a large set of one length (collision_distances measures texts of
# several lengths with the bases that may follow the shorter one, which the
# capped search does not see).
close_pairs_capped <- function(x, limit) {
    length(x) >= close_pairs_capped_from && is.finite(limit) &&
        length(unique(nchar(x, type = "bytes"))) == 1L
}

# The rows of `x` that can hold a pair within `limit`: all of them, or with
# `capped` only the texts that have another within `limit`.
close_pair_rows <- function(x, metric, limit, capped) {
    if (!capped) return(seq_along(x))
    kt_texts_with_neighbours(metric, unname(x), limit, 1L)
}
