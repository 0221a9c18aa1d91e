\name{demultiplex}
\alias{demultiplex}
\title{Reads to their nearest barcodes}
\description{
  Assigns every read to its nearest barcode, with what a user needs to
  judge the assignment: the distance, the sample, and how near the next
  barcode came.
}
\usage{
demultiplex(reads, barcodes, metric, cost_sub = 1, cost_indel = 1,
            max_distance = Inf, threads = 1, runner_up = TRUE,
            ambiguous = c("first", "undetermined"))
}
\arguments{
  \item{reads}{a character vector (or Biostrings \code{DNAStringSet})
    without \code{NA}; when named, the names become the column
    \code{read}.}
  \item{barcodes}{at least two barcodes, likewise, none empty and none
    twice; of one length under \code{"hamming"} and \code{"phaseshift"},
    of any lengths under \code{"levenshtein"} and \code{"seqlev"} (see
    \sQuote{Barcodes of several lengths}); when named (every one, each
    name once), the names are the samples.}
  \item{metric, cost_sub, cost_indel}{the metric, as in
    \code{\link{distances}}.}
  \item{max_distance}{reads farther than this from their nearest barcode
    get \code{NA} as barcode (and sample).}
  \item{threads}{the number of threads to assign the reads on. The result
    does not depend on it.}
  \item{runner_up}{whether to search for each read's runner-up (the
    columns \code{runner_up} and \code{tied}). \code{FALSE} gives the same
    barcodes and distances without those columns, and saves the wider
    search the runner-up takes: about a quarter of the time for
    \code{"phaseshift"}, and for large barcode sets, whose index prunes far
    less when it must find the runner-up too.}
  \item{ambiguous}{what becomes of a read whose nearest barcodes tie:
    \code{"first"}, the default, gives it the earliest of them (and reports
    the tie in \code{tied}); \code{"undetermined"} gives it \code{NA} as
    barcode and sample. \code{demultiplex_fastq} takes the same argument
    with the default \code{"undetermined"}, since its outputs are files
    that the next tool trusts.}
}
\details{
  Each read goes to the earliest of the barcodes at the smallest distance,
  as the native \code{demultiplex} chooses it (with \code{ambiguous =
  "undetermined"}, a tied read goes nowhere). The defaults keep every
  assignment (\code{max_distance = Inf}, \code{ambiguous = "first"}): the
  distance, runner-up and tie of each read are in the result to filter on.
  Lower-case letters read as upper-case, in reads and barcodes; every other
  letter is compared as itself. \code{"hamming"} and
  \code{"phaseshift"} need reads of the barcodes' length. The
  \code{"seqlev"} metric leaves a read unassigned when no barcode is within
  the barcodes' length L: such a read has the barcode \code{""} and the
  distance L + 1, as in the native frame, or \code{NA} when
  \code{max_distance} is below L + 1.

  \subsection{Barcodes of several lengths}{
    Under \code{"levenshtein"} and \code{"seqlev"} a set may mix lengths
    (inline barcodes of 4 to 9 bases, say). The barcodes are grouped by
    length, each group is demultiplexed natively, and each read gets:
    \enumerate{
      \item the smallest distance of any barcode;
      \item among the barcodes at that distance, the longest;
      \item among those, the earliest.
    }
    So where one barcode begins another and both are within reach, the
    read goes to the longer one if its distance is no larger. Why: the
    read of a short barcode S goes on with template bases, which spell the
    rest of a longer barcode B = S E by chance, \eqn{4^{-|E|}} per read for
    an exact extension. At equal distance B explains \eqn{|E|} bases of
    the read that S leaves to chance, so B is the likelier source by
    \eqn{4^{|E|}} to 1. The same chance is the price of such a set: a
    share \eqn{4^{-|E|}} of S's reads (more with errors) goes to B, a
    quarter of them when B is one base longer, and all of them when a
    constant sequence follows every barcode (a restriction-site remnant)
    and begins E. A set meant for several lengths therefore keeps every
    extension of each short barcode away from the longer ones: design
    it length by length, shortest first, with \code{start} holding every
    extension of the shorter barcodes to the length being designed, or,
    where a constant sequence follows every barcode, the extensions that it
    gives (see \code{\link{design_barcodes}}). Under \code{"seqlev"} the distance
    of a short barcode to a longer one is already that of its nearest
    extension (the bases after the shorter text are free).

    \code{runner_up} is then the smallest distance of the other barcodes
    that could take the read: every one but the shorter barcodes at the
    read's own distance, which the length rule puts behind the chosen one.
    So \code{tied} (\code{runner_up == distance}) says exactly that
    another barcode of the chosen length is as near, and
    \code{ambiguous = "undetermined"} drops just those reads. Each barcode
    counts for the runner-up at most at its own start value (L + 1 under
    \code{"seqlev"}); a read that no barcode is chosen for gets the
    largest, that of the longest barcodes. Reads are measured whole, as
    given: under \code{"levenshtein"} every read base a barcode leaves
    uncovered costs, so give reads cut to the barcode window, or use
    \code{"seqlev"} (\code{demultiplex_fastq} measures each length on its
    own bases of the window).
  }

  With \code{threads} above 1 the reads are shared out, a range at a time,
  to that many threads, while R's own thread waits and watches for Ctrl-C,
  which stops them all. A cached metric demultiplexes with the metric it
  wraps and leaves its memo alone.
}
\value{
  A data frame with one row per read, in the order of the reads:
  \item{read}{the name of the read; only when \code{reads} is named (an
    unnamed vector gives no such column: rows are in the order of the
    reads).}
  \item{barcode}{the nearest barcode (see Details for \code{""} and
    \code{NA}).}
  \item{distance}{its distance, a double.}
  \item{sample}{the name of that barcode; only when \code{barcodes} is
    named.}
  \item{runner_up}{the smallest distance of any other barcode, capped at
    the metric's start value (4294967295, or L + 1 for \code{"seqlev"});
    only with \code{runner_up = TRUE}, like \code{tied}.}
  \item{tied}{whether another barcode is just as near
    (\code{runner_up == distance}); the difference
    \code{runner_up - distance} tells how clear the assignment is.}
  The columns \code{barcode} and \code{distance} are those of the native
  \code{demultiplex}, except for the \code{NA}s of \code{max_distance} and
  \code{ambiguous}.
}
\examples{
barcodes <- c(s1 = "ACGTAC", s2 = "TTGCAA", s3 = "GATCGA")
reads <- c("ACGTAC", "ACGTTC", "TTGCA", "GATCGATT", "CCCCCC")
demultiplex(reads, barcodes, "seqlev")
demultiplex(reads, barcodes, "levenshtein", max_distance = 1, threads = 2)
demultiplex(c(r1 = "acgtac", r2 = "ACGTCC"), barcodes, "hamming",
            ambiguous = "undetermined")
# Several lengths: the longer barcode wins at equal distance.
inline <- c(short = "ACGT", long = "ACGTTAGC", other = "GGATCCAT")
demultiplex(c("ACGTCAGCTT", "ACGTTAGCCAGC"), inline, "seqlev")
}
