\name{check_decoding}
\alias{check_decoding}
\title{Decoding certificate of a barcode set}
\description{
  Makes every read within \code{errors} edits of each barcode, demultiplexes
  it as \code{\link{demultiplex}} would, and reports the reads that do not
  come back to their own barcode alone. The answer is exact: the set
  decodes at \code{errors} errors exactly when the attribute
  \code{decodes} is \code{TRUE}.
}
\usage{
check_decoding(barcodes, metric, errors = 1, cost_sub = 1, cost_indel = 1,
               context = NULL, threads = 1, progress = interactive())
}
\arguments{
  \item{barcodes}{the set, at least two barcodes of one length (a character
    vector or \code{DNAStringSet}); names are kept as row names.}
  \item{metric, cost_sub, cost_indel}{the metric, as in
    \code{\link{distances}}.}
  \item{errors}{the number of edits k, a whole number from 0 to 4.}
  \item{context}{\code{NULL}, or (for \code{"seqlev"} only) the constant
    sequence that follows the barcode in every read.}
  \item{threads}{the number of threads that demultiplex, 1 to 1024; the
    result is the same for any number.}
  \item{progress}{whether to show a progress bar (\pkg{cli}).}
}
\details{
  \strong{The reads.} The edits are those the metric knows: substitutions
  for \code{"hamming"}; substitutions, insertions and deletions for
  \code{"levenshtein"} and \code{"seqlev"}; for \code{"phaseshift"},
  substitutions and shifts, a shift sliding the read by one base while it
  keeps the barcode's length (a base put in front, the last one falling
  off; or the first base dropped and any base coming in at the end). Every
  text that up to k such edits make from a barcode (over A, C, G, T) is one
  read, counted once per barcode. Under \code{"levenshtein"},
  \code{"hamming"} and \code{"phaseshift"} the read is that text itself.

  \strong{Following bases (Sequence-Levenshtein).} A real read goes on
  after the barcode, and the bases that follow can bring another barcode
  closer. Every read is therefore cut or continued to a window of
  \eqn{W = L + \lfloor U / c_i \rfloor}{W = L + floor(U / c_i)} bases, where
  L is the barcode length, \eqn{c_i}{c_i} the indel cost and
  \eqn{U = k \max(c_i, \min(c_s, 2 c_i))}{U = k max(c_i, min(c_s, 2 c_i))}
  the most that k edits can cost (a substitution is never charged more than
  a deletion and an insertion): with unit costs \eqn{W = L + k}, so a
  barcode that lost k bases to deletions is followed by every continuation
  of 2k bases, one that gained k by none. With \code{context}, the
  continuation is the context (as much of it as fits), followed by every
  continuation of the bases the window still needs.

  Why W bases are enough: let D be the distance of the full read to its own
  barcode; D is at most what its edits cost, so \eqn{D \le U}{D <= U}. The
  outcome (nearest barcode, earliest among equals; tie or not) depends only
  on which barcodes are within D and at what distance. A barcode's distance
  to a long read is the cheapest alignment of the whole barcode to a
  beginning of the read; one that costs at most U reads at most
  \eqn{L + U / c_i}{L + U / c_i}, so at most W, bases of the read, since
  every read base beyond L costs an insertion. On the read cut to W bases the same
  alignments exist, and the only new ones (the cut read used up against
  fewer than L barcode bases) insert at least \eqn{W - L + 1}{W - L + 1}
  read bases and cost more than U. So every barcode's distance is the same
  on the cut read and on any continuation of it where either is at most U,
  and above U on both otherwise; as \eqn{D \le U}{D <= U}, the outcome is
  the same, and later bases cannot matter. (With \code{cost_indel} 0 every
  barcode is at distance 0 from every read, and any window gives the same
  ties; W is then L + k.)

  Why fewer are not enough: with \code{c("GGAGA", "ACGCT", "TTTAA")} at
  k = 2, GGAGA that lost its last two bases followed by CGCT is the read
  GGACGCT, at distance 2 from GGAGA and from ACGCT: a tie. Continued by only
  k = 2 bases (GGACG), it is at distance 1 from GGAGA alone (its end reads
  as the barcode cut short), and the failure goes unseen. On small random
  sets, continuations of 2k and 2k + 1 bases always gave the same failures;
  at k = 1, continuations of k bases did too, but not at k = 2.

  \strong{The decision.} Each read is demultiplexed by the metric's own
  demultiplexer, as \code{\link{demultiplex}} does: the nearest barcode,
  the earliest among equals. A read is \emph{decoded elsewhere} when its
  nearest barcode is another one (or, under \code{"seqlev"} with
  \code{cost_indel} above 1, none); it is \emph{tied} when another barcode
  is as near as the one it went to, whichever that is. A tied read that went
  to another barcode counts in both columns.

  The reads of 8 barcodes at a time are made in R's thread and then
  demultiplexed on \code{threads} threads; between chunks the progress bar
  moves, and Ctrl-C stops the check cleanly (inside a chunk too). The number
  of reads grows about as \eqn{(4L)^k}{(4L)^k}, times \eqn{4^{2k}}{4^(2k)}
  continuations under \code{"seqlev"}; \code{bench/certificate.md} has
  timings. Costs so large that a distance could pass \eqn{2^{32}}{2^32}
  are an error, as the sums would wrap around and the reasoning above would
  not hold.
}
\value{
  A data frame with one row per barcode: \code{barcode},
  \code{reads_checked} (distinct reads), \code{decoded_elsewhere} and
  \code{tied} (numbers of reads). Attributes: \code{decodes}, \code{TRUE}
  when no read of any barcode is decoded elsewhere or tied;
  \code{failures}, a data frame of the first 1000 failing reads (in barcode
  order, each barcode's reads in byte order) with \code{read},
  \code{barcode} (its own), \code{decoded_to} (\code{NA} for none) and
  \code{distance} (to \code{decoded_to}); \code{pairs}, a data frame of
  the failing pairs of barcode positions, \code{first} < \code{second},
  each pair once (a read that goes to another barcode pairs the two; a tied
  read kept by its own barcode pairs it with the earliest other barcode at
  that distance; a read no barcode takes pairs its barcode with itself);
  \code{errors}; and \code{window}, W under \code{"seqlev"}, otherwise
  \code{NA}.
}
\seealso{\code{\link{correctable_errors}} for what the smallest distance
  alone guarantees; \code{\link{design_barcodes}(certify = )}.}
\examples{
check_decoding(c("ACGTAC", "ACGTTT", "TTGCAA"), "hamming", errors = 1)
report <- check_decoding(c("GGAGA", "ACGCT", "TTTAA"), "seqlev", errors = 2)
attr(report, "decodes")
head(attr(report, "failures"))
}
