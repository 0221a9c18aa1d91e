# Stand-ins for the read-structure parser of the layout branch, with its
# interface, until that branch is merged (then this file goes).
read_names <- c("R1", "R2", "I1", "I2")
default_read_structure <- c(R1 = "+T", R2 = "+T", I1 = "+B", I2 = "+B")

parse_read_structure <- function(x, read_length = NULL, call = sys.call()) {
    if (!is.character(x) || length(x) != 1L || is.na(x) ||
        !grepl("^([0-9]+[TBMStbms])*([0-9]+|\\+)[TBMStbms]$", x))
        stop_call(call, "`x`: \"", x, "\" is not a read structure")
    parts <- regmatches(x, gregexpr("([0-9]+|\\+)[TBMStbms]", x))[[1]]
    kind <- toupper(substring(parts, nchar(parts)))
    size <- substr(parts, 1, nchar(parts) - 1)
    length <- suppressWarnings(as.integer(size))
    if (any(!is.na(length) & length < 1)) stop_call(call, "`x`: a segment of length 0")
    offset <- c(0L, cumsum(ifelse(is.na(length), 0L, length)))[seq_along(length)]
    data.frame(kind = kind, offset = as.integer(offset), length = length, stringsAsFactors = FALSE)
}

check_read_structure <- function(read_structure, call, arg = "read_structure") {
    out <- default_read_structure
    if (is.null(read_structure)) return(out)
    if (!is.character(read_structure) || is.null(names(read_structure)) ||
        !all(names(read_structure) %in% read_names) || anyDuplicated(names(read_structure)))
        stop_call(call, "`", arg, "` must be a character vector named among ",
                  paste(read_names, collapse = ", "))
    for (read in names(read_structure)) {
        s <- parse_read_structure(read_structure[[read]], call = call)
        out[[read]] <- paste0(ifelse(is.na(s$length), "+", s$length), s$kind, collapse = "")
    }
    out
}

read_sample_sheet <- function(path) stop("sample sheets are not read yet")
