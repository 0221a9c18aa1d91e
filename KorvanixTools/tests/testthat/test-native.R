# Every function against the class interface on seeded random inputs.

cases <- expand.grid(metric = c("hamming", "levenshtein", "seqlev", "phaseshift"),
                     costs = c("1,1", "2,3", "4294967295,2147483648"), cached = c(FALSE, TRUE),
                     stringsAsFactors = FALSE)

metric_for <- function(case) {
  costs <- as.numeric(strsplit(case$costs, ",")[[1]])
  list(costs = costs,
       object = korvanix_metric(case$metric, costs[1], costs[2], cache = case$cached))
}

test_that("distances and distance_matrix equal the native distance, names and recycling kept", {
  set.seed(11)
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    m <- metric_for(case)
    length <- sample(c(0, 1, 6, 12, 21), 1)
    a <- random_texts(6, length, c("A", "C", "G", "T", "N", "X"))
    b <- random_texts(3, length, c("A", "C", "G", "T", "N"))
    names(a) <- paste0("a", 1:6)
    expected <- mapply(Korvanix::distance, a, rep_len(b, 6),
                       MoreArgs = list(metric = case$metric, cost_sub = m$costs[1],
                                       cost_indel = m$costs[2]), USE.NAMES = FALSE)
    label <- paste(case, collapse = " ")
    expect_identical(distances(a, b, m$object), expected, label = label)
    expect_identical(distances(a, b, case$metric, m$costs[1], m$costs[2]), expected,
                     label = label)
    full <- outer(seq_along(a), seq_along(b), function(i, j) {
      mapply(Korvanix::distance, a[i], b[j],
             MoreArgs = list(metric = case$metric, cost_sub = m$costs[1],
                             cost_indel = m$costs[2]), USE.NAMES = FALSE)
    })
    dimnames(full) <- list(names(a), NULL)
    expect_identical(distance_matrix(a, b, m$object), full, label = label)
  }
  # Edit metrics take texts of any lengths.
  a <- c("", "A", "ACGTTGCA", "TTTTTTTTTTTTTTTTTTTTT")
  expect_identical(distance_matrix(a, metric = "levenshtein"),
                   outer(a, a, Vectorize(function(x, y) Korvanix::distance(x, y, "levenshtein"))),
                   ignore_attr = TRUE)
  expect_identical(distances(character(), "ACGT", "hamming"), numeric())
  expect_identical(dim(distance_matrix(character(), "ACGT", "hamming")), c(0L, 1L))
})

test_that("the set questions equal the native set operations", {
  set.seed(12)
  reference <- native_reference()
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    m <- metric_for(case)
    length <- sample(c(4, 8, 12, 16), 1)
    set <- random_texts(sample(2:25, 1), length)
    candidates <- c(random_texts(20, length), set[1:2])
    required <- sample(c(0, 1, 2, 3, 4294967295), 1)
    expected <- reference$native_sets(case$metric, m$costs[1], m$costs[2], case$cached, set,
                                      candidates, length, required)
    label <- paste(case, collapse = " ")
    expect_identical(set_distance(set, candidates, m$object), expected$set_distance,
                     label = label)
    expect_identical(is_insertable(set, candidates, required, m$object), expected$is_insertable,
                     label = label)
    expect_identical(min_pairwise_distance(set, m$object), expected$min_pairwise, label = label)
  }
  # An explicit seq_length reaches the edit metrics unchanged.
  set <- c("ACGTACGT", "ACGTTTTT", "GGGGACGT")
  expected <- reference$native_sets("levenshtein", 1, 1, FALSE, set, "ACGTAAAA", 4, 1)
  expect_identical(set_distance(set, "ACGTAAAA", "levenshtein", seq_length = 4),
                   expected$set_distance)
  expect_identical(min_pairwise_distance(set, "levenshtein", seq_length = 4),
                   expected$min_pairwise)
  expect_identical(is_insertable(character(), "ACGT", 5, "hamming"), TRUE)
  expect_identical(set_distance(c(x = "ACGT"), c(p = "ACGA", q = "ACGT"), "hamming"),
                   c(p = 1, q = 0))
})

test_that("demultiplex equals the native frame, on one thread and on several", {
  set.seed(13)
  reference <- native_reference()
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    m <- metric_for(case)
    length <- sample(c(6, 10, 16), 1)
    barcodes <- random_texts(sample(2:40, 1), length)
    reads <- if (case$metric %in% c("hamming", "phaseshift")) {
      c(vapply(sample(barcodes, 300, TRUE), function(b) {
        p <- sample(length, 1)
        substr(b, p, p) <- sample(c("A", "C", "G", "T", "N"), 1)
        b
      }, "", USE.NAMES = FALSE), random_texts(50, length))
    } else {
      c(mutate(sample(barcodes, 300, TRUE), 2), random_texts(50, length + 3), "")
    }
    native <- reference$native_demultiplex(case$metric, m$costs[1], m$costs[2], case$cached,
                                           barcodes, reads)
    label <- paste(case, collapse = " ")
    one <- demultiplex(reads, barcodes, m$object)
    expect_identical(one[c("barcode", "distance")], native, label = label)
    expect_identical(demultiplex(reads, barcodes, m$object, threads = 4), one, label = label)
    # The runner-up is the smallest distance of the other barcodes, capped
    # at the metric's start value.
    if (case$metric %in% c("hamming", "levenshtein")) {
      all <- distance_matrix(reads, barcodes, case$metric, m$costs[1], m$costs[2])
      chosen <- match(one$barcode, barcodes)
      runner_up <- vapply(seq_along(reads), function(r) min(all[r, -chosen[r]]), 0)
      expect_identical(one$runner_up, runner_up, label = label)
      expect_identical(one$tied, runner_up == one$distance, label = label)
    }
  }
})

test_that("threads give the one-thread frame when reads arrive in many blocks", {
  # More reads than R's thread copies out between two wake-ups of the
  # workers, and ranges finishing out of order: every column, sample names
  # and the max_distance cut included, must come out in read order.
  set.seed(15)
  barcodes <- setNames(random_texts(30, 10), paste0("s", 1:30))
  reads <- c(mutate(sample(barcodes, 30000, TRUE), 2), random_texts(1001, 10))
  for (metric in c("levenshtein", "seqlev")) {
    one <- demultiplex(reads, barcodes, metric, max_distance = 2)
    expect_identical(demultiplex(reads, barcodes, metric, max_distance = 2, threads = 3), one,
                     label = metric)
    chosen <- !is.na(one$barcode) & one$barcode != ""
    expect_true(any(is.na(one$barcode)), label = metric)
    expect_identical(one$sample[chosen], names(barcodes)[match(one$barcode[chosen], barcodes)],
                     label = metric)
  }
})

test_that("runner_up = FALSE leaves out only the runner-up columns", {
  set.seed(16)
  for (metric in c("hamming", "levenshtein", "seqlev", "phaseshift")) {
    barcodes <- setNames(random_texts(40, 10), paste0("s", 1:40))
    reads <- c(mutate(sample(barcodes, 3000, TRUE), 1), random_texts(300, 10))
    if (metric %in% c("hamming", "phaseshift")) reads <- substr(paste0(reads, "ACGTACGTAC"), 1, 10)
    full <- demultiplex(reads, barcodes, metric, max_distance = 2)
    for (threads in c(1, 3)) {
      expect_identical(demultiplex(reads, barcodes, metric, max_distance = 2, threads = threads,
                                   runner_up = FALSE),
                       full[c("barcode", "distance", "sample")],
                       label = paste(metric, threads, "threads"))
    }
  }
  expect_named(demultiplex(c("ACGT", "TTTT"), c("ACGA", "TTTA"), "levenshtein", runner_up = FALSE),
               c("barcode", "distance"))
})

test_that("an error on a worker thread reaches R once every thread has stopped", {
  set.seed(14)
  barcodes <- random_texts(20, 8)
  reads <- random_texts(50000, 8)
  reads[c(30000, 40000)] <- "ACG"  # past the R-level checks, the native one raises
  for (threads in c(1, 4)) {
    expect_error(KorvanixTools:::kt_demultiplex(korvanix_metric("phaseshift"), barcodes, reads,
                                                threads, Inf, NULL, TRUE),
                 "Lengths of both sequences need to be equal.", fixed = TRUE)
  }
  expect_identical(demultiplex(reads[1:10], barcodes, "phaseshift", threads = 4),
                   demultiplex(reads[1:10], barcodes, "phaseshift"))
})
