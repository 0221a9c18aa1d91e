// Sequence: a DNA sequence packed into one 64-bit word, three bits per base.
//
// Position i occupies bits 3i..3i+2, so position 0 sits in the lowest bits and
// positions 0..20 fit in bits 0..62. Codes: A=0 G=1 N=2 X=3 X=4 N=5 C=6 T=7;
// the complement of code c is 7 - c. Parsing maps a letter to the highest code
// that bears it (N -> 5, X -> 4); codes 2 and 3 only arise from callers that
// pass codes directly.
//
// Sequences longer than 21 bases. Nothing limits the length: a text of 22 or
// more letters keeps its full length, but the word keeps only its low 64 bits
// (positions 0..20 and, in bit 63, the lowest bit of position 21). Every shift
// by 3 x position behaves as a 64-bit shift in arithmetic: bits pushed past
// bit 63 are lost and a shift by 64 or more gives 0. Hence:
//   - at(21) returns bit 63 alone, and at(p) for p >= 22 returns 0 ("A");
//   - asString writes "A" for every position whose code was lost;
//   - the predicates read positions through the same rule, so the lost tail
//     counts as a run of "A" (a length of 25 or more therefore contains the
//     triplet AAA); they run in time bounded by the 22 positions that can hold
//     bits, not by the length;
//   - append and insert onto such a sequence lose the codes that fall past
//     bit 63 while the length still counts them.
// at() does no range check: positions from length() to 20 return whatever the
// word holds there, which is 0 for a sequence built from a text.
#ifndef KORVANIX_SEQUENCE_H
#define KORVANIX_SEQUENCE_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class Sequence {
public:
    // Holds exactly these two values: no check, no masking.
    Sequence(const uint64_t& value, const uint64_t& length);
    // length = number of characters; word = parse(text).
    Sequence(const std::string& text);
    virtual ~Sequence() {}

    // The packed word of a text. Empty text, or any character outside
    // "AGNXXNCT" (case-sensitive), gives 0 for the whole text.
    static uint64_t parse(const std::string& text);

    uint64_t value() const { return value_; }
    uint64_t length() const { return length_; }

    // Code at a position, (word >> 3 * position) & 7; 0 from position 22 up.
    virtual unsigned int at(uint64_t position) const;

    // Equal packed words and equal lengths.
    virtual bool operator==(const Sequence& other) const;
    bool operator!=(const Sequence& other) const;
    // Shorter first; equal lengths ordered by the packed word (unsigned).
    bool operator<(const Sequence& other) const;
    // Comparator form of operator<: a < b. The object itself plays no part.
    bool operator()(const Sequence& a, const Sequence& b) const;

    // Edit operations return a new sequence; out-of-range positions give an
    // unchanged copy. Codes are not masked: a value above 7 spills into the
    // neighbouring positions.
    Sequence append(const Sequence& other) const;
    Sequence append(uint64_t code) const;
    Sequence substitute(uint64_t position, uint64_t code) const;  // position < length
    Sequence insert(uint64_t position, uint64_t code) const;      // position <= length
    Sequence remove(uint64_t position) const;                     // position < length
    Sequence truncate(uint64_t new_length) const;                 // new_length < length

    // Design predicates.
    unsigned int countGC() const;       // positions holding G (1) or C (6)
    bool isGCContentRight() const;      // GC share within [0.4, 0.6]; false when empty
    bool containsTriples() const;       // AAA, TTT, GGG or CCC anywhere
    bool isSelfComplementary() const;   // equals its own reverse complement

    // Bases[code] for positions 0 .. length - 1.
    std::string asString() const;

    // Code -> letter; 8 characters, no terminating NUL.
    static const char Bases[8];
    // Codes of A, G, C, T in this order: 0, 1, 6, 7.
    static const std::vector<uint64_t> REAL_BASES;
    // Code of N: 5.
    static const uint64_t BASE_MISREAD;
    // Packed AAA, TTT, GGG, CCC: 0, 511, 73, 438.
    static const uint64_t Triplets[4];

private:
    uint64_t value_;
    uint64_t length_;
};

// Writes asString() as one text; the stream's field width applies to it whole.
std::ostream& operator<<(std::ostream& os, const Sequence& sequence);

#endif
