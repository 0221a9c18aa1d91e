# Bad input: clear errors that name the argument; texts the packed form
# does not hold: an error wherever only the packed form measures.

test_that("bad arguments raise errors that name them", {
  bc <- c("ACGTAC", "TTGCAA")
  errors <- list(
    # call, expected message (a regular expression)
    list(quote(korvanix_metric("Hamming")), "`metric` must be one of .* not \"Hamming\""),
    list(quote(korvanix_metric(c("hamming", "seqlev"))), "`metric` must be one of"),
    list(quote(korvanix_metric("seqlev", cost_sub = NA)), "`cost_sub` must be one whole number"),
    list(quote(korvanix_metric("seqlev", cost_indel = -1)), "`cost_indel` must be one whole"),
    list(quote(korvanix_metric("seqlev", cost_sub = 1.5)), "`cost_sub` must be one whole"),
    list(quote(korvanix_metric("seqlev", cost_sub = 2^32)), "`cost_sub` must be one whole"),
    list(quote(korvanix_metric("seqlev", cache = NA)), "`cache` must be TRUE or FALSE"),
    list(quote(distances("ACGT", "ACGT", "edit")), "`metric` must be one of"),
    list(quote(distances(NA_character_, "ACGT", "hamming")), "`a` has NA at element 1"),
    list(quote(distances("ACGT", c("ACGT", NA), "hamming")), "`b` has NA at element 2"),
    list(quote(distances(1234, "ACGT", "hamming")), "`a` must be a character vector"),
    list(quote(distances(factor("ACGT"), "ACGT", "hamming")), "`a` must be .* not a factor"),
    list(quote(distances("ACGT", c("ACGT", "ACG"), "hamming")),
         "`b` element 2 has 3 letters, not 4 as `a` element 1: the hamming metric"),
    list(quote(distances("ACGT", "ACG", "phaseshift")), "the phaseshift metric measures"),
    list(quote(distances("ACGT", "ACGT", korvanix_metric("hamming"), cost_sub = 2)),
         "`cost_sub` is 2, but the metric object `metric` was made with cost_sub = 1"),
    list(quote(distance_matrix(c("ACGT", "AC"), metric = "hamming")),
         "`a` element 2 has 2 letters"),
    list(quote(set_distance(character(), "ACGT", "hamming")), "`set` needs at least 1 element"),
    list(quote(set_distance(c("ACGT", "ACG"), "ACGT", "levenshtein")),
         "`set` has members of 4 and 3 letters; give `seq_length`"),
    list(quote(set_distance(bc, "ACGT", "hamming")), "`candidates` element 1 has 4 letters"),
    list(quote(set_distance(bc, "ACGTAC", "seqlev", seq_length = -1)),
         "`seq_length` must be one whole number"),
    list(quote(min_pairwise_distance("ACGT", "seqlev")), "`set` needs at least 2 elements"),
    list(quote(is_insertable(bc, "ACGTAC", NA, "seqlev")), "`required` must be one whole"),
    list(quote(demultiplex("ACGTAC", "ACGTAC", "seqlev")), "`barcodes` needs at least 2"),
    list(quote(demultiplex(c("ACGTAC", "ACGTA"), bc, "hamming")),
         "`reads` element 2 has 5 letters, not 6 as the barcodes: the hamming metric"),
    list(quote(demultiplex("ACGTA", bc, "phaseshift")), "`reads` element 1 has 5 letters"),
    list(quote(demultiplex("ACGTAC", c("ACGTAC", "TTG"), "hamming")),
         "`barcodes` element 2 has 3 letters, not 6 as element 1 of `barcodes`"),
    list(quote(demultiplex("ACGTAC", bc, "seqlev", max_distance = NA)), "`max_distance` must be"),
    list(quote(demultiplex("ACGTAC", bc, "seqlev", threads = 0)), "`threads` must be one whole"),
    list(quote(demultiplex("ACGTAC", bc, "seqlev", runner_up = NA)), "`runner_up` must be TRUE or FALSE"),
    list(quote(demultiplex(list("ACGTAC"), bc, "seqlev")), "`reads` must be a character vector"),
    list(quote(design_barcodes(10, 22, 3)), "`length` must be one whole number from 1 to 21"),
    list(quote(design_barcodes(-1, 6, 3)), "`n` must be one whole number"),
    list(quote(design_barcodes(10, 6, 3, metric = "lv")), "`metric` must be one of"),
    list(quote(design_barcodes(10, 6, 3, start = "ACG")),
         "`start` element 1 has 3 letters, not 6 as `length` says"),
    list(quote(design_barcodes(10, 6, 3, gc_content = "yes")), "`gc_content` must be TRUE or"),
    list(quote(barcode_checks(NULL)), "`barcodes` must be a character vector .* not NULL")
  )
  for (e in errors) {
    condition <- tryCatch(eval(e[[1]]), error = function(c) c)
    expect_s3_class(condition, "error")
    expect_match(conditionMessage(condition), e[[2]], label = deparse(e[[1]]))
    # The user's call, not a helper's.
    expect_identical(conditionCall(condition)[[1]], e[[1]][[1]], label = deparse(e[[1]]))
  }
})

test_that("texts the packed form does not hold are an error where only it measures", {
  long <- paste0(strrep("A", 29), "C")
  errors <- list(
    list(quote(set_distance(c("ACGT", "AC-T"), "ACGT", "hamming")),
         "`set` element 2 \\(\"AC-T\"\\) has a letter outside ACGTNX: the set questions"),
    list(quote(is_insertable("ACGT", c("ACGT", "ACGR"), 1, "hamming")), "`candidates` element 2"),
    list(quote(min_pairwise_distance(c(long, long), "levenshtein")),
         "`set` element 1 \\(\"A{27}...\"\\) has 30 letters, more than the 21 .*; 2 elements"),
    list(quote(distance_matrix(c("ACGU", "ACGT", "ACGR"), metric = "phaseshift")),
         "`a` element 1 .*; 2 elements of `a` are such: the phaseshift metric measures packed"),
    list(quote(distances(long, long, "phaseshift")), "`a` element 1 .* 30 letters"),
    list(quote(demultiplex("ACGU", c("ACGT", "TTTT"), "phaseshift")), "`reads` element 1"),
    list(quote(barcode_checks(c("ACGT", strrep("C", 22)))),
         "`barcodes` element 2 .*: the sequence checks measure packed"),
    list(quote(design_barcodes(3, 4, 1, candidates = c("ACGT", "AC-T"))),
         "`candidates` element 2 .*: barcode design measures")
  )
  for (e in errors) {
    condition <- tryCatch(eval(e[[1]]), error = function(c) c, warning = function(c) c)
    expect_s3_class(condition, "error")
    expect_match(conditionMessage(condition), e[[2]], label = deparse(e[[1]]))
    expect_identical(conditionCall(condition)[[1]], e[[1]][[1]], label = deparse(e[[1]]))
  }
})

test_that("a metric object's costs are its own; only costs given must agree", {
  m <- korvanix_metric("levenshtein", cost_sub = 2, cost_indel = 3)
  expect_identical(distances("ACGT", "AGT", m), 3)
  expect_identical(distances("ACGT", "AGT", m, cost_indel = 3), 3)
  expect_identical(distances("ACGT", "AGT", m, cost_sub = NULL), 3)
  expect_error(distances("ACGT", "AGT", m, cost_indel = 1),
               "`cost_indel` is 1, but the metric object `metric` was made with cost_indel = 3")
  expect_identical(demultiplex("ACGA", c("ACGT", "TTTT"), m)$distance, 2)
  expect_warning(short <- design_barcodes(3, 6, 4, m, candidates = c("ACGTAC", "ACGTAA", "TTGGAA"),
                                          gc_content = FALSE), "found 2 of the 3 barcodes")
  expect_identical(as.vector(short), c("ACGTAC", "TTGGAA"))
})
