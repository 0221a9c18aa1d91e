# Small simulated runs for the FASTQ tests, over twelve barcodes of 8.

fq_bases <- function(n, length) {
    vapply(seq_len(n), function(i) paste(sample(c("A", "C", "G", "T"), length, TRUE), collapse = ""), "")
}

# `text` with `edits` random substitutions, insertions or deletions.
fq_mutate <- function(text, edits) {
    letters <- strsplit(text, "")[[1]]
    for (e in seq_len(edits)) {
        at <- sample(length(letters), 1)
        switch(sample(3, 1),
               letters[at] <- sample(setdiff(c("A", "C", "G", "T"), letters[at]), 1),
               letters <- append(letters, sample(c("A", "C", "G", "T"), 1), after = at - 1),
               letters <- letters[-at])
    }
    paste(letters, collapse = "")
}

# Reads whose first bases are a barcode with 0 to 2 edits (a tenth of them
# random), then random bases up to `length`; `truth` is the sample index or NA.
fq_simulate <- function(barcodes, n, length = 40, random_share = 0.1) {
    truth <- sample(length(barcodes), n, TRUE)
    truth[runif(n) < random_share] <- NA
    bases <- vapply(seq_len(n), function(i) {
        head <- if (is.na(truth[i])) fq_bases(1, nchar(barcodes[1]))
                else fq_mutate(barcodes[truth[i]], sample(0:2, 1))
        paste0(head, fq_bases(1, length - nchar(head)))
    }, "")
    data.frame(name = sprintf("read%d", seq_len(n)), bases = bases, truth = truth)
}

fq_quality <- function(bases) {
    vapply(nchar(bases), function(n) paste(rep("I", n), collapse = ""), "")
}

# Writes records (gzipped when `path` ends in .gz); `suffix` goes after the name.
fq_write <- function(path, names, bases, suffix = "") {
    con <- if (grepl("\\.gz$", path)) gzfile(path, "w") else file(path, "w")
    on.exit(close(con))
    writeLines(rbind(paste0("@", names, suffix), bases, "+", fq_quality(bases)), con)
    invisible(path)
}

fq_read <- function(path) {
    lines <- readLines(path)
    m <- matrix(lines, nrow = 4)
    data.frame(header = m[1, ], bases = m[2, ], plus = m[3, ], quality = m[4, ])
}

# The lines of the output `file` of `dir`; summary.tsv without the '#' lines
# that name its run (its start and inputs differ from run to run).
fq_output <- function(dir, file) {
    lines <- readLines(file.path(dir, file))
    if (file == "summary.tsv") lines[!startsWith(lines, "#")] else lines
}

# The files left in `dir`, hidden ones included.
fq_files <- function(dir) sort(list.files(dir, all.files = TRUE, no.. = TRUE))

# A fresh directory, removed when the calling test ends.
fq_dir <- function(env = parent.frame()) {
    dir <- tempfile("fastq")
    dir.create(dir)
    withr::defer(unlink(dir, recursive = TRUE), envir = env)
    dir
}

# `n` simulated reads from `seed` in a plain FASTQ file of a fresh directory:
# list(reads, dir, input).
fq_fixture <- function(n, seed, env = parent.frame()) {
    set.seed(seed)
    reads <- fq_simulate(fq_barcode_set, n)
    dir <- fq_dir(env)
    list(reads = reads, dir = dir, input = fq_write(file.path(dir, "r.fastq"), reads$name, reads$bases))
}

# The barcodes of the FASTQ tests.
fq_barcode_set <- local({
    set.seed(7)
    b <- fq_bases(12, 8)
    # S02 is S01 with letters 4 and 5 changed, so that reads can tie.
    b[2] <- b[1]
    other <- function(i) setdiff(c("A", "C", "G", "T"), substr(b[1], i, i))[1]
    substr(b[2], 4, 5) <- paste0(other(4), other(5))
    names(b) <- sprintf("S%02d", seq_along(b))
    b
})
