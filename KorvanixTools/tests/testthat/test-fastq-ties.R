# Ties among many barcodes: the tie search meets the barcodes in groups, so
# two tied barcodes far apart in the list lie in different groups. Barcodes
# that no read comes near change nothing: a run over them all puts every
# read where a run over the tied pair alone does.

test_that("tied barcodes in different groups of a large set get the reads a run over them alone gives", {
  set.seed(21)
  near <- fq_bases(1, 10)
  # other differs from near in letters 4 and 5, middle from each in one.
  swap <- function(i) setdiff(c("A", "C", "G", "T"), substr(near, i, i))[1]
  other <- near
  substr(other, 4, 5) <- paste0(swap(4), swap(5))
  middle <- near
  substr(middle, 4, 4) <- substr(other, 4, 4)
  far <- unique(fq_bases(2000, 10))
  far <- far[distances(far, near, "seqlev") >= 5 & distances(far, other, "seqlev") >= 5][1:300]
  # The pair at 6 and 251: in different groups for any group size up to 250.
  set <- c(far[1:5], near, far[6:249], other, far[250:298])
  names(set) <- sprintf("B%03d", seq_along(set))
  bases <- vapply(1:300, function(i) paste0(fq_mutate(middle, sample(0:1, 1)), fq_bases(1, 12)), "")
  dir <- fq_dir()
  input <- fq_write(file.path(dir, "t.fastq"), sprintf("t%d", 1:300), bases)
  tied <- demultiplex(substr(bases, 1, 12), set[c(6, 251)], "seqlev", max_distance = 2)$tied
  expect_gt(sum(tied), 50)
  names_in <- function(out, sample) fq_read(file.path(out, paste0(sample, ".fastq.gz")))$header
  for (ambiguous in c("undetermined", "first")) {
    pair <- file.path(dir, paste0("pair-", ambiguous))
    demultiplex_fastq(input, set[c(6, 251)], pair, max_distance = 2, ambiguous = ambiguous)
    for (threads in c(1, 3)) {
      label <- paste(ambiguous, threads, "threads")
      all <- file.path(dir, paste0("all-", ambiguous, threads))
      summary <- demultiplex_fastq(input, set, all, max_distance = 2, ambiguous = ambiguous,
                                   threads = threads, chunk_size = 120)
      expect_identical(sum(summary$reads[-c(6, 251, 301)]), 0, label = label)
      for (sample in c("B006", "B251", "undetermined"))
        expect_identical(names_in(all, sample), names_in(pair, sample), label = paste(label, sample))
    }
  }
})
