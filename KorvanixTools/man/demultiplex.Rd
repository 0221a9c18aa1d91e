\name{demultiplex}
\alias{demultiplex}
\title{Reads to their nearest barcodes}
\description{
  Assigns every read to its nearest barcode, with what a user needs to
  judge the assignment: the distance, the sample, and how near the next
  barcode came.
}
\usage{
demultiplex(reads, barcodes, metric, cost_sub = 1, cost_indel = 1,
            max_distance = Inf, threads = 1, runner_up = TRUE,
            ambiguous = c("first", "undetermined"), barcode_search = NULL,
            flanks = c(left = "", right = ""), flank_max_distance = NULL,
            strand = c("forward", "both"), trim = FALSE, quality = NULL,
            min_confidence = 0.95, indel_rate = 0.001)
}
\arguments{
  \item{reads}{a character vector (or Biostrings \code{DNAStringSet})
    without \code{NA}; when named, the names become the column
    \code{read}.}
  \item{barcodes}{at least two barcodes, likewise, none empty and none
    twice; of one length under \code{"hamming"} and \code{"phaseshift"},
    of any lengths under \code{"levenshtein"} and \code{"seqlev"} (see
    \sQuote{Barcodes of several lengths}); when named (every one, each
    name once), the names are the samples. Or a
    \code{\link{barcode_index}} (of one length), which then gives the
    barcodes, \code{metric}, its costs and \code{max_distance} (leave them
    out, or give the index's own values).}
  \item{metric, cost_sub, cost_indel}{the metric, as in
    \code{\link{distances}}.}
  \item{max_distance}{reads farther than this from their nearest barcode
    get \code{NA} as barcode (and sample), and every distance beyond it
    reads \code{NA} (see Details). A finite cap lets the search stop
    there, which for large barcode sets is far faster.}
  \item{threads}{the number of threads to assign the reads on. The result
    does not depend on it.}
  \item{runner_up}{whether to search for each read's runner-up (the
    columns \code{runner_up} and \code{tied}). \code{FALSE} gives the same
    barcodes and distances without those columns, and saves the wider
    search the runner-up takes: about a quarter of the time for
    \code{"phaseshift"}, and for large barcode sets, whose index prunes far
    less when it must find the runner-up too.}
  \item{ambiguous}{what becomes of a read whose nearest barcodes tie:
    \code{"first"}, the default, gives it the earliest of them (and reports
    the tie in \code{tied}); \code{"undetermined"} gives it \code{NA} as
    barcode and sample. \code{demultiplex_fastq} takes the same argument
    with the default \code{"undetermined"}, since its outputs are files
    that the next tool trusts.}
  \item{barcode_search}{\code{NULL} (the barcode is the read, as above),
    or \code{c(first, last)}: the 1-based positions where the barcode may
    begin in the read. See "Barcodes at unknown places".}
  \item{flanks}{two constant texts, \code{c(left = , right = )} (or
    unnamed, in that order; \code{""} for none), aligned together with the
    barcode. DNA letters (\code{ACGTN}), any case.}
  \item{flank_max_distance}{\code{NULL}: the flanks' errors count in the
    distance. A whole number: they are limited to it on their own, and
    \code{distance} is the barcode's share.}
  \item{strand}{\code{"forward"}, or \code{"both"} to search the reverse
    complement of the read too.}
  \item{trim}{whether to add the column \code{trimmed}.}
  \item{quality}{\code{NULL} (the default: no confidence), or the base
    qualities of the reads: a character vector (or Biostrings
    \code{PhredQuality}) of Phred+33 strings, one per read and of its
    length, or \code{TRUE} when \code{reads} is a Biostrings
    \code{QualityScaledDNAStringSet}, whose qualities are then used. See
    "Confidence".}
  \item{min_confidence}{with \code{quality}, reads whose most probable
    barcode has a posterior probability below this get \code{NA} as
    barcode and sample.}
  \item{indel_rate}{with \code{quality} under \code{"levenshtein"} and
    \code{"seqlev"}, the probability of an inserted base, and of a deleted
    one, at each barcode position (from 0 to below 0.5).}
}
\details{
  Each read goes to the earliest of the barcodes at the smallest distance,
  as the native \code{demultiplex} chooses it (with \code{ambiguous =
  "undetermined"}, a tied read goes nowhere). The defaults keep every
  assignment (\code{max_distance = Inf}, \code{ambiguous = "first"}): the
  distance, runner-up and tie of each read are in the result to filter on.
  Lower-case letters read as upper-case, in reads and barcodes; every other
  letter is compared as itself. \code{"hamming"} and
  \code{"phaseshift"} need reads of the barcodes' length. The
  \code{"seqlev"} metric leaves a read unassigned when no barcode is within
  the barcodes' length L: such a read has the barcode \code{""} and the
  distance L + 1, as in the native frame, or \code{NA} when
  \code{max_distance} is below L + 1.

  \subsection{Barcodes of several lengths}{
    Under \code{"levenshtein"} and \code{"seqlev"} a set may mix lengths
    (inline barcodes of 4 to 9 bases, say). The barcodes are grouped by
    length, each group is demultiplexed natively, and each read gets:
    \enumerate{
      \item the smallest distance of any barcode;
      \item among the barcodes at that distance, the longest;
      \item among those, the earliest.
    }
    So where one barcode begins another and both are within reach, the
    read goes to the longer one if its distance is no larger. Why: the
    read of a short barcode S goes on with template bases, which spell the
    rest of a longer barcode B = S E by chance, \eqn{4^{-|E|}} per read for
    an exact extension. At equal distance B explains \eqn{|E|} bases of
    the read that S leaves to chance, so B is the likelier source by
    \eqn{4^{|E|}} to 1. The same chance is the price of such a set: a
    share \eqn{4^{-|E|}} of S's reads (more with errors) goes to B, a
    quarter of them when B is one base longer, and all of them when a
    constant sequence follows every barcode (a restriction-site remnant)
    and begins E. A set meant for several lengths therefore keeps every
    extension of each short barcode away from the longer ones: design
    it length by length, shortest first, with \code{start} holding every
    extension of the shorter barcodes to the length being designed, or,
    where a constant sequence follows every barcode, the extensions that it
    gives (see \code{\link{design_barcodes}}). Under \code{"seqlev"} the distance
    of a short barcode to a longer one is already that of its nearest
    extension (the bases after the shorter text are free).

    \code{runner_up} is then the smallest distance of the other barcodes
    that could take the read: every one but the shorter barcodes at the
    read's own distance, which the length rule puts behind the chosen one.
    So \code{tied} (\code{runner_up == distance}) says exactly that
    another barcode of the chosen length is as near, and
    \code{ambiguous = "undetermined"} drops just those reads. Each barcode
    counts for the runner-up at most at its own start value (L + 1 under
    \code{"seqlev"}); a read that no barcode is chosen for gets the
    largest, that of the longest barcodes. Reads are measured whole, as
    given: under \code{"levenshtein"} every read base a barcode leaves
    uncovered costs, so give reads cut to the barcode window, or use
    \code{"seqlev"} (\code{demultiplex_fastq} measures each length on its
    own bases of the window).
  }
  A finite \code{max_distance} is a cap on what is searched, and the
  result shows nothing beyond it: \code{distance} and \code{runner_up} are
  \code{NA} wherever they exceed \code{max_distance}, meaning "more than
  \code{max_distance}", and such a read is never \code{tied}. Within the
  cap every value is exact, so the frame is the plain search's with that
  rule applied, whether an index or a scan found it.

  With \code{threads} above 1 the reads are shared out, a range at a time,
  to that many threads, while R's own thread waits and watches for Ctrl-C,
  which stops them all. A cached metric demultiplexes with the metric it
  wraps and leaves its memo alone.
}
\section{Barcodes at unknown places}{
  With \code{barcode_search}, the pattern (left flank, barcode, right
  flank) is aligned semi-globally to the read: the pattern is used whole,
  the read bases before it are free, its first base lies at a position
  from \code{first - l} to \code{last - l}, l the left flank's length
  (so that without indels in the left flank the barcode begins from
  \code{first} to \code{last}; never before position 1, a left flank cut
  short by the read's start costing its missing bases as deletions; below,
  \code{first} and \code{last} are these pattern positions, and a read
  base between \code{last} and the pattern counts as an insertion), and
  after it each metric keeps its own rule, over a searched region that
  begins at \code{first}:
  \itemize{
    \item \code{"seqlev"}: the bases after the alignment cost nothing; the
      region ends \code{2m - 1} bases after \code{last} (m the pattern's
      length), room for m insertions. The metric for long reads.
    \item \code{"levenshtein"}: the region ends where a pattern placed at
      \code{last} without indels would end (\code{last + m - 1}), and
      every region base after the alignment costs an insertion.
    \item \code{"hamming"}: the best ungapped placement that fits in the
      read; a read too short for any has none (barcode, distance and
      place \code{NA}).
  }
  Regions stop at the read's end. Each barcode scores its best alignment;
  among equal alignments the earliest start wins, then the earliest end,
  then the fewest flank errors. The nearest barcode, the runner-up, ties,
  \code{max_distance} and \code{ambiguous} then work as above.
  Flank errors are those of flank bases and of read bases inserted inside
  a flank; an insertion where barcode and flank meet counts to the barcode
  (and Levenshtein's trailing region bases to the right flank, when there
  is one). With \code{flank_max_distance}, a barcode whose best alignment
  has more flank errors is no candidate, and barcodes are ranked by their
  own share. With \code{strand = "both"} the reverse complement of the
  read is searched the same way (positions counted on it); a barcode's
  better strand counts, forward on a tie. Unit costs
  (\code{cost_sub == cost_indel}, patterns up to 64 bases) go through a
  bit-parallel pass over the region; other costs through the plain edit
  table, with the same results.

  The search combines with the other features as follows.
  \itemize{
    \item Barcodes of several lengths (\code{"levenshtein"} and
      \code{"seqlev"}): each barcode keeps its own pattern, region and
      flank bases, and the barcodes are ranked by the rule of
      \sQuote{Barcodes of several lengths} above: the smallest score, then
      the longest barcode, then the earliest; \code{runner_up} and
      \code{tied} leave out the shorter barcodes at the chosen score.
      Under \code{"levenshtein"} each pattern's region ends where its own
      placement at \code{last} ends, so no barcode pays for bases it does
      not cover.
    \item A \code{\link{barcode_index}} in place of \code{barcodes}
      gives the barcodes, metric, costs and \code{max_distance}; the search
      scans every barcode itself (the index serves fixed places).
    \item \code{quality} does not go with \code{barcode_search} (an
      error): a posterior over places would have to sum over every start
      and strand as well.
  }
}
\section{Confidence}{
  With \code{quality}, each read carries the posterior probability of its
  most probable barcode (column \code{confidence}), and goes to that
  barcode when the probability reaches \code{min_confidence}. The model of
  a read of barcode b: each base is read wrong with the error probability
  of its quality, \eqn{10^{-Q/10}} (at most 3/4, where a base tells
  nothing), a wrong base being any of the other three alike; under the edit
  metrics each barcode position is preceded by an inserted base, or
  deleted, with probability \code{indel_rate} each. A read of no barcode
  is a random sequence, each base one of four. The barcodes share the
  prior 0.99 evenly and the random read has 0.01, so that a read far from
  every barcode (a read of no sample) is unsure rather than given to the
  least far one. The posterior is P(read | b) times the prior, over the sum
  of that over every barcode and the random read.
  \itemize{
    \item \code{"hamming"}: P(read | b) is the exact product over the
      bases, and the sum runs over every barcode.
    \item \code{"levenshtein"} and \code{"seqlev"}: P(read | b) is the sum
      over every alignment of b to the read (the forward algorithm), not
      the best alignment alone: the posterior compares how probable the
      read is under each barcode, which is the sum over every way the
      barcode could have produced it; the best alignment alone would rate
      a barcode that explains the read in many ways (an indel anywhere in
      a run of one base) below what it is. Under \code{"seqlev"} the read's
      bases after the barcode are template (random bases), and a read may
      end inside the barcode. The sum runs over every barcode.
  }
  The posterior replaces the distance as the rule for which reads are
  kept: \code{max_distance} and \code{ambiguous} do not apply (a tie
  between two barcodes has a posterior of at most 1/2). \code{distance}
  is that of the barcode given (the most probable one, also where
  \code{min_confidence} leaves it \code{NA}); \code{runner_up} and
  \code{tied} are those of the distance search. Costs play no part in the
  posterior. Barcodes of several lengths are measured each over its own
  alignments as above; under \code{"seqlev"} the template after a short
  barcode makes the longer barcode likelier at equal fit by about
  \eqn{4} per base it explains, the same prefix rule the distances
  follow. A \code{\link{barcode_index}} gives its barcodes and metric to
  the posterior as \code{barcodes} would. Without \code{quality} the result is as it was, and
  \code{min_confidence} and \code{indel_rate} are not looked at.
  \code{"phaseshift"} has no confidence (an error).
}
\value{
  A data frame with one row per read, in the order of the reads:
  \item{read}{the name of the read; only when \code{reads} is named (an
    unnamed vector gives no such column: rows are in the order of the
    reads).}
  \item{barcode}{the nearest barcode (see Details for \code{""} and
    \code{NA}).}
  \item{distance}{its distance, a double; \code{NA} beyond
    \code{max_distance}.}
  \item{sample}{the name of that barcode; only when \code{barcodes} is
    named.}
  \item{runner_up}{the smallest distance of any other barcode, capped at
    the metric's start value (4294967295, or L + 1 for \code{"seqlev"});
    \code{NA} beyond \code{max_distance}; only with \code{runner_up =
    TRUE}, like \code{tied}.}
  \item{tied}{whether another barcode is just as near
    (\code{runner_up == distance}, both within \code{max_distance}); the difference
    \code{runner_up - distance} tells how clear the assignment is.}
  \item{flank_distance}{with \code{barcode_search} and
    \code{flank_max_distance}: the flank errors of the nearest barcode's
    alignment.}
  \item{start, end, strand}{with \code{barcode_search}: where the whole
    aligned pattern lies in the read as given (1-based, inclusive; on the
    reverse strand the place of its reverse complement), and
    \code{"forward"} or \code{"reverse"}; \code{NA} when nothing is
    found.}
  \item{trimmed}{with \code{trim = TRUE}: the read after the right flank
    (on the reverse strand the bases before the pattern, the read kept as
    read); \code{NA} where \code{barcode} is.}
  \item{confidence}{with \code{quality}, the posterior probability of the
    most probable barcode (see "Confidence").}
  The columns \code{barcode} and \code{distance} are those of the native
  \code{demultiplex}, except for the \code{NA}s of \code{max_distance} and
  \code{ambiguous}.
}
\examples{
barcodes <- c(s1 = "ACGTAC", s2 = "TTGCAA", s3 = "GATCGA")
reads <- c("ACGTAC", "ACGTTC", "TTGCA", "GATCGATT", "CCCCCC")
demultiplex(reads, barcodes, "seqlev")
demultiplex(reads, barcodes, "levenshtein", max_distance = 1, threads = 2)
demultiplex(c(r1 = "acgtac", r2 = "ACGTCC"), barcodes, "hamming",
            ambiguous = "undetermined")
# Barcodes between flanks at positions 1 to 10, on either strand.
long <- c("GGTTTACGTACGCATTTTTTTT", "AAAAAATGCGTTGCAAAAAGGG")
demultiplex(long, barcodes, "seqlev", barcode_search = c(3, 12),
            flanks = c(left = "TT", right = "GC"), strand = "both", trim = TRUE)
# With base qualities: s1 and s2 differ in their fifth base alone; read at
# low quality it leaves the read between them, read at high quality it
# does not.
demultiplex(c("ACGTTA", "ACGTTA"), c(s1 = "ACGTAA", s2 = "ACGTTA", s3 = "GATCGA"),
            "hamming", quality = c("IIII#I", "IIIIII"), min_confidence = 0.9)
# Several lengths: the longer barcode wins at equal distance.
inline <- c(short = "ACGT", long = "ACGTTAGC", other = "GGATCCAT")
demultiplex(c("ACGTCAGCTT", "ACGTTAGCCAGC"), inline, "seqlev")
# Built once, used for every batch:
index <- barcode_index(barcodes, "levenshtein", max_distance = 1)
demultiplex(reads, index)
}
