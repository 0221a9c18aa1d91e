# Barcode sets of several lengths under the edit metrics.

test_that("a set of several lengths is assigned as the plain rule says, on any threads", {
  for (case in list(list(seed = 1, metric = "seqlev"), list(seed = 2, metric = "levenshtein"),
                    list(seed = 3, metric = "seqlev"))) {
    set.seed(case$seed)
    set <- unique(vapply(sample(4:9, 24, replace = TRUE), function(n) random_texts(1, n), ""))
    # Prefixes and extensions of members, so that the prefix rule and the
    # runner-up past shorter barcodes are met often.
    set <- unique(c(set, substr(set[1:4], 1, 4), paste0(set[5:6], "GA")))
    names(set) <- paste0("s", seq_along(set))
    source <- sample(set, 300, replace = TRUE)
    reads <- paste0(mutate_each(source, sample(0:2, 300, replace = TRUE)), "CAGC",
                    random_texts(300, 6))
    want <- lengths_reference(reads, set, case$metric)
    for (threads in c(1, 3)) {
      got <- demultiplex(reads, set, case$metric, threads = threads)
      expect_identical(got$barcode, unname(want$barcode), label = paste(case$seed, threads))
      expect_identical(got$sample, names(set)[match(want$barcode, set)])
      expect_identical(got$distance, want$distance)
      expect_identical(got$runner_up, want$runner_up)
      expect_identical(got$tied, want$tied)
    }
    lean <- demultiplex(reads, set, case$metric, runner_up = FALSE)
    expect_identical(lean$barcode, unname(want$barcode))
    undetermined <- demultiplex(reads, set, case$metric, ambiguous = "undetermined")
    expect_identical(is.na(undetermined$barcode), want$tied)
  }
})

test_that("at equal distance the longer barcode gets the read, a nearer shorter one keeps it", {
  set <- c(short = "ACGT", long = "ACGTTAGC", other = "GGATCCAT")
  cases <- data.frame(
    read = c("ACGTCAGCTTTT",   # the short barcode, then template: short
             "ACGTTAGCCAGC",   # the long one (or the short one extended by chance): long
             "ACGTTAGGCAGC",   # the long one with an error past the short prefix: short
             "ACTTTAGCCAGC",   # an error inside the shared prefix: long at 1, short at 1
             "GGATCCATCAGC"),
    sample = c("short", "long", "short", "long", "other"),
    distance = c(0, 0, 0, 1, 0),
    # The short barcode at the long one's distance is no runner-up.
    runner_up = c(1, 5, 1, 5, 3))
  got <- demultiplex(cases$read, set, "seqlev")
  expect_identical(got$sample, cases$sample)
  expect_identical(got$distance, cases$distance)
  expect_identical(got$runner_up, cases$runner_up)
  expect_false(any(got$tied))
  # Two long barcodes at the read's distance tie, whatever the shorter ones do.
  tie <- demultiplex("GGATCCAGCAGC", c(set, long2 = "GGATCCAA", short2 = "GGAC"), "seqlev",
                     ambiguous = "undetermined")
  expect_identical(tie[c("barcode", "distance", "runner_up", "tied")],
                   data.frame(barcode = NA_character_, distance = 1, runner_up = 1, tied = TRUE))
})

test_that("Hamming and phaseshift keep sets of one length", {
  for (metric in c("hamming", "phaseshift"))
    expect_error(demultiplex(c("ACGT", "ACGTA"), c("ACGT", "ACGTA"), metric),
                 "`barcodes` element 2 has 5 letters, not 4 as element 1 of `barcodes`: a barcode set has one length",
                 fixed = TRUE)
})

test_that("a FASTQ run takes several lengths: the window of the longest, each read trimmed after its own barcode", {
  set <- c(s4 = "ACGT", s6 = "TTGCAA", s9 = "GATCCTAGG")
  reads <- data.frame(
    name = paste0("r", 1:6),
    bases = c("ACGTCAGCTTTTTT",      # s4, then template
              "TTGCAACAGCGGGGGG",    # s6
              "GATCCTAGGCAGCAAAA",   # s9
              "TTGCTACAGCCCCC",      # s6 with a substitution
              "TTGGCAACAGCTTTT",     # s6 with an insertion: Levenshtein charges two
              "CCCCCCCCCCCCCC"),     # no barcode
    stringsAsFactors = FALSE)
  cases <- list(
    list(metric = "seqlev", sample = c("s4", "s6", "s9", "s6", "s6", "undetermined"),
         template = c("CAGCTTTTTT", "CAGCGGGGGG", "CAGCAAAA", "CAGCCCCC", "CAGCTTTT", NA)),
    list(metric = "levenshtein",
         sample = c("s4", "s6", "s9", "s6", "undetermined", "undetermined"),
         template = c("CAGCTTTTTT", "CAGCGGGGGG", "CAGCAAAA", "CAGCCCCC", NA, NA)))
  dir <- fq_dir()
  input <- fq_write(file.path(dir, "r.fastq"), reads$name, reads$bases)
  for (case in cases) {
    out <- file.path(dir, case$metric)
    summary <- demultiplex_fastq(data.frame(R1 = input), set, out, case$metric,
                                 read_structure = c(R1 = "9B+T"))
    got <- do.call(rbind, lapply(c(names(set), "undetermined"), function(s) {
      r <- fq_read(file.path(out, paste0(s, "_R1.fastq.gz")))
      if (nrow(r)) data.frame(name = sub("^@", "", r$header), sample = s, bases = r$bases)
    }))
    got <- got[match(reads$name, got$name), ]
    expect_identical(got$sample, case$sample, label = case$metric)
    assigned <- !is.na(case$template)
    expect_identical(got$bases[assigned], case$template[assigned], label = case$metric)
    # Without read structures the reads are written whole, to the same samples.
    plain <- demultiplex_fastq(input, set, file.path(out, "plain"), case$metric)
    expect_identical(plain$reads, as.numeric(table(factor(case$sample, plain$sample))),
                     label = case$metric)
  }
  expect_error(demultiplex_fastq(input, set, file.path(dir, "h"), "hamming"),
               "`barcodes` element 2 has 6 letters, not 4 as element 1 of `barcodes`: a barcode set has one length",
               fixed = TRUE)
})

test_that("the collision check measures a shorter barcode with every extension a read may give it", {
  # The closed form against every extension E spelled out: min over E of
  # d(S E, B), with |E| = |B| - |S|.
  set.seed(7)
  a <- c(random_texts(6, 3), random_texts(6, 5))
  b <- c(random_texts(5, 4), random_texts(5, 6))
  extended <- function(s, n) {
    if (n <= 0) return(s)
    tails <- do.call(paste0, expand.grid(rep(list(c("A", "C", "G", "T")), n)))
    paste0(s, tails)
  }
  for (metric in c("levenshtein", "seqlev")) {
    m <- korvanix_metric(metric)
    want <- outer(seq_along(a), seq_along(b), Vectorize(function(i, j) {
      s <- a[i]; t <- b[j]
      if (nchar(s) > nchar(t)) { s <- b[j]; t <- a[i] }
      min(distances(extended(s, nchar(t) - nchar(s)), t, metric))
    }))
    expect_equal(unname(KorvanixTools:::collision_distances(a, b, m)), want, label = metric)
  }
  # So a run stops on a short barcode that begins a longer one.
  dir <- fq_dir()
  input <- fq_write(file.path(dir, "r.fastq"), "r1", "ACGTCAGCTTTT")
  for (metric in c("seqlev", "levenshtein"))
    expect_error(demultiplex_fastq(data.frame(R1 = input),
                                   data.frame(sample = c("a", "b", "c"),
                                              index = c("ACGT", "ACGTTAGC", "GATCCTAGG")),
                                   file.path(dir, metric), metric, read_structure = c(R1 = "8B+T")),
                 "1 pair of samples collide.*a shorter barcode with the bases that follow it.*\"a\" and \"b\" \\(index distance 0\\)")
})
