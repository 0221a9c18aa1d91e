#include "capped_index.h"

#include <cstring>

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
    for (std::size_t i = 0; i < keys.size(); ++i) {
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
    for (std::size_t p = 0; p <= parts; ++p) bounds_.push_back(length * p / parts);
    std::vector<uint64_t> keys(barcodes.size());
    for (std::size_t p = 0; p < parts; ++p) {
        for (std::size_t b = 0; b < barcodes.size(); ++b)
            keys[b] = key_of(barcodes[b].data(), bounds_[p], bounds_[p + 1]);
        tables_.emplace_back(keys);
    }
}

std::size_t PartTable::bytes() const {
    std::size_t total = 0;
    for (const KeyRuns& t : tables_) total += t.bytes();
    return total;
}

}  // namespace core
}  // namespace korvanix
