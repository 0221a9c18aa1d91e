// How the companion reads letters: a lower-case letter as its upper-case
// one, as Biostrings does; every other byte as itself. The one home of that
// rule for R texts (text_checks.cpp, demultiplex.cpp), FASTQ barcode
// windows (run/fastq_input.cpp, fastq_run.cpp), sample sheets (layout/) and
// the case-insensitive look at output names (fastq_out_dir.cpp).
// R-free, with no includes, so the R-free folders may use it too.
#ifndef KORVANIXTOOLS_LETTERS_H
#define KORVANIXTOOLS_LETTERS_H

inline bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }

inline char upper_letter(char c) { return is_lower_letter(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// Every letter of `text` read as the companion reads it, in place.
template <typename Text>
void upper_letters(Text& text) {
    for (char& c : text) c = upper_letter(c);
}

#endif
