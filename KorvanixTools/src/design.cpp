// Greedy design of a barcode set: candidates are offered in batches from R
// (so that R can show progress and notice Ctrl-C between them), and each is
// kept when it passes the chosen sequence checks and keeps the required
// distance from every member so far.
//
// Balanced design keeps such candidates in a pool instead, and whenever the
// pool is full takes the one that keeps the bases at each position most
// even: adding a base to a position whose count for it is c raises that
// position's sum of squared counts by 2c + 1, so the candidate with the
// smallest sum, over positions, of the counts of its own bases keeps the
// grown set's counts closest to even. Picking so for every new member keeps
// every prefix of the set balanced, not only the whole. After each pick the
// pool drops what comes too close to the new member, so everything in it is
// insertable at all times. For two-colour chemistry, candidates that light
// a channel still dark at some position come first until the set reaches
// the prefix that must have both channels everywhere.
#include <Rcpp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "design_constraints.h"
#include "design_order.h"
#include "design_search.h"
#include "metric_handle.h"
#include "texts.h"

namespace {

// The set built so far. Members keep their texts and their packed form.
//
// The insertability check goes one of two ways, fixed when the set is made:
// through a korvanix::BarcodeSetIndex of the members, which answers exactly
// what the metric's is_seq_insertable answers over them (and measures only a
// few members where its tables apply), or through the metric object itself
// over all members. The second way is kept for a cached metric, whose memo
// must see every query, and for a metric the index cannot be made for.
class GreedySet {
public:
    // Checks through `metric` over all members, or through `index` when
    // given (the metric then measures single pairs only).
    GreedySet(boost::shared_ptr<Distance> metric, uint64_t seq_length, unsigned int required,
              CandidateFilter filter, std::unique_ptr<korvanix::BarcodeSetIndex> index)
        : index_(std::move(index)), metric_(std::move(metric)), seq_length_(seq_length),
          required_(required), filter_(std::move(filter)),
          counts_(static_cast<std::size_t>(seq_length)), red_(counts_.size(), false),
          green_(counts_.size(), false) {
        for (auto& count : counts_) count.fill(0);
    }

    void add(const std::string& text, const Sequence& packed) {
        texts_.push_back(text);
        if (index_) {
            index_->add(packed);
        } else {
            members_.push_back(packed);
        }
        for (std::size_t p = 0; p < counts_.size() && p < text.size(); ++p) {
            const unsigned int base = base_index(text[p]);
            ++counts_[p][base];
            red_[p] = red_[p] || base <= 1;            // A or C
            green_[p] = green_[p] || base % 3 == 0;    // A or T
        }
    }

    // From now on candidates wait in a pool of `capacity` and join by
    // balance; until the set has `cover_until` members, those that light a
    // dark channel come first.
    void balance(std::size_t capacity, std::size_t cover_until) {
        pool_capacity_ = capacity;
        cover_until_ = cover_until;
    }
    bool balancing() const { return pool_capacity_ > 0; }

    // An insertable candidate joins the pool, and the best of the pool joins
    // the set once the pool is full.
    void wait(const std::string& text, const Sequence& packed) {
        pool_.push_back(Waiting{text, packed});
        if (pool_.size() >= pool_capacity_) pick();
    }

    // Takes the best of the pool into the set; false when the pool is empty.
    bool pick() {
        if (pool_.empty()) return false;
        std::size_t best = 0;
        std::pair<long, unsigned long> best_score = score(pool_[0].text);
        for (std::size_t i = 1; i < pool_.size(); ++i) {
            const std::pair<long, unsigned long> s = score(pool_[i].text);
            if (s < best_score) {
                best_score = s;
                best = i;
            }
        }
        const Waiting chosen = pool_[best];
        pool_.erase(pool_.begin() + static_cast<std::ptrdiff_t>(best));
        add(chosen.text, chosen.packed);
        const std::vector<Sequence> newest{chosen.packed};
        std::size_t kept = 0;
        for (std::size_t i = 0; i < pool_.size(); ++i) {
            if (metric_->is_seq_insertable(newest, pool_[i].packed, seq_length_, required_))
                pool_[kept++] = pool_[i];
        }
        pool_.erase(pool_.begin() + static_cast<std::ptrdiff_t>(kept), pool_.end());
        return true;
    }

    // Whether `candidate` keeps the required distance from every member: the
    // one place of the insertability check.
    bool admits(const Sequence& candidate) {
        if (index_) return index_->is_insertable(candidate, required_);
        return metric_->is_seq_insertable(members_, candidate, seq_length_, required_);
    }

    const CandidateFilter& filter() const { return filter_; }
    std::size_t size() const { return texts_.size(); }
    const std::vector<std::string>& texts() const { return texts_; }

private:
    struct Waiting {
        std::string text;
        Sequence packed{0, 0};
    };

    // A, C, G, T as 0..3, any other letter as 4.
    static unsigned int base_index(char c) {
        switch (c) {
            case 'A': return 0;
            case 'C': return 1;
            case 'G': return 2;
            case 'T': return 3;
            default: return 4;
        }
    }

    // Smaller is better: first minus the dark channels the text lights
    // (while they still count), then the sum of its bases' counts.
    std::pair<long, unsigned long> score(const std::string& text) const {
        const bool cover = texts_.size() < cover_until_;
        long lit = 0;
        unsigned long crowd = 0;
        for (std::size_t p = 0; p < counts_.size() && p < text.size(); ++p) {
            const unsigned int base = base_index(text[p]);
            crowd += counts_[p][base];
            if (cover) lit += (!red_[p] && base <= 1) + (!green_[p] && base % 3 == 0);
        }
        return {-lit, crowd};
    }

    std::unique_ptr<korvanix::BarcodeSetIndex> index_;
    boost::shared_ptr<Distance> metric_;
    uint64_t seq_length_;
    unsigned int required_;
    CandidateFilter filter_;
    std::vector<std::string> texts_;
    std::vector<Sequence> members_;  // without an index
    // Per position, how many members hold A, C, G, T or another letter;
    // whether some member lights the red (A, C) or the green (A, T) channel.
    std::vector<std::array<unsigned long, 5>> counts_;
    std::vector<bool> red_, green_;
    std::size_t pool_capacity_ = 0;  // 0: no pool, plain greedy
    std::size_t cover_until_ = 0;
    std::vector<Waiting> pool_;
};

// The set for a metric object: indexed unless the metric is cached.
std::unique_ptr<GreedySet> new_greedy_set(SEXP metric, uint64_t seq_length, unsigned int required,
                                          CandidateFilter filter) {
    boost::shared_ptr<Distance> native = metric_from_sexp(metric);
    if (!boost::dynamic_pointer_cast<CacheDistance>(native)) {
        // The object's name and costs are those its native metric was made
        // from (checked by R: a known name, costs of 0 to 4294967295).
        const Rcpp::List object(metric);
        const std::string name = Rcpp::as<std::string>(object["metric"]);
        const double cost_sub = Rcpp::as<double>(object["cost_sub"]);
        const double cost_indel = Rcpp::as<double>(object["cost_indel"]);
        std::unique_ptr<korvanix::BarcodeSetIndex> index(
            new korvanix::BarcodeSetIndex(name, static_cast<unsigned int>(cost_sub),
                                          static_cast<unsigned int>(cost_indel), seq_length));
        return std::unique_ptr<GreedySet>(
            new GreedySet(native, seq_length, required, std::move(filter), std::move(index)));
    }
    return std::unique_ptr<GreedySet>(
        new GreedySet(native, seq_length, required, std::move(filter), nullptr));
}

GreedySet& greedy_set(SEXP design) {
    Rcpp::XPtr<GreedySet> pointer(design);
    if (pointer.get() == nullptr) Rcpp::stop("the design state is gone");
    return *pointer;
}

}  // namespace

bool design_allows(SEXP design, const Sequence& candidate) {
    return greedy_set(design).filter().pass(candidate.asString());
}

// A new design whose set starts with `start`, taken as given; candidates
// must pass the constraints of `filter` (design_filter() in R).
// [[Rcpp::export(rng = false)]]
SEXP kt_design_new(SEXP metric, SEXP start, double seq_length, double required, SEXP filter) {
    std::unique_ptr<GreedySet> set =
        new_greedy_set(metric, static_cast<uint64_t>(seq_length), static_cast<unsigned int>(required),
                       CandidateFilter(filter));
    const std::vector<std::string> texts = texts_from_sexp(start);
    for (const std::string& text : texts) set->add(text, Sequence(text));
    Rcpp::XPtr<GreedySet> pointer(set.get(), true);
    set.release();
    return pointer;
}

namespace {

// Offers one candidate; counts it, and whether it passed the checks.
void offer(GreedySet& set, const std::string& text, double& tried, double& passed) {
    ++tried;
    if (!set.filter().pass(text)) return;
    ++passed;
    const Sequence candidate(text);
    if (!set.admits(candidate)) return;
    if (set.balancing()) {
        set.wait(text, candidate);
    } else {
        set.add(text, candidate);
    }
}

// Text number `index` of all texts of text.size() letters over ACGT, in
// lexicographic order (A < C < G < T, first letter most significant).
void enumerated_text(uint64_t index, std::string& text) {
    static const char letters[4] = {'A', 'C', 'G', 'T'};
    for (std::size_t p = text.size(); p-- > 0;) {
        text[p] = letters[index & 3];
        index >>= 2;
    }
}

}  // namespace

// Offers the candidates in order until the set has `target` members. Returns
// how many candidates were looked at and how many of them passed the checks.
// The set keeps what it took even when an interrupt ends the call.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector kt_design_offer(SEXP design, SEXP candidates, double target) {
    GreedySet& set = greedy_set(design);
    const R_xlen_t n = Rf_xlength(candidates);
    double tried = 0, passed = 0;
    for (R_xlen_t i = 0; i < n && static_cast<double>(set.size()) < target; ++i)
        offer(set, CHAR(STRING_ELT(candidates, i)), tried, passed);
    return Rcpp::NumericVector::create(tried, passed);
}

// As kt_design_offer for the enumerated candidates from..from + count - 1
// of `length` letters, made here one at a time instead of as R strings, in
// the order that `keys` give (see IndexPermutation; none: lexicographic).
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector kt_design_offer_enumerated(SEXP design, int length, double from, int count,
                                               double target, Rcpp::NumericVector keys) {
    GreedySet& set = greedy_set(design);
    std::vector<uint64_t> words;
    for (double key : keys) words.push_back(static_cast<uint64_t>(key));
    const IndexPermutation order(2u * static_cast<unsigned int>(length), words);
    double tried = 0, passed = 0;
    std::string text(static_cast<std::size_t>(length), 'A');
    for (int k = 0; k < count && static_cast<double>(set.size()) < target; ++k) {
        enumerated_text(order(static_cast<uint64_t>(from) + static_cast<uint64_t>(k)), text);
        offer(set, text, tried, passed);
    }
    return Rcpp::NumericVector::create(tried, passed);
}

// Balanced picking from now on (see the top of this file): a pool of
// `capacity` candidates; channels lit first until `cover_until` members.
// [[Rcpp::export(rng = false)]]
void kt_design_balance(SEXP design, double capacity, double cover_until) {
    greedy_set(design).balance(static_cast<std::size_t>(capacity),
                               static_cast<std::size_t>(cover_until));
}

// Once the candidates have run out: the pool joins the set, best first,
// until the set has `target` members or the pool is empty.
// [[Rcpp::export(rng = false)]]
void kt_design_drain(SEXP design, double target) {
    GreedySet& set = greedy_set(design);
    while (static_cast<double>(set.size()) < target && set.pick()) {
    }
}

// The members, in the order they joined.
// [[Rcpp::export(rng = false)]]
Rcpp::CharacterVector kt_design_members(SEXP design) {
    return Rcpp::wrap(greedy_set(design).texts());
}

// Texts of `length` letters from codes 1..4 (A, C, G, T), `length` codes each.
// [[Rcpp::export(rng = false)]]
Rcpp::CharacterVector kt_texts_from_codes(Rcpp::IntegerVector codes, int length) {
    static const char letters[4] = {'A', 'C', 'G', 'T'};
    const R_xlen_t count = length > 0 ? codes.size() / length : 0;
    Rcpp::CharacterVector out(count);
    std::string text(static_cast<std::size_t>(length), 'A');
    for (R_xlen_t k = 0; k < count; ++k) {
        for (int p = 0; p < length; ++p) text[p] = letters[(codes[k * length + p] - 1) & 3];
        out[k] = text;
    }
    return out;
}

// The number of members.
// [[Rcpp::export(rng = false)]]
double kt_design_size(SEXP design) { return static_cast<double>(greedy_set(design).size()); }
