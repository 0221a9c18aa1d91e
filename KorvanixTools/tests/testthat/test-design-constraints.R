# The constraints labs put on design candidates, against a plain R reading
# of each rule.

revcomp <- function(x) {
  chartr("ACGT", "TGCA", vapply(strsplit(x, ""), function(b) paste(rev(b), collapse = ""), ""))
}

# Whether each barcode keeps the rules, read as a person would: GC share in
# range, no run of one base longer than `run` and no avoided site (either
# strand) anywhere a barcode base is, the context around it included.
keeps_rules <- function(barcodes, gc = NULL, run = NULL, avoid = character(),
                        left = "", right = "") {
  vapply(barcodes, function(b) {
    letters <- strsplit(b, "")[[1]]
    share <- mean(letters %in% c("G", "C"))
    if (!is.null(gc) && (share < gc[1] - 1e-12 || share > gc[2] + 1e-12)) return(FALSE)
    joined <- paste0(left, b, right)
    first <- nchar(left) + 1
    last <- nchar(left) + nchar(b)
    if (!is.null(run)) {
      r <- rle(strsplit(joined, "")[[1]])
      ends <- cumsum(r$lengths)
      starts <- ends - r$lengths + 1
      long <- r$lengths > run & r$values %in% c("A", "C", "G", "T") & ends >= first &
        starts <= last
      if (any(long)) return(FALSE)
    }
    for (site in unique(c(avoid, revcomp(avoid)))) {
      at <- gregexpr(paste0("(?=", site, ")"), joined, perl = TRUE)[[1]]
      at <- at[at > 0]
      if (any(at <= last & at + nchar(site) - 1 >= first)) return(FALSE)
    }
    TRUE
  }, TRUE, USE.NAMES = FALSE)
}

plain_greedy_hamming <- function(candidates, required) {
  set <- character()
  for (candidate in candidates)
    if (is_insertable(set, candidate, required, "hamming")) set <- c(set, candidate)
  set
}

test_that("each constraint keeps exactly the candidates that keep its rule, across the joins", {
  set.seed(21)
  candidates <- random_texts(3000, 7)
  # Each row: the design's arguments and the same rule for keeps_rules().
  # Self-complementarity is off throughout (7 bases never are).
  cases <- list(
    list(args = list(gc_range = c(0.25, 0.5), no_triplets = FALSE), gc = c(0.25, 0.5)),
    list(args = list(gc_range = c(3, 3) / 7, no_triplets = FALSE), gc = c(3, 3) / 7),
    list(args = list(gc_content = FALSE, max_homopolymer = 1), run = 1),
    list(args = list(gc_content = FALSE, max_homopolymer = 3), run = 3),
    list(args = list(gc_content = FALSE, no_triplets = FALSE, avoid = c("GAATTC", "ACG")),
         avoid = c("GAATTC", "ACG")),
    list(args = list(gc_content = FALSE, context = c(left = "CCTTA", right = "GGGA"),
                     avoid = c("TAC", "GAGG")),
         run = 2, avoid = c("TAC", "GAGG"), left = "CCTTA", right = "GGGA"),
    list(args = list(context = c(right = "TTT", left = "ggaa"), max_homopolymer = 2,
                     avoid = "aac"),
         gc = c(0.4, 0.6), run = 2, avoid = "AAC", left = "GGAA", right = "TTT"),
    list(args = list(context = c("ACGTA", "NNNA"), max_homopolymer = 1, gc_content = FALSE),
         run = 1, left = "ACGTA", right = "NNNA"))
  for (case in cases) {
    label <- deparse(case$args)
    # More asked for than there are candidates: the set is every one kept.
    got <- suppressWarnings(do.call(design_barcodes, c(
      list(4000, 7, 2, "hamming", candidates = candidates, no_self_complementary = FALSE),
      case$args)))
    keep <- keeps_rules(candidates, case$gc, case$run, toupper(c(case$avoid, character())),
                        if (is.null(case$left)) "" else case$left,
                        if (is.null(case$right)) "" else case$right)
    expect_gt(sum(keep), 100, label = label)  # the rule leaves candidates to choose from
    expect_lt(sum(keep), 3000, label = label)  # and it bites
    expect_identical(attr(got, "passed_checks"), as.numeric(sum(keep)), label = label)
    expect_identical(as.vector(got), plain_greedy_hamming(candidates[keep], 2), label = label)
  }
})

test_that("a designed set keeps the constraints and its distance", {
  for (metric in c("seqlev", "levenshtein", "hamming")) {
    got <- design_barcodes(48, 9, 3, metric, gc_range = c(0.3, 0.7), max_homopolymer = 2,
                           avoid = c("GATC", "CCGG"), context = c(left = "AGATC", right = "TCTT"),
                           seed = 4)
    expect_length(got, 48)
    expect_true(all(keeps_rules(got, c(0.3, 0.7), 2, c("GATC", "CCGG"), "AGATC", "TCTT")))
    expect_gte(min_pairwise_distance(got, metric), 3)
  }
})

test_that("the old flags are their newer arguments' shorthand, and disagreement is an error", {
  set.seed(8)
  candidates <- random_texts(600, 8)
  same <- function(...) as.vector(design_barcodes(100, 8, 2, "hamming", candidates = candidates,
                                                  ...))
  expect_identical(same(), same(gc_range = c(0.4, 0.6), max_homopolymer = 2))
  expect_identical(same(gc_content = TRUE, gc_range = c(0.4, 0.6),
                        no_triplets = TRUE, max_homopolymer = 2), same())
  expect_identical(same(gc_content = FALSE, no_triplets = FALSE),
                   same(gc_range = c(0, 1), max_homopolymer = Inf))
  # The newer argument rules over an old flag left at its default.
  expect_identical(same(gc_range = c(0, 1), max_homopolymer = Inf),
                   same(gc_content = FALSE, no_triplets = FALSE, gc_range = NULL))
  for (case in list(
    list(args = list(gc_content = FALSE, gc_range = c(0.4, 0.6)), error = "`gc_content = FALSE` disagrees with `gc_range"),
    list(args = list(gc_content = TRUE, gc_range = c(0.3, 0.6)), error = "`gc_content = TRUE` disagrees"),
    list(args = list(no_triplets = TRUE, max_homopolymer = 3), error = "`no_triplets = TRUE` disagrees with `max_homopolymer = 3`"),
    list(args = list(no_triplets = FALSE, max_homopolymer = 2), error = "`no_triplets = FALSE` disagrees")))
    expect_error(do.call(design_barcodes, c(list(10, 8, 3), case$args)), case$error,
                 fixed = TRUE)
})

test_that("bad constraint arguments are errors that name them", {
  for (case in list(
    list(args = list(gc_range = 0.5), error = "`gc_range` must be NULL or two shares"),
    list(args = list(gc_range = c(0.6, 0.4)), error = "`gc_range` must be"),
    list(args = list(gc_range = c(-0.1, 0.4)), error = "`gc_range` must be"),
    list(args = list(max_homopolymer = 0), error = "`max_homopolymer` must be"),
    list(args = list(max_homopolymer = 2.5), error = "`max_homopolymer` must be"),
    list(args = list(max_homopolymer = c(2, 3)), error = "`max_homopolymer` must be"),
    list(args = list(avoid = c("GATC", "")), error = "`avoid` element 2"),
    list(args = list(avoid = "GANTC"), error = "`avoid` element 1 (\"GANTC\")"),
    list(args = list(avoid = 3), error = "`avoid` must be a character vector"),
    list(args = list(context = "ACGT"), error = "`context` must be two texts"),
    list(args = list(context = c(left = "A", other = "C")), error = "`context` must be two texts"),
    list(args = list(context = c(left = "AXA", right = "")), error = "`context` element 1 (\"AXA\")"),
    list(args = list(context = list(left = "A", right = "C")), error = "`context` must be two texts")))
    expect_error(do.call(design_barcodes, c(list(10, 8, 3), case$args)), case$error,
                 fixed = TRUE)
})
