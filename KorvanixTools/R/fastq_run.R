# The run of demultiplex_fastq: the chunk loop over the native run handle,
# in this process or spread over the workers of a future plan, into
# temporary files that demultiplex_fastq renames once all are complete.

# Every input of a run in one process, into the files `temporary`: returns
# the reads, distance sums and cut index reads per sample (then
# undetermined), and for a run with read structures the hopped pairs and the
# undetermined barcodes. With `warn`, a first chunk of which no read went to
# a sample gives a warning; the run goes on.
fastq_run_files <- function(inputs, set, metric, settings, temporary, progress = FALSE,
                            warn = TRUE) {
    outputs <- length(set$sample) + 1
    block <- function(kind) {
        k <- match(kind, settings$kinds)
        if (is.na(k)) character(0) else temporary[(k - 1) * outputs + seq_len(outputs)]
    }
    # A barcode index's demultiplexer, built once for every input (on a
    # worker of another process, rebuilt there from its barcodes).
    index <- if (!is.null(settings$index)) index_handle(settings$index)
    handle <- if (is.null(settings$structured)) {
        fastq_run_open(metric, set$barcode, settings$barcode_start, settings$window,
                       settings$fixed_length, settings$max_distance,
                       settings$ambiguous_first, settings$break_ties, settings$cost_sub,
                       settings$cost_indel, block("R1"), block("R2"), settings$threads, 1L,
                       settings$cut_windows, index)
    } else {
        fastq_layout_open(metric, settings$structured, lapply(read_names, block),
                          settings$ambiguous_first, settings$break_ties, settings$cost_sub,
                          settings$cost_indel, settings$threads, 1L, index)
    }
    on.exit(fastq_run_close(handle, keep = FALSE))
    if (!is.null(settings$search)) fastq_run_search(handle, settings$search)
    if (!is.null(settings$confidence)) do.call(fastq_run_confidence, c(list(handle), settings$confidence))
    total_bytes <- sum(file.size(inputs$R1))
    reads_done <- 0
    started <- Sys.time()
    rate <- function() {
        seconds <- as.double(Sys.time() - started, units = "secs")
        if (seconds > 0) format(round(reads_done / seconds), big.mark = ",") else "-"
    }
    if (progress) {
        bar <- cli::cli_progress_bar(
            total = total_bytes,
            format = paste("Demultiplexing {cli::pb_bar} {cli::pb_percent} |",
                           "{format(reads_done, big.mark = ',', scientific = FALSE)} reads |",
                           "{rate()} reads/s | ETA {cli::pb_eta}"),
            clear = TRUE, auto_terminate = FALSE)
    }
    for (i in seq_len(nrow(inputs))) {
        fastq_run_input(handle, inputs$R1[i], inputs$I1[i], inputs$R2[i], inputs$I2[i])
        repeat {
            step <- fastq_run_step(handle, settings$chunk_size)
            if (warn && reads_done == 0 && step[1] > 0 && step[3] == 0)
                fastq_warn_unassigned(step[1], settings$layout)
            reads_done <- reads_done + step[1]
            if (progress) cli::cli_progress_update(id = bar, set = min(step[2], total_bytes))
            if (step[1] < settings$chunk_size) break
        }
    }
    fastq_run_close(handle, keep = TRUE)
}

# One input per future: each writes its parts into its own directory, and
# the parts are concatenated into `temporary` in input order.
fastq_run_workers <- function(inputs, set, metric, settings, temporary, work_dir) {
    run <- list(set = set, settings = settings, slots = seq_along(temporary))
    Reduce(fastq_add_totals, fastq_run_parts(inputs, rep(list(run), nrow(inputs)), metric,
                                             temporary, work_dir))
}

# The inputs of a run whose rows name their lanes: each row is demultiplexed
# against its lane's samples alone, its outputs (the lane's samples, then
# undetermined, for each read written) being some of `temporary`, those of
# the run's samples. A sample of several lanes gathers their reads in row
# order. Returns the totals over the run's samples, with those of each lane
# as `lanes` (for the reports of hopped pairs and unknown barcodes).
fastq_run_lanes <- function(inputs, set, layouts, metric, settings, temporary, work_dir) {
    lanes <- set$lanes
    n <- length(set$sample) + 1
    runs <- lapply(lanes$row, function(l) {
        lane_settings <- settings
        lane_settings$structured <- layouts[[l]]
        list(set = lanes$sets[[l]], settings = lane_settings,
             slots = as.vector(outer(c(lanes$members[[l]], n),
                                     (seq_along(settings$kinds) - 1) * n, `+`)))
    })
    totals <- fastq_run_parts(inputs, runs, metric, temporary, work_dir)
    by_lane <- lapply(seq_along(lanes$lane), function(l)
        Reduce(fastq_add_totals, totals[lanes$row == l]))
    counts <- c("reads", "distance_sum", "index_cut")
    out <- stats::setNames(rep(list(numeric(n)), length(counts)), counts)
    for (l in seq_along(by_lane)) {
        at <- c(lanes$members[[l]], n)
        for (k in counts) out[[k]][at] <- out[[k]][at] + by_lane[[l]][[k]]
    }
    if (!is.null(by_lane[[1]]$confidence))
        out$confidence <- Reduce(`+`, lapply(by_lane, `[[`, "confidence"))
    c(out, list(lanes = by_lane))
}

# Input i as a run of its own, runs[[i]] (its set, settings and `slots`, the
# files of `temporary` its outputs fill, in order), on the workers of the
# future plan; each writes its parts into the run's directory, and the parts
# of every file are concatenated into it in input order. Returns the totals
# of each input.
fastq_run_parts <- function(inputs, runs, metric, temporary, work_dir) {
    if (!dir.create(work_dir)) stop("cannot create \"", work_dir, "\"")
    parts <- lapply(seq_len(nrow(inputs)), function(i)
        file.path(work_dir, sprintf("%d-%s", i, basename(temporary[runs[[i]]$slots]))))
    # A metric object's native handle does not travel: each worker makes its
    # own from the name and costs.
    metric_args <- metric[c("metric", "cost_sub", "cost_indel")]
    totals <- future.apply::future_lapply(seq_len(nrow(inputs)), function(i) {
        metric <- as_metric(metric_args$metric, metric_args$cost_sub, metric_args$cost_indel)
        # The first chunk of the run is the first input's.
        fastq_run_files(inputs[i, ], runs[[i]]$set, metric, runs[[i]]$settings, parts[[i]],
                        warn = i == 1)
    }, future.packages = "KorvanixTools", future.seed = NULL)
    for (j in seq_along(temporary)) {
        from <- unlist(lapply(seq_along(runs), function(i) parts[[i]][match(j, runs[[i]]$slots)]))
        from <- from[!is.na(from)]
        if (!length(from) || !file.rename(from[1], temporary[j]))
            stop("cannot move \"", from[1], "\"")
        for (part in from[-1]) {
            if (!file.append(temporary[j], part))
                stop("cannot append \"", part, "\"")
        }
    }
    unlink(work_dir, recursive = TRUE)
    totals
}

# The totals of two parts of a run: counts add, and the hopped pairs and
# undetermined barcodes of both are pooled.
fastq_add_totals <- function(a, b) {
    counts <- intersect(c("reads", "distance_sum", "index_cut", "confidence"), names(a))
    out <- Map(`+`, a[counts], b[counts])
    if (is.null(a$hop_reads)) return(out)
    hops <- stats::aggregate(reads ~ i + j, data.frame(
        i = c(a$hop_index, b$hop_index, -1), j = c(a$hop_index2, b$hop_index2, -1),
        reads = c(a$hop_reads, b$hop_reads, 0)), sum)
    hops <- hops[hops$i >= 0, , drop = FALSE]
    unknown <- tapply(c(a$unknown_reads, b$unknown_reads),
                      c(a$unknown_barcode, b$unknown_barcode), sum)
    c(out, list(hop_index = hops$i, hop_index2 = hops$j, hop_reads = hops$reads,
                unknown_barcode = as.character(names(unknown)),
                unknown_reads = as.double(unknown)))
}

# Runs `expr`, turning errors of the native run into errors of `call`.
fastq_native <- function(call, expr) {
    withCallingHandlers(expr, error = function(e) {
        if (!inherits(e, "korvanix_fastq_error"))
            stop(structure(class = c("korvanix_fastq_error", "error", "condition"),
                           list(message = conditionMessage(e), call = call)))
    })
}

# A name part of this run's own (tempfile's randomness leaves R's seed alone).
fastq_token <- function() {
    paste0(Sys.getpid(), "-", substring(basename(tempfile("")), 5))
}

fastq_temporary <- function(final, token) {
    file.path(dirname(final), paste0(".", basename(final), ".", token, ".part"))
}
