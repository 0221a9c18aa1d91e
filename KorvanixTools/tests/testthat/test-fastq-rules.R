# demultiplex_fastq under the package's rules: letters, long barcodes, index
# reads longer than the barcodes, a first chunk that assigns nothing, the
# checks it shares with demultiplex, and the plot's margins.

# One small run: reads (and index reads) in plain FASTQ files of a fresh
# directory; the summary and the records of every output.
fq_rules_run <- function(bases, barcodes, index = NULL, env = parent.frame(), ...) {
    dir <- fq_dir(env)
    names <- sprintf("r%d", seq_along(bases))
    input <- fq_write(file.path(dir, "r1.fastq"), names, bases)
    index_file <- if (!is.null(index)) fq_write(file.path(dir, "i1.fastq"), names, index)
    out <- file.path(dir, "out")
    summary <- demultiplex_fastq(input, barcodes, out, index_fastq = index_file, ...)
    samples <- c(summary$sample)
    records <- lapply(samples, function(s) fq_read(file.path(out, paste0(s, ".fastq.gz"))))
    list(summary = summary, records = structure(records, names = samples), out = out)
}

test_that("FASTQ reads and barcodes in lower case are read as upper case, written as read", {
    bc <- c(a = "ACGTACGT", b = "TTGCAACC")
    reads <- c("acgtacgtGGGG", "TTGCAACCgggg", "ttgcaAccTTTT", "CCCCCCCCCCCC")
    cases <- list(
        # barcodes, metric
        list(bc, "seqlev"), list(tolower(bc), "seqlev"), list(bc, "hamming"),
        list(bc, "levenshtein"), list(structure(tolower(bc), names = names(bc)), "phaseshift")
    )
    for (case in cases) {
        label <- paste(case[[1]][1], case[[2]])
        run <- fq_rules_run(reads, case[[1]], metric = case[[2]])
        expect_identical(run$summary$reads, c(1, 2, 1), label = label)
        expect_identical(run$summary$barcode, c(unname(bc), NA), label = label)
        expect_identical(run$records$a$bases, reads[1], label = label)
        expect_identical(run$records$b$bases, reads[2:3], label = label)
    }
})

test_that("barcodes beyond the packed form: exact under seqlev, an error under phaseshift", {
    set.seed(41)
    bc <- c(long1 = fq_bases(1, 30), long2 = fq_bases(1, 30))
    reads <- c(paste0(bc[1], "ACGT"), paste0(fq_mutate(bc[2], 1), "ACGT"), fq_bases(1, 34))
    run <- fq_rules_run(reads, bc, max_distance = 2)
    expect_identical(run$summary$reads, c(1, 1, 1))
    expect_error(fq_rules_run(substr(reads, 1, 30), bc, metric = "phaseshift"),
                 "`barcodes` element 1 .* has 30 letters, more than the 21 .* the phaseshift metric")
})

test_that("demultiplex and demultiplex_fastq check barcodes with the same messages", {
    dir <- fq_dir()
    input <- fq_write(file.path(dir, "r.fastq"), "r1", "ACGTACGT")
    skip_if_not_installed("Biostrings")
    cases <- list(
        # barcodes, message
        list(c(a = "ACGT"), "`barcodes` needs at least 2 barcodes, not 1"),
        list(c(a = "ACGT", b = ""), "`barcodes` element 2 is an empty barcode"),
        list(c(a = "ACGT", b = "ACG"),
             "`barcodes` element 2 has 3 letters, not 4 as element 1 of `barcodes`",
             metric = "hamming"),  # the edit metrics take several lengths
        list(c(a = "ACGT", b = "acgt"), "`barcodes`: \"ACGT\" appears twice \\(elements 1 and 2\\)"),
        list(c(a = "ACGT", a = "TTGA"), "`barcodes`: sample name \"a\" appears twice"),
        list(c(a = "ACGT", "TTGA"), "`barcodes` element 2 has no name"),
        list(Biostrings::DNAStringSet(c(a = "ACGT", b = "ACGT")), "`barcodes`: \"ACGT\" appears twice")
    )
    for (case in cases) {
        label <- case[[2]]
        metric <- if (is.null(case$metric)) "seqlev" else case$metric
        expect_error(demultiplex("ACGT", case[[1]], metric), case[[2]], label = label)
        expect_error(demultiplex_fastq(input, case[[1]], file.path(dir, "out"), metric), case[[2]],
                     label = label)
    }
})

test_that("DNAStringSet barcodes name their samples", {
    skip_if_not_installed("Biostrings")
    bc <- c(a = "ACGTACGT", b = "TTGCAACC")
    reads <- c("ACGTACGTGGGG", "TTGCAACCGGGG")
    expect_identical(fq_rules_run(reads, Biostrings::DNAStringSet(bc))$summary,
                     fq_rules_run(reads, bc)$summary)
})

test_that("index reads longer than the barcodes are measured through their first bases", {
    bc <- c(a = "ACGTACGT", b = "TTGCAACC")
    index <- c("ACGTACGTTT", "TTGCAACCGA", "TTGCAACC", "ACGTACG")
    cases <- list(
        # metric, reads per sample (a, b, undetermined), index reads cut per sample
        list("hamming", c(2, 2, 0), c(2, 1, 0)),
        list("phaseshift", c(2, 2, 0), c(2, 1, 0)),
        list("levenshtein", c(2, 2, 0), c(2, 1, 0)),
        list("seqlev", c(2, 2, 0), c(2, 1, 0))
    )
    index[4] <- "ACGTACGTACGTAC"
    for (case in cases) {
        run <- fq_rules_run(rep("GGGG", 4), bc, index = index, metric = case[[1]])
        expect_identical(run$summary$reads, case[[2]], label = case[[1]])
        expect_identical(run$summary$index_cut, case[[3]], label = case[[1]])
        expect_match(attr(run$summary, "notes"),
                     "^3 of 4 index reads were longer than the barcodes \\(8 bases\\)")
        expect_true(any(grepl("^# note: 3 of 4 index reads",
                              readLines(file.path(run$out, "summary.tsv")))))
    }
    expect_message(fq_rules_run(rep("GGGG", 4), bc, index = index), "3 of 4 index reads")
    # Without index reads there is no such column; with them, and none cut, no note.
    expect_false("index_cut" %in% names(fq_rules_run("ACGTACGTGG", bc)$summary))
    quiet <- fq_rules_run("GGGG", bc, index = "ACGTACGT")
    expect_identical(attr(quiet$summary, "notes"), character())
})

test_that("a first chunk that assigns no read warns with the likely causes, and the run goes on", {
    bc <- c(a = "AACAGTCC", b = "TTGCAACC")
    revcomp <- function(x) chartr("ACGT", "TGCA", paste(rev(strsplit(x, "")[[1]]), collapse = ""))
    cases <- list(
        # reads, index reads, further arguments, the cause the warning names
        list(paste0("GG", bc, "TTTT"), NULL, list(), "`barcode_start` \\(1\\) past the barcode"),
        list(paste0(bc, "TTTT"), NULL, list(barcode_start = 3), "`barcode_start` \\(3\\)"),
        list(paste0(vapply(bc, revcomp, ""), "TTTT"), NULL, list(), "reverse complements"),
        list(rep("GGGG", 2), paste0("CCCC", bc), list(metric = "hamming"),
             "index reads longer than the barcodes \\(8 bases\\)")
    )
    for (case in cases) {
        expect_warning(run <- do.call(fq_rules_run, c(list(case[[1]], bc, index = case[[2]]),
                                                      case[[3]])),
                       paste0("no read of the first chunk \\(2 reads\\) went to a sample; the run ",
                              "goes on. Likely causes: .*", case[[4]]))
        expect_identical(run$summary$reads, c(0, 0, 2))
        expect_true(file.exists(file.path(run$out, "undetermined.fastq.gz")))
    }
    # Only the first chunk is looked at: a later one without a match is no news.
    expect_silent(fq_rules_run(c(paste0(bc[1], "TT"), "GGGGGGGGGG"), bc, chunk_size = 1))
})

test_that("the summary plot keeps its longest label whole", {
    summary <- structure(data.frame(sample = c("s1", "s2", "undetermined"), barcode = NA,
                                    reads = c(10, 2e6, 3), share = 0, mean_distance = NA),
                         class = c("korvanix_fastq_summary", "data.frame"))
    path <- tempfile(fileext = ".png")
    png(path, width = 600, height = 400)
    on.exit({ dev.off(); unlink(path) })
    before <- par("mar")
    margins <- KorvanixTools:::fastq_plot_margins(summary$sample, 1, summary$reads)
    csi <- par("csi")
    expect_gte(margins$mar[1], strwidth("undetermined", "inches") / csi + 1)
    expect_gte(margins$mar[2], strwidth("2000000", "inches") / csi + 1)
    expect_gt(margins$ylab_line, strwidth("2000000", "inches") / csi)
    expect_identical(plot(summary), summary)
    expect_identical(par("mar"), before)  # left as it was
})
