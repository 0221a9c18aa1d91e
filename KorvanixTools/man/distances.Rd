\name{distances}
\alias{distances}
\alias{distance_matrix}
\title{Distances between barcodes}
\description{
  Elementwise distances of two vectors of texts, and the matrix of all
  pairs.
}
\usage{
distances(a, b, metric, cost_sub = 1, cost_indel = 1)
distance_matrix(a, b = a, metric, cost_sub = 1, cost_indel = 1)
}
\arguments{
  \item{a, b}{character vectors (or Biostrings \code{DNAStringSet}s) without
    \code{NA}.}
  \item{metric}{a metric name (\code{"hamming"}, \code{"levenshtein"},
    \code{"seqlev"}, \code{"phaseshift"}) or a \code{\link{korvanix_metric}}
    object.}
  \item{cost_sub, cost_indel}{the costs, whole numbers from 0 to 4294967295
    (see \code{\link{korvanix_metric}}).}
}
\details{
  \code{distances} recycles the shorter vector to the length of the longer
  one; when either is empty the result is empty. Element \code{i} is the
  distance of \code{a[i]} (measured first) to \code{b[i]}, exactly as
  \code{Korvanix::distance} gives it. \code{"hamming"} and
  \code{"phaseshift"} need texts of equal length, and a pair of other
  lengths is an error.

  \code{distance_matrix} has \code{a} along its rows and \code{b} along its
  columns, with the names of \code{a} and \code{b} as dimnames.

  See \link{KorvanixTools-package} for what the packed sequences hold: texts
  beyond it give a warning.
}
\value{
  A double vector, or a double matrix of \code{length(a)} rows and
  \code{length(b)} columns.
}
\examples{
distances(c("ACGT", "AGGT", "TTTT"), "ACGA", "hamming")
distances("ACGTTT", "ACGT", "seqlev")
distance_matrix(c(x = "ACGTAC", y = "ACGAC"), c(p = "ACGTAA"), "levenshtein")
}
