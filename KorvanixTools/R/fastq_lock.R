# One run at a time in an output directory, and what dead runs left there.
#
# A run holds `out_dir/.korvanix.lock` (a kernel lock on an open file, see
# fastq_lock.cpp) from just after its checks to its end; the main R process
# takes it, never a worker. The file holds the run's pid, host, token and
# start, for the error of a run that finds it locked and for the message of
# the run after a dead one. While a run holds the lock no other run writes
# into out_dir, so every temporary file (`.<name>.<token>.part`) and work
# directory (`.korvanix-<token>`) it finds there is a dead run's: it is
# removed, unless it is, or holds, a file this run reads.

fastq_lock_name <- ".korvanix.lock"

# The names of fastq_temporary and of the workers' directory; the token is
# fastq_token's <pid>-<random>.
fastq_part_pattern <- "^\\..+\\.([0-9]+-[0-9A-Za-z]+)\\.part$"
fastq_work_pattern <- "^\\.korvanix-([0-9]+-[0-9A-Za-z]+)$"

# Locks `out_dir` (normalized) for this run, or stops with the details of
# the run that holds it; then removes what dead runs left. Returns the
# lock's handle, for fastq_unlock.
fastq_lock_out_dir <- function(out_dir, given_out_dir, token, started, read, call) {
    path <- file.path(out_dir, fastq_lock_name)
    fastq_check_own_inputs(read, list(
        path = path,
        what = function(o) paste0("the lock file \"", file.path(given_out_dir, fastq_lock_name),
                                  "\" of `out_dir`")
    ), call)
    info <- c(pid = Sys.getpid(), host = Sys.info()[["nodename"]], token = token,
              started = format(started, "%Y-%m-%dT%H:%M:%SZ", tz = "UTC"))
    lock <- tryCatch(fastq_lock_acquire(path, paste0(names(info), "=", info, "\n", collapse = "")),
                     error = function(e) stop_call(call, "`out_dir`: ", conditionMessage(e)))
    if (is.null(lock$handle)) {
        stop(structure(class = c("korvanix_out_dir_busy", "error", "condition"), list(
            message = paste0("`out_dir`: \"", given_out_dir, "\" is in use by another run (",
                             fastq_describe_run(fastq_lock_details(lock$text)),
                             "); wait for it to end or choose another `out_dir`"),
            call = call)))
    }
    fastq_remove_leftovers(out_dir, given_out_dir, read, fastq_lock_details(lock$text))
    lock$handle
}

# The fields of a lock file's text, by name.
fastq_lock_details <- function(text) {
    lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
    lines <- lines[grepl("^[a-z]+=", lines)]
    structure(sub("^[a-z]+=", "", lines), names = sub("=.*$", "", lines))
}

fastq_describe_run <- function(details) {
    if (is.na(details["pid"])) return("its lock file does not name it yet")
    paste0("pid ", details["pid"], " on host ", details["host"], ", started ", details["started"])
}

# Removes the temporary files and work directories of dead runs from
# `out_dir`, keeping any that is or holds one of the files `read`, and says
# what it removed and whose it was; `dead` are the details the lock file
# held (the last run that died holding it).
fastq_remove_leftovers <- function(out_dir, given_out_dir, read, dead) {
    names <- list.files(out_dir, all.files = TRUE, no.. = TRUE)
    is_dir <- dir.exists(file.path(out_dir, names))
    left <- names[(grepl(fastq_part_pattern, names) & !is_dir) |
                  (grepl(fastq_work_pattern, names) & is_dir)]
    if (length(left) == 0) return(invisible())
    paths <- file.path(out_dir, left)
    # The files of each: itself, or everything under a work directory.
    files <- lapply(paths, function(p) if (dir.exists(p))
        list.files(p, recursive = TRUE, all.files = TRUE, full.names = TRUE) else p)
    input <- vapply(files, function(f) any(same_file_as(f, read$path) > 0), NA)
    if (any(input))
        message("demultiplex_fastq: kept ", paste0("\"", left[input], "\"", collapse = ", "),
                " in \"", given_out_dir, "\", left by a run that did not finish: ",
                "this run reads it")
    if (all(input)) return(invisible())
    gone <- unlist(files[!input])
    bytes <- sum(file.size(gone), na.rm = TRUE)
    unlink(paths[!input], recursive = TRUE)
    stuck <- !input & file.exists(paths)
    if (any(stuck))
        message("demultiplex_fastq: could not remove ", paste0("\"", left[stuck], "\"", collapse = ", "),
                " from \"", given_out_dir, "\", left by a run that did not finish")
    tokens <- unique(sub(fastq_part_pattern, "\\1", sub(fastq_work_pattern, "\\1", left[!input])))
    runs <- vapply(tokens, function(t) {
        if (identical(unname(dead["token"]), t)) fastq_describe_run(dead)
        else paste0("pid ", sub("-.*$", "", t))
    }, "")
    message("demultiplex_fastq: removed ", length(gone), " temporary file",
            if (length(gone) != 1) "s", " (", fastq_format_bytes(bytes), ") from \"",
            given_out_dir, "\", left by ", if (length(runs) == 1) "a run" else "runs",
            " that did not finish (", paste(runs, collapse = "; "), ")")
    invisible()
}

fastq_format_bytes <- function(bytes) {
    format(structure(bytes, class = "object_size"), units = "auto", standard = "SI")
}
