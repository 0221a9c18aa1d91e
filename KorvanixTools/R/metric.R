# Metric objects: a native metric (optionally memoised) in an external
# pointer, with the name and costs it was made from.

korvanix_metric <- function(metric, cost_sub = 1, cost_indel = 1, cache = FALSE) {
    call <- sys.call()
    new_metric(check_metric_name(metric, "metric", call),
               check_count32(cost_sub, "cost_sub", call),
               check_count32(cost_indel, "cost_indel", call),
               check_flag(cache, "cache", call))
}

new_metric <- function(name, cost_sub, cost_indel, cache) {
    structure(list(metric = name, cost_sub = cost_sub, cost_indel = cost_indel, cache = cache,
                   handle = kt_metric_new(name, cost_sub, cost_indel, cache)),
              class = "korvanix_metric")
}

check_metric_name <- function(metric, arg, call) {
    if (!is.character(metric) || length(metric) != 1L || is.na(metric) ||
        !metric %in% metric_names) {
        given <- if (is.character(metric) && length(metric) == 1L) {
            paste0("\"", metric, "\"")
        } else {
            describe_type(metric)
        }
        stop_call(call, "`", arg, "` must be one of ",
                  paste0("\"", metric_names, "\"", collapse = ", "),
                  " or a korvanix_metric object, not ", given)
    }
    metric
}

# A metric object for `metric`: a name (made with the costs given) or an
# object, used as it is. With an object, a cost the user gave to the calling
# function (its own argument cost_sub or cost_indel not missing, and not
# NULL) must agree with the object's.
as_metric <- function(metric, cost_sub = 1, cost_indel = 1, arg = "metric", call = sys.call(-1)) {
    caller <- parent.frame()
    if (inherits(metric, "korvanix_metric")) {
        costs <- list(cost_sub = cost_sub, cost_indel = cost_indel)
        for (cost in names(costs)) {
            if (is.null(costs[[cost]]) || !caller_gave(cost, caller)) next
            given <- check_count32(costs[[cost]], cost, call)
            if (given != metric[[cost]])
                stop_call(call, "`", cost, "` is ", format(given, scientific = FALSE),
                          ", but the metric object `", arg, "` was made with ", cost, " = ",
                          format(metric[[cost]], scientific = FALSE),
                          "; leave `", cost, "` out or make a new metric")
        }
        return(metric)
    }
    new_metric(check_metric_name(metric, arg, call),
               check_count32(if (is.null(cost_sub)) 1 else cost_sub, "cost_sub", call),
               check_count32(if (is.null(cost_indel)) 1 else cost_indel, "cost_indel", call), FALSE)
}

# Whether the function running in `frame` was given its argument `name`;
# TRUE when it has no such argument.
caller_gave <- function(name, frame) {
    tryCatch(!eval(call("missing", as.name(name)), frame), error = function(e) TRUE)
}

# Bytes per memo entry: the tree node (three links and a colour, 32 bytes)
# with its key of two sequences (24 bytes each, with their vtable pointer)
# and the distance, padded to 88, plus glibc's 8-byte chunk header. The
# process grew by 94 bytes per entry over a million entries, the result
# vector included.
memo_entry_bytes <- 96

memo_size <- function(metric) {
    if (!inherits(metric, "korvanix_metric") || !isTRUE(metric$cache))
        stop("`metric` must be a cached korvanix_metric object", call. = FALSE)
    kt_memo_size(metric)
}

format.korvanix_metric <- function(x, ...) {
    costs <- if (x$metric == "hamming") {
        sprintf("cost_sub = %s", format(x$cost_sub, scientific = FALSE))
    } else {
        sprintf("cost_sub = %s, cost_indel = %s", format(x$cost_sub, scientific = FALSE),
                format(x$cost_indel, scientific = FALSE))
    }
    head <- sprintf("<korvanix_metric> %s, %s%s", x$metric, costs, if (x$cache) ", cached" else "")
    if (!x$cache) return(head)
    entries <- tryCatch(kt_memo_size(x), error = function(e) NA_real_)
    memo <- if (is.na(entries)) {
        "memo: not available (the native metric is gone)"
    } else {
        sprintf("memo: %s entries, about %s", format(entries, big.mark = ",", scientific = FALSE),
                format_bytes(entries * memo_entry_bytes))
    }
    c(head, memo)
}

print.korvanix_metric <- function(x, ...) {
    cat(format(x, ...), sep = "\n")
    invisible(x)
}

format_bytes <- function(bytes) {
    units <- c("bytes", "kB", "MB", "GB", "TB")
    power <- if (bytes < 1000) 0 else min(floor(log10(bytes) / 3), length(units) - 1)
    value <- bytes / 1000^power
    paste(if (power == 0) format(value) else trimws(formatC(value, digits = 3, format = "g")),
          units[power + 1])
}
