\name{closest_pairs}
\alias{closest_pairs}
\alias{correctable_errors}
\title{The closest pairs of a set, and the errors its distance guarantees}
\description{
  \code{closest_pairs} lists the \code{n} closest pairs of members;
  \code{correctable_errors} says how many errors the set's smallest
  distance guarantees to detect and to correct.
}
\usage{
closest_pairs(set, metric, n = 10, cost_sub = 1, cost_indel = 1)
correctable_errors(set, metric, ...)
}
\arguments{
  \item{set}{the members, at least two (a character vector or
    \code{DNAStringSet}).}
  \item{metric, cost_sub, cost_indel}{the metric, as in
    \code{\link{distances}}; \code{correctable_errors} takes a name or an
    object with unit costs.}
  \item{n}{the most pairs to list, a whole number.}
  \item{...}{passed to \code{\link{min_pairwise_distance}} (\code{seq_length}).}
}
\details{
  \code{closest_pairs} measures every pair (i, j), i < j, member i first as
  the set questions do, and orders them by distance, then by i, then by j.
  It holds all distances at once (8 bytes per pair).

  \code{correctable_errors} takes the smallest distance d of the set with
  unit costs: up to d - 1 errors never turn one barcode into another
  (detected), and up to \eqn{\lfloor (d - 1) / 2 \rfloor}{floor((d - 1) / 2)}
  leave a read nearer its own barcode than any other (corrected). Under
  \code{"seqlev"} that reasoning covers the barcode alone: in a read the
  barcode is followed by more bases, which can bring another barcode as near
  (a barcode that lost bases to deletions is completed by the bases after
  it), so a set may fail to decode reads with fewer errors than this says.
  \code{\link{check_decoding}} answers exactly.
}
\value{
  \code{closest_pairs}: a data frame with \code{a}, \code{b} (the members)
  and \code{distance}, plus \code{a_name} and \code{b_name} when the set is
  named; at most \code{n} rows. \code{correctable_errors}: an integer vector
  \code{c(detected = , corrected = )}.
}
\examples{
set <- c(s1 = "ACGTAC", s2 = "ACGTTT", s3 = "TTGCAA", s4 = "GATCGA")
closest_pairs(set, "hamming", n = 3)
correctable_errors(set, "hamming")
}
