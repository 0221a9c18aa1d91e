\name{korvanix_metric}
\alias{korvanix_metric}
\alias{print.korvanix_metric}
\alias{format.korvanix_metric}
\alias{memo_size}
\title{Metric objects}
\description{
  A native metric, made once and used by any number of calls; with
  \code{cache = TRUE} it remembers every distance it has measured.
}
\usage{
korvanix_metric(metric, cost_sub = 1, cost_indel = 1, cache = FALSE)
memo_size(metric)
\method{print}{korvanix_metric}(x, ...)
\method{format}{korvanix_metric}(x, ...)
}
\arguments{
  \item{metric}{for \code{korvanix_metric}, one of \code{"hamming"},
    \code{"levenshtein"}, \code{"seqlev"} and \code{"phaseshift"}; for
    \code{memo_size}, a cached metric object.}
  \item{cost_sub}{the cost of a substitution (a mismatch), a whole number
    from 0 to 4294967295.}
  \item{cost_indel}{the cost of an insertion, a deletion or a shift; not
    used by \code{"hamming"}.}
  \item{cache}{whether to memoise the metric.}
  \item{x}{a metric object.}
  \item{...}{ignored.}
}
\details{
  Every function of the package takes such an object as \code{metric} in
  place of a name; it is then used as it is, and \code{cost_sub} and
  \code{cost_indel}, when given, must agree with its own.

  A cached metric keeps a memo of every ordered pair of sequences it has
  measured (equal sequences need no entry). The memo lives as long as the
  object and only grows: each entry costs about 96 bytes (a tree node that
  holds the two packed sequences and the distance, with the allocator's
  header; measured as the growth of the process's memory over a million
  entries), so ten million distinct pairs take about 1 GB. \code{print} shows the number of
  entries and that estimate; \code{memo_size} gives the number. The memo
  serves the distances and the set questions; \code{demultiplex} with a
  cached metric measures with the metric it wraps and leaves the memo
  alone. One cached metric serves one call at a time.

  The object holds its native metric through an external pointer: it does
  not survive \code{saveRDS}/\code{readRDS} or a saved workspace, and a
  reloaded object raises an error when used.
}
\value{
  \code{korvanix_metric}: an object of class \code{"korvanix_metric"}, a
  list with the elements \code{metric}, \code{cost_sub},
  \code{cost_indel}, \code{cache} and the native \code{handle}.
  \code{memo_size}: the number of memo entries, a double.
}
\examples{
m <- korvanix_metric("seqlev", cost_sub = 2, cache = TRUE)
m
d <- distance_matrix(c("ACGTAC", "TTGCAA", "GATCGA"), metric = m)
m  # six entries: every ordered pair of distinct barcodes
memo_size(m)
}
