// Candidate tables of a capped search: structures over one barcode set that
// name, for a read, a few barcodes among which every barcode within the cap
// is sure to be. They answer no distance: the demultiplexer measures each
// candidate exactly with its metric's own kernel, so a table may name a
// barcode that is further away (a hash collision, a part that matches by
// chance), never leave out one that is near.
//
// PartTable (Hamming). Barcodes of L bytes cut into P consecutive parts of
// near-equal length. A read at most P - 1 differing bytes away from a
// barcode equals it on at least one part (pigeonhole), so the barcodes filed
// under the read's own bytes of each part hold every such barcode. A
// barcode is named once: in the table of the first part on which it equals
// the read.
#ifndef KORVANIX_CORE_CAPPED_INDEX_H
#define KORVANIX_CORE_CAPPED_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvanix {
namespace core {

// One map from 64-bit keys to runs of barcode indices (ascending in each
// run), built once from all (key, index) pairs.
class KeyRuns {
public:
    // keys[i] is the key of barcode i.
    explicit KeyRuns(const std::vector<uint64_t>& keys);
    KeyRuns() = default;

    // The run of `key` as [first, last) into ids(); empty when none.
    void find(uint64_t key, const uint32_t*& first, const uint32_t*& last) const;
    std::size_t bytes() const;

private:
    struct Slot {
        uint64_t key;
        uint32_t begin;  // into ids_
        uint32_t count;  // 0 for a free slot
    };
    std::size_t slot_of(uint64_t key) const;

    std::vector<Slot> slots_;  // open addressing, linear probing, size a power of two
    std::vector<uint32_t> ids_;
};

class PartTable {
public:
    // The barcodes have one length L >= parts >= 1 and number fewer than
    // 2^32 - 1.
    PartTable(const std::vector<std::string>& barcodes, std::size_t parts);

    std::size_t parts() const { return bounds_.size() - 1; }
    // Part p is bytes [begin(p), begin(p + 1)).
    std::size_t begin(std::size_t p) const { return bounds_[p]; }
    // The key of bytes [from, to) of a text: the bytes themselves where they
    // fit in 64 bits, else a hash of them.
    static uint64_t key_of(const char* text, std::size_t from, std::size_t to);

    // Calls visit(index) once for every barcode equal to `read` (of length
    // L) on some part, and returns the number of lookups and names made.
    template <class Visit>
    uint64_t candidates(const std::string& read, const std::vector<std::string>& barcodes,
                        Visit&& visit) const;

    std::size_t bytes() const;

private:
    std::vector<std::size_t> bounds_;
    std::vector<KeyRuns> tables_;
};

template <class Visit>
uint64_t PartTable::candidates(const std::string& read, const std::vector<std::string>& barcodes,
                               Visit&& visit) const {
    uint64_t work = 0;
    const std::size_t count = parts();
    for (std::size_t p = 0; p < count; ++p) {
        const uint32_t* first;
        const uint32_t* last;
        tables_[p].find(key_of(read.data(), bounds_[p], bounds_[p + 1]), first, last);
        work += 1 + static_cast<uint64_t>(last - first);
        for (; first != last; ++first) {
            const std::string& barcode = barcodes[*first];
            // Named by an earlier part already when it equals the read there;
            // a colliding key names a barcode that equals it on no part.
            bool earlier = false, here = true;
            for (std::size_t q = 0; q <= p && !earlier; ++q) {
                const bool equal = barcode.compare(bounds_[q], bounds_[q + 1] - bounds_[q], read,
                                                   bounds_[q], bounds_[q + 1] - bounds_[q]) == 0;
                if (q < p) earlier = equal;
                else here = equal;
            }
            if (!earlier && here) visit(static_cast<std::size_t>(*first));
        }
    }
    return work;
}

}  // namespace core
}  // namespace korvanix

#endif
