#include "capped_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace korvanix {
namespace core {

namespace {

uint64_t mix(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return key;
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

uint64_t PartTable::key_of(const char* text, std::size_t from, std::size_t to) {
    const std::size_t n = to - from;
    uint64_t key = 0;
    if (n <= 8) {
        if (n != 0) std::memcpy(&key, text + from, n);
        return key;
    }
    // Longer parts: a hash of all their bytes (FNV-1a, then mixed).
    key = 0xCBF29CE484222325ull;
    for (std::size_t i = from; i < to; ++i) {
        key ^= static_cast<unsigned char>(text[i]);
        key *= 0x100000001B3ull;
    }
    return mix(key);
}

PartTable::PartTable(const std::vector<std::string>& barcodes, std::size_t parts) {
    const std::size_t length = barcodes.empty() ? 0 : barcodes[0].size();
    words_ = (length + 7) / 8;
    for (std::size_t p = 0; p <= parts; ++p) bounds_.push_back(length * p / parts);
    masks_.assign(parts * words_, 0);
    for (std::size_t p = 0; p < parts; ++p)
        std::memset(reinterpret_cast<unsigned char*>(&masks_[p * words_]) + bounds_[p], 0xFF,
                    bounds_[p + 1] - bounds_[p]);
    std::vector<uint64_t> keys(barcodes.size());
    for (std::size_t p = 0; p < parts; ++p) {
        for (std::size_t b = 0; b < barcodes.size(); ++b)
            keys[b] = key_of(barcodes[b].data(), bounds_[p], bounds_[p + 1]);
        tables_.emplace_back(keys);
        const std::size_t stride = words_ + 1;
        std::vector<uint64_t> rows(barcodes.size() * stride, 0);
        const uint32_t* ids = tables_.back().ids();
        for (std::size_t i = 0; i < barcodes.size(); ++i) {
            if (length != 0) std::memcpy(&rows[i * stride], barcodes[ids[i]].data(), length);
            rows[i * stride + words_] = ids[i];
        }
        rows_.push_back(std::move(rows));
    }
}

std::size_t PartTable::bytes() const {
    std::size_t total = 0;
    for (const KeyRuns& t : tables_) total += t.bytes();
    for (const std::vector<uint64_t>& r : rows_) total += r.capacity() * sizeof(uint64_t);
    total += masks_.capacity() * sizeof(uint64_t);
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

namespace {

unsigned alphabet_bits(const std::vector<std::string>& barcodes, unsigned char* code) {
    std::fill(code, code + 256, static_cast<unsigned char>(0xFF));
    unsigned symbols = 0;
    for (const std::string& barcode : barcodes)
        for (unsigned char byte : barcode)
            if (code[byte] == 0xFF) code[byte] = static_cast<unsigned char>(symbols++);
    unsigned bits = 1;
    while ((1u << bits) < symbols) ++bits;
    return bits;
}

}  // namespace

bool DeletionTable::buildable(const std::vector<std::string>& barcodes, unsigned e) {
    const std::size_t length = barcodes.empty() ? 0 : barcodes[0].size();
    if (e == 0 || e >= length || length > kMaxLength) return false;
    const uint64_t variants = choose(length, e);
    if (variants > kMaxVariants || barcodes.size() >= 0xFFFFFFFFull ||
        variants * barcodes.size() > kMaxEntries)
        return false;
    unsigned char code[256];
    return uint64_t(length) * alphabet_bits(barcodes, code) <= 64;
}

uint64_t DeletionTable::symbol(uint64_t word, std::size_t p) const {
    return (word >> (bits_ * p)) & ((uint64_t(1) << bits_) - 1);
}

uint64_t DeletionTable::remove_at(uint64_t word, std::size_t p) const {
    const unsigned at = static_cast<unsigned>(bits_ * p);
    const uint64_t low = at == 0 ? 0 : word & ((uint64_t(1) << at) - 1);
    const unsigned past = at + bits_;
    return low | (past >= 64 ? 0 : (word >> past) << at);
}

void DeletionTable::strings(uint64_t word, std::size_t n, std::size_t first, std::size_t drop,
                            uint64_t*& out) const {
    if (drop == 0) {
        *out++ = word;
        return;
    }
    // The position deleted next is at `first` or later; one that repeats
    // the code before it (at first or later) gives a string that deleting
    // that one gives too.
    for (std::size_t p = first; p + drop <= n; ++p) {
        if (p > first && symbol(word, p) == symbol(word, p - 1)) continue;
        strings(remove_at(word, p), n - 1, p, drop - 1, out);
    }
}

std::size_t DeletionTable::strings_of(const std::string& text, uint64_t* out) const {
    // Bytes outside the alphabet are always deleted; the rest are packed.
    const std::size_t n = std::min(text.size(), length_);
    const std::size_t drop = n - (length_ - e_);
    uint64_t word = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = code_[static_cast<unsigned char>(text[i])];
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
    : length_(barcodes[0].size()), e_(e), bits_(alphabet_bits(barcodes, code_)) {
    std::vector<uint64_t> keys(choose(length_, e));
    uint64_t total = 0;
    for (const std::string& barcode : barcodes) total += strings_of(barcode, keys.data());
    // About two entries a bucket.
    unsigned log = 4;
    while ((uint64_t(1) << log) < total / 2) ++log;
    shift_ = 64 - log;
    // Two passes over the strings: their count per bucket, then their
    // place. starts_[bucket + 1] counts first; in the second pass
    // starts_[bucket] runs over the bucket's places and ends where the next
    // bucket starts, so that one shift puts every start back.
    starts_.assign((std::size_t(1) << log) + 1, 0);
    const auto each = [&](auto&& file) {
        for (std::size_t b = 0; b < barcodes.size(); ++b) {
            const std::size_t count = strings_of(barcodes[b], keys.data());
            for (std::size_t i = 0; i < count; ++i) {
                keys[i] = mix(keys[i]);
                prefetch_address(&starts_[bucket_of(keys[i])]);
            }
            for (std::size_t i = 0; i < count; ++i) file(keys[i], b);
        }
    };
    each([&](uint64_t mixed, std::size_t) { ++starts_[bucket_of(mixed) + 1]; });
    for (std::size_t i = 1; i < starts_.size(); ++i) starts_[i] += starts_[i - 1];
    entries_.resize(starts_.back());
    each([&](uint64_t mixed, std::size_t b) {
        entries_[starts_[bucket_of(mixed)]++] =
            Entry{static_cast<uint32_t>(mixed), static_cast<uint32_t>(b)};
    });
    for (std::size_t i = starts_.size() - 1; i > 0; --i) starts_[i] = starts_[i - 1];
    starts_[0] = 0;
}

uint64_t DeletionTable::candidates(const std::string& read, Scratch& scratch) const {
    std::vector<uint32_t>& out = scratch.found;
    out.clear();
    scratch.keys.resize(choose(length_, e_));
    uint64_t* keys = scratch.keys.data();
    const std::size_t count = strings_of(read, keys);
    // Every bucket asked for at once, then every run: the lookups wait for
    // memory together rather than one after another.
    for (std::size_t i = 0; i < count; ++i) {
        keys[i] = mix(keys[i]);
        prefetch_address(&starts_[bucket_of(keys[i])]);
    }
    // data() + start, not entries_[start]: an empty last bucket starts at
    // the end, where there is no element to name.
    for (std::size_t i = 0; i < count; ++i)
        prefetch_address(entries_.data() + starts_[bucket_of(keys[i])]);
    uint64_t scanned = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t print = static_cast<uint32_t>(keys[i]);
        const std::size_t bucket = bucket_of(keys[i]);
        const uint32_t last = starts_[bucket + 1];
        scanned += last - starts_[bucket];
        for (uint32_t k = starts_[bucket]; k < last; ++k)
            if (entries_[k].print == print) out.push_back(entries_[k].id);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return count + scanned;
}

std::size_t DeletionTable::bytes() const {
    return starts_.capacity() * sizeof(uint32_t) + entries_.capacity() * sizeof(Entry);
}

}  // namespace core
}  // namespace korvanix
