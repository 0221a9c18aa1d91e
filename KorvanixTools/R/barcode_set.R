# A designed barcode set: a character vector that prints as its barcodes
# with a one-line summary, keeping its attributes out of sight. R's own `[`
# drops the class, so a part of a set is a plain vector of barcodes.

new_barcode_set <- function(members, metric, min_distance) {
    structure(members, class = c("korvanix_barcode_set", "character"),
              metric = metric$metric, min_distance = min_distance)
}

format.korvanix_barcode_set <- function(x, ...) {
    lengths <- unique(nchar(x, type = "bytes"))
    paste0("<", length(x), if (length(x) == 1L) " barcode" else " barcodes",
           if (length(lengths) == 1L) paste0(" of ", lengths, " bases"),
           ", ", attr(x, "metric"), " distance >= ", attr(x, "min_distance"),
           if (isTRUE(attr(x, "exhausted"))) ", fewer than asked for", ">")
}

print.korvanix_barcode_set <- function(x, ...) {
    print(structure(as.vector(x), names = names(x)), ...)
    cat(format(x), "\n", sep = "")
    invisible(x)
}

# The warning of a design that has fewer than `n` members: the candidates
# ran out, or the certificate dropped some.
warn_short_design <- function(set, n, certify, call) {
    dropped <- length(attr(set, "dropped"))
    warning(simpleWarning(paste0(
        "found ", length(set), " of the ", n, " barcodes asked for",
        if (dropped) paste0(" (", dropped, " dropped as they failed check_decoding() at ",
                            certify, if (certify == 1) " error" else " errors", ")")
        else " among the candidates tried"), call))
}
