# The FASTQ reader alone (fastq_input_read: every record of a file), over
# each form an input can take and each way of inflating it.

fi_read <- function(path, threads = 1, zlib = FALSE) fastq_input_read(path, threads, zlib, TRUE)

fi_records <- function(r) r[c("header", "bases", "plus", "quality")]

fi_gzip <- function(path, bytes) {
    con <- gzfile(path, "wb")
    on.exit(close(con))
    writeBin(bytes, con)
    path
}

fi_bytes <- function(path) readBin(path, "raw", file.size(path))

# 2000 records of 60 to 140 bases, more than one BGZF block of them; read 1
# starts with C, so that no read is within distance 0 of the all-A and
# all-G barcodes.
fi_fixture <- function(env = parent.frame()) {
    set.seed(41)
    n <- 2000
    bases <- vapply(sample(60:140, n, TRUE), function(k) paste0("C", fq_bases(1, k - 1)), "")
    dir <- fq_dir(env)
    plain <- fq_write(file.path(dir, "r.fastq"), sprintf("read%d", seq_len(n)), bases, " x:1")
    list(dir = dir, plain = plain, bytes = fi_bytes(plain),
         records = list(header = sprintf("@read%d x:1", seq_len(n)), bases = bases,
                        plus = rep("+", n), quality = fq_quality(bases)))
}

# The BGZF form, written by the package's own writer: every read goes to
# the undetermined output, in input order (so the run's warning that no read
# was assigned is expected here).
fi_bgzf <- function(fixture) {
    out <- file.path(fixture$dir, "bgzf")
    expect_warning(demultiplex_fastq(fixture$plain, c(A = strrep("A", 12), G = strrep("G", 12)),
                                     out, max_distance = 0),
                   "no read of the first chunk")
    file.path(out, "undetermined.fastq.gz")
}

test_that("every form of an input gives the same records, with either inflater and any threads", {
    fixture <- fi_fixture()
    dir <- fixture$dir
    bytes <- fixture$bytes
    half <- length(bytes) %/% 2 + 7  # inside a record
    crlf <- file.path(dir, "crlf.fastq")
    writeBin(charToRaw(gsub("\n", "\r\n", rawToChar(bytes))), crlf)
    one <- fi_gzip(file.path(dir, "one.gz"), bytes)
    a <- fi_gzip(file.path(dir, "a.gz"), bytes[seq_len(half)])
    b <- fi_gzip(file.path(dir, "b.gz"), bytes[-seq_len(half)])
    members <- file.path(dir, "members.gz")
    writeBin(c(fi_bytes(a), fi_bytes(b)), members)
    bgzf <- fi_bgzf(fixture)
    forms <- list(
        list(path = fixture$plain, decoders = "plain"),
        list(path = crlf, decoders = "plain"),
        list(path = one, decoders = c("isal", "zlib")),
        list(path = members, decoders = c("isal", "zlib")),
        list(path = bgzf, decoders = c("isal", "zlib"), threaded = "bgzf-threads"),
        list(path = fi_gzip(file.path(dir, "crlf.gz"), fi_bytes(crlf)), decoders = c("isal", "zlib"))
    )
    for (form in forms) for (threads in c(1, 3)) for (zlib in c(FALSE, TRUE)) {
        label <- sprintf("%s, %d threads, zlib %s", basename(form$path), threads, zlib)
        r <- fi_read(form$path, threads, zlib)
        expect_identical(fi_records(r), fixture$records, label = label)
        expect_equal(r$records, 2000, label = label)
        # The progress bar's measure ends at the file's size.
        expect_equal(r$offset, file.size(form$path), label = label)
        expected <- if (threads > 1 && !is.null(form$threaded)) form$threaded
                    else if (zlib && length(form$decoders) > 1) "zlib" else form$decoders
        expect_true(r$decoder %in% expected, label = label)
    }
})

test_that("a line longer than the reader's buffer is read whole", {
    dir <- fq_dir()
    long <- strrep("ACGT", 800000)
    bases <- c("ACGT", long, "TTGA")
    plain <- fq_write(file.path(dir, "long.fastq"), c("a", "b", "c"), bases)
    gz <- fq_write(file.path(dir, "long.fastq.gz"), c("a", "b", "c"), bases)
    for (path in c(plain, gz)) for (zlib in c(FALSE, TRUE)) {
        r <- fi_read(path, zlib = zlib)
        expect_identical(r$bases, bases)
        expect_identical(r$quality, fq_quality(bases))
    }
})

test_that("damaged compressed input stops with the file, the record and what is wrong", {
    fixture <- fi_fixture()
    dir <- fixture$dir
    gz <- fi_bytes(fi_gzip(file.path(dir, "good.gz"), fixture$bytes))
    bgzf <- fi_bytes(fi_bgzf(fixture))
    n <- length(gz)
    flip <- function(bytes, at) {
        bytes[at] <- as.raw(bitwXor(as.integer(bytes[at]), 0x55L))
        bytes
    }
    damaged <- "the compressed data is cut short or damaged"
    mismatch <- "a gzip member's checksum or length does not match its data"
    cases <- list(
        list(name = "cut", bytes = gz[seq_len(n %/% 2)], error = damaged),
        list(name = "cut in the trailer", bytes = gz[seq_len(n - 3)], error = damaged),
        list(name = "crc", bytes = flip(gz, n - 6), error = mismatch),
        list(name = "isize", bytes = flip(gz, n - 1), error = mismatch),
        list(name = "garbage", bytes = c(gz, charToRaw("trailing")),
             error = "the compressed data is followed by bytes that are not gzip"),
        list(name = "one stray byte", bytes = c(gz, as.raw(0x1f)),
             error = "the compressed data is followed by bytes that are not gzip"),
        list(name = "bgzf cut", bytes = bgzf[seq_len(length(bgzf) %/% 2)], error = damaged),
        list(name = "bgzf cut in its last data block", bytes = bgzf[seq_len(length(bgzf) - 40)],
             error = damaged)
    )
    for (case in cases) {
        path <- file.path(dir, "bad.fastq.gz")
        writeBin(case$bytes, path)
        for (threads in c(1, 3)) for (zlib in c(FALSE, TRUE)) {
            label <- sprintf("%s, %d threads, zlib %s", case$name, threads, zlib)
            expect_error(fi_read(path, threads, zlib),
                         paste0("bad.fastq.gz, record [0-9]+: .*", case$error), label = label)
        }
    }
    # The records before the damage are handed out: a bad checksum is found
    # only once the whole member is read, after the last record.
    writeBin(flip(gz, n - 6), path <- file.path(dir, "crc.fastq.gz"))
    for (zlib in c(FALSE, TRUE))
        expect_error(fi_read(path, zlib = zlib), "crc.fastq.gz, record 2001: ", fixed = TRUE)
})

test_that("a run reads multi-member gzip and BGZF inputs as it reads plain ones", {
    fixture <- fi_fixture()
    dir <- fixture$dir
    half <- length(fixture$bytes) %/% 2
    a <- fi_gzip(file.path(dir, "a.gz"), fixture$bytes[seq_len(half)])
    b <- fi_gzip(file.path(dir, "b.gz"), fixture$bytes[-seq_len(half)])
    members <- file.path(dir, "members.fastq.gz")
    writeBin(c(fi_bytes(a), fi_bytes(b)), members)
    barcodes <- vapply(fq_barcode_set, function(b) paste0("C", substr(b, 2, 8)), "")
    plain <- demultiplex_fastq(fixture$plain, barcodes, file.path(dir, "plain"), max_distance = 2)
    for (input in c(members, fi_bgzf(fixture))) {
        out <- file.path(dir, paste0("from-", basename(input)))
        expect_identical(demultiplex_fastq(input, barcodes, out, max_distance = 2, threads = 2), plain)
        for (f in fq_files(file.path(dir, "plain")))
            expect_identical(fq_output(out, f), fq_output(file.path(dir, "plain"), f))
    }
})
