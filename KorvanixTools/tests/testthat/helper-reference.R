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
