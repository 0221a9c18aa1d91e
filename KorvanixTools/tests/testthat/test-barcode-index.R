# The capped search and barcode indexes against the plain search.

# The plain frame with the cap rule applied: nothing beyond `cap` is shown.
capped_reference <- function(full, cap) {
  beyond <- !is.na(full$distance) & full$distance > cap
  full$barcode[beyond] <- NA_character_
  if (!is.null(full$sample)) full$sample[beyond] <- NA_character_
  full$distance[beyond] <- NA_real_
  full$runner_up[full$runner_up > cap] <- NA_real_
  full$tied <- full$tied & !beyond
  full
}

test_that("a capped search and an index give the plain search with the cap applied", {
  set.seed(41)
  cases <- list(
    # metric, cost_sub, cost_indel
    list("hamming", 1, 1), list("hamming", 2, 1), list("levenshtein", 1, 1),
    list("levenshtein", 1, 2), list("seqlev", 1, 1), list("seqlev", 2, 1),
    list("phaseshift", 1, 1)
  )
  for (case in cases) {
    metric <- case[[1]]
    barcodes <- unique(random_texts(800, 10))
    barcodes <- setNames(barcodes, paste0("s", seq_along(barcodes)))
    reads <- c(mutate(sample(barcodes, 500, TRUE), 1), mutate(sample(barcodes, 300, TRUE), 2),
               random_texts(100, 10), tolower(unname(barcodes[1:5])))
    if (metric %in% c("hamming", "phaseshift")) reads <- substr(paste0(reads, "ACGTACGTAC"), 1, 10)
    else reads[1:50] <- paste0(reads[1:50], "GATT")  # bases after the barcode
    full <- demultiplex(reads, barcodes, metric, case[[2]], case[[3]])
    # The library's capped search takes an index or the scan as it sees fit;
    # each path is forced in turn.
    for (path in c("index", "scan")) for (cap in 0:2) {
      withr::local_envvar(KORVANIX_CAPPED_INDEX = path)
      label <- paste(metric, case[[2]], case[[3]], "cap", cap, path)
      expected <- capped_reference(full, cap)
      expect_identical(demultiplex(reads, barcodes, metric, case[[2]], case[[3]],
                                   max_distance = cap), expected, label = label)
      index <- barcode_index(barcodes, metric, case[[2]], case[[3]], max_distance = cap)
      expect_identical(demultiplex(reads, index, threads = 2), expected, label = label)
      undetermined <- expected[c("barcode", "distance", "sample")]
      undetermined$barcode[expected$tied] <- NA_character_
      undetermined$sample[expected$tied] <- NA_character_
      expect_identical(demultiplex(reads, index, runner_up = FALSE, ambiguous = "undetermined"),
                       undetermined, label = label)
    }
  }
})

test_that("an index is built once, serves every call, and survives saveRDS by a rebuild", {
  barcodes <- c(s1 = "ACGTAC", s2 = "TTGCAA", s3 = "GATCGA")
  reads <- c("ACGTAC", "ACGTTC", "TTGCAT", "CCCCCC")
  index <- barcode_index(barcodes, "hamming", max_distance = 1)
  handle <- index$state$handle
  first <- demultiplex(reads, index)
  expect_identical(first, demultiplex(reads, barcodes, "hamming", max_distance = 1))
  expect_identical(demultiplex(reads, index, "hamming", 1, max_distance = 1), first)
  expect_identical(index$state$handle, handle)  # the same native index, not a new one

  path <- withr::local_tempfile(fileext = ".rds")
  saveRDS(index, path)
  loaded <- readRDS(path)
  expect_output(print(loaded), "rebuilt on first use")
  # The native entry refuses the dead pointer with an R error.
  expect_error(KorvanixTools:::kt_demultiplex(korvanix_metric("hamming"), barcodes, reads, 1, 1,
                                              NULL, TRUE, loaded$state$handle),
               "lost its native demultiplexer")
  expect_identical(demultiplex(reads, loaded), first)
  expect_false(grepl("rebuilt", paste(capture.output(print(loaded)), collapse = "\n")))
})

test_that("print shows the index's size, settings and memory", {
  index <- barcode_index(c("ACGTACGT", "TTGCAAGG", "GATCGATT"), "seqlev", cost_sub = 2,
                         max_distance = 2)
  expect_output(print(index), paste0("3 barcodes of 8 bases, seqlev \\(cost_sub 2, cost_indel 1\\), ",
                                     "max_distance 2\nmemory: [0-9,]+ bytes"))
  expect_output(print(barcode_index(c("ACGT", "TTGA"), "hamming", max_distance = Inf)),
                "2 barcodes of 4 bases, hamming \\(cost_sub 1\\), max_distance Inf")
})

test_that("arguments that disagree with the index are errors naming them", {
  barcodes <- c(s1 = "ACGTAC", s2 = "TTGCAA")
  index <- barcode_index(barcodes, "seqlev", max_distance = 1)
  cases <- list(
    # call, error
    list(quote(demultiplex("ACGTAC", index, "hamming")), "`metric` is \"hamming\", but the barcode index"),
    list(quote(demultiplex("ACGTAC", index, korvanix_metric("seqlev", cost_indel = 2))),
         "`metric` was made with cost_indel = 2, but the barcode index"),
    list(quote(demultiplex("ACGTAC", index, cost_sub = 3)), "`cost_sub` is 3, but .* cost_sub = 1"),
    list(quote(demultiplex("ACGTAC", index, cost_indel = 0)), "`cost_indel` is 0, but"),
    list(quote(demultiplex("ACGTAC", index, max_distance = Inf)), "`max_distance` is Inf, but .* max_distance = 1"),
    list(quote(demultiplex_fastq("r.fastq", index, tempdir(), metric = "levenshtein")),
         "`metric` is \"levenshtein\", but the barcode index"),
    list(quote(demultiplex_fastq("r.fastq", index, tempdir(), max_distance = 2)),
         "`max_distance` is 2, but"),
    list(quote(barcode_index(barcodes, "seqlev")), "`max_distance` is required"),
    list(quote(barcode_index(c("ACGT", "acgt"), "seqlev", max_distance = 1)), "`barcodes`: \"ACGT\" appears twice"),
    list(quote(barcode_index(barcodes, "seqlev", max_distance = -1)), "`max_distance` must be"),
    list(quote(barcode_index(barcodes, "edit", max_distance = 1)), "`metric` must be one of")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
  expect_identical(demultiplex("ACGTAC", index, "seqlev", korvanix_metric("seqlev")$cost_sub,
                               max_distance = 1)$distance, 0)
})

test_that("demultiplex_fastq takes an index, in this process and on workers", {
  set.seed(43)
  dir <- fq_dir()
  inputs <- vapply(1:2, function(i) {
    reads <- fq_simulate(fq_barcode_set, 150)
    fq_write(file.path(dir, sprintf("r%d.fastq", i)), reads$name, reads$bases)
  }, "")
  plain <- demultiplex_fastq(inputs, fq_barcode_set, file.path(dir, "plain"), metric = "levenshtein",
                             max_distance = 2)
  index <- barcode_index(fq_barcode_set, "levenshtein", max_distance = 2)
  expect_identical(demultiplex_fastq(inputs, index, file.path(dir, "index")), plain)
  # Sent to workers of other processes, the index is rebuilt there.
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  expect_identical(demultiplex_fastq(inputs, index, file.path(dir, "workers")), plain)
  for (f in fq_files(file.path(dir, "plain")))
    expect_identical(fq_output(file.path(dir, "workers"), f), fq_output(file.path(dir, "plain"), f),
                     label = f)
})
