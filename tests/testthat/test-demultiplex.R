client <- demultiplex_client()

test_that("the frame has a character and a double column and automatic row names", {
  frame <- client$demultiplex_reads("hamming", c("AAAA", "CCCC", "AAAA"),
                                    c("AAAA", "AACC", "GGGG"))
  expect_identical(frame, data.frame(barcode = c("AAAA", "AAAA", "AAAA"),
                                     distance = c(0, 2, 4)))
  expect_type(frame$barcode, "character")
  expect_type(frame$distance, "double")
  expect_lt(.row_names_info(frame), 0)  # automatic, not stored texts
  expect_identical(rownames(frame), c("1", "2", "3"))

  # No barcode chosen: the empty text and the start value, exactly.
  frame <- client$demultiplex_reads("hamming", c("A", "C"), "G", cost_sub = 4294967295)
  expect_identical(frame, data.frame(barcode = "", distance = 4294967295))
})

test_that("input errors reach R with their messages", {
  expect_error(client$demultiplex_reads("hamming", "ACGT", "ACGT"),
               "At least one read and two barcodes need to be provided", fixed = TRUE)
  expect_error(client$demultiplex_reads("hamming", c("ACG", "ACGT"), "ACG"),
               "Length of all barcodes must be equal.", fixed = TRUE)
  expect_error(client$demultiplex_reads("hamming", c("ACGT", "TTTT"), c("ACGT", "ACG")),
               "Length of all reads must be equal to barcode length.", fixed = TRUE)
})

# Enough work for tens of seconds: far more than it takes to be interrupted.
long_run <- function() {
  set.seed(42)
  texts <- function(n) {
    bases <- matrix(sample(c("A", "C", "G", "T"), n * 64, replace = TRUE), nrow = n)
    do.call(paste0, as.data.frame(bases, stringsAsFactors = FALSE))
  }
  # Reads far from every barcode, so that no index of the barcodes can
  # shorten the run; as many as keep even the bit-sliced Hamming scan busy
  # for seconds.
  list(barcodes = texts(20000), reads = texts(400000))
}

# Whether `call` ended in an R interrupt raised by the scan itself (not by R
# code that ran after it).
interrupted <- function(call) {
  outcome <- tryCatch({
    force(call)
    "finished"
  }, interrupt = function(condition) "interrupted")
  outcome == "interrupted" && client$latest_outcome() == "interrupted"
}

expect_r_still_works <- function() {
  expect_false(client$latest_metric_alive())  # released while unwinding
  invisible(gc())
  expect_identical(client$demultiplex_reads("hamming", c("AC", "GT"), c("GT", "GA")),
                   data.frame(barcode = c("GT", "GT"), distance = c(0, 1)))
}

test_that("a pending interrupt stops demultiplexing cleanly", {
  skip_on_os("windows")
  run <- long_run()
  expect_true(interrupted(
    client$demultiplex_reads("hamming", run$barcodes, run$reads, interrupt = TRUE)))
  expect_r_still_works()
})

test_that("a pending interrupt stops a long closest-pair search cleanly", {
  skip_on_os("windows")
  set.seed(7)
  random_barcodes <- function(n, length) {
    vapply(seq_len(n), function(i) paste(sample(c("A", "C", "G", "T"), length, TRUE),
                                         collapse = ""), "")
  }
  # Hundreds of millions of pairs; a memo would hold millions of entries.
  # Of 16 bases, so that no pair at distance 0 ends a search early.
  many <- random_barcodes(20000, 16)
  for (metric in c("hamming", "levenshtein", "seqlev", "phaseshift")) {
    expect_true(interrupted(client$closest_pair(metric, many, interrupt = TRUE)), label = metric)
    expect_r_still_works()
  }
  expect_true(interrupted(client$closest_pair("levenshtein", many[1:3000], cached = TRUE,
                                              interrupt = TRUE)))
  expect_r_still_works()
  # Costs with no bit-parallel shortcut (cost_indel < cost_sub < 2 cost_indel)
  # take the plain fill.
  expect_true(interrupted(client$closest_pair("levenshtein", many[1:4000], interrupt = TRUE,
                                              cost_sub = 3, cost_indel = 2)))
  # Tables past the bit-parallel width take the plain fill where sums can
  # wrap (with costs that cannot, 80 bases shrink to a table the lanes take).
  expect_true(interrupted(client$closest_pair("levenshtein", random_barcodes(400, 80),
                                              interrupt = TRUE, cost_sub = 4294967295,
                                              cost_indel = 4294967295)))
  expect_r_still_works()
  expect_identical(client$closest_pair("levenshtein", c("ACGT", "ACGA", "TTTT")), 1)
})

test_that("edit tables count their cells towards the interrupt checks", {
  skip_on_os("windows")
  # Two comparisons of 3001 x 3001 cells each: few bytes, much work.
  barcodes <- c(strrep("A", 3000), strrep("C", 3000))
  for (metric in c("levenshtein", "seqlev")) {
    expect_true(interrupted(client$demultiplex_reads(metric, barcodes, strrep("G", 3000),
                                                     cost_sub = 3, cost_indel = 2,
                                                     interrupt = TRUE)))
    expect_r_still_works()
  }
})

test_that("a pending interrupt stops one huge plain edit table cleanly", {
  skip_on_os("windows")
  # Where sums can wrap, the whole table of seq_length rows is filled: for
  # 2^64 - 1 or 2^32 rows no call would finish, so only a poll inside the
  # one fill can stop it. Two letters of 10^6 bases at the largest costs
  # make a table of 10^12 cells for distance.
  long <- c(strrep("AC", 5e5), strrep("GT", 5e5))
  cases <- list(
    list(op = "min_seq_distance", n = "18446744073709551615", sub = 1, indel = 1),
    list(op = "is_seq_insertable", n = "18446744073709551615", sub = 1, indel = 1),
    list(op = "min_seq_distance", n = "4294967296", sub = 3, indel = 2),
    list(op = "is_seq_insertable", n = "4294967296", sub = 3, indel = 2),
    list(op = "distance", n = "0", sub = 4294967295, indel = 4294967295, long = TRUE))
  for (case in cases) {
    for (metric in c("levenshtein", "seqlev")) {
      members <- if (isTRUE(case$long)) long[1] else c("ACGTACGT", "TTGGCCAA")
      candidate <- if (isTRUE(case$long)) long[2] else "GATTACA"
      expect_true(interrupted(client$set_operation(case$op, metric, members, candidate, case$n,
                                                   case$sub, case$indel, interrupt = TRUE)),
                  label = paste(metric, case$op, case$n))
      expect_r_still_works()
    }
  }
})

test_that("Ctrl-C during a long demultiplexing run stops it cleanly", {
  skip_on_os("windows")
  skip_on_cran()
  run <- long_run()
  parent <- Sys.getpid()
  # A forked child sends SIGINT, as Ctrl-C would, once the run is under way.
  child <- parallel::mcparallel({
    Sys.sleep(0.5)
    tools::pskill(parent, tools::SIGINT)
  })
  stopped <- interrupted(client$demultiplex_reads("hamming", run$barcodes, run$reads))
  parallel::mccollect(child)
  expect_true(stopped)
  expect_r_still_works()
})
