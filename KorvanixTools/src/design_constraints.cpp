#include "design_constraints.h"

#include <Korvanix.h>

#include <algorithm>

namespace {

char complement(char base) {
    switch (base) {
        case 'A': return 'T';
        case 'C': return 'G';
        case 'G': return 'C';
        case 'T': return 'A';
        default: return base;
    }
}

std::string reverse_complement(const std::string& text) {
    std::string out(text.rbegin(), text.rend());
    for (char& base : out) base = complement(base);
    return out;
}

bool is_base(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }

// The text left + barcode + right, read in place: the filter looks at every
// candidate, and making the joined text would cost an allocation each.
class Joined {
public:
    Joined(const std::string& left, const std::string& text, const std::string& right)
        : left_(left), text_(text), right_(right) {}
    std::size_t size() const { return left_.size() + text_.size() + right_.size(); }
    char operator[](std::size_t i) const {
        if (i < left_.size()) return left_[i];
        i -= left_.size();
        if (i < text_.size()) return text_[i];
        return right_[i - text_.size()];
    }

private:
    const std::string& left_;
    const std::string& text_;
    const std::string& right_;
};

}  // namespace

CandidateFilter::CandidateFilter(SEXP spec) {
    const Rcpp::List list(spec);
    const SEXP gc = list["gc_range"];
    if (!Rf_isNull(gc)) {
        const Rcpp::NumericVector range(gc);
        gc_ = true;
        gc_min_ = range[0];
        gc_max_ = range[1];
    }
    const SEXP run = list["max_homopolymer"];
    if (!Rf_isNull(run)) max_homopolymer_ = static_cast<std::size_t>(Rcpp::as<double>(run));
    no_self_complementary_ = Rcpp::as<bool>(list["no_self_complementary"]);
    std::size_t longest_site = 0;
    for (const std::string& site : Rcpp::as<std::vector<std::string>>(list["avoid"])) {
        for (const std::string& form : {site, reverse_complement(site)}) {
            if (std::find(sites_.begin(), sites_.end(), form) == sites_.end())
                sites_.push_back(form);
        }
        longest_site = std::max(longest_site, site.size());
    }
    // A run longer than the limit that touches the barcode stays longer than
    // the limit when cut to max_homopolymer_ context bases on either side;
    // a site that overlaps the barcode reaches at most longest_site - 1
    // bases into the context.
    const std::size_t reach =
        std::max(max_homopolymer_, longest_site > 0 ? longest_site - 1 : std::size_t(0));
    const std::string left = Rcpp::as<std::string>(list["left"]);
    const std::string right = Rcpp::as<std::string>(list["right"]);
    left_ = left.substr(left.size() - std::min(reach, left.size()));
    right_ = right.substr(0, reach);
}

bool CandidateFilter::gc_right(const std::string& text) const {
    if (text.empty()) return false;
    const double epsilon = 2.220446049250313e-16;
    const double share =
        static_cast<double>(Sequence(text).countGC()) / static_cast<double>(text.size());
    return gc_min_ - share < epsilon && share - gc_max_ < epsilon;
}

bool CandidateFilter::pass(const std::string& text) const {
    if (gc_ && !gc_right(text)) return false;
    if (no_self_complementary_ && Sequence(text).isSelfComplementary()) return false;
    if (max_homopolymer_ == 0 && sites_.empty()) return true;
    const Joined joined(left_, text, right_);
    const std::size_t begin = left_.size(), end = begin + text.size();
    if (max_homopolymer_ > 0) {
        // No run of one base longer than the limit may touch the barcode:
        // each run is looked at once it ends.
        std::size_t run_start = 0;
        for (std::size_t i = 1; i <= joined.size(); ++i) {
            if (i < joined.size() && joined[i] == joined[run_start]) continue;
            if (i - run_start > max_homopolymer_ && is_base(joined[run_start]) && i > begin &&
                run_start < end)
                return false;
            run_start = i;
        }
    }
    for (const std::string& site : sites_) {
        // No avoided site (either strand) in a window that holds at least
        // one barcode base: the context alone is the user's to judge.
        const std::size_t first = begin + 1 > site.size() ? begin + 1 - site.size() : 0;
        for (std::size_t at = first; at < end && at + site.size() <= joined.size(); ++at) {
            std::size_t k = 0;
            while (k < site.size() && joined[at + k] == site[k]) ++k;
            if (k == site.size()) return false;
        }
    }
    return true;
}
