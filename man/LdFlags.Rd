\name{LdFlags}
\alias{LdFlags}
\alias{CxxFlags}
\alias{inlineCxxPlugin}
\title{Build flags for C++ code that uses the Korvanix class interface}
\description{
  Korvanix offers its compiled core to other C++ code: the sequence type
  \code{Sequence}, the metrics \code{HammingDistance},
  \code{LevenshteinDistance}, \code{SequenceLevenshteinDistance} and
  \code{PhaseshiftDist} with their barcode-set operations and their
  demultiplexers, the memoising \code{CacheDistance}, the factory
  \code{create_distance_func} and the free function \code{distance}. Client
  code includes the one header \code{<Korvanix.h>} and links against the
  package's installed shared object. These functions give the flags for
  that.
}
\usage{
LdFlags(quote = FALSE)
CxxFlags(quote = FALSE)
inlineCxxPlugin(...)
}
\arguments{
  \item{quote}{whether to put shell quotes around the paths (see
    \sQuote{Paths with blanks}).}
  \item{...}{ignored; accepted because plugin functions are called with
    arbitrary arguments.}
}
\details{
  \code{LdFlags()} names the installed shared object by its full path and
  adds it to the run-time search path (\code{-Wl,-rpath,}), so that the
  client finds the library when it is loaded.

  \code{CxxFlags()} gives the \code{-I} flag of the installed headers.

  By default the paths come out unquoted, so that the flags work inside
  backticks in a \file{src/Makevars} (see below): the shell does not remove
  quotes that come out of a command substitution, and quoted paths would
  reach the linker with the quotes as part of the file name.

  \code{inlineCxxPlugin()} is the plugin that \pkg{Rcpp}'s
  \code{\link[Rcpp]{sourceCpp}} (and \pkg{inline}'s \code{cxxfunction})
  looks up for a file that declares \code{// [[Rcpp::depends(Korvanix)]]}:
  it adds the include path, the linker flags and C++17.
}
\section{Paths with blanks}{
  The backtick form in \file{src/Makevars} splits its output at blanks, and
  no quoting survives it, so it cannot pass a path that contains a blank:
  install Korvanix into a library whose path has none (for example with
  \code{R CMD INSTALL --library=~/R/library .}). \code{LdFlags(quote = TRUE)}
  and \code{CxxFlags(quote = TRUE)} quote the paths for places where the
  flags pass through a shell that removes quotes, as in make's variables;
  \code{inlineCxxPlugin()} uses them, so \code{sourceCpp} works from such
  paths too.
}
\value{
  \code{LdFlags()} and \code{CxxFlags()}: a character string of flags.
  \code{inlineCxxPlugin()}: a list with the elements \code{env} (the build
  variables \code{PKG_CXXFLAGS}, \code{PKG_LIBS} and \code{USE_CXX17}),
  \code{includes}, \code{LinkingTo}, \code{body}, \code{Depends},
  \code{Makevars} and \code{Makevars.win}.
}
\section{Use from sourceCpp}{
  A file such as
\preformatted{// [[Rcpp::depends(Korvanix)]]
#include <Korvanix.h>

// [[Rcpp::export]]
bool insertable(std::vector<std::string> set, std::string candidate,
                unsigned int required) {
    std::vector<Sequence> members(set.begin(), set.end());
    HammingDistance metric(1);
    return metric.is_seq_insertable(members, Sequence(candidate),
                                    candidate.size(), required);
}
}
  is compiled and linked with \code{Rcpp::sourceCpp("insertable.cpp")}; no
  flags need to be given by hand.
}
\section{Use from another package}{
  In the client package's \file{DESCRIPTION}:
\preformatted{LinkingTo: Korvanix, Rcpp, BH
Imports: Korvanix, Rcpp
SystemRequirements: C++17}
  in its \file{NAMESPACE} (plain \code{Imports} does not load a package;
  an import from it does, so R loads Korvanix's library before the
  client's own):
\preformatted{importFrom(Korvanix, LdFlags)}
  and in its \file{src/Makevars}:
\preformatted{CXX_STD = CXX17
PKG_LIBS = `"$(R_HOME)/bin/Rscript" -e "cat(Korvanix::LdFlags())"`}
  \code{LinkingTo} provides the include path; \code{LdFlags()} the shared
  object. The companion package \pkg{KorvanixTools}, in the folder of that
  name in Korvanix's source repository, is built exactly this way.
}
\examples{
LdFlags()
CxxFlags()
names(inlineCxxPlugin()$env)
}
\keyword{programming}
