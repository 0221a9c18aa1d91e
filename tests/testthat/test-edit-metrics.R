test_that("levenshtein and seqlev reach R through distance() as doubles", {
  cases <- data.frame(
    a      = c("ACGT", "ACGT", "GATTACA", "AAAA", "ACGTTT", "CACGT", "", "AA"),
    b      = c("ACG",  "AGGT", "GCATGCT", "TTTT", "ACGT",   "ACGT",  "ACGT", ""),
    sub    = c(1,      2,      1,         3,      1,        1,       2,    1),
    indel  = c(1,      1,      1,         1,      1,        1,       3,    2147483648),
    lev    = c(1,      2,      4,         8,      2,        1,       12,   0),
    seqlev = c(0,      2,      3,         4,      0,        1,       0,    0),
    stringsAsFactors = FALSE)
  for (k in seq_len(nrow(cases))) {
    with(cases[k, ], {
      expect_identical(distance(a, b, "levenshtein", sub, indel), lev, info = paste(a, b))
      expect_identical(distance(a, b, "seqlev", sub, indel), seqlev, info = paste(a, b))
    })
  }
})

test_that("edit distances keep the unsigned 32-bit wrap-around", {
  expect_identical(distance("", "ACGT", "levenshtein", 1, 4294967295), 4294967292)
  expect_identical(distance("AC", "GT", "seqlev", 4294967295, 4294967295), 4294967292)
})
