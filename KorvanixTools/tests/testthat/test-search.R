# Barcodes at unknown places: the search's kernels against a plain reference
# that tries every start and end one by one, and demultiplex()'s frame.

align <- KorvanixTools:::kt_search_align
set_search <- KorvanixTools:::kt_search

# Every origin s in [first, last] and every end e tried one by one, the
# pattern aligned globally to read[s..e] by utils::adist (Levenshtein also
# paying for the region's bases after e): distance, start (1-based) and end
# (1-based, inclusive), the earliest start and then the earliest end among
# equals. Hamming: every ungapped placement.
brute_align <- function(pattern, read, metric, cs, ci, first, last) {
  m <- nchar(pattern)
  n <- nchar(read)
  if (first > n + 1) return(c(NA_real_, NA, NA))
  if (metric == "hamming") {
    starts <- seq.int(first, length.out = max(0, min(last, n - m + 1) - first + 1))
    if (!length(starts)) return(c(NA_real_, NA, NA))
    p <- strsplit(pattern, "")[[1]]
    cost <- vapply(starts, function(s) cs * sum(p != strsplit(substr(read, s, s + m - 1), "")[[1]]), 0)
    s <- starts[which.min(cost)]
    return(c(min(cost), s, s + m - 1))
  }
  region <- min(n, last - 1 + if (metric == "seqlev") 2 * m else m)
  best <- c(Inf, NA, NA)
  for (s in first:min(last, region + 1)) {
    ends <- (s - 1):region
    cost <- drop(adist(pattern, substring(read, s, ends),
                       costs = c(insertions = ci, deletions = ci, substitutions = cs)))
    if (metric == "levenshtein") cost <- cost + (region - ends) * ci
    if (min(cost) < best[1]) best <- c(min(cost), s, ends[which.min(cost)])
  }
  best
}

revcomp <- function(x) {
  chartr("ACGT", "TGCA", vapply(strsplit(x, ""), function(ch) paste(rev(ch), collapse = ""), ""))
}

random_dna <- function(n) paste(sample(c("A", "C", "G", "T"), n, replace = TRUE), collapse = "")

test_that("the plain table and the bit-parallel pass equal every start tried one by one", {
  set.seed(20)
  cases <- expand.grid(metric = c("hamming", "levenshtein", "seqlev"),
                       costs = c("1/1", "2/2", "1/2", "3/1", "0/1"), stringsAsFactors = FALSE)
  for (k in seq_len(nrow(cases))) {
    metric <- cases$metric[k]
    cost <- as.numeric(strsplit(cases$costs[k], "/")[[1]])
    for (trial in 1:12) {
      left <- random_dna(sample(0:3, 1))
      barcode <- random_dna(sample(3:6, 1))
      right <- random_dna(sample(0:3, 1))
      pattern <- paste0(left, barcode, right)
      # The pattern, mutated, somewhere in a short read, or no pattern at all.
      inner <- if (trial %% 4 == 0) random_dna(nchar(pattern)) else mutate(pattern, sample(0:2, 1))
      read <- paste0(random_dna(sample(0:5, 1)), inner, random_dna(sample(0:6, 1)))
      first <- sample(1:4, 1)
      last <- first + sample(0:5, 1)
      got <- align(metric, cost[1], cost[2], left, barcode, right, read, first, last)
      want <- brute_align(pattern, read, metric, cost[1], cost[2], first, last)
      info <- sprintf("%s %s: %s|%s|%s in %s from %d to %d", metric, cases$costs[k], left,
                      barcode, right, read, first, last)
      expect_equal(got[1], want[1], info = info)
      if (!is.na(want[1])) {
        expect_equal(got[3:4] + c(1, 0), want[2:3], info = info)
        expect_true(got[2] <= got[1], info = info)
        if (!nzchar(left) && !nzchar(right)) expect_equal(got[2], 0, info = info)
      }
      if (!is.na(got[5])) expect_equal(got[5], got[1], info = info)
    }
  }
})

test_that("the fast set search equals the plain one on every metric, cost, strand and flank limit", {
  set.seed(21)
  barcodes <- random_texts(6, 8)
  left <- "ACGTTG"
  right <- "GATC"
  reads <- vapply(seq_len(150), function(i) {
    core <- mutate(paste0(left, sample(barcodes, 1), right), sample(0:3, 1))
    if (i %% 3 == 0) core <- revcomp(core)
    paste0(random_dna(sample(0:12, 1)), core, random_dna(30))
  }, "")
  for (metric in c("hamming", "levenshtein", "seqlev"))
    for (cost in list(c(1, 1), c(2, 2), c(1, 2)))
      for (flank_max in c(Inf, 1))
        for (both in c(FALSE, TRUE)) {
          args <- list(barcodes, reads, metric, cost[1], cost[2], left, right, 1, 12, both,
                       flank_max, 2L)
          expect_identical(do.call(set_search, c(args, FALSE)), do.call(set_search, c(args, TRUE)),
                           info = paste(metric, cost[1], cost[2], flank_max, both))
        }
})

test_that("each read gets the barcode, strand and place that trying each one by one gives", {
  set.seed(22)
  barcodes <- c(a = "ACGTACGA", b = "TTGCAGTC", c = "GGATCCTA")
  left <- "CCA"
  right <- "TG"
  reads <- vapply(1:40, function(i) {
    core <- mutate(paste0(left, sample(barcodes, 1), right), sample(0:2, 1))
    if (i %% 2 == 0) core <- revcomp(core)
    paste0(random_dna(sample(0:6, 1)), core, random_dna(12))
  }, "")
  got <- demultiplex(reads, barcodes, "seqlev", barcode_search = c(4, 10),
                     flanks = c(left = left, right = right), strand = "both")
  for (i in seq_along(reads)) {
    n <- nchar(reads[i])
    per <- lapply(barcodes, function(b) {
      p <- paste0(left, b, right)
      f <- brute_align(p, reads[i], "seqlev", 1, 1, 1, 7)
      r <- brute_align(p, revcomp(reads[i]), "seqlev", 1, 1, 1, 7)
      if (r[1] < f[1]) c(r[1], n - r[3] + 1, n - r[2] + 1, 1) else c(f, 0)
    })
    d <- vapply(per, `[`, 0, 1)
    k <- which.min(d)
    expect_equal(got$barcode[i], unname(barcodes[k]), info = reads[i])
    expect_equal(got$distance[i], d[[k]])
    expect_equal(got$runner_up[i], min(d[-k]))
    expect_equal(c(got$start[i], got$end[i]), per[[k]][2:3], info = reads[i])
    expect_equal(got$strand[i], if (per[[k]][4] == 1) "reverse" else "forward")
  }
})

test_that("ties go to the earliest start, then to forward; flanks are limited on their own", {
  bc <- c("AAAACCCC", "GGGGTTTT")
  cases <- list(
    # read, args, expected barcode, distance, start, end, strand
    list("TTAAAACCCCAAAACCCCTT", list(), "AAAACCCC", 0, 3, 10, "forward"),
    # The same barcode on both strands: forward wins.
    list("AAAACCCCGGGGTTTT", list(strand = "both"), "AAAACCCC", 0, 1, 8, "forward"),
    # Reverse only: positions in the read as given.
    list("GGGGTTTTAAAAAAAA", list(strand = "both", barcode_search = c(9, 9)),
         "AAAACCCC", 0, 1, 8, "reverse"))
  for (case in cases) {
    args <- modifyList(list(barcode_search = c(1, 12)), case[[2]])
    got <- do.call(demultiplex, c(list(case[[1]], bc, "seqlev"), args))
    expect_equal(unlist(got[1, c("barcode", "distance", "start", "end", "strand")],
                        use.names = FALSE),
                 as.character(unlist(case[3:7])), info = case[[1]])
  }
  # Two flank errors: in the distance by default; beyond a flank limit of 1
  # no barcode; within a limit of 2 the distance is the barcode's own.
  read <- "CCGTAAAACCCCTTGA"   # left CCAT -> CCGT, right TTGG -> TTGA
  flanks <- c(left = "CCAT", right = "TTGG")
  base <- list(read, bc, "seqlev", barcode_search = c(5, 8), flanks = flanks)
  expect_equal(do.call(demultiplex, base)$distance, 2)
  expect_true(is.na(do.call(demultiplex, c(base, flank_max_distance = 1, max_distance = 2))$barcode))
  limited <- do.call(demultiplex, c(base, flank_max_distance = 2))
  expect_equal(limited[, c("barcode", "distance", "flank_distance")],
               data.frame(barcode = "AAAACCCC", distance = 0, flank_distance = 2))
})

test_that("trim keeps the read after the right flank, reverse reads as read", {
  bc <- c(s1 = "AAAACCCC", s2 = "GAGATCTT")
  core <- "TTGAGATCTTGC"
  reads <- c(f = "GTGTTAAAACCCCGCtemplateACGT", r = paste0("CCCCAA", revcomp(core), "TT"))
  got <- demultiplex(reads, bc, "seqlev", barcode_search = c(3, 12),
                     flanks = c(left = "TT", right = "GC"), strand = "both", trim = TRUE)
  expect_equal(got$read, c("f", "r"))
  expect_equal(got$sample, c("s1", "s2"))
  expect_equal(got$trimmed, c("templateACGT", "CCCCAA"))
  expect_equal(got$strand, c("forward", "reverse"))
  expect_equal(got$start, c(4, 7))
  expect_equal(unname(substr(reads, got$start, got$end)), c("TTAAAACCCCGC", revcomp(core)))
  # barcode_search names where the barcode may begin: the forward barcode
  # begins at 6, its left flank at 4; a window ending at 5 misses it, and
  # one of exactly 6 finds it even with the flank cut short by the read's start.
  exact <- function(window)
    demultiplex(reads[["f"]], bc, "seqlev", barcode_search = window, max_distance = 0,
                flanks = c(left = "TT", right = "GC"))
  expect_equal(exact(c(6, 6))[c("barcode", "start")], data.frame(barcode = "AAAACCCC", start = 4))
  expect_true(is.na(exact(c(1, 5))$barcode))
  expect_equal(demultiplex("TAAAACCCCGC", bc, "seqlev", barcode_search = c(2, 2),
                           max_distance = 1, flanks = c(left = "TT", right = "GC"))$distance, 1)
  # Without the new arguments the frame is what it was.
  expect_identical(demultiplex(reads, bc, "seqlev", max_distance = 2),
                   demultiplex(reads, bc, "seqlev", max_distance = 2, barcode_search = NULL))
})

test_that("max_distance and ambiguous work on the search as on a fixed place", {
  bc <- c("AAAACCCC", "AAAAGGGG")
  reads <- c("TTAAAACCCCTT", "TTAAAATTTTTT", "TTAAAACCGGTT")
  got <- demultiplex(reads, bc, "levenshtein", barcode_search = c(1, 4), max_distance = 3)
  expect_equal(got$barcode, c("AAAACCCC", NA, "AAAACCCC"))
  # The second read is beyond the cap: its distances read NA, and it is never tied.
  expect_equal(got$tied, c(FALSE, FALSE, TRUE))
  expect_equal(is.na(got$distance), c(FALSE, TRUE, FALSE))
  und <- demultiplex(reads, bc, "levenshtein", barcode_search = c(1, 4), ambiguous = "undetermined")
  expect_equal(und$barcode, c("AAAACCCC", NA, NA))
  # Hamming: a read too short for any placement has none.
  ham <- demultiplex(c("AAAACCC", "GAAAACCCC"), bc, "hamming", barcode_search = c(1, 3))
  expect_equal(ham$barcode, c(NA, "AAAACCCC"))
  expect_equal(ham$start, c(NA, 2))
})

test_that("the search's arguments are checked by name", {
  bc <- c("ACGT", "TTGA")
  cases <- list(
    list(list(barcode_search = c(5, 2)), "`barcode_search`: first \\(5\\) is after last \\(2\\)"),
    list(list(barcode_search = 0), "`barcode_search` must be two whole numbers"),
    list(list(barcode_search = c(1, 3), flanks = c(left = "AXC", right = "")),
         "`flanks`: the left flank \"AXC\" is not DNA"),
    list(list(barcode_search = c(1, 3), flanks = c(a = "A", b = "C")), "`flanks` must be named"),
    list(list(flanks = c(left = "A", right = "C")), "`flanks` goes with `barcode_search`"),
    list(list(strand = "both"), "`strand` goes with `barcode_search`"),
    list(list(barcode_search = c(1, 3), strand = "up"), "`strand` must be"),
    list(list(barcode_search = c(1, 3), flank_max_distance = -1), "`flank_max_distance` must be"),
    list(list(barcode_search = c(1, 3), trim = NA), "`trim` must be TRUE or FALSE"))
  for (case in cases)
    expect_error(do.call(demultiplex, c(list("ACGTAA", bc, "seqlev"), case[[1]])), case[[2]])
  expect_error(demultiplex("ACGT", bc, "phaseshift", barcode_search = c(1, 2)),
               "`metric`: the barcode search measures")
})

test_that("a FASTQ run searches read 1, trims it and writes reverse reads as read", {
  dir <- fq_dir()
  bc <- c(s1 = "AAAACCCC", s2 = "GAGATCTT")
  core <- "TTGAGATCTTGC"
  names <- c("f", "r", "none", "far")
  bases <- c("GTGTTAAAACCCCGCtemplateACGT", paste0("CCCCAA", revcomp(core), "TT"),
             "GGGGGGGGGGGGGGGGGGGGGGGG", "CCCCCCCCCCCCCCCCCCCCTTAAAACCCCGCAAA")
  input <- fq_write(file.path(dir, "in.fastq"), names, bases)
  out <- file.path(dir, "out")
  s <- demultiplex_fastq(input, bc, out, barcode_search = c(3, 12),
                         flanks = c(left = "TT", right = "GC"), strand = "both", trim = TRUE,
                         max_distance = 1)
  expect_equal(s$reads, c(1, 1, 2))
  s1 <- fq_read(file.path(out, "s1.fastq.gz"))
  s2 <- fq_read(file.path(out, "s2.fastq.gz"))
  und <- fq_read(file.path(out, "undetermined.fastq.gz"))
  expect_equal(c(s1$bases, s2$bases), c("templateACGT", "CCCCAA"))
  expect_equal(nchar(c(s1$quality, s2$quality)), c(12, 6))
  expect_equal(und$bases, bases[3:4])   # undetermined reads as read
  # The same reads through demultiplex give the same samples.
  frame <- demultiplex(bases, bc, "seqlev", barcode_search = c(3, 12),
                       flanks = c(left = "TT", right = "GC"), strand = "both", max_distance = 1,
                       ambiguous = "undetermined")
  expect_equal(frame$sample, c("s1", "s2", NA, NA))
  expect_error(demultiplex_fastq(input, bc, file.path(dir, "o2"), barcode_search = c(1, 4),
                                 barcode_start = 2), "takes the place of `barcode_start`")
  expect_error(demultiplex_fastq(input, bc, file.path(dir, "o3"), barcode_search = c(1, 4),
                                 read_structure = c(R1 = "8B+T")),
               "`barcode_search` searches read 1 of a run without read structures, but this run has `read_structure`")
})

test_that("a search over several lengths picks by the length rule: nearest, longest, earliest", {
  set.seed(23)
  left <- "CAT"
  for (metric in c("seqlev", "levenshtein")) {
    set <- c(a = "ACGT", b = "ACGTTAGC", c = "GGATCCAT", d = "TTGCA", e = "GGATCCAA",
             f = "TTGCAGG")
    reads <- vapply(1:40, function(i) {
      core <- mutate(paste0(left, sample(set, 1)), sample(0:1, 1))
      if (i %% 3 == 0) core <- revcomp(core)
      paste0(random_dna(sample(0:5, 1)), core, "CAGC", random_dna(6))
    }, "")
    got <- demultiplex(reads, set, metric, barcode_search = c(4, 9),
                       flanks = c(left = left, right = ""), strand = "both")
    len <- nchar(set)
    for (i in seq_along(reads)) {
      n <- nchar(reads[i])
      per <- lapply(set, function(b) {
        p <- paste0(left, b)
        f <- brute_align(p, reads[i], metric, 1, 1, 1, 6)
        r <- brute_align(p, revcomp(reads[i]), metric, 1, 1, 1, 6)
        if (r[1] < f[1]) c(r[1], n - r[3] + 1, n - r[2] + 1, 1) else c(f, 0)
      })
      d <- vapply(per, `[`, 0, 1)
      near <- which(d == min(d))
      k <- near[len[near] == max(len[near])][1]
      rivals <- setdiff(seq_along(d), k)
      rivals <- rivals[!(d[rivals] == d[k] & len[rivals] < len[k])]
      info <- paste(metric, reads[i])
      expect_equal(got$barcode[i], unname(set[k]), info = info)
      expect_equal(got$distance[i], d[[k]], info = info)
      expect_equal(got$runner_up[i], min(d[rivals]), info = info)
      expect_equal(got$tied[i], min(d[rivals]) == d[[k]], info = info)
      expect_equal(c(got$start[i], got$end[i]), per[[k]][2:3], info = info)
      expect_equal(got$strand[i], if (per[[k]][4] == 1) "reverse" else "forward", info = info)
    }
    # The fast path equals the plain one with a flank limit too, where the
    # pruning of barcodes must respect the length rule.
    for (flank_max in c(Inf, 0, 1)) {
      args <- list(unname(set), reads, metric, 1, 1, left, "GC", 1, 6, TRUE, flank_max, 2L)
      expect_identical(do.call(set_search, c(args, FALSE)), do.call(set_search, c(args, TRUE)),
                       info = paste(metric, flank_max))
    }
  }
  # The prefix rule on constructed reads, flanks counted per barcode's own
  # parts: the long barcode at the short one's distance wins and the short
  # one is no runner-up; two long ones at the read's distance tie.
  set <- c(short = "ACGT", long = "ACGTTAGC", other = "GGATCCAT")
  flanks <- c(left = "CAT", right = "")
  reads <- c("GGCATACGTTAGCCAGC", "GGCATACGTCAGCTTTT", "CATGGATCCAGCAGC")
  got <- demultiplex(reads, c(set, other2 = "GGATCCAA", short2 = "GGAC"), "seqlev",
                     barcode_search = c(4, 7), flanks = flanks, flank_max_distance = 0)
  expect_identical(got$sample, c("long", "short", "other"))
  expect_identical(got$distance, c(0, 0, 1))
  expect_gt(got$runner_up[1], 0)
  expect_identical(got$runner_up[2:3], c(1, 1))
  expect_identical(got$tied, c(FALSE, FALSE, TRUE))
  expect_identical(got$flank_distance, c(0, 0, 0))
  expect_identical(got$end[1:2], c(13, 9))
})

test_that("a search run that assigns nothing at first names the search's causes", {
  dir <- fq_dir()
  input <- fq_write(file.path(dir, "in.fastq"), c("a", "b"),
                    c("AAAACCCCGGGGTTTT", "GAGATCTTGGGGTTTT"))
  bc <- c(s1 = "AAAACCCC", s2 = "GAGATCTT")
  expect_warning(demultiplex_fastq(input, bc, file.path(dir, "o"), barcode_search = c(7, 11),
                                   flanks = c(left = "GG", right = "")),
                 paste0("`barcode_search` \\(c\\(7, 11\\)\\) not reaching where the barcode begins ",
                        "in read 1; `flanks` that are not the reads'.*`strand = \"both\"`"))
  w <- tryCatch(demultiplex_fastq(input, bc, file.path(dir, "o2"), barcode_search = c(5, 9),
                                  strand = "both"), warning = conditionMessage)
  expect_false(grepl("barcode_start|flanks|strand", w))
  expect_error(demultiplex_fastq(input, data.frame(sample = "s1", index = "AAAACCCC"),
                                 file.path(dir, "o3"), barcode_search = c(1, 4)),
               "but this run has indexes in `barcodes`")
})
