\name{distance}
\alias{distance}
\title{Distance between two DNA barcodes}
\description{
  Computes the distance between two DNA sequences under a metric chosen by
  name, weighted by a substitution cost and an insertion/deletion cost.
}
\usage{
distance(sequence1, sequence2, metric, cost_sub = 1, cost_indel = 1)
}
\arguments{
  \item{sequence1, sequence2}{the two sequences, each a character vector of
    length one. Letters are read case-sensitively from the alphabet
    \code{A}, \code{G}, \code{C}, \code{T}, \code{N} (a misread base) and
    \code{X}. A text holding any other character (lower-case letters,
    \code{U}, digits, blanks) is not rejected: it counts as that many
    \code{A}. A missing value arrives as the text \code{"NA"}. Sequences hold
    at most 21 bases; from the 22nd base on the codes are not kept.}
  \item{metric}{the name of the metric, a character vector of length one,
    matched exactly (case-sensitive, nothing trimmed):
    \describe{
      \item{\code{"hamming"}}{\code{cost_sub} for every position, up to the
        shorter length, at which the two sequences differ; a difference in
        length costs nothing and \code{cost_indel} is not used.}
      \item{\code{"levenshtein"}}{the cheapest chain of substitutions
        (\code{cost_sub} each), insertions and deletions (\code{cost_indel}
        each) that turns one sequence into the other.}
      \item{\code{"seqlev"}}{the Sequence-Levenshtein distance: an edit
        distance in which whatever runs past the end of a sequence costs
        nothing, as when a barcode is read on into the rest of the read.}
      \item{\code{"phaseshift"}}{the mismatches (\code{cost_sub} each) left
        after the first sequence is slid against the second by putting bases
        in front of it or dropping its first bases (\code{cost_indel} per
        base); both sequences must have the same length.}
    }}
  \item{cost_sub}{the cost of a substitution or mismatch.}
  \item{cost_indel}{the cost of an insertion, a deletion or a shift by one
    base.}
}
\details{
  The arguments are passed unchanged to the package's compiled routine,
  which converts them from the last to the first: \code{cost_indel},
  \code{cost_sub}, \code{metric}, \code{sequence2}, \code{sequence1}. When
  several arguments are wrong, the error therefore concerns the last of
  them.

  \strong{Costs.} Each cost must have length one; a logical, integer,
  double, complex or raw value is coerced to double by R's usual rules (so
  \code{TRUE} counts as 1 and a complex value by its real part). The double
  becomes an unsigned 32-bit cost by this rule:
  \itemize{
    \item it is truncated toward zero (\code{2.9} gives 2, \code{-2.9} gives
      -2);
    \item the whole number is reduced modulo \eqn{2^{32}}{2^32} into 0 to
      4294967295, as an integer is reduced to an unsigned one: \code{-1}
      gives 4294967295, \code{2^32} gives 0, \code{2^32 + 5} gives 5,
      \code{1e20} gives 1661992960;
    \item \code{NA}, \code{NaN}, \code{Inf} and \code{-Inf} give 0.
  }
  Such costs are never rejected.

  \strong{Arithmetic.} Distances are unsigned 32-bit integers: sums wrap
  around modulo \eqn{2^{32}}{2^32} (with \code{cost_sub = 2^31} two
  mismatches cost 0). Every value from 0 to 4294967295 is returned
  unchanged as a double.
}
\value{
  A numeric vector of length one: the distance.
}
\section{Errors}{
  Errors are R error conditions of class \code{c(cls, "C++Error", "error",
  "condition")}, where \code{cls} is \code{"Rcpp::not_compatible"} for a
  failed conversion and \code{"Rcpp::exception"} otherwise; the condition
  holds the elements \code{message}, \code{call} and \code{cppstack}. The
  messages are:
  \describe{
    \item{\code{Expecting a single string value: [type=<type>; extent=<length>].}}{
      \code{sequence1}, \code{sequence2} or \code{metric} is not a single
      string.}
    \item{\code{Expecting a single value: [extent=<length>].}}{
      \code{cost_sub} or \code{cost_indel} does not have length one.}
    \item{\code{Not compatible with requested type: [type=<type>; target=double].}}{
      \code{cost_sub} or \code{cost_indel} cannot be coerced to double.}
    \item{\code{Unrecognized distance metric given.}}{
      \code{metric} is none of the four names.}
  }
}
\seealso{
  \code{\link{LdFlags}} for using the C++ class interface (sequences,
  barcode-set design, demultiplexing, memoised metrics) from compiled code.
}
\examples{
distance("ACGT", "AGGT", "hamming")                 # 1
distance("ACGT", "AGGT", "hamming", cost_sub = 3)   # 3
distance("ACGT", "AC", "hamming")                   # 0: only two positions compared
distance("ACGT", "ACGA", "hamming", cost_sub = -1)  # 4294967295
distance("ACGT", "AGGT", "hamming", cost_sub = 2.9) # 2
try(distance("ACGT", "AGGT", "Hamming"))            # unrecognised name
}
\keyword{manip}
