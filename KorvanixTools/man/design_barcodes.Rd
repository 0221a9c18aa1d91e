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
                progress = interactive(), certify = NULL)
}
\arguments{
  \item{n}{the number of members wanted, \code{start} included.}
  \item{length}{the barcodes' length, from 1 to 21.}
  \item{min_distance}{the distance every pair of members keeps at least, a
    whole number from 0 to 4294967295.}
  \item{metric, cost_sub, cost_indel}{the metric, as in
    \code{\link{distances}}.}
  \item{gc_content}{keep only candidates whose GC share lies within
    [0.4, 0.6].}
  \item{no_triplets}{keep only candidates without \code{AAA}, \code{CCC},
    \code{GGG} or \code{TTT}.}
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
}
\details{
  Candidates, when not given, are every text of \code{length} letters over
  \code{A}, \code{C}, \code{G}, \code{T} in lexicographic order
  (\code{AA...A}, \code{AA...C}, \code{AA...G}, \code{AA...T},
  \code{AA...CA}, ...) for lengths up to 12 (\eqn{4^{12}} = 16,777,216
  texts). For longer barcodes that space is too large to go through, and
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

  With \code{certify = k}, the greedy set is then checked with
  \code{check_decoding(set, metric, errors = k)}. While a read fails, the
  later member of each failing pair (its attribute \code{pairs}) is dropped,
  the pairs taken in member order and a pair settled once one of its members
  has gone, and the rest is checked again. Dropping a member never makes
  another read fail, so this ends with a set that decodes; it keeps the
  members' order and \code{min_distance}, and may be smaller than \code{n}:
  the design does not go on to replace the dropped members.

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
  \code{dropped}, the members dropped, in the order they went.
}
\examples{
set <- design_barcodes(20, 6, 3)
set
min_pairwise_distance(set, "seqlev")
design_barcodes(10, 16, 5, "levenshtein", seed = 1)
certified <- design_barcodes(20, 6, 3, certify = 1)
attr(check_decoding(certified, "seqlev", 1), "decodes")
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
