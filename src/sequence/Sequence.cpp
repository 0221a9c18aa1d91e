#include <Korvanix/Sequence.h>

#include <stdexcept>

#include "bits.h"

const char Sequence::Bases[8] = {'A', 'G', 'N', 'X', 'X', 'N', 'C', 'T'};
const std::vector<uint64_t> Sequence::REAL_BASES = {
    Sequence::parse("A"), Sequence::parse("G"), Sequence::parse("C"), Sequence::parse("T")};
const uint64_t Sequence::BASE_MISREAD = Sequence::parse("N");
const uint64_t Sequence::Triplets[4] = {Sequence::parse("AAA"), Sequence::parse("TTT"),
                                        Sequence::parse("GGG"), Sequence::parse("CCC")};

using korvanix::bit_offset;
using korvanix::low_mask;
using korvanix::shl;
using korvanix::shr;

Sequence::Sequence(const uint64_t& value, const uint64_t& length)
    : value_(value), length_(length) {}

Sequence::Sequence(const std::string& text) : value_(parse(text)), length_(text.size()) {}

namespace {

// The code of every byte: the highest code whose letter it is (so N gives 5
// and X gives 4), or -1 for a byte outside "AGNXXNCT".
struct CodeTable {
    signed char code[256];
    constexpr CodeTable() : code() {
        const char letters[8] = {'A', 'G', 'N', 'X', 'X', 'N', 'C', 'T'};
        for (int b = 0; b < 256; ++b) code[b] = -1;
        for (int c = 0; c < 8; ++c) code[static_cast<unsigned char>(letters[c])] = static_cast<signed char>(c);
    }
};
constexpr CodeTable kCodes;

}  // namespace

uint64_t Sequence::parse(const std::string& text) {
    uint64_t word = 0;
    // Last character first, so the first one ends in the lowest bits; only the
    // low 64 bits survive for texts over 21 letters.
    for (std::size_t i = text.size(); i-- > 0;) {
        const int code = kCodes.code[static_cast<unsigned char>(text[i])];
        if (code < 0) return 0;
        word = (word << 3) | static_cast<uint64_t>(code);
    }
    return word;
}

unsigned int Sequence::at(uint64_t position) const {
    return static_cast<unsigned int>(shr(value_, bit_offset(position)) & 7u);
}

bool Sequence::operator==(const Sequence& other) const {
    return value_ == other.value_ && length_ == other.length_;
}

bool Sequence::operator!=(const Sequence& other) const { return !(*this == other); }

bool Sequence::operator<(const Sequence& other) const {
    if (length_ != other.length_) return length_ < other.length_;
    return value_ < other.value_;
}

bool Sequence::operator()(const Sequence& a, const Sequence& b) const { return a < b; }

Sequence Sequence::append(const Sequence& other) const {
    return Sequence(value_ | shl(other.value_, bit_offset(length_)), length_ + other.length_);
}

Sequence Sequence::append(uint64_t code) const {
    return Sequence(value_ | shl(code, bit_offset(length_)), length_ + 1);
}

Sequence Sequence::substitute(uint64_t position, uint64_t code) const {
    if (position >= length_) return *this;
    const unsigned int offset = bit_offset(position);
    const uint64_t cleared = value_ & ~shl(7u, offset);
    return Sequence(cleared | shl(code, offset), length_);
}

Sequence Sequence::insert(uint64_t position, uint64_t code) const {
    if (position > length_) return *this;
    const unsigned int offset = bit_offset(position);
    const uint64_t low = value_ & low_mask(offset);
    const uint64_t high = value_ & ~low_mask(offset);
    return Sequence((high << 3) | low | shl(code, offset), length_ + 1);
}

Sequence Sequence::remove(uint64_t position) const {
    if (position >= length_) return *this;
    const unsigned int offset = bit_offset(position);
    const uint64_t low = value_ & low_mask(offset);
    const uint64_t high = value_ & ~low_mask(bit_offset(position + 1));
    return Sequence((high >> 3) | low, length_ - 1);
}

Sequence Sequence::truncate(uint64_t new_length) const {
    if (new_length >= length_) return *this;
    return Sequence(value_ & low_mask(bit_offset(new_length)), new_length);
}

// Positions from korvanix::kStoredPositions on hold no bits, so every loop
// over positions below stops there and accounts for the rest at once.
unsigned int Sequence::countGC() const {
    unsigned int count = 0;
    const uint64_t end = length_ < korvanix::kStoredPositions ? length_ : korvanix::kStoredPositions;
    for (uint64_t i = 0; i < end; ++i) {
        if ((66u >> at(i)) & 1u) ++count;
    }
    return count;
}

bool Sequence::isGCContentRight() const {
    if (length_ == 0) return false;
    const double epsilon = 2.220446049250313e-16;
    const double share = static_cast<double>(countGC()) / static_cast<double>(length_);
    return 0.4 - share < epsilon && share - 0.6 < epsilon;
}

bool Sequence::containsTriples() const {
    if (length_ <= 2) return false;
    // Windows starting at 22 or later read only lost (zero) codes, i.e. AAA;
    // window 22 stands for all of them.
    const uint64_t last = length_ - 3;
    const uint64_t end = last < korvanix::kStoredPositions ? last : korvanix::kStoredPositions;
    for (uint64_t i = 0; i <= end; ++i) {
        const uint64_t window = shr(value_, bit_offset(i)) & 511u;
        for (uint64_t triplet : Triplets) {
            if (window == triplet) return true;
        }
    }
    return false;
}

bool Sequence::isSelfComplementary() const {
    const uint64_t complemented = ~value_ & low_mask(bit_offset(length_));
    // Position i lands at position length - 1 - i; only the last 22 positions
    // of the walk land inside the word.
    uint64_t reversed = 0;
    const uint64_t start =
        length_ > korvanix::kStoredPositions ? length_ - korvanix::kStoredPositions : 0;
    for (uint64_t i = start; i < length_; ++i) {
        reversed = (reversed << 3) | (shr(complemented, bit_offset(i)) & 7u);
    }
    return value_ == reversed;
}

// Positions from kStoredPositions on all read as code 0, so they are written
// at once. A length that no string can hold raises std::length_error, one
// that memory cannot hold std::bad_alloc, before anything is written (a
// stream would swallow the failure and go on through every position).
std::string Sequence::asString() const {
    std::string text;
    if (length_ > text.max_size())
        throw std::length_error("A sequence this long cannot be written as text.");
    text.reserve(static_cast<std::size_t>(length_));
    const uint64_t stored = length_ < korvanix::kStoredPositions ? length_ : korvanix::kStoredPositions;
    for (uint64_t i = 0; i < stored; ++i) text += Bases[at(i)];
    text.append(static_cast<std::size_t>(length_ - stored), Bases[0]);
    return text;
}

std::ostream& operator<<(std::ostream& os, const Sequence& sequence) {
    return os << sequence.asString();
}
