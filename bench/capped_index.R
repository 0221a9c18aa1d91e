# Capped search on large barcode sets (bench/capped_index.cpp), one case per
# R process so that each peak memory is its own; writes the table to
# build/capped_index_table.md (bench/capped_index.md shows it).
# From the repository root, with the package installed in .lib:
#   R_LIBS=.lib Rscript bench/capped_index.R
#   R_LIBS=.lib CAPPED_METRIC=hamming Rscript bench/capped_index.R
# (the cases ran as flock /work/timing.lock taskset -c 0-3 ..., on 4 cores
# of a shared machine; each case runs on one thread.)
cases <- list(
  list(metric = "hamming", barcodes = 1e6, reads = 1e6, k = 1, plain = 200),
  list(metric = "levenshtein", barcodes = 1e5, reads = 1e6, k = 2, plain = 200),
  list(metric = "seqlev", barcodes = 1e5, reads = 1e6, k = 2, plain = 200),
  list(metric = "levenshtein", barcodes = 1e6, reads = 1e5, k = 1, plain = 20),
  list(metric = "seqlev", barcodes = 1e6, reads = 1e5, k = 1, plain = 20)
)
# CAPPED_METRIC=hamming (or another metric) runs that metric's rows alone.
only <- Sys.getenv("CAPPED_METRIC")
if (nzchar(only)) cases <- Filter(function(cs) cs$metric == only, cases)
run_case <- function(cs) {
  code <- sprintf(
    paste0('Rcpp::sourceCpp("bench/capped_index.cpp", cacheDir = "build/sourceCpp"); ',
           'dput(kx_capped_bench("%s", %g, %g, %d, %g))'),
    cs$metric, cs$barcodes, cs$reads, as.integer(cs$k), cs$plain)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE)
  eval(parse(text = paste(out, collapse = "\n")))
}
# Compiled once beforehand, so that no case times a compilation.
dir.create("build", showWarnings = FALSE)
Rcpp::sourceCpp("bench/capped_index.cpp", cacheDir = "build/sourceCpp")
rows <- lapply(cases, run_case)
fmt <- function(x, d = 2) formatC(x, format = "f", digits = d, big.mark = ",")
lines <- vapply(rows, function(r) {
  sprintf("| %s | %s | %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |",
          r$metric, fmt(r$barcodes, 0), fmt(r$reads, 0), as.integer(r$max_distance),
          fmt(r$build_s), fmt(r$assign_s), fmt(r$total_s), fmt(r$reads_per_s, 0),
          fmt(r$index_us_per_read), fmt(r$plain_us_per_read, 1), fmt(r$speed_up, 0),
          fmt(r$peak_mb_before, 0), fmt(r$peak_mb, 0), if (r$differ_from_plain == 0) "yes" else "NO")
}, "")
writeLines(c(
  "| metric | barcodes | reads | k | build s | assign s | total s | reads/s | index us/read | plain us/read | speed-up | peak MB before | peak MB | equal to plain |",
  "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
  lines), "build/capped_index_table.md")
cat(lines, sep = "\n")
