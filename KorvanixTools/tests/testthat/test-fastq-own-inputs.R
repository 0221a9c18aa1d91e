barcodes <- fq_barcode_set

# A run over the outputs of an earlier one in the same out_dir, and what
# summary.tsv says of the run that wrote it.

# A fresh directory holding r1.fastq.gz and its mates r2.fastq.gz, the
# barcodes as codes.fasta, and out/, the outputs of a run over them with mates.
fq_earlier_run <- function(env = parent.frame()) {
    set.seed(31)
    reads <- fq_simulate(barcodes, 60)
    dir <- fq_dir(env)
    fq_write(file.path(dir, "r1.fastq.gz"), reads$name, reads$bases)
    fq_write(file.path(dir, "r2.fastq.gz"), reads$name, fq_bases(60, 20))
    writeLines(paste0(">", names(barcodes), "\n", barcodes), file.path(dir, "codes.fasta"))
    demultiplex_fastq(file.path(dir, "r1.fastq.gz"), barcodes, file.path(dir, "out"),
                      mate_fastq = file.path(dir, "r2.fastq.gz"))
    dir
}

# Every file of `dir` (hidden ones included) with its checksum.
fq_state <- function(dir) {
    files <- fq_files(dir)
    stats::setNames(unname(tools::md5sum(file.path(dir, files))), files)
}

test_that("a run whose output would be one of its inputs stops before it writes anything", {
    skip_on_os("windows")
    # Each case links or names an input (paths relative to the directory of
    # the earlier run) so that it is an output of the new run in out/.
    hard <- function(from, to) stopifnot(file.link(from, to))
    soft <- function(from, to) stopifnot(file.symlink(from, to))
    cases <- list(
        list(form = "the output's own name",
             args = list("out/S01.fastq.gz", barcodes, "out"),
             error = "`fastq`: file \"out/S01.fastq.gz\" is also the output \"out/S01.fastq.gz\" of sample \"S01\""),
        list(form = "a relative path, out_dir absolute",
             args = function(dir) list("out/undetermined.fastq.gz", barcodes, file.path(dir, "out")),
             error = "file \"out/undetermined.fastq.gz\" is also the output \".*/out/undetermined.fastq.gz\" of the undetermined reads",
             regex = TRUE),
        list(form = "a path through ..",
             prepare = function() dir.create("sub"),
             args = list("sub/../out/S02.fastq.gz", barcodes, "out/../out"),
             error = "`fastq`: file \"sub/../out/S02.fastq.gz\" is also the output \"out/../out/S02.fastq.gz\" of sample \"S02\""),
        list(form = "a symbolic link to an output",
             prepare = function() soft("out/undetermined.fastq.gz", "again.fastq.gz"),
             args = list("again.fastq.gz", barcodes, "out"),
             error = "`fastq`: file \"again.fastq.gz\" is also the output \"out/undetermined.fastq.gz\" of the undetermined reads"),
        list(form = "an output that is a symbolic link to the input",
             prepare = function() { unlink("out/S05.fastq.gz"); soft("../r1.fastq.gz", "out/S05.fastq.gz") },
             args = list("r1.fastq.gz", barcodes, "out"),
             error = "`fastq`: file \"r1.fastq.gz\" is also the output \"out/S05.fastq.gz\" of sample \"S05\""),
        list(form = "a hard link to an output",
             prepare = function() hard("out/S02.fastq.gz", "hard.fastq.gz"),
             args = list("hard.fastq.gz", barcodes, "out"),
             error = "`fastq`: file \"hard.fastq.gz\" is also the output \"out/S02.fastq.gz\" of sample \"S02\""),
        list(form = "a mate file by the output's name",
             args = list("r1.fastq.gz", barcodes, "out", mate_fastq = "out/S03_R2.fastq.gz"),
             error = "`mate_fastq`: file \"out/S03_R2.fastq.gz\" is also the mate output \"out/S03_R2.fastq.gz\" of sample \"S03\""),
        list(form = "a mate file through ..",
             args = list("r1.fastq.gz", barcodes, "out", mate_fastq = "out/../out/undetermined_R2.fastq.gz"),
             error = "`mate_fastq`: file \"out/../out/undetermined_R2.fastq.gz\" is also the mate output \"out/undetermined_R2.fastq.gz\" of the undetermined reads"),
        list(form = "an index file by a symbolic link",
             prepare = function() soft("out/S04.fastq.gz", "i1.fastq.gz"),
             args = list("r1.fastq.gz", barcodes, "out", index_fastq = "i1.fastq.gz"),
             error = "`index_fastq`: file \"i1.fastq.gz\" is also the output \"out/S04.fastq.gz\" of sample \"S04\""),
        list(form = "an index file by a hard link",
             prepare = function() hard("out/S06.fastq.gz", "i1.fastq.gz"),
             args = list("r1.fastq.gz", barcodes, "out", index_fastq = "i1.fastq.gz"),
             error = "`index_fastq`: file \"i1.fastq.gz\" is also the output \"out/S06.fastq.gz\" of sample \"S06\""),
        list(form = "a barcode FASTA hard-linked as the summary",
             prepare = function() { unlink("out/summary.tsv"); hard("codes.fasta", "out/summary.tsv") },
             args = list("r1.fastq.gz", "codes.fasta", "out"),
             error = "`barcodes`: FASTA file \"codes.fasta\" is also the summary \"out/summary.tsv\""),
        list(form = "a barcode FASTA by the summary's relative name",
             prepare = function() file.copy("codes.fasta", "out/summary.tsv", overwrite = TRUE),
             args = function(dir) list("r1.fastq.gz", "out/summary.tsv", file.path(dir, "out")),
             error = "`barcodes`: FASTA file \"out/summary.tsv\" is also the summary \".*/out/summary.tsv\"",
             regex = TRUE)
    )
    for (case in cases) {
        dir <- fq_earlier_run()
        withr::with_dir(dir, {
            if (!is.null(case$prepare)) case$prepare()
            before <- fq_state("out")
            inputs <- tools::md5sum(c("r1.fastq.gz", "r2.fastq.gz", "codes.fasta"))
            args <- if (is.function(case$args)) case$args(dir) else case$args
            expect_error(do.call(demultiplex_fastq, args),
                         paste0(case$error, "; a run never replaces its own input: choose another `out_dir`"),
                         fixed = is.null(case$regex), label = case$form)
            # Nothing written: no temporary, no new file, every input and
            # every earlier output as it was.
            expect_identical(fq_state("out"), before, label = case$form)
            expect_identical(tools::md5sum(names(inputs)), inputs, label = case$form)
        })
    }
})

test_that("a run replaces an earlier run's outputs, leaves the rest, and its summary names it", {
    dir <- fq_earlier_run()
    out <- file.path(dir, "out")
    earlier <- fq_state(out)
    writeLines("mine", file.path(out, "notes.txt"))
    # The second run has no mates and no sample S12.
    eleven <- file.path(dir, "eleven.fasta")
    writeLines(paste0(">", names(barcodes), "\n", barcodes)[-12], eleven)
    started <- Sys.time()
    summary <- demultiplex_fastq(file.path(dir, "r1.fastq.gz"), eleven, out, max_distance = 2)
    written <- c(paste0(c(names(barcodes)[-12], "undetermined"), ".fastq.gz"), "summary.tsv")
    after <- fq_state(out)
    expect_setequal(names(after), c(names(earlier), "notes.txt"))
    kept <- setdiff(names(earlier), written)
    expect_setequal(kept, c("S12.fastq.gz", paste0(c(names(barcodes), "undetermined"), "_R2.fastq.gz")))
    expect_identical(after[kept], earlier[kept])
    expect_false(identical(after["summary.tsv"], earlier["summary.tsv"]))
    expect_false(identical(after["undetermined.fastq.gz"], earlier["undetermined.fastq.gz"]))

    lines <- readLines(file.path(out, "summary.tsv"))
    head <- lines[startsWith(lines, "#")]
    expect_identical(head[-1], c(paste("# fastq:", normalizePath(file.path(dir, "r1.fastq.gz"))),
                                 paste("# barcodes:", normalizePath(eleven))))
    expect_match(head[1], sprintf("^# KorvanixTools %s demultiplex_fastq run [0-9-]+T[0-9:]+Z$",
                                  utils::packageVersion("KorvanixTools")))
    time <- as.POSIXct(sub(".* run ", "", head[1]), format = "%Y-%m-%dT%H:%M:%SZ", tz = "UTC")
    expect_lte(abs(as.double(time - started, units = "secs")), 1)
    expect_identical(which(startsWith(lines, "#")), seq_along(head))
    expect_equal(read.delim(file.path(out, "summary.tsv"), comment.char = "#"),
                 as.data.frame(unclass(summary)))

    # With mates and an index file, each has its line, in file order.
    reads <- fq_read(file.path(dir, "r1.fastq.gz"))
    index <- fq_write(file.path(dir, "i1.fastq"), sub("^@", "", reads$header), substr(reads$bases, 1, 8))
    demultiplex_fastq(file.path(dir, c("r1.fastq.gz", "r1.fastq.gz")), barcodes, out,
                      index_fastq = c(index, index),
                      mate_fastq = file.path(dir, c("r2.fastq.gz", "r2.fastq.gz")))
    lines <- readLines(file.path(out, "summary.tsv"))
    expect_identical(lines[2:7], paste0("# ", rep(c("fastq", "index_fastq", "mate_fastq"), each = 2), ": ",
                                        normalizePath(c(rep(file.path(dir, "r1.fastq.gz"), 2), index, index,
                                                        rep(file.path(dir, "r2.fastq.gz"), 2)))))
})
