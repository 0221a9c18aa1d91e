# Greedy design: the plain loop's set, and the promises of the result.

# The plain greedy loop over the package's own building blocks.
plain_greedy <- function(n, candidates, required, metric, start = character(), checks = TRUE) {
  set <- start
  for (candidate in candidates) {
    if (length(set) >= n) break
    if (checks) {
      c <- barcode_checks(candidate)
      if (!c$gc_ok || c$has_triplets || c$self_complementary) next
    }
    if (is_insertable(set, candidate, required, metric)) set <- c(set, candidate)
  }
  set
}

# design_barcodes, whose warning of a short set must come exactly when the
# set has fewer than n members.
design_checked <- function(n, ...) {
  warned <- FALSE
  got <- withCallingHandlers(design_barcodes(n, ...), warning = function(w) {
    if (grepl("barcodes asked for", conditionMessage(w))) {
      warned <<- TRUE
      invokeRestart("muffleWarning")
    }
  })
  expect_identical(warned, length(got) < n)
  got
}

all_texts <- function(length) {
  grid <- expand.grid(rep(list(c("A", "C", "G", "T")), length), stringsAsFactors = FALSE)
  apply(grid[, rev(seq_len(length)), drop = FALSE], 1, paste, collapse = "")
}

test_that("lexicographic design equals the plain greedy loop over every candidate in order", {
  for (case in list(list(metric = "seqlev", length = 5, d = 2, n = 40),
                    list(metric = "levenshtein", length = 6, d = 3, n = 25),
                    list(metric = "hamming", length = 5, d = 3, n = 1000),
                    list(metric = "phaseshift", length = 5, d = 2, n = 30))) {
    label <- paste(case, collapse = " ")
    got <- design_checked(case$n, case$length, case$d, case$metric, order = "lexicographic")
    candidates <- all_texts(case$length)
    expect_identical(candidates[1:3], paste0(strrep("A", case$length - 1), c("A", "C", "G")))
    expected <- plain_greedy(case$n, candidates, case$d, case$metric)
    expect_identical(as.vector(got), expected, label = label)
    expect_identical(attr(got, "source"), "enumerated")
    expect_identical(attr(got, "exhausted"), length(expected) < case$n, label = label)
    if (length(expected) < case$n) expect_identical(attr(got, "tried"), 4^case$length)
    checks <- barcode_checks(got)
    expect_true(all(checks$gc_ok & !checks$has_triplets & !checks$self_complementary))
    expect_gte(min_pairwise_distance(got, case$metric), case$d)
  }
})

test_that("given candidates, start, checks switched off, a cached metric and the limit", {
  set.seed(3)
  candidates <- random_texts(400, 8)
  start <- c("ACGTACGT", "TTGGCCAA")
  metric <- korvanix_metric("seqlev", cache = TRUE)
  got <- design_barcodes(30, 8, 3, metric, start = start, candidates = candidates,
                         gc_content = FALSE, no_triplets = FALSE, no_self_complementary = FALSE)
  expected <- plain_greedy(30, candidates, 3, "seqlev", start = start, checks = FALSE)
  expect_identical(as.vector(got), expected)
  expect_identical(attr(got, "source"), "given")
  expect_identical(attr(got, "tried"), as.numeric(match(expected[30], candidates)))
  limited <- design_checked(30, 8, 3, "seqlev", candidates = candidates, max_candidates = 50)
  expect_identical(attr(limited, "tried"), 50)
  expect_identical(as.vector(limited), plain_greedy(30, candidates[1:50], 3, "seqlev"))
  # n already reached by start: nothing tried.
  none <- design_barcodes(1, 8, 3, start = start)
  expect_identical(as.vector(none), start)
  expect_identical(attr(none, "tried"), 0)
})

test_that("random draws beyond the enumerable lengths repeat with a seed", {
  seed_before <- .Random.seed
  a <- design_barcodes(20, 14, 4, "seqlev", seed = 5)
  expect_identical(.Random.seed, seed_before)  # the caller's stream is left alone
  b <- design_barcodes(20, 14, 4, "seqlev", seed = 5)
  expect_identical(a, b)
  expect_identical(attr(a, "source"), "random")
  expect_length(a, 20)
  expect_gte(min_pairwise_distance(a, "seqlev"), 4)
  expect_false(identical(as.vector(design_barcodes(20, 14, 4, "seqlev", seed = 6)),
                         as.vector(a)))
})

test_that("the indexed check keeps exactly the plain loop's set, order and counts", {
  # Each row: a metric object without a memo (checked through the index of the
  # members) against the plain loop over is_insertable and against the same
  # metric with a memo (checked over all members by the metric itself).
  # Costs of 0 and near 2^32 and a long required distance are where the index
  # hands the check back to the metric.
  cases <- list(
    list(metric = "seqlev", sub = 1, indel = 1, length = 8, d = 3),
    list(metric = "levenshtein", sub = 2, indel = 1, length = 7, d = 4),
    list(metric = "hamming", sub = 3, indel = 1, length = 9, d = 7),
    list(metric = "phaseshift", sub = 1, indel = 2, length = 7, d = 3),
    list(metric = "seqlev", sub = 0, indel = 1, length = 6, d = 1),
    list(metric = "levenshtein", sub = 4294967295, indel = 1, length = 6, d = 2),
    list(metric = "seqlev", sub = 1, indel = 1, length = 6, d = 6))
  set.seed(11)
  for (case in cases) {
    label <- paste(case, collapse = " ")
    candidates <- random_texts(1500, case$length)
    start <- random_texts(2, case$length)
    plain <- korvanix_metric(case$metric, case$sub, case$indel)
    cached <- korvanix_metric(case$metric, case$sub, case$indel, cache = TRUE)
    expected <- plain_greedy(60, candidates, case$d, plain, start = start)
    for (metric in list(plain, cached)) {
      got <- design_checked(60, case$length, case$d, metric, start = start,
                             candidates = candidates)
      expect_identical(as.vector(got), expected, label = label)
      tried <- if (length(expected) < 60) 1500 else
        as.numeric(match(expected[60], candidates))
      expect_identical(attr(got, "tried"), tried, label = label)
      ok <- barcode_checks(candidates[seq_len(tried)])
      expect_identical(attr(got, "passed_checks"),
                       as.numeric(sum(ok$gc_ok & !ok$has_triplets & !ok$self_complementary)),
                       label = label)
    }
    by_name <- design_checked(60, case$length, case$d, case$metric, case$sub, case$indel,
                               start = start, candidates = candidates)
    expect_identical(as.vector(by_name), expected, label = label)
  }
})

test_that("enumerated candidates come in an order from the seed, each text once", {
  # With no checks and distance 0 every candidate joins: the set is the order.
  order_of <- function(length, seed) {
    as.vector(design_barcodes(4^length, length, 0, "hamming", gc_content = FALSE,
                              no_triplets = FALSE, no_self_complementary = FALSE, seed = seed))
  }
  for (length in c(1, 2, 3, 5)) {
    got <- order_of(length, 1)
    expect_identical(sort(got), sort(all_texts(length)), label = length)
  }
  seed_before <- .Random.seed
  five <- order_of(5, 1)
  expect_identical(.Random.seed, seed_before)
  expect_identical(order_of(5, 1), five)
  expect_false(identical(order_of(5, 2), five))
  expect_false(identical(five, all_texts(5)))
  # A design with checks and a distance is the plain loop over that order.
  for (metric in c("seqlev", "hamming")) {
    got <- design_checked(40, 5, 2, metric, seed = 1)
    expect_identical(as.vector(got), plain_greedy(40, five, 2, metric), label = metric)
    expect_false(identical(as.vector(design_barcodes(40, 5, 2, metric, seed = 2)),
                           as.vector(got)))
  }
  expect_identical(as.vector(design_barcodes(20, 8, 3, seed = 9)),
                   as.vector(design_barcodes(20, 8, 3, seed = 9)))
  expect_error(design_barcodes(5, 14, 3, order = "lexicographic"),
               "`order = \"lexicographic\"` needs a `length` of at most 12", fixed = TRUE)
  expect_error(design_barcodes(5, 8, 3, order = "sorted"),
               "`order` must be \"random\" or \"lexicographic\"", fixed = TRUE)
})
