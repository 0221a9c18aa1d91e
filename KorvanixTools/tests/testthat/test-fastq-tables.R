# The report files' lines: exactly what write.table prints, for the tables
# a run writes (hopped pairs, unknown barcodes, the summary).

test_that("report tables print as write.table prints them", {
  write_table <- function(table) {
    utils::capture.output(utils::write.table(table, "", sep = "\t", quote = FALSE,
                                             row.names = FALSE, na = "NA"))
  }
  tables <- list(
    "no rows" = data.frame(index = character(), reads = double()),
    "empty and NA fields" = data.frame(barcode = c("ACGT+TTGA", "", NA), reads = c(NA, 2, 1e-20)),
    "one empty column" = data.frame(sample = c("", "S1", "")),
    "counts and means" = data.frame(sample = c("S1", "S\u00e9"), reads = c(123456789, 0),
                                    mean_distance = c(1 / 3, NaN)),
    "hopped pairs" = data.frame(index = sprintf("AC%05d", 1:3000), index2 = "GGTT",
                                sample_of_index = "S1,S2", reads = as.double(3000:1))
  )
  for (name in names(tables))
    expect_identical(fastq_table_lines(tables[[name]]), write_table(tables[[name]]), label = name)
})

test_that("hopped pairs name every sample that holds each index", {
  set <- list(sample = c("A", "B", "C", "D"), index = c("AAAA", "CCCC", "AAAA", "GGGG"),
              index2 = c("TTTT", "TTTT", "GGGG", "CCCC"))
  # unique(index) is AAAA CCCC GGGG; unique(index2) TTTT GGGG CCCC.
  totals <- list(hop_index = c(0, 1, 0, 2), hop_index2 = c(2, 1, 0, 0), hop_reads = c(5, 9, 5, 1))
  pairs <- fastq_index_pairs(set, totals)
  expect_identical(pairs$index, c("CCCC", "AAAA", "AAAA", "GGGG"))
  expect_identical(pairs$index2, c("GGGG", "CCCC", "TTTT", "TTTT"))
  expect_identical(pairs$sample_of_index, c("B", "A,C", "A,C", "D"))
  expect_identical(pairs$sample_of_index2, c("C", "D", "A,B", "A,B"))
  expect_identical(pairs$reads, c(9, 5, 5, 1))
})
