\name{balance_report}
\alias{balance_report}
\alias{print.korvanix_balance_report}
\alias{format.korvanix_balance_report}
\alias{plot.korvanix_balance_report}
\title{Base shares per position of a barcode set's prefixes}
\description{
  For each prefix size asked for, the share of each base at each position of
  the first that many barcodes, as a pooled index set shows them to the
  instrument: whether every base, and for two-colour chemistry both
  channels, appear at every position.
}
\usage{
balance_report(barcodes, sizes = NULL)
\method{print}{korvanix_balance_report}(x, ...)
\method{plot}{korvanix_balance_report}(x, ...)
}
\arguments{
  \item{barcodes}{a barcode set (texts of one length, or a Biostrings
    \code{DNAStringSet}), in the order the lab takes them.}
  \item{sizes}{the prefix sizes, whole numbers from 1 to the number of
    barcodes; \code{NULL} for the sizes a lab pools that the set reaches (8,
    12, 16, 24, 48, 96, then every multiple of 96) and the whole set.}
  \item{x}{a report.}
  \item{...}{for \code{plot}, passed on to \code{\link[graphics]{barplot}}.}
}
\value{
  A data frame of class \code{korvanix_balance_report}, one row per size and
  position: \code{size}, \code{position}, the shares \code{A}, \code{C},
  \code{G}, \code{T} (other letters count in none), \code{spread} (the largest
  share minus the smallest), \code{red} (some barcode holds \code{A} or
  \code{C} there) and \code{green} (some holds \code{A} or \code{T}).
  \code{print} shows each size as a table of percentages with its widest
  spread and the positions dark in a channel; \code{plot} draws one panel
  per size, the shares stacked per position, with a dotted line at an even
  25 per cent.
}
\seealso{\code{\link{design_barcodes}(balance = )}}
\examples{
set <- design_barcodes(24, 8, 3, balance = TRUE, seed = 1)
report <- balance_report(set, sizes = c(8, 12, 24))
report
plot(report)
balance_report(design_barcodes(24, 8, 3, order = "lexicographic"), sizes = 8)
}
