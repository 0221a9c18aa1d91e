# Designed set sizes: greedy design against design_barcodes(time_limit = ...)
# and the best known sizes, unconstrained; and constrained sets (GC 40-60 %,
# no triplets, not self-complementary) against greedy.
#
# Run from the repository root with both packages installed in .lib, in
# pieces (each well under five minutes):
#   R_LIBS=.lib Rscript bench/design_size.R unconstrained
#   R_LIBS=.lib Rscript bench/design_size.R constrained 8 10
#   R_LIBS=.lib Rscript bench/design_size.R constrained 11 12
#   R_LIBS=.lib Rscript bench/design_size.R greedy 8 12 [metric ...]
# DESIGN_SECONDS (default 30; constrained: DESIGN_SECONDS_CONSTRAINED,
# default 12) and DESIGN_THREADS (default 4) set the search. Constrained rows
# compare with greedy in lexicographic order (the larger of greedy's two
# orders at these lengths); the greedy piece measures it on its own (one
# thread; phaseshift at length 12 takes about ten minutes) and writes
# bench/design_size_greedy_*.csv, which the constrained pieces read where a
# row is there, measuring greedy themselves otherwise. Each piece writes
# bench/design_size_<piece>.csv; the unconstrained piece also writes the
# size-against-time trace of Hamming 10/3 (design_size.png).

suppressPackageStartupMessages(library(KorvanixTools))

args <- commandArgs(trailingOnly = TRUE)
piece <- if (length(args)) args[[1]] else "unconstrained"
seconds <- as.numeric(Sys.getenv("DESIGN_SECONDS", "30"))
seconds_constrained <- as.numeric(Sys.getenv("DESIGN_SECONDS_CONSTRAINED", "12"))
threads <- as.integer(Sys.getenv("DESIGN_THREADS", "4"))

design <- function(metric, length, distance, constrained, time_limit, order = "random") {
    began <- proc.time()[["elapsed"]]
    set <- suppressWarnings(design_barcodes(
        1e7, length, distance, metric, gc_content = constrained, no_triplets = constrained,
        no_self_complementary = constrained, time_limit = time_limit, threads = threads,
        seed = 1, order = order, progress = FALSE))
    stopifnot(min_pairwise_distance(set, metric) >= distance)
    list(set = set, seconds = proc.time()[["elapsed"]] - began)
}

rows <- list()
if (piece == "unconstrained") {
    cases <- data.frame(
        metric = rep(c("hamming", "levenshtein"), c(5, 4)),
        length = c(6, 8, 8, 10, 10, 6, 8, 8, 10),
        distance = c(3, 3, 4, 3, 5, 3, 3, 4, 5),
        best_known = c(164, 2048, 352, 24576, 1024, 114, 1132, 176, 249))
    for (i in seq_len(nrow(cases))) {
        case <- cases[i, ]
        greedy <- design(case$metric, case$length, case$distance, FALSE, 0)
        searched <- design(case$metric, case$length, case$distance, FALSE, seconds)
        if (case$metric == "hamming" && case$length == 10 && case$distance == 3) {
            trace <- attr(searched$set, "search")
            grDevices::png(file.path("bench", "design_size.png"), width = 700, height = 450)
            plot(trace$seconds, trace$size, type = "s", xlab = "seconds", ylab = "set size",
                 main = sprintf("Hamming, length 10, distance 3, %d threads", threads),
                 ylim = range(c(trace$size, case$best_known)))
            abline(h = c(length(greedy$set), case$best_known), lty = c(2, 3))
            legend("bottomright", c("search", "greedy", "best known"), lty = 1:3)
            grDevices::dev.off()
        }
        rows[[i]] <- data.frame(case, greedy = length(greedy$set), search = length(searched$set),
                                share = round(length(searched$set) / case$best_known, 3),
                                way = attr(searched$set, "search_way"),
                                seconds = round(searched$seconds, 1))
        print(rows[[i]])
    }
} else if (piece == "greedy") {
    lengths <- as.integer(args[2]):as.integer(args[3])
    metrics <- if (length(args) > 3) args[-(1:3)] else c("hamming", "levenshtein", "seqlev", "phaseshift")
    for (length in lengths) for (metric in metrics) {
        lexicographic <- design(metric, length, 3, TRUE, 0, "lexicographic")
        row <- data.frame(metric = metric, length = length, distance = 3,
                          greedy_lexicographic = length(lexicographic$set),
                          greedy_seconds = round(lexicographic$seconds, 1))
        print(row)
        rows[[length(rows) + 1L]] <- row
    }
    piece <- paste(c(piece, args[-1]), collapse = "_")
} else {
    lengths <- as.integer(args[2]):as.integer(args[3])
    for (length in lengths) for (metric in c("hamming", "levenshtein", "seqlev", "phaseshift")) {
        # Read for every row: a greedy piece may be running beside this one.
        known <- do.call(rbind, lapply(Sys.glob(file.path("bench", "design_size_greedy_*.csv")),
                                       utils::read.csv))
        at <- which(known$metric == metric & known$length == length)
        if (length(at)) {
            greedy <- known$greedy_lexicographic[at[1]]
            greedy_seconds <- known$greedy_seconds[at[1]]
        } else {
            lexicographic <- design(metric, length, 3, TRUE, 0, "lexicographic")
            greedy <- length(lexicographic$set)
            greedy_seconds <- round(lexicographic$seconds, 1)
        }
        searched <- design(metric, length, 3, TRUE, seconds_constrained)
        row <- data.frame(metric = metric, length = length, distance = 3,
                          greedy_lexicographic = greedy, greedy_seconds = greedy_seconds,
                          search = length(searched$set),
                          gain = round(length(searched$set) / greedy - 1, 3),
                          way = attr(searched$set, "search_way"),
                          seconds = round(searched$seconds, 1))
        print(row)
        rows[[length(rows) + 1L]] <- row
    }
    piece <- paste0(piece, "_", args[2], "_", args[3])
}
out <- do.call(rbind, rows)
utils::write.csv(out, file.path("bench", paste0("design_size_", piece, ".csv")), row.names = FALSE)
print(out)
