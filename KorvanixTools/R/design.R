# Greedy design of a barcode set.

# Lengths up to this one are enumerated (4^12 = 16,777,216 candidates);
# longer ones are drawn at random.
enumeration_max_length <- 12L

# Random draws when max_candidates is not given.
default_random_draws <- 1e6

# Keys of the enumeration's permutation: two for each of its four rounds.
enumeration_keys <- 8L

# Candidates a balanced design holds to choose from: the more, the more even
# the bases, at a cost of one pair distance per pooled candidate and member.
balance_pool <- 256L

# The share of time_limit that greedy's own pass may take before the search.
greedy_share <- 0.25

# Candidates offered to the native loop at a time: R looks at Ctrl-C and
# moves the progress bar between batches.
design_batch <- 4096L

design_barcodes <- function(n, length, min_distance, metric = "seqlev", cost_sub = 1,
                            cost_indel = 1, gc_content = TRUE, no_triplets = TRUE,
                            no_self_complementary = TRUE, start = character(),
                            candidates = NULL, seed = NULL, max_candidates = NULL,
                            progress = interactive(), certify = NULL, gc_range = NULL,
                            max_homopolymer = NULL, avoid = character(),
                            context = c(left = "", right = ""),
                            order = c("random", "lexicographic"), balance = FALSE,
                            time_limit = 0, threads = 1) {
    call <- sys.call()
    given <- c("gc_content", "no_triplets")[c(!missing(gc_content), !missing(no_triplets))]
    n <- check_whole(n, "n", call)
    if (!is.numeric(length) || base::length(length) != 1L || is.na(length) ||
        length != trunc(length) || length < 1 || length > packed_capacity)
        stop_call(call, "`length` must be one whole number from 1 to ", packed_capacity)
    length <- as.integer(length)
    required <- check_count32(min_distance, "min_distance", call)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    filter <- design_filter(gc_content, no_triplets, no_self_complementary, gc_range,
                            max_homopolymer, avoid, context, given, call)
    check_flag(progress, "progress", call)
    start <- as_texts(start, "start", call)
    check_same_length(start, "start", length, "`length` says", "every member has that length",
                      call)
    check_barcode_set(start, "start", call, min_count = 0L)
    if (!is.null(candidates)) {
        candidates <- as_texts(candidates, "candidates", call)
        check_same_length(candidates, "candidates", length, "`length` says",
                          "every member has that length", call)
    }
    check_packable(list(start = start, candidates = candidates), "barcode design measures", call)
    if (!is.null(certify)) certify <- check_errors(certify, "certify", call)
    order <- check_order(order, call)
    balance <- check_balance(balance, call)
    time_limit <- check_time_limit(time_limit, call)
    threads <- check_threads(threads, call)
    if (time_limit > 0 && !isFALSE(balance))
        stop_call(call, "`balance` can't be combined with `time_limit` yet: balance a set ",
                  "found with `time_limit` by giving it as `candidates`")
    if (!is.null(max_candidates)) max_candidates <- check_whole(max_candidates, "max_candidates", call)
    if (!is.null(seed)) {
        if (!is.numeric(seed) || base::length(seed) != 1L || is.na(seed))
            stop_call(call, "`seed` must be NULL or one number")
        restore_seed <- save_seed()
        on.exit(restore_seed(), add = TRUE)
        set.seed(seed)
    }

    source <- if (!is.null(candidates)) "given" else
        if (length <= enumeration_max_length) "enumerated" else "random"
    available <- switch(source, given = base::length(candidates), enumerated = 4^length,
                        random = Inf)
    limit <- min(available, if (is.null(max_candidates)) {
        if (source == "random") default_random_draws else Inf
    } else max_candidates)
    if (order == "lexicographic" && source == "random")
        stop_call(call, "`order = \"lexicographic\"` needs a `length` of at most ",
                  enumeration_max_length, ", where candidates are enumerated")
    # The keys of the enumeration's permutation, from R's generator, so that
    # `seed` (or set.seed) governs the order.
    keys <- if (source == "enumerated" && order == "random")
        as.double(sample.int(2^30, enumeration_keys, replace = TRUE)) else numeric()

    design <- kt_design_new(metric, unname(start), length, required, filter)
    if (!isFALSE(balance))
        kt_design_balance(design, balance_pool,
                          if (identical(balance, "two_colour")) min(lab_sizes(n)) else 0)
    tried <- 0
    passed <- 0
    members <- base::length(start)
    # With a search to follow, greedy's own pass gets at most a share of the
    # time: the search starts with greedy in the candidates' own order
    # itself, and the whole call stays within time_limit.
    began <- proc.time()[["elapsed"]]
    greedy_until <- if (time_limit > 0) began + greedy_share * time_limit else Inf
    if (progress)
        cli::cli_progress_bar("Designing barcodes", total = n, type = "iterator",
                              format = paste("{cli::pb_spin} {members}/{n} barcodes from",
                                             "{tried} candidates {cli::pb_bar} {cli::pb_elapsed}"))
    while (members < n && tried < limit && proc.time()[["elapsed"]] < greedy_until) {
        count <- as.integer(min(design_batch, limit - tried))
        done <- if (source == "enumerated") {
            kt_design_offer_enumerated(design, length, tried, count, n, keys)
        } else {
            batch <- if (source == "given") candidates[tried + seq_len(count)] else
                kt_texts_from_codes(sample.int(4L, count * length, TRUE), length)
            kt_design_offer(design, batch, n)
        }
        tried <- tried + done[[1L]]
        passed <- passed + done[[2L]]
        members <- kt_design_size(design)
        if (progress) cli::cli_progress_update(set = members)
    }
    if (!isFALSE(balance)) kt_design_drain(design, n)
    if (progress) cli::cli_progress_done()
    out <- kt_design_members(design)
    if (time_limit > 0 && base::length(out) < n) {
        pool <- switch(source, enumerated = NULL, given = candidates[seq_len(limit)],
                       random = kt_texts_from_codes(sample.int(4L, min(limit, search_random_draws) *
                                                               length, TRUE), length))
        left <- max(0, time_limit - (proc.time()[["elapsed"]] - began))
        out <- search_larger_set(design, out, n, length, required, metric, start, pool,
                                 left, threads, progress, call)
    }
    search <- attributes(out)[c("search", "search_way")]
    if (!is.null(certify)) out <- certified_members(out, metric, certify)
    if (identical(balance, "two_colour")) check_two_colour(out, min(lab_sizes(n)), call)
    out <- new_barcode_set(out, metric, required)
    attr(out, "tried") <- tried
    attr(out, "passed_checks") <- passed
    attr(out, "source") <- source
    attr(out, "exhausted") <- base::length(out) < n
    if (!is.null(search$search)) {
        attr(out, "search") <- search$search
        attr(out, "search_way") <- search$search_way
    }
    if (base::length(out) < n) warn_short_design(out, n, certify, call)
    out
}

# Saves R's random-number state; the function returned puts it back.
save_seed <- function() {
    env <- globalenv()
    had <- exists(".Random.seed", envir = env, inherits = FALSE)
    old <- if (had) get(".Random.seed", envir = env, inherits = FALSE)
    function() {
        if (had) assign(".Random.seed", old, envir = env)
        else if (exists(".Random.seed", envir = env, inherits = FALSE))
            rm(".Random.seed", envir = env)
    }
}
