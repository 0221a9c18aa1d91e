# The decoding certificate against a plain reference, its planted failures,
# and design_barcodes(certify = ).

# Every text over ACGT of `length` letters.
texts_of_length <- function(length) {
  if (length == 0) return("")
  grid <- expand.grid(rep(list(c("A", "C", "G", "T")), length), stringsAsFactors = FALSE)
  do.call(paste0, grid)
}

# The certificate by brute force, independent of the native enumeration:
# every text that some edits within `errors` make from a barcode (by
# utils::adist; under seqlev the first `window` bases of a read whose
# beginning is within `errors` edits), decided by distances() to all barcodes.
reference_certificate <- function(barcodes, metric, errors, window = NULL) {
  L <- nchar(barcodes[1])
  rows <- lapply(seq_along(barcodes), function(i) {
    b <- barcodes[i]
    reads <- switch(metric,
      hamming = {
        all <- texts_of_length(L)
        all[adist(all, b, costs = list(ins = 99, del = 99, sub = 1)) <= errors]
      },
      levenshtein = {
        all <- unlist(lapply(max(0, L - errors):(L + errors), texts_of_length))
        all[adist(all, b) <= errors]
      },
      seqlev = {
        all <- texts_of_length(window)
        near <- Reduce(`|`, lapply(max(0, L - errors):(L + errors), function(j)
          adist(substr(all, 1, j), b) <= errors))
        all[near]
      })
    d <- matrix(distances(rep(reads, each = length(barcodes)), barcodes, metric),
                nrow = length(barcodes))
    nearest <- apply(d, 2, which.min)
    best <- apply(d, 2, min)
    tied <- colSums(d == rep(best, each = nrow(d))) > 1
    data.frame(barcode = b, reads_checked = length(reads), decoded_elsewhere = sum(nearest != i),
               tied = sum(tied), failing = sum(nearest != i | tied), stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}

test_that("the certificate agrees with the brute-force reference on tiny sets", {
  set.seed(11)
  for (case in list(list(metric = "hamming", errors = 1, n = 5),
                    list(metric = "hamming", errors = 2, n = 4),
                    list(metric = "levenshtein", errors = 1, n = 5),
                    list(metric = "seqlev", errors = 1, n = 5),
                    list(metric = "seqlev", errors = 2, n = 3))) {
    barcodes <- unique(random_texts(case$n, 4))
    got <- check_decoding(barcodes, case$metric, case$errors)
    expected <- reference_certificate(barcodes, case$metric, case$errors, attr(got, "window"))
    label <- paste(case$metric, case$errors, paste(barcodes, collapse = " "))
    columns <- c("barcode", "reads_checked", "decoded_elsewhere", "tied")
    expect_equal(as.data.frame(got)[columns], expected[columns], ignore_attr = TRUE, label = label)
    expect_identical(attr(got, "decodes"), sum(expected$failing) == 0)
    expect_identical(nrow(attr(got, "failures")), as.integer(min(1000, sum(expected$failing))))
  }
})

test_that("planted collisions fail and a well-spaced set passes", {
  # Two barcodes at distance 2 under one error: the read halfway between them ties.
  for (metric in c("hamming", "levenshtein", "seqlev", "phaseshift")) {
    got <- check_decoding(c("ACGTACGT", "ACGTACCA", "TTTTGGGG"), metric, errors = 1)
    expect_false(attr(got, "decodes"), label = metric)
    expect_gt(sum(got$decoded_elsewhere[1:2] + got$tied[1:2]), 0, label = metric)
    expect_identical(attr(got, "pairs")[1, ], data.frame(first = 1L, second = 2L),
                     ignore_attr = TRUE, label = metric)
    f <- attr(got, "failures")
    expect_true(all(f$barcode %in% c("ACGTACGT", "ACGTACCA")), label = metric)
    expect_identical(names(f), c("read", "barcode", "decoded_to", "distance"))
  }
  # A phaseshift neighbour: the barcode slid by one base.
  shifted <- check_decoding(c("ACGTTGCA", "CGTTGCAG"), "phaseshift", errors = 1)
  expect_false(attr(shifted, "decodes"))
  # A Hamming set at distance 3 corrects one error.
  set <- design_barcodes(40, 8, 3, "hamming")
  got <- check_decoding(set, "hamming", errors = 1, threads = 3)
  expect_true(attr(got, "decodes"))
  expect_identical(got$reads_checked, rep(1 + 8 * 3, 40))
  expect_identical(nrow(attr(got, "failures")), 0L)
  expect_identical(nrow(attr(got, "pairs")), 0L)
  expect_false(attr(check_decoding(set, "hamming", errors = 2), "decodes"))
})

test_that("Sequence-Levenshtein reads go on for 2k bases after a barcode that lost k", {
  # GGAGA lost its last two bases, and CGCT follows: the read ties with
  # ACGCT at distance 2 (and stays with GGAGA, the earlier). With only two
  # following bases (GGACG) the read would be GGAGA's alone at distance 1
  # and the failure would go unseen.
  set <- c("GGAGA", "ACGCT", "TTTAA")
  got <- check_decoding(set, "seqlev", errors = 2)
  expect_identical(attr(got, "window"), 7)
  f <- attr(got, "failures")
  expect_identical(f[f$read == "GGACGCT" & f$barcode == "GGAGA", c("barcode", "decoded_to", "distance")],
                   data.frame(barcode = "GGAGA", decoded_to = "GGAGA", distance = 2),
                   ignore_attr = TRUE)
  short <- demultiplex("GGACG", set, "seqlev")
  expect_identical(c(short$barcode, short$tied), c("GGAGA", "FALSE"))
  # The window follows the costs: substitutions dearer than two indels.
  expect_identical(attr(check_decoding(set, "seqlev", 1, cost_sub = 3), "window"), 7)
  expect_true(is.na(attr(check_decoding(set, "levenshtein", 1), "window")))
})

test_that("a known context replaces the enumerated continuations", {
  set <- c("GGAGA", "ACGCT", "TTTAA")
  failing <- check_decoding(set, "seqlev", errors = 2, context = "CGCTTT")
  f <- attr(failing, "failures")
  expect_true("GGACGCT" %in% f$read[f$barcode == "GGAGA"])
  other <- check_decoding(set, "seqlev", errors = 2, context = "AAAAAA")
  f <- attr(other, "failures")
  expect_false("GGACGCT" %in% f$read[f$barcode == "GGAGA"])
  expect_true(all(grepl("A+$", f$read[f$barcode == "GGAGA"])))
  expect_true(all(other$reads_checked < check_decoding(set, "seqlev", errors = 2)$reads_checked))
  # A context shorter than the window is followed by every continuation.
  part <- check_decoding(set, "seqlev", errors = 2, context = "C")
  expect_true("GGACGCT" %in% attr(part, "failures")$read)
})

test_that("any number of threads gives the same certificate", {
  set <- design_barcodes(30, 8, 3, "seqlev")
  one <- check_decoding(set, "seqlev", errors = 2)
  expect_identical(check_decoding(set, "seqlev", errors = 2, threads = 4), one)
})

test_that("check_decoding names the argument at fault", {
  set <- c("ACGT", "TTGG")
  for (case in list(list(args = list(errors = -1), message = "`errors` must be one whole number from 0 to 4"),
                    list(args = list(errors = 1.5), message = "`errors`"),
                    list(args = list(errors = 5), message = "`errors`"),
                    list(args = list(barcodes = "ACGT"), message = "`barcodes` needs at least 2"),
                    list(args = list(barcodes = c("ACGT", "ACG")), message = "`barcodes` element 2 has 3 letters"),
                    list(args = list(metric = "hamming", context = "AC"), message = "`context` applies to the \"seqlev\" metric only"),
                    list(args = list(context = c("A", "C")), message = "`context` must be NULL or one text"),
                    list(args = list(threads = 0), message = "`threads`"),
                    list(args = list(cost_sub = 4e9), message = "wrap"))) {
    args <- utils::modifyList(list(barcodes = set, metric = "seqlev"), case$args)
    expect_error(do.call(check_decoding, args), case$message, fixed = TRUE)
  }
})

test_that("design_barcodes(certify = k) keeps only members that decode", {
  for (case in list(list(metric = "seqlev", length = 6, d = 3, k = 1),
                    list(metric = "seqlev", length = 7, d = 4, k = 2),
                    list(metric = "levenshtein", length = 6, d = 3, k = 1))) {
    plain <- suppressWarnings(design_barcodes(30, case$length, case$d, case$metric, seed = 7))
    got <- suppressWarnings(design_barcodes(30, case$length, case$d, case$metric,
                                            certify = case$k, seed = 7))
    label <- paste(case, collapse = " ")
    expect_true(attr(check_decoding(got, case$metric, case$k), "decodes"), label = label)
    expect_gte(min_pairwise_distance(got, case$metric), case$d)
    # The survivors keep their order; the dropped are the rest of the plain set.
    expect_identical(sort(c(as.vector(got), attr(got, "dropped"))), sort(as.vector(plain)))
    expect_identical(as.vector(got), as.vector(plain)[as.vector(plain) %in% got])
    expect_identical(attr(got, "exhausted"), length(got) < 30)
  }
  expect_warning(design_barcodes(30, 7, 4, "seqlev", certify = 2),
                 "dropped as they failed check_decoding\\(\\) at 2 errors")
  expect_error(design_barcodes(3, 6, 3, certify = "1"), "`certify` must be NULL or one whole")
})
