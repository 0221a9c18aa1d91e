// A FASTQ record and the error of everything that reads or writes them.
#ifndef KORVANIXTOOLS_FASTQ_RECORD_H
#define KORVANIXTOOLS_FASTQ_RECORD_H

#include <cstddef>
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

// Where the read's name ends in `header`: at its first blank or tab, else at
// its end. Several times per record in a run, so a plain scan (the names are
// short) rather than find_first_of's search of the set per letter.
inline std::size_t name_end(const std::string& header) {
    std::size_t end = 0;
    while (end < header.size() && header[end] != ' ' && header[end] != '\t') ++end;
    return end;
}

}  // namespace fastq

#endif
