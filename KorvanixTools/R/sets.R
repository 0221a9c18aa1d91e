# The barcode-set questions: nearest member, closest pair, insertability.

# The checked set operands, and the number of leading codes the edit metrics
# compare (NULL: the members' own length).
set_operands <- function(set, candidates, metric, seq_length, call, nonempty) {
    set <- as_texts(set, "set", call, nonempty = nonempty)
    if (!is.null(candidates)) candidates <- as_texts(candidates, "candidates", call)
    name <- metric$metric
    if (name %in% equal_length_metric_names) {
        length_set <- common_length(set, "set", name, call)
        if (!is.null(candidates) && length(set))
            check_same_length(candidates, "candidates", length_set, "`set`",
                              one_length_reason(name), call)
    }
    if (is.null(seq_length)) {
        seq_length <- if (name %in% edit_metric_names && !metric$cache && length(set)) {
            letters <- nchar(set, type = "bytes")
            if (any(letters != letters[1L]))
                stop_call(call, "`set` has members of ", letters[1L], " and ",
                          letters[letters != letters[1L]][1L],
                          " letters; give `seq_length`, the number of leading letters compared")
            letters[1L]
        } else 0
    } else {
        seq_length <- check_whole(seq_length, "seq_length", call)
    }
    texts <- list(set = set)
    if (!is.null(candidates)) texts$candidates <- candidates
    # The set operations exist on packed sequences alone.
    check_packable(texts, "the set questions measure", call)
    list(set = set, candidates = candidates, seq_length = seq_length)
}

set_distance <- function(set, candidates, metric, cost_sub = 1, cost_indel = 1,
                         seq_length = NULL) {
    call <- sys.call()
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    op <- set_operands(set, candidates, metric, seq_length, call, nonempty = 1L)
    out <- kt_set_distance(metric, op$set, op$candidates, op$seq_length)
    names(out) <- names(op$candidates)
    out
}

min_pairwise_distance <- function(set, metric, cost_sub = 1, cost_indel = 1, seq_length = NULL) {
    call <- sys.call()
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    op <- set_operands(set, NULL, metric, seq_length, call, nonempty = 2L)
    kt_min_pairwise_distance(metric, op$set, op$seq_length)
}

is_insertable <- function(set, candidates, required, metric, cost_sub = 1, cost_indel = 1,
                          seq_length = NULL) {
    call <- sys.call()
    required <- check_count32(required, "required", call)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    op <- set_operands(set, candidates, metric, seq_length, call, nonempty = 0L)
    out <- kt_is_insertable(metric, op$set, op$candidates, required, op$seq_length)
    names(out) <- names(op$candidates)
    out
}

barcode_checks <- function(barcodes) {
    call <- sys.call()
    barcodes <- as_texts(barcodes, "barcodes", call)
    check_packable(list(barcodes = barcodes), "the sequence checks measure", call)
    checks <- kt_barcode_checks(barcodes)
    letters <- nchar(barcodes, type = "bytes")
    data.frame(barcode = unname(barcodes),
               gc_content = ifelse(letters > 0, checks$gc_count / letters, NaN),
               gc_ok = checks$gc_ok, has_triplets = checks$has_triplets,
               self_complementary = checks$self_complementary,
               row.names = names(barcodes), stringsAsFactors = FALSE)
}
