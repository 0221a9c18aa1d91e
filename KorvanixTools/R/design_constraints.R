# The sequence constraints of a design, checked and put in the one form the
# native CandidateFilter reads (design_constraints.cpp). Every way of
# building a set goes through design_filter(), so they all keep one rule.

# The GC share that gc_content = TRUE stands for.
default_gc_range <- c(0.4, 0.6)

# The longest run of one base that no_triplets = TRUE allows.
no_triplets_run <- 2

# Each old flag is shorthand for one value of its newer argument:
# gc_content = TRUE for gc_range = c(0.4, 0.6) and FALSE for no GC check;
# no_triplets = TRUE for max_homopolymer = 2 and FALSE for no limit. The
# newer argument, when given, rules; giving both is fine when they say the
# same, and an error naming both when they do not. `given` says which of the
# old flags the caller wrote (their defaults say nothing).
design_filter <- function(gc_content, no_triplets, no_self_complementary, gc_range,
                          max_homopolymer, avoid, context, given, call) {
    gc_content <- check_flag(gc_content, "gc_content", call)
    no_triplets <- check_flag(no_triplets, "no_triplets", call)
    no_self_complementary <- check_flag(no_self_complementary, "no_self_complementary", call)
    from_flag <- if (gc_content) default_gc_range
    if (is.null(gc_range)) {
        gc_range <- from_flag
    } else {
        if (!is.numeric(gc_range) || length(gc_range) != 2L || anyNA(gc_range) ||
            gc_range[1L] < 0 || gc_range[2L] > 1 || gc_range[1L] > gc_range[2L])
            stop_call(call, "`gc_range` must be NULL or two shares from 0 to 1, the lower ",
                      "first (as c(0.4, 0.6))")
        gc_range <- as.double(gc_range)
        if ("gc_content" %in% given && !identical(gc_range, from_flag))
            stop_call(call, "`gc_content = ", gc_content, "` disagrees with `gc_range = c(",
                      gc_range[1L], ", ", gc_range[2L], ")`: give one of them (gc_content = ",
                      "TRUE is gc_range = c(0.4, 0.6))")
    }
    from_flag <- if (no_triplets) no_triplets_run
    if (is.null(max_homopolymer)) {
        max_homopolymer <- from_flag
    } else {
        if (!is.numeric(max_homopolymer) || length(max_homopolymer) != 1L ||
            is.na(max_homopolymer) || max_homopolymer < 1 ||
            (is.finite(max_homopolymer) && max_homopolymer != trunc(max_homopolymer)))
            stop_call(call, "`max_homopolymer` must be NULL, Inf or one whole number of at ",
                      "least 1")
        max_homopolymer <- if (is.finite(max_homopolymer)) as.double(max_homopolymer)
        if ("no_triplets" %in% given && !identical(max_homopolymer, from_flag))
            stop_call(call, "`no_triplets = ", no_triplets, "` disagrees with `max_homopolymer",
                      " = ", if (is.null(max_homopolymer)) "Inf" else max_homopolymer,
                      "`: give one of them (no_triplets = TRUE is max_homopolymer = 2)")
    }
    avoid <- as_texts(avoid, "avoid", call)
    bad <- which(!grepl("^[ACGT]+$", avoid))
    if (length(bad))
        stop_call(call, "`avoid` element ", bad[1L], " (\"", avoid[bad[1L]], "\") must be a ",
                  "nonempty text of A, C, G and T")
    context <- check_design_context(context, call)
    list(gc_range = gc_range, max_homopolymer = max_homopolymer,
         no_self_complementary = no_self_complementary, avoid = unname(avoid),
         left = context[["left"]], right = context[["right"]])
}

# The constant bases on either side of the barcode in the read: two texts,
# named left and right (or unnamed, in that order).
check_design_context <- function(context, call) {
    wrong <- function()
        stop_call(call, "`context` must be two texts, as c(left = \"ACAC\", right = \"ATCT\")")
    if (!is.character(context) && !inherits(context, "XStringSet")) wrong()
    context <- as_texts(context, "context", call)
    if (length(context) != 2L) wrong()
    sides <- names(context)
    if (is.null(sides)) {
        names(context) <- c("left", "right")
    } else if (!setequal(sides, c("left", "right"))) {
        wrong()
    }
    bad <- which(!grepl("^[ACGTN]*$", context))
    if (length(bad))
        stop_call(call, "`context` element ", bad[1L], " (\"", context[bad[1L]], "\") must be ",
                  "a text of A, C, G, T and N")
    context
}
