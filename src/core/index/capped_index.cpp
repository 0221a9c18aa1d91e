#include "capped_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>  // part of every x86-64 processor: no flag, no check
#endif

namespace korvanix {
namespace core {

namespace {

// Every bit of the key moves every bit of the result (the 64-bit finaliser
// of a well-known hash): the deletion table takes slots from the top bits
// and fingerprints from the low ones.
uint64_t mix(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return key;
}

// Fills `table` with `size` copies of `value`. A large table is first
// offered huge pages where the system has them on request: its lookups land
// at random over tens of megabytes, and with small pages nearly every one
// would miss the address cache as well as the data cache.
template <class T>
void fill_table(std::vector<T>& table, std::size_t size, T value) {
    table.clear();
    table.reserve(size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t(1) << 21;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(table.data());
    const std::uintptr_t from = (first + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = (first + size * sizeof(T)) & ~(kHuge - 1);
    // Advice only: where it is refused the table works the same.
    if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
    table.assign(size, value);
}

}  // namespace

KeyRuns::KeyRuns(const std::vector<uint64_t>& keys) {
    std::size_t size = 16;
    while (size < 2 * keys.size()) size *= 2;
    slots_.assign(size, Slot{0, 0, 0});
    // First the size of every run, then its place, then its members in
    // index order (so each run ascends).
    std::vector<uint32_t> slot(keys.size());
    constexpr std::size_t kAhead = 16;  // slots asked for before they are read
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i + kAhead < keys.size()) prefetch(keys[i + kAhead]);
        const std::size_t s = slot_of(keys[i]);
        if (slots_[s].count == 0) slots_[s].key = keys[i];
        ++slots_[s].count;
        slot[i] = static_cast<uint32_t>(s);
    }
    uint32_t next = 0;
    for (Slot& s : slots_) {
        s.begin = next;
        next += s.count;
    }
    ids_.resize(keys.size());
    std::vector<uint32_t> filled(slots_.size(), 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i + kAhead < keys.size()) {
            prefetch_address(&filled[slot[i + kAhead]]);
            prefetch_address(&slots_[slot[i + kAhead]]);
        }
        const uint32_t s = slot[i];
        ids_[slots_[s].begin + filled[s]++] = static_cast<uint32_t>(i);
    }
}

std::size_t KeyRuns::slot_of(uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = static_cast<std::size_t>(mix(key)) & mask;
    while (slots_[s].count != 0 && slots_[s].key != key) s = (s + 1) & mask;
    return s;
}

void KeyRuns::prefetch(uint64_t key) const {
    if (!slots_.empty())
        prefetch_address(&slots_[static_cast<std::size_t>(mix(key)) & (slots_.size() - 1)]);
}

void KeyRuns::find(uint64_t key, const uint32_t*& first, const uint32_t*& last) const {
    first = last = nullptr;
    if (slots_.empty()) return;
    const Slot& s = slots_[slot_of(key)];
    if (s.count == 0) return;
    first = ids_.data() + s.begin;
    last = first + s.count;
}

std::size_t KeyRuns::bytes() const {
    return slots_.capacity() * sizeof(Slot) + ids_.capacity() * sizeof(uint32_t);
}

namespace {

// A part's key from the codes of bytes [from, to) of a text (the low byte of
// symbol[] is a byte's code, 0 for a foreign byte): the codes side by side where they
// fit 64 bits, else a hash of them (FNV-1a over the codes, then mixed).
uint64_t part_key(const char* text, std::size_t from, std::size_t to, unsigned bits,
                  const uint16_t* symbol) {
    const bool exact = (to - from) * bits <= 64;
    uint64_t key = exact ? 0 : 0xCBF29CE484222325ull;
    for (std::size_t i = from; i < to; ++i) {
        const uint64_t c = symbol[static_cast<unsigned char>(text[i])] & 0xFFu;
        if (exact) key |= c << ((i - from) * bits);
        else key = (key ^ c) * 0x100000001B3ull;
    }
    return exact ? key : mix(key);
}

// Codes in the order the bytes first appear, up to all 256 of them (a code
// is 0..255, `foreign` marks the bytes outside the alphabet); returns the
// bits of a code.
unsigned alphabet_bits(const std::vector<std::string>& barcodes, uint16_t foreign, uint16_t* code) {
    std::fill(code, code + 256, foreign);
    unsigned symbols = 0;
    for (const std::string& barcode : barcodes)
        for (unsigned char byte : barcode)
            if (code[byte] == foreign) code[byte] = static_cast<uint16_t>(symbols++);
    unsigned bits = 1;
    while ((1u << bits) < symbols) ++bits;
    return bits;
}

// Asks for every cache line of [first, first + bytes).
void prefetch_lines(const void* first, std::size_t bytes) {
    if (bytes == 0) return;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(first);
    for (std::uintptr_t line = at & ~std::uintptr_t(63); line < at + bytes; line += 64)
        prefetch_address(reinterpret_cast<const void*>(line));
}

}  // namespace

PartTable::PartTable(const std::vector<std::string>& barcodes, std::size_t parts) {
    const std::size_t length = barcodes.empty() ? 0 : barcodes[0].size();
    for (std::size_t p = 0; p <= parts; ++p) bounds_.push_back(length * p / parts);
    // Codes in the order the bytes first appear; a foreign byte's symbol
    // is code 0 with the b bits of a code set in the high byte.
    constexpr uint16_t kOutside = 0x100;
    uint16_t code[256];
    bits_ = alphabet_bits(barcodes, kOutside, code);
    for (unsigned byte = 0; byte < 256; ++byte)
        symbol_[byte] = code[byte] == kOutside ? static_cast<uint16_t>(((1u << bits_) - 1) << 8)
                                               : code[byte];
    per_word_ = 64 / bits_;
    words_ = (length + per_word_ - 1) / per_word_;
    packed_ = words_ == 1 && length * bits_ <= 32;
    stride_ = packed_ ? 1 : words_ + 1;
    high_.assign(words_, 0);
    rest_.assign(words_, 0);
    const uint64_t ones = (uint64_t(1) << bits_) - 1;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned shift = static_cast<unsigned>((i % per_word_) * bits_);
        high_[i / per_word_] |= uint64_t(1) << (shift + bits_ - 1);
        rest_[i / per_word_] |= (ones >> 1) << shift;
    }
    masks_.assign(parts * words_, 0);
    for (std::size_t p = 0; p < parts; ++p)
        for (std::size_t i = bounds_[p]; i < bounds_[p + 1]; ++i)
            masks_[p * words_ + i / per_word_] |= ones << ((i % per_word_) * bits_);

    key_word_.assign(parts, 0);
    key_shift_.assign(parts, kNoShift);
    for (std::size_t p = 0; p < parts; ++p)
        if (!hashed(p) && bounds_[p] / per_word_ == (bounds_[p + 1] - 1) / per_word_) {
            key_word_[p] = bounds_[p] / per_word_;
            key_shift_[p] = static_cast<unsigned>((bounds_[p] % per_word_) * bits_);
        }

    // Every barcode's codes once, then each part's runs in index order.
    std::vector<uint64_t> codes(barcodes.size() * words_), none(words_, 0);
    for (std::size_t b = 0; b < barcodes.size(); ++b) pack(barcodes[b], &codes[b * words_], none.data());
    const auto put = [&](uint64_t* at, std::size_t b) {
        const uint64_t* c = &codes[b * words_];
        if (packed_) {
            at[0] = c[0] | (uint64_t(b) << 32);
        } else {
            std::copy(c, c + words_, at);
            at[words_] = b;
        }
    };
    constexpr std::size_t kAhead = 16;  // places asked for before they are written
    std::vector<uint64_t> keys(barcodes.size());
    starts_.resize(parts);
    maps_.resize(parts);
    rows_.resize(parts);
    for (std::size_t p = 0; p < parts; ++p) {
        for (std::size_t b = 0; b < barcodes.size(); ++b)
            keys[b] = key(p, barcodes[b].data(), &codes[b * words_]);
        std::vector<uint64_t>& rows = rows_[p];
        fill_table(rows, barcodes.size() * stride_, uint64_t(0));
        const std::size_t key_bits = (bounds_[p + 1] - bounds_[p]) * bits_;
        if (!hashed(p) && (key_bits <= 16 || (key_bits <= 26 && (uint64_t(1) << key_bits) <=
                                                                    4 * uint64_t(barcodes.size())))) {
            // A counting sort: the size of every run, its start, its members.
            std::vector<uint32_t>& starts = starts_[p];
            starts.assign((std::size_t(1) << key_bits) + 1, 0);
            for (uint64_t key : keys) ++starts[key + 1];
            for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
            std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
            for (std::size_t b = 0; b < barcodes.size(); ++b) {
                if (b + kAhead < barcodes.size())
                    prefetch_address(&rows[std::size_t(next[keys[b + kAhead]]) * stride_]);
                put(&rows[std::size_t(next[keys[b]]++) * stride_], b);
            }
        } else {
            maps_[p] = KeyRuns(keys);
            const uint32_t* ids = maps_[p].ids();
            for (std::size_t i = 0; i < barcodes.size(); ++i) put(&rows[i * stride_], ids[i]);
        }
    }
}

uint64_t PartTable::key(std::size_t p, const char* text, const uint64_t* code) const {
    if (key_shift_[p] == kNoShift) return part_key(text, bounds_[p], bounds_[p + 1], bits_, symbol_);
    const std::size_t key_bits = (bounds_[p + 1] - bounds_[p]) * bits_;
    const uint64_t word = code[key_word_[p]] >> key_shift_[p];
    return key_bits == 64 ? word : word & ((uint64_t(1) << key_bits) - 1);
}

void PartTable::pack(const std::string& text, uint64_t* code, uint64_t* foreign) const {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t w = 0, i = 0; w < words_; ++w) {
        const std::size_t stop = n < i + per_word_ ? n : i + per_word_;
        uint64_t c = 0, f = 0;
        for (unsigned shift = 0; i < stop; ++i, shift += bits_) {
            const uint64_t v = symbol_[bytes[i]];
            c |= (v & 0xFFu) << shift;
            f |= (v >> 8) << shift;
        }
        code[w] = c;
        foreign[w] = f;
    }
}

void PartTable::prepare(const std::string& read, uint64_t* code, uint64_t* foreign,
                        uint64_t* keys) const {
    pack(read, code, foreign);
    for (std::size_t p = 0; p < parts(); ++p) {
        keys[p] = key(p, read.data(), code);
        if (!starts_[p].empty()) prefetch_address(&starts_[p][keys[p]]);
        else maps_[p].prefetch(keys[p]);
    }
}

void PartTable::find(const uint64_t* foreign, const uint64_t* keys, Run* runs) const {
    for (std::size_t p = 0; p < parts(); ++p) {
        uint64_t held = 0;
        for (std::size_t w = 0; w < words_; ++w) held |= foreign[w] & masks_[p * words_ + w];
        Run run;
        if (held != 0) {
            // No barcode holds a foreign byte.
        } else if (!starts_[p].empty()) {
            run.begin = starts_[p][keys[p]];
            run.size = starts_[p][keys[p] + 1] - run.begin;
        } else {
            const uint32_t* first;
            const uint32_t* last;
            maps_[p].find(keys[p], first, last);
            if (first != nullptr) {
                run.begin = static_cast<uint32_t>(first - maps_[p].ids());
                run.size = static_cast<uint32_t>(last - first);
            }
        }
        runs[p] = run;
        prefetch_lines(entry(p, run.begin), std::size_t(run.size) * stride_ * sizeof(uint64_t));
    }
}

std::size_t PartTable::bytes() const {
    std::size_t total = 0;
    for (const std::vector<uint32_t>& s : starts_) total += s.capacity() * sizeof(uint32_t);
    for (const KeyRuns& t : maps_) total += t.bytes();
    for (const std::vector<uint64_t>& r : rows_) total += r.capacity() * sizeof(uint64_t);
    total += (masks_.capacity() + high_.capacity() + rest_.capacity()) * sizeof(uint64_t);
    return total;
}

uint64_t DeletionTable::choose(uint64_t n, uint64_t k) {
    if (k > n) return 0;
    uint64_t c = 1;
    for (uint64_t i = 1; i <= k; ++i) {
        if (c > (uint64_t(1) << 40)) return ~uint64_t(0);
        c = c * (n - k + i) / i;
    }
    return c;
}

bool DeletionTable::buildable(const std::vector<std::string>& barcodes, unsigned e) {
    const std::size_t length = barcodes.empty() ? 0 : barcodes[0].size();
    if (e == 0 || e >= length || length > kMaxLength) return false;
    const uint64_t variants = choose(length, e);
    if (variants > kMaxVariants || barcodes.size() >= 0xFFFFFFFFull ||
        variants * barcodes.size() > kMaxEntries)
        return false;
    uint16_t code[256];
    return uint64_t(length) * alphabet_bits(barcodes, kForeign, code) <= 64;
}

void DeletionTable::strings(uint64_t word, std::size_t n, std::size_t first, std::size_t drop,
                            uint64_t*& out) const {
    if (drop == 0) {
        *out++ = word;
        return;
    }
    // The word less its code at p is its codes below p and, from p on, the
    // codes of word >> bits; `below` holds the bits below position p. The
    // code at p repeats the one before it where that field of `differ` is 0.
    // The position deleted next is at `first` or later; one that repeats
    // the code before it (at first or later) gives a string that deleting
    // that one gives too. n x bits <= 64, so every shift is below 64.
    const unsigned bits = bits_;
    const uint64_t ones = (uint64_t(1) << bits) - 1;
    const uint64_t above = word >> bits;
    const uint64_t differ = word ^ (word << bits);
    uint64_t below = first == 0 ? 0 : (uint64_t(1) << (bits * first)) - 1;
    if (drop == 1) {
        // The last deletion, without branches: every string is written and
        // a repeat's is overwritten by the next. No more are written than
        // C(L, e), the size of the buffer.
        *out++ = (word & below) | (above & ~below);
        for (std::size_t p = first + 1; p < n; ++p) {
            below = (below << bits) | ones;
            *out = (word & below) | (above & ~below);
            out += ((differ >> (bits * p)) & ones) != 0;
        }
        return;
    }
    for (std::size_t p = first; p + drop <= n; ++p, below = (below << bits) | ones) {
        if (p > first && ((differ >> (bits * p)) & ones) == 0) continue;
        strings((word & below) | (above & ~below), n - 1, p, drop - 1, out);
    }
}

std::size_t DeletionTable::strings_of(const std::string& text, uint64_t* out) const {
    // Bytes outside the alphabet are always deleted; the rest are packed.
    const std::size_t n = std::min(text.size(), length_);
    const std::size_t drop = n - (length_ - e_);
    uint64_t word = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const uint16_t c = code_[static_cast<unsigned char>(text[i])];
        if (c == kForeign) continue;
        word |= uint64_t(c) << (bits_ * kept);
        ++kept;
    }
    if (n - kept > drop) return 0;
    uint64_t* end = out;
    strings(word, kept, 0, drop - (n - kept), end);
    return static_cast<std::size_t>(end - out);
}

DeletionTable::DeletionTable(const std::vector<std::string>& barcodes, unsigned e)
    : length_(barcodes[0].size()),
      e_(e),
      bits_(alphabet_bits(barcodes, kForeign, code_)),
      variants_(static_cast<std::size_t>(choose(length_, e))) {
    std::vector<uint64_t> keys(variants_);
    uint64_t total = 0;
    for (const std::string& barcode : barcodes) total += strings_of(barcode, keys.data());
    // A load of about 0.5: a bucket then holds 8 entries on average and
    // spills under 1 % of the time, where at 0.75 a third of the lookups
    // read a second bucket, a miss that waits on the first (twice the time
    // of the larger table's extra misses, bench/capped_index.md). The
    // index field holds every index below the count and never all ones.
    bucket_count_ = std::max<uint64_t>(1, (total * 2) / kBucket + 1);
    id_mask_ = 1;
    while (id_mask_ < barcodes.size()) id_mask_ = id_mask_ * 2 + 1;
    // One more bucket's worth, so that the first can start on a cache line.
    fill_table(slots_, static_cast<std::size_t>(bucket_count_ * kBucket + kBucket), kEmpty);
    const std::uintptr_t line = kBucket * sizeof(uint32_t);
    first_ = static_cast<std::size_t>(
        (line - reinterpret_cast<std::uintptr_t>(slots_.data()) % line) % line / sizeof(uint32_t));
    const std::size_t buckets = static_cast<std::size_t>(bucket_count_);
    // The next barcode's strings are made before this one's are filed, and
    // the buckets asked for kBuildAhead keys ahead, as in collect.
    std::vector<uint64_t> next(variants_);
    std::size_t count = strings_of(barcodes[0], keys.data());
    for (std::size_t i = 0; i < count; ++i) keys[i] = mix(keys[i]);
    for (std::size_t i = 0; i < count && i < kBuildAhead; ++i) prefetch_address(bucket(bucket_of(keys[i])));
    for (std::size_t b = 0; b < barcodes.size(); ++b) {
        std::size_t next_count = 0;
        if (b + 1 < barcodes.size()) {
            next_count = strings_of(barcodes[b + 1], next.data());
            for (std::size_t i = 0; i < next_count; ++i) next[i] = mix(next[i]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t ahead = i + kBuildAhead;
            if (ahead < count) prefetch_address(bucket(bucket_of(keys[ahead])));
            else if (ahead - count < next_count) prefetch_address(bucket(bucket_of(next[ahead - count])));
            // Each bucket fills from its first slot, so one whose last slot
            // is taken is full.
            std::size_t at = bucket_of(keys[i]);
            while (bucket(at)[kBucket - 1] != kEmpty) at = at + 1 == buckets ? 0 : at + 1;
            uint32_t* slot = bucket(at);
            while (*slot != kEmpty) ++slot;
            *slot = print_of(keys[i]) | static_cast<uint32_t>(b);
        }
        keys.swap(next);
        count = next_count;
    }
}

std::size_t DeletionTable::prepare(const std::string& read, uint64_t* keys) const {
    const std::size_t count = strings_of(read, keys);
    for (std::size_t i = 0; i < count; ++i) keys[i] = mix(keys[i]);
    return count;
}

inline uint32_t DeletionTable::matching(const uint32_t* slot, uint32_t print) const {
#if defined(__SSE2__)
    // Four slots a register; the comparisons' lanes packed to one byte a
    // slot, in slot order.
    const __m128i mask = _mm_set1_epi32(static_cast<int>(~id_mask_));
    const __m128i wanted = _mm_set1_epi32(static_cast<int>(print));
    __m128i equal[4];
    for (int q = 0; q < 4; ++q) {
        const __m128i four = _mm_load_si128(reinterpret_cast<const __m128i*>(slot) + q);
        equal[q] = _mm_cmpeq_epi32(_mm_and_si128(four, mask), wanted);
    }
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(equal[0], equal[1]),
                                          _mm_packs_epi32(equal[2], equal[3]));
    return static_cast<uint32_t>(_mm_movemask_epi8(bytes));
#else
    uint32_t hits = 0;
    for (std::size_t j = 0; j < kBucket; ++j)
        hits |= static_cast<uint32_t>((slot[j] & ~id_mask_) == print) << j;
    return hits;
#endif
}

uint64_t DeletionTable::collect(const uint64_t* keys, std::size_t count, const uint64_t* next,
                                std::size_t next_count, std::vector<uint32_t>& found) const {
    found.clear();
    for (std::size_t i = 0; i < count && i < kAhead; ++i) prefetch_address(bucket(bucket_of(keys[i])));
    // A read names few barcodes (often one, under most of its strings):
    // repeats are dropped by a look through those found so far, until so
    // many are found that one sort at the end is cheaper.
    constexpr std::size_t kFew = 32;
    bool many = false;
    const std::size_t buckets = static_cast<std::size_t>(bucket_count_);
    uint64_t read_buckets = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t ahead = i + kAhead;
        if (ahead < count) prefetch_address(bucket(bucket_of(keys[ahead])));
        else if (ahead - count < next_count) prefetch_address(bucket(bucket_of(next[ahead - count])));
        const uint32_t print = print_of(keys[i]);
        for (std::size_t at = bucket_of(keys[i]);; at = at + 1 == buckets ? 0 : at + 1) {
            const uint32_t* slot = bucket(at);
            ++read_buckets;
            for (uint32_t hits = matching(slot, print); hits != 0; hits &= hits - 1) {
                const uint32_t id = slot[lowest_bit(hits)] & id_mask_;
                if (!many && std::find(found.begin(), found.end(), id) != found.end()) continue;
                found.push_back(id);
                many = many || found.size() > kFew;
            }
            if (slot[kBucket - 1] == kEmpty) break;
        }
    }
    std::sort(found.begin(), found.end());
    if (many) found.erase(std::unique(found.begin(), found.end()), found.end());
    return count + read_buckets;
}

uint64_t DeletionTable::candidates(const std::string& read, Scratch& scratch) const {
    scratch.keys.resize(variants_);
    const std::size_t count = prepare(read, scratch.keys.data());
    return collect(scratch.keys.data(), count, nullptr, 0, scratch.found);
}

std::size_t DeletionTable::bytes() const { return slots_.capacity() * sizeof(uint32_t); }

}  // namespace core
}  // namespace korvanix
