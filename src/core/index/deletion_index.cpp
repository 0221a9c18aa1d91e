/*
 * Files each member of a set under all strings left after dropping, or for Hamming blanking, k of
 * its n codes, then finds near members by looking up the candidate's own strings. Both add and
 * any_nearer get those strings from variants, so equal strings land on equal keys. A shared string
 * only nominates a member; packed_distance decides. The hash table is never more than half full,
 * which is what ends every probe loop.
 */
#include "deletion_index.h"

#include <algorithm>
#include <limits>

namespace korvanix {
namespace core {

namespace {

constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
// 21 codes take 63 bits, so even the shift by 3 * (p + 1) in remove_at stays below 64, where it
// would be undefined.
constexpr unsigned kMaxCodes = 21;

unsigned code_at(uint64_t codes, unsigned i) {
    return static_cast<unsigned>(codes >> (3 * i)) & 7u;
}

// `codes` without the code at position p.
uint64_t remove_at(uint64_t codes, unsigned p) {
    const uint64_t low = p == 0 ? 0 : codes & ((uint64_t(1) << (3 * p)) - 1);
    return low | ((codes >> (3 * (p + 1))) << (3 * p));
}

// After step i, c is the binomial of n - k + i over i, so each division is exact: n = 5, k = 2
// gives 4, then 4 * 5 / 2 = 10. Needs k <= n.
uint64_t choose(unsigned n, unsigned k) {
    uint64_t c = 1;
    for (unsigned i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

uint64_t mix(uint64_t key, uint32_t tag) {
    uint64_t h = (key ^ (uint64_t(tag) << 32 | tag)) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

}  // namespace

uint32_t packed_distance(SetMetric metric, uint64_t a, uint64_t b, unsigned n, uint32_t s,
                         uint32_t g) {
    if (metric == SetMetric::Hamming) {
        uint32_t d = 0;
        for (unsigned i = 0; i < n; ++i) d += code_at(a, i) == code_at(b, i) ? 0u : s;
        return d;
    }
    // Rows of a (member) against columns of b (candidate), one row kept.
    uint32_t row[kMaxCodes + 1];
    // With s = g = 1, a = (1,2) and b = (2,3), the rows become 0 1 2, then 1 1 2, then 2 1 2.
    // Levenshtein reads the corner, 2; the other metric takes the least of last row and last
    // column, 1.
    for (unsigned j = 0; j <= n; ++j) row[j] = j * g;
    uint32_t column_min = row[n];
    for (unsigned i = 1; i <= n; ++i) {
        const unsigned c = code_at(a, i - 1);
        uint32_t diag = row[0];
        row[0] = i * g;
        for (unsigned j = 1; j <= n; ++j) {
            const uint32_t up = row[j];
            uint32_t v = up + g;
            if (row[j - 1] + g < v) v = row[j - 1] + g;
            const uint32_t from_diag = diag + (c == code_at(b, j - 1) ? 0u : s);
            if (from_diag < v) v = from_diag;
            // Keeps the previous row's value before row[j] is overwritten, as the next column
            // needs it for its diagonal.
            diag = up;
            row[j] = v;
        }
        if (row[n] < column_min) column_min = row[n];
    }
    if (metric == SetMetric::Levenshtein) return row[n];
    uint32_t v = column_min;
    for (unsigned j = 0; j <= n; ++j) v = row[j] < v ? row[j] : v;
    return v;
}

int DeletionIndex::depth_for(SetMetric metric, unsigned n, uint32_t s, uint32_t g,
                             uint32_t required_distance) {
    if (required_distance == 0 || n > kMaxCodes) return -1;
    uint32_t unit;
    if (metric == SetMetric::Hamming) {
        if (s == 0 || uint64_t(n) * s > kMax32) return -1;
        unit = s;
    } else {
        // Every sum of an n x n table is at most 2n * g + s (see the edit
        // table's all-indel path).
        if (s == 0 || g == 0 || uint64_t(2 * n) * g + s > kMax32) return -1;
        unit = s < g ? s : g;
    }
    // Costs s = 3, g = 2 and r = 6 give k = 5 / 2 = 2. The test k >= n must precede choose, whose
    // n - k would wrap.
    const uint32_t k = (required_distance - 1) / unit;
    if (k >= n || choose(n, k) > kMaxVariants) return -1;
    return static_cast<int>(k);
}

DeletionIndex::DeletionIndex(SetMetric metric, unsigned n, uint32_t cost_sub, uint32_t cost_indel,
                             unsigned k)
    : metric_(metric), n_(n), sub_(cost_sub), indel_(cost_indel), k_(k), slots_(1024) {
    // Value-initialized entries have id 0, which is a real member's id, so free slots must be
    // marked explicitly.
    for (Entry& e : slots_) e.id = kEmpty;
}

void DeletionIndex::variants(uint64_t codes,
                             std::vector<std::pair<uint64_t, uint32_t>>& out) const {
    out.clear();
    // Combinations of k positions in increasing order, as a stack of
    // positions; each string removes (or blanks) exactly those positions.
    unsigned pos[kMaxCodes + 1];
    const unsigned n = n_, k = k_;
    for (unsigned i = 0; i < k; ++i) pos[i] = i;
    for (;;) {
        if (metric_ == SetMetric::Hamming) {
            uint64_t blanked = codes;
            uint32_t mask = 0;
            for (unsigned i = 0; i < k; ++i) {
                blanked &= ~(uint64_t(7) << (3 * pos[i]));
                mask |= uint32_t(1) << pos[i];
            }
            out.emplace_back(blanked, mask);
        } else {
            uint64_t v = codes;
            // Removing the highest position first leaves the lower positions in pos still valid.
            for (unsigned i = k; i-- > 0;) v = remove_at(v, pos[i]);  // highest first
            out.emplace_back(v, 0u);
        }
        // Next combination.
        unsigned i = k;
        while (i > 0 && pos[i - 1] == n - k + (i - 1)) --i;
        if (i == 0) break;
        ++pos[i - 1];
        for (unsigned j = i; j < k; ++j) pos[j] = pos[j - 1] + 1;
    }
    std::sort(out.begin(), out.end());
    // Deleting either of two equal neighbours gives the same string: (1,1,2) with k = 1 yields two
    // keys, not three.
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::size_t DeletionIndex::slot_of(uint64_t key, uint32_t tag) const {
    return static_cast<std::size_t>(mix(key, tag)) & (slots_.size() - 1);
}

// Needs a free slot, or the probe never ends. Equal keys of different members each take their own
// slot.
void DeletionIndex::insert(uint64_t key, uint32_t tag, uint32_t id) {
    std::size_t i = slot_of(key, tag);
    const std::size_t mask = slots_.size() - 1;
    while (slots_[i].id != kEmpty) i = (i + 1) & mask;
    slots_[i] = Entry{key, tag, id};
    ++used_;
}

void DeletionIndex::grow() {
    std::vector<Entry> old(slots_.size() * 2);
    old.swap(slots_);
    // Slots depend on the table size, so every entry is filed again, and insert recounts used_
    // from zero.
    for (Entry& e : slots_) e.id = kEmpty;
    used_ = 0;
    for (const Entry& e : old) {
        if (e.id != kEmpty) insert(e.key, e.tag, e.id);
    }
}

void DeletionIndex::add(uint64_t codes) {
    const uint32_t id = static_cast<uint32_t>(codes_.size());
    codes_.push_back(codes);
    std::vector<std::pair<uint64_t, uint32_t>> keys;
    variants(codes, keys);
    // Load at most one half keeps probe runs short.
    while (2 * (used_ + keys.size()) > slots_.size()) grow();
    for (const auto& kt : keys) insert(kt.first, kt.second, id);
}

bool DeletionIndex::any_nearer(uint64_t candidate, uint32_t required_distance) const {
    std::vector<std::pair<uint64_t, uint32_t>> keys;
    variants(candidate, keys);
    const std::size_t mask = slots_.size() - 1;
    // Requests all starting slots first, so that their memory loads can overlap before the probing
    // begins.
    for (const auto& kt : keys) {
        __builtin_prefetch(&slots_[slot_of(kt.first, kt.second)]);
    }
    for (const auto& kt : keys) {
        for (std::size_t i = slot_of(kt.first, kt.second); slots_[i].id != kEmpty;
             i = (i + 1) & mask) {
            const Entry& e = slots_[i];
            if (e.key != kt.first || e.tag != kt.second) continue;
            // Sharing a string is not enough: with unit costs and k = 1, (1,2,3) and (2,3,1) share
            // (2,3) but lie at distance 2, not below r = 2.
            if (packed_distance(metric_, codes_[e.id], candidate, n_, sub_, indel_) <
                required_distance) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace core
}  // namespace korvanix
