\name{KorvanixTools-package}
\alias{KorvanixTools-package}
\alias{KorvanixTools}
\docType{package}
\title{Barcode design, set distances and demultiplexing from R}
\description{
  \pkg{KorvanixTools} brings the C++ class interface of \pkg{Korvanix} to R.
  Every function takes the same arguments in the same order: the texts
  first, then \code{metric} (a name or a \code{\link{korvanix_metric}}
  object), \code{cost_sub} and \code{cost_indel}, then what is particular to
  the function.
  \itemize{
    \item \code{\link{korvanix_metric}}: a metric object, optionally
      memoised.
    \item \code{\link{distances}}, \code{\link{distance_matrix}}: elementwise
      and all-pairs distances.
    \item \code{\link{set_distance}}, \code{\link{min_pairwise_distance}},
      \code{\link{is_insertable}}: the barcode-set questions.
    \item \code{\link{barcode_checks}}: GC content, triplets and
      self-complementarity.
    \item \code{\link{design_barcodes}}: greedy design of a barcode set.
    \item \code{\link{balance_report}}: the base shares per position of a set's prefixes.
    \item \code{\link{demultiplex}}: reads to their nearest barcodes, on one
      or several threads.
    \item \code{\link{demultiplex_fastq}}: FASTQ files into one FASTQ file
      per sample.
  }
}
\section{Metrics and texts}{
  The metrics are \code{"hamming"}, \code{"levenshtein"}, \code{"seqlev"}
  (Sequence-Levenshtein: what runs past the end of a barcode costs nothing)
  and \code{"phaseshift"}. Costs are whole numbers from 0 to 4294967295;
  distances are unsigned 32-bit values whose sums wrap around modulo
  \eqn{2^{32}}, exactly as in the native library.

}
\section{Letters and lengths}{
  Every function reads a lower-case letter as its upper-case one, as
  Biostrings does (\code{"acgt"} is \code{"ACGT"}, in reads, barcodes,
  FASTQ reads, design candidates and sets alike); every other letter is
  compared as itself, so \code{U} is not \code{T} and \code{N} matches only
  \code{N}. A FASTQ read is uppercased only in its barcode window and is
  written as it was read.

  A result is exact or an error, never an approximation:
  \itemize{
    \item \code{"hamming"}, \code{"levenshtein"} and \code{"seqlev"}
      measure texts of any length and any letters in \code{distances},
      \code{distance_matrix}, \code{demultiplex} and
      \code{demultiplex_fastq}. Texts of up to 21 letters from
      \code{ACGTNX} go through the library's packed sequences (which a
      cached metric memoises); any other text through its byte-wise
      demultiplexers, which compare the letters themselves.
    \item \code{"phaseshift"}, the set questions
      (\code{\link{set_distance}}, \code{\link{min_pairwise_distance}},
      \code{\link{is_insertable}}), \code{\link{barcode_checks}} and
      \code{\link{design_barcodes}} exist on packed sequences only, which
      hold 21 letters from \code{ACGTNX}. A longer text, or one with another
      letter, is an error that names the argument and its first such
      element.
  }
}
\section{Barcode sets, distance caps and ties}{
  \code{demultiplex} and \code{demultiplex_fastq} check their barcodes
  alike, with the same messages: at least two, none empty, all of one
  length, none twice (after upper-casing) and, when named, every name given
  once. \code{design_barcodes} checks its \code{start} the same way.
  Both take \code{max_distance} and \code{ambiguous}, with defaults that
  differ on purpose: \code{demultiplex} keeps every assignment
  (\code{max_distance = Inf}, \code{ambiguous = "first"}) and reports the
  distance, runner-up and tie of each read for the caller to filter;
  \code{demultiplex_fastq} writes files that the next tool trusts, so it
  is conservative (\code{max_distance = 1}, \code{ambiguous =
  "undetermined"}). \code{metric} has no default except in
  \code{design_barcodes} and \code{demultiplex_fastq}, where
  \code{"seqlev"} is long-standing.
}
\seealso{
  \code{vignette("KorvanixTools")}; \code{\link[Korvanix]{distance}} and
  \code{\link[Korvanix]{LdFlags}} in \pkg{Korvanix}.
}
\keyword{package}
