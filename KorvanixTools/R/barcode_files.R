# Barcode sets to and from files: FASTA, a CSV of sample and barcode, and
# (reading only) sample sheets.

barcode_file_kinds <- c(fa = "fasta", fasta = "fasta", csv = "csv")

# The kind of a barcode file from its extension, or an error naming `arg`.
barcode_file_kind <- function(file, arg, call) {
    if (!is.character(file) || length(file) != 1L || is.na(file) || !nzchar(file))
        stop_call(call, "`", arg, "` must be one file path")
    extension <- tolower(sub("^.*\\.", "", basename(file)))
    kind <- barcode_file_kinds[extension]
    if (!grepl(".", basename(file), fixed = TRUE) || is.na(kind))
        stop_call(call, "`", arg, "` (\"", file, "\") must end in .fa, .fasta or .csv")
    unname(kind)
}

write_barcodes <- function(set, file) {
    call <- sys.call()
    set <- as_texts(set, "set", call)
    kind <- barcode_file_kind(file, "file", call)
    sample <- names(set)
    if (is.null(sample)) sample <- sprintf("S%03d", seq_along(set))
    if (anyNA(sample) || any(!nzchar(sample)))
        stop_call(call, "`set` has names, but element ", which(is.na(sample) | !nzchar(sample))[1L],
                  " has none")
    if (kind == "fasta" && any(grepl("[[:space:]]", sample)))
        stop_call(call, "`set` name \"", sample[grepl("[[:space:]]", sample)][1L],
                  "\" has a blank, which a FASTA header would cut off")
    if (!dir.exists(dirname(file)))
        stop_call(call, "`file`: the folder \"", dirname(file), "\" does not exist")
    # Written under a hidden name beside the target and renamed once
    # complete, so no reader ever sees half a file under `file`.
    temporary <- tempfile(paste0(".", basename(file), "."), tmpdir = dirname(file))
    on.exit(unlink(temporary), add = TRUE)
    text <- if (kind == "fasta") {
        paste0(">", sample, "\n", unname(set))
    } else {
        utils::capture.output(utils::write.csv(data.frame(sample = sample, barcode = unname(set)),
                                               row.names = FALSE))
    }
    fastq_write_lines(text, temporary, call)
    if (!file.rename(temporary, file))
        stop_call(call, "`file`: could not write \"", file, "\"")
    invisible(file)
}

read_barcodes <- function(file) {
    call <- sys.call()
    kind <- barcode_file_kind(file, "file", call)
    if (!file.exists(file) || dir.exists(file))
        stop_call(call, "`file` (\"", file, "\") is not a file")
    if (kind == "fasta") {
        fasta <- fastq_read_fasta(file, call)
        return(structure(fasta$barcode, names = fasta$sample))
    }
    if (is_sample_sheet(file)) return(barcodes_of_sheet(file, call))
    table <- tryCatch(utils::read.csv(file, colClasses = "character", check.names = FALSE),
                      error = function(e) stop_call(call, "`file` (\"", file, "\"): ",
                                                    conditionMessage(e)))
    missing <- setdiff(c("sample", "barcode"), names(table))
    if (length(missing))
        stop_call(call, "`file` (\"", file, "\") has no column ", missing[1L],
                  "; a barcode CSV has the columns sample and barcode")
    structure(table$barcode, names = table$sample)
}

# The first index of every sample of a sample sheet, once per sample and
# index (a sample run in several lanes appears once); the second indexes,
# when the sheet has them, in the attribute "index2".
barcodes_of_sheet <- function(file, call) {
    sheet <- read_sample_sheet(file)
    sheet <- sheet[!duplicated(sheet[c("sample", "index", "index2")]), , drop = FALSE]
    out <- structure(sheet$index, names = sheet$sample)
    if (any(!is.na(sheet$index2))) attr(out, "index2") <- structure(sheet$index2, names = sheet$sample)
    out
}
