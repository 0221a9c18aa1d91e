# Read names across a record's files and in the outputs: the name is the
# header's first word (up to a blank or a tab), files match on it less a
# trailing /1, /2 or /3, and the UMI goes right after it.

test_that("files match on their read names, and the UMI follows each name", {
  dir <- fq_dir()
  # header of read 1, header of its index read, the name written out.
  cases <- data.frame(
    r1 = c("r1 1:N:0:1", "r2\tcomment", "r3", "r4/1 x", "r5 "),
    i1 = c("r1 2:N:0:1", "r2 other", "r3", "r4/2\ty", "r5"),
    out = c("@r1:AACC 1:N:0:1", "@r2:CCAA\tcomment", "@r3:GGTT", "@r4/1:TTGG x", "@r5:ACGT "),
    stringsAsFactors = FALSE)
  r1 <- file.path(dir, "R1.fastq")
  i1 <- file.path(dir, "I1.fastq")
  writeLines(rbind(paste0("@", cases$r1), c("AACCGGGG", "CCAATTTT", "GGTTAAAA", "TTGGCCCC", "ACGTACGT"),
                   "+", "IIIIIIII"), r1)
  writeLines(rbind(paste0("@", cases$i1), "ACGT", "+", "IIII"), i1)
  out <- file.path(dir, "out")
  demultiplex_fastq(data.frame(R1 = r1, I1 = i1), c(S1 = "ACGT", S2 = "TTTT"), out, metric = "hamming",
                    read_structure = c(R1 = "4M+T", I1 = "4B"), max_distance = 0)
  con <- gzfile(file.path(out, "S1_R1.fastq.gz"))
  written <- fq_read(con)
  close(con)
  expect_identical(written$header, cases$out)
  expect_identical(written$bases, c("GGGG", "TTTT", "AAAA", "CCCC", "ACGT"))

  # A name that differs only past its first word, or by more than a /1, stops the run.
  for (other in c("r1x 2:N:0:1", "r1/12", "r")) {
    writeLines(rbind(paste0("@", c(other, cases$i1[-1])), "ACGT", "+", "IIII"), i1)
    expect_error(demultiplex_fastq(data.frame(R1 = r1, I1 = i1), c(S1 = "ACGT", S2 = "TTTT"), file.path(dir, other),
                                   metric = "hamming", read_structure = c(R1 = "4M+T", I1 = "4B"),
                                   max_distance = 0),
                 sprintf("read name \"%s\" differs from \"r1\"", sub("[ \t].*", "", other)), fixed = TRUE,
                 label = other)
  }
})
