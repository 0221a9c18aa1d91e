# The combined assignment of a set of several lengths from its definition:
# every barcode measured by distance_matrix, then the smallest distance, the
# longest barcode, the earliest; the runner-up leaves out the shorter
# barcodes at the chosen distance.
lengths_reference <- function(reads, barcodes, metric) {
  d <- distance_matrix(reads, unname(barcodes), metric)
  len <- nchar(barcodes)
  start <- if (metric == "seqlev") max(len) + 1 else 4294967295
  rows <- lapply(seq_along(reads), function(r) {
    x <- d[r, ]
    near <- which(x == min(x))
    chosen <- near[len[near] == max(len[near])][1]
    others <- setdiff(seq_along(x), chosen)
    contest <- others[!(len[others] < len[chosen] & x[others] == x[chosen])]
    second <- min(c(x[contest], start))
    data.frame(barcode = barcodes[[chosen]], distance = x[chosen], runner_up = second,
               tied = second == x[chosen])
  })
  do.call(rbind, rows)
}

# Each text with its own number of random edits.
mutate_each <- function(texts, edits) {
  vapply(seq_along(texts), function(i) mutate(texts[[i]], edits[[i]]), "")
}
