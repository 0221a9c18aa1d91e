barcodes <- fq_barcode_set

# Long and distributed FASTQ runs: Ctrl-C, and files spread over workers.

test_that("Ctrl-C during a FASTQ run leaves no file under a final name", {
    skip_on_os("windows")
    skip_on_cran()
    set.seed(21)
    dir <- fq_dir()
    reads <- fq_simulate(barcodes, 2000)
    input <- fq_write(file.path(dir, "r.fastq.gz"), reads$name, reads$bases)
    for (threads in c(1, 3)) {
        out <- file.path(dir, paste0("out", threads))
        dir.create(out)
        writeLines("mine", file.path(out, "keep.txt"))
        # Thousands of passes over the file: far more than the delay.
        expect_true(interrupted_by_ctrl_c(
            demultiplex_fastq(rep(input, 5000), barcodes, out, max_distance = 2,
                              threads = threads, chunk_size = 500), delay = 1),
            label = paste(threads, "threads"))
        expect_identical(fq_files(out), "keep.txt", label = paste(threads, "threads"))
        invisible(gc())
        # R and the package go on working.
        expect_equal(sum(demultiplex_fastq(input, barcodes, file.path(out, "again"))$reads), 2000)
    }
})

test_that("files spread over two PSOCK workers give the one-process outputs", {
    skip_on_cran()
    set.seed(22)
    dir <- fq_dir()
    mates <- list()
    inputs <- vapply(1:3, function(i) {
        reads <- fq_simulate(barcodes, 120)
        mates[[i]] <<- fq_write(file.path(dir, sprintf("r%d_2.fastq", i)), reads$name,
                                fq_bases(120, 20))
        fq_write(file.path(dir, sprintf("r%d_1.fastq.gz", i)), reads$name, reads$bases)
    }, "")
    mates <- unlist(mates)
    local <- demultiplex_fastq(inputs, barcodes, file.path(dir, "local"), max_distance = 2,
                               mate_fastq = mates)
    old <- future::plan(future::multisession, workers = 2)
    on.exit(future::plan(old), add = TRUE)
    spread <- demultiplex_fastq(inputs, barcodes, file.path(dir, "spread"), max_distance = 2,
                                mate_fastq = mates)
    expect_identical(spread, local)
    files <- fq_files(file.path(dir, "local"))
    expect_identical(fq_files(file.path(dir, "spread")), files)
    expect_length(files, 2 * 13 + 1)
    for (f in files)
        expect_identical(fq_output(file.path(dir, "spread"), f), fq_output(file.path(dir, "local"), f),
                         label = f)

    # A worker's error names its file and record, and no output is left.
    bad <- file.path(dir, "bad.fastq")
    writeLines(c("@a", "ACGT", "+", "II"), bad)
    out <- file.path(dir, "failed")
    expect_error(demultiplex_fastq(c(inputs[1], bad), barcodes, out),
                 "bad.fastq, record 1: the quality line has 2 letters for 4 bases", fixed = TRUE)
    expect_identical(fq_files(out), character(0))
})
