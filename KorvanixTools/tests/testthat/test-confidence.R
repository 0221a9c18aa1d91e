# How sure each assignment is: posteriors from base qualities against the
# plain reference of helper-confidence.R, min_confidence, FASTQ runs with
# one and two indexes, and the errors of the new arguments.

cf_barcodes <- c(s1 = "ACGTAC", s2 = "TTGCAA", s3 = "GATCGA", s4 = "CCATGT", s5 = "ACGTTC")

# Reads of the barcodes with errors at their low-quality bases, a few of
# them with an indel (for the edit metrics), and a few random ones.
cf_reads <- function(n, barcodes, indels = FALSE) {
    reads <- vapply(seq_len(n), function(i) {
        b <- if (i %% 10 == 0) paste(sample(c("A", "C", "G", "T"), nchar(barcodes[1]), TRUE), collapse = "")
             else barcodes[[sample(length(barcodes), 1)]]
        if (indels && i %% 3 == 0) b <- fq_mutate(b, 1)
        paste(cf_read(b), collapse = " ")
    }, "")
    parts <- strsplit(reads, " ")
    list(read = vapply(parts, `[`, "", 1), quality = vapply(parts, `[`, "", 2))
}

test_that("the posterior equals the reference summed over every barcode", {
    set.seed(20)
    # Case: metric, indel rate, whether reads carry indels.
    cases <- list(list("hamming", 0.001, FALSE), list("levenshtein", 0.001, TRUE),
                  list("levenshtein", 0.05, TRUE), list("seqlev", 0.001, TRUE),
                  list("seqlev", 0.02, TRUE), list("seqlev", 0, FALSE))
    for (case in cases) {
        metric <- case[[1]]
        x <- cf_reads(60, cf_barcodes, indels = case[[3]])
        # Lower-case letters read as upper case, in reads as in barcodes.
        got <- demultiplex(tolower(x$read), cf_barcodes, metric, quality = x$quality,
                           min_confidence = 0, indel_rate = case[[2]])
        want <- lapply(seq_along(x$read), function(i)
            cf_single(cf_likelihoods(x$read[i], x$quality[i], cf_barcodes, metric, case[[2]]),
                      nchar(x$read[i])))
        label <- paste(metric, case[[2]])
        expect_equal(got$confidence, vapply(want, `[[`, 0, "confidence"), tolerance = 1e-10,
                     label = label)
        expect_identical(got$sample, names(cf_barcodes)[vapply(want, `[[`, 0L, "best")], label = label)
        # The distance is that of the barcode given.
        expect_identical(got$distance, distances(x$read, got$barcode, metric), label = label)
    }
})

test_that("without indels the edit metrics' sums are the Hamming product", {
    set.seed(21)
    x <- cf_reads(40, cf_barcodes)
    hamming <- demultiplex(x$read, cf_barcodes, "hamming", quality = x$quality, min_confidence = 0)
    for (metric in c("levenshtein", "seqlev")) {
        edit <- demultiplex(x$read, cf_barcodes, metric, quality = x$quality, min_confidence = 0,
                            indel_rate = 0)
        expect_equal(edit$confidence, hamming$confidence, tolerance = 1e-12, label = metric)
    }
})

test_that("long windows neither underflow nor lose the posterior", {
    # 60 bases at Q40 with ten errors each way: the likelihoods are far below
    # the smallest double, their ratios are not.
    a <- paste(rep("ACGTTGCA", 8), collapse = "")
    b <- paste(rep("TGCAACGT", 8), collapse = "")
    read <- a
    substring(read, seq(3, 60, by = 6), seq(3, 60, by = 6)) <- "T"
    quality <- strrep("I", 64)
    for (metric in c("hamming", "levenshtein", "seqlev")) {
        got <- demultiplex(read, c(a, b), metric, quality = quality, min_confidence = 0)
        want <- cf_single(cf_likelihoods(read, quality, c(a, b), metric), 64)
        expect_equal(got$confidence, want$confidence, tolerance = 1e-10, label = metric)
    }
})

test_that("min_confidence sends unsure reads to NA and keeps their confidence", {
    # Case: read, quality, the barcode expected at min_confidence 0.95.
    cases <- data.frame(
        read = c("ACGTAC", "ACGTAC", "ACGTCC", "ACGTCC", "GGGGGG", "ACGTAC", "ACGTAC"),
        quality = c("IIIIII", "######", "IIII#I", "IIIIII", "IIIIII", "#IIIII", "IIII#I"),
        expected = c("s1", NA, NA, NA, NA, "s1", NA))
    # s1 and s5 differ in their 5th base alone. "ACGTCC" is one mismatch
    # from both there: unsure at any quality. "ACGTAC" is s1 for sure while
    # its 5th base is, whatever its first base's quality, and unsure when
    # that base is of low quality. "GGGGGG" is a read of no barcode.
    got <- demultiplex(cases$read, cf_barcodes, "hamming", quality = cases$quality)
    expect_identical(got$sample, cases$expected)
    expect_identical(is.na(got$barcode), got$confidence < 0.95)
    expect_true(all(got$confidence[is.na(cases$expected)] < 0.95))
    lower <- demultiplex(cases$read, cf_barcodes, "hamming", quality = cases$quality,
                         min_confidence = 0.3)
    expect_identical(lower$confidence, got$confidence)
    expect_identical(sum(!is.na(lower$barcode)), sum(got$confidence >= 0.3))
})

test_that("without quality the results are those of before, the new arguments aside", {
    set.seed(22)
    x <- cf_reads(50, cf_barcodes, indels = TRUE)
    for (metric in c("hamming", "seqlev")) {
        reads <- if (metric == "hamming") substr(paste0(x$read, "AAAAAA"), 1, 6) else x$read
        plain <- demultiplex(reads, cf_barcodes, metric, ambiguous = "undetermined")
        expect_identical(demultiplex(reads, cf_barcodes, metric, ambiguous = "undetermined",
                                     quality = NULL, min_confidence = 0.5, indel_rate = 0.3),
                         plain)
        expect_false("confidence" %in% names(plain))
        with <- demultiplex(reads, cf_barcodes, metric, quality = strrep("I", nchar(reads)),
                            runner_up = FALSE)
        expect_identical(names(with), c("barcode", "distance", "sample", "confidence"))
    }
})

test_that("a QualityScaledDNAStringSet gives its own qualities", {
    skip_if_not_installed("Biostrings")
    set.seed(23)
    x <- cf_reads(20, cf_barcodes)
    reads <- Biostrings::QualityScaledDNAStringSet(Biostrings::DNAStringSet(x$read),
                                                   Biostrings::PhredQuality(x$quality))
    expect_identical(demultiplex(reads, cf_barcodes, "hamming", quality = TRUE),
                     demultiplex(x$read, cf_barcodes, "hamming", quality = x$quality))
})

test_that("the confidence arguments' errors name them", {
    reads <- c("ACGTAC", "TTGCAA")
    # Case: arguments, message.
    cases <- list(
        list(list(quality = "IIIIII"), "`quality` has 1 strings for 2 reads"),
        list(list(quality = c("IIIIII", NA)), "`quality` has NA at element 2"),
        list(list(quality = c("IIIIII", "III II")), "`quality` element 2 has a letter outside"),
        list(list(quality = c("IIIIII", "IIIII")), "`quality` element 2 has 5 letters for a read of 6"),
        list(list(quality = TRUE), "`quality = TRUE` needs `reads` with qualities"),
        list(list(quality = 1:2), "`quality` must be NULL, TRUE or a character vector"),
        list(list(quality = c("IIIIII", "IIIIII"), min_confidence = 1.5),
             "`min_confidence` must be one number from 0 to 1"),
        list(list(quality = c("IIIIII", "IIIIII"), indel_rate = 0.5),
             "`indel_rate` must be one number from 0 to below 0.5"),
        list(list(quality = c("IIIIII", "IIIIII"), metric = "phaseshift"),
             "`quality`: confidence is measured under \"hamming\", \"levenshtein\" and \"seqlev\""))
    for (case in cases) {
        args <- c(list(reads, cf_barcodes), case[[1]])
        if (is.null(args$metric)) args$metric <- "hamming"
        expect_error(do.call(demultiplex, args), case[[2]], fixed = TRUE, label = case[[2]])
    }
    dir <- fq_dir()
    fq <- fq_write(file.path(dir, "r.fastq"), "r1", "ACGTACGG")
    expect_error(demultiplex_fastq(fq, cf_barcodes, file.path(dir, "out"), quality = NA),
                 "`quality` must be TRUE or FALSE", fixed = TRUE)
    expect_error(demultiplex_fastq(fq, cf_barcodes, file.path(dir, "out"), quality = TRUE,
                                   metric = "phaseshift"),
                 "`quality`: confidence is measured under", fixed = TRUE)
    expect_false(dir.exists(file.path(dir, "out")))
})

test_that("a FASTQ run with quality assigns by the posterior of read 1's window", {
    set.seed(24)
    dir <- fq_dir()
    x <- cf_reads(150, cf_barcodes, indels = TRUE)
    tail <- fq_bases(150, 10)
    bases <- paste0(x$read, tail)
    quality <- paste0(x$quality, strrep("I", 10))
    names <- sprintf("r%d", seq_along(bases))
    fq <- cf_write_fastq(file.path(dir, "r.fastq"), names, bases, quality)
    s <- demultiplex_fastq(fq, cf_barcodes, file.path(dir, "out"), quality = TRUE,
                           indel_rate = 0.01)
    # The window: the barcodes' length and one base of room for an insertion.
    want <- lapply(seq_along(bases), function(i) {
        w <- substr(bases[i], 1, 7)
        cf_single(cf_likelihoods(w, substr(quality[i], 1, 7), cf_barcodes, "seqlev", 0.01), 7)
    })
    confidence <- vapply(want, `[[`, 0, "confidence")
    sample <- ifelse(confidence >= 0.95, names(cf_barcodes)[vapply(want, `[[`, 0L, "best")],
                     "undetermined")
    expect_identical(s$reads, as.double(table(factor(sample, s$sample))))
    for (k in c("s1", "undetermined"))
        expect_identical(fq_read(file.path(dir, "out", paste0(k, ".fastq.gz")))$header,
                         paste0("@", names[sample == k]), label = k)
    bins <- attr(s, "confidence")
    expect_identical(names(bins), c("from", "to", "reads"))
    expect_identical(bins$reads, as.double(tabulate(pmin(floor(confidence * 20), 19) + 1, 20)))
    # The same run without quality is the run of before.
    plain <- demultiplex_fastq(fq, cf_barcodes, file.path(dir, "plain"))
    expect_null(attr(plain, "confidence"))
    expect_identical(plain$reads, demultiplex_fastq(fq, cf_barcodes, file.path(dir, "plain2"),
                                                    quality = FALSE, min_confidence = 0)$reads)
    # The plot draws the histogram beside the samples, or alone.
    grDevices::pdf(NULL)
    on.exit(grDevices::dev.off())
    expect_identical(plot(s), s)
    expect_identical(plot(s, type = "confidence"), s)
    expect_error(plot(plain, type = "confidence"), "needs the summary of a run with `quality = TRUE`")
})

test_that("dual indexes: the pair's posterior over the samples, hopped pairs and no barcode", {
    set.seed(25)
    dir <- fq_dir()
    i7 <- c(A = "ACGTACGT", B = "TTGGCCAA", C = "GATCGATC", D = "CAGTTGAC")
    i5 <- c(A = "CTTAGCGA", B = "GAACTTCG", C = "TCGGATTC", D = "AGCTCAGT")
    set <- data.frame(sample = names(i7), index = unname(i7), index2 = unname(i5))
    n <- 160
    s7 <- sample(4, n, TRUE)
    # A fifth of the pairs hopped, a tenth with a random index2.
    s5 <- ifelse(runif(n) < 0.2, sample(4, n, TRUE), s7)
    r1 <- t(vapply(s7, function(k) cf_read(i7[[k]]), c("", "")))
    r2 <- t(vapply(seq_len(n), function(i)
        cf_read(if (i %% 10 == 0) "GGGGCCCC" else i5[[s5[i]]]), c("", "")))
    names <- sprintf("r%d", seq_len(n))
    files <- data.frame(R1 = cf_write_fastq(file.path(dir, "R1.fastq"), names, "ACGTTT", "IIIIII"),
                        I1 = cf_write_fastq(file.path(dir, "I1.fastq"), names, r1[, 1], r1[, 2]),
                        I2 = cf_write_fastq(file.path(dir, "I2.fastq"), names, r2[, 1], r2[, 2]))
    s <- demultiplex_fastq(files, set, file.path(dir, "out"), metric = "hamming",
                           index2_orientation = "forward", quality = TRUE)
    want <- lapply(seq_len(n), function(i)
        cf_dual(cf_likelihoods(r1[i, 1], r1[i, 2], i7, "hamming"),
                cf_likelihoods(r2[i, 1], r2[i, 2], i5, "hamming"), 8, 8, 1:4, 1:4))
    confidence <- vapply(want, `[[`, 0, "confidence")
    sample <- ifelse(confidence >= 0.95, names(i7)[vapply(want, `[[`, 0L, "best")], "undetermined")
    expect_identical(s$reads, as.double(table(factor(sample, s$sample))))
    expect_identical(attr(s, "confidence")$reads,
                     as.double(tabulate(pmin(floor(confidence * 20), 19) + 1, 20)))
    # No hopped read with sure indexes goes to a sample.
    sure <- vapply(paste0(r1[, 2], r2[, 2]), function(q) min(utf8ToInt(q)) - 33 >= 25, TRUE)
    hopped <- s5 != s7 & vapply(seq_len(n), function(i) i %% 10 != 0, TRUE)
    expect_true(all(sample[hopped & sure] == "undetermined"))
})

test_that("quality takes sets of several lengths, the longer barcode likelier at equal fit", {
    set.seed(27)
    set <- c(short = "ACGT", long = "ACGTTAGC", other = "GGATCCAT", mid = "TTGCAG")
    # demultiplex(): under Sequence-Levenshtein each barcode's alignments to
    # a beginning of the read, the rest template, summed as for one length.
    x <- cf_reads(40, set, indels = TRUE)
    reads <- paste0(x$read, "CAGC")
    quality <- paste0(x$quality, "IIII")
    got <- demultiplex(reads, set, "seqlev", quality = quality, min_confidence = 0)
    want <- lapply(seq_along(reads), function(i)
        cf_single(cf_likelihoods(reads[i], quality[i], set, "seqlev"), nchar(reads[i])))
    expect_equal(got$confidence, vapply(want, `[[`, 0, "confidence"), tolerance = 1e-10)
    expect_identical(got$sample, names(set)[vapply(want, `[[`, 0L, "best")])
    # The prefix rule at high quality: the short barcode then template, and
    # the long one.
    sure <- demultiplex(c("ACGTCAGCTT", "ACGTTAGCCA"), set, "seqlev",
                        quality = rep(strrep("I", 10), 2))
    expect_identical(sure$sample, c("short", "long"))
    expect_true(all(sure$confidence > 0.95))

    # A FASTQ run under Levenshtein: the window is the longest barcode's, and
    # each barcode meets only the bases it covers (the rest template), as
    # the run's distances measure each length.
    dir <- fq_dir()
    x <- cf_reads(60, set)
    tail <- fq_bases(60, 12)
    bases <- substr(paste0(x$read, tail), 1, 20)
    qualities <- substr(paste0(x$quality, strrep("I", 12)), 1, 20)
    fq <- cf_write_fastq(file.path(dir, "r.fastq"), sprintf("r%d", 1:60), bases, qualities)
    s <- demultiplex_fastq(fq, set, file.path(dir, "out"), metric = "levenshtein",
                           quality = TRUE)
    want <- vapply(seq_along(bases), function(i) {
        lik <- vapply(set, function(b) {
            l <- nchar(b)
            cf_likelihood(substr(bases[i], 1, l), substr(qualities[i], 1, l), b, "levenshtein",
                          0.001) * 4^-(8 - l)
        }, 0)
        call <- cf_single(lik, 8)
        if (call$confidence >= 0.95) names(set)[call$best] else "undetermined"
    }, "")
    expect_identical(s$reads, as.double(table(factor(want, s$sample))))
    expect_gt(sum(s$reads[s$sample != "undetermined"]), 30)
})

test_that("quality with a barcode index gives what its barcodes, metric and cap give", {
    set.seed(28)
    x <- cf_reads(40, cf_barcodes, indels = TRUE)
    index <- barcode_index(cf_barcodes, "seqlev", max_distance = 1)
    expect_identical(demultiplex(x$read, index, quality = x$quality),
                     demultiplex(x$read, cf_barcodes, "seqlev", max_distance = 1,
                                 quality = x$quality))
    dir <- fq_dir()
    fq <- cf_write_fastq(file.path(dir, "r.fastq"), sprintf("r%d", 1:40),
                         paste0(x$read, "ACGTAC"), paste0(x$quality, "IIIIII"))
    expect_identical(demultiplex_fastq(fq, index, file.path(dir, "a"), quality = TRUE),
                     demultiplex_fastq(fq, cf_barcodes, file.path(dir, "b"), quality = TRUE))
})
