\name{barcode_index}
\alias{barcode_index}
\alias{print.korvanix_barcode_index}
\title{A barcode set's demultiplexer, built once}
\description{
  Builds the demultiplexer of a barcode set under one metric and distance
  cap, for \code{\link{demultiplex}} and \code{\link{demultiplex_fastq}} to
  use in place of \code{barcodes}: a pipeline that assigns many batches of
  reads against one whitelist pays the build once.
}
\usage{
barcode_index(barcodes, metric, cost_sub = 1, cost_indel = 1, max_distance)
\method{print}{korvanix_barcode_index}(x, ...)
}
\arguments{
  \item{barcodes}{the barcodes, checked as in \code{demultiplex} (at least
    two of one length, none empty, none twice, each name once; lower case
    reads as upper case); when named, the names are the samples.}
  \item{metric, cost_sub, cost_indel}{the metric, as in
    \code{\link{distances}}.}
  \item{max_distance}{the largest distance at which a read is assigned,
    required (\code{Inf} for no limit, which gives the plain scan).}
  \item{x}{a barcode index.}
  \item{...}{ignored.}
}
\details{
  With a finite \code{max_distance} the search looks no further than the
  cap, which for large sets is far less work than measuring every barcode;
  the results are exactly those of the plain search with the cap applied
  (see \code{demultiplex} for what a read beyond the cap shows).

  Given as \code{barcodes}, the index supplies the barcodes, the metric,
  its costs and \code{max_distance}: leave those arguments out, or give the
  values the index was built with; any other value is an error naming the
  argument. The other arguments (\code{threads}, \code{runner_up},
  \code{ambiguous}, and those of the FASTQ run) are given as usual. An index
  serves any number of calls, on any number of threads, one after the other
  or at once.

  The index holds its demultiplexer through an external pointer, which
  does not survive \code{saveRDS}/\code{readRDS}, a saved workspace, or the
  trip to a worker of another process (a \code{future} plan's
  \code{multisession} or \code{cluster} workers). Such a copy keeps its
  barcodes and settings and is rebuilt from them on its first use, once for
  that process (\code{print} says when it is not built yet); the results
  are the same. Forked workers share the parent's index as it is.

  \code{print} shows the number of barcodes, their length, the metric, its
  costs and the cap, and the memory the build took: the growth of the
  process's heap over the build, or, where that cannot be read, an
  estimate (the demultiplexer's copy of the barcodes), marked as such.
}
\value{
  An object of class \code{"korvanix_barcode_index"}: a list with the
  elements \code{barcodes} (upper case, with their names), \code{metric}
  (the name), \code{cost_sub}, \code{cost_indel}, \code{max_distance},
  \code{length} (of the barcodes) and \code{state}, an environment that
  holds the native handle and the bytes of the build.
}
\seealso{\code{\link{demultiplex}}, \code{\link{demultiplex_fastq}}}
\examples{
barcodes <- c(s1 = "ACGTAC", s2 = "TTGCAA", s3 = "GATCGA")
index <- barcode_index(barcodes, "hamming", max_distance = 1)
index
demultiplex(c("ACGTAC", "ACGTTC", "CCCCCC"), index)
demultiplex(c("TTGCAT", "GATCGA"), index, threads = 2)

# A FASTQ run takes the index as its barcodes.
fq <- file.path(tempdir(), "reads.fastq")
writeLines(c("@r1", "ACGTACGTTTTT", "+", "IIIIIIIIIIII",
             "@r2", "TTGCAAGGGGGG", "+", "IIIIIIIIIIII"), fq)
demultiplex_fastq(fq, index, file.path(tempdir(), "by_sample"))
}
