# Every kind of R value in every argument of distance(): each gives its
# distance or an R error with the message below, never a crash, and the
# session keeps working afterwards.

outcome <- function(expr) tryCatch(expr, error = function(e) conditionMessage(e))

text_error <- function(type, extent) {
  sprintf("Expecting a single string value: [type=%s; extent=%s].", type, extent)
}

# Values that are no single string, with R's name of their type and their
# length. seq_len(2^31) is a compact vector of 2^31 elements, so no memory is
# needed for it; as.character() of it is a deferred one.
not_a_string <- list(
  list(value = NULL, type = "NULL", extent = 0),
  list(value = NA, type = "logical", extent = 1),
  list(value = NA_integer_, type = "integer", extent = 1),
  list(value = NA_real_, type = "double", extent = 1),
  list(value = NA_complex_, type = "complex", extent = 1),
  list(value = character(0), type = "character", extent = 0),
  list(value = c("ACGT", "ACGT"), type = "character", extent = 2),
  list(value = seq_len(2^31), type = "double", extent = "2147483648"),
  list(value = as.character(seq_len(2^31)), type = "character", extent = "2147483648"),
  list(value = list("ACGT"), type = "list", extent = 1),
  list(value = function(x) x, type = "closure", extent = 1),
  list(value = sum, type = "builtin", extent = 1),
  list(value = new.env(), type = "environment", extent = 0),
  list(value = factor("ACGT"), type = "integer", extent = 1),
  list(value = as.raw(65), type = "raw", extent = 1),
  list(value = 1 + 2i, type = "complex", extent = 1),
  list(value = methods::getClass("numeric"), type = "S4", extent = 1),
  list(value = quote(f(x)), type = "language", extent = 2)
)

test_that("every argument that must be one string rejects everything else", {
  for (case in not_a_string) {
    expected <- text_error(case$type, case$extent)
    info <- paste(case$type, case$extent)
    expect_identical(outcome(distance(case$value, "ACGT", "hamming")), expected, info = info)
    expect_identical(outcome(distance("ACGT", case$value, "hamming")), expected, info = info)
    expect_identical(outcome(distance("ACGT", "ACGT", case$value)), expected, info = info)
  }
})

test_that("a cost must be one value of a type that has a double", {
  one_binding <- new.env()
  assign("x", 1, envir = one_binding)
  cases <- list(
    list(value = numeric(0), message = "Expecting a single value: [extent=0]."),
    list(value = c(1, 2), message = "Expecting a single value: [extent=2]."),
    list(value = seq_len(2^31), message = "Expecting a single value: [extent=2147483648]."),
    list(value = list(), message = "Expecting a single value: [extent=0]."),
    list(value = new.env(), message = "Expecting a single value: [extent=0]."),
    list(value = quote(f(x)), message = "Expecting a single value: [extent=2]."),
    list(value = NA_character_, type = "character"),
    list(value = function(x) x, type = "closure"),
    list(value = sum, type = "builtin"),
    list(value = one_binding, type = "environment"),
    list(value = methods::getClass("numeric"), type = "S4"),
    list(value = quote(x), type = "symbol"),
    list(value = expression(1), type = "expression")
  )
  for (case in cases) {
    expected <- if (is.null(case$type)) case$message else
      sprintf("Not compatible with requested type: [type=%s; target=double].", case$type)
    expect_identical(outcome(distance("ACGT", "AGGT", "hamming", case$value)), expected)
    expect_identical(outcome(distance("ACGT", "AGGT", "hamming", 1, case$value)), expected)
  }
})

test_that("costs are truncated toward zero and reduced modulo 2^32; non-finite ones are 0", {
  # Each cost as the Hamming distance of one mismatch, and as the
  # Levenshtein distance of one deletion (the only way from A to nothing).
  cases <- list(
    list(cost = -1, expected = 4294967295),
    list(cost = -2.9, expected = 4294967294),
    list(cost = 2.9, expected = 2),
    list(cost = 0.5, expected = 0),
    list(cost = 4294967295, expected = 4294967295),
    list(cost = 2^32, expected = 0),
    list(cost = 2^32 + 5, expected = 5),
    list(cost = 1e20, expected = 1661992960),
    list(cost = -1e20, expected = 2632974336),
    list(cost = NA, expected = 0),
    list(cost = NA_integer_, expected = 0),
    list(cost = NA_real_, expected = 0),
    list(cost = NA_complex_, expected = 0),
    list(cost = NaN, expected = 0),
    list(cost = Inf, expected = 0),
    list(cost = -Inf, expected = 0),
    list(cost = TRUE, expected = 1),
    list(cost = 3L, expected = 3),
    list(cost = -3L, expected = 4294967293),
    list(cost = as.raw(255), expected = 255),
    list(cost = 2 + 0i, expected = 2),
    list(cost = factor("b", levels = c("a", "b")), expected = 2)  # the level code
  )
  for (case in cases) {
    info <- format(case$cost)
    expect_identical(distance("ACGT", "AGGT", "hamming", case$cost), case$expected, info = info)
    expect_identical(distance("A", "", "levenshtein", 1, case$cost), case$expected, info = info)
  }
})

test_that("a complex cost drops its imaginary part with R's warning, which may become an error", {
  expect_warning(value <- distance("ACGT", "AGGT", "hamming", 4 + 1i),
                 "imaginary parts discarded in coercion", fixed = TRUE)
  expect_identical(value, 4)
  caught <- tryCatch(distance("ACGT", "AGGT", "hamming", 1, 1 + 1i),
                     warning = function(w) conditionMessage(w))
  expect_identical(caught, "imaginary parts discarded in coercion")
  old <- options(warn = 2)
  on.exit(options(old))
  expect_identical(outcome(distance("ACGT", "AGGT", "hamming", 1 + 1i)),
                   "(converted from warning) imaginary parts discarded in coercion")
})

test_that("metric names match exactly: embedded spaces and other bytes are unrecognised", {
  for (name in c("hamming ", "ham ming", "hamming\t", "hamming\n", "HAMMING", "seq lev",
                 "levenshtein ", " phaseshift", "h\u00e4mming")) {
    expect_identical(outcome(distance("ACGT", "AGGT", name)),
                     "Unrecognized distance metric given.", info = name)
  }
})

test_that("texts are never rejected: any byte outside the code table makes the whole text A", {
  latin1 <- iconv("\u00c4CGT", "UTF-8", "latin1")
  invalid_utf8 <- rawToChar(as.raw(c(0xff, 0x41)))
  cases <- list(
    # The UTF-8 letter takes two bytes, so the text has five positions.
    list(a = "\u00c4CGT", b = "ACGT", expected = 3),
    list(a = latin1, b = "ACGT", expected = 3),
    list(a = invalid_utf8, b = "GA", expected = 1),
    list(a = "acgt", b = "ACGT", expected = 3),
    list(a = "AC GT", b = "ACGT", expected = 3),
    # NA arrives as the two letters N and A.
    list(a = NA_character_, b = "NA", expected = 0),
    list(a = NA_character_, b = "NT", expected = 1)
  )
  for (case in cases) {
    expect_identical(distance(case$a, case$b, "hamming"), case$expected, info = case$a)
  }
  expect_identical(distance("\u00c4CGT", "\u00c4CGA", "hamming"), 0)
})

test_that("a text of 10^6 letters goes through every metric", {
  long <- strrep("ACGT", 250000)
  # Differs from long past position 21 only, where codes are not kept.
  same_codes <- paste0(strrep("ACGT", 249999), "ACGA")
  first_differs <- paste0("T", substring(long, 2))
  cases <- list(
    list(a = long, b = "ACGT", metric = "hamming", expected = 0),
    list(a = long, b = "AGGT", metric = "hamming", expected = 1),
    list(a = long, b = same_codes, metric = "hamming", expected = 0),
    list(a = long, b = first_differs, metric = "hamming", expected = 1),
    list(a = long, b = "ACGT", metric = "levenshtein", expected = 999996),
    list(a = "ACGT", b = long, metric = "levenshtein", expected = 999996),
    list(a = long, b = "ACGT", metric = "seqlev", expected = 0),
    list(a = "ACGT", b = long, metric = "seqlev", expected = 0),
    list(a = long, b = "ACGT", metric = "phaseshift",
         expected = "Lengths of both sequences need to be equal."),
    list(a = long, b = long, metric = "phaseshift", expected = 0),
    list(a = long, b = same_codes, metric = "phaseshift", expected = 0),
    list(a = long, b = first_differs, metric = "phaseshift", expected = 1)
  )
  for (case in cases) {
    expect_identical(outcome(distance(case$a, case$b, case$metric)), case$expected,
                     info = paste(case$metric, nchar(case$a), nchar(case$b)))
  }
})
