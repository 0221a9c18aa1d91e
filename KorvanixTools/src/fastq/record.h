// A FASTQ record and the error of everything that reads or writes them.
#ifndef KORVANIXTOOLS_FASTQ_RECORD_H
#define KORVANIXTOOLS_FASTQ_RECORD_H

#include <stdexcept>
#include <string>

namespace fastq {

// Malformed or unreadable input, or output that cannot be written. The
// message names the file and, for input, the record number (from 1).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Record {
    std::string header;  // with its '@'
    std::string bases;
    std::string plus;    // with its '+'
    std::string quality;
};

}  // namespace fastq

#endif
