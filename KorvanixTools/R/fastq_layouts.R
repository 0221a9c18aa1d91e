# Runs with read structures: the table of input files (R1, R2, I1, I2 per
# row), the barcodes as samples with one or two indexes (a data frame or a
# sample sheet), and the layout the native run reads them with.

# Whether `fastq` names its reads: a data frame or a named list.
fastq_is_table <- function(fastq) is.data.frame(fastq) || (is.list(fastq) && !is.null(names(fastq)))

# The input files as a data frame with columns R1, R2, I1, I2 (normalized
# paths, "" for a read not given), from a table `fastq` or from the classic
# arguments.
fastq_input_table <- function(fastq, index_fastq, mate_fastq, call) {
    if (!fastq_is_table(fastq)) {
        r1 <- fastq_paths(fastq, "fastq", call)
        return(data.frame(
            R1 = r1,
            R2 = fastq_companion_paths(mate_fastq, r1, "mate_fastq", call) %||% "",
            I1 = fastq_companion_paths(index_fastq, r1, "index_fastq", call) %||% "",
            I2 = "", stringsAsFactors = FALSE))
    }
    if (!is.null(index_fastq) || !is.null(mate_fastq))
        stop_call(call, "`index_fastq` and `mate_fastq` go with a vector `fastq`; a table ",
                  "`fastq` names its reads in columns I1 and R2")
    bad <- setdiff(names(fastq), c(read_names, "lane"))
    if (length(bad))
        stop_call(call, "`fastq` has the column \"", bad[1], "\"; its columns are among ",
                  paste(c(read_names, "lane"), collapse = ", "))
    if (!"R1" %in% names(fastq)) stop_call(call, "`fastq` needs a column R1")
    lengths <- lengths(fastq)
    if (length(unique(lengths)) != 1)
        stop_call(call, "`fastq`: every column must have one file per row (found lengths ",
                  paste(lengths, collapse = ", "), ")")
    out <- data.frame(R1 = fastq_paths(as.character(fastq$R1), "fastq` column `R1", call),
                      R2 = "", I1 = "", I2 = "", stringsAsFactors = FALSE)
    for (read in setdiff(names(fastq), c("R1", "lane")))
        out[[read]] <- fastq_paths(as.character(fastq[[read]]),
                                   paste0("fastq` column `", read), call)
    if (!is.null(fastq$lane)) {
        lane <- fastq$lane
        if (!is.numeric(lane) || anyNA(lane) || any(lane < 1 | lane != round(lane) | lane > 2147483647))
            stop_call(call, "`fastq` column `lane` must hold whole numbers from 1, one per row")
        out$lane <- as.integer(lane)
    }
    out
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# The reads an input table gives.
fastq_reads_given <- function(inputs) read_names[vapply(read_names, function(r) any(nzchar(inputs[[r]])), TRUE)]

# Whether `barcodes` is in one of the forms with indexes: a data frame with
# an `index` column, or the path of a sample sheet.
fastq_has_indexes <- function(barcodes) {
    if (is.data.frame(barcodes)) return("index" %in% names(barcodes))
    is.character(barcodes) && length(barcodes) == 1 && is.null(names(barcodes)) &&
        !is.na(barcodes) && file.exists(barcodes) && !dir.exists(barcodes) &&
        is_sample_sheet(barcodes)
}

# Whether the file at `path` reads as a sample sheet: its first line that is
# not blank (after a byte-order mark) opens a section, "[Header]" or the like.
is_sample_sheet <- function(path) {
    lines <- readLines(path, n = 20, warn = FALSE)
    lines <- lines[nzchar(trimws(lines))]
    length(lines) > 0 && startsWith(trimws(sub("^\ufeff", "", lines[1])), "[")
}

# The samples with their indexes: list(sample, index, index2 (NULL with one
# index), fasta = NULL, sheet (the normalized path of a sample sheet, or
# NULL), read_structure and max_distance (what the sheet sets, or NULL)).
# When both `barcodes` (a sheet, or a data frame with a `lane` column) and
# the input table `inputs` give lanes, `lanes` holds one such set per lane
# that `inputs` names (see fastq_lane_sets), and the samples are those of
# these lanes, each once, in the order they first appear.
fastq_index_barcodes <- function(barcodes, call, inputs = NULL) {
    sheet <- NULL
    structure <- NULL
    distance <- NULL
    if (is.data.frame(barcodes)) {
        table <- barcodes
    } else {
        table <- tryCatch(read_sample_sheet(barcodes), error = function(e)
            stop_call(call, "`barcodes`: ", conditionMessage(e)))
        sheet <- normalizePath(barcodes)
        structure <- attr(table, "read_structure")
        distance <- attr(table, "max_distance")
    }
    if (!"sample" %in% names(table))
        stop_call(call, "`barcodes`: a data frame with indexes needs the column sample")
    dual <- !is.null(table$index2) && !all(is.na(table$index2))
    sheet_lanes <- !is.null(table$lane) && !all(is.na(table$lane))
    if (sheet_lanes && !is.null(inputs$lane)) {
        lanes <- fastq_lane_sets(table, inputs$lane, dual, call)
        first <- lapply(lanes$sets, function(s) s[c("sample", "index", "index2")])
        union <- data.frame(sample = unlist(lapply(first, `[[`, "sample")),
                            index = unlist(lapply(first, `[[`, "index")),
                            index2 = if (dual) unlist(lapply(first, `[[`, "index2")) else NA)
        union <- union[!duplicated(union$sample), , drop = FALSE]
        set <- fastq_sample_set(union, dual, call, checked = TRUE)
        lanes$members <- lapply(lanes$sets, function(s) match(s$sample, set$sample))
        set$lanes <- lanes
    } else {
        if (sheet_lanes) table <- fastq_merge_lanes(table, call)
        set <- fastq_sample_set(table, dual, call)
    }
    c(set, list(fasta = NULL, sheet = sheet, read_structure = structure, max_distance = distance))
}

# One set of samples: list(sample, index, index2, barcode), each name once
# and each index pair once. `checked` skips the checks (a union of lanes,
# whose sets were checked one by one).
fastq_sample_set <- function(table, dual, call, checked = FALSE, where = "") {
    sample <- as.character(table$sample)
    index <- kt_upper(as.character(table$index))
    index2 <- if (dual) kt_upper(as.character(table$index2))
    if (checked) return(list(sample = sample, index = index, index2 = index2, barcode = index))
    if (length(sample) < 1) stop_call(call, "`barcodes`: no sample")
    for (arg in c("index", "index2")) {
        x <- if (arg == "index") index else index2
        if (is.null(x)) next
        if (anyNA(x))
            stop_call(call, "`barcodes`: ", arg, " of sample \"", sample[is.na(x)][1], "\"",
                      where, " is missing")
        # The barcode-set checks on the distinct indexes (samples may share one).
        check_barcode_set(as_texts(unique(x), paste0("barcodes` column `", arg), call),
                          paste0("barcodes` column `", arg), call, min_count = 1L,
                          several_lengths = TRUE)  # see check_set_lengths
    }
    if (anyDuplicated(sample))
        stop_call(call, "`barcodes`: sample name \"", sample[anyDuplicated(sample)],
                  "\" appears twice", where)
    pair <- paste(index, index2 %||% "")
    if (anyDuplicated(pair)) {
        d <- anyDuplicated(pair)
        stop_call(call, "`barcodes`: samples \"", sample[match(pair[d], pair)], "\" and \"",
                  sample[d], "\" have the same ", if (is.null(index2)) "index" else "index pair", where)
    }
    fastq_check_sample_names(sample, call)
    list(sample = sample, index = index, index2 = index2, barcode = index)
}

# The lanes of a run whose input rows name their lanes (`row_lane`) and
# whose barcodes do too: list(lane (the lanes named, in increasing order),
# sets (one sample set per lane), row (each input row's place in `lane`)).
# Each row is demultiplexed against the samples of its lane alone, so a lane
# may reuse another's indexes for other samples.
fastq_lane_sets <- function(table, row_lane, dual, call) {
    known <- sort(unique(table$lane[!is.na(table$lane)]))
    missing <- which(!row_lane %in% known)
    if (length(missing))
        stop_call(call, "`fastq`: row ", missing[1], " is lane ", row_lane[missing[1]],
                  ", which `barcodes` has no samples for (its lanes: ",
                  paste(known, collapse = ", "), ")")
    lane <- sort(unique(row_lane))
    sets <- lapply(lane, function(l)
        fastq_sample_set(table[!is.na(table$lane) & table$lane == l, , drop = FALSE], dual, call,
                         where = paste0(" in lane ", l)))
    list(lane = lane, sets = sets, row = match(row_lane, lane))
}

# A sample sheet's lanes for a run whose inputs name no lanes: every lane
# must hold the same samples with the same indexes, which the run then
# reads every input with.
fastq_merge_lanes <- function(table, call) {
    key <- paste(table$sample, table$index, table$index2)
    by_lane <- split(key, table$lane)
    if (!all(vapply(by_lane, function(k) setequal(k, by_lane[[1]]), TRUE)))
        stop_call(call, "`barcodes`: the lanes of `barcodes` hold different samples or indexes; ",
                  "give `fastq` a `lane` column (a data frame of files with R1, ..., lane) so ",
                  "that each row is demultiplexed against the samples of its lane")
    table[!duplicated(key), , drop = FALSE]
}

# The per-index caps from `max_distance` (one number, or c(index =, index2 =)).
fastq_max_distances <- function(max_distance, dual, call) {
    bad <- !is.numeric(max_distance) || anyNA(max_distance) || any(max_distance < 0)
    if (!bad && length(max_distance) == 1) return(rep(as.double(max_distance), 1 + dual))
    if (!bad && length(max_distance) == 2 && setequal(names(max_distance), c("index", "index2")))
        return(as.double(max_distance[c("index", "index2")][seq_len(1 + dual)]))
    stop_call(call, "`max_distance` must be one number of at least 0 (Inf for no limit), ",
              "or one per index, c(index = 1, index2 = 1)")
}

# What the native run needs of a run with read structures.
fastq_layout <- function(inputs, set, structures, metric, max_distance, call) {
    given <- fastq_reads_given(inputs)
    parsed <- lapply(read_names, function(read)
        if (read %in% given) as.list(parse_read_structure(structures[[read]], call = call)))
    names(parsed) <- read_names
    dual <- !is.null(set$index2)
    sources <- c(if ("I1" %in% given) "I1" else "R1",
                 if (dual) { if ("I2" %in% given) "I2" else if ("R2" %in% given) "R2" else
                     stop_call(call, "`barcodes` have index2, but `fastq` has neither I2 nor R2") })
    for (k in seq_along(sources)) {
        if (!"B" %in% parsed[[sources[k]]]$kind)
            stop_call(call, "`read_structure`: ", c("index", "index2")[k], " is read from ",
                      sources[k], ", whose structure \"", structures[[sources[k]]],
                      "\" has no B segment")
    }
    lengths <- c(max(nchar(set$index)), if (dual) max(nchar(set$index2)))
    edit <- metric$metric %in% edit_metric_names
    inline <- sources %in% c("R1", "R2")
    room <- ifelse(inline & edit, vapply(seq_along(sources), function(k)
        fastq_indel_room(metric, lengths[k], max_distance[k]), 0), 0)
    index <- unique(set$index)
    index2 <- if (dual) unique(set$index2) else character(0)
    # The native run parses the texts again with the same parser.
    texts <- lapply(read_names, function(read) if (read %in% given) structures[[read]])
    list(structures = texts, index = index, index2 = index2,
         sample_index = match(set$index, index),
         sample_index2 = if (dual) match(set$index2, index2) else integer(0),
         source = match(sources, read_names) - 1L,
         extra = if (metric$metric == "seqlev") room else room * 0, room = room,
         max_distance = max_distance,
         fixed_length = metric$metric %in% equal_length_metric_names,
         cut_by_alignment = edit, cut_windows = cut_windows(metric), given = given)
}

# The reverse complement of DNA texts.
reverse_complement <- function(x) {
    vapply(strsplit(chartr("ACGTN", "TGCAN", x), ""), function(b) paste(rev(b), collapse = ""), "")
}

# The orientation of index2 under "auto": the first chunk of the first
# input is assigned with index2 as given and reverse-complemented; one wins
# when it assigns at least twice the reads of the other and at least a tenth
# of the chunk. Otherwise the run stops and asks.
fastq_orientation <- function(inputs, layout, metric, settings, call) {
    counts <- vapply(c(FALSE, TRUE), function(rc) {
        l <- layout
        if (rc) l$index2 <- reverse_complement(l$index2)
        handle <- fastq_layout_open(metric, l, list(character(0), character(0),
                                                            character(0), character(0)),
                                    settings$ambiguous_first, settings$break_ties,
                                    settings$cost_sub, settings$cost_indel, settings$threads, 1L)
        on.exit(fastq_run_close(handle, keep = FALSE))
        fastq_run_input(handle, inputs$R1[1], inputs$I1[1], inputs$R2[1], inputs$I2[1])
        n <- fastq_run_step(handle, settings$chunk_size)[1]
        reads <- fastq_run_close(handle, keep = TRUE)$reads
        c(assigned = sum(reads[-length(reads)]), all = n)
    }, c(assigned = 0, all = 0))
    assigned <- counts["assigned", ]
    all <- counts["all", 1]
    if (all == 0) return("forward")
    for (k in 1:2) {
        if (assigned[k] >= 2 * assigned[3 - k] && assigned[k] >= 0.1 * all)
            return(c("forward", "reverse_complement")[k])
    }
    stop_call(call, "`index2_orientation`: the first ", all, " reads do not settle how index2 ",
              "was read (", assigned[1], " assigned with index2 as given, ", assigned[2],
              " reverse-complemented); choose index2_orientation = \"forward\" or ",
              "\"reverse_complement\"")
}
