# distance() and the registered routine called by name must behave alike.
by_call <- function(sequence1, sequence2, metric, cost_sub = 1, cost_indel = 1) {
  .Call("_Korvanix_distance", sequence1, sequence2, metric, cost_sub, cost_indel,
        PACKAGE = "Korvanix")
}
entry_points <- list(distance = distance, .Call = by_call)

catch_error <- function(expr) tryCatch({ expr; NULL }, error = function(e) e)

test_that("the distance arrives as one double, up to 4294967295", {
  cases <- list(
    list("ACGT", "AGGT", "hamming", 1, 1, 1),
    list("ACGT", "AGGT", "hamming", 3, 1, 3),
    list("ACGT", "AGGT", "hamming", 1, 7, 1),    # cost_indel: no effect on hamming
    list("ACGT", "ACGT", "hamming", 5, 5, 0),
    list("ACGT", "AC", "hamming", 1, 1, 0),
    list("ACGZ", "AAAA", "hamming", 1, 1, 0),    # foreign letter: all codes 0
    list(NA_character_, "AA", "hamming", 1, 1, 1),  # NA arrives as the text "NA"
    list("ACGT", "ACGA", "hamming", 4294967295, 1, 4294967295),
    list("ACGT", "AGGA", "hamming", 4294967295, 1, 4294967294),
    list("ACGT", "AGGA", "hamming", 2147483648, 1, 0)
  )
  for (f in names(entry_points)) {
    for (case in cases) {
      result <- do.call(entry_points[[f]], case[1:5])
      expect_identical(result, case[[6]], label = paste(f, deparse(case[1:5])))
    }
  }
  expect_identical(distance("ACGT", "AGGT", "hamming"), 1)  # default costs
})

test_that("costs are truncated toward zero and reduced modulo 2^32", {
  # One mismatch under hamming reads the converted cost_sub back.
  cases <- list(
    list(2.9, 2), list(-2.9, 4294967294), list(0.99, 0), list(-0.5, 0),
    list(TRUE, 1), list(FALSE, 0), list(7L, 7L), list(-1, 4294967295), list(-1L, 4294967295),
    list(4294967295, 4294967295), list(2^32, 0), list(2^32 + 5, 5), list(-2^32, 0),
    list(1e20, 1661992960), list(-1e20, 2^32 - 1661992960),
    list(NA, 0), list(NA_integer_, 0), list(NA_real_, 0), list(NaN, 0),
    list(Inf, 0), list(-Inf, 0), list(.Machine$double.xmax, 0),
    list(as.raw(3), 3), list(complex(real = 4, imaginary = 0), 4)
  )
  for (f in names(entry_points)) {
    for (case in cases) {
      expect_identical(entry_points[[f]]("A", "C", "hamming", case[[1]], 1),
                       as.double(case[[2]]), label = paste(f, deparse(case[[1]])))
    }
  }
  # cost_indel goes through the same conversion without complaint.
  for (cost in list(-1, NA, NaN, Inf, 1e20, TRUE, as.raw(1)))
    expect_identical(distance("A", "C", "hamming", 1, cost), 1)
})

test_that("every message names the argument's type and length", {
  cases <- list(
    list(list("ACGT", "AGGT", c("hamming", "hamming"), 1, 1),
         "Expecting a single string value: [type=character; extent=2].", "Rcpp::not_compatible"),
    list(list("ACGT", "AGGT", character(0), 1, 1),
         "Expecting a single string value: [type=character; extent=0].", "Rcpp::not_compatible"),
    list(list("ACGT", 1, "hamming", 1, 1),
         "Expecting a single string value: [type=double; extent=1].", "Rcpp::not_compatible"),
    list(list(NULL, "AGGT", "hamming", 1, 1),
         "Expecting a single string value: [type=NULL; extent=0].", "Rcpp::not_compatible"),
    list(list(factor("ACGT"), "AGGT", "hamming", 1, 1),
         "Expecting a single string value: [type=integer; extent=1].", "Rcpp::not_compatible"),
    list(list("ACGT", "AGGT", list("hamming"), 1, 1),
         "Expecting a single string value: [type=list; extent=1].", "Rcpp::not_compatible"),
    list(list("ACGT", "AGGT", "hamming", 1, NULL),
         "Expecting a single value: [extent=0].", "Rcpp::not_compatible"),
    list(list("ACGT", "AGGT", "hamming", c(1, 2, 3), 1),
         "Expecting a single value: [extent=3].", "Rcpp::not_compatible"),
    list(list("ACGT", "AGGT", "hamming", 1, "1"),
         "Not compatible with requested type: [type=character; target=double].",
         "Rcpp::not_compatible"),
    list(list("ACGT", "AGGT", "hamming", list(1), 1),
         "Not compatible with requested type: [type=list; target=double].",
         "Rcpp::not_compatible"),
    list(list("ACGT", "AGGT", "hamming", globalenv(), 1),
         "Not compatible with requested type: [type=environment; target=double].",
         "Rcpp::not_compatible"),
    list(list("ACGT", "AGGT", "Hamming", 1, 1),
         "Unrecognized distance metric given.", "Rcpp::exception"),
    list(list("ACGT", "AGGT", " hamming", 1, 1),
         "Unrecognized distance metric given.", "Rcpp::exception"),
    list(list("ACGT", "AGGT", "", 1, 1),
         "Unrecognized distance metric given.", "Rcpp::exception"),
    list(list("ACGT", "AGGT", NA_character_, 1, 1),
         "Unrecognized distance metric given.", "Rcpp::exception")
  )
  for (f in names(entry_points)) {
    for (case in cases) {
      label <- paste(f, deparse(case[[1]]))
      e <- catch_error(do.call(entry_points[[f]], case[[1]]))
      expect_identical(conditionMessage(e), case[[2]], label = label)
      expect_identical(class(e), c(case[[3]], "C++Error", "error", "condition"), label = label)
      expect_identical(names(unclass(e)), c("message", "call", "cppstack"), label = label)
      expect_true(is.null(e$call) || is.call(e$call), label = label)
      expect_true(is.null(e$cppstack) || inherits(e$cppstack, "Rcpp_stack_trace"), label = label)
    }
  }
  # A failed conversion records no native stack trace.
  expect_null(catch_error(distance("ACGT", "AGGT", "hamming", 1, "1"))$cppstack)
})

test_that("the last wrong argument's error wins", {
  bad_text <- c("a", "b")
  bad_cost <- NULL
  cases <- list(
    list(list(bad_text, "AGGT", "hamming", 1, bad_cost), "Expecting a single value: [extent=0]."),
    list(list(bad_text, bad_text, bad_text, "x", bad_cost), "Expecting a single value: [extent=0]."),
    list(list(bad_text, bad_text, bad_text, "x", 1),
         "Not compatible with requested type: [type=character; target=double]."),
    list(list(bad_text, 1, "hamming", 1, 1),
         "Expecting a single string value: [type=double; extent=1]."),
    list(list(bad_text, "AGGT", 1L, 1, 1),
         "Expecting a single string value: [type=integer; extent=1]."),
    # Every conversion comes before the metric's name is looked at.
    list(list(bad_text, "AGGT", "nope", 1, 1),
         "Expecting a single string value: [type=character; extent=2]."),
    list(list("ACGT", "AGGT", "nope", 1, bad_cost), "Expecting a single value: [extent=0].")
  )
  for (f in names(entry_points)) {
    for (case in cases) {
      expect_identical(conditionMessage(catch_error(do.call(entry_points[[f]], case[[1]]))),
                       case[[2]], label = paste(f, deparse(case[[1]])))
    }
  }
})

test_that("an error leaves nothing behind", {
  expect_error(distance("ACGT", "AGGT", "nope"), "Unrecognized distance metric given.",
               fixed = TRUE)
  expect_identical(distance("ACGT", "AGGT", "hamming"), 1)
  # R's error is an ordinary one: try() and stop()'s handlers see it.
  res <- try(by_call("ACGT", "AGGT", "nope"), silent = TRUE)
  expect_s3_class(res, "try-error")
  expect_identical(conditionMessage(attr(res, "condition")), "Unrecognized distance metric given.")
})

test_that("the routine opens the random-number scope and draws nothing", {
  had_seed <- exists(".Random.seed", envir = globalenv())
  if (had_seed) saved <- get(".Random.seed", envir = globalenv())
  on.exit(if (had_seed) assign(".Random.seed", saved, envir = globalenv()))
  set.seed(42)
  seed <- get(".Random.seed", envir = globalenv())
  distance("ACGT", "AGGT", "hamming")
  catch_error(distance("ACGT", "AGGT", "nope"))
  expect_identical(get(".Random.seed", envir = globalenv()), seed)
  # Without a seed, entering the scope creates one, as R's own generator does.
  rm(".Random.seed", envir = globalenv())
  distance("ACGT", "AGGT", "hamming")
  expect_true(exists(".Random.seed", envir = globalenv()))
})

test_that("the other metrics are reached by name", {
  # Until a metric is built its name raises an error that says so; no metric
  # may hand back a made-up value.
  cases <- list(
    list("ACGT", "ACG", "levenshtein", 2, 3, 3),
    list("ACGTTT", "ACGT", "seqlev", 1, 1, 0),
    list("ACGT", "TACG", "phaseshift", 1, 1, 1)
  )
  for (case in cases) {
    e <- catch_error(result <- do.call(distance, case[1:5]))
    if (is.null(e)) {
      expect_identical(result, case[[6]], label = case[[3]])
    } else {
      expect_match(conditionMessage(e), "not yet available", label = case[[3]])
    }
  }
})
