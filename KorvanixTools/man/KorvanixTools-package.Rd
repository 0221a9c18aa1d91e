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
    \item \code{\link{demultiplex}}: reads to their nearest barcodes, on one
      or several threads.
  }
}
\section{Metrics and texts}{
  The metrics are \code{"hamming"}, \code{"levenshtein"}, \code{"seqlev"}
  (Sequence-Levenshtein: what runs past the end of a barcode costs nothing)
  and \code{"phaseshift"}. Costs are whole numbers from 0 to 4294967295;
  distances are unsigned 32-bit values whose sums wrap around modulo
  \eqn{2^{32}}, exactly as in the native library.

  Distances and the set questions measure packed sequences, which hold 21
  letters from \code{A}, \code{C}, \code{G}, \code{T}, \code{N} and
  \code{X}: letters from position 22 on are measured as \code{A}, and a text
  with any other letter (lower case included) as all \code{A}'s. Such texts
  are measured as the native library measures them, with one warning per
  call that names the argument and its first such element.
  \code{demultiplex} with \code{"hamming"}, \code{"levenshtein"} and
  \code{"seqlev"} compares the texts' bytes and takes any text.
}
\seealso{
  \code{vignette("KorvanixTools")}; \code{\link[Korvanix]{distance}} and
  \code{\link[Korvanix]{LdFlags}} in \pkg{Korvanix}.
}
\keyword{package}
