# The per-sample output files: many BGZF files written side by side, through
# the native writer directly.

# `n` records with bases of random lengths (some empty, a few longer than a
# BGZF block), each sent to one of `outputs` outputs.
outputs_records <- function(n, outputs, seed) {
  set.seed(seed)
  length <- sample(c(0:3, 50:150), n, TRUE)
  length[sample(n, 3)] <- c(70000L, 130000L, 65280L)
  text <- function(alphabet) {
    letters <- sample(alphabet, sum(length), TRUE)
    vapply(split(letters, factor(rep(seq_len(n), length), levels = seq_len(n))),
           paste, "", collapse = "", USE.NAMES = FALSE)
  }
  data.frame(output = sample(outputs, n, TRUE), header = sprintf("@read%d extra", seq_len(n)),
             bases = text(c("A", "C", "G", "T", "N")), plus = sample(c("+", "+read"), n, TRUE),
             quality = text(c("I", "F", "#", "@", "+")), stringsAsFactors = FALSE)
}

outputs_write <- function(paths, r, threads = 1, max_open = 0, memory = 0, flush_every = 0) {
  fastq_outputs_write(paths, r$output, r$header, r$bases, r$plus, r$quality, threads,
                      max_open, memory, flush_every)
}

outputs_paths <- function(dir, n, prefix = "o") file.path(dir, sprintf("%s%d.fastq.gz", prefix, seq_len(n)))

# The lines each output should hold.
outputs_expected <- function(r, outputs) {
  lines <- rbind(r$header, r$bases, r$plus, r$quality)
  lapply(split(seq_len(nrow(r)), factor(r$output, levels = seq_len(outputs))),
         function(i) as.vector(lines[, i]))
}

expect_outputs <- function(paths, expected, label) {
  lines <- lapply(paths, function(p) {
    con <- gzfile(p, "r")
    on.exit(close(con))
    readLines(con)
  })
  expect_identical(lines, unname(expected), label = label)
}

# The BGZF blocks of a file: each a gzip member with its size in the BC
# field, at most 64 KiB, holding at most 65280 bytes; the last one the
# 28-byte empty block.
bgzf_blocks <- function(path) {
  bytes <- readBin(path, "raw", file.size(path))
  at <- 1
  sizes <- integer()
  while (at <= length(bytes)) {
    head <- as.integer(bytes[at:(at + 17)])
    stopifnot(identical(head[1:4], c(31L, 139L, 8L, 4L)), identical(head[11:16], c(6L, 0L, 66L, 67L, 2L, 0L)))
    size <- head[17] + 256 * head[18] + 1
    input <- sum(as.integer(bytes[at + size - 4:1]) * 256^(0:3))
    stopifnot(size <= 65536, input <= 65280)
    sizes <- c(sizes, size)
    at <- at + size
  }
  list(sizes = sizes, last = bytes[(length(bytes) - 27):length(bytes)])
}

eof_block <- as.raw(c(0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 0x42, 0x43, 2, 0, 0x1b, 0, 3,
                      rep(0, 9)))

test_that("records round-trip through many outputs, the same bytes for any threads and flushes", {
  r <- outputs_records(6000, 40, seed = 1)
  expected <- outputs_expected(r, 40)
  dir <- fq_dir()
  # threads, max_open, memory (0: default), flush_every; the cases of one
  # memory budget must give the same bytes.
  cases <- data.frame(threads = c(1, 4, 3, 1, 4, 2), max_open = c(0, 0, 3, 0, 1, 5),
                      memory = c(0, 0, 0, 2^18, 2^18, 2^18), flush_every = c(0, 0, 97, 0, 1, 500))
  bytes <- list()
  for (i in seq_len(nrow(cases))) {
    paths <- outputs_paths(dir, 40, paste0("case", i, "-"))
    with(cases[i, ], outputs_write(paths, r, threads, max_open, memory, flush_every))
    label <- paste(names(cases), cases[i, ], collapse = " ")
    expect_outputs(paths, expected, label)
    bytes[[i]] <- lapply(paths, function(p) readBin(p, "raw", file.size(p)))
  }
  for (i in which(cases$memory == 0)[-1]) expect_identical(bytes[[i]], bytes[[1]], label = paste("case", i))
  small <- which(cases$memory > 0)
  for (i in small[-1]) expect_identical(bytes[[i]], bytes[[small[1]]], label = paste("case", i))
  # The small budget cuts partial blocks short: more, smaller blocks.
  expect_gt(length(bgzf_blocks(outputs_paths(dir, 40, paste0("case", small[1], "-"))[1])$sizes),
            length(bgzf_blocks(outputs_paths(dir, 40, "case1-")[1])$sizes))
})

test_that("every output is a chain of BGZF blocks ending in the empty block, and files join", {
  r <- outputs_records(3000, 5, seed = 2)
  r$output[r$output == 5] <- 4  # output 5 gets nothing
  dir <- fq_dir()
  first <- outputs_paths(dir, 5, "a")
  second <- outputs_paths(dir, 5, "b")
  outputs_write(first, r[1:1500, ], threads = 2)
  outputs_write(second, r[1501:3000, ], threads = 2)
  for (p in c(first, second)) {
    blocks <- bgzf_blocks(p)
    expect_identical(blocks$last, eof_block, label = p)
    expect_identical(sum(blocks$sizes), file.size(p), label = p)
  }
  expect_identical(readBin(first[5], "raw", 100), eof_block)
  # A file of several members, empty ones between them, reads as their sum.
  for (o in 1:5) expect_true(file.append(first[o], second[o]))
  expect_outputs(first, outputs_expected(r, 5), "joined")
})

test_that("2,000 outputs share a few descriptors", {
  r <- outputs_records(8000, 2000, seed = 3)
  dir <- fq_dir()
  paths <- outputs_paths(dir, 2000)
  outputs_write(paths, r, threads = 3, max_open = 16, memory = 2^20, flush_every = 1000)
  expect_outputs(paths, outputs_expected(r, 2000), "2,000 outputs")
})

# Runs `code` in a child R process after the bash commands `limits`; its
# output, and its status as attribute "status".
outputs_child <- function(limits, code) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(code, script)
  command <- paste0(limits, "; R_LIBS=", shQuote(paste(.libPaths(), collapse = ":")), " ",
                    shQuote(file.path(R.home("bin"), "Rscript")), " ", shQuote(script), " 2>&1")
  suppressWarnings(system2("bash", c("-c", shQuote(command)), stdout = TRUE))
}

test_that("a process allowed 256 descriptors (R needs about 200) writes 2,000 outputs", {
  skip_on_os("windows")
  dir <- fq_dir()
  out <- outputs_child("ulimit -n 256", sprintf('
    paths <- file.path("%s", sprintf("o%%d.fastq.gz", 1:2000))
    o <- rep(1:2000, 3)
    KorvanixTools:::fastq_outputs_write(paths, o, sprintf("@r%%d", seq_along(o)), rep("ACGT", 6000),
                                        rep("+", 6000), rep("IIII", 6000), 2, 0, 0, 0)
    cat("written\n")', dir))
  expect_identical(tail(out, 1), "written")
  con <- gzfile(file.path(dir, "o2000.fastq.gz"))
  expect_identical(readLines(con), c("@r2000", "ACGT", "+", "IIII", "@r4000", "ACGT", "+", "IIII",
                                     "@r6000", "ACGT", "+", "IIII"))
  close(con)
})

test_that("a file that cannot be written is an error naming it and the reason", {
  r <- outputs_records(200, 2, seed = 4)
  dir <- fq_dir()
  missing <- file.path(dir, "no", "such", "dir", "x.fastq.gz")
  expect_error(outputs_write(c(file.path(dir, "fine.fastq.gz"), missing), r),
               paste0(missing, ": cannot be opened for writing (No such file or directory)"), fixed = TRUE)
  expect_error(outputs_write(c(file.path(dir, "fine.fastq.gz"), dir), r),
               paste0(dir, ": cannot be opened for writing (Is a directory)"), fixed = TRUE)
  # A full disk, as a file size limit: writes beyond it fail with EFBIG
  # (the signal that would otherwise end the process is ignored).
  skip_on_os("windows")
  full <- file.path(dir, "full.fastq.gz")
  out <- outputs_child("trap '' XFSZ; ulimit -f 64", sprintf('
    set.seed(1)
    bases <- vapply(1:400, function(i) paste(sample(c("A", "C", "G", "T"), 1000, TRUE), collapse = ""), "")
    KorvanixTools:::fastq_outputs_write("%s", rep(1L, 400), sprintf("@r%%d", 1:400), bases,
                                        rep("+", 400), bases, 1, 0, 0, 0)', full))
  expect_match(paste(out, collapse = "\n"), paste0(full, ": cannot be written (File too large)"),
               fixed = TRUE)
})

test_that("the outputs read back as written through zlib and through htslib", {
  r <- outputs_records(4000, 3, seed = 4)
  dir <- fq_dir()
  paths <- outputs_paths(dir, 3, "back-")
  outputs_write(paths, r, threads = 3)
  expected <- outputs_expected(r, 3)
  for (o in seq_along(paths)) {
    # zlib one member at a time, and htslib's BGZF reader on its thread pool.
    for (way in list(list(threads = 1, zlib = TRUE, decoder = "zlib"),
                     list(threads = 3, zlib = FALSE, decoder = "bgzf-threads"))) {
      back <- fastq_input_read(paths[o], way$threads, way$zlib, TRUE)
      label <- paste(basename(paths[o]), way$decoder)
      expect_identical(back$decoder, way$decoder, label = label)
      expect_identical(as.vector(rbind(back$header, back$bases, back$plus, back$quality)),
                       expected[[o]], label = label)
    }
  }
})
