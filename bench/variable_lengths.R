# Variable-length inline barcodes: 96 barcodes of 4 to 9 bases, each read
# followed by the restriction-site remnant CAGC and template, demultiplexed
# under Sequence-Levenshtein as one set of several lengths.
#
#   flock /work/timing.lock taskset -c 0-3 env R_LIBS=.lib Rscript bench/variable_lengths.R
#   BENCH_QUICK=1 ...     10^4 reads instead of 10^5
#
# 1. Design with the prefix rule in mind: length by length, from the
#    shortest, each length designed with `start` = every extension that a
#    read gives the shorter barcodes (the remnant CAGC, then any base), so
#    no read of a short barcode lies within the distance of a longer one.
#    (Every extension, whatever follows, leaves room for only 3 + 2 + 1
#    barcodes of 4 to 6 bases at distance 3 and none longer: the table says
#    how many the general recipe finds.)
# 2. Reads with 0, 1 or 2 random edits in the barcode, then CAGC and 40
#    random bases; demultiplex() at max_distance 1, and the same reads as a
#    FASTQ run (read structure 9B+T), timed.
# 3. The prefix rule on constructed reads: the designed set against reads
#    that extend a short barcode as far as possible into a longer one, and a
#    careless set (a short barcode that begins a longer one) against reads of
#    the short one followed by random bases or by the remnant.
# Writes bench/variable_lengths.md and bench/variable_lengths.png.

source(file.path("bench", "workloads.R"))
suppressMessages(library(KorvanixTools))
set.seed(20)
n_reads <- if (QUICK) 1e4 else 1e5
threads <- 4L
remnant <- "CAGC"
min_distance <- 3
cap <- 1

# Every text of `set` followed by what a read gives it: `follows` (the
# remnant; "" for anything), then every base, to `length` bases.
extensions <- function(set, length, follows = remnant) {
    as.character(unlist(lapply(set, function(s) {
        fixed <- substr(paste0(s, follows), 1, length)
        k <- length - nchar(fixed)
        if (k <= 0) return(fixed)
        tails <- do.call(paste0, expand.grid(rep(list(BASES), k), stringsAsFactors = FALSE))
        paste0(fixed, tails)
    }), use.names = FALSE))
}

# Length by length from the shortest, at most `wanted` of each: at
# min_distance from the extensions a read gives the shorter barcodes (their
# reads stay theirs), and at least 2 from the shorter barcodes themselves
# under any extension (a longer barcode's read with one edit then ties a
# shorter one at worst, which the longer wins).
design_lengths <- function(wanted, follows) {
    set <- character()
    for (length in as.integer(names(wanted))) {
        start <- extensions(set, length, follows)
        designed <- suppressWarnings(design_barcodes(length(start) + 400, length, min_distance,
                                                     "seqlev", start = start, seed = length))
        new <- as.vector(designed)[seq_along(designed) > length(start)]
        if (length(set)) new <- new[apply(distance_matrix(new, set, "seqlev") >= 2, 1, all)]
        set <- c(set, utils::head(new, wanted[[as.character(length)]]))
    }
    set
}

# 1. Design.
per_length <- c(`4` = 3, `5` = 6, `6` = 7, `7` = 20, `8` = 28, `9` = 32)
design_time <- system.time(set <- design_lengths(per_length, remnant))[["elapsed"]]
general <- table(factor(nchar(design_lengths(per_length, "")), levels = names(per_length)))
names(set) <- sprintf("S%02d_%d", seq_along(set), nchar(set))
d <- distance_matrix(unname(set), unname(set), "seqlev")
diag(d) <- Inf
cat("designed", length(set), "per length", table(nchar(set)), "\n")
stopifnot(length(set) == 96)

# 2. Reads.
truth <- sample(length(set), n_reads, replace = TRUE)
edits <- sample(0:2, n_reads, replace = TRUE)
barcode_part <- vapply(seq_len(n_reads), function(i) mutate(set[[truth[i]]], edits[i]), "")
reads <- paste0(barcode_part, remnant, random_texts(n_reads, 40))
vector_time <- system.time(
    got <- demultiplex(reads, set, "seqlev", max_distance = cap, ambiguous = "undetermined",
                       threads = threads, runner_up = FALSE))[["elapsed"]]
assigned <- match(got$sample, names(set))
outcome <- ifelse(is.na(assigned), "undetermined", ifelse(assigned == truth, "right", "wrong"))
# "Within the distance": the read is within max_distance of its own barcode.
own <- distances(reads, unname(set)[truth], "seqlev")
accuracy <- do.call(rbind, lapply(list(`0 edits` = edits == 0, `1 edit` = edits == 1,
                                       `2 edits` = edits == 2, `within the distance` = own <= cap,
                                       `all` = rep(TRUE, n_reads)), function(k)
    c(reads = sum(k), right = mean(outcome[k] == "right"), wrong = mean(outcome[k] == "wrong"),
      undetermined = mean(outcome[k] == "undetermined"))))

dir <- file.path("build", "variable_lengths")
unlink(dir, recursive = TRUE)
dir.create(dir, recursive = TRUE)
fastq <- file.path(dir, "reads.fastq.gz")
con <- gzfile(fastq, "w")
writeLines(rbind(paste0("@r", seq_len(n_reads)), reads, "+", strrep("I", nchar(reads))), con)
close(con)
fastq_time <- system.time(
    summary <- suppressWarnings(suppressMessages(demultiplex_fastq(
        data.frame(R1 = fastq), set, file.path(dir, "out"), "seqlev", max_distance = cap,
        threads = threads, read_structure = c(R1 = "9B+T"), allow_collisions = TRUE))))[["elapsed"]]
fastq_counts <- summary$reads[match(names(set), summary$sample)]
vector_counts <- tabulate(assigned[!is.na(assigned)], length(set))
stopifnot(identical(as.numeric(fastq_counts), as.numeric(vector_counts)))

# 3. The prefix rule on constructed reads.
# (a) The designed set: each short barcode followed by the rest of the
#     longer barcode nearest to it, then the remnant.
pairs <- do.call(rbind, lapply(which(nchar(set) < max(nchar(set))), function(i) {
    longer <- which(nchar(set) > nchar(set[i]))
    j <- longer[which.min(d[i, longer])]
    data.frame(short = i, long = j, distance = d[i, j])
}))
constructed <- paste0(set[pairs$short], substring(set[pairs$long], nchar(set[pairs$short]) + 1),
                      remnant, random_texts(nrow(pairs), 20))
to_short <- mean(demultiplex(constructed, set, "seqlev", max_distance = cap)$sample ==
                 names(set)[pairs$short])
# (b) A careless set: S begins B = S + delta bases. Reads of S followed by
#     random bases go to B at the chance that they spell its rest, 4^-delta;
#     reads of S followed by the remnant all go to B when B's rest begins it.
careless <- do.call(rbind, lapply(1:4, function(delta) {
    s <- "ACGT"
    b <- paste0(s, random_texts(1, delta))
    x <- c(short = s, long = b, other = "GGTACCAT")
    r <- paste0(s, random_texts(2e4, 30))
    data.frame(set = sprintf("%s, %s", s, b), follows = "random bases", reads = 2e4,
               to_long = mean(demultiplex(r, x, "seqlev", max_distance = cap)$sample == "long"),
               expected = 4^-delta)
}))
x <- c(short = "ACGT", long = "ACGTCA", other = "GGTACCAT")
r <- paste0("ACGT", remnant, random_texts(2e4, 30))
careless <- rbind(careless, data.frame(
    set = "ACGT, ACGTCA", follows = "CAGC + random", reads = 2e4,
    to_long = mean(demultiplex(r, x, "seqlev", max_distance = cap)$sample == "long"), expected = 1))

# Tables and plot.
pct <- function(x) sprintf("%.2f %%", 100 * x)
lines <- c(
    "# Variable-length inline barcodes",
    "",
    sprintf("`bench/variable_lengths.R`, %s reads; run on 4 cores of a shared machine (taskset -c 0-3), %d threads; load at start %s.",
            format(n_reads, big.mark = ","), threads, paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " ")),
    "",
    sprintf(paste("96 barcodes of 4 to 9 bases (%s per length) at Sequence-Levenshtein distance >= %d",
                  "within a length and >= 2 across lengths (smallest pair: %g), designed length by length",
                  "with `start` = every extension a read gives the shorter ones (CAGC, then any base)",
                  "and kept at >= 2 from the shorter ones (%.1f s).",
                  "With every extension whatever follows, the same design finds %s barcodes of 4 to 9",
                  "bases. Reads: the barcode with 0, 1 or 2",
                  "random edits (substitution, insertion, deletion), then %s and 40 random bases;",
                  "`max_distance = %d`, ties undetermined."),
            paste(per_length, collapse = "/"), min_distance, min(d), design_time,
            paste(general, collapse = "/"), remnant, cap),
    "",
    "| reads | n | right | wrong | undetermined |",
    "|---|---:|---:|---:|---:|",
    sprintf("| %s | %s | %s | %s | %s |", rownames(accuracy), format(accuracy[, "reads"], big.mark = ","),
            pct(accuracy[, "right"]), pct(accuracy[, "wrong"]), pct(accuracy[, "undetermined"])),
    "",
    "\"Within the distance\": reads within `max_distance` of their own barcode (target: at least 99 % right).",
    "",
    "| path | seconds | reads/s |",
    "|---|---:|---:|",
    sprintf("| demultiplex() | %.2f | %s |", vector_time, format(round(n_reads / vector_time), big.mark = ",")),
    sprintf("| demultiplex_fastq(), 9B+T, gzip in and out | %.2f | %s |", fastq_time,
            format(round(n_reads / fastq_time), big.mark = ",")),
    "",
    paste("The FASTQ run gives every sample the same count as demultiplex(). Its collision check",
          "assumes any bases after a short barcode, not the remnant the design counted on, so it",
          "runs with `allow_collisions = TRUE` (ties undetermined, as here anyway)."),
    "",
    "## The prefix rule on constructed reads",
    "",
    sprintf(paste("Designed set: every barcode followed by the rest of the longer barcode nearest to it",
                  "(%d reads, nearest extension distance %g to %g): %s go to the short barcode."),
            nrow(pairs), min(pairs$distance), max(pairs$distance), pct(to_short)),
    "",
    "A careless set, in which one barcode begins another (20,000 reads of the short one each):",
    "",
    "| set | after the short barcode | to the longer barcode | expected |",
    "|---|---|---:|---:|",
    sprintf("| %s | %s | %s | %s |", careless$set, careless$follows, pct(careless$to_long), pct(careless$expected)))
writeLines(lines, file.path("bench", "variable_lengths.md"))
cat(lines, sep = "\n")

grDevices::png(file.path("bench", "variable_lengths.png"), width = 1000, height = 450, res = 110)
graphics::par(mfrow = c(1, 2), mar = c(4, 4, 3, 1))
shares <- t(accuracy[1:4, c("right", "wrong", "undetermined")]) * 100
colnames(shares) <- c("0 edits", "1 edit", "2 edits", "within cap")
graphics::barplot(shares, col = c("#4daf4a", "#e41a1c", "grey70"), ylab = "% of reads",
                  main = "96 barcodes, 4-9 bases, cap 1", cex.names = 0.8, ylim = c(0, 125),
                  yaxt = "n", legend.text = TRUE,
                  args.legend = list(x = "top", horiz = TRUE, bty = "n", cex = 0.8))
graphics::axis(2, at = seq(0, 100, 20))
random_rows <- careless$follows == "random bases"
graphics::plot(1:4, careless$expected[random_rows] * 100, log = "y", type = "b", pch = 1,
               xlab = "bases the longer barcode adds",
               ylab = "% of short reads to the longer", main = "Prefix rule: a careless set",
               ylim = range(c(careless$expected[random_rows], careless$to_long[random_rows]) * 100))
graphics::points(1:4, careless$to_long[random_rows] * 100, pch = 19, col = "#377eb8")
graphics::legend("topright", c("expected 4^-delta", "measured"), pch = c(1, 19),
                 col = c("black", "#377eb8"), bty = "n")
invisible(grDevices::dev.off())
