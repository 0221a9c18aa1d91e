# Metric objects: what they print, how long their memo lives, what they refuse.

test_that("print shows the metric, its costs and, for a cached one, its memo", {
  expect_output(print(korvanix_metric("hamming", cost_sub = 3)),
                "^<korvanix_metric> hamming, cost_sub = 3$")
  expect_output(print(korvanix_metric("levenshtein", 4294967295, 2)),
                "levenshtein, cost_sub = 4294967295, cost_indel = 2$")
  m <- korvanix_metric("seqlev", cache = TRUE)
  expect_identical(format(m), c("<korvanix_metric> seqlev, cost_sub = 1, cost_indel = 1, cached",
                                "memo: 0 entries, about 0 bytes"))
  barcodes <- c("ACGTAC", "TTGCAA", "GATCGA", "ACGTAC")
  d <- distance_matrix(barcodes, metric = m)
  # Ordered pairs of unequal sequences: 3 distinct texts, so 3 * 2 entries.
  expect_identical(memo_size(m), 6)
  expect_identical(format(m)[2], "memo: 6 entries, about 576 bytes")
  # The same pairs again: answered from the memo.
  invisible(set_distance(barcodes, barcodes, m))
  expect_identical(memo_size(m), 6)
  invisible(distances(random_texts(2000, 12), random_texts(2000, 12), m))
  expect_match(format(m)[2], "^memo: 2,00\\d entries, about 193 kB$")
  expect_error(memo_size(korvanix_metric("seqlev")), "must be a cached")
})

test_that("a cached metric answers like the plain one", {
  set.seed(21)
  a <- random_texts(50, 10)
  for (name in c("hamming", "levenshtein", "seqlev", "phaseshift")) {
    memo <- korvanix_metric(name, 3, 2, cache = TRUE)
    expect_identical(distance_matrix(a, metric = memo), distance_matrix(a, metric = name, cost_sub = 3, cost_indel = 2))
    expect_identical(distance_matrix(a, metric = memo), distance_matrix(a, metric = name, cost_sub = 3, cost_indel = 2))
  }
})

test_that("an object that does not hold a live native metric is refused", {
  m <- korvanix_metric("seqlev")
  reloaded <- unserialize(serialize(m, NULL))
  expect_error(distances("ACGT", "ACGT", reloaded), "saved and loaded again")
  fake <- structure(list(metric = "seqlev", cost_sub = 1, cost_indel = 1, cache = FALSE,
                         handle = NULL), class = "korvanix_metric")
  expect_error(distances("ACGT", "ACGT", fake), "no native handle")
  expect_output(print(reloaded), "seqlev")
  # Collected objects release their metric; the rest go on working.
  for (i in 1:200) korvanix_metric("levenshtein", cache = TRUE)
  invisible(gc())
  expect_identical(distances("ACGT", "ACGA", m), 1)
})

test_that("DNAStringSet input is taken as its letters", {
  skip_if_not_installed("Biostrings")
  barcodes <- c(s1 = "ACGTAC", s2 = "TTGCAA")
  reads <- c("ACGTAA", "TTGCAA", "GGGGGG")
  dna <- Biostrings::DNAStringSet
  expect_identical(demultiplex(dna(reads), dna(barcodes), "seqlev"),
                   demultiplex(reads, barcodes, "seqlev"))
  expect_identical(distances(dna(reads), dna(barcodes[1]), "hamming"),
                   distances(reads, barcodes[1], "hamming"))
  set.seed(2)
  candidates <- random_texts(100, 6)
  expect_identical(design_barcodes(5, 6, 3, candidates = dna(candidates)),
                   design_barcodes(5, 6, 3, candidates = candidates))
})
