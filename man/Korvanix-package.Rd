\name{Korvanix-package}
\alias{Korvanix-package}
\alias{Korvanix}
\docType{package}
\title{Distances, Set Design and Demultiplexing for DNA Barcodes}
\description{
  Korvanix measures distances between DNA barcodes, the short sequences
  that tag the samples pooled in one sequencing run. Four metrics are
  offered, each weighted by a substitution cost and an insertion/deletion
  cost: Hamming, Levenshtein, Sequence-Levenshtein and phaseshift.
}
\details{
  From R, \code{\link{distance}} computes the distance of two sequences
  under a metric chosen by name.

  The rest is a C++ class interface for compiled code (see
  \code{\link{LdFlags}}): the packed sequence type \code{Sequence} with its
  design predicates (GC content between 40 and 60 per cent, homopolymer
  triplets, self-complementarity); the metric classes with the questions of
  barcode-set design (the smallest distance between a candidate and a set,
  the smallest distance within a set, whether a candidate keeps a required
  distance from every member); demultiplexing of reads to their nearest
  barcodes into an R data frame; and \code{CacheDistance}, which memoises
  any metric.

  Sequences are packed three bits per base into one 64-bit word and hold at
  most 21 bases; distances and costs are unsigned 32-bit integers whose sums
  wrap around modulo \eqn{2^{32}}{2^32}.
}
\seealso{
  \code{\link{distance}}, \code{\link{LdFlags}}, \code{\link{CxxFlags}},
  \code{\link{inlineCxxPlugin}}
}
\examples{
distance("ACGT", "AGGT", "hamming")
}
\keyword{package}
