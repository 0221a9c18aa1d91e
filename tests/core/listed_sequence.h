// A sequence whose positions come from a list of codes, read through at():
// what a client's subclass of Sequence may hand the library, with codes above
// 7 and past position 21, where a plain word holds none. Shared by the R-free
// tests and fuzz targets.
#ifndef KORVANIX_TEST_LISTED_SEQUENCE_H
#define KORVANIX_TEST_LISTED_SEQUENCE_H

#include <Korvanix/Sequence.h>

#include <cstdint>
#include <vector>

class ListedSequence : public Sequence {
public:
    explicit ListedSequence(const std::vector<unsigned int>& codes)
        : Sequence(0, codes.size()), codes_(codes) {}
    unsigned int at(uint64_t position) const override {
        return position < codes_.size() ? codes_[position] : 0;
    }

private:
    std::vector<unsigned int> codes_;
};

#endif
