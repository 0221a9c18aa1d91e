barcodes <- fq_barcode_set

# The rank of a tie, in plain R: the barcode, whole, aligned to every
# beginning of the window over the full table; the cheapest cost, then the
# summed weight of the alignments of that cost, each 1/3 per substitution and
# 1/4 per window base the barcode does not explain (insertions and the bases
# after the barcode's end).
fq_tie_rank <- function(barcode, window, cost_sub = 1, cost_indel = 1) {
    b <- strsplit(barcode, "")[[1]]
    w <- strsplit(window, "")[[1]]
    cost <- matrix(Inf, length(b) + 1, length(w) + 1)
    weight <- matrix(0, length(b) + 1, length(w) + 1)
    for (i in seq_len(length(b) + 1)) for (j in seq_len(length(w) + 1)) {
        if (i == 1 && j == 1) {
            cost[1, 1] <- 0
            weight[1, 1] <- 1
            next
        }
        ways <- list()
        if (i > 1 && j > 1) {
            same <- b[i - 1] == w[j - 1]
            ways[[1]] <- c(cost[i - 1, j - 1] + if (same) 0 else cost_sub,
                           weight[i - 1, j - 1] * if (same) 1 else 1 / 3)
        }
        if (i > 1) ways[[length(ways) + 1]] <- c(cost[i - 1, j] + cost_indel, weight[i - 1, j])
        if (j > 1) ways[[length(ways) + 1]] <- c(cost[i, j - 1] + cost_indel, weight[i, j - 1] / 4)
        ways <- do.call(rbind, ways)
        cost[i, j] <- min(ways[, 1])
        weight[i, j] <- sum(ways[ways[, 1] == cost[i, j], 2])
    }
    last <- cost[length(b) + 1, ]
    best <- min(last)
    tail <- 4^-(length(w) + 1 - seq_along(last))
    c(cost = best, weight = sum((weight[length(b) + 1, ] * tail)[last == best]))
}

# Which of the tied barcodes `tied` (indices, in order) gets the window:
# list(barcode = the earliest of the top rank, unique = whether alone there).
fq_tie_winner <- function(tied, window, cost_sub = 1, cost_indel = 1) {
    ranks <- vapply(tied, function(b) fq_tie_rank(barcodes[b], window, cost_sub, cost_indel),
                    c(cost = 0, weight = 0))
    ahead <- function(x, y) x[1] < y[1] || (x[1] == y[1] && x[2] - y[2] > 1e-9 * x[2])
    top <- 1
    for (k in seq_along(tied)[-1]) if (ahead(ranks[, k], ranks[, top])) top <- k
    alone <- all(vapply(seq_along(tied)[-top], function(k) ahead(ranks[, top], ranks[, k]), TRUE))
    list(barcode = tied[top], unique = alone)
}

# A window's sample under the run's rules, from its distance to every
# barcode: the nearest barcode within max_distance; a tie under an edit
# metric goes to the winner of the tie rank, and one that still stands (or
# any tie under the other metrics) to the earliest of the top with
# ambiguous_first, else nowhere.
fq_choose <- function(d, window, metric, max_distance, ambiguous_first, cost_sub = 1,
                      cost_indel = 1) {
    best <- which.min(d)
    if (d[best] > max_distance) return(c(NA, NA))
    tied <- which(d == d[best])
    if (length(tied) == 1) return(c(best, d[best]))
    if (metric %in% c("seqlev", "levenshtein")) {
        w <- fq_tie_winner(tied, window, cost_sub, cost_indel)
        if (w$unique || ambiguous_first) c(w$barcode, d[best]) else c(NA, NA)
    } else if (ambiguous_first) c(best, d[best]) else c(NA, NA)
}

fq_distances <- function(window, metric, cost_sub = 1, cost_indel = 1) {
    vapply(barcodes, function(b) Korvanix::distance(b, window, metric, cost_sub, cost_indel), 0)
}

# The plain reference: each window against every barcode through the
# library's distance(), then the run's rules.
fq_reference <- function(windows, metric, max_distance, ambiguous_first, cost_sub = 1,
                         cost_indel = 1) {
    rows <- lapply(windows, function(w) {
        if (is.na(w)) return(c(NA, NA))
        fq_choose(fq_distances(w, metric, cost_sub, cost_indel), w, metric, max_distance,
                  ambiguous_first, cost_sub, cost_indel)
    })
    data.frame(sample = vapply(rows, `[`, 0, 1), distance = vapply(rows, `[`, 0, 2))
}

# The same from demultiplex() on the same windows; only the reads it reports
# tied are measured against every barcode, to find the barcodes they tie with.
fq_demultiplexed <- function(windows, metric, max_distance, ambiguous_first) {
    out <- data.frame(sample = rep(NA_real_, length(windows)), distance = NA_real_)
    measured <- !is.na(windows)
    found <- demultiplex(windows[measured], barcodes, metric, max_distance = max_distance)
    keep <- !is.na(found$barcode) & !found$tied
    out$sample[measured][keep] <- match(found$sample[keep], names(barcodes))
    out$distance[measured][keep] <- found$distance[keep]
    for (r in which(!is.na(found$barcode) & found$tied)) {
        w <- windows[measured][r]
        d <- fq_distances(w, metric)
        expect_identical(min(d), found$distance[r])
        expect_identical(names(barcodes)[which.min(d)], found$sample[r])
        chosen <- fq_choose(d, w, metric, max_distance, ambiguous_first)
        out$sample[measured][r] <- chosen[1]
        out$distance[measured][r] <- chosen[2]
    }
    out
}

# Every output record against the reference, read by read and in order, and
# the summary's counts and mean distances.
expect_run_matches <- function(out, summary, reads, expected, mates = NULL) {
    samples <- c(names(barcodes), "undetermined")
    sample_of <- ifelse(is.na(expected$sample), length(samples), expected$sample)
    for (s in seq_along(samples)) {
        got <- fq_read(file.path(out, paste0(samples[s], ".fastq.gz")))
        mine <- sample_of == s
        expect_identical(got$header, sprintf("@%s", reads$name[mine]), label = samples[s])
        expect_identical(got$bases, reads$bases[mine], label = samples[s])
        expect_identical(got$quality, fq_quality(reads$bases[mine]), label = samples[s])
        if (!is.null(mates)) {
            got_mates <- fq_read(file.path(out, paste0(samples[s], "_R2.fastq.gz")))
            expect_identical(got_mates$bases, mates[mine], label = samples[s])
        }
        expect_equal(summary$reads[s], sum(mine), label = samples[s])
        if (s < length(samples) && any(mine))
            expect_equal(summary$mean_distance[s], mean(expected$distance[mine]), label = samples[s])
    }
    expect_equal(sum(summary$share), 1)
    expect_true(file.exists(file.path(out, "summary.tsv")))
    expect_false(any(grepl("\\.part$", fq_files(out))))
}

test_that("every read goes where the plain reference sends it", {
    set.seed(11)
    reads <- fq_simulate(barcodes, 300)
    # Some reads one substitution from both S01 and S02, and a few too short
    # for Hamming.
    tie <- barcodes[1]
    substr(tie, 4, 4) <- substr(barcodes[2], 4, 4)
    reads$bases[1:5] <- paste0(tie, "ACGTACGT")
    reads$bases[6:8] <- substr(reads$bases[6:8], 1, 9)
    prefixed <- paste0("GA", reads$bases)
    cases <- list(
        list(metric = "seqlev", max = 2, ambiguous = "undetermined", start = 1, gz = TRUE),
        list(metric = "seqlev", max = 1, ambiguous = "first", start = 3, gz = FALSE),
        list(metric = "levenshtein", max = 1, ambiguous = "undetermined", start = 1, gz = TRUE),
        list(metric = "hamming", max = 2, ambiguous = "first", start = 3, gz = FALSE),
        list(metric = "phaseshift", max = 2, ambiguous = "undetermined", start = 1, gz = TRUE)
    )
    for (case in cases) {
        dir <- fq_dir()
        bases <- if (case$start == 3) prefixed else reads$bases
        input <- fq_write(file.path(dir, if (case$gz) "r.fastq.gz" else "r.fastq"), reads$name, bases)
        extra <- if (case$metric == "seqlev") case$max else 0
        windows <- substr(bases, case$start, case$start + 8 + extra - 1)
        if (case$metric %in% c("hamming", "phaseshift")) windows[nchar(windows) < 8] <- NA
        expected <- fq_reference(windows, case$metric, case$max, case$ambiguous == "first")
        expect_identical(fq_demultiplexed(windows, case$metric, case$max, case$ambiguous == "first"),
                         expected, label = case$metric)
        if (case$metric != "phaseshift")
            expect_identical(expected$sample[1:5], rep(if (case$ambiguous == "first") 1 else NA_real_, 5))
        out <- file.path(dir, "out")
        summary <- demultiplex_fastq(input, barcodes, out, metric = case$metric,
                                     max_distance = case$max, barcode_start = case$start,
                                     ambiguous = case$ambiguous, chunk_size = 64)
        reads_here <- reads
        reads_here$bases <- bases
        expect_run_matches(out, summary, reads_here, expected)
    }
})

test_that("a tie goes to the barcode more likely to have begun the read, or stays", {
    # r1 is one edit from Y (a substitution of its last base) and from X (a
    # deletion of one of its three C, three ways to the same read): X wins
    # although Y comes first. r2 is one substitution from P and from Q at the
    # same base, which nothing in the read tells apart.
    tie_barcodes <- c(Y = "ACCGTAGA", X = "ACCCGTAG", P = "AAAAGGGG", Q = "AAAACGGG")
    reads <- c(r1 = "ACCGTAGTGCATGCA", r2 = "AAAATGGGTCAGTCA")
    found <- demultiplex(substr(reads, 1, 9), tie_barcodes, "seqlev", max_distance = 1)
    expect_identical(found$distance, c(1, 1))
    expect_identical(found$tied, c(TRUE, TRUE))
    dir <- fq_dir()
    input <- fq_write(file.path(dir, "r.fastq"), names(reads), reads)
    cases <- list(list(ambiguous = "undetermined", r2 = "undetermined"),
                  list(ambiguous = "first", r2 = "P"))
    for (case in cases) {
        out <- file.path(dir, case$ambiguous)
        summary <- demultiplex_fastq(input, tie_barcodes, out, max_distance = 1,
                                     ambiguous = case$ambiguous)
        expect_identical(fq_read(file.path(out, "X.fastq.gz"))$header, "@r1")
        expect_identical(fq_read(file.path(out, paste0(case$r2, ".fastq.gz")))$header, "@r2")
        expect_identical(summary$reads, c(0, 1, as.numeric(case$r2 == "P"), 0,
                                          as.numeric(case$r2 == "undetermined")))
    }
})

test_that("runs full of ties follow the plain tie rank read by read", {
    # S01 with its letter 4 from S02 is one substitution from both; one more
    # random edit gives reads that mostly tie between them, some of which
    # the rank breaks. The run must match the plain rank on each.
    set.seed(13)
    n <- 200
    middle <- barcodes[1]
    substr(middle, 4, 4) <- substr(barcodes[2], 4, 4)
    bases <- vapply(seq_len(n), function(i) paste0(fq_mutate(middle, 1), fq_bases(1, 12)), "")
    reads <- data.frame(name = sprintf("t%d", seq_len(n)), bases = bases)
    dir <- fq_dir()
    input <- fq_write(file.path(dir, "t.fastq.gz"), reads$name, reads$bases)
    windows <- substr(bases, 1, 10)
    tied <- demultiplex(windows, barcodes, "seqlev", max_distance = 2)$tied
    for (ambiguous in c("undetermined", "first")) {
        expected <- fq_reference(windows, "seqlev", 2, ambiguous == "first")
        if (ambiguous == "undetermined")
            expect_gt(sum(tied & !is.na(expected$sample)), 50)
        out <- file.path(dir, ambiguous)
        summary <- demultiplex_fastq(input, barcodes, out, max_distance = 2, ambiguous = ambiguous,
                                     threads = 2, chunk_size = 50)
        expect_run_matches(out, summary, reads, expected)
    }
})

test_that("mates and index reads follow read 1", {
    set.seed(12)
    reads <- fq_simulate(barcodes, 200)
    mates <- fq_bases(200, 30)
    dir <- fq_dir()
    r1 <- fq_write(file.path(dir, "r1.fastq.gz"), reads$name, reads$bases, "/1")
    r2 <- fq_write(file.path(dir, "r2.fastq.gz"), reads$name, mates, "/2")
    expected <- fq_demultiplexed(substr(reads$bases, 1, 10), "seqlev", 2, FALSE)
    out <- file.path(dir, "paired")
    summary <- demultiplex_fastq(r1, barcodes, out, max_distance = 2, mate_fastq = r2,
                                 chunk_size = 50, threads = 2)
    named <- transform(reads, name = paste0(name, "/1"))
    expect_run_matches(out, summary, named, expected, mates = mates)

    # The barcode in an index file of 13 bases, longer than the barcodes: it
    # is measured through the window of read 1 (10 bases), which within
    # max_distance answers as the whole read would. Read 1 then carries no
    # barcode at all.
    index <- fq_write(file.path(dir, "i1.fastq"), reads$name, substr(reads$bases, 1, 13))
    plain <- fq_write(file.path(dir, "plain.fastq"), reads$name, mates)
    expected <- fq_demultiplexed(substr(reads$bases, 1, 13), "seqlev", 2, FALSE)
    out <- file.path(dir, "indexed")
    summary <- demultiplex_fastq(plain, barcodes, out, max_distance = 2, index_fastq = index,
                                 mate_fastq = r2)
    expect_run_matches(out, summary, transform(reads, bases = mates), expected, mates = mates)
})

test_that("barcodes come as a named vector, a data frame or a FASTA file", {
    fixture <- fq_fixture(60, 13)
    dir <- fixture$dir
    input <- fixture$input
    fasta <- file.path(dir, "barcodes.fasta")
    writeLines(paste0(">", names(barcodes), " some description\n", substr(barcodes, 1, 4), "\n",
                      substr(barcodes, 5, 8)), fasta)
    forms <- list(barcodes, data.frame(sample = names(barcodes), barcode = unname(barcodes)), fasta)
    results <- lapply(seq_along(forms), function(i)
        demultiplex_fastq(input, forms[[i]], file.path(dir, i)))
    expect_identical(results[[2]], results[[1]])
    expect_identical(results[[3]], results[[1]])
    expect_s3_class(results[[1]], "korvanix_fastq_summary")
    expect_named(results[[1]], c("sample", "barcode", "reads", "share", "mean_distance"))

    # Unnamed barcodes name their own files.
    summary <- demultiplex_fastq(input, unname(barcodes), file.path(dir, "unnamed"))
    expect_identical(summary$sample, c(unname(barcodes), "undetermined"))
    expect_true(file.exists(file.path(dir, "unnamed", paste0(barcodes[1], ".fastq.gz"))))
})

test_that("several files gather into one output per sample, in file order", {
    set.seed(14)
    reads <- fq_simulate(barcodes, 150)
    dir <- fq_dir()
    parts <- split(seq_len(150), rep(1:3, each = 50))
    inputs <- vapply(1:3, function(i) fq_write(file.path(dir, sprintf("r%d.fastq.gz", i)),
                                               reads$name[parts[[i]]], reads$bases[parts[[i]]]), "")
    whole <- fq_write(file.path(dir, "all.fastq"), reads$name, reads$bases)
    one <- demultiplex_fastq(whole, barcodes, file.path(dir, "one"), max_distance = 2)
    three <- demultiplex_fastq(inputs, barcodes, file.path(dir, "three"), max_distance = 2,
                               chunk_size = 7)
    expect_identical(three, one)
    for (f in fq_files(file.path(dir, "one")))
        expect_identical(fq_output(file.path(dir, "three"), f), fq_output(file.path(dir, "one"), f))
})

test_that("chunks of several pieces give the same bytes for any threads and chunk_size", {
    # An input's first chunk goes through in pieces of 16,384 reads, the
    # next read ahead on threads, and later chunks are read ahead whole: two
    # whole pieces and five reads more, in chunks that end within a piece,
    # on one, and beyond the input; twice the file, so that a piece read
    # ahead meets the input's end and the next input starts in pieces again.
    # Blocks are written by a thread of their own while the next are filled.
    set.seed(15)
    n <- 2 * 16384 + 5
    truth <- sample(length(barcodes), n, TRUE)
    tail <- matrix(sample(c("A", "C", "G", "T"), n * 12, TRUE), nrow = n)
    bases <- paste0(unname(barcodes)[truth], do.call(paste0, as.data.frame(tail)))
    random <- runif(n) < 0.1
    bases[random] <- paste0("TTTTTTTT", substring(bases[random], 9))
    dir <- fq_dir()
    input <- fq_write(file.path(dir, "r.fastq"), sprintf("p%d", seq_len(n)), bases)
    runs <- list(list(threads = 1, chunk_size = 1e5), list(threads = 3, chunk_size = 1e5),
                 list(threads = 3, chunk_size = 16384), list(threads = 2, chunk_size = 20000),
                 list(threads = 2, chunk_size = 999))
    bytes <- function(out) {
        files <- fq_files(out)
        files <- files[files != "summary.tsv"]
        stats::setNames(lapply(file.path(out, files), function(f) readBin(f, "raw", file.size(f))), files)
    }
    first <- NULL
    for (run in runs) {
        label <- paste(run$threads, "threads, chunk_size", run$chunk_size)
        out <- file.path(dir, paste0("out-", run$threads, "-", run$chunk_size))
        summary <- demultiplex_fastq(c(input, input), barcodes, out, threads = run$threads,
                                     chunk_size = run$chunk_size)
        expect_equal(sum(summary$reads), 2 * n, label = label)
        if (is.null(first)) {
            first <- list(summary = summary, bytes = bytes(out), out = out)
            # Every read with its barcode whole goes to its sample, in order.
            got <- fq_read(file.path(out, "S03.fastq.gz"))
            mine <- rep(which(truth == 3 & !random), 2)
            expect_identical(got$header, sprintf("@p%d", mine))
            expect_identical(got$bases, bases[mine])
        } else {
            expect_identical(summary, first$summary, label = label)
            expect_identical(bytes(out), first$bytes, label = label)
            expect_identical(fq_output(out, "summary.tsv"), fq_output(first$out, "summary.tsv"),
                             label = label)
        }
    }
})

test_that("Windows line ends are read as line ends", {
    fixture <- fq_fixture(40, 17)
    dir <- fixture$dir
    unix <- fixture$input
    windows <- file.path(dir, "windows.fastq")
    writeBin(charToRaw(gsub("\n", "\r\n", rawToChar(readBin(unix, "raw", file.size(unix))))),
             windows)
    one <- demultiplex_fastq(unix, barcodes, file.path(dir, "unix"))
    two <- demultiplex_fastq(windows, barcodes, file.path(dir, "windows"))
    expect_identical(two, one)
    expect_identical(readLines(file.path(dir, "windows", "S01.fastq.gz")),
                     readLines(file.path(dir, "unix", "S01.fastq.gz")))
})

test_that("an empty input gives empty outputs and a summary of zeros", {
    dir <- fq_dir()
    file.create(file.path(dir, "empty.fastq"))
    summary <- demultiplex_fastq(file.path(dir, "empty.fastq"), barcodes, file.path(dir, "out"))
    expect_equal(summary$reads, rep(0, 13))
    expect_equal(summary$share, rep(0, 13))
    expect_length(readLines(file.path(dir, "out", "S01.fastq.gz")), 0)
})

test_that("malformed input stops with the file and record, and leaves out_dir as it was", {
    good <- c("@r1", "ACGTACGTAA", "+", "IIIIIIIIII")
    set.seed(15)
    many <- fq_simulate(barcodes, 2000)
    cases <- list(
        list(lines = c(good, "@r2", "ACGT"), error = "record 2: the record is truncated after its bases"),
        list(lines = c(good, "@r2"), error = "record 2: the record is truncated after its header"),
        list(lines = c(good, "@r2", "ACGT", "+"), error = "record 2: the record is truncated before its quality"),
        list(lines = c(good, "@r2", "ACGT", "+", "III"),
             error = "record 2: the quality line has 3 letters for 4 bases"),
        list(lines = c(good, good, "r3", "ACGT", "+", "IIII"),
             error = "record 3: the header does not start with '@'"),
        list(lines = c(">r1", "ACGT"), error = "record 1: the header does not start with '@'"),
        list(lines = c(good, "@r2", "ACGT", "-", "IIII"),
             error = "record 2: the third line does not start with '+'"),
        list(lines = c(good, "", good), error = "record 2: blank line where a header"),
        list(lines = c(good, "@r2", "ACGT\r\r", "+", "IIII"),
             error = "record 2: a line ends in two carriage returns"),
        list(lines = "cut", error = "record [0-9]+: the compressed data is cut short or damaged")
    )
    for (case in cases) {
        dir <- fq_dir()
        out <- file.path(dir, "out")
        dir.create(out)
        writeLines("mine", file.path(out, "keep.txt"))
        if (identical(case$lines, "cut")) {
            input <- fq_write(file.path(dir, "bad.fastq.gz"), many$name, many$bases)
            bytes <- readBin(input, "raw", file.size(input))
            writeBin(bytes[seq_len(length(bytes) %/% 2)], input)
        } else {
            input <- file.path(dir, "bad.fastq")
            writeLines(case$lines, input)
        }
        # With threads, the chunk after the current one is read ahead; its
        # error must surface all the same. (A first chunk that no barcode
        # matches also warns; the error is what is tested here.)
        for (threads in 1:2) {
            expect_error(suppressWarnings(
                demultiplex_fastq(input, barcodes, out, chunk_size = 1, threads = threads)),
                         paste0(basename(input), ", ", case$error),
                         fixed = !identical(case$lines, "cut"), label = case$error)
            expect_identical(fq_files(out), "keep.txt", label = case$error)
        }
    }
})

test_that("mates and index files that do not pair with read 1 are errors", {
    dir <- fq_dir()
    r1 <- fq_write(file.path(dir, "r1.fastq"), c("a", "b", "c"), c("ACGTACGT", "AAAAAAAA", "CCCCCCCC"))
    short <- fq_write(file.path(dir, "short.fastq"), c("a", "b"), c("AC", "GT"))
    long <- fq_write(file.path(dir, "long.fastq"), c("a", "b", "c", "d"), rep("ACGTACGT", 4))
    renamed <- fq_write(file.path(dir, "renamed.fastq"), c("a", "x", "c"), rep("ACGTACGT", 3))
    cases <- list(
        list(args = list(mate_fastq = short), error = "short.fastq, record 3: the mate file ends before"),
        list(args = list(index_fastq = long), error = "long.fastq, record 4: the index file has more records"),
        list(args = list(mate_fastq = renamed), error = "renamed.fastq, record 2: read name \"x\" differs from \"b\"")
    )
    for (case in cases) {
        out <- file.path(dir, "out")
        expect_error(do.call(demultiplex_fastq, c(list(r1, barcodes, out), case$args)),
                     case$error, fixed = TRUE)
        expect_identical(fq_files(out), character(0))
    }
})

test_that("bad arguments are errors that name the argument", {
    dir <- fq_dir()
    input <- fq_write(file.path(dir, "r.fastq"), "a", "ACGTACGT")
    file.create(file.path(dir, "a_file"))
    out <- file.path(dir, "out")
    cases <- list(
        list(args = list(file.path(dir, "nope.fastq"), barcodes, out), error = "`fastq`: file \".*nope.fastq\" does not exist"),
        list(args = list(input, barcodes, file.path(dir, "a_file")), error = "`out_dir`: .* cannot be"),
        list(args = list(input, barcodes, file.path(dir, "a_file", "sub")), error = "`out_dir`: .* cannot be created"),
        list(args = list(input, barcodes, out, index_fastq = c(input, input)), error = "`index_fastq` must have one file per `fastq` file"),
        list(args = list(input, barcodes, out, mate_fastq = file.path(dir, "nope")), error = "`mate_fastq`: file"),
        list(args = list(input, c(a = "ACGT", b = "ACG"), out, metric = "hamming"), error = "`barcodes` element 2 has 3 letters, not 4 as element 1 of `barcodes`"),
        list(args = list(input, c(a = "ACGT", a = "ACGA"), out), error = "sample name \"a\" appears twice"),
        list(args = list(input, c(a = "ACGT", b = "ACGT"), out), error = "\"ACGT\" appears twice"),
        list(args = list(input, c(undetermined = "ACGT", b = "ACGA"), out), error = "\"undetermined\" is reserved"),
        list(args = list(input, c("../x" = "ACGT", b = "ACGA"), out), error = "cannot name a file"),
        list(args = list(input, c(a = "ACGT"), out), error = "`barcodes` needs at least 2 barcodes, not 1"),
        list(args = list(input, c(a = "ACGT", a_R2 = "ACGA"), out, mate_fastq = input),
             error = "sample names give the same output file twice \\(\"a_R2.fastq.gz\"\\)"),
        list(args = list(input, file.path(dir, "none.fasta"), out), error = "`barcodes`: a single text must name a FASTA file"),
        list(args = list(input, input, out), error = "is not a FASTA file"),
        list(args = list(input, 1:3, out), error = "`barcodes` must be a named character vector"),
        list(args = list(input, barcodes, out, metric = "euclid"), error = "`metric` must be one of"),
        list(args = list(input, barcodes, out, max_distance = -1), error = "`max_distance` must be"),
        list(args = list(input, barcodes, out, barcode_start = 0), error = "`barcode_start` must be"),
        list(args = list(input, barcodes, out, threads = 1.5), error = "`threads` must be one whole number"),
        list(args = list(input, barcodes, out, chunk_size = NA), error = "`chunk_size` must be"),
        list(args = list(input, barcodes, out, cost_indel = -1), error = "`cost_indel` must be"),
        list(args = list(input, barcodes, out, ambiguous = "maybe"), error = "`ambiguous` must be \"first\" or \"undetermined\"")
    )
    for (case in cases) {
        expect_error(do.call(demultiplex_fastq, case$args), case$error, label = case$error)
        expect_false(dir.exists(out) && length(fq_files(out)) > 0, label = case$error)
    }
})

test_that("the summary plot draws one bar per sample", {
    fixture <- fq_fixture(50, 16)
    dir <- fixture$dir
    input <- fixture$input
    # A chunk far beyond the file reserves nothing for it.
    summary <- demultiplex_fastq(input, barcodes, file.path(dir, "out"), chunk_size = 1e12)
    png(file.path(dir, "plot.png"))
    bars <- plot(summary)
    dev.off()
    expect_identical(bars, summary)
    expect_gt(file.size(file.path(dir, "plot.png")), 0)
    expect_equal(read.delim(file.path(dir, "out", "summary.tsv"), na.strings = "NA",
                            comment.char = "#"),
                 as.data.frame(unclass(summary)))
})
