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
  one, with a warning when the longer length is not a multiple of the
  shorter; when either is empty the result is empty. Element \code{i} is the
  distance of \code{a[i]} (measured first) to \code{b[i]}, exactly as
  \code{Korvanix::distance} gives it. \code{"hamming"} and
  \code{"phaseshift"} need texts of equal length, and a pair of other
  lengths is an error.

  \code{distance_matrix} has \code{a} along its rows and \code{b} along its
  columns, with the names of \code{a} and \code{b} as dimnames. A metric
  name (or object) given as the second argument, as in
  \code{distance_matrix(x, "hamming")}, is an error that says so: name it,
  \code{distance_matrix(x, metric = "hamming")}.

  Lower-case letters read as upper-case. \code{"hamming"},
  \code{"levenshtein"} and \code{"seqlev"} are exact at any length and for
  any letters; \code{"phaseshift"} takes texts of up to 21 letters from
  \code{ACGTNX} and any other is an error (see
  \link{KorvanixTools-package}).
}
\value{
  A double vector, or a double matrix of \code{length(a)} rows and
  \code{length(b)} columns.
}
\examples{
distances(c("ACGT", "AGGT", "TTTT"), "ACGA", "hamming")
distances("ACGTTT", "acgt", "seqlev")
distances(strrep("A", 30), paste0(strrep("A", 29), "C"), "levenshtein")
distance_matrix(c(x = "ACGTAC", y = "ACGAC"), c(p = "ACGTAA"), "levenshtein")
}
