# A native reference client compiled once per run, and random barcodes.
native_reference <- local({
  env <- NULL
  function() {
    if (is.null(env)) {
      env <<- new.env()
      Rcpp::sourceCpp(test_path("native-reference.cpp"), env = env)
    }
    env
  }
})

random_texts <- function(n, length, letters = c("A", "C", "G", "T")) {
  vapply(seq_len(n), function(i) {
    paste(sample(letters, length, replace = TRUE), collapse = "")
  }, "")
}

# Reads made from barcodes with a few random edits.
mutate <- function(texts, edits, letters = c("A", "C", "G", "T")) {
  vapply(texts, function(s) {
    chars <- strsplit(s, "")[[1]]
    for (k in seq_len(edits)) {
      what <- sample(3, 1)
      p <- sample(length(chars), 1)
      if (what == 1) chars[p] <- sample(letters, 1)
      else if (what == 2 && length(chars) > 1) chars <- chars[-p]
      else chars <- append(chars, sample(letters, 1), p)
    }
    paste(chars, collapse = "")
  }, "", USE.NAMES = FALSE)
}

# The metrics from their definitions, in plain R, on texts of any length and
# any letters (costs small enough that no sum wraps): the edit table of x
# (rows) against y (columns), read as Levenshtein (its last cell) or as
# Sequence-Levenshtein (the smallest cell of its last row and last column).
plain_distance <- function(x, y, metric, cost_sub = 1, cost_indel = 1) {
  x <- strsplit(x, "")[[1]]
  y <- strsplit(y, "")[[1]]
  if (metric == "hamming") return(cost_sub * sum(x != y))
  d <- outer(seq_len(length(x) + 1) - 1, seq_len(length(y) + 1) - 1,
             function(i, j) cost_indel * (i + j))
  for (i in seq_along(x)) for (j in seq_along(y))
    d[i + 1, j + 1] <- min(d[i, j + 1] + cost_indel, d[i + 1, j] + cost_indel,
                           d[i, j] + if (x[i] == y[j]) 0 else cost_sub)
  if (metric == "levenshtein") return(d[length(x) + 1, length(y) + 1])
  min(d[length(x) + 1, ], d[, length(y) + 1])
}
