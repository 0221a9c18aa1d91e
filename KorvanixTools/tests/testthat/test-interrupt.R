# Ctrl-C from R during the long calls: each stops as an R interrupt, and R
# goes on working.

long_reads <- function() {
  set.seed(42)
  barcodes <- random_texts(5000, 40)
  list(barcodes = barcodes, reads = rep(barcodes, 20))
}

expect_r_still_works <- function() {
  invisible(gc())
  expect_identical(demultiplex(c("GT", "GA"), c("AC", "GT"), "hamming", threads = 2)$barcode,
                   c("GT", "GT"))
}

test_that("Ctrl-C stops demultiplex on one thread and on several", {
  skip_on_os("windows")
  skip_on_cran()
  run <- long_reads()
  for (threads in c(1, 4)) {
    expect_true(interrupted_by_ctrl_c(
      demultiplex(run$reads, run$barcodes, "levenshtein", threads = threads)),
      label = paste(threads, "threads"))
    expect_r_still_works()
  }
})

test_that("Ctrl-C stops design_barcodes, its progress bar included", {
  skip_on_os("windows")
  skip_on_cran()
  expect_true(interrupted_by_ctrl_c(
    design_barcodes(1e5, 12, 3, "seqlev", progress = TRUE)))
  expect_r_still_works()
  expect_length(design_barcodes(5, 6, 2, progress = TRUE), 5)
})
