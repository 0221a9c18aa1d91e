# Balanced designs and balance_report().

# Per lab size and position, the largest base count minus the smallest.
count_spread <- function(set) {
  r <- balance_report(set)
  tapply(round(r$spread * r$size), r$size, max)
}

# Whether every position of the first `size` barcodes holds A or C, and A or T.
two_colour_lit_everywhere <- function(set, size) {
  letters <- do.call(rbind, strsplit(as.vector(set)[seq_len(size)], ""))
  all(apply(letters, 2, function(b) any(b %in% c("A", "C")) && any(b %in% c("A", "T"))))
}

test_that("a balanced design keeps the bases even at every lab size, and its distance", {
  # Each row: a design, and the widest base-count spread allowed at any
  # position of any prefix the lab uses (random draws have fewer choices).
  cases <- list(
    list(metric = "hamming", length = 8, d = 3, n = 96, spread = 2),
    list(metric = "levenshtein", length = 10, d = 3, n = 288, spread = 2),
    list(metric = "seqlev", length = 10, d = 3, n = 100, spread = 2),
    list(metric = "phaseshift", length = 8, d = 3, n = 48, spread = 2),
    list(metric = "hamming", length = 14, d = 4, n = 96, spread = 3))
  for (case in cases) {
    label <- paste(case, collapse = " ")
    got <- design_barcodes(case$n, case$length, case$d, case$metric, seed = 3, balance = TRUE)
    expect_length(got, case$n)
    expect_gte(min_pairwise_distance(got, case$metric), case$d)
    spread <- count_spread(got)
    lab <- c(8, 12, 16, 24, 48, 96, 192, 288)
    expect_identical(names(spread), as.character(unique(c(lab[lab <= case$n], case$n))),
                     label = label)
    expect_lte(max(spread), case$spread, label = label)
  }
  # Without balance the same design is far from even.
  expect_gt(max(count_spread(design_barcodes(96, 8, 3, "hamming", seed = 3))), 4)
})

test_that("a given set is put in a balanced order, keeping its members", {
  set <- design_barcodes(96, 8, 3, "hamming", seed = 1)
  ordered <- design_barcodes(96, 8, 3, "hamming", candidates = set, balance = TRUE)
  expect_setequal(as.vector(ordered), as.vector(set))
  before <- count_spread(set)
  after <- count_spread(ordered)
  expect_gt(max(before[names(before) != "96"]), 4)
  expect_lte(max(after[names(after) != "96"]), 3)
  expect_identical(after[["96"]], before[["96"]])
})

test_that("two-colour designs light both channels at every position of every prefix", {
  cases <- list(
    list(n = 96, length = 8, metric = "seqlev"),
    list(n = 4, length = 10, metric = "hamming"),
    list(n = 24, length = 8, metric = "levenshtein", gc_range = c(0.6, 0.8)),
    list(n = 12, length = 6, metric = "hamming", start = c("GGCCGG", "CGCGCG")))
  for (case in cases) {
    label <- paste(case, collapse = " ")
    args <- case[setdiff(names(case), c("n", "length", "metric"))]
    got <- do.call(design_barcodes, c(list(case$n, case$length, 3, case$metric, seed = 5,
                                           balance = "two_colour"), args))
    expect_length(got, case$n)
    expect_true(two_colour_lit_everywhere(got, min(8, case$n)), label = label)
    report <- balance_report(got)
    expect_true(all(report$red & report$green), label = label)
    if (!is.null(case$start)) expect_identical(as.vector(got)[1:2], case$start)
    if (!is.null(case$gc_range)) expect_gte(min(barcode_checks(got)$gc_content), 0.6)
  }
  # Every candidate starts with G, dark in both channels.
  expect_error(design_barcodes(8, 4, 1, "hamming", candidates = c("GACT", "GTCA", "GCAT"),
                               gc_content = FALSE, balance = "two_colour"),
               paste("`balance = \"two_colour\"` cannot be met: the first 3 barcodes leave",
                     "position 1 without A or C and position 1 without A or T"), fixed = TRUE)
  expect_error(design_barcodes(8, 4, 1, balance = "yes"),
               "`balance` must be FALSE, TRUE or \"two_colour\"", fixed = TRUE)
})

test_that("balance_report gives each base's share per position and prefix", {
  set <- c(S1 = "ACGT", S2 = "AAGT", S3 = "CCGA", S4 = "TTTG")
  report <- balance_report(set, sizes = c(4, 2))
  expect_s3_class(report, "korvanix_balance_report")
  expect_identical(report$size, rep(c(2L, 4L), each = 4))
  expect_identical(report$position, rep(1:4, 2))
  expect_equal(report$A, c(1, 0.5, 0, 0, 0.5, 0.25, 0, 0.25))
  expect_equal(report$G, c(0, 0, 1, 0, 0, 0, 0.75, 0.25))
  expect_equal(report$spread, c(1, 0.5, 1, 1, 0.5, 0.5, 0.75, 0.5))
  expect_identical(report$red, c(TRUE, TRUE, FALSE, FALSE, TRUE, TRUE, FALSE, TRUE))
  expect_identical(report$green, c(TRUE, TRUE, FALSE, TRUE, TRUE, TRUE, TRUE, TRUE))
  printed <- capture.output(print(report))
  expect_identical(printed[1], paste("first 2: % of each base per position; widest spread",
                                     "100 points; two-colour dark at position 3, 4"))
  expect_identical(printed[3], "  A 100  50   0   0")
  expect_match(printed[7], "first 4: .* dark at position 3$")
  expect_identical(unique(balance_report(c("ACGT", "TGCA"))$size), 2L)
  pdf(NULL)
  on.exit(dev.off())
  expect_identical(plot(report), report)
  expect_error(balance_report(set, sizes = 5),
               "`sizes` must be whole numbers from 1 to the number of barcodes (4)", fixed = TRUE)
  expect_error(balance_report(c("ACGT", "ACG")), "`barcodes`", fixed = TRUE)
})
