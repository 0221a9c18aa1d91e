# Windows that are a barcode skip the scan in a FASTQ run's matcher; every
# choice and distance must be those of the plain scan.

eh_bases <- function(n, letters = c("A", "C", "G", "T")) paste(sample(letters, n, TRUE), collapse = "")

# Windows from the barcodes: exact, one or two random edits, some random,
# and for Sequence-Levenshtein longer windows (the read goes on) and shorter
# ones (a read that ends early).
eh_windows <- function(barcodes, n, extra, letters) {
  vapply(seq_len(n), function(i) {
    w <- strsplit(sample(barcodes, 1), "")[[1]]
    for (e in seq_len(sample(0:2, 1, prob = c(0.5, 0.3, 0.2)))) {
      at <- sample(length(w), 1)
      w[at] <- sample(letters, 1)
    }
    w <- paste(w, collapse = "")
    if (runif(1) < 0.1) w <- eh_bases(nchar(w), letters)
    if (extra > 0) {
      tail <- sample(0:extra, 1)
      w <- if (runif(1) < 0.1) substr(w, 1, nchar(w) - 1) else paste0(w, eh_bases(tail, letters))
    }
    w
  }, "")
}

test_that("looking up windows that are a barcode gives the plain scan's choices", {
  cases <- expand.grid(metric = c("hamming", "levenshtein", "seqlev", "phaseshift"),
                       costs = c("1,1", "2,1", "1,2"), ambiguous_first = c(TRUE, FALSE),
                       stringsAsFactors = FALSE)
  set.seed(21)
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    costs <- as.numeric(strsplit(case$costs, ",")[[1]])
    edit <- case$metric %in% c("levenshtein", "seqlev")
    letters <- if (i %% 2 == 0) c("A", "C", "G", "T", "N") else c("A", "C", "G", "T")
    barcodes <- unique(vapply(1:60, function(k) eh_bases(6, letters), ""))
    metric <- korvanix_metric(case$metric, cost_sub = costs[1], cost_indel = costs[2])
    windows <- eh_windows(barcodes, 400, if (case$metric == "seqlev") 2 else 0, letters)
    run <- function(exact, threads)
      fastq_match_windows(metric, barcodes, windows, max_distance = 2,
                          ambiguous_first = case$ambiguous_first, break_ties = edit,
                          prefix_exact = case$metric == "seqlev", exact_hits = exact,
                          threads = threads)
    label <- paste(case$metric, case$costs, case$ambiguous_first)
    plain <- run(FALSE, 1)
    expect_identical(run(TRUE, 1), plain, label = label)
    expect_identical(run(TRUE, 3), plain, label = label)
    # The lookup has work to do here: windows at distance 0.
    expect_gt(sum(plain$distance == 0, na.rm = TRUE), 50, label = label)
  }
})

test_that("a window that begins with a barcode is at 0 under seqlev alone", {
  barcodes <- c("ACGTAC", "TTGCAA", "ACGTAA")
  windows <- c("ACGTACGG", "ACGTAC", "ACGTA", "TTGCAAT", "GGGGGG")
  match <- function(m, exact)
    fastq_match_windows(korvanix_metric(m), barcodes, windows, max_distance = 2,
                        ambiguous_first = TRUE, break_ties = TRUE, prefix_exact = m == "seqlev",
                        exact_hits = exact, threads = 1)
  seqlev <- match("seqlev", TRUE)
  levenshtein <- match("levenshtein", TRUE)
  expect_identical(seqlev, match("seqlev", FALSE))
  expect_identical(levenshtein, match("levenshtein", FALSE))
  expect_identical(seqlev$chosen[c(1, 2, 4)], c(1L, 1L, 2L))
  expect_identical(seqlev$distance[c(1, 2, 4)], c(0, 0, 0))
  # The shorter window begins two barcodes: at 0 from both, a tie for the
  # scan and its ranking, never a lookup's single answer.
  expect_identical(seqlev$distance[3], 0)
  # Under Levenshtein the bases after the barcode cost.
  expect_identical(levenshtein$distance[c(1, 4)], c(2, 1))
})
