barcodes <- fq_barcode_set

# Runs that die, runs that meet, a disk that fills: no final file is ever
# incomplete, a dead run's temporaries go with the next run, and no input is
# ever removed.

host <- Sys.info()[["nodename"]]

# The messages of demultiplex_fastq itself (not its progress bar) while `expr` runs.
run_messages <- function(expr) {
    said <- character()
    withCallingHandlers(expr, message = function(m) {
        if (startsWith(conditionMessage(m), "demultiplex_fastq:")) {
            said <<- c(said, sub("\n$", "", conditionMessage(m)))
            invokeRestart("muffleMessage")
        }
    })
    said
}

test_that("a run killed by SIGKILL leaves only temporaries, which the next run removes and names", {
    skip_on_os("windows")
    skip_on_cran()
    f <- fq_fixture(2000, 41)
    clean <- file.path(f$dir, "clean")
    demultiplex_fastq(f$input, barcodes, clean, max_distance = 2)
    out <- file.path(f$dir, "out")
    dir.create(out)
    writeLines("mine", file.path(out, "keep.txt"))
    parts <- function() grep("\\.part$", fq_files(out), value = TRUE)
    # Thousands of passes over the file: far longer than the test waits.
    child_r(sprintf("demultiplex_fastq(rep(%s, 5000), %s, %s, max_distance = 2, chunk_size = 500)",
                    deparse(f$input), paste(deparse(barcodes), collapse = ""), deparse(out)),
            f$dir, wait = FALSE)
    wait_until(function() length(parts()) == 13, "the child run writes its 13 outputs")
    pid <- as.integer(readLines(file.path(f$dir, "pid")))
    withr::defer(tools::pskill(pid, tools::SIGKILL))

    # While it lives, another run stops at once and names it.
    expect_error(demultiplex_fastq(f$input, barcodes, out),
                 sprintf("`out_dir`: \"%s\" is in use by another run (pid %d on host %s, started ",
                         out, pid, host), fixed = TRUE, class = "korvanix_out_dir_busy")

    tools::pskill(pid, tools::SIGKILL)
    left <- parts()
    # Nothing under a final name: the outputs were only temporaries.
    expect_setequal(fq_files(out), c(".korvanix.lock", "keep.txt", left))
    # The kernel frees the dead run's lock once the process is gone.
    said <- NULL
    wait_until(function() {
        said <<- tryCatch(run_messages(demultiplex_fastq(f$input, barcodes, out, max_distance = 2)),
                          korvanix_out_dir_busy = function(e) NULL)
        !is.null(said)
    }, "the killed run's lock is free")
    expect_length(said, 1)
    expect_match(said, sprintf(paste0("^demultiplex_fastq: removed 13 temporary files \\([0-9.]+ (B|kB|MB)\\) ",
                                      "from \"%s\", left by a run that did not finish \\(pid %d on host %s, ",
                                      "started [0-9-]+T[0-9:]+Z\\)$"), out, pid, host))
    expect_identical(fq_files(out), sort(c(fq_files(clean), "keep.txt")))
    for (file in fq_files(clean))
        expect_identical(fq_output(out, file), fq_output(clean, file), label = file)
    # A run after a run that ended finds nothing to remove.
    expect_length(run_messages(demultiplex_fastq(f$input, barcodes, out, max_distance = 2)), 0)
})

test_that("a held lock stops a run before it writes, with what the lock file says", {
    f <- fq_fixture(200, 42)
    out <- file.path(f$dir, "out")
    dir.create(out)
    lock <- file.path(out, ".korvanix.lock")
    # flock locks belong to an open file, so a lock this process holds
    # conflicts with its own runs as another process's would.
    cases <- list(
        list(text = "pid=4242\nhost=node7\ntoken=4242-beef\nstarted=2024-05-01T10:00:00Z\n",
             holder = "pid 4242 on host node7, started 2024-05-01T10:00:00Z"),
        list(text = "", holder = "its lock file does not name it yet")
    )
    for (case in cases) {
        held <- fastq_lock_acquire(lock, case$text)$handle
        expect_error(demultiplex_fastq(f$input, barcodes, out),
                     paste0("`out_dir`: \"", out, "\" is in use by another run (", case$holder,
                            "); wait for it to end or choose another `out_dir`"),
                     fixed = TRUE, class = "korvanix_out_dir_busy")
        expect_identical(fq_files(out), ".korvanix.lock", label = case$holder)
        expect_identical(rawToChar(readBin(lock, "raw", 1000)), case$text, label = case$holder)
        fastq_unlock(held)
        # Released, the lock file goes; a second release does nothing.
        expect_false(file.exists(lock))
        fastq_unlock(held)
    }
    # Free again: a run goes through and leaves no lock file behind.
    expect_equal(sum(demultiplex_fastq(f$input, barcodes, out)$reads), 200)
    expect_false(file.exists(lock))
    expect_false(any(grepl("\\.part$", fq_files(out))))
})

test_that("a full disk is an error naming the file and why, leaving nothing", {
    skip_on_os("windows")
    skip_on_cran()
    set.seed(43)
    reads <- fq_simulate(barcodes, 4000, length = 200)
    dir <- fq_dir()
    input <- fq_write(file.path(dir, "r.fastq"), reads$name, reads$bases)
    # Writing past the size limit raises SIGXFSZ, which would kill the
    # child: ignored, the write fails with EFBIG instead. The limit (in
    # blocks) is far below what one output of these reads takes.
    for (threads in c(1, 3)) {
        out <- file.path(dir, paste0("out", threads))
        dir.create(out)
        writeLines("mine", file.path(out, "keep.txt"))
        child_r(sprintf(paste0("tryCatch(demultiplex_fastq(%s, %s, %s, threads = %d), ",
                               "error = function(e) writeLines(conditionMessage(e), %s))"),
                        deparse(input), paste(deparse(barcodes), collapse = ""), deparse(out), threads, deparse(file.path(dir, "error.txt"))),
                dir, shell = "ulimit -f 8; trap '' XFSZ;")
        expect_match(readLines(file.path(dir, "error.txt")),
                     paste0("^", out, "/\\.(S[0-9]{2}|undetermined)\\.fastq\\.gz\\.[0-9]+-[0-9a-z]+\\.part: ",
                            "cannot be written(, closing failed)? \\(File too large\\)$"),
                     label = paste(threads, "threads"))
        expect_identical(fq_files(out), "keep.txt", label = paste(threads, "threads"))
        unlink(file.path(dir, "error.txt"))
    }
})

test_that("an output that cannot be renamed into place is an error naming it, leaving no summary", {
    set.seed(44)
    reads <- fq_simulate(barcodes, 200)
    dir <- fq_dir()
    input <- fq_write(file.path(dir, "r.fastq"), reads$name, reads$bases)
    for (threads in c(1, 3)) {
        out <- file.path(dir, paste0("out", threads))
        # A directory (not empty) under the final name of S02's output.
        dir.create(file.path(out, "S02.fastq.gz"), recursive = TRUE)
        writeLines("mine", file.path(out, "S02.fastq.gz", "keep.txt"))
        expect_error(demultiplex_fastq(input, barcodes, out, threads = threads),
                     paste0("could not be renamed to their final names in \"", out, "\": ",
                            out, "/\\.S02\\.fastq\\.gz\\.[0-9]+-[0-9a-z]+\\.part to ", out,
                            "/S02\\.fastq\\.gz \\((Is a directory|Directory not empty)\\)"),
                     label = paste(threads, "threads"))
        left <- fq_files(out)
        expect_false(any(grepl("\\.part$|^\\.korvanix", left)), label = paste(threads, "threads"))
        expect_false("summary.tsv" %in% left, label = paste(threads, "threads"))
        expect_identical(list.files(file.path(out, "S02.fastq.gz")), "keep.txt")
    }
})

test_that("what a dead run left is kept when this run reads it", {
    skip_on_os("windows")
    f <- fq_fixture(100, 44)
    fasta <- paste0(">", names(barcodes), "\n", barcodes)
    dead <- ".korvanix-999-dead"
    part <- ".S01.fastq.gz.999-dead.part"
    # Each case puts an input of the run among a dead run's leftovers in
    # out/ (relative to the fixture's directory) and names the leftover it keeps.
    cases <- list(
        list(form = "read 1 is a temporary",
             prepare = function() file.copy("r.fastq", file.path("out", part)),
             args = list(file.path("out", part), barcodes), kept = part),
        list(form = "read 1 is a symbolic link to a temporary",
             prepare = function() { file.copy("r.fastq", file.path("out", part)); file.symlink(file.path("out", part), "link.fastq") },
             args = list("link.fastq", barcodes), kept = part),
        list(form = "read 1 is a hard link of a temporary",
             prepare = function() { file.copy("r.fastq", file.path("out", part)); file.link(file.path("out", part), "hard.fastq") },
             args = list("hard.fastq", barcodes), kept = part),
        list(form = "the mates are a temporary",
             prepare = function() file.copy("r.fastq", file.path("out", part)),
             args = list("r.fastq", barcodes, mate_fastq = file.path("out", part)), kept = part),
        list(form = "the barcode FASTA is in a work directory",
             prepare = function() { dir.create(file.path("out", dead)); writeLines(fasta, file.path("out", dead, "codes.fasta")) },
             args = list("r.fastq", file.path("out", dead, "codes.fasta")), kept = dead)
    )
    for (case in cases) {
        withr::with_dir(f$dir, {
            unlink(c("out", "link.fastq", "hard.fastq"), recursive = TRUE)
            dir.create("out")
            case$prepare()
            # A leftover of the same dead run that no one reads.
            writeLines("half a file", file.path("out", ".S02.fastq.gz.999-dead.part"))
            inputs <- tools::md5sum(Filter(is.character, unlist(case$args)))
            args <- c(case$args[1:2], out_dir = "out", case$args[-(1:2)])
            said <- run_messages(do.call(demultiplex_fastq, args))
            expect_identical(said, c(
                paste0("demultiplex_fastq: kept \"", case$kept, "\" in \"out\", left by a run that did not ",
                       "finish: this run reads it"),
                "demultiplex_fastq: removed 1 temporary file (12 B) from \"out\", left by a run that did not finish (pid 999)"),
                label = case$form)
            expect_identical(tools::md5sum(names(inputs)), inputs, label = case$form)
            expect_false(file.exists(file.path("out", ".S02.fastq.gz.999-dead.part")), label = case$form)
        })
    }

    # Nor is the lock file ever an input: the run stops before it writes.
    withr::with_dir(f$dir, {
        unlink("out", recursive = TRUE)
        dir.create("out")
        writeLines(fasta, file.path("out", ".korvanix.lock"))
        expect_error(demultiplex_fastq("r.fastq", file.path("out", ".korvanix.lock"), "out"),
                     paste0("`barcodes`: FASTA file \"out/.korvanix.lock\" is also the lock file ",
                            "\"out/.korvanix.lock\" of `out_dir`; a run never replaces its own input"),
                     fixed = TRUE)
        expect_identical(readLines(file.path("out", ".korvanix.lock")), unlist(strsplit(fasta, "\n")))
    })
})

test_that("a summary that cannot be written is an error naming the file, not a warning", {
    skip_if_not(file.exists("/dev/full"))
    f <- fq_fixture(50, 45)
    summary <- demultiplex_fastq(f$input, barcodes, file.path(f$dir, "out"))
    read <- data.frame(arg = "fastq", given = f$input, path = f$input)
    # /dev/full takes nothing: a few lines fail only when the file closes.
    expect_error(fastq_write_summary(summary, "/dev/full", read, Sys.time()),
                 "/dev/full: write failed (No space left on device)", fixed = TRUE)
})
