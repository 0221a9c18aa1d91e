\name{barcode_checks}
\alias{barcode_checks}
\title{Sequence checks of barcodes}
\description{
  The checks that barcode design applies: GC content, homopolymer triplets
  and self-complementarity.
}
\usage{
barcode_checks(barcodes)
}
\arguments{
  \item{barcodes}{a character vector (or \code{DNAStringSet}) without
    \code{NA}.}
}
\value{
  A data frame with one row per barcode (row names from its names) and the
  columns \code{barcode}; \code{gc_content}, the share of G and C
  (\code{NaN} for the empty text); \code{gc_ok}, whether that share lies
  within [0.4, 0.6]; \code{has_triplets}, whether \code{AAA},
  \code{CCC}, \code{GGG} or \code{TTT} occurs; and
  \code{self_complementary}, whether the barcode equals its own reverse
  complement. They are computed on the packed sequence, so a barcode of
  more than 21 letters or with a letter outside \code{ACGTNX} (lower case
  reads as upper case) is an error (see \link{KorvanixTools-package}).
}
\examples{
barcode_checks(c("ACGTAC", "AAAGCG", "ACGT", "GGCC"))
}
