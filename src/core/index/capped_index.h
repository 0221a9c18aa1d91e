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
//
// DeletionTable (Levenshtein, Sequence-Levenshtein). Costs s, g >= 1, no sum
// of a table wrapping, a cap k and e = k / min(s, g): no alignment within
// the cap deletes more than e codes from either side (a substitution counts
// as a deletion from both; where s > 2g an optimal alignment needs none, two
// indels being cheaper, and the bound still holds). Barcodes have L bytes;
// n0 = L - e. An alignment of barcode b with a read prefix r[0..j) (or of a
// barcode prefix with the whole read) within the cap leaves a common string
// c, of at least n0 codes when the read has at least L bytes (the read loses
// at most e). Its first n0 codes are b less some set of at most e positions,
// cut to n0, and r less at most e positions among its first L, cut to n0;
// deleting further codes past the cut pads both sets to exactly e. So every
// barcode within the cap shares with the read one of its strings "exactly e
// positions deleted" (length n0), against the read's strings "exactly e of
// its first L positions deleted". A read of n0 <= m < L bytes deletes m - n0
// of its own; for Levenshtein that is again complete (c is all of b less at
// most e), for Sequence-Levenshtein not (a barcode prefix may hold the whole
// read), so those reads go elsewhere.
//
// Strings are packed codes of the barcodes' alphabet (a read byte outside it
// is deleted in every string of the read). The table is an array of buckets
// of 16 slots of 32 bits, one cache line each, filled to about 0.75: a slot
// holds the barcode's index in its low bits and, above them, as many bits of
// the string's mixed key as are left (a fingerprint); the bucket comes from
// the key's top 32 bits, and a full bucket spills into the next. A lookup
// thus compares one line's slots without branches, in most cases reads no
// other, and an entry costs 4 bytes / 0.75.
// Fingerprints may collide (a few more candidates, measured and dropped);
// strings shared by many barcodes make long probes, which the cost model
// counts. Deletions from a run of equal codes are made from its start only,
// so most repeats are not filed twice.
#ifndef KORVANIX_CORE_CAPPED_INDEX_H
#define KORVANIX_CORE_CAPPED_INDEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace korvanix {
namespace core {

// Asks for the cache line at `at` ahead of its use (where the compiler
// offers it; a no-op elsewhere).
inline void prefetch_address(const void* at) {
#if defined(__GNUC__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

// One map from 64-bit keys to runs of barcode indices (ascending in each
// run), built once from all (key, index) pairs.
class KeyRuns {
public:
    // keys[i] is the key of barcode i.
    explicit KeyRuns(const std::vector<uint64_t>& keys);
    KeyRuns() = default;

    // The run of `key` as [first, last) into ids(); empty when none.
    void find(uint64_t key, const uint32_t*& first, const uint32_t*& last) const;
    const uint32_t* ids() const { return ids_.data(); }
    // Asks for the memory that find(key) reads first.
    void prefetch(uint64_t key) const;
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
    // Words of a barcode's bytes, padded with zero bytes.
    std::size_t words() const { return words_; }
    // The key of bytes [from, to) of a text: the bytes themselves where they
    // fit in 64 bits, else a hash of them.
    static uint64_t key_of(const char* text, std::size_t from, std::size_t to);

    // Calls visit(index, row) once for every barcode equal to `read` (of
    // length L) on some part, with the barcode's bytes in words(), and
    // returns the number of lookups and names made. Each part's barcodes are
    // stored with their bytes, run by run, so that a lookup reads one run of
    // memory and no barcode elsewhere.
    // `read_words` holds the read's bytes as words() hold a barcode's.
    template <class Visit>
    uint64_t candidates(const std::string& read, const uint64_t* read_words,
                        Visit&& visit) const;

    std::size_t bytes() const;

private:
    std::vector<std::size_t> bounds_;
    std::size_t words_;
    std::vector<KeyRuns> tables_;
    // Per part, an entry per barcode in the order of tables_[p].ids(): its
    // bytes in words_ words, then its index.
    std::vector<std::vector<uint64_t>> rows_;
    // Per part, words() words with 0xFF at the part's bytes.
    std::vector<uint64_t> masks_;

    // The entries of part p's run of `key` (size of them), or null.
    const uint64_t* run_of(std::size_t p, uint64_t key, std::size_t& size) const {
        const uint32_t* first;
        const uint32_t* last;
        tables_[p].find(key, first, last);
        size = static_cast<std::size_t>(last - first);
        return size == 0 ? nullptr : rows_[p].data() + (first - tables_[p].ids()) * (words_ + 1);
    }
    // Asks for the `words` words of a run, a cache line at a time.
    static void prefetch_run(const uint64_t* run, std::size_t words) {
        for (std::size_t w = 0; w < words; w += 8) prefetch_address(run + w);
    }
};

template <class Visit>
uint64_t PartTable::candidates(const std::string& read, const uint64_t* read_words,
                               Visit&& visit) const {
    uint64_t work = 0;
    const std::size_t count = parts();
    // The first parts' runs are found, and asked for, all at once: their
    // cache misses overlap.
    constexpr std::size_t kAhead = 16;
    const uint64_t* runs[kAhead];
    std::size_t sizes[kAhead];
    const std::size_t ahead = count < kAhead ? count : kAhead;
    uint64_t keys[kAhead];
    for (std::size_t p = 0; p < ahead; ++p) {
        keys[p] = key_of(read.data(), bounds_[p], bounds_[p + 1]);
        tables_[p].prefetch(keys[p]);
    }
    for (std::size_t p = 0; p < ahead; ++p) {
        runs[p] = run_of(p, keys[p], sizes[p]);
        prefetch_run(runs[p], sizes[p] * (words_ + 1));
    }
    const std::size_t stride = words_ + 1;
    for (std::size_t p = 0; p < count; ++p) {
        std::size_t size = p < ahead ? sizes[p] : 0;
        const uint64_t* entry =
            p < ahead ? runs[p]
                      : run_of(p, key_of(read.data(), bounds_[p], bounds_[p + 1]), size);
        work += 1 + size;
        for (std::size_t i = 0; i < size; ++i, entry += stride) {
            // Named by an earlier part already when it equals the read there;
            // a colliding key names a barcode that equals it on no part.
            bool earlier = false, here = true;
            for (std::size_t q = 0; q <= p && !earlier; ++q) {
                const uint64_t* mask = &masks_[q * words_];
                uint64_t differ = 0;
                for (std::size_t w = 0; w < words_; ++w)
                    differ |= (entry[w] ^ read_words[w]) & mask[w];
                if (q < p) earlier = differ == 0;
                else here = differ == 0;
            }
            if (!earlier && here) visit(static_cast<std::size_t>(entry[words_]), entry);
        }
    }
    return work;
}

class DeletionTable {
public:
    // The largest number of strings a barcode or read has, and of entries.
    static constexpr uint64_t kMaxVariants = 4096;
    static constexpr uint64_t kMaxEntries = uint64_t(1) << 26;
    // The longest barcodes (packed in 64 bits they have no more than 64).
    static constexpr std::size_t kMaxLength = 64;

    // Whether a table can be built for `count` barcodes of `length` bytes and
    // e deletions: 0 < e < length <= kMaxLength, C(length, e) <= kMaxVariants, the
    // entries within kMaxEntries, and a barcode's packed codes within 64 bits.
    static bool buildable(const std::vector<std::string>& barcodes, unsigned e);
    // C(n, k), saturating.
    static uint64_t choose(uint64_t n, uint64_t k);

    DeletionTable(const std::vector<std::string>& barcodes, unsigned e);

    // The most strings one text has: the size of a keys buffer.
    std::size_t max_strings() const { return variants_; }

    // First half of a lookup: the mixed keys of the strings of `read` (at
    // least n0 bytes) into keys (max_strings() of them); returns their
    // number.
    std::size_t prepare(const std::string& read, uint64_t* keys) const;
    // Second half: the barcodes filed under any of the keys, in ascending
    // order, once each, into found; returns the lookups and buckets read.
    // `next` holds the next read's keys (next_count, 0 where none is known):
    // their first slots are asked for from memory while these are read, so
    // that the misses of consecutive reads overlap.
    uint64_t collect(const uint64_t* keys, std::size_t count, const uint64_t* next,
                     std::size_t next_count, std::vector<uint32_t>& found) const;

    // Working storage of one thread, reused from read to read.
    struct Scratch {
        std::vector<uint64_t> keys;
        std::vector<uint32_t> found;  // the candidates
    };
    // prepare, then collect, into scratch.found.
    uint64_t candidates(const std::string& read, Scratch& scratch) const;

    std::size_t bytes() const;

private:
    static constexpr unsigned char kForeign = 0xFF;
    // No entry has every bit set: an index field of all ones is no barcode.
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

    // The strings of the first min(size, L) bytes of `text` less exactly
    // as many positions as leave n0, into out; returns their number.
    std::size_t strings_of(const std::string& text, uint64_t* out) const;
    // The strings of word (n packed codes) less exactly `drop` positions at
    // `first` or later, appended at out.
    void strings(uint64_t word, std::size_t n, std::size_t first, std::size_t drop,
                 uint64_t*& out) const;
    static constexpr std::size_t kBucket = 16;  // slots of a bucket, one cache line
    // How many keys ahead collect asks for a bucket: a steady stream of
    // misses in flight, where a burst of a read's every key at once would
    // overrun the core's miss buffers and lose most of them.
    static constexpr std::size_t kAhead = 16;

    // The bucket where the probe of a mixed key starts: its top 32 bits
    // scaled to the number of buckets.
    std::size_t bucket_of(uint64_t mixed) const {
        return static_cast<std::size_t>(((mixed >> 32) * bucket_count_) >> 32);
    }
    // The fingerprint of a mixed key, in a slot's upper bits; never all
    // ones, so that no empty slot matches it.
    uint32_t print_of(uint64_t mixed) const {
        const uint32_t print = static_cast<uint32_t>(mixed) & ~id_mask_;
        return print == ~id_mask_ ? print ^ (id_mask_ + 1) : print;
    }
    const uint32_t* bucket(std::size_t b) const { return slots_.data() + first_ + b * kBucket; }
    uint32_t* bucket(std::size_t b) { return slots_.data() + first_ + b * kBucket; }

    std::size_t length_;
    unsigned e_;
    unsigned bits_;
    std::size_t variants_;
    unsigned char code_[256];
    uint32_t id_mask_ = 0;  // the low bits of a slot that hold the barcode
    uint64_t bucket_count_ = 0;
    std::size_t first_ = 0;  // the first bucket's slot in slots_, on a cache line
    std::vector<uint32_t> slots_;
};

}  // namespace core
}  // namespace korvanix

#endif
