test_that("hamming distance comes back as a double", {
  expect_identical(distance("ACGT", "AGGT", "hamming"), 1)
})
