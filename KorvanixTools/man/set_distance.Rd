\name{set_distance}
\alias{set_distance}
\alias{min_pairwise_distance}
\alias{is_insertable}
\title{Questions about a barcode set}
\description{
  The distance of each candidate to its nearest member, the smallest
  distance between two members, and whether a candidate keeps a required
  distance from every member.
}
\usage{
set_distance(set, candidates, metric, cost_sub = 1, cost_indel = 1,
             seq_length = NULL)
min_pairwise_distance(set, metric, cost_sub = 1, cost_indel = 1,
                      seq_length = NULL)
is_insertable(set, candidates, required, metric, cost_sub = 1,
              cost_indel = 1, seq_length = NULL)
}
\arguments{
  \item{set}{the members, a character vector (or \code{DNAStringSet})
    without \code{NA}: at least one for \code{set_distance}, at least two
    for \code{min_pairwise_distance}, any number for \code{is_insertable}.}
  \item{candidates}{the texts to ask about.}
  \item{required}{the required distance, a whole number from 0 to
    4294967295.}
  \item{metric, cost_sub, cost_indel}{the metric, as in
    \code{\link{distances}}.}
  \item{seq_length}{the number of leading letters of every member that
    \code{"levenshtein"} and \code{"seqlev"} compare. \code{NULL}, the
    default, takes the members' own length (they must then share one);
    the other metrics and cached metrics measure whole members and ignore
    it.}
}
\details{
  Members are measured first and candidates second, in the order of
  \code{set}, exactly as the native set operations do. \code{"hamming"} and
  \code{"phaseshift"} need members and candidates of one length.

  The set operations exist on packed sequences: members and candidates
  must have at most 21 letters from \code{ACGTNX} (lower case reads as upper
  case); any other text is an error naming it (see
  \link{KorvanixTools-package}). A set may hold a barcode twice: its
  \code{min_pairwise_distance} is then 0.
}
\value{
  \code{set_distance}: a double vector, one element per candidate (named
  like \code{candidates}). \code{min_pairwise_distance}: one double.
  \code{is_insertable}: a logical vector, \code{TRUE} where every member is
  at least \code{required} away (always for an empty set).
}
\examples{
set <- c("ACGTAC", "TTGCAA", "GATCGA")
set_distance(set, c("ACGTAA", "CCCCCC"), "seqlev")
min_pairwise_distance(set, "levenshtein")
is_insertable(set, c("ACGTAA", "CCCCCC"), 3, "seqlev")
}
