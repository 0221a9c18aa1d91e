#' @useDynLib Korvanix, .registration = TRUE
NULL

distance <- function(sequence1, sequence2, metric, cost_sub = 1, cost_indel = 1) {
    .Call(`_Korvanix_distance`, sequence1, sequence2, metric, cost_sub, cost_indel)
}
