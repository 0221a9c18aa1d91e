#include "capped_demultiplexers.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "../core/common/errors.h"
#include "../core/common/nearest.h"
#include "../core/common/no_distance.h"
#include "../core/common/work_poll.h"
#include "../core/edit/bit_parallel.h"
#include "../core/edit/edit_shortcuts.h"
#include "../core/edit/edit_table.h"
#include "../core/index/capped_index.h"
#include "demultiplexers.h"

namespace korvanix {

uint32_t capped_start(uint32_t max_distance, uint32_t start) {
    // max_distance < start <= kNoDistance, so max_distance + 1 cannot wrap.
    return max_distance < start ? max_distance + 1 : start;
}

CappedPath capped_path() {
    const char* wanted = std::getenv("KORVANIX_CAPPED_INDEX");
    if (wanted == nullptr) return CappedPath::Auto;
    if (std::strcmp(wanted, "index") == 0) return CappedPath::Index;
    if (std::strcmp(wanted, "scan") == 0) return CappedPath::Scan;
    return CappedPath::Auto;
}

namespace {

void check_range(const std::vector<std::string>& reads, std::size_t begin, std::size_t end) {
    if (begin > end || end > reads.size()) throw Error("Read range out of bounds.");
}

class CappedScan final : public Demultiplexer {
public:
    CappedScan(std::unique_ptr<Demultiplexer> plain, uint32_t max_distance)
        : plain_(std::move(plain)),
          max_(max_distance),
          start_(capped_start(max_distance, plain_->start_value())) {}

    std::size_t barcode_count() const override { return plain_->barcode_count(); }
    uint32_t start_value() const override { return start_; }

    void assign(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                Assignment* out, Interrupt& interrupt) const override {
        plain_->assign(reads, begin, end, out, interrupt);
        cap(out, end - begin);
    }
    void assign_nearest(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                        Assignment* out, Interrupt& interrupt) const override {
        plain_->assign_nearest(reads, begin, end, out, interrupt);
        cap(out, end - begin);
    }

private:
    // The plain call has checked the range (begin <= end).
    void cap(Assignment* out, std::size_t count) const {
        for (std::size_t i = 0; i < count; ++i) {
            Assignment& a = out[i];
            if (a.distance > max_) {
                a.barcode = kNoBarcode;
                a.distance = start_;
            }
            if (a.runner_up > start_) a.runner_up = start_;
        }
    }

    std::unique_ptr<Demultiplexer> plain_;
    uint32_t max_;
    uint32_t start_;
};

// An index demultiplexer: assign and assign_nearest are one run, with or
// without the runner-up.
class CappedIndex : public Demultiplexer {
public:
    CappedIndex(std::size_t count, uint32_t start) : count_(count), start_(start) {}

    std::size_t barcode_count() const final { return count_; }
    uint32_t start_value() const final { return start_; }

    void assign(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                Assignment* out, Interrupt& interrupt) const final {
        check_range(reads, begin, end);
        run(reads, begin, end, out, interrupt, true);
    }
    void assign_nearest(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                        Assignment* out, Interrupt& interrupt) const final {
        check_range(reads, begin, end);
        run(reads, begin, end, out, interrupt, false);
    }

protected:
    const std::size_t count_;
    const uint32_t start_;  // c

private:
    virtual void run(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
                     Assignment* out, Interrupt& interrupt, bool runner_up) const = 0;
};

// Barcodes of L bytes, cost s > 0 with L x s < 2^32 (no sum wraps, so a
// barcode is within the cap exactly when at most k = max / s bytes differ),
// and k + 1 <= L parts.
class HammingCapped final : public CappedIndex {
public:
    HammingCapped(const std::vector<std::string>& barcodes, uint32_t cost_sub,
                  uint32_t max_distance)
        : CappedIndex(barcodes.size(), capped_start(max_distance, kNoDistance)),
          length_(barcodes[0].size()),
          sub_(cost_sub),
          most_(max_distance / cost_sub),
          parts_(barcodes, most_ + 1) {}

private:
    // Reads go through the table in a pipeline of three steps a few reads
    // apart (PartTable's prepare, find, near): while one read is
    // measured, the runs of a later one and the run starts of a later one
    // still are on their way from memory, so that the misses of many reads
    // overlap. A read of another length is raised when it is its turn to be
    // measured, after every read before it has its answer.
    static constexpr std::size_t kStep = 8;           // reads between two steps
    static constexpr std::size_t kSlots = 4 * kStep;  // reads in flight, a power of two

    void run(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
             Assignment* out, Interrupt& interrupt, bool runner_up) const override {
        WorkPoll poll(interrupt);
        const std::size_t words = parts_.words();
        const std::size_t parts = parts_.parts();
        // Per slot: codes, foreign mask, keys, runs, and whether the read
        // has the barcodes' length.
        std::vector<uint64_t> codes(kSlots * words), foreign(kSlots * words), keys(kSlots * parts);
        std::vector<core::PartTable::Run> runs(kSlots * parts);
        bool fits[kSlots] = {};
        const uint64_t per_barcode = 2 * uint64_t(length_) + 1;
        const auto prepare = [&](std::size_t r) {
            const std::size_t s = r % kSlots;
            fits[s] = reads[r].size() == length_;
            if (fits[s])
                parts_.prepare(reads[r], &codes[s * words], &foreign[s * words], &keys[s * parts]);
        };
        const auto find = [&](std::size_t r) {
            const std::size_t s = r % kSlots;
            if (fits[s]) parts_.find(&foreign[s * words], &keys[s * parts], &runs[s * parts]);
        };
        const auto measure = [&](std::size_t r) {
            const std::size_t s = r % kSlots;
            if (!fits[s]) throw Error(kReadLengthError);
            const uint64_t* code = &codes[s * words];
            const uint64_t* mask = &foreign[s * words];
            Nearest nearest(start_, runner_up);
            const uint64_t work = parts_.near(code, mask, &runs[s * parts], most_,
                                              [&](std::size_t b, unsigned differing) {
                                                  nearest.offer_unordered(differing * sub_, b);
                                              });
            out[r - begin] = Assignment{nearest.index, nearest.best, nearest.second};
            poll.add(work * per_barcode);
        };
        for (std::size_t r = begin; r < end + 2 * kStep; ++r) {
            if (r < end) prepare(r);
            if (r >= begin + kStep && r - kStep < end) find(r - kStep);
            if (r >= begin + 2 * kStep) measure(r - 2 * kStep);
        }
    }

    std::size_t length_;
    uint32_t sub_;
    uint32_t most_;  // differing bytes within the cap
    core::PartTable parts_;
};

// Lookups and candidates against the sliced scan's fraction of a
// nanosecond per barcode (bench/capped_index.md): the index wins where
// parts * (40 + 5 * expected candidates per part) ns is under half of
// 0.25 ns a barcode. Candidates are expected as for random DNA.
bool hamming_index_pays(std::size_t count, std::size_t length, std::size_t parts) {
    const std::size_t shortest = length / parts;
    double expected = static_cast<double>(count);
    for (std::size_t i = 0; i < shortest && expected > 1e-3; ++i) expected /= 4.0;
    const double index_ns = static_cast<double>(parts) * (40.0 + 5.0 * expected);
    const double scan_ns = 0.25 * static_cast<double>(count);
    return 2.0 * index_ns < scan_ns;
}

// Barcodes of L bytes, costs s, g >= 1 and e = k / min(s, g) deletions (see
// DeletionTable). A read whose table could wrap, and for
// Sequence-Levenshtein a read shorter than L, goes to the capped scan; a
// Levenshtein read shorter than n0 = L - e is at least (L - m) g > k from
// every barcode.
//
// Reads go through the table in two steps one read apart: a read's
// candidates are collected (the next read's strings made and their slots
// asked for meanwhile, so that the misses of consecutive reads overlap) and
// their barcodes' bytes asked for; then, while those arrive, the read before
// it is measured. Answers are written in read order, so a read the scan
// raises an error for has every read before it answered. Candidates are
// measured with the read as the bit-parallel pattern (Levenshtein and
// Sequence-Levenshtein are both symmetric, the transposed table having the
// same last row and column) where the costs have a shortcut and the read
// fits a word, else with the edit table cut off at the bound. The capped
// scan is built on the first read that needs it, so that a run without such
// reads never holds the plain demultiplexer.
template <EditResult Kind>
class EditCapped final : public CappedIndex {
public:
    EditCapped(const std::vector<std::string>& barcodes, uint32_t cost_sub, uint32_t cost_indel,
               uint32_t max_distance, unsigned edits)
        : CappedIndex(barcodes.size(),
                      capped_start(max_distance, edit_start_value<Kind>(barcodes[0].size()))),
          length_(barcodes[0].size()),
          sub_(cost_sub),
          indel_(cost_indel),
          max_(max_distance),
          edits_(edits),
          table_(barcodes, edits) {
        flat_.reserve(length_ * barcodes.size());
        for (const std::string& barcode : barcodes) flat_ += barcode;
    }

private:
    // Whether the table answers `read` exactly, and the read is long enough
    // to be near any barcode.
    bool indexed(const std::string& read) const {
        const std::size_t m = read.size();
        return sums_fit(length_, m, sub_, indel_) &&
               !(Kind == EditResult::SequenceLevenshtein && m < length_) && m + edits_ >= length_;
    }

    const Demultiplexer& scan() const {
        std::call_once(scan_made_, [this] {
            std::vector<std::string> barcodes(count_);
            for (std::size_t b = 0; b < count_; ++b) barcodes[b].assign(flat_, b * length_, length_);
            scan_ = capped_scan(edit_demultiplexer<Kind>(barcodes, sub_, indel_), max_);
        });
        return *scan_;
    }

    // A read between its two steps.
    struct Pending {
        bool indexed = false;
        uint64_t work = 0;            // the table's lookups and buckets
        std::vector<uint32_t> found;  // its candidates
    };

    void run(const std::vector<std::string>& reads, std::size_t begin, std::size_t end,
             Assignment* out, Interrupt& interrupt, bool runner_up) const override {
        WorkPoll poll(interrupt);
        EditTable table;
        const std::size_t strings = table_.max_strings();
        std::vector<uint64_t> key_store(2 * strings);
        uint64_t* keys = key_store.data();       // this read's
        uint64_t* next_keys = keys + strings;  // the next read's
        std::size_t count = 0;
        bool prepared = false;  // keys hold this read's
        Pending pending[2];
        uint64_t eq[256] = {};  // the read's pattern bits per byte, cleared after each read
        const unsigned char* flat = reinterpret_cast<const unsigned char*>(flat_.data());

        const auto collect = [&](std::size_t r, Pending& p) {
            p.indexed = indexed(reads[r]);
            if (!p.indexed) {
                prepared = false;
                return;
            }
            if (!prepared) count = table_.prepare(reads[r], keys);
            prepared = r + 1 < end && indexed(reads[r + 1]);
            const std::size_t next_count = prepared ? table_.prepare(reads[r + 1], next_keys) : 0;
            p.work = table_.collect(keys, count, next_keys, next_count, p.found);
            std::swap(keys, next_keys);
            count = next_count;
            for (uint32_t b : p.found) core::prefetch_address(flat + std::size_t(b) * length_);
        };

        const auto measure = [&](std::size_t r, const Pending& p) {
            const std::string& read = reads[r];
            const std::size_t m = read.size();
            Assignment& a = out[r - begin];
            if (!p.indexed) {
                if (m + edits_ < length_ && sums_fit(length_, m, sub_, indel_) &&
                    Kind == EditResult::Levenshtein) {
                    a = Assignment{kNoBarcode, start_, start_};
                    return;
                }
                // The scan polls on its own.
                if (runner_up) scan().assign(reads, r, r + 1, &a, interrupt);
                else scan().assign_nearest(reads, r, r + 1, &a, interrupt);
                return;
            }
            uint64_t work = p.work;
            const std::vector<uint32_t>& found = p.found;
            Nearest nearest(start_, runner_up);
            if (!found.empty()) {
                const unsigned char* col = reinterpret_cast<const unsigned char*>(read.data());
                const Shortcut cut = shortcut_for(length_, m, sub_, indel_);
                if (cut != Shortcut::None && m <= kWordPattern) {
                    const unsigned pattern = static_cast<unsigned>(m);
                    const unsigned base = pattern_base<Word>(cut, pattern);
                    for (std::size_t j = 0; j < m; ++j) eq[col[j]] |= uint64_t(1) << (base + j);
                    for (uint32_t b : found) {
                        const unsigned char* row = flat + std::size_t(b) * length_;
                        const uint32_t units = static_cast<uint32_t>(unit_distance<Word, Kind>(
                            cut, pattern, length_, [&eq, row](uint64_t j) { return eq[row[j]]; }));
                        const uint32_t d = units * indel_;
                        if (d <= max_) nearest.offer(d, b);
                    }
                    for (std::size_t j = 0; j < m; ++j) eq[col[j]] = 0;
                    work += found.size() * (uint64_t(length_) + uint64_t(m) + 1);
                } else {
                    table.reset(length_, m, sub_, indel_);
                    for (uint32_t b : found) {
                        const unsigned char* row = flat + std::size_t(b) * length_;
                        // In ascending order; a value cut off at the bound is
                        // at least the bound and changes nothing.
                        const uint32_t d = table.fill<Kind, true>(
                            [row](uint64_t i) { return row[i]; }, col, nearest.bound());
                        if (d <= max_) nearest.offer(d, b);
                    }
                    work += found.size() * (uint64_t(length_) + 1) * (uint64_t(m) + 1);
                }
            }
            a = Assignment{nearest.index, nearest.best, nearest.second};
            poll.add(work);
        };

        for (std::size_t r = begin; r < end + 1; ++r) {
            if (r < end) collect(r, pending[(r - begin) % 2]);
            if (r > begin) measure(r - 1, pending[(r - 1 - begin) % 2]);
        }
    }

    std::size_t length_;
    uint32_t sub_;
    uint32_t indel_;
    uint32_t max_;
    std::size_t edits_;
    std::string flat_;  // the barcodes, end to end
    core::DeletionTable table_;
    mutable std::once_flag scan_made_;
    mutable std::unique_ptr<Demultiplexer> scan_;  // the capped scan, once made
};

// The plain edit demultiplexer costs about 25 ns a barcode below 1,000
// barcodes and about 3 ns a barcode through the trie above (bench/w5_index.md);
// the index about 60 ns a lookup (bench/capped_index.md), 5 ns an entry of
// the buckets it reads and 300 ns a candidate's table. A read has v =
// C(L, e) strings, each shared by chance with about N v / A^(L - e)
// barcodes' strings for an alphabet of A letters.
bool edit_index_pays(const std::vector<std::string>& barcodes, unsigned edits) {
    const std::size_t count = barcodes.size();
    const std::size_t length = barcodes[0].size();
    bool seen[256] = {};
    double letters = 0;
    for (const std::string& barcode : barcodes)
        for (unsigned char byte : barcode)
            if (!seen[byte]) {
                seen[byte] = true;
                ++letters;
            }
    const double n = static_cast<double>(count);
    const double v = static_cast<double>(core::DeletionTable::choose(length, edits));
    double shared = n * v;
    for (std::size_t i = edits; i < length && shared > 1e-6; ++i) shared /= letters;
    const double plain_ns = count < 1000 ? 25.0 * n : 3.0 * n;
    const double index_ns = v * (60.0 + 5.0 * shared) + 300.0 * (2.0 + v * shared);
    return index_ns < plain_ns;
}

}  // namespace

std::unique_ptr<Demultiplexer> capped_scan(std::unique_ptr<Demultiplexer> plain,
                                           uint32_t max_distance) {
    return std::make_unique<CappedScan>(std::move(plain), max_distance);
}

std::unique_ptr<Demultiplexer> capped_hamming_demultiplexer(
    const std::vector<std::string>& barcodes, uint32_t cost_sub, uint32_t max_distance,
    CappedPath path) {
    const std::size_t length = barcodes.empty() ? 0 : barcodes[0].size();
    const bool exact = path != CappedPath::Scan && cost_sub != 0 && length != 0 &&
                       uint64_t(length) * cost_sub <= kNoDistance &&
                       uint64_t(max_distance / cost_sub) + 1 <= length &&
                       barcodes.size() < kNoDistance;
    if (exact && (path == CappedPath::Index ||
                  hamming_index_pays(barcodes.size(), length, max_distance / cost_sub + 1)))
        return std::make_unique<HammingCapped>(barcodes, cost_sub, max_distance);
    return capped_scan(hamming_demultiplexer(barcodes, cost_sub), max_distance);
}

}  // namespace korvanix

namespace korvanix {

template <EditResult Kind>
std::unique_ptr<Demultiplexer> capped_edit_demultiplexer(const std::vector<std::string>& barcodes,
                                                         uint32_t cost_sub, uint32_t cost_indel,
                                                         uint32_t max_distance, CappedPath path) {
    const auto scan = [&] {
        return capped_scan(edit_demultiplexer<Kind>(barcodes, cost_sub, cost_indel), max_distance);
    };
    if (path == CappedPath::Scan || cost_sub == 0 || cost_indel == 0) return scan();
    const uint32_t unit = cost_sub < cost_indel ? cost_sub : cost_indel;
    const uint32_t edits = max_distance / unit;
    const std::size_t length = barcodes[0].size();
    if (edits == 0 || edits >= length || !core::DeletionTable::buildable(barcodes, edits) ||
        (path == CappedPath::Auto && !edit_index_pays(barcodes, edits)))
        return scan();
    return std::make_unique<EditCapped<Kind>>(barcodes, cost_sub, cost_indel, max_distance, edits);
}

template std::unique_ptr<Demultiplexer> capped_edit_demultiplexer<EditResult::Levenshtein>(
    const std::vector<std::string>&, uint32_t, uint32_t, uint32_t, CappedPath);
template std::unique_ptr<Demultiplexer> capped_edit_demultiplexer<EditResult::SequenceLevenshtein>(
    const std::vector<std::string>&, uint32_t, uint32_t, uint32_t, CappedPath);

}  // namespace korvanix
