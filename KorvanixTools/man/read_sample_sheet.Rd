\name{read_sample_sheet}
\alias{read_sample_sheet}
\title{Read a sample sheet of a sequencing run}
\description{
  Reads which sample has which index (and second index) in which lane from
  a sample sheet, together with the read structures and index mismatches
  its settings give. Both forms of sheet are read: version 1, with its
  samples in a \code{[Data]} section, and version 2, with them in
  \code{[BCLConvert_Data]}.
}
\usage{
read_sample_sheet(path)
}
\arguments{
  \item{path}{the path of the sheet, a CSV file.}
}
\details{
  \subsection{What is read}{
    In the data section, the columns \code{Sample_ID}, \code{index} (or
    \code{Index}), \code{index2} (\code{Index2}) and \code{Lane}, matched
    in any case; \code{Sample_ID} and \code{index} are required, other
    columns (\code{Sample_Name}, \code{I7_Index_ID}, ...) are skipped, and
    so are the other sections (\code{[Header]}, \code{[Reads]}, ...).
    From \code{[Settings]} or \code{[BCLConvert_Settings]}: the settings
    \code{OverrideCycles}, \code{BarcodeMismatchesIndex1} and
    \code{BarcodeMismatchesIndex2}; a setting with an empty value counts as
    not given.

    The file is CSV as spreadsheets write it: a UTF-8 byte order mark,
    Windows line ends, fields in double quotes (\code{""} inside for one
    quote), blanks around fields, trailing empty fields and lines of commas
    alone are all fine. A quoted field must end on its line.
  }
  \subsection{Rows}{
    Every row needs a \code{Sample_ID} and an index. Indexes are uppercased
    and may hold only A, C, G, T and N. A second index is all or nothing:
    when one row has it, every row must. A \code{Lane} column holds a whole
    number from 1 in every row.

    A sample may appear in several lanes, with the same or other indexes,
    but only once in one lane (once in all, without a \code{Lane} column).
    Two samples with the same index, or the same pair of indexes, in one
    lane are an error, as their reads could not be told apart.
  }
  \subsection{OverrideCycles}{
    The cycles of each read in the order they are sequenced, such as
    \code{U8Y92;I8;I8;Y100}: \code{Y} template, \code{I} index, \code{U}
    UMI and \code{N} skipped cycles, each with its count. They become read
    structures with the kinds \code{T}, \code{B}, \code{M} and \code{S}:
    that value gives R1 \code{"8M92T"}, I1 \code{"8B"}, I2 \code{"8B"} and
    R2 \code{"100T"}, and \code{N2I8} gives \code{"2S8B"}. The first entry
    is read 1; after it an entry without \code{Y} cycles is an index read
    (I1, then I2), and an entry with \code{Y} cycles is read 2, which must
    come last. So \code{Y151;I8} is R1 and I1, \code{Y151;Y151} R1 and R2,
    \code{Y151;I8;Y151} R1, I1 and R2.
  }
  A sheet that breaks any of this stops with an error that names the file,
  the line and what is wrong there.
}
\value{
  A data frame with one row per sample and lane, in the order of the sheet:
  \item{sample}{the \code{Sample_ID}.}
  \item{index}{the index sequence.}
  \item{index2}{the second index; \code{NA} when the sheet has none.}
  \item{lane}{the lane, an integer; \code{NA} when the sheet has no
    \code{Lane} column.}
  with the attributes
  \item{version}{1 or 2, the form of the sheet.}
  \item{read_structure}{from \code{OverrideCycles}: a named character
    vector of read structures, in the order R1, I1, I2, R2, of the reads it
    gives; absent when the sheet has no \code{OverrideCycles}.}
  \item{max_distance}{from \code{BarcodeMismatchesIndex1} and
    \code{BarcodeMismatchesIndex2}: a named integer vector
    \code{c(index = , index2 = )}, \code{NA} for the one not given; absent
    when the sheet gives neither.}
}
\examples{
sheet <- tempfile(fileext = ".csv")
writeLines(c("[Header]", "FileFormatVersion,2",
             "[BCLConvert_Settings]", "OverrideCycles,U8Y92;I8;I8;Y100",
             "BarcodeMismatchesIndex1,1", "BarcodeMismatchesIndex2,1",
             "[BCLConvert_Data]", "Lane,Sample_ID,Index,Index2",
             "1,S1,ACGTACGT,TTGGCCAA", "1,S2,TGCATGCA,AACCGGTT"), sheet)
samples <- read_sample_sheet(sheet)
samples
attr(samples, "read_structure")
attr(samples, "max_distance")
unlink(sheet)
}
