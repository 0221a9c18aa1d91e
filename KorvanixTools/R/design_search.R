# The search for a larger set than greedy design finds (design_barcodes'
# `time_limit` and `threads`).

# Seconds between two looks of R at the search: the progress bar moves and
# Ctrl-C is noticed at least this often.
search_slice <- 0.25

# Random candidates the search takes beyond the enumerable lengths, when
# max_candidates is not given.
search_random_draws <- 2^20

check_time_limit <- function(time_limit, call) {
    if (!is.numeric(time_limit) || length(time_limit) != 1L || is.na(time_limit) ||
        time_limit < 0 || !is.finite(time_limit))
        stop_call(call, "`time_limit` must be one number of seconds, 0 or more")
    as.double(time_limit)
}

# Improves on greedy's set `greedy` (which begins with `start`) for up to
# `time_limit` seconds. `candidates` are the given candidates, a draw of
# random ones, or NULL for every text of `length` letters. Returns the larger
# set, or `greedy` itself when none was found, with the attribute `search`:
# the best size (start included) after each look, by seconds since the start.
# Ctrl-C ends the search with a warning and the best set so far.
search_larger_set <- function(design, greedy, n, length, required, metric, start, candidates,
                              time_limit, threads, progress, call) {
    began <- proc.time()[["elapsed"]]
    elapsed <- function() proc.time()[["elapsed"]] - began
    added <- greedy[-seq_along(start)]
    if (!base::length(start)) added <- greedy
    target <- n - base::length(start)
    size <- base::length(greedy)
    trace <- data.frame(seconds = 0, size = size)
    interrupted <- FALSE
    state <- NULL
    if (progress)
        cli::cli_progress_bar("Searching for more barcodes", total = n, type = "iterator",
                              format = paste("{cli::pb_spin} {size}/{n} barcodes",
                                             "{cli::pb_bar} {round(elapsed())}/{time_limit} s"))
    tryCatch({
        seed <- sample.int(.Machine$integer.max, 1L)
        state <- kt_search_new(design, metric, unname(start), unname(added), length, candidates,
                               required, target, seed, threads, time_limit)
        # The found set is measured again at the end: its time is kept back.
        reserve <- min(kt_search_reserve(state), time_limit / 2)
        repeat {
            left <- time_limit - reserve - elapsed()
            if (left <= 0 || size >= n) break
            size <- base::length(start) + kt_search_run(state, min(search_slice, left))
            if (size > trace$size[nrow(trace)])
                trace[nrow(trace) + 1L, ] <- list(elapsed(), size)
            if (progress) cli::cli_progress_update(set = size)
        }
    }, interrupt = function(condition) interrupted <<- TRUE)
    if (progress) cli::cli_progress_done()
    found <- if (!is.null(state)) kt_search_members(state) else character()
    out <- if (base::length(found) > base::length(added)) c(start, found) else greedy
    trace[nrow(trace) + 1L, ] <- list(elapsed(), base::length(out))
    if (interrupted)
        warning(simpleWarning(paste0("interrupted: the search stopped early with the best set ",
                                     "so far (", base::length(out), " barcodes)"), call))
    attr(out, "search") <- trace
    attr(out, "search_way") <- if (!is.null(state)) kt_search_way(state) else NA_character_
    out
}
