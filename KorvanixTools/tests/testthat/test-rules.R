# One set of rules across the package: letters, lengths, barcode sets,
# defaults, names and types.

# Letters ---------------------------------------------------------------

test_that("lower-case letters read as upper-case everywhere, other letters as themselves", {
  bc <- c(a = "ACGTACGT", b = "TTGCAACC")
  cases <- list(
    # call, the same call in upper case
    list(quote(demultiplex("acgtacgt", bc, "seqlev")), quote(demultiplex("ACGTACGT", bc, "seqlev"))),
    list(quote(demultiplex("ACGTACGT", c(a = "acgtacgt", b = "ttgcaacc"), "levenshtein")),
         quote(demultiplex("ACGTACGT", bc, "levenshtein"))),
    list(quote(demultiplex("acgtacgt", bc, "phaseshift")),
         quote(demultiplex("ACGTACGT", bc, "phaseshift"))),
    list(quote(distances("acgt", "ACGT", "hamming")), quote(distances("ACGT", "ACGT", "hamming"))),
    list(quote(distances("acgn", c("ACGX", "ACGN"), "levenshtein")),
         quote(distances("ACGN", c("ACGX", "ACGN"), "levenshtein"))),
    list(quote(distance_matrix(c("acgt", "ttga"), metric = "phaseshift")),
         quote(distance_matrix(c("ACGT", "TTGA"), metric = "phaseshift"))),
    list(quote(set_distance(c("acgt", "ttga"), "ACGA", "seqlev")),
         quote(set_distance(c("ACGT", "TTGA"), "ACGA", "seqlev"))),
    list(quote(min_pairwise_distance(c("acgt", "ttga"), "hamming")),
         quote(min_pairwise_distance(c("ACGT", "TTGA"), "hamming"))),
    list(quote(is_insertable("ACGT", "acga", 2, "levenshtein")),
         quote(is_insertable("ACGT", "ACGA", 2, "levenshtein"))),
    list(quote(barcode_checks("acgtgc")), quote(barcode_checks("ACGTGC"))),
    list(quote(design_barcodes(3, 4, 2, candidates = c("acga", "tgct", "gact"))),
         quote(design_barcodes(3, 4, 2, candidates = c("ACGA", "TGCT", "GACT"))))
  )
  for (case in cases) {
    expect_silent(got <- eval(case[[1]]))
    expect_identical(got, eval(case[[2]]), label = deparse(case[[1]]))
  }
  # Lower and upper case are one barcode.
  expect_error(demultiplex("ACGT", c("ACGT", "acgt"), "seqlev"), "\"ACGT\" appears twice")
  # Other letters are themselves: U is not T.
  expect_identical(distances(c("ACGU", "ACGT"), "ACGT", "levenshtein"), c(1, 0))
  expect_identical(distances("ACGU", "acgu", "seqlev"), 0)
})

# Long texts ------------------------------------------------------------

test_that("texts of any length give the exact distance under the byte-wise metrics", {
  set.seed(31)
  long <- function(n, length) random_texts(n, length)
  cases <- expand.grid(metric = c("hamming", "levenshtein", "seqlev"),
                       costs = c("1,1", "2,3", "5,1"), stringsAsFactors = FALSE)
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    costs <- as.numeric(strsplit(case$costs, ",")[[1]])
    label <- paste(case, collapse = " ")
    a <- c(long(3, 30), "ACGT")
    b <- if (case$metric == "hamming") c(mutate(a[1:3], 0), "ACGA")[c(2, 3, 1, 4)]
         else c(mutate(long(2, 26), 3), "", "acgtt")
    if (case$metric == "hamming") substr(b[1:3], 5, 9) <- "GATTA"
    expected <- outer(seq_along(a), seq_along(b), Vectorize(function(i, j) {
      if (case$metric == "hamming" && nchar(a[i]) != nchar(b[j])) return(NA_real_)
      plain_distance(a[i], toupper(b[j]), case$metric, costs[1], costs[2])
    }))
    if (case$metric == "hamming") {
      expect_identical(distances(a, b, case$metric, costs[1], costs[2]), diag(expected),
                       label = label)
    } else {
      expect_identical(distance_matrix(a, b, case$metric, costs[1], costs[2]), expected,
                       label = label)
      expect_identical(distances(a, b, case$metric, costs[1], costs[2]), diag(expected),
                       label = label)
      expect_identical(t(distance_matrix(b, a, case$metric, costs[1], costs[2])), expected,
                       label = label)
    }
  }
  # The cases of the report: 0 before, 1 now, and no warning.
  expect_silent(d <- distances(strrep("A", 30), paste0(strrep("A", 29), "C"), "levenshtein"))
  expect_identical(d, 1)
  # Sequence-Levenshtein beyond the barcode's length (costs above 1).
  a <- c(strrep("A", 25), strrep("ACGT", 8))
  b <- c(strrep("C", 25), "CCC")
  expect_identical(distance_matrix(a, b, "seqlev", 5, 5),
                   outer(a, b, Vectorize(function(x, y) plain_distance(x, y, "seqlev", 5, 5))),
                   ignore_attr = TRUE)
})

test_that("the byte-wise path equals the packed one on texts both hold, costs that wrap included", {
  set.seed(32)
  for (metric in c("hamming", "levenshtein", "seqlev")) {
    for (costs in list(c(1, 1), c(2, 3), c(7, 1), c(0, 5), c(4294967295, 2147483648))) {
      m <- korvanix_metric(metric, costs[1], costs[2])
      a <- random_texts(12, 8, c("A", "C", "G", "T", "N"))
      b <- if (metric == "hamming") random_texts(9, 8) else c(random_texts(6, 5), random_texts(3, 12), "")
      packed <- KorvanixTools:::kt_distance_matrix(m, a, b)
      label <- paste(metric, costs[1], costs[2])
      expect_identical(KorvanixTools:::kt_distance_matrix_bytes(m, metric, costs[1], costs[2], a, b),
                       packed, label = label)
      expect_identical(KorvanixTools:::kt_distances_bytes(m, metric, costs[1], costs[2], a,
                                                          b[seq_along(a) %% length(b) + 1]),
                       KorvanixTools:::kt_distances(m, a, b[seq_along(a) %% length(b) + 1]),
                       label = label)
    }
  }
})

test_that("demultiplex takes long barcodes and reads, except under phaseshift", {
  set.seed(33)
  barcodes <- c(x = strrep("ACGT", 8), y = strrep("TGCA", 8))
  reads <- c(mutate(barcodes, 2), tolower(barcodes[2]))
  got <- demultiplex(reads, barcodes, "levenshtein")
  expected <- vapply(reads, function(r) min(plain_distance(barcodes[1], toupper(r), "levenshtein"),
                                            plain_distance(barcodes[2], toupper(r), "levenshtein")), 0)
  expect_identical(got$distance, unname(expected))
  expect_identical(got$sample, c("x", "y", "y"))
  expect_error(demultiplex(barcodes, barcodes, "phaseshift"),
               "`reads` element 1 .* 32 letters, more than the 21 .* the phaseshift metric")
})

# Barcode sets ----------------------------------------------------------

test_that("a design's start is a barcode set; unnamed barcodes give no sample column", {
  # The messages shared by demultiplex and demultiplex_fastq: test-fastq-rules.R.
  expect_error(design_barcodes(3, 4, 1, start = c("ACGT", "ACGT")), "`start`: \"ACGT\" appears twice")
  expect_named(demultiplex("ACGT", c("ACGT", "TTGA"), "seqlev"),
               c("barcode", "distance", "runner_up", "tied"))
})

# Ties ------------------------------------------------------------------

test_that("a tie goes to the earliest barcode, or with ambiguous = \"undetermined\" nowhere", {
  barcodes <- c(x = "ACGA", y = "ACGC", z = "TTTT")
  reads <- c(r1 = "ACGT", r2 = "TTTA", r3 = "GGGG")
  cases <- list(
    # arguments, barcode column, sample column, distance column (NA beyond the cap)
    list(list(), c("ACGA", "TTTT", "ACGA"), c("x", "z", "x"), c(1, 1, 3)),
    list(list(ambiguous = "first"), c("ACGA", "TTTT", "ACGA"), c("x", "z", "x"), c(1, 1, 3)),
    list(list(ambiguous = "undetermined"), c(NA, "TTTT", NA), c(NA, "z", NA), c(1, 1, 3)),
    list(list(ambiguous = "undetermined", runner_up = FALSE), c(NA, "TTTT", NA), c(NA, "z", NA),
         c(1, 1, 3)),
    list(list(ambiguous = "undetermined", max_distance = 0), rep(NA_character_, 3),
         rep(NA_character_, 3), rep(NA_real_, 3))
  )
  for (case in cases) {
    got <- do.call(demultiplex, c(list(reads, barcodes, "hamming"), case[[1]]))
    label <- deparse(case[[1]])
    expect_identical(got$barcode, case[[2]], label = label)
    expect_identical(got$sample, case[[3]], label = label)
    expect_identical(got$distance, case[[4]], label = label)
    expect_identical("tied" %in% names(got), !identical(case[[1]]$runner_up, FALSE), label = label)
  }
  expect_error(demultiplex(reads, barcodes, "hamming", ambiguous = "last"),
               "`ambiguous` must be \"first\" or \"undetermined\"")
})

# Names and types -------------------------------------------------------

test_that("named reads keep their names as a read column", {
  barcodes <- c(x = "ACGA", z = "TTTT")
  cases <- list(
    # reads, the read column (NULL: none)
    list(c(r1 = "ACGA", r2 = "TTTA"), c("r1", "r2")),
    list(c("ACGA", "TTTA"), NULL),
    list(character(), NULL)
  )
  for (case in cases) {
    got <- demultiplex(case[[1]], barcodes, "levenshtein")
    expect_identical(got$read, case[[2]])
    expect_identical(nrow(got), length(case[[1]]))
    if (!is.null(case[[2]])) expect_identical(names(got)[1], "read")
  }
})

test_that("distances warns when the longer length is not a multiple of the shorter", {
  cases <- list(
    # a, b, warns
    list(c("ACGT", "AGGT", "A"), c("ACGT", "AG"), TRUE),
    list(c("ACGT", "AGGT"), c("ACGT", "AG", "A"), TRUE),
    list(c("ACGT", "AGGT", "A", "C"), c("ACGT", "AG"), FALSE),
    list("ACGT", c("ACGT", "AG", "A"), FALSE),
    list(character(), c("ACGT", "AG"), FALSE)
  )
  for (case in cases) {
    if (case[[3]]) {
      expect_warning(d <- distances(case[[1]], case[[2]], "levenshtein"),
                     "longer object length is not a multiple of shorter object length")
    } else {
      expect_silent(d <- distances(case[[1]], case[[2]], "levenshtein"))
    }
    expect_length(d, if (length(case[[1]]) && length(case[[2]]))
      max(length(case[[1]]), length(case[[2]])) else 0)
  }
})

test_that("distance_matrix with the metric in `b` says so", {
  x <- c("ACGT", "AGGT")
  for (b in list("hamming", "seqlev", korvanix_metric("levenshtein"))) {
    expect_error(distance_matrix(x, b), "`b` is .*, which looks like a metric name, and `metric` is missing")
  }
  # A text that merely spells a metric is measured when the metric is named.
  expect_identical(distance_matrix(x, "seqlev", "levenshtein"), matrix(c(6, 6), 2))
})

test_that("DNAStringSet input is taken everywhere texts are, names included", {
  skip_if_not_installed("Biostrings")
  dna <- Biostrings::DNAStringSet
  reads <- c(r1 = "ACGTAA", r2 = "TTGCAA")
  barcodes <- c(s1 = "ACGTAC", s2 = "TTGCAA")
  expect_identical(demultiplex(dna(reads), dna(barcodes), "seqlev"),
                   demultiplex(reads, barcodes, "seqlev"))
  expect_identical(distance_matrix(dna(reads), dna(barcodes), "levenshtein"),
                   distance_matrix(reads, barcodes, "levenshtein"))
  expect_identical(set_distance(dna(barcodes), dna(reads), "hamming"),
                   set_distance(barcodes, reads, "hamming"))
  expect_identical(min_pairwise_distance(dna(barcodes), "seqlev"),
                   min_pairwise_distance(barcodes, "seqlev"))
  expect_identical(is_insertable(dna(barcodes), dna(reads), 1, "seqlev"),
                   is_insertable(barcodes, reads, 1, "seqlev"))
  expect_identical(barcode_checks(dna(barcodes)), barcode_checks(barcodes))
  expect_identical(design_barcodes(2, 6, 1, start = dna(barcodes[1]), seed = 1),
                   design_barcodes(2, 6, 1, start = barcodes[1], seed = 1))
})
