# The one R-level entry point: the arguments go unchanged to the registered
# routine, which converts them (last to first) and raises the native errors.
distance <- function(sequence1, sequence2, metric, cost_sub = 1, cost_indel = 1) {
    .Call(`_Korvanix_distance`, sequence1, sequence2, metric, cost_sub, cost_indel)
}
