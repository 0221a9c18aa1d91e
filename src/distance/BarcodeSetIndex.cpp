#include <Korvanix/BarcodeSetIndex.h>

#include <Korvanix/Distance.h>

#include <map>
#include <mutex>

#include "../core/edit/edit_sets.h"
#include "../core/index/deletion_index.h"

namespace korvanix {

namespace {

enum class Kind { Hamming, Levenshtein, SequenceLevenshtein, Other };

Kind kind_of(const std::string& metric) {
    if (metric == "hamming") return Kind::Hamming;
    if (metric == "levenshtein") return Kind::Levenshtein;
    if (metric == "seqlev") return Kind::SequenceLevenshtein;
    return Kind::Other;
}

core::SetMetric set_metric(Kind kind) {
    return kind == Kind::Hamming       ? core::SetMetric::Hamming
           : kind == Kind::Levenshtein ? core::SetMetric::Levenshtein
                                       : core::SetMetric::SequenceLevenshtein;
}

// The first n codes through at(), packed (n <= 21).
uint64_t packed_codes(const Sequence& s, uint64_t n) {
    uint64_t codes = 0;
    for (uint64_t i = 0; i < n; ++i) codes |= uint64_t(s.at(i) & 7u) << (3 * i);
    return codes;
}

}  // namespace

struct BarcodeSetIndex::Impl {
    Kind kind;
    unsigned int sub;
    unsigned int indel;
    uint64_t n;
    boost::shared_ptr<Distance> metric;
    std::vector<Sequence> members;
    // Members filed in the tables (Hamming: those of length n; else all),
    // by packed codes, and the Hamming members measured one by one.
    std::vector<uint64_t> filed;
    std::vector<Sequence> unfiled;
    mutable std::mutex tables_lock;
    mutable std::map<uint32_t, std::unique_ptr<core::DeletionIndex>> tables;

    // The metric's is_seq_insertable over `set`. The edit metrics' own
    // method polls R's interrupt, which only R's thread may do; the index
    // promises is_insertable to any thread, so it asks the same core walk
    // with no interrupt instead.
    bool scan(const std::vector<Sequence>& set, const Sequence& candidate,
              uint32_t required) const {
        NoInterrupt none;
        if (kind == Kind::Levenshtein)
            return edit_is_seq_insertable<EditResult::Levenshtein>(set, candidate, n, required,
                                                                   sub, indel, none);
        if (kind == Kind::SequenceLevenshtein)
            return edit_is_seq_insertable<EditResult::SequenceLevenshtein>(
                set, candidate, n, required, sub, indel, none);
        return metric->is_seq_insertable(set, candidate, n, required);
    }

    bool fileable(const Sequence& s) const {
        return kind != Kind::Other && n <= 21 && (kind != Kind::Hamming || s.length() == n);
    }

    // The table for a required distance, built on first use; null where the
    // tables do not answer.
    const core::DeletionIndex* table(uint32_t required) const {
        const int k = core::DeletionIndex::depth_for(set_metric(kind), static_cast<unsigned>(n),
                                                     sub, indel, required);
        if (k < 0) return nullptr;
        std::lock_guard<std::mutex> hold(tables_lock);
        std::unique_ptr<core::DeletionIndex>& t = tables[required];
        if (!t) {
            t.reset(new core::DeletionIndex(set_metric(kind), static_cast<unsigned>(n), sub, indel,
                                            static_cast<unsigned>(k)));
            for (uint64_t codes : filed) t->add(codes);
        }
        return t.get();
    }
};

BarcodeSetIndex::BarcodeSetIndex(const std::string& metric, unsigned int cost_sub,
                                 unsigned int cost_indel, uint64_t seq_length)
    : impl_(new Impl) {
    impl_->kind = kind_of(metric);
    impl_->sub = cost_sub;
    impl_->indel = cost_indel;
    impl_->n = seq_length;
    impl_->metric = create_distance_func(metric, cost_sub, cost_indel);
}

BarcodeSetIndex::~BarcodeSetIndex() = default;
BarcodeSetIndex::BarcodeSetIndex(BarcodeSetIndex&&) noexcept = default;
BarcodeSetIndex& BarcodeSetIndex::operator=(BarcodeSetIndex&&) noexcept = default;

void BarcodeSetIndex::add(const Sequence& member) {
    Impl& m = *impl_;
    m.members.push_back(member);
    const Sequence& copy = m.members.back();
    if (m.fileable(copy)) {
        const uint64_t codes = packed_codes(copy, m.n);
        m.filed.push_back(codes);
        for (auto& entry : m.tables) entry.second->add(codes);
    } else if (m.kind == Kind::Hamming) {
        m.unfiled.push_back(copy);
    }
}

bool BarcodeSetIndex::is_insertable(const Sequence& candidate,
                                    unsigned int required_distance) const {
    const Impl& m = *impl_;
    if (m.members.empty()) return true;
    // Phaseshift measures (and may raise) even where nothing can be nearer
    // than 0; the other metrics raise nothing.
    if (m.kind == Kind::Other) {
        return m.metric->is_seq_insertable(m.members, candidate, m.n, required_distance);
    }
    if (required_distance == 0) return true;
    const core::DeletionIndex* table =
        candidate.length() == m.n && m.n <= 21 ? m.table(required_distance) : nullptr;
    if (table == nullptr) return m.scan(m.members, candidate, required_distance);
    if (table->any_nearer(packed_codes(candidate, m.n), required_distance)) return false;
    return m.unfiled.empty() || m.scan(m.unfiled, candidate, required_distance);
}

std::size_t BarcodeSetIndex::size() const { return impl_->members.size(); }
const std::vector<Sequence>& BarcodeSetIndex::members() const { return impl_->members; }
uint64_t BarcodeSetIndex::seq_length() const { return impl_->n; }

}  // namespace korvanix
