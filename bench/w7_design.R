# W7: greedy design over every candidate of a length, through the native
# interface: candidates in lexicographic order (A < C < G < T), the three
# predicates (isGCContentRight, !containsTriples, !isSelfComplementary),
# Sequence-Levenshtein (1, 1), required distance 3, one insertability check
# per candidate, one core.
#
# Run from the repository root with the package installed in .lib:
#   R_LIBS=.lib Rscript bench/w7_design.R
#   W7_PLAIN_SECONDS=20 R_LIBS=.lib Rscript bench/w7_design.R   (shorter plain runs)
#
# For each length the index (korvanix::BarcodeSetIndex) runs over every
# candidate. The plain loop (the metric's is_seq_insertable over the members
# so far) runs for at most W7_PLAIN_SECONDS (default 100); where it is cut
# short, the index runs again over the same first candidates and must give
# the same members in the same order, and the whole set must keep every pair
# at distance 3 or more. Prints a table and writes bench/w7_design.md.

suppressPackageStartupMessages(library(Korvanix))

source(file.path("bench", "workloads.R"))
Rcpp::sourceCpp(file.path(script_dir, "design_client.cpp"))

plain_cap <- as.numeric(Sys.getenv("W7_PLAIN_SECONDS", "100"))
metric <- "seqlev"
required <- 3L
rows <- list()
problems <- character()

for (n in c(8L, 10L, 12L)) {
    indexed <- kx_design(n, metric, 1, 1, required, TRUE, Inf, Inf)
    plain <- kx_design(n, metric, 1, 1, required, FALSE, plain_cap, Inf)
    same_prefix <- if (plain$complete) {
        identical(indexed$members, plain$members)
    } else {
        prefix <- kx_design(n, metric, 1, 1, required, TRUE, Inf, plain$candidates)
        identical(prefix$members, plain$members)
    }
    spread <- kx_min_set_distance(metric, 1, 1, indexed$members, n)
    if (!same_prefix) problems <- c(problems, sprintf("length %d: the index's set differs from the plain loop's", n))
    if (spread < required) problems <- c(problems, sprintf("length %d: two members nearer than %d", n, required))
    plain_note <- if (plain$complete) "all candidates" else
        sprintf("cut at %.0f s: %d members from %d candidates", plain$seconds,
                length(plain$members), as.integer(plain$candidates))
    rows[[length(rows) + 1L]] <- data.frame(
        length = n, candidates = as.integer(indexed$candidates), members = length(indexed$members),
        index_s = indexed$seconds, plain_s = plain$seconds, plain = plain_note,
        speedup = if (plain$complete) plain$seconds / indexed$seconds else NA_real_,
        equal = same_prefix, min_distance = spread, stringsAsFactors = FALSE)
    cat(sprintf("length %2d: %8d candidates, %6d members, index %7.2f s, plain %7.2f s (%s), equal %s, min distance %g\n",
                n, as.integer(indexed$candidates), length(indexed$members), indexed$seconds,
                plain$seconds, plain_note, same_prefix, spread))
}
res <- do.call(rbind, rows)
md <- c(sprintf("W7, %s (1, 1), required distance %d, one core; times in seconds.", metric, required), "",
        "| length | candidates | members | index | plain loop | plain run | speed-up | equal | min distance |",
        "|---|---|---|---|---|---|---|---|---|",
        sprintf("| %d | %d | %d | %.2f | %.2f | %s | %s | %s | %g |", res$length, res$candidates,
                res$members, res$index_s, res$plain_s, res$plain,
                ifelse(is.na(res$speedup), "n/a", sprintf("%.0fx", res$speedup)),
                ifelse(res$equal, "yes", "NO"), res$min_distance))
writeLines(md, file.path(script_dir, "w7_design.md"))
if (length(problems)) {
    cat("PROBLEMS:\n", paste(" ", problems, collapse = "\n"), "\n")
    quit(status = 1)
}
cat("all sets checked equal\n")
