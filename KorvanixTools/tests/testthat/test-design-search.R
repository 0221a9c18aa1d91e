# The search beyond greedy design (time_limit, threads): sets keep their
# distance, are never smaller than greedy's, and survive Ctrl-C.

# Greedy's set and the searched one for the same arguments, candidates in
# lexicographic order (greedy's sizes there are the known ones).
greedy_and_searched <- function(n, ..., time_limit = 1, threads = 1) {
  quiet <- function(expr) suppressWarnings(expr)
  list(greedy = quiet(design_barcodes(n, ..., order = "lexicographic")),
       searched = quiet(design_barcodes(n, ..., order = "lexicographic", time_limit = time_limit,
                                        threads = threads)))
}

# A set's closest pair, measured by the library.
expect_keeps_distance <- function(set, metric, d, label, cost_sub = 1, cost_indel = 1) {
  expect_gte(min_pairwise_distance(set, metric, cost_sub, cost_indel), d, label = label)
  expect_gte(closest_pairs(set, metric, 1, cost_sub, cost_indel)$distance, d, label = label)
  expect_false(anyDuplicated(as.vector(set)) > 0, label = label)
}

test_that("every way of searching keeps the distance and never loses to greedy", {
  set.seed(11)
  with_n <- c(random_texts(300, 7), "ACNTACG", "NNACGTA")  # other letters: all pairs
  many_n <- c(random_texts(5200, 7, c("A", "C", "G", "T", "N")))  # no graph: restarts
  cases <- list(
    list(metric = "hamming", length = 6, d = 3, way = "cosets, local search", free = TRUE),
    list(metric = "hamming", length = 7, d = 3, way = "local search", free = FALSE),
    list(metric = "levenshtein", length = 5, d = 3, way = "local search", free = TRUE),  # a graph quick to build, even under a sanitizer
    list(metric = "seqlev", length = 6, d = 3, way = "local search", free = FALSE),
    list(metric = "phaseshift", length = 6, d = 2, way = "local search", free = TRUE),
    list(metric = "hamming", length = 6, d = 4, cost_sub = 2, way = "cosets, local search", free = TRUE),
    list(metric = "seqlev", length = 7, d = 4, cost_sub = 2, cost_indel = 3, way = "local search", free = TRUE),
    list(metric = "seqlev", length = 7, d = 3, candidates = with_n, way = "local search", free = TRUE),
    list(metric = "hamming", length = 7, d = 3, candidates = many_n, way = "greedy restarts",
         free = TRUE))
  # The way is chosen by how long the graph would take to build, which
  # depends on the machine; each case asks for its way, as the clock would
  # on a quiet machine.
  forced <- c("local search" = "graph", "lazy local search" = "lazy",
              "greedy restarts" = "restarts", cosets = "", "cosets, local search" = "")
  for (case in cases) {
    label <- paste(case$metric, case$length, case$d, case$way)
    withr::local_envvar(KORVANIXTOOLS_DESIGN_WAY = forced[[case$way]])
    cost_sub <- if (is.null(case$cost_sub)) 1 else case$cost_sub
    cost_indel <- if (is.null(case$cost_indel)) 1 else case$cost_indel
    got <- greedy_and_searched(1e5, case$length, case$d, case$metric, cost_sub = cost_sub,
                               cost_indel = cost_indel, candidates = case$candidates,
                               gc_content = !case$free, no_triplets = !case$free,
                               no_self_complementary = !case$free, seed = 2)
    expect_identical(attr(got$searched, "search_way"), case$way, label = label)
    expect_gte(length(got$searched), length(got$greedy), label = label)
    expect_keeps_distance(got$searched, case$metric, case$d, label, cost_sub, cost_indel)
    if (!case$free) {
      checks <- barcode_checks(got$searched)
      expect_true(all(checks$gc_ok & !checks$has_triplets & !checks$self_complementary),
                  label = label)
    }
    if (!is.null(case$candidates))
      expect_true(all(got$searched %in% case$candidates), label = label)
    trace <- attr(got$searched, "search")
    expect_identical(names(trace), c("seconds", "size"))
    expect_equal(trace$size[nrow(trace)], length(got$searched))
  }
})

test_that("a pool whose whole graph would not fit is searched on a lazily built one", {
  # Seqlev, length 9: listing every candidate's neighbours takes far longer
  # than a third of the limit, while those of greedy's members fit in the
  # quarter the lazy graph may spend; the clock's verdict depends on the
  # machine, so the test asks for the lazy graph.
  withr::local_envvar(KORVANIXTOOLS_DESIGN_WAY = "lazy")
  for (threads in c(1, 3)) {
    got <- greedy_and_searched(1e5, 9, 3, "seqlev", seed = 3, threads = threads)
    label <- paste(threads, "threads")
    expect_identical(attr(got$searched, "search_way"), "lazy local search", label = label)
    expect_gte(length(got$searched), length(got$greedy), label = label)
    expect_keeps_distance(got$searched, "seqlev", 3, label)
    checks <- barcode_checks(got$searched)
    expect_true(all(checks$gc_ok & !checks$has_triplets & !checks$self_complementary),
                label = label)
  }
})

test_that("random additive codes keep their minimum weight and stop only when full", {
  # Words of GF(4)^L as integers, two bits a symbol; a symbol counts when
  # either of its bits is set.
  symbol_weight <- function(x, length)
    Reduce(`+`, lapply(seq_len(length) - 1, function(p) bitwAnd(bitwShiftR(x, 2 * p), 3L) != 0))
  cases <- data.frame(length = c(5, 6, 6, 6), min_weight = c(3, 3, 4, 5),
                      dimension = c(3, 40, 40, 40), seed = 1:4)
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    label <- paste(case, collapse = "/")
    g <- kt_test_additive_code(case$length, case$min_weight, case$dimension, case$seed)
    generators <- as.integer(colSums(g * 2^(seq_len(nrow(g)) - 1)))
    code <- 0L
    for (v in generators) code <- c(code, bitwXor(code, v))
    expect_identical(anyDuplicated(code), 0L, label = label)  # independent generators
    expect_true(all(symbol_weight(code[-1], case$length) >= case$min_weight), label = label)
    if (case$dimension <= 3) {
      expect_length(generators, case$dimension)
    } else {
      # Full: every word lies within min_weight - 1 of a codeword.
      near <- vapply(seq_len(4^case$length) - 1L, function(x)
        min(symbol_weight(bitwXor(code, x), case$length)) < case$min_weight, TRUE)
      expect_true(all(near), label = label)
    }
  }
})

test_that("the search beats greedy where greedy is far from the best known size", {
  # Greedy takes the 64 words of a linear code; unions of cosets pass 100
  # at once, and the graph's local search finds more than greedy too.
  got <- greedy_and_searched(1e5, 6, 3, "hamming", gc_content = FALSE, no_triplets = FALSE,
                             no_self_complementary = FALSE, seed = 1, time_limit = 2)
  expect_identical(length(got$greedy), 64L)
  expect_gt(length(got$searched), 100)
  got <- greedy_and_searched(1e5, 6, 3, "levenshtein", gc_content = FALSE, no_triplets = FALSE,
                             no_self_complementary = FALSE, seed = 1, time_limit = 2)
  expect_gt(length(got$searched), length(got$greedy))
})

test_that("start stays, n ends the search, and a seed repeats it on one thread", {
  start <- c("ACGTAC", "TTGCAG")
  runs <- lapply(1:2, function(i)
    design_barcodes(90, 6, 3, "levenshtein", start = start, gc_content = FALSE,
                    no_triplets = FALSE, no_self_complementary = FALSE, seed = 9,
                    order = "lexicographic", time_limit = 60))
  expect_identical(runs[[1]], runs[[2]])
  expect_length(runs[[1]], 90)
  expect_identical(as.vector(runs[[1]])[1:2], start)
  expect_keeps_distance(runs[[1]], "levenshtein", 3, "start")
  expect_false(attr(runs[[1]], "exhausted"))
})

test_that("several threads search together", {
  for (metric in c("hamming", "seqlev")) {
    got <- greedy_and_searched(1e5, 7, 3, metric, seed = 4, threads = 3)
    expect_gte(length(got$searched), length(got$greedy))
    expect_keeps_distance(got$searched, metric, 3, metric)
  }
})

test_that("Ctrl-C ends the search with the best set so far and a warning", {
  skip_on_os("windows")
  parent <- Sys.getpid()
  child <- parallel::mcparallel({
    Sys.sleep(1.5)
    tools::pskill(parent, tools::SIGINT)
  })
  warned <- NULL
  got <- withCallingHandlers(
    design_barcodes(1e5, 8, 3, "levenshtein", gc_content = FALSE, no_triplets = FALSE,
                    no_self_complementary = FALSE, order = "lexicographic", time_limit = 60),
    warning = function(w) {
      warned <<- c(warned, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  parallel::mccollect(child)
  expect_true(any(grepl("interrupted: the search stopped early", warned)))
  expect_lt(max(attr(got, "search")$seconds), 30)
  expect_gte(length(got), 1025)  # greedy's size
  expect_keeps_distance(got, "levenshtein", 3, "interrupted")
})

test_that("time_limit and threads are checked", {
  for (bad in list(-1, NA, Inf, "1", c(1, 2)))
    expect_error(design_barcodes(10, 6, 3, time_limit = bad), "`time_limit` must be",
                 label = deparse(bad))
  for (bad in list(0, 1.5, NA))
    expect_error(design_barcodes(10, 6, 3, time_limit = 1, threads = bad),
                 "`threads` must be", label = deparse(bad))
})

test_that("the graph's ball finds every conflict of each metric, and only conflicts", {
  # Words near one another (a few edits of a few seeds), so that every kind
  # of neighbour occurs; the conflicts by all pairs of the library's metric.
  set.seed(21)
  near <- function(word, edits) {
    for (k in seq_len(edits)) {
      at <- sample.int(nchar(word), 1)
      base <- sample(c("A", "C", "G", "T"), 1)
      word <- switch(sample(3, 1),
                     paste0(substr(word, 1, at - 1), base, substring(word, at + 1)),
                     paste0(base, substr(word, 1, nchar(word) - 1)),  # a base in front
                     paste0(substring(word, 2), base))
    }
    word
  }
  seeds <- random_texts(6, 7)
  words <- unique(c(seeds, vapply(rep(seeds, 40), near, "", edits = 3)))
  cases <- data.frame(metric = c("hamming", "levenshtein", "seqlev", "phaseshift", "phaseshift",
                                 "levenshtein", "hamming"),
                      d = c(3, 3, 3, 3, 4, 5, 5), cost_sub = c(1, 1, 1, 1, 2, 2, 2),
                      cost_indel = c(1, 1, 1, 1, 1, 3, 1),
                      exact = c(TRUE, TRUE, FALSE, TRUE, FALSE, FALSE, TRUE))
  for (i in seq_len(nrow(cases))) {
    case <- cases[i, ]
    m <- distance_matrix(words, words, case$metric, case$cost_sub, case$cost_indel)
    conflict <- (m < case$d | t(m) < case$d) & !diag(length(words))
    # The table by hashing, by word number, and (words in their order) by
    # counting the words below.
    for (lookup in c("hashed", "direct", "counted")) {
      label <- paste(case$metric, case$d, case$cost_sub, case$cost_indel, lookup)
      order <- if (lookup == "counted") order(words, method = "radix") else seq_along(words)
      got <- kt_test_search_neighbours(case$metric, case$cost_sub, case$cost_indel, 7, case$d,
                                       words[order], lookup != "hashed")
      expect_identical(attr(got, "exact"), case$exact, label = label)
      found <- matrix(FALSE, length(words), length(words))
      for (v in seq_along(got)) found[v, got[[v]]] <- TRUE
      expect_identical(found, conflict[order, order], label = label)
    }
  }
})

test_that("every way ends within the time, even where one list would outlast any limit", {
  # Distance 10 on 12 letters: a candidate's edit ball holds some 10^17
  # texts, so a list never ends; each way must give up on it at the limit
  # (no clock is read here: without the cut the call would not return).
  set.seed(5)
  candidates <- random_texts(300, 12)
  for (way in c("", "graph", "lazy")) for (metric in c("levenshtein", "phaseshift")) {
    withr::local_envvar(KORVANIXTOOLS_DESIGN_WAY = way)
    label <- paste(metric, way)
    got <- greedy_and_searched(1e5, 12, 10, metric, candidates = candidates, gc_content = FALSE,
                               no_triplets = FALSE, no_self_complementary = FALSE)
    expect_gte(length(got$searched), length(got$greedy), label = label)
    expect_keeps_distance(got$searched, metric, 10, label)
  }
})
