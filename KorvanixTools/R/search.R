# Barcodes at unknown places: the arguments of the search, shared by
# demultiplex() and demultiplex_fastq(), and demultiplex()'s frame from it.

search_metric_names <- c("hamming", "levenshtein", "seqlev")

# The search's arguments checked, as one list (NULL when there is no search);
# `given` names the arguments the caller gave, so that one given without
# `barcode_search` is an error naming it.
check_search <- function(barcode_search, flanks, flank_max_distance, strand, trim, metric,
                         given, call) {
    if (is.null(barcode_search)) {
        alone <- intersect(c("flanks", "flank_max_distance", "strand", "trim"), given)
        if (length(alone))
            stop_call(call, "`", alone[1L], "` goes with `barcode_search` (the positions ",
                      "where the barcode may begin)")
        return(NULL)
    }
    if (!is.numeric(barcode_search) || length(barcode_search) != 2L || anyNA(barcode_search) ||
        any(barcode_search != trunc(barcode_search)) || any(barcode_search < 1) ||
        any(barcode_search > 2^31))
        stop_call(call, "`barcode_search` must be two whole numbers c(first, last) of at least 1")
    if (barcode_search[1L] > barcode_search[2L])
        stop_call(call, "`barcode_search`: first (", barcode_search[1L], ") is after last (",
                  barcode_search[2L], ")")
    if (!is.character(flanks) || length(flanks) != 2L || anyNA(flanks))
        stop_call(call, "`flanks` must be two texts c(left = ..., right = ...) (\"\" for none)")
    if (!is.null(names(flanks))) {
        if (!setequal(names(flanks), c("left", "right")))
            stop_call(call, "`flanks` must be named left and right, or not named")
        flanks <- flanks[c("left", "right")]
    }
    flanks <- kt_upper(unname(flanks))
    bad <- grep("[^ACGTN]", flanks)
    if (length(bad))
        stop_call(call, "`flanks`: the ", c("left", "right")[bad[1L]], " flank \"", flanks[bad[1L]],
                  "\" is not DNA (letters ACGTN)")
    if (identical(strand, c("forward", "both"))) strand <- "forward"
    if (!is.character(strand) || length(strand) != 1L || !strand %in% c("forward", "both"))
        stop_call(call, "`strand` must be \"forward\" or \"both\"")
    if (!is.null(flank_max_distance))
        flank_max_distance <- check_count32(flank_max_distance, "flank_max_distance", call)
    if (!metric$metric %in% search_metric_names)
        stop_call(call, "`metric`: the barcode search measures ",
                  paste(search_metric_names, collapse = ", "), ", not ", metric$metric)
    # The positions are where the barcode may begin; the alignment places the
    # whole pattern, whose left flank comes first (cut short where the read
    # begins: the missing flank bases are deletions).
    pattern <- pmax(1, as.double(barcode_search) - nchar(flanks[1L], type = "bytes"))
    list(first = as.double(barcode_search[1L]), last = as.double(barcode_search[2L]),
         pattern_first = pattern[1L], pattern_last = pattern[2L],
         left = flanks[1L], right = flanks[2L],
         flank_max = if (is.null(flank_max_distance)) Inf else flank_max_distance,
         both = identical(strand, "both"), trim = check_flag(trim, "trim", call))
}

# demultiplex()'s frame from the search: the columns of a fixed-place run
# (barcode NA where none is found or it is beyond max_distance), then
# flank_distance (with a flank limit), start, end and strand of the whole
# aligned pattern in the read as given, and with trim the read after the
# right flank (on the reverse strand the bases before the left flank's
# complement, the read kept as read).
search_frame <- function(reads, barcodes, metric, s, max_distance, threads, runner_up,
                         ambiguous) {
    hit <- kt_search(unname(barcodes), unname(reads), metric$metric, metric$cost_sub,
                     metric$cost_indel, s$left, s$right, s$pattern_first, s$pattern_last, s$both,
                     s$flank_max,
                     threads, FALSE)
    found <- !is.na(hit$barcode)
    kept <- found & hit$distance <= max_distance
    # As at a fixed place, nothing beyond the cap is shown: such distances
    # read NA ("more than max_distance"), and such a read is never tied.
    capped <- function(x) replace(x, !is.na(x) & x > max_distance, NA)
    tied <- kept & !is.na(hit$runner_up) & hit$runner_up == hit$distance
    if (ambiguous == "undetermined") kept <- kept & !tied
    chosen <- ifelse(kept, hit$barcode, NA_integer_)
    columns <- list(barcode = unname(barcodes)[chosen], distance = capped(hit$distance))
    if (!is.null(names(barcodes))) columns$sample <- names(barcodes)[chosen]
    if (runner_up) {
        columns$runner_up <- capped(hit$runner_up)
        columns$tied <- tied
    }
    if (is.finite(s$flank_max)) columns$flank_distance <- hit$flank
    columns$start <- hit$start
    columns$end <- hit$end
    columns$strand <- ifelse(hit$reverse, "reverse", "forward")
    if (s$trim) {
        width <- nchar(reads, type = "bytes")
        columns$trimmed <- ifelse(!kept, NA_character_,
                                  ifelse(hit$reverse, substr(reads, 1L, hit$start - 1L),
                                         substr(reads, hit$end + 1L, width)))
    }
    if (!is.null(names(reads))) columns <- c(list(read = names(reads)), columns)
    structure(columns, class = "data.frame", row.names = .set_row_names(length(reads)))
}

# The search in a FASTQ run looks for an inline barcode in read 1 of a run
# without read structures: it takes the place of barcode_start. A run with
# read structures reads its barcodes at the fixed places of their B
# segments; `why` says what made this run one (see fastq_search_structured).
fastq_check_search <- function(structured, index_fastq, start_given, call, why = NULL) {
    if (structured)
        stop_call(call, "`barcode_search` searches read 1 of a run without read structures, ",
                  "but this run has ", why, ". For an inline barcode at an unknown place ",
                  "give `fastq` as files, `barcodes` as a set of barcodes and no ",
                  "`read_structure`; for one at a known place give it in ",
                  "`read_structure` (for example R1 = \"4S8B+T\") without `barcode_search`")
    if (!is.null(index_fastq))
        stop_call(call, "`barcode_search` searches read 1: it does not go with `index_fastq`")
    if (start_given)
        stop_call(call, "`barcode_search` takes the place of `barcode_start`: give one of them")
}

# What makes a run one with read structures, in words for the error above.
fastq_search_structured <- function(fastq, read_structure, barcodes) {
    if (!is.null(read_structure)) "`read_structure`"
    else if (fastq_has_indexes(barcodes)) "indexes in `barcodes` (a sample sheet or an index column)"
    else "`fastq` as a table of reads"
}

# What the warning of a first chunk without one assigned read says of a
# search (fastq_warn_unassigned): where it looked, with which flanks and
# strands.
fastq_search_layout <- function(search) {
    list(first = search$first, last = search$last,
         flanks = nzchar(search$left) || nzchar(search$right), both = search$both)
}

# What the native run's search takes (run/search_matcher.h).
fastq_search_spec <- function(search, set, metric, settings) {
    list(barcodes = set$barcode, metric = metric$metric, cost_sub = metric$cost_sub,
         cost_indel = metric$cost_indel, left = search$left, right = search$right,
         first = search$pattern_first, last = search$pattern_last, both = search$both,
         flank_max = search$flank_max, max_distance = settings$max_distance,
         ambiguous_first = settings$ambiguous_first, trim = search$trim)
}
