# Checks of the arguments that every function shares. Each error names the
# argument and comes from the user's call (`call`), not from these helpers.

metric_names <- c("hamming", "levenshtein", "seqlev", "phaseshift")

# Metrics whose set operations read every member as `seq_length` codes.
edit_metric_names <- c("levenshtein", "seqlev")

# Metrics whose distances the byte-wise demultiplexers measure at any
# length; phaseshift measures packed sequences only.
byte_metric_names <- c("hamming", "levenshtein", "seqlev")

# Metrics that need texts of one length: a barcode and what it is measured
# against must have the same number of letters.
equal_length_metric_names <- c("hamming", "phaseshift")

# The longest text the packed form holds exactly.
packed_capacity <- 21L

stop_call <- function(call, ...) stop(simpleError(paste0(...), call))

# A whole number from 0 to 2^32 - 1, as the native costs and distances are.
check_count32 <- function(x, arg, call) {
    if (!is.numeric(x) || length(x) != 1L || is.na(x) || x != trunc(x) ||
        x < 0 || x > 4294967295)
        stop_call(call, "`", arg, "` must be one whole number from 0 to 4294967295")
    as.double(x)
}

# A whole number from 0 to 2^53, for lengths and counts.
check_whole <- function(x, arg, call, min = 0) {
    if (!is.numeric(x) || length(x) != 1L || is.na(x) || x != trunc(x) || x < min ||
        x > 2^53)
        stop_call(call, "`", arg, "` must be one whole number of at least ", min)
    as.double(x)
}

check_flag <- function(x, arg, call) {
    if (!is.logical(x) || length(x) != 1L || is.na(x))
        stop_call(call, "`", arg, "` must be TRUE or FALSE")
    x
}

check_threads <- function(threads, call) {
    if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
        threads != trunc(threads) || threads < 1 || threads > 1024)
        stop_call(call, "`threads` must be one whole number from 1 to 1024")
    as.integer(threads)
}

# DNA texts: a character vector without NA, or a Biostrings XStringSet
# (taken as its letters). Names are kept. Lower-case letters read as
# upper-case ones, as Biostrings reads them; every other letter is itself.
# With `nonempty`, at least `nonempty` elements are required. `upper = FALSE`
# leaves the upper-casing to native code that copies the texts anyway (the
# reads of demultiplex: a pass of its own over a million reads would cost a
# tenth of their assignment).
as_texts <- function(x, arg, call, nonempty = 0L, upper = TRUE) {
    if (inherits(x, "XStringSet")) {
        x <- as.character(x)
    } else if (!is.character(x)) {
        stop_call(call, "`", arg, "` must be a character vector",
                  " (or a Biostrings DNAStringSet), not ", describe_type(x))
    }
    if (anyNA(x))
        stop_call(call, "`", arg, "` has NA at element ", which(is.na(x))[1L])
    if (length(x) < nonempty)
        stop_call(call, "`", arg, "` needs at least ", nonempty,
                  if (nonempty == 1L) " element" else " elements",
                  if (length(x)) paste0(", not ", length(x)) else ", not none")
    if (upper) kt_upper(x) else x
}

describe_type <- function(x) {
    if (is.factor(x)) return("a factor")
    if (is.null(x)) return("NULL")
    paste0("an object of class \"", class(x)[1L], "\"")
}

# A barcode set, as every function that assigns reads to one takes it: at
# least `min_count` barcodes (texts already through as_texts), none empty,
# all of one length (unless `several_lengths`, see lengths.R), no barcode
# twice, and when named, every name given once. The same messages wherever a
# barcode set is an argument.
check_barcode_set <- function(barcodes, arg, call, min_count = 2L, several_lengths = FALSE) {
    if (length(barcodes) < min_count)
        stop_call(call, "`", arg, "` needs at least ", min_count, " barcodes, not ",
                  if (length(barcodes)) length(barcodes) else "none")
    empty <- which(!nzchar(barcodes))
    if (length(empty))
        stop_call(call, "`", arg, "` element ", empty[1L], " is an empty barcode")
    if (!several_lengths) check_one_length(barcodes, arg, call)
    twice <- anyDuplicated(barcodes)
    if (twice)
        stop_call(call, "`", arg, "`: \"", barcodes[twice], "\" appears twice (elements ",
                  match(barcodes[twice], barcodes), " and ", twice, ")")
    samples <- names(barcodes)
    if (!is.null(samples)) {
        unnamed <- which(is.na(samples) | !nzchar(samples))
        if (length(unnamed))
            stop_call(call, "`", arg, "` element ", unnamed[1L], " has no name: name every ",
                      "barcode (the names are the samples) or none")
        twice <- anyDuplicated(samples)
        if (twice)
            stop_call(call, "`", arg, "`: sample name \"", samples[twice], "\" appears twice ",
                      "(elements ", match(samples[twice], samples), " and ", twice, ")")
    }
    invisible(barcodes)
}

# The largest distance at which a read is assigned.
check_max_distance <- function(max_distance, call) {
    if (!is.numeric(max_distance) || length(max_distance) != 1L || is.na(max_distance) ||
        max_distance < 0)
        stop_call(call, "`max_distance` must be one number of at least 0 (Inf for no limit)")
    as.double(max_distance)
}

# The first text of `x` the packed form does not hold exactly, described;
# NULL when all do.
unpackable <- function(x, arg) {
    found <- kt_first_unpackable(x)
    if (found[1L] == 0) return(NULL)
    i <- found[1L]
    letters <- found[2L]
    shown <- if (letters > 30) paste0(substr(x[i], 1L, 27L), "...") else x[i]
    why <- if (found[3L] == 1) {
        "has a letter outside ACGTNX"
    } else {
        paste0("has ", letters, " letters, more than the ", packed_capacity,
               " a packed sequence holds")
    }
    paste0("`", arg, "` element ", i, " (\"", shown, "\") ", why,
           if (found[4L] > 1) paste0("; ", found[4L], " elements of `", arg,
                                      "` are such") else "")
}

# Whether the packed form holds every text of `texts` (a named list) exactly.
all_packable <- function(texts) {
    for (x in texts) if (kt_first_unpackable(x)[1L] != 0) return(FALSE)
    TRUE
}

# An error for the first argument of `texts` (a named list) holding a text
# the packed form does not hold exactly, where only the packed form can
# measure (`what` says who, with its verb: "the phaseshift metric
# measures"): an exact answer or none.
check_packable <- function(texts, what, call) {
    for (arg in names(texts)) {
        message <- unpackable(texts[[arg]], arg)
        if (!is.null(message))
            stop_call(call, message, ": ", what, " packed sequences (up to ",
                      packed_capacity, " letters from ACGTNX)")
    }
    invisible(texts)
}

# check_packable where the metric named `metric` needs it: the byte-wise
# metrics measure any text, the others only packed sequences.
check_measurable <- function(texts, metric, call) {
    if (!metric %in% byte_metric_names)
        check_packable(texts, paste("the", metric, "metric measures"), call)
    invisible(texts)
}

# Every text of `x` has `length` letters, else an error naming the first
# that has not, what the length comes from (`reference`, "the barcodes") and
# why it matters (`why`).
check_same_length <- function(x, arg, length, reference, why, call) {
    found <- kt_first_other_length(x, length)
    if (found[1L] != 0)
        stop_call(call, "`", arg, "` element ", found[1L], " has ", found[2L],
                  " letters, not ", length, " as ", reference, ": ", why)
}

# The barcodes of a set all have the length of its first.
check_one_length <- function(barcodes, arg, call) {
    if (length(barcodes))
        check_same_length(barcodes, arg, nchar(barcodes[1L], type = "bytes"),
                          paste0("element 1 of `", arg, "`"), "a barcode set has one length",
                          call)
}

one_length_reason <- function(metric) {
    paste("the", metric, "metric measures texts of one length")
}

# The one length of a set's texts, for the metrics that need it.
common_length <- function(x, arg, metric, call) {
    if (!length(x)) return(NA_integer_)
    length <- nchar(x[1L], type = "bytes")
    check_same_length(x, arg, length, paste0("element 1 of `", arg, "`"),
                      one_length_reason(metric), call)
    length
}

# What becomes of a read whose nearest barcodes tie: "first" (the earliest of
# them) or "undetermined". Each function's default is the first of the
# choices in its own signature.
check_ambiguous <- function(ambiguous, call) {
    choices <- c("first", "undetermined")
    if (is.character(ambiguous) && length(ambiguous) == 2L && setequal(ambiguous, choices))
        return(ambiguous[1L])
    if (!is.character(ambiguous) || length(ambiguous) != 1L || is.na(ambiguous) ||
        !ambiguous %in% choices)
        stop_call(call, "`ambiguous` must be \"first\" or \"undetermined\"")
    ambiguous
}
