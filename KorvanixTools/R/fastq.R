#' Demultiplex FASTQ files into one FASTQ file per sample
#'
#' Reads FASTQ files (plain or gzipped) in chunks, assigns every read to its
#' nearest barcode and writes it, unchanged, to the gzipped FASTQ file of
#' that barcode's sample.
#'
#' @section Where the barcode is read:
#' With `index_fastq`, the barcode read is the index read from its start;
#' otherwise it is read 1 from `barcode_start`. Either way the window below
#' is taken from there: an index read longer than the barcodes is measured
#' through its first bases (until read structures say otherwise), and the
#' summary counts such reads (column `index_cut`, and a note shown as a
#' message and written as a `# note:` line of `summary.tsv`). Lower-case
#' bases of the window count as upper-case ones (the reads are written as
#' they were read):
#' \itemize{
#'   \item Sequence-Levenshtein (`"seqlev"`) takes the barcodes' length plus
#'     room for insertions, `min(length, floor(max_distance / cost_indel))`
#'     more bases. The metric is made for a barcode followed by more
#'     sequence: bases after the barcode cost nothing, so the longer window
#'     lets a read with an insertion in its barcode match at its true
#'     distance.
#'   \item Levenshtein takes exactly the barcodes' length. It charges every
#'     base the barcode does not cover, so a longer window would give even a
#'     perfect read a distance of one deletion per extra base. Prefer
#'     `"seqlev"` when reads carry insertions and deletions.
#'   \item Hamming and phaseshift take exactly the barcodes' length. A read
#'     too short for that (or an index read shorter than the barcodes) is
#'     undetermined.
#'   \item Barcodes of several lengths (Levenshtein and Sequence-Levenshtein
#'     only) are read through the window of the longest: in a read structure
#'     the B segment takes the longest barcode's length (`9B+T` for barcodes
#'     of 4 to 9 bases). Under Levenshtein each length is measured on the
#'     first bases of the window that it covers, as a set of that length
#'     alone would be; under Sequence-Levenshtein every length meets the whole
#'     window, whose later bases cost nothing. The read goes to the nearest
#'     barcode, the longest at equal distance, as in `demultiplex` (see its
#'     "Barcodes of several lengths"); a tie is one within the chosen length
#'     and follows the rules below. With read structures the template begins
#'     where the chosen barcode's own alignment ends, so a read of a 4-base
#'     barcode keeps the five bases after it that a 9-base window held. The
#'     collision check measures a shorter barcode with the bases that follow
#'     it: a barcode whose read may spell a longer barcode within
#'     2 * `max_distance` collides with it.
#' }
#'
#' @section Which sample a read goes to:
#' Each read goes to its nearest barcode, as the library's demultiplexer
#' assigns it. It is undetermined when that barcode is farther than
#' `max_distance`. When several barcodes are nearest (a tie):
#' \itemize{
#'   \item Under Sequence-Levenshtein and Levenshtein, the tied barcodes are
#'     ranked by how likely each is to have begun the read. Each is aligned,
#'     whole, to every beginning of the window: the barcode with the cheapest
#'     such alignment ranks first, and among equals the one whose cheapest
#'     alignments weigh most, each alignment weighing \eqn{3^{-s} 4^{-u}}
#'     for \eqn{s} substitutions and \eqn{u} bases of the window the
#'     barcode does not explain (inserted bases and those after its end).
#'     That weight is the likelihood of the read under rare, independent
#'     edits, where a substituted base is one of three and any other base
#'     one of four. A barcode ranked ahead of all others gets the read.
#'   \item A tie that the rank does not break, and every tie under Hamming and
#'     phaseshift, leaves the read
#'     undetermined with `ambiguous = "undetermined"`; with
#'     `ambiguous = "first"` it goes to the earliest barcode of the top rank
#'     (under Hamming and phaseshift the earliest nearest barcode, as in
#'     `demultiplex`).
#' }
#' So a read assigned here may be one that `demultiplex` reports as tied,
#' and with `ambiguous = "first"` it may go to another of the nearest
#' barcodes than the earliest. The mate (`mate_fastq`) and the index read
#' follow read 1.
#'
#' The defaults are deliberately more cautious than those of `demultiplex`
#' (`max_distance = Inf`, `ambiguous = "first"`): the outputs are files that
#' the next tool takes as they are, so a read goes to a sample only within
#' distance 1 and only when it is not tied. When no read of the first chunk
#' goes to a sample, a warning names the likely causes (an index read that
#' holds the barcode further in, a `barcode_start` past the barcode, barcodes
#' in the other orientation, a `max_distance` too small); the run goes on.
#'
#' @section Barcodes at unknown places:
#' `barcode_search = c(first, last)` searches read 1 for the barcode between
#' its `flanks`, on one or both strands, exactly as [demultiplex()] does, in
#' a run without read structures and without `index_fastq`: it takes the
#' place of `barcode_start` (giving both, or read structures, is an error).
#' `max_distance` and `ambiguous` keep their meaning (a tie is undetermined
#' unless `ambiguous = "first"`; no tie rank here). With `trim = TRUE` an
#' assigned read 1 is written without the flanks and everything before
#' them: on the forward strand the bases after the right flank, on the
#' reverse strand the bases before the reverse complement of the left
#' flank, the read kept as it was read. Mates and undetermined reads are
#' written as read.
#'
#' @section What is written:
#' Without read structures (see below), reads are written as they were
#' read, barcode included: nothing is
#' trimmed. Where indels are allowed the barcode's end in the read is not
#' known exactly, and keeping the reads whole leaves the choice to the tool
#' that comes next (only the carriage return of a Windows line end is
#' dropped; a line that ends in two is an error).
#'
#' In `out_dir`:
#' \itemize{
#'   \item `<sample>.fastq.gz` for every sample and `undetermined.fastq.gz`;
#'   \item with `mate_fastq`, `<sample>_R2.fastq.gz` and
#'     `undetermined_R2.fastq.gz` for the mates;
#'   \item `summary.tsv`, the returned table after a few `#` lines that
#'     name the run (below), written last.
#' }
#' The outputs are BGZF files, which every gzip reader reads as ordinary
#' gzip, compressed at level 1 for speed. They are written under hidden
#' temporary names (`.<name>.<token>.part`) and renamed only once every
#' output is complete. An error or an interrupt (Ctrl-C) removes the
#' temporary files, so no file under a final name is ever incomplete. A
#' write that fails (a full disk, a file size limit) is an error that names
#' the file and the reason, and removes the temporary files all the same.
#'
#' @section One run at a time:
#' A run holds a lock on `out_dir`, the file `.korvanix.lock` in it, from
#' just before it writes to its end; the file names the run (its process
#' id, host, start and token) and goes when the run ends. A second run into
#' the same `out_dir` stops at once with an error that names the run
#' holding it. The lock is the operating system's (`flock`), held by the R
#' process that called `demultiplex_fastq`, so it ends with that process
#' however it ends: a run killed outright (SIGKILL, a crash) leaves its lock
#' file behind, but that file does not block the next run.
#'
#' Such a run also leaves its temporary files (`.<name>.<token>.part`) and
#' the hidden directory of its workers (`.korvanix-<token>`). Once a run
#' holds the lock, every such file in `out_dir` is a dead run's: the run
#' removes them and says so in a message (how many files, how many bytes,
#' and which run left them). It keeps, with a message, any that it reads (a
#' `.part` file given as `fastq`, say), whatever path leads to it.
#'
#' On a shared file system the lock holds between machines only where the
#' file system has locks across its clients: over NFS, Linux takes `flock`
#' as a byte-range lock of the server (NFSv4, or NFSv3 with its lock
#' manager; not on a mount with `nolock` or `local_lock`). The lock of a
#' machine that crashed is freed once the server gives it up (for NFSv4,
#' when its lease runs out). Where the file system has no locks at all, the
#' run stops with an error that says so. Only the main R process takes the
#' lock: the workers of a `future` plan write into the directory of the run
#' that holds it.
#'
#' @section Earlier runs in the same directory:
#' A run replaces the files of an earlier run in `out_dir` that it writes
#' itself. Files it does not write (those of samples it does not have, the
#' `_R2` files of an earlier run with mates, anything else) are left as
#' they are, but for what a dead run left (above).
#'
#' A run never replaces or removes a file it reads: when one of its
#' outputs or temporary files would be a `fastq`, `index_fastq` or
#' `mate_fastq` file, or the FASTA file of `barcodes`, it stops before it
#' writes anything, with an error that names both. This holds whatever
#' path leads to the file (another spelling, `..`, a symbolic or a hard
#' link): files are compared by device and inode. So demultiplexing an
#' earlier run's `undetermined.fastq.gz` again needs another `out_dir`.
#'
#' `summary.tsv` tells which run wrote it: its first lines, each starting
#' with `#`, give the package version and the run's start (UTC, ISO 8601),
#' then every file read, one line each (`# fastq: <path>`, and likewise
#' `index_fastq`, `mate_fastq` and `barcodes` for a FASTA file), with
#' normalized paths. Read it with `read.delim(path, comment.char = "#")`.
#' The files of that run are the outputs of the samples in its table (with
#' `_R2` files when it names `mate_fastq` files), all renamed into place
#' together, just before `summary.tsv`. An output that cannot be renamed (its
#' final name taken by a directory, say) is an error that names it and why;
#' the run's temporary files go, and `summary.tsv` is not written.
#'
#' @section Runs with read structures:
#' When `fastq` is a table of files, or `read_structure` is given, or
#' `barcodes` carry indexes (a data frame with `sample`, `index` and
#' optionally `index2`, or the path of a sample sheet read by
#' `read_sample_sheet`), every read of a record is cut by its read
#' structure (default `+T` for R1 and R2, `+B` for I1 and I2):
#' \itemize{
#'   \item `index` is matched against the B bases of I1, or of R1 without I1;
#'     `index2` against those of I2, or of R2 without I2, each within its own
#'     distance (`max_distance = c(index = 1, index2 = 1)`; a sheet's
#'     `BarcodeMismatchesIndex1/2` when `max_distance` is not given, and its
#'     `OverrideCycles` for every read `read_structure` does not give).
#'     Each index follows the rules above on its own; a read goes to the
#'     sample with both, and a read whose two indexes match barcodes of no one
#'     sample (index hopping) is undetermined and counted in `index_pairs.tsv`.
#'     In a combinatorial design every pair is a sample.
#'   \item `index2_orientation = "auto"` assigns the first chunk of the first
#'     input with index2 as given and reverse-complemented: one wins when it
#'     assigns at least twice the reads of the other and at least a tenth of
#'     the chunk; otherwise the run stops and asks for `"forward"` or
#'     `"reverse_complement"`. `summary.tsv` names the orientation used.
#'   \item Before any FASTQ is read, two samples collide when their barcodes
#'     are within 2 * `max_distance` for every index that separates them; the
#'     run stops listing them with their distances, or with
#'     `allow_collisions = TRUE` warns and sends standing ties to undetermined
#'     (whatever `ambiguous` says).
#'   \item Outputs: `<sample>_R1.fastq.gz`, `_R2` with read 2, `_I1` and
#'     `_I2` with `write_index = TRUE`, and `undetermined_R1.fastq.gz` and so
#'     on. Reads 1 and 2 hold only their T bases; index reads are written
#'     whole. Under `"seqlev"` and `"levenshtein"` an inline barcode (in R1 or
#'     R2, one B segment) ends where its cheapest alignment to the read ends
#'     (of equal ends the one nearest its length, then the shorter), so an
#'     insertion moves the template's start by one. M bases (the UMI) follow
#'     the first word of every output read's name after a `:`, several
#'     segments joined by `+` in the order R1, I1, I2, R2. A record with a
#'     read shorter than its structure goes to undetermined as it was read.
#'   \item Reports: `summary.tsv` has columns `index` and `index2` instead of
#'     `barcode`; `index_pairs.tsv` (index, index2, sample_of_index,
#'     sample_of_index2, reads) counts hopped pairs; `unknown_barcodes.tsv`
#'     lists the 100 barcodes (the two joined by `+`) read most often among
#'     undetermined records. They are attributes of the result too.
#'   \item The rows of a table `fastq` (lanes, say) go to the workers of a
#'     `future` plan as files do. Its column `lane` (whole numbers) names each
#'     row's lane: when `barcodes` give lanes too (a sheet's `Lane`, or a
#'     column `lane` of a data frame), each row is demultiplexed against the
#'     samples of its lane alone, so lanes may reuse indexes for other samples.
#'     A sample keeps one index pair within a lane; one in several lanes
#'     gathers its reads from all of them in row order (its `index` and
#'     `index2` in the summary are those of its lanes, joined by `,`), the
#'     collision check runs lane by lane, and `index_pairs.tsv` and
#'     `unknown_barcodes.tsv` start with a column `lane`. The samples are those
#'     of the lanes `fastq` names; a row whose lane `barcodes` lacks is an
#'     error. Without a `lane` column, a sheet's lanes must hold the same
#'     samples with the same indexes, which then serve every row; lanes that
#'     differ are an error asking for one.
#' }
#'
#' @section Confidence from base qualities:
#' With `quality = TRUE` each record goes by the base qualities of its
#' barcode windows (the same bases the distances are measured on, and their
#' qualities in the FASTQ records): to its most probable sample when that
#' sample's posterior probability reaches `min_confidence`, else to
#' undetermined. The model and the sums are those of `demultiplex` (see its
#' section "Confidence"): the exact product over the bases under
#' `"hamming"`, the sum over alignments under `"levenshtein"` and
#' `"seqlev"` with `indel_rate`, every barcode in the sum, and a read of no
#' barcode as a random sequence.
#' \itemize{
#'   \item With two indexes the likelihood of a pair is the product of its
#'     two reads' likelihoods, and the posterior runs over the sheet's
#'     samples, every other pair of known barcodes (index hopping, prior 0.01
#'     shared evenly) and every pair with no barcode in one read or both
#'     (prior 0.01): a hopped pair is unsure of every sample instead of going
#'     to whichever of its two samples its errors favour. A record sent to
#'     undetermined whose nearest barcodes are a hopped pair is still counted
#'     in `index_pairs.tsv`.
#'   \item The posterior replaces the distance cap and the tie rules:
#'     `max_distance` and `ambiguous` no longer decide which reads go to a
#'     sample (at 10 % errors per base most reads have two or more mismatches
#'     that their qualities explain). `max_distance` still sets the room of a
#'     `"seqlev"` window, the collision check and the choice of
#'     `index2_orientation = "auto"`, which counts as without `quality`.
#'     `mean_distance` is that of the nearest barcodes.
#'   \item The result has attribute `confidence`, a histogram: the records
#'     with barcode windows by the posterior probability of their best sample,
#'     in bins of 0.05 (columns `from`, `to`, `reads`); the summary plot
#'     draws it beside the samples (`plot(summary, type = "confidence")`
#'     alone).
#'   \item `"phaseshift"` has no confidence (an error). Without `quality`
#'     the run is as it was.
#' }
#'
#' @section Several files, several processes:
#' With several files in `fastq`, each is demultiplexed in turn and every
#' sample's output gathers its reads from all of them, in file order. When
#' a `future` plan other than sequential is set (for example
#' `future::plan(future::multisession, workers = 4)`, or
#' `future::plan(future::cluster, workers = c("node1", "node2"))`), each
#' file goes to a worker of its own, which writes its part of every output
#' into a hidden directory of `out_dir`; the parts are then concatenated in
#' file order (a single file is demultiplexed in this process). Concatenated
#' gzip files are valid gzip, and the outputs
#' decompress to exactly what a run in one process writes. The workers need
#' KorvanixTools installed and must see `out_dir` and the input files under
#' the same paths (a shared file system). Each worker uses `threads`
#' threads.
#'
#' @param fastq Paths of the FASTQ files of read 1, plain or gzipped; or a
#'   data frame (or named list) of files with columns R1 (required), R2, I1
#'   and I2, one row per set of files, and optionally `lane` (see "Runs with
#'   read structures").
#' @param barcodes The barcodes: a named character vector or Biostrings
#'   `DNAStringSet` (names are the sample names; without names the barcodes
#'   name themselves), a data frame with columns `sample` and `barcode`, or
#'   the path of a FASTA file. They are checked as in `demultiplex`, with the
#'   same messages: at least two, none empty, all of one length (or of several
#'   under `"seqlev"` and `"levenshtein"`), none twice (lower case reads as
#'   upper case), each name once; sample names must be
#'   usable as file names. Under `"phaseshift"`, at most 21 letters from
#'   ACGTNX. Or a [barcode_index()], which then gives the barcodes, `metric`,
#'   its costs and `max_distance` (leave them out, or give the index's own
#'   values); the run shares the index's demultiplexer, built once.
#' @param out_dir Directory of the outputs; created when missing.
#' @param metric,cost_sub,cost_indel The metric by name (`"seqlev"`,
#'   `"levenshtein"`, `"hamming"`, `"phaseshift"`) and its costs.
#' @param max_distance Largest distance at which a read is assigned (1 by
#'   default; see "Which sample a read goes to").
#' @param barcode_start Position (from 1) of the barcode in read 1.
#' @param index_fastq `NULL`, or the index read files, one per `fastq` file.
#' @param mate_fastq `NULL`, or the read 2 files, one per `fastq` file.
#' @param ambiguous What happens to a read whose nearest barcodes stay tied
#'   (see below): `"undetermined"`, the default, or `"first"` (the earliest of
#'   them), as in `demultiplex`.
#' @param threads Threads for assignment and compression.
#' @param chunk_size Reads held in memory at a time.
#' @param read_structure `NULL`, or a named character vector of read structures (`8M+T`, `8B`,
#'   `4S8B+T`, `+T`), one per read among R1, R2, I1, I2.
#' @param index2_orientation `"auto"`, `"forward"` or `"reverse_complement"`: how index2
#'   is read (see "Runs with read structures").
#' @param write_index Whether index reads get outputs of their own (`_I1`, `_I2`).
#' @param allow_collisions Whether colliding samples give a warning instead of an error.
#' @param barcode_search,flanks,flank_max_distance,strand,trim An inline
#'   barcode at an unknown place in read 1, as in [demultiplex()]: see
#'   "Barcodes at unknown places".
#' @param quality Whether records go by the posterior probability of their
#'   samples from the base qualities of their barcodes (see "Confidence from
#'   base qualities").
#' @param min_confidence With `quality`, the posterior probability a record
#'   needs to go to a sample.
#' @param indel_rate With `quality` under `"levenshtein"` and `"seqlev"`,
#'   the probability of an inserted and of a deleted base at each barcode
#'   position.
#' @return A data frame of class `korvanix_fastq_summary`, one row per sample
#'   and a last row `"undetermined"`, with columns `sample`, `barcode`,
#'   `reads`, `share` (of all reads) and `mean_distance` (of the reads
#'   assigned to the sample), and with `index_fastq` the column `index_cut`
#'   (the reads whose index read was longer than the barcodes); attribute
#'   `notes` holds the notes of the run. Its `plot` method draws reads per
#'   sample. With read structures, see "Runs with read structures"; with
#'   `quality`, see "Confidence from base qualities".
#' @seealso [plot.korvanix_fastq_summary()]
#' @examples
#' dir <- tempfile()
#' fq <- file.path(tempdir(), "reads.fastq")
#' writeLines(c("@r1", "ACGTACGTTTTT", "+", "IIIIIIIIIIII",
#'              "@r2", "TTGGCCAAGGGG", "+", "IIIIIIIIIIII"), fq)
#' s <- demultiplex_fastq(fq, c(s1 = "ACGTAC", s2 = "TTGGCC"), dir)
#' s
#' list.files(dir)
#' @export
demultiplex_fastq <- function(fastq, barcodes, out_dir, metric = "seqlev", cost_sub = 1,
                              cost_indel = 1, max_distance = 1, barcode_start = 1,
                              index_fastq = NULL, mate_fastq = NULL,
                              ambiguous = c("undetermined", "first"), threads = 1,
                              chunk_size = 1e5, read_structure = NULL,
                              index2_orientation = c("auto", "forward", "reverse_complement"),
                              write_index = FALSE, allow_collisions = FALSE,
                              barcode_search = NULL, flanks = c(left = "", right = ""),
                              flank_max_distance = NULL, strand = c("forward", "both"),
                              trim = FALSE, quality = FALSE, min_confidence = 0.95,
                              indel_rate = 0.001) {
    call <- sys.call()
    started <- Sys.time()
    index <- take_barcode_index(environment(), call)
    start_given <- !missing(barcode_start)
    distance_given <- !missing(max_distance)
    ambiguous <- check_ambiguous(ambiguous, call)
    index2_orientation <- match.arg(index2_orientation)
    write_index <- check_flag(write_index, "write_index", call)
    allow_collisions <- check_flag(allow_collisions, "allow_collisions", call)
    structured <- fastq_is_table(fastq) || !is.null(read_structure) || fastq_has_indexes(barcodes)
    inputs <- fastq_input_table(fastq, index_fastq, mate_fastq, call)
    given <- list(fastq = fastq, index_fastq = index_fastq, mate_fastq = mate_fastq,
                  barcodes = barcodes, out_dir = out_dir)
    normalized <- list(fastq = inputs$R1, index_fastq = if (!is.null(index_fastq)) inputs$I1,
                       mate_fastq = if (!is.null(mate_fastq)) inputs$R2)
    if (fastq_is_table(fastq)) {
        reads <- fastq_reads_given(inputs)
        given <- c(stats::setNames(lapply(reads, function(r) fastq[[r]]), paste0("fastq$", reads)),
                   given["barcodes"])
        normalized <- stats::setNames(lapply(reads, function(r) inputs[[r]]), paste0("fastq$", reads))
    }
    set <- if (structured && fastq_has_indexes(barcodes)) fastq_index_barcodes(barcodes, call, inputs)
           else fastq_barcodes(barcodes, call)
    metric <- as_metric(metric, cost_sub, cost_indel, call = call)
    confidence <- fastq_confidence(quality, min_confidence, indel_rate, metric$metric, call)
    check_set_lengths(set, metric, call)
    # Only the phaseshift demultiplexer packs its texts; the others compare bytes.
    check_measurable(list(barcodes = c(set$barcode, set$index2,
                                       unlist(lapply(set$lanes$sets, `[`, c("index", "index2"))))),
                     metric$metric, call)
    if (structured && !distance_given && !is.null(set$max_distance))
        max_distance <- ifelse(is.na(set$max_distance), 1, set$max_distance)
    caps <- if (structured) fastq_max_distances(max_distance, !is.null(set$index2), call)
            else check_max_distance(max_distance, call)
    barcode_start <- check_whole(barcode_start, "barcode_start", call, min = 1)
    if (structured && start_given)
        stop_call(call, "`barcode_start` goes with a run without read structures; ",
                  "give the barcode's place in `read_structure` (for example R1 = \"4S8B+T\")")
    search <- check_search(barcode_search, flanks, flank_max_distance, strand, trim, metric,
                           names(match.call())[-1L], call)
    if (!is.null(search)) {
        fastq_check_search(structured, index_fastq, start_given, call,
                           fastq_search_structured(fastq, read_structure, barcodes))
        if (!is.null(confidence)) stop_quality_with_search(call)
    }
    threads <- check_threads(threads, call)
    chunk_size <- check_whole(chunk_size, "chunk_size", call, min = 1)
    out_dir <- fastq_out_dir(out_dir, call)

    settings <- list(
        max_distance = caps[1],
        ambiguous_first = ambiguous == "first",
        break_ties = metric$metric %in% c("seqlev", "levenshtein"),
        cost_sub = metric$cost_sub,
        cost_indel = metric$cost_indel,
        threads = threads,
        chunk_size = chunk_size,
        confidence = confidence,
        index = index
    )
    if (!is.null(search)) settings$search <- fastq_search_spec(search, set, metric, settings)
    names <- c(set$sample, "undetermined")
    if (structured) {
        structures <- check_read_structure(set$read_structure, call, "barcodes")
        given_structure <- check_read_structure(read_structure, call)
        structures[names(read_structure)] <- given_structure[names(read_structure)]
        # With lanes, each lane's samples are one run of their own: checked,
        # laid out and demultiplexed apart from the others'.
        sets <- if (is.null(set$lanes)) list(set) else set$lanes$sets
        where <- if (is.null(set$lanes)) "" else paste0(" in lane ", set$lanes$lane)
        collide <- vapply(seq_along(sets), function(l)
            fastq_check_collisions(sets[[l]], metric, caps, allow_collisions, call, where[l]), TRUE)
        if (any(collide)) settings$ambiguous_first <- FALSE
        layouts <- lapply(sets, fastq_layout, inputs = inputs, structures = structures,
                          metric = metric, max_distance = caps, call = call)
        settings$structured <- layouts[[if (is.null(set$lanes)) 1 else set$lanes$row[1]]]
        settings$layout <- list(call = call, read_structure = TRUE)
        settings$kinds <- intersect(settings$structured$given, c("R1", "R2", if (write_index) c("I1", "I2")))
        final <- file.path(out_dir, paste0(rep(names, length(settings$kinds)), "_",
                                           rep(settings$kinds, each = length(names)), ".fastq.gz"))
    } else {
        length <- max(nchar(set$barcode))
        settings <- c(settings, list(
            cut_windows = cut_windows(metric),
            barcode_start = barcode_start,
            window = fastq_window(metric, length, caps),
            fixed_length = metric$metric %in% equal_length_metric_names,
            # What the warning of a first chunk without one assigned read says.
            layout = list(call = call, barcode_length = length, barcode_start = barcode_start,
                          from_index = !is.null(index_fastq),
                          search = if (!is.null(search)) fastq_search_layout(search))))
        settings$kinds <- c("R1", if (any(nzchar(inputs$R2))) "R2")
        final <- file.path(out_dir, paste0(names, c(R1 = "", R2 = "_R2")[rep(settings$kinds, each = length(names))],
                                           ".fastq.gz"))
    }
    if (anyDuplicated(final))
        stop_call(call, "`barcodes`: sample names give the same output file twice (\"",
                  basename(final[anyDuplicated(final)]), "\")")
    token <- fastq_token()
    temporary <- fastq_temporary(final, token)
    reports <- file.path(out_dir, c("summary.tsv", if (structured) c("index_pairs.tsv", "unknown_barcodes.tsv")))
    reports_temporary <- fastq_temporary(reports, token)
    work_dir <- file.path(out_dir, paste0(".korvanix-", token))
    normalized$barcodes <- set$fasta %||% set$sheet
    read <- fastq_read_files(given, normalized)
    fastq_check_own_inputs(read, fastq_written_files(set, final, reports, temporary,
                                                     reports_temporary, given$out_dir,
                                                     settings$kinds), call)

    complete <- FALSE
    on.exit(if (!complete) {
        unlink(c(temporary, reports_temporary))
        unlink(work_dir, recursive = TRUE)
    })
    # One run at a time in out_dir; what dead runs left there goes.
    lock <- fastq_lock_out_dir(out_dir, given$out_dir, token, started, read, call)
    on.exit(fastq_unlock(lock), add = TRUE)

    if (structured && !is.null(set$index2)) {
        orientation <- if (index2_orientation == "auto")
            fastq_orientation(inputs, settings$structured, metric, settings, call)
            else index2_orientation
        if (orientation == "reverse_complement") {
            settings$structured$index2 <- reverse_complement(settings$structured$index2)
            for (l in seq_along(layouts)) layouts[[l]]$index2 <- reverse_complement(layouts[[l]]$index2)
        }
        set$orientation <- orientation
        set$orientation_chosen <- index2_orientation == "auto"
    }
    totals <- fastq_native(call, if (!is.null(set$lanes)) {
        fastq_run_lanes(inputs, set, layouts, metric, settings, temporary, work_dir)
    } else if (nrow(inputs) > 1 && !inherits(future::plan(), "sequential")) {
        fastq_run_workers(inputs, set, metric, settings, temporary, work_dir)
    } else {
        fastq_run_files(inputs, set, metric, settings, temporary, progress = TRUE)
    })

    summary <- fastq_confidence_summary(fastq_summary(set, totals, settings), totals)
    fastq_write_summary(summary, reports_temporary, read, started)
    # The reports go last, and only once every output is in place: a summary
    # under its final name speaks of a run whose outputs are all there.
    failed <- fastq_rename_all(temporary, final)
    if (!nzchar(failed)) failed <- fastq_rename_all(reports_temporary, reports)
    if (nzchar(failed))
        stop_call(call, "`out_dir`: the outputs could not be renamed to their final names in \"",
                  out_dir, "\": ", failed)
    complete <- TRUE
    if (length(attr(summary, "notes"))) message(paste(attr(summary, "notes"), collapse = "\n"))
    summary
}
