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
  \item{barcodes}{at least two barcodes of one length, likewise, none
    empty and none twice; when named (every one, each name once), the
    names are the samples. Or a \code{\link{barcode_index}}, which then
    gives the barcodes, \code{metric}, its costs and \code{max_distance}
    (leave them out, or give the index's own values).}
  \item{metric, cost_sub, cost_indel}{the metric, as in
    \code{\link{distances}}.}
  \item{max_distance}{reads farther than this from their nearest barcode
    get \code{NA} as barcode (and sample), and every distance beyond it
    reads \code{NA} (see Details). A finite cap lets the search stop
    there, which for large barcode sets is far faster.}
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

  A finite \code{max_distance} is a cap on what is searched, and the
  result shows nothing beyond it: \code{distance} and \code{runner_up} are
  \code{NA} wherever they exceed \code{max_distance}, meaning "more than
  \code{max_distance}", and such a read is never \code{tied}. Within the
  cap every value is exact, so the frame is the plain search's with that
  rule applied, whether an index or a scan found it.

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
  \item{distance}{its distance, a double; \code{NA} beyond
    \code{max_distance}.}
  \item{sample}{the name of that barcode; only when \code{barcodes} is
    named.}
  \item{runner_up}{the smallest distance of any other barcode, capped at
    the metric's start value (4294967295, or L + 1 for \code{"seqlev"});
    \code{NA} beyond \code{max_distance}; only with \code{runner_up =
    TRUE}, like \code{tied}.}
  \item{tied}{whether another barcode is just as near
    (\code{runner_up == distance}, both within \code{max_distance}); the difference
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
# Built once, used for every batch:
index <- barcode_index(barcodes, "levenshtein", max_distance = 1)
demultiplex(reads, index)
}
