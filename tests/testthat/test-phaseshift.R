test_that("phaseshift distances come back as doubles", {
  cases <- list(
    list("ACGT", "CGTA", 1, 1, 1),
    list("ACGT", "TGCA", 1, 1, 3),
    list("ACGTAC", "GTACGT", 1, 3, 6),
    list("ACGTAC", "GTACGT", 3, 1, 2),
    list("acgt", "AAAA", 1, 1, 0),  # foreign letters read as A
    list("", "", 1, 1, 0),
    list("AG", "AT", 2147483648, 4294967295, 0)  # the start bound wraps to 0
  )
  for (case in cases) {
    expect_identical(
      distance(case[[1]], case[[2]], "phaseshift", case[[3]], case[[4]]), case[[5]],
      info = paste(case[[1]], case[[2]])
    )
  }
})

test_that("the phaseshift length error arrives as an R error", {
  expect_error(distance("ACGT", "ACG", "phaseshift"),
               "Lengths of both sequences need to be equal.", fixed = TRUE)
})

test_that("long texts stay cheap", {
  tail <- strrep("A", 9999)
  expect_identical(distance(paste0("C", tail), paste0("A", tail), "phaseshift", 5, 1), 1)
  set.seed(1)
  x <- paste(sample(c("A", "C", "G", "T"), 1e4, TRUE), collapse = "")
  y <- paste(sample(c("A", "C", "G", "T"), 1e4, TRUE), collapse = "")
  expect_lte(distance(x, y, "phaseshift"), 22)
  # Past the stored codes every position reads as A: a pair of 10^6 letters
  # measures as its first 10^4.
  x <- paste(sample(c("A", "C", "G", "T"), 1e6, TRUE), collapse = "")
  y <- paste0(substring(x, 4), "GGG")
  expect_identical(distance(x, y, "phaseshift", 5, 1),
                   distance(substr(x, 1, 1e4), substr(y, 1, 1e4), "phaseshift", 5, 1))
})
