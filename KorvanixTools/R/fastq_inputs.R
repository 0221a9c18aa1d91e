# The inputs and layout of a FASTQ run: argument checks, the paths it reads
# and writes, the barcodes (a FASTA file among them), the barcode window.

fastq_paths <- function(paths, arg, call) {
    if (!is.character(paths) || length(paths) == 0 || anyNA(paths) || any(!nzchar(paths)))
        stop_call(call, "`", arg, "` must be one or more file paths")
    missing <- !file.exists(paths) | dir.exists(paths)
    if (any(missing))
        stop_call(call, "`", arg, "`: file \"", paths[missing][1], "\" does not exist")
    normalizePath(paths)
}

fastq_companion_paths <- function(paths, fastq, arg, call) {
    if (is.null(paths)) return(NULL)
    paths <- fastq_paths(paths, arg, call)
    if (length(paths) != length(fastq))
        stop_call(call, "`", arg, "` must have one file per `fastq` file (", length(fastq),
                  "), not ", length(paths))
    paths
}

fastq_out_dir <- function(out_dir, call) {
    if (!is.character(out_dir) || length(out_dir) != 1 || is.na(out_dir) || !nzchar(out_dir))
        stop_call(call, "`out_dir` must be one directory path")
    if (!dir.exists(out_dir) && !dir.create(out_dir, recursive = TRUE, showWarnings = FALSE))
        stop_call(call, "`out_dir`: \"", out_dir, "\" cannot be created")
    if (file.access(out_dir, 2) != 0)
        stop_call(call, "`out_dir`: \"", out_dir, "\" cannot be written")
    normalizePath(out_dir)
}

# The barcodes as list(sample, barcode, fasta), from any of the accepted
# forms; `fasta` is the normalized path of a FASTA file they were read from,
# or NULL. They go through the checks of every barcode set (upper case
# included), then through those of sample names as file names.
fastq_barcodes <- function(barcodes, call) {
    fasta_path <- NULL
    if (is.data.frame(barcodes)) {
        if (!all(c("sample", "barcode") %in% names(barcodes)))
            stop_call(call, "`barcodes`: a data frame needs the columns sample and barcode")
        barcode <- structure(as.character(barcodes$barcode), names = as.character(barcodes$sample))
    } else if (is.character(barcodes) && length(barcodes) == 1 && is.null(names(barcodes))) {
        if (is.na(barcodes) || !file.exists(barcodes))
            stop_call(call, "`barcodes`: a single text must name a FASTA file, and \"", barcodes,
                      "\" does not exist")
        fasta <- fastq_read_fasta(barcodes, call)
        barcode <- structure(fasta$barcode, names = fasta$sample)
        fasta_path <- normalizePath(barcodes)
    } else if (is.character(barcodes) || inherits(barcodes, "XStringSet")) {
        barcode <- barcodes
    } else {
        stop_call(call, "`barcodes` must be a named character vector (or a Biostrings ",
                  "DNAStringSet), a data frame with columns sample and barcode, or the path ",
                  "of a FASTA file, not ", describe_type(barcodes))
    }
    barcode <- as_texts(barcode, "barcodes", call)
    check_barcode_set(barcode, "barcodes", call, several_lengths = TRUE)  # see check_set_lengths
    # Unnamed barcodes name themselves.
    sample <- if (is.null(names(barcode))) unname(barcode) else names(barcode)
    fastq_check_sample_names(sample, call)
    # The same shape as a set of indexes (fastq_sample_set): a run with read
    # structures matches these barcodes as its one index.
    list(sample = sample, barcode = unname(barcode), index = unname(barcode), fasta = fasta_path)
}

# Sample names name files: usable as such, and not "undetermined".
fastq_check_sample_names <- function(sample, call) {
    bad <- is.na(sample) | !grepl("^[A-Za-z0-9_-][A-Za-z0-9._-]*$", sample)
    if (any(bad))
        stop_call(call, "`barcodes`: sample name \"", sample[bad][1], "\" cannot name a file ",
                  "(letters, digits, '.', '_' and '-', not starting with '.')")
    if ("undetermined" %in% sample)
        stop_call(call, "`barcodes`: the sample name \"undetermined\" is reserved for ",
                  "unassigned reads")
}

fastq_read_fasta <- function(path, call) {
    lines <- readLines(path, warn = FALSE)
    lines <- sub("\r$", "", lines)
    lines <- lines[nzchar(trimws(lines))]
    header <- startsWith(lines, ">")
    if (length(lines) == 0 || !header[1])
        stop_call(call, "`barcodes`: \"", path, "\" is not a FASTA file ",
                  "(its first line must start with '>')")
    record <- cumsum(header)
    sample <- sub("^>\\s*(\\S*).*$", "\\1", lines[header])
    barcode <- vapply(split(lines[!header], factor(record[!header], levels = seq_along(sample))),
                      function(x) paste(trimws(x), collapse = ""), "")
    list(sample = sample, barcode = unname(barcode))
}

# The bases of read 1 that the window holds: under Sequence-Levenshtein the
# barcodes' length plus room for insertions.
fastq_window <- function(metric, length, max_distance) {
    if (metric$metric != "seqlev") return(length)
    length + fastq_indel_room(metric, length, max_distance)
}

# The insertions a barcode of `length` can carry within max_distance, at most
# its length: how far past its nominal end an inline barcode can reach.
fastq_indel_room <- function(metric, length, max_distance) {
    if (metric$cost_indel == 0 || is.infinite(max_distance)) length
    else min(length, floor(max_distance / metric$cost_indel))
}

# Every file the run reads: the argument it comes from, its path as given
# and as normalized. `given` and `normalized` hold the paths by argument
# (NULL where there are none).
fastq_read_files <- function(given, normalized) {
    normalized <- Filter(Negate(is.null), normalized)
    arg <- rep(names(normalized), lengths(normalized))
    data.frame(arg = arg, given = unlist(given[names(normalized)], use.names = FALSE),
               path = unlist(normalized, use.names = FALSE))
}

# Every file the run writes: `final` (one per sample then undetermined, for
# each read of `kinds` in turn), the reports, and their temporaries; `what`
# gives the words that name the o-th of them (made only for the one an error
# names: a run of 20,000 samples writes 40,000 files). (The parts of the
# workers go into a directory that the run creates, so none of them can be
# an input.)
fastq_written_files <- function(set, final, reports, temporary, reports_temporary,
                                given_out_dir, kinds = "R1") {
    names <- c(set$sample, "undetermined")
    n <- length(final)
    label <- c(R1 = "the output", R2 = "the mate output", I1 = "the index output",
               I2 = "the index2 output")
    what <- function(o) {
        if (o <= n) {
            name <- names[(o - 1) %% length(names) + 1]
            paste0(label[kinds[(o - 1) %/% length(names) + 1]], " \"",
                   file.path(given_out_dir, basename(final[o])), "\" ",
                   if (name == "undetermined") "of the undetermined reads"
                   else paste0("of sample \"", name, "\""))
        } else if (o <= n + length(reports)) {
            report <- reports[o - n]
            paste0(if (basename(report) == "summary.tsv") "the summary" else "the report",
                   " \"", file.path(given_out_dir, basename(report)), "\"")
        } else {
            paste0("the temporary file \"",
                   basename(c(temporary, reports_temporary)[o - n - length(reports)]),
                   "\" of this run")
        }
    }
    list(path = c(final, reports, temporary, reports_temporary), what = what)
}

# A run never replaces a file it reads, whatever path leads to it (another
# spelling, "..", a symbolic or a hard link): same_file_as compares devices
# and inodes. It stops before anything is written. `written` holds the paths
# and `what`, the words naming the o-th path.
fastq_check_own_inputs <- function(read, written, call) {
    hit <- same_file_as(written$path, read$path)
    if (!any(hit > 0)) return(invisible())
    o <- which(hit > 0)[1]
    i <- hit[o]
    stop_call(call, "`", read$arg[i], "`: ", if (read$arg[i] == "barcodes") "FASTA " else "",
              "file \"", read$given[i], "\" is also ", written$what(o),
              "; a run never replaces its own input: choose another `out_dir`")
}
