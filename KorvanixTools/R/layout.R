# Run layouts: read structures and sample sheets, parsed by the R-free C++
# in src/layout/. Errors come from the user's call and keep the parser's
# message, which names the structure or the sheet's line at fault.

# The reads of a run, and the structure each takes when none is given: reads
# 1 and 2 are template, index reads are sample barcode, whole.
read_names <- c("R1", "R2", "I1", "I2")
default_read_structure <- c(R1 = "+T", R2 = "+T", I1 = "+B", I2 = "+B")

# The native parse of one structure (on a read of read_length bases, where
# it is 0 or more), its error raised again from `call` after `context`.
parsed_read_structure <- function(x, call, context = "", read_length = -1) {
    tryCatch(kt_parse_read_structure(x, read_length),
             error = function(e) stop_call(call, context, conditionMessage(e)))
}

# A read structure's segments as a data frame: kind (T template, B sample
# barcode, M molecular barcode, S skip), offset (the bases before the
# segment) and length (NA for a '+' segment, the rest of the read).
# With `read_length`, the segments' extents on a read of that many bases: a
# '+' segment takes what the fixed ones leave (maybe nothing), bases past a
# structure without one are in no segment, and a read shorter than the fixed
# segments gives NULL: it cannot be split, and goes to the undetermined.
parse_read_structure <- function(x, read_length = NULL, call = sys.call()) {
    if (!is.character(x) || length(x) != 1L || is.na(x))
        stop_call(call, "`x` must be one read structure, a string such as \"8M+T\"")
    if (is.null(read_length)) {
        read_length <- -1
    } else if (check_whole(read_length, "read_length", call) > 2147483647) {
        stop_call(call, "`read_length` must be at most 2147483647, R's largest integer")
    }
    parsed <- parsed_read_structure(x, call, read_length = read_length)
    if (is.null(parsed)) return(NULL)
    data.frame(kind = parsed$kind, offset = parsed$offset, length = parsed$length,
               stringsAsFactors = FALSE)
}

# The `read_structure` argument: a named character vector whose names are
# among R1, R2, I1, I2, each a valid structure. Returns all four reads (R1,
# R2, I1, I2), the defaults filling those not given, in canonical form
# (uppercase kinds, no leading zeros).
check_read_structure <- function(read_structure, call, arg = "read_structure") {
    out <- default_read_structure
    if (is.null(read_structure)) return(out)
    if (!is.character(read_structure))
        stop_call(call, "`", arg, "` must be a named character vector such as ",
                  "c(R1 = \"8M+T\", I1 = \"8B\"), not ", describe_type(read_structure))
    given <- names(read_structure)
    if (length(read_structure) && (is.null(given) || anyNA(given) || any(given == "")))
        stop_call(call, "`", arg, "` needs a name for every element, among ",
                  paste(read_names, collapse = ", "))
    bad <- setdiff(given, read_names)
    if (length(bad))
        stop_call(call, "`", arg, "` has the name \"", bad[1L], "\"; names are ",
                  paste(read_names, collapse = ", "))
    if (anyDuplicated(given))
        stop_call(call, "`", arg, "` names ", given[anyDuplicated(given)], " twice")
    for (read in given) {
        value <- read_structure[[read]]
        if (is.na(value)) stop_call(call, "`", arg, "` element ", read, " is NA")
        out[[read]] <- parsed_read_structure(value, call, paste0("`", arg, "` element ", read, ": "))$text
    }
    out
}

read_sample_sheet <- function(path) {
    call <- sys.call()
    if (!is.character(path) || length(path) != 1L || is.na(path))
        stop_call(call, "`path` must be one file path")
    if (!file.exists(path) || dir.exists(path))
        stop_call(call, "`path` (\"", path, "\") is not a file")
    sheet <- tryCatch(kt_read_sample_sheet(path.expand(path)),
                      error = function(e) stop_call(call, conditionMessage(e)))
    # Sheets are UTF-8 text; names that are valid UTF-8 are marked so.
    utf8 <- validUTF8(sheet$sample)
    Encoding(sheet$sample[utf8]) <- "UTF-8"
    out <- data.frame(sample = sheet$sample, index = sheet$index, index2 = sheet$index2,
                      lane = sheet$lane, stringsAsFactors = FALSE)
    if (!is.null(sheet$read_structure)) attr(out, "read_structure") <- sheet$read_structure
    if (!is.null(sheet$max_distance)) attr(out, "max_distance") <- sheet$max_distance
    attr(out, "version") <- sheet$version
    out
}
