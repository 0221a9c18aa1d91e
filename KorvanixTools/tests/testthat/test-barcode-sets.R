# Closest pairs, correctable errors, barcode files and the printed set.

test_that("closest_pairs lists the n closest pairs by distance, then by position", {
  set.seed(5)
  for (metric in c("hamming", "levenshtein", "seqlev", "phaseshift")) {
    set <- unique(random_texts(12, 6))
    got <- closest_pairs(set, metric, n = 15)
    d <- distance_matrix(set, set, metric)
    pairs <- which(upper.tri(d), arr.ind = TRUE)
    pairs <- pairs[order(d[pairs], pairs[, 1], pairs[, 2]), ][1:15, ]
    expect_identical(got, data.frame(a = set[pairs[, 1]], b = set[pairs[, 2]],
                                     distance = d[pairs]), label = metric)
  }
  named <- c(x = "AAAA", y = "AAAT", z = "TTTT")
  expect_identical(closest_pairs(named, "hamming", n = 5),
                   data.frame(a = c("AAAA", "AAAT", "AAAA"), b = c("AAAT", "TTTT", "TTTT"),
                              distance = c(1, 3, 4), a_name = c("x", "y", "x"),
                              b_name = c("y", "z", "z")))
  expect_identical(nrow(closest_pairs(named, "hamming", n = 0)), 0L)
  expect_error(closest_pairs("AAAA", "hamming"), "`set` needs at least 2 elements")
  expect_error(closest_pairs(named, "hamming", n = -1), "`n` must be one whole number")
})

test_that("correctable_errors follows the smallest distance", {
  for (case in list(list(set = c("AAAAAA", "AAAAAT"), d = 1),
                    list(set = c("AAAAAA", "AAAATT"), d = 2),
                    list(set = c("AAAAAA", "AAATTT"), d = 3),
                    list(set = c("AAAAAA", "AATTTT"), d = 4),
                    list(set = c("AAAAAA", "ATTTTT"), d = 5),
                    list(set = c("AAAAAA", "AAAAAA"), d = 0))) {
    expect_identical(correctable_errors(case$set, "hamming"),
                     c(detected = as.integer(max(0, case$d - 1)),
                       corrected = as.integer(max(0, case$d - 1) %/% 2)), label = case$d)
  }
  expect_error(correctable_errors(c("AAAA", "TTTT"), korvanix_metric("hamming", cost_sub = 2)),
               "`metric` must have unit costs")
  expect_error(correctable_errors(c("AAAA", "TTTT"), "hammming"), "`metric` must be one of")
})

test_that("write_barcodes and read_barcodes round-trip FASTA and CSV", {
  dir <- withr::local_tempdir()
  set <- c(first = "ACGTAC", second = "TTGGCA", third = "GATCGA")
  for (file in c("set.fa", "set.fasta", "set.csv", "SET.CSV")) {
    path <- file.path(dir, file)
    expect_identical(write_barcodes(set, path), path)
    expect_identical(read_barcodes(path), set, label = file)
    expect_identical(write_barcodes(unname(set), path), path)
    expect_identical(read_barcodes(path), c(S001 = "ACGTAC", S002 = "TTGGCA", S003 = "GATCGA"))
  }
  expect_identical(readLines(file.path(dir, "set.fa")),
                   c(">S001", "ACGTAC", ">S002", "TTGGCA", ">S003", "GATCGA"))
  # A designed set keeps its names and writes its texts only.
  designed <- design_barcodes(5, 6, 3, "hamming")
  write_barcodes(designed, file.path(dir, "designed.csv"))
  expect_identical(unname(read_barcodes(file.path(dir, "designed.csv"))), as.vector(designed))
  # Nothing but the finished files is left behind.
  expect_setequal(list.files(dir, all.files = TRUE, no.. = TRUE),
                  c("set.fa", "set.fasta", "set.csv", "SET.CSV", "designed.csv"))
})

test_that("read_barcodes reads the indexes of a sample sheet", {
  dir <- withr::local_tempdir()
  path <- file.path(dir, "sheet.csv")
  writeLines(c("[Data]", "Lane,Sample_ID,index,index2",
               "1,A,ACGTACGT,TTGGCCAA", "2,A,ACGTACGT,TTGGCCAA", "1,B,TGCATGCA,AACCGGTT"), path)
  got <- read_barcodes(path)
  expect_identical(as.vector(got), c("ACGTACGT", "TGCATGCA"))
  expect_identical(names(got), c("A", "B"))
  expect_identical(attr(got, "index2"), c(A = "TTGGCCAA", B = "AACCGGTT"))
})

test_that("barcode files give errors that name the file", {
  dir <- withr::local_tempdir()
  bad_csv <- file.path(dir, "bad.csv")
  writeLines(c("name,sequence", "a,ACGT"), bad_csv)
  for (case in list(
    list(call = quote(write_barcodes(c("ACGT"), file.path(dir, "set.txt"))), message = "must end in .fa, .fasta or .csv"),
    list(call = quote(write_barcodes(c("ACGT"), file.path(dir, "no", "set.fa"))), message = "does not exist"),
    list(call = quote(write_barcodes(c(`a b` = "ACGT"), file.path(dir, "set.fa"))), message = "has a blank"),
    list(call = quote(write_barcodes(NA_character_, file.path(dir, "set.fa"))), message = "`set` has NA"),
    list(call = quote(read_barcodes(file.path(dir, "missing.fa"))), message = "is not a file"),
    list(call = quote(read_barcodes(bad_csv)), message = "has no column sample"),
    list(call = quote(read_barcodes(3)), message = "`file` must be one file path"))) {
    expect_error(eval(case$call), case$message, fixed = TRUE)
  }
})

test_that("a designed set prints its barcodes and a summary, and stays a character vector", {
  set <- design_barcodes(4, 6, 3, "hamming")
  expect_true(is.character(set))
  expect_identical(class(set[1:2]), "character")
  names(set) <- paste0("s", 1:4)
  expect_identical(names(set), paste0("s", 1:4))
  out <- capture.output(print(set))
  expect_identical(out[length(out)], "<4 barcodes of 6 bases, hamming distance >= 3>")
  expect_false(any(grepl("attr", out)))
  expect_identical(out[-length(out)], capture.output(print(c(s1 = set[[1]], s2 = set[[2]],
                                                              s3 = set[[3]], s4 = set[[4]]))))
  expect_warning(short <- design_barcodes(30, 3, 3, "hamming"),
                 "found [0-9]+ of the 30 barcodes asked for among the candidates tried")
  expect_true(attr(short, "exhausted"))
  expect_match(format(short), "fewer than asked for>$")
})
