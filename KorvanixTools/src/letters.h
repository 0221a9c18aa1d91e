// How the companion reads letters: a lower-case letter as its upper-case
// one, as Biostrings does; every other byte as itself. The one home of that
// rule for R texts (text_checks.cpp, demultiplex.cpp) and FASTQ barcode
// windows (fastq_input.cpp).
#ifndef KORVANIXTOOLS_LETTERS_H
#define KORVANIXTOOLS_LETTERS_H

inline bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

inline char upper_letter(char c) { return is_lower_letter(c) ? static_cast<char>(c - 'a' + 'A') : c; }

#endif
