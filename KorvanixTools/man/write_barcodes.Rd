\name{write_barcodes}
\alias{write_barcodes}
\alias{read_barcodes}
\title{Barcode sets to and from files}
\description{
  Writes a barcode set as FASTA or CSV, and reads one from FASTA, CSV or a
  sample sheet.
}
\usage{
write_barcodes(set, file)
read_barcodes(file)
}
\arguments{
  \item{set}{the barcodes, a character vector (or \code{DNAStringSet});
    its names name the samples.}
  \item{file}{the path; its extension (any case) says the format:
    \code{.fa} or \code{.fasta} for FASTA, \code{.csv} for CSV.}
}
\details{
  FASTA has one record per barcode, \code{>name} and the barcode on one
  line; a CSV has the columns \code{sample} and \code{barcode}. Without
  names the samples are \code{S001}, \code{S002}, ... . A name with a blank
  cannot be written to FASTA (the header would cut it off). The file is
  written under a hidden temporary name in the same folder and renamed when
  complete, so no half-written file ever stands under \code{file}; an
  existing \code{file} is replaced.

  \code{read_barcodes} reads FASTA as \code{\link{demultiplex_fastq}} reads
  its barcode file. A \code{.csv} file whose first line opens a section
  (\code{[Header]}, \code{[Data]}, ...) is a sample sheet, read with
  \code{\link{read_sample_sheet}}: the barcodes are the first indexes, one
  per sample and index (a sample in several lanes appears once), and the
  second indexes, when the sheet has them, come in the attribute
  \code{index2}.
}
\value{
  \code{write_barcodes}: \code{file}, invisibly. \code{read_barcodes}: a
  named character vector of barcodes, named by sample.
}
\examples{
path <- tempfile(fileext = ".fasta")
write_barcodes(c(s1 = "ACGTAC", s2 = "TTGCAA"), path)
read_barcodes(path)
}
