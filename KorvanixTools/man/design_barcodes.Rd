\name{design_barcodes}
\alias{design_barcodes}
\title{Greedy design of a barcode set}
\description{
  Builds a set of barcodes that keep a minimum distance from each other,
  taking candidates in turn and keeping each one that passes the chosen
  checks and keeps the distance from every member kept so far.
}
\usage{
design_barcodes(n, length, min_distance, metric = "seqlev", cost_sub = 1,
                cost_indel = 1, gc_content = TRUE, no_triplets = TRUE,
                no_self_complementary = TRUE, start = character(),
                candidates = NULL, seed = NULL, max_candidates = NULL,
                progress = interactive(), certify = NULL, gc_range = NULL,
                max_homopolymer = NULL, avoid = character(),
                context = c(left = "", right = ""),
                order = c("random", "lexicographic"), balance = FALSE,
                time_limit = 0, threads = 1)
}
\arguments{
  \item{n}{the number of members wanted, \code{start} included.}
  \item{length}{the barcodes' length, from 1 to 21.}
  \item{min_distance}{the distance every pair of members keeps at least, a
    whole number from 0 to 4294967295.}
  \item{metric, cost_sub, cost_indel}{the metric, as in
    \code{\link{distances}}.}
  \item{gc_content}{keep only candidates whose GC share lies within
    [0.4, 0.6]: shorthand for \code{gc_range = c(0.4, 0.6)}, and
    \code{FALSE} for no GC check.}
  \item{no_triplets}{keep only candidates without \code{AAA}, \code{CCC},
    \code{GGG} or \code{TTT}: shorthand for \code{max_homopolymer = 2},
    and \code{FALSE} for no limit.}
  \item{no_self_complementary}{keep only candidates that differ from their
    own reverse complement.}
  \item{start}{members the set starts with, taken as given (neither
    sequence-checked nor measured against each other); as a barcode set it
    may not hold a barcode twice (see \link{KorvanixTools-package}).}
  \item{candidates}{the candidates to take, in this order; \code{NULL} for
    all texts of \code{length} letters (see Details). \code{start} and
    \code{candidates} may be in lower case, read as upper case; a letter
    outside \code{ACGTNX} is an error.}
  \item{seed}{\code{NULL}, or a number with which random candidates are
    drawn (R's random-number state is restored afterwards).}
  \item{max_candidates}{the most candidates to look at; \code{NULL} for all
    of them, or \eqn{10^6} random draws.}
  \item{progress}{whether to show a progress bar (\pkg{cli}).}
  \item{certify}{\code{NULL}, or a number of errors k from 0 to 4: keep
    only a set that passes \code{\link{check_decoding}} at k errors (see
    Details).}
  \item{gc_range}{\code{NULL} (then \code{gc_content} decides), or the
    lowest and highest GC share a candidate may have, as
    \code{c(0.4, 0.6)}; both bounds are kept.}
  \item{max_homopolymer}{\code{NULL} (then \code{no_triplets} decides),
    \code{Inf}, or the longest run of one base allowed, counted across the
    joins with \code{context}.}
  \item{avoid}{texts of \code{A}, \code{C}, \code{G}, \code{T} (such as
    restriction sites or pieces of adapters) that may not occur in a
    candidate or in its reverse complement, counted across the joins with
    \code{context}.}
  \item{context}{the constant bases before (\code{left}) and after
    (\code{right}) the barcode in the read, as two texts of \code{A},
    \code{C}, \code{G}, \code{T} and \code{N}, named or in that order.
    A run of one base or an avoided site that holds at least one barcode base
    counts, however far it reaches into the context; one within the context
    alone does not. \code{N} is never part of a run.}
  \item{order}{the order of the candidates that are not given:
    \code{"random"}, from \code{seed} (or R's random-number state), or
    \code{"lexicographic"} (lengths up to 12). Given \code{candidates} are
    taken in their own order.}
  \item{balance}{\code{FALSE}; \code{TRUE} to choose each member so that
    the bases at each position stay as even as possible in every prefix of
    the set; or \code{"two_colour"}, balanced and with every position of
    every prefix of lab size holding a base lit in the red channel
    (\code{A} or \code{C}) and one lit in the green channel (\code{A} or
    \code{T}), \code{G} being dark in both (see Details).}
  \item{time_limit}{seconds, 0 or more, to spend searching for a larger set
    than greedy's (see Details); 0, the default, keeps greedy's set. Not with \code{balance}: balance a set found
    this way by giving it as \code{candidates}.}
  \item{threads}{the number of threads the search runs on, from 1 to 1024.}
}
\details{
  Candidates, when not given, are every text of \code{length} letters over
  \code{A}, \code{C}, \code{G}, \code{T} for lengths up to 12
  (\eqn{4^{12}} = 16,777,216 texts), each once. By default they come in a
  random order: text number \eqn{i} of the lexicographic order is offered
  at step \eqn{\pi(i)}, where \eqn{\pi} is a bijection of
  \eqn{0, \dots, 4^{length} - 1} made of four rounds of an odd
  multiplication and an addition modulo \eqn{4^{length}}, each followed by
  an exclusive-or of the word with its upper half, the keys drawn from R's
  random-number generator; so \code{seed} decides the order and the set,
  and no permutation is stored. With \code{order = "lexicographic"} they
  come as \code{AA...A}, \code{AA...C}, \code{AA...G}, \code{AA...T},
  \code{AA...CA}, ..., which gives sets whose first positions hold few
  bases. For longer barcodes that space is too large to go through, and
  candidates are drawn at random, every letter independently and uniformly,
  with R's random-number generator (so \code{seed}, or \code{set.seed}
  beforehand, makes the result repeat). A draw may repeat an earlier one;
  with \code{min_distance} of at least 1 a repeat is never kept.

  The design stops at \code{n} members, or when the candidates (or
  \code{max_candidates}) run out. Each candidate is checked against the
  members with the metric's \code{is_seq_insertable}, every member read as
  \code{length} letters, so the result is exactly the set of the plain
  greedy loop over the same candidates.

  The candidates go to the native code in batches of 4096, between which R
  moves the progress bar and notices an interrupt: Ctrl-C stops the design
  cleanly (inside a batch too).

  With \code{time_limit > 0} the whole call keeps within
  \code{time_limit} seconds: greedy's own pass stops after a quarter of it
  (the search starts with greedy in the candidates' own order itself), and
  with fewer than \code{n} members the design then searches for the rest of
  the time (building its tables, and measuring the found set again at the
  end, included) for a larger set among the same candidates: those that pass the
  checks and keep \code{min_distance} from \code{start}, which stays. It
  looks for a large independent set of the conflict graph, whose edges join
  candidates closer than \code{min_distance}, in one of these ways:
  \itemize{
    \item \code{"local search"}: the graph is built exactly (candidate
      neighbours from every text a few edits away, or for phaseshift a few
      bases shifted in at the start and substituted, each pair measured with
      the metric where its costs differ), then an iterated local search
      starts from the larger of greedy's set and greedy's in candidate order:
      one member out and two candidates in wherever that fits, a random
      candidate forced in now and then, a smaller set accepted only
      sometimes.
    \item \code{"lazy local search"}: the same, where the whole graph
      would take too much memory or time: a candidate's neighbours are
      found when the search first touches it, and kept.
    \item \code{"cosets"}, \code{"cosets, local search"}: for Hamming
      over every text of the length with no checks, unions of cosets of
      random additive codes over GF(4), searched the same way on the much
      smaller graph of the cosets; half the threads (or every second turn of
      one) then run the local search on the candidates' own graph from the
      best union so far.
    \item \code{"greedy restarts"}: where no graph can be had (letters
      other than ACGT in more than 5000 candidates, or the lazy graph's
      limit of \eqn{2^{23}}{2^23} candidates), greedy again over random
      orders of the candidates.
  }
  Where one candidate's neighbours would take longer to list than the time
  left (large distances), the way is given up at the end of the time, and
  the set found so far stands. The search stops at \code{n} members. \code{threads} runs that many
  searches with different random streams, the best set kept. The streams
  come from R's generator (\code{seed}): on one thread a seed fixes the
  course of the search, so a search that reaches \code{n} gives the same
  set each time; how far a search gets in \code{time_limit} depends on the
  machine. The progress bar shows the best size as the search goes; Ctrl-C
  ends the search with a warning and the best set found so far. Its set is
  measured again member by member, as greedy measures its candidates, and
  replaces greedy's only when it is larger; its members come in candidate
  order, after \code{start}.

  With \code{certify = k}, the greedy set is then checked with
  \code{check_decoding(set, metric, errors = k)}. While a read fails, the
  later member of each failing pair (its attribute \code{pairs}) is dropped,
  the pairs taken in member order and a pair settled once one of its members
  has gone, and the rest is checked again. Dropping a member never makes
  another read fail, so this ends with a set that decodes; it keeps the
  members' order and \code{min_distance}, and may be smaller than \code{n}:
  the design does not go on to replace the dropped members.

  \strong{Constraints.} A candidate is measured only once it passes every
  sequence constraint: GC share, homopolymer runs, self-complementarity and
  avoided sites. An old flag and its newer argument may both be given when
  they agree (\code{no_triplets = TRUE} with \code{max_homopolymer = 2});
  when they do not, that is an error naming both. The newer argument, given
  alone, decides over the old flag's default.

  \strong{Balance.} A balanced design keeps up to 256 candidates that pass
  the constraints and keep \code{min_distance} from the set in a pool, and
  whenever the pool is full adds the one whose bases are rarest so far: the
  one with the smallest sum, over positions, of how many members already
  hold its base there. That is the candidate that least raises the sum of
  squared base counts, so each prefix of the set is as even as the pool
  allows, and in particular those of 8, 12, 16, 24, 48, 96 and every
  multiple of 96 barcodes that a lab pools (see
  \code{\link{balance_report}}). After each addition the pool drops the
  candidates that come too close to the new member; when the candidates run
  out, the pool joins in the same way. Members of \code{start} come first
  and count. To put a set you have in a balanced order, give it as
  \code{candidates} with \code{n = length(set)}: its members stay, and
  only their order changes (the whole set's shares cannot). With
  \code{"two_colour"} the candidates that light a channel still dark at
  some position come first until the set has its first lab size
  (\code{min(8, n)}) of members; every larger prefix holds those, so the
  rule then holds for all. When the set cannot light both channels
  everywhere in that prefix, the design is an error naming \code{balance}.
  \code{certify} drops members after balancing, which may leave prefixes
  less even.

  A set of fewer than \code{n} members comes with a warning that says why
  (the candidates ran out, or members were dropped).

  \subsection{A set of several lengths}{
    One design has one length. A set of several (inline barcodes of 4 to
    9 bases, for \code{demultiplex} and \code{demultiplex_fastq} under
    \code{"seqlev"} or \code{"levenshtein"}) is designed length by length,
    shortest first, with \code{start} holding every extension of the
    shorter members to the length being designed, and the extensions
    dropped from the result. Then no read of a short barcode, whatever
    template follows it, is within \code{min_distance} of a longer
    barcode, and the rule that gives a read to the longer barcode at equal
    distance takes none of the short barcode's reads (without that care a
    share \eqn{4^{-k}} of them goes to a barcode that extends it by
    \eqn{k} bases; see \code{\link{demultiplex}}).

    Every extension is a strong demand: at distance 3 it leaves room for
    about six barcodes of 4 to 6 bases and none longer. Where a constant
    sequence follows every barcode (a restriction-site remnant such as
    \code{CAGC}), a read extends a short barcode only by that sequence,
    then any base: put just those extensions in \code{start}, and keep each
    new member at distance 2 or more from the shorter members themselves
    (\code{distance_matrix}), so that a longer barcode's read with one edit
    ties a shorter one at worst, which the longer wins. So designed, 96
    barcodes of 4 to 9 bases at distance 3 within a length put every read
    with one edit in its own sample (\code{bench/variable_lengths.R} of the
    source repository).
  }
}
\value{
  A character vector of class \code{korvanix_barcode_set}: \code{start},
  then the members kept, in the order they were kept. It prints as the
  (named) barcodes followed by a one-line summary (number, length, metric,
  the distance kept); \code{[} gives a plain character vector, and
  \code{names<-}, \code{is.character()} and every function of the package
  take it as any character vector. Its attributes: \code{tried}, the
  number of candidates looked at; \code{passed_checks}, how many of them
  passed the checks; \code{source}, \code{"enumerated"}, \code{"random"} or
  \code{"given"}; \code{exhausted}, \code{TRUE} when the set has fewer than
  \code{n} members (the candidates ran out, or \code{certify} dropped
  members); \code{metric} and \code{min_distance}; with \code{certify},
  \code{dropped}, the members dropped, in the order they went. With
  \code{time_limit > 0}: \code{search}, a data frame of the best size
  (\code{start} included) by \code{seconds} into the search, and
  \code{search_way}, the way it searched (above).
}
\examples{
set <- design_barcodes(20, 6, 3, seed = 1)
set
min_pairwise_distance(set, "seqlev")
design_barcodes(10, 16, 5, "levenshtein", seed = 1)
larger <- design_barcodes(200, 6, 3, "hamming", gc_content = FALSE, no_triplets = FALSE,
                          no_self_complementary = FALSE, time_limit = 1, seed = 1)
length(larger)  # greedy alone finds fewer
certified <- design_barcodes(20, 6, 3, certify = 1)
attr(check_decoding(certified, "seqlev", 1), "decodes")
pooled <- design_barcodes(24, 8, 3, balance = "two_colour", seed = 2,
                          gc_range = c(0.35, 0.65), max_homopolymer = 2,
                          avoid = "GAATTC", context = c(left = "TCTT", right = "AT"))
balance_report(pooled, sizes = c(8, 24))
# Several lengths: each length keeps its distance from every extension of
# the shorter barcodes.
extensions <- function(set, length) as.character(unlist(lapply(set, function(s) {
  k <- length - nchar(s)
  paste0(s, do.call(paste0, expand.grid(rep(list(c("A", "C", "G", "T")), k))))
})))
inline <- character()
for (length in 4:6) {
  start <- extensions(inline, length)
  more <- suppressWarnings(design_barcodes(length(start) + 4, length, 3, start = start))
  inline <- c(inline, as.vector(more)[seq_along(more) > length(start)])
}
inline
}
