// Candidate tables of a capped search: structures over one barcode set that
// name, for a read, a few barcodes among which every barcode within the cap
// is sure to be. The deletion table answers no distance: the demultiplexer
// measures each candidate exactly with its metric's own kernel, so the table
// may name a barcode that is further away (a hash collision, a string shared
// by chance), never leave out one that is near. The part table counts the
// differing codes of its own packed entries, so it names exactly the
// barcodes within a given number of differing bytes.
//
// PartTable (Hamming). Barcodes of L bytes cut into P consecutive parts of
// near-equal length. A read at most P - 1 differing bytes away from a
// barcode equals it on at least one part (pigeonhole), so the barcodes filed
// under the read's own bytes of each part hold every such barcode. A
// barcode is named once: in the table of the first part on which it equals
// the read.
//
// Bytes are packed as codes of the barcodes' alphabet (b bits for up to 2^b
// letters, in the order they first appear; 64 / b codes a word, none across
// words), so that 16 DNA bases are 32 bits.
// A part's barcodes are stored run by run with their codes, so that a lookup
// reads one short run of memory and no barcode elsewhere: an entry is one
// word (codes in the low half, index in the high) where the codes fit 32
// bits, else the code words and then the index. A part whose key has few
// bits (b x its length: at most 16, or 2^bits within four times the
// barcodes) finds its run in a direct table of run starts filled by a
// counting sort, one read from a table small enough to stay in cache; a
// longer one in a hash map of keys. A read byte outside the
// alphabet differs from every barcode: its code is 0 and its foreign mask
// all ones, so the mask counts it and no part holding it is looked up.
//
// The table also counts an entry's differing codes against a read (only it
// knows its packing), most entries of a run being too far.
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
// of 16 slots of 32 bits, one cache line each, filled to about 0.5: a slot
// holds the barcode's index in its low bits and, above them, as many bits of
// the string's mixed key as are left (a fingerprint); the bucket comes from
// the key's top 32 bits, and a full bucket spills into the next. A lookup
// thus compares one line's slots without branches, nearly always reads no
// other, and an entry costs 4 bytes / 0.5.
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

#include "../../sequence/bits.h"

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
    // Code words of a barcode or read.
    std::size_t words() const { return words_; }

    // A part's run of entries: [begin, begin + size) in entries of the part.
    struct Run {
        uint32_t begin = 0;
        uint32_t size = 0;
    };

    // A lookup in three steps, so that a caller can overlap the memory
    // waits of many reads (each step asks for what the next one reads):
    //   prepare: the codes and foreign mask of `read` (L bytes, words() words
    //            each) and the key of every part (parts() of them); asks for
    //            each key's place in its part's map;
    //   find:    the run of each part (empty for a part that holds a foreign
    //            byte); asks for the runs' entries;
    //   near:    calls visit(index, differing) once for every barcode within
    //            `most` < parts() differing codes of the read (each equals
    //            the read on some part), with the number of codes in which it
    //            differs; returns the lookups and entries read.
    void prepare(const std::string& read, uint64_t* code, uint64_t* foreign, uint64_t* keys) const;
    void find(const uint64_t* foreign, const uint64_t* keys, Run* runs) const;
    template <class Visit>
    uint64_t near(const uint64_t* code, const uint64_t* foreign, const Run* runs, unsigned most,
                  Visit&& visit) const;

    // The number of codes in which `entry` differs from the read.
    unsigned differing(const uint64_t* entry, const uint64_t* code, const uint64_t* foreign) const {
        unsigned count = 0;
        for (std::size_t w = 0; w < words_; ++w)
            count += population_count(
                differing_codes(entry[w], code[w], foreign[w], rest_[w], high_[w]));
        return count;
    }

    std::size_t bytes() const;

private:
    // Whether at most `most` bits of x are set.
    static bool at_most(uint64_t x, unsigned most) {
        for (unsigned i = 0; i < most && x != 0; ++i) x &= x - 1;
        return x == 0;
    }
    // The top bit of every code of a word where an entry's code differs
    // from the read's (or the read's byte is foreign): a code's sum stays
    // within its bits, and its top bit ends up set exactly when it differs.
    static uint64_t differing_codes(uint64_t entry, uint64_t code, uint64_t foreign, uint64_t rest,
                                    uint64_t high) {
        const uint64_t x = (entry ^ code) | foreign;
        return (((x & rest) + rest) | x) & high;
    }
    // The codes and foreign mask of a text of L bytes.
    void pack(const std::string& text, uint64_t* code, uint64_t* foreign) const;
    // A part's key: its codes side by side where they fit 64 bits, else a
    // hash of them.
    bool hashed(std::size_t p) const { return (bounds_[p + 1] - bounds_[p]) * bits_ > 64; }
    // Part p's key of a text of L bytes whose codes are `code`.
    uint64_t key(std::size_t p, const char* text, const uint64_t* code) const;
    const uint64_t* entry(std::size_t p, uint32_t at) const {
        return rows_[p].data() + std::size_t(at) * stride_;
    }
    std::size_t index_of(const uint64_t* entry) const {
        return static_cast<std::size_t>(packed_ ? entry[0] >> 32 : entry[words_]);
    }

    std::vector<std::size_t> bounds_;
    unsigned bits_ = 1;
    std::size_t per_word_ = 64;  // codes a word
    std::size_t words_ = 0;
    bool packed_ = false;        // one word an entry, the index in its high half
    std::size_t stride_ = 1;     // words an entry
    // Per byte: its code in the low byte; for a byte outside the alphabet,
    // code 0 and the b bits of a code set in the high byte.
    uint16_t symbol_[256];
    // Per code word: the top bit of every code, and the other bits of every
    // code (the padding and the index of a one-word entry in neither).
    std::vector<uint64_t> high_, rest_;
    // Per part, words() words with all bits set at the part's codes.
    std::vector<uint64_t> masks_;
    // Per part whose codes lie in one word unhashed: that word, and the
    // shift of its first code (the key is then the word shifted and cut);
    // kNoShift for the others.
    static constexpr unsigned kNoShift = ~0u;
    std::vector<std::size_t> key_word_;
    std::vector<unsigned> key_shift_;
    // Per part: the run starts of every key (direct; size 2^key bits + 1) or
    // none, and then the hash map.
    std::vector<std::vector<uint32_t>> starts_;
    std::vector<KeyRuns> maps_;
    // Per part, its entries run by run, ascending by index within a run.
    std::vector<std::vector<uint64_t>> rows_;
};

template <class Visit>
uint64_t PartTable::near(const uint64_t* code, const uint64_t* foreign, const Run* runs,
                         unsigned most, Visit&& visit) const {
    uint64_t work = 0;
    const std::size_t count = parts();
    // Read once: the visit may write anywhere.
    const uint64_t code0 = code[0], foreign0 = foreign[0], rest = rest_[0], high = high_[0];
    const std::size_t stride = stride_;
    const bool one = words_ == 1;
    for (std::size_t p = 0; p < count; ++p) {
        const uint64_t* e = entry(p, runs[p].begin);
        const std::size_t size = runs[p].size;
        work += 1 + size;
        for (std::size_t i = 0; i < size; ++i, e += stride) {
            // Most entries are too far: their flags of differing codes are
            // looked at first, in one word where the codes fit one, and
            // counted only when few.
            unsigned differ;
            if (one) {
                const uint64_t flags = differing_codes(e[0], code0, foreign0, rest, high);
                if (most < 4 ? !at_most(flags, most) : population_count(flags) > most) continue;
                differ = population_count(flags);
            } else {
                differ = differing(e, code, foreign);
                if (differ > most) continue;
            }
            // Named by an earlier part already when it equals the read there
            // (a part with a foreign byte equals no barcode); a colliding
            // hashed key names a barcode that equals it on no part.
            bool earlier = false, here = true;
            for (std::size_t q = 0; q <= p && !earlier; ++q) {
                const uint64_t* mask = &masks_[q * words_];
                uint64_t unequal = 0;
                for (std::size_t w = 0; w < words_; ++w)
                    unequal |= ((e[w] ^ code[w]) | foreign[w]) & mask[w];
                if (q < p) earlier = unequal == 0;
                else here = unequal == 0;
            }
            if (!earlier && here) visit(index_of(e), differ);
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
    // The code of a byte outside the alphabet: above every code (all 256
    // byte values may occur).
    static constexpr uint16_t kForeign = 0x100;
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
    static constexpr std::size_t kAhead = 48;
    // The same for the build, which files each key where it reads it (8
    // built 10^6 barcodes at one edit in 0.34 s, 16 in 0.43 s).
    static constexpr std::size_t kBuildAhead = 8;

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
    // The slots of a bucket (on a cache line) that hold `print`, as bits.
    uint32_t matching(const uint32_t* slot, uint32_t print) const;
    const uint32_t* bucket(std::size_t b) const { return slots_.data() + first_ + b * kBucket; }
    uint32_t* bucket(std::size_t b) { return slots_.data() + first_ + b * kBucket; }

    std::size_t length_;
    unsigned e_;
    unsigned bits_;
    std::size_t variants_;
    uint16_t code_[256];
    uint32_t id_mask_ = 0;  // the low bits of a slot that hold the barcode
    uint64_t bucket_count_ = 0;
    std::size_t first_ = 0;  // the first bucket's slot in slots_, on a cache line
    std::vector<uint32_t> slots_;
};

}  // namespace core
}  // namespace korvanix

#endif
