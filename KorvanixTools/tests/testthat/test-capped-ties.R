# The FASTQ matcher's tie search and the collision check's close pairs on
# sets large enough for the capped search: each must find exactly what
# measuring every distance finds.

ct_bases <- function(n) paste(sample(c("A", "C", "G", "T"), n, TRUE), collapse = "")

# Windows from the barcodes with 0 to 2 edits (substitutions, insertions,
# deletions), a tenth random; with `extra`, more bases follow (the read goes
# on), and a tenth of those end a base early.
ct_windows <- function(barcodes, n, extra) {
  vapply(seq_len(n), function(i) {
    w <- strsplit(sample(barcodes, 1), "")[[1]]
    for (e in seq_len(sample(0:2, 1))) {
      at <- sample(length(w), 1)
      kind <- sample(3, 1)
      if (kind == 1) w[at] <- sample(c("A", "C", "G", "T"), 1)
      else if (kind == 2) w <- w[-at]
      else w <- append(w, sample(c("A", "C", "G", "T"), 1), at)
    }
    w <- paste(w, collapse = "")
    if (runif(1) < 0.1) w <- ct_bases(nchar(w))
    if (extra > 0) w <- if (runif(1) < 0.1) substr(w, 1, nchar(w) - 1) else paste0(w, ct_bases(extra))
    w
  }, "")
}

test_that("the tie search finds every barcode at a window's distance, with parts or without", {
  # 1,409 barcodes: parts of 256, the last of 129 (a group of 128 and one of 1).
  cases <- expand.grid(metric = c("levenshtein", "seqlev"), costs = c("1,1", "2,1", "1,2"),
                       max_distance = c(1, 2), stringsAsFactors = FALSE)
  set.seed(2101)
  barcodes <- unique(vapply(1:1600, function(i) ct_bases(7), ""))[1:1409]
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    costs <- as.numeric(strsplit(case$costs, ",")[[1]])
    metric <- korvanix_metric(case$metric, cost_sub = costs[1], cost_indel = costs[2])
    windows <- ct_windows(barcodes, 300, if (case$metric == "seqlev") 2 else 0)
    d <- distance_matrix(windows, barcodes, metric)
    nearest <- apply(d, 1, min)
    keep <- nearest <= case$max_distance
    windows <- windows[keep]
    want <- lapply(which(keep), function(r) which(d[r, ] == nearest[r]))
    label <- paste(case$metric, case$costs, case$max_distance)
    # Ties of two or more barcodes are part of the work.
    expect_gt(sum(lengths(want) >= 2), 20, label = label)
    for (parts_from in c(Inf, 300)) for (threads in c(1, 3)) {
      got <- kt_tie_search(metric, barcodes, windows, nearest[keep], case$max_distance,
                           parts_from, threads)
      expect_identical(got, want, label = paste(label, parts_from, threads))
    }
  }
})

test_that("the capped close pairs are the plain ones, for every metric and cost", {
  cases <- expand.grid(metric = c("hamming", "levenshtein", "seqlev", "phaseshift"),
                       costs = c("1,1", "2,1", "1,2"), limit = c(0, 2, 3),
                       stringsAsFactors = FALSE)
  set.seed(2102)
  # Near copies of 200 random barcodes: pairs at every small distance.
  seeds <- vapply(1:200, function(i) ct_bases(8), "")
  x <- unique(c(seeds, vapply(1:500, function(i) {
    w <- strsplit(sample(seeds, 1), "")[[1]]
    w[sample(8, sample(1:3, 1))] <- sample(c("A", "C", "G", "T"), 1)
    paste(w, collapse = "")
  }, "")))
  sorted <- function(p) { p <- p[order(p$a, p$b), ]; rownames(p) <- NULL; p }
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    costs <- as.numeric(strsplit(case$costs, ",")[[1]])
    metric <- korvanix_metric(case$metric, cost_sub = costs[1], cost_indel = costs[2])
    label <- paste(case$metric, case$costs, case$limit)
    plain <- fastq_close_pairs(x, metric, case$limit, capped = FALSE)
    expect_identical(sorted(fastq_close_pairs(x, metric, case$limit, capped = TRUE)),
                     sorted(plain), label = label)
    if (case$limit >= 2) expect_gt(nrow(plain), 50, label = label)
  }
})

test_that("the collision check takes the capped search for large sets of one length only", {
  set.seed(2103)
  large <- unique(vapply(1:2200, function(i) ct_bases(10), ""))[1:2048]
  expect_true(close_pairs_capped(large, 2))
  expect_false(close_pairs_capped(large[-1], 2))
  expect_false(close_pairs_capped(large, Inf))
  expect_false(close_pairs_capped(c(large, "ACGTACGTACG"), 2))
  # A set far apart has no close rows at all.
  expect_identical(close_pair_rows(c("AAAAAAAA", "CCCCCCCC", "GGGGGGGG"),
                                   korvanix_metric("hamming"), 2, TRUE), integer(0))
})
