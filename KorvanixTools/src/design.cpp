// Greedy design of a barcode set: candidates are offered in batches from R
// (so that R can show progress and notice Ctrl-C between them), and each is
// kept when it passes the chosen sequence checks and keeps the required
// distance from every member so far.
#include <Rcpp.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "design_search.h"
#include "metric_handle.h"
#include "texts.h"

namespace {

// Which sequence checks a candidate must pass.
struct Checks {
    bool gc_content;             // GC share within [0.4, 0.6]
    bool no_triplets;            // no AAA, CCC, GGG or TTT
    bool no_self_complementary;  // not its own reverse complement

    bool pass(const Sequence& s) const {
        return (!gc_content || s.isGCContentRight()) && (!no_triplets || !s.containsTriples()) &&
               (!no_self_complementary || !s.isSelfComplementary());
    }
};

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
    // Checks through `metric` over all members.
    GreedySet(boost::shared_ptr<Distance> metric, uint64_t seq_length, unsigned int required,
              Checks checks)
        : metric_(std::move(metric)), seq_length_(seq_length), required_(required),
          checks_(checks) {}

    // Checks through an index of the members.
    GreedySet(korvanix::BarcodeSetIndex index, unsigned int required, Checks checks)
        : index_(new korvanix::BarcodeSetIndex(std::move(index))),
          seq_length_(index_->seq_length()), required_(required), checks_(checks) {}

    void add(const std::string& text, const Sequence& packed) {
        texts_.push_back(text);
        if (index_) {
            index_->add(packed);
        } else {
            members_.push_back(packed);
        }
    }

    // Whether `candidate` keeps the required distance from every member: the
    // one place of the insertability check.
    bool admits(const Sequence& candidate) {
        if (index_) return index_->is_insertable(candidate, required_);
        return metric_->is_seq_insertable(members_, candidate, seq_length_, required_);
    }

    const Checks& checks() const { return checks_; }
    std::size_t size() const { return texts_.size(); }
    const std::vector<std::string>& texts() const { return texts_; }

private:
    std::unique_ptr<korvanix::BarcodeSetIndex> index_;
    boost::shared_ptr<Distance> metric_;  // without an index
    uint64_t seq_length_;
    unsigned int required_;
    Checks checks_;
    std::vector<std::string> texts_;
    std::vector<Sequence> members_;  // without an index
};

// The set for a metric object: indexed unless the metric is cached.
std::unique_ptr<GreedySet> new_greedy_set(SEXP metric, uint64_t seq_length, unsigned int required,
                                          Checks checks) {
    boost::shared_ptr<Distance> native = metric_from_sexp(metric);
    if (!boost::dynamic_pointer_cast<CacheDistance>(native)) {
        // The object's name and costs are those its native metric was made
        // from (checked by R: a known name, costs of 0 to 4294967295).
        const Rcpp::List object(metric);
        const std::string name = Rcpp::as<std::string>(object["metric"]);
        const double cost_sub = Rcpp::as<double>(object["cost_sub"]);
        const double cost_indel = Rcpp::as<double>(object["cost_indel"]);
        return std::unique_ptr<GreedySet>(new GreedySet(
            korvanix::BarcodeSetIndex(name, static_cast<unsigned int>(cost_sub),
                                      static_cast<unsigned int>(cost_indel), seq_length),
            required, checks));
    }
    return std::unique_ptr<GreedySet>(new GreedySet(native, seq_length, required, checks));
}

GreedySet& greedy_set(SEXP design) {
    Rcpp::XPtr<GreedySet> pointer(design);
    if (pointer.get() == nullptr) Rcpp::stop("the design state is gone");
    return *pointer;
}

}  // namespace

bool design_allows(SEXP design, const Sequence& candidate) {
    return greedy_set(design).checks().pass(candidate);
}

// A new design whose set starts with `start`, taken as given.
// [[Rcpp::export(rng = false)]]
SEXP kt_design_new(SEXP metric, SEXP start, double seq_length, double required, bool gc_content,
                   bool no_triplets, bool no_self_complementary) {
    std::unique_ptr<GreedySet> set =
        new_greedy_set(metric, static_cast<uint64_t>(seq_length), static_cast<unsigned int>(required),
                       Checks{gc_content, no_triplets, no_self_complementary});
    const std::vector<std::string> texts = texts_from_sexp(start);
    for (const std::string& text : texts) set->add(text, Sequence(text));
    Rcpp::XPtr<GreedySet> pointer(set.get(), true);
    set.release();
    return pointer;
}

namespace {

// Offers one candidate; counts it, and whether it passed the checks.
void offer(GreedySet& set, const std::string& text, double& tried, double& passed) {
    const Sequence candidate(text);
    ++tried;
    if (!set.checks().pass(candidate)) return;
    ++passed;
    if (set.admits(candidate)) set.add(text, candidate);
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
// of `length` letters, made here one at a time instead of as R strings.
// [[Rcpp::export(rng = false)]]
Rcpp::NumericVector kt_design_offer_enumerated(SEXP design, int length, double from, int count,
                                               double target) {
    GreedySet& set = greedy_set(design);
    double tried = 0, passed = 0;
    std::string text(static_cast<std::size_t>(length), 'A');
    for (int k = 0; k < count && static_cast<double>(set.size()) < target; ++k) {
        enumerated_text(static_cast<uint64_t>(from) + static_cast<uint64_t>(k), text);
        offer(set, text, tried, passed);
    }
    return Rcpp::NumericVector::create(tried, passed);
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
