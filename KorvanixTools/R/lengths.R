# Barcode sets of several lengths. The edit metrics measure a read against
# barcodes of any length, so a set may mix lengths under them; the native
# side groups it by length (src/lengths.h) and combines the groups by one
# rule: the smallest distance, then the longest barcode, then the earliest.
# Hamming and phaseshift compare texts of one length and keep one-length sets.

# Whether a set of `metric` (a metric object) may hold several lengths.
lengths_allowed <- function(metric) metric$metric %in% edit_metric_names

# A FASTQ run's barcode set (checked with several lengths allowed) under a
# metric that needs one length: the one-length check of check_barcode_set,
# with its messages, on each barcode column.
check_set_lengths <- function(set, metric, call) {
    if (lengths_allowed(metric)) return(invisible(set))
    # A set of indexes (fastq_sample_set) names its index2, NULL or not.
    if (!"index2" %in% names(set)) {
        check_one_length(set$barcode, "barcodes", call)
    } else {
        for (arg in c("index", "index2"))
            if (!is.null(set[[arg]]))
                check_one_length(unique(set[[arg]]), paste0("barcodes` column `", arg), call)
    }
    invisible(set)
}

# Whether each barcode length of a FASTQ run meets only the first bases of
# its window that it covers: under Levenshtein, which charges every base a
# barcode leaves uncovered, as a set of that length alone is measured. (The
# run applies it only to sets of several lengths; under
# Sequence-Levenshtein the bases after a barcode cost nothing, and every
# length meets the whole window.)
cut_windows <- function(metric) metric$metric == "levenshtein"
