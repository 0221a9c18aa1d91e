# Runs with read structures: dual indexes, hopping, orientation, trimming
# and UMIs, reports, collisions, lanes and sample sheets.

i7 <- c(A = "ACGTACGT", B = "TTGGCCAA", C = "GATCGATC")
i5 <- c(A = "CTTAGCGA", B = "GAACTTCG", C = "TCGGATTC")
dual_set <- data.frame(sample = names(i7), index = unname(i7), index2 = unname(i5))

# Writes the reads of `records` (a data frame with columns among R1, R2,
# I1, I2, plus name) into `dir`; returns the table of files for `fastq`.
dual_files <- function(dir, records, prefix = "") {
    reads <- intersect(c("R1", "R2", "I1", "I2"), names(records))
    files <- vapply(reads, function(r) fq_write(file.path(dir, paste0(prefix, r, ".fastq")),
                                                records$name, records[[r]]), "")
    as.data.frame(as.list(files))
}

# One base of `text` at `at` replaced by another.
dual_sub <- function(text, at) {
    substr(text, at, at) <- setdiff(c("A", "C", "G", "T"), substr(text, at, at))[1]
    text
}

dual_records <- function(pairs, r1 = "ACACACACAC", r2 = "GTGTGTGTGT") {
    data.frame(name = sprintf("r%d", seq_len(nrow(pairs))), R1 = r1, R2 = r2,
               I1 = pairs$I1, I2 = pairs$I2)
}

test_that("dual indexes: each index within its own distance, hopping counted and reported", {
    dir <- fq_dir()
    # Case: the two index reads, what they are, and the sample expected.
    cases <- data.frame(
        I1 = c(i7["A"], dual_sub(i7["B"], 2), i7["C"], dual_sub(dual_sub(i7["A"], 1), 5),
               i7["A"], i7["A"], i7["B"], "GGGGGGGG"),
        I2 = c(i5["A"], i5["B"], dual_sub(dual_sub(i5["C"], 3), 7), i5["A"],
               i5["B"], i5["B"], i5["C"], i5["A"]),
        expected = c("A", "B", "C", "undetermined", "undetermined", "undetermined",
                     "undetermined", "undetermined"))
    # index at distance up to 1, index2 up to 2.
    files <- dual_files(dir, dual_records(cases))
    s <- demultiplex_fastq(files, dual_set, file.path(dir, "out"), metric = "hamming",
                           max_distance = c(index = 1, index2 = 2), index2_orientation = "forward")
    expect_identical(names(s), c("sample", "index", "index2", "reads", "share", "mean_distance"))
    expect_identical(s$reads, as.double(c(1, 1, 1, 5)))
    expect_equal(s$mean_distance[1:3], c(0, 1, 2))
    for (sample in c("A", "B", "C")) {
        got <- fq_read(file.path(dir, "out", paste0(sample, "_R1.fastq.gz")))
        expect_identical(got$header, paste0("@r", which(cases$expected == sample)), label = sample)
    }
    pairs <- read.delim(file.path(dir, "out", "index_pairs.tsv"))
    expect_identical(names(pairs), c("index", "index2", "sample_of_index", "sample_of_index2", "reads"))
    expect_identical(pairs$reads, c(2L, 1L))
    expect_identical(paste(pairs$sample_of_index, pairs$sample_of_index2), c("A B", "B C"))
    unknown <- read.delim(file.path(dir, "out", "unknown_barcodes.tsv"))
    expect_identical(unknown$barcode[1], paste0(i7[["A"]], "+", i5[["B"]]))
    expect_identical(sum(unknown$reads), 5L)
    expect_identical(sort(list.files(file.path(dir, "out"))),
                     sort(c(paste0(c("A", "B", "C", "undetermined"), rep(c("_R1", "_R2"), each = 4),
                                   ".fastq.gz"), "summary.tsv", "index_pairs.tsv",
                            "unknown_barcodes.tsv")))
    expect_true("# index2_orientation: forward" %in% readLines(file.path(dir, "out", "summary.tsv")))
})

test_that("a combinatorial design takes every pair as a sample", {
    dir <- fq_dir()
    grid <- expand.grid(i = 1:2, j = 1:3)
    set <- data.frame(sample = sprintf("S%d%d", grid$i, grid$j), index = unname(i7[grid$i]),
                      index2 = unname(i5[grid$j]))
    set.seed(3)
    pick <- sample(nrow(grid), 40, TRUE)
    files <- dual_files(dir, dual_records(data.frame(I1 = set$index[pick], I2 = set$index2[pick])))
    s <- demultiplex_fastq(files, set, file.path(dir, "out"), metric = "hamming",
                           index2_orientation = "forward")
    expect_identical(s$reads, as.double(c(tabulate(pick, nrow(grid)), 0)))
    expect_identical(nrow(attr(s, "index_pairs")), 0L)
})

test_that("index2 orientation: auto finds it, and stops when neither wins clearly", {
    dir <- fq_dir()
    set.seed(4)
    pick <- sample(3, 30, TRUE)
    rc <- KorvanixTools:::reverse_complement(unname(i5))
    forward <- dual_files(dir, dual_records(data.frame(I1 = i7[pick], I2 = i5[pick])), "f")
    reversed <- dual_files(dir, dual_records(data.frame(I1 = i7[pick], I2 = rc[pick])), "r")
    expected <- as.double(c(tabulate(pick, 3), 0))
    for (case in list(list(forward, "auto", "forward"), list(reversed, "auto", "reverse_complement"),
                      list(reversed, "reverse_complement", "reverse_complement"))) {
        out <- file.path(dir, paste0("out-", case[[3]], case[[2]]))
        s <- demultiplex_fastq(case[[1]], dual_set, out, metric = "hamming",
                               index2_orientation = case[[2]])
        expect_identical(s$reads, expected, label = paste(case[[2]], case[[3]]))
        expect_identical(attr(s, "index2_orientation"), case[[3]])
    }
    # Given the wrong way, every read is a hop or unknown.
    expect_warning(s <- demultiplex_fastq(reversed, dual_set, file.path(dir, "wrong"),
                                          metric = "hamming", index2_orientation = "forward"),
                   "no read of the first chunk")
    expect_identical(s$reads[4], 30)
    # Half the reads each way: no orientation wins twice over.
    mixed <- dual_files(dir, dual_records(data.frame(I1 = i7[pick],
                                                     I2 = ifelse(seq_along(pick) %% 2 == 0, i5[pick], rc[pick]))), "m")
    expect_error(demultiplex_fastq(mixed, dual_set, file.path(dir, "mixed"), metric = "hamming"),
                 "`index2_orientation`: the first 30 reads do not settle how index2 was read", fixed = TRUE)
})

test_that("trimming and UMIs: only T bases written, M bases in every read name", {
    dir <- fq_dir()
    barcodes <- data.frame(sample = c("A", "B"), index = c("ACGTACGT", "TTGGCCAA"))
    # Case: read 1 as read, and what A_R1 holds after the cut (seqlev).
    template <- "CCCCGGGGTTTT"
    r1 <- c(paste0("AAT", "ACGTACGT", template),           # exact barcode after a UMI of 3
            paste0("AAT", "ACGTTACGT", template),          # an insertion: the cut moves one on
            paste0("AAT", "ACGACGT", template))            # a deletion: one back
    r2 <- "GGAACCTTGGAACC"
    records <- data.frame(name = c("x1", "x2", "x3"), R1 = r1, R2 = r2)
    files <- dual_files(dir, records)
    s <- demultiplex_fastq(files, barcodes, file.path(dir, "out"),
                           read_structure = c(R1 = "3M8B+T", R2 = "2M+T"))
    expect_identical(s$reads, c(3, 0, 0))
    got <- fq_read(file.path(dir, "out", "A_R1.fastq.gz"))
    expect_identical(got$header, c("@x1:AAT+GG", "@x2:AAT+GG", "@x3:AAT+GG"))
    expect_identical(got$bases, rep(template, 3))
    expect_identical(got$quality, strrep("I", nchar(got$bases)))
    mate <- fq_read(file.path(dir, "out", "A_R2.fastq.gz"))
    expect_identical(mate$bases, rep(substring(r2, 3), 3))
    expect_identical(mate$header, got$header)
    # Under Hamming the cut stays where the structure puts it.
    s <- demultiplex_fastq(files, barcodes, file.path(dir, "hamming"), metric = "hamming",
                           read_structure = c(R1 = "3M8B+T"))
    expect_identical(s$reads, c(1, 0, 2))
    # Index reads written whole with write_index, and named with the UMI of
    # read 1; a skip segment and a UMI in the index read.
    records <- data.frame(name = c("y1", "y2"), R1 = c("TTTACGTAC", "GGGACGTAC"),
                          I1 = c("ACGTACGTAGC", "TTGGCCAAAGC"))
    files <- dual_files(dir, records, "idx")
    s <- demultiplex_fastq(files, barcodes, file.path(dir, "idx"), metric = "hamming",
                           read_structure = c(R1 = "1S2M+T", I1 = "8B3M"), write_index = TRUE)
    expect_identical(s$reads, c(1, 1, 0))
    a <- fq_read(file.path(dir, "idx", "A_R1.fastq.gz"))
    expect_identical(c(a$header, a$bases), c("@y1:TT+AGC", "ACGTAC"))
    i <- fq_read(file.path(dir, "idx", "B_I1.fastq.gz"))
    expect_identical(c(i$header, i$bases), c("@y2:GG+AGC", "TTGGCCAAAGC"))
    # A read too short for its structure goes to undetermined whole.
    short <- dual_files(dir, data.frame(name = "z", R1 = "ACGTACG"), "short")
    expect_warning(s <- demultiplex_fastq(short, barcodes, file.path(dir, "short"),
                                          read_structure = c(R1 = "8B+T")),
                   "no read of the first chunk")
    expect_identical(s$reads[3], 1)
    expect_identical(fq_read(file.path(dir, "short", "undetermined_R1.fastq.gz"))$bases, "ACGTACG")
})

# Regression: named barcodes (not a table of indexes) with a read structure
# used to stop with an internal error, their set lacking its index column.
test_that("named barcodes with a read structure are the run's one index", {
    dir <- fq_dir()
    template <- "CCCCGGGGTTTT"
    input <- fq_write(file.path(dir, "r.fastq"), c("x1", "x2"),
                      c(paste0("ACGTACGT", template), paste0("TTGGCCAA", template)))
    s <- demultiplex_fastq(input, c(A = "ACGTACGT", B = "TTGGCCAA"), file.path(dir, "out"),
                           read_structure = c(R1 = "8B+T"))
    expect_identical(s$index, c("ACGTACGT", "TTGGCCAA", NA))
    expect_identical(s$reads, c(1, 1, 0))
    expect_identical(fq_read(file.path(dir, "out", "A_R1.fastq.gz"))$bases, template)
})

test_that("colliding samples stop the run before any FASTQ is read, or warn", {
    dir <- fq_dir()
    set <- data.frame(sample = c("A", "B", "C"), index = c("ACGTACGT", "ACGTACGA", "TTGGCCAA"),
                      index2 = c("CCAATTGG", "CCAATTGG", "AGTCAGTC"))
    missing <- data.frame(R1 = file.path(dir, "none.fastq"))
    writeLines(c("@r", "ACGT", "+", "IIII"), missing$R1)
    expect_error(demultiplex_fastq(missing, set, file.path(dir, "out"), metric = "hamming",
                                   read_structure = c(R1 = "8B+T")),
                 "`index2`|index2", class = "error")
    files <- dual_files(dir, dual_records(data.frame(I1 = set$index, I2 = set$index2)))
    expect_error(demultiplex_fastq(files, set, file.path(dir, "out"), metric = "hamming"),
                 "1 pair of samples collide.*\"A\" and \"B\" \\(index distance 1, index2 distance 0\\)")
    expect_identical(list.files(file.path(dir, "out")), character(0))
    # Distance 0 keeps them apart; allow_collisions lets the run go on.
    s <- demultiplex_fastq(files, set, file.path(dir, "zero"), metric = "hamming", max_distance = 0,
                           index2_orientation = "forward")
    expect_identical(s$reads, c(1, 1, 1, 0))
    expect_warning(s <- demultiplex_fastq(files, set, file.path(dir, "allowed"), metric = "hamming",
                                          allow_collisions = TRUE, index2_orientation = "forward"),
                   "collide")
    expect_identical(s$reads, c(1, 1, 1, 0))
    # With one index, the distance of the indexes alone.
    p <- KorvanixTools:::fastq_collisions(list(sample = c("A", "B", "C"),
                                               index = c("AAAA", "AAAT", "TTTT")),
                                          korvanix_metric("hamming"), 1)
    expect_identical(p[, 1:3], data.frame(first = 1L, second = 2L, distance = 1))
})

test_that("a table of two lanes gives the outputs of one file holding both", {
    dir <- fq_dir()
    set.seed(5)
    pick <- sample(3, 60, TRUE)
    records <- dual_records(data.frame(I1 = i7[pick], I2 = i5[pick]))
    records$R1 <- fq_bases(60, 20)
    one <- dual_files(dir, records, "all")
    lanes <- rbind(dual_files(dir, records[1:25, ], "l1"), dual_files(dir, records[26:60, ], "l2"))
    a <- demultiplex_fastq(one, dual_set, file.path(dir, "one"), metric = "hamming")
    b <- demultiplex_fastq(lanes, dual_set, file.path(dir, "lanes"), metric = "hamming",
                           chunk_size = 7)
    expect_identical(b, a)
    old <- future::plan(future::multisession, workers = 2)
    on.exit(future::plan(old), add = TRUE)
    c <- demultiplex_fastq(as.list(lanes), dual_set, file.path(dir, "spread"), metric = "hamming")
    expect_identical(c, a)
    for (f in setdiff(fq_files(file.path(dir, "one")), "summary.tsv"))
        for (other in c("lanes", "spread"))
            expect_identical(fq_output(file.path(dir, other), f), fq_output(file.path(dir, "one"), f),
                             label = paste(other, f))
})

test_that("a v2 sample sheet gives the samples, structures and distances of a run", {
    dir <- fq_dir()
    sheet <- file.path(dir, "sheet.csv")
    writeLines(c("[Header]", "FileFormatVersion,2", "[BCLConvert_Settings]",
                 "OverrideCycles,U4Y6;I8;I8;Y6", "BarcodeMismatchesIndex1,0",
                 "BarcodeMismatchesIndex2,1",
                 "[BCLConvert_Data]", "Sample_ID,Index,Index2",
                 sprintf("%s,%s,%s", names(i7), i7, i5)), sheet)
    records <- data.frame(name = c("a", "b", "c"), R1 = "TTTTCCCGGG", R2 = "ACGTAC",
                          I1 = c(i7[["A"]], dual_sub(i7[["B"]], 1), i7[["C"]]),
                          I2 = c(i5[["A"]], i5[["B"]], dual_sub(i5[["C"]], 1)))
    files <- dual_files(dir, records)
    s <- demultiplex_fastq(files, sheet, file.path(dir, "out"), metric = "hamming",
                           index2_orientation = "forward")
    expect_identical(s$reads, c(1, 0, 1, 1))
    a <- fq_read(file.path(dir, "out", "A_R1.fastq.gz"))
    expect_identical(c(a$header, a$bases), c("@a:TTTT", "CCCGGG"))
    expect_true(any(grepl("^# barcodes: .*sheet.csv$", readLines(file.path(dir, "out", "summary.tsv")))))
})

test_that("the pairs plot draws samples on the diagonal", {
    dir <- fq_dir()
    files <- dual_files(dir, dual_records(data.frame(I1 = i7[c(1, 2, 1)], I2 = i5[c(1, 2, 2)])))
    s <- demultiplex_fastq(files, dual_set, file.path(dir, "out"), metric = "hamming",
                           index2_orientation = "forward")
    png(file.path(dir, "p.png"))
    m <- plot(s, type = "pairs")
    dev.off()
    expect_identical(unname(attr(m, "pairs")), matrix(c(1, 0, 0, 1, 1, 0, 0, 0, 0), 3))
})

# A sheet of two lanes; in the second, C takes A's indexes of the first and
# A those of C.
lane_sheet <- function(dir, lanes) {
    path <- file.path(dir, "lanes.csv")
    writeLines(c("[Header]", "FileFormatVersion,2", "[BCLConvert_Data]",
                 "Lane,Sample_ID,Index,Index2",
                 sprintf("%d,%s,%s,%s", lanes$lane, lanes$sample, i7[lanes$pair], i5[lanes$pair])),
               path)
    path
}

# Reads named after their lane and index pair, one lane per file set.
lane_files <- function(dir, lane, pairs) {
    records <- data.frame(name = paste0(pairs, lane), R1 = "ACACACACAC", R2 = "GTGTGTGTGT",
                          I1 = unname(i7[pairs]), I2 = unname(i5[pairs]))
    cbind(dual_files(dir, records, paste0("l", lane)), lane = lane)
}

test_that("lanes: each row goes to its lane's samples, a sample of two lanes gathers both", {
    dir <- fq_dir()
    sheet <- lane_sheet(dir, data.frame(lane = c(1, 1, 2, 2), sample = c("A", "B", "C", "A"),
                                        pair = c("A", "B", "A", "C")))
    files <- rbind(lane_files(dir, 1, c("A", "B", "C", "A")), lane_files(dir, 2, c("A", "C", "B")))
    s <- demultiplex_fastq(files, sheet, file.path(dir, "out"), metric = "hamming",
                           index2_orientation = "forward")
    expect_identical(s$sample, c("A", "B", "C", "undetermined"))
    expect_identical(s$reads, c(3, 1, 1, 2))
    expect_identical(s$index[1:3], c(paste0(i7[["A"]], ",", i7[["C"]]), i7[["B"]], i7[["A"]]))
    # Case: sample, the reads of its output in row order.
    expected <- list(A = c("A1", "A1", "C2"), B = "B1", C = "A2", undetermined = c("C1", "B2"))
    for (sample in names(expected)) {
        got <- fq_read(file.path(dir, "out", paste0(sample, "_R1.fastq.gz")))
        expect_identical(got$header, paste0("@", expected[[sample]]), label = sample)
    }
    # Reads of lane 1 and 2 in two files or spread over workers: the same.
    old <- future::plan(future::multisession, workers = 2)
    on.exit(future::plan(old), add = TRUE)
    spread <- demultiplex_fastq(files, sheet, file.path(dir, "spread"), metric = "hamming",
                                index2_orientation = "forward")
    expect_identical(spread, s)
    for (f in setdiff(fq_files(file.path(dir, "out")), "summary.tsv"))
        expect_identical(fq_output(file.path(dir, "spread"), f), fq_output(file.path(dir, "out"), f),
                         label = f)
    # The reports name the lane: lane 1's C1 and lane 2's B2 are hops there.
    unknown <- read.delim(file.path(dir, "out", "unknown_barcodes.tsv"))
    expect_identical(names(unknown), c("lane", "barcode", "reads"))
    expect_identical(unknown$barcode, paste0(i7[c("C", "B")], "+", i5[c("C", "B")]))
    expect_identical(unknown$lane, 1:2)
    pairs <- read.delim(file.path(dir, "out", "index_pairs.tsv"))
    expect_identical(names(pairs)[1], "lane")
})

test_that("lanes: errors for a lane the sheet lacks and for lanes that differ without fastq lanes", {
    dir <- fq_dir()
    differ <- lane_sheet(dir, data.frame(lane = c(1, 1, 2, 2), sample = c("A", "B", "C", "A"),
                                         pair = c("A", "B", "A", "C")))
    files <- rbind(lane_files(dir, 1, c("A", "B")), lane_files(dir, 3, c("A", "B")))
    expect_error(demultiplex_fastq(files, differ, file.path(dir, "out"), metric = "hamming"),
                 "`fastq`: row 2 is lane 3, which `barcodes` has no samples for (its lanes: 1, 2)",
                 fixed = TRUE)
    expect_error(demultiplex_fastq(files[, c("R1", "R2", "I1", "I2")], differ,
                                   file.path(dir, "out"), metric = "hamming"),
                 "give `fastq` a `lane` column", fixed = TRUE)
    expect_error(demultiplex_fastq(transform(files, lane = c(1, 1.5)), differ,
                                   file.path(dir, "out"), metric = "hamming"),
                 "`fastq` column `lane` must hold whole numbers", fixed = TRUE)
    # Within a lane a sample keeps one index pair, and samples collide per lane.
    table <- data.frame(sample = c("A", "A", "B"), index = i7[c("A", "B", "B")],
                        index2 = i5[c("A", "B", "B")], lane = c(1, 1, 2))
    expect_error(demultiplex_fastq(transform(files, lane = c(1, 2)), table, file.path(dir, "out"),
                                   metric = "hamming"),
                 "sample name \"A\" appears twice in lane 1", fixed = TRUE)
    near <- data.frame(sample = c("A", "B", "C"), index = c(i7[["A"]], dual_sub(i7[["A"]], 1), i7[["B"]]),
                       index2 = i5[["A"]], lane = c(1, 2, 2))
    expect_error(demultiplex_fastq(transform(files, lane = c(1, 2)), near, file.path(dir, "out"),
                                   metric = "hamming", index2_orientation = "forward"), NA)
    near$lane <- c(1, 1, 2)
    expect_error(demultiplex_fastq(transform(files, lane = c(1, 2)), near, file.path(dir, "out"),
                                   metric = "hamming", index2_orientation = "forward"),
                 "samples collide in lane 1", fixed = TRUE)
})

test_that("lanes: a sheet whose lanes agree reads fastq without lanes as one set of samples", {
    dir <- fq_dir()
    same <- lane_sheet(dir, data.frame(lane = rep(1:2, each = 3), sample = rep(c("A", "B", "C"), 2),
                                       pair = rep(c("A", "B", "C"), 2)))
    files <- rbind(lane_files(dir, 1, c("A", "B")), lane_files(dir, 2, c("C", "A")))
    plain <- demultiplex_fastq(files[, c("R1", "R2", "I1", "I2")], same, file.path(dir, "plain"),
                               metric = "hamming", index2_orientation = "forward")
    expect_identical(plain$reads, c(2, 1, 1, 0))
    expect_null(attr(plain, "index_pairs")$lane)
    # With fastq lanes too, the same reads per sample.
    laned <- demultiplex_fastq(files, same, file.path(dir, "laned"), metric = "hamming",
                               index2_orientation = "forward")
    expect_identical(laned$reads, plain$reads)
    expect_identical(fq_output(file.path(dir, "laned"), "A_R1.fastq.gz"),
                     fq_output(file.path(dir, "plain"), "A_R1.fastq.gz"))
})
