// The sequence constraints a design candidate must pass before it is
// measured against the set: one filter for every way of building a set
// (greedy, balanced, or any search), so that they all keep the same rules.
#ifndef KORVANIXTOOLS_DESIGN_CONSTRAINTS_H
#define KORVANIXTOOLS_DESIGN_CONSTRAINTS_H

#include <Rcpp.h>

#include <string>
#include <vector>

class CandidateFilter {
public:
    // From the list that R's design_filter() makes and has checked:
    // gc_range (NULL or two shares), max_homopolymer (NULL or a count of at
    // least 1), no_self_complementary (a flag), avoid (upper-case texts over
    // ACGT, none empty), left and right (the context, upper case).
    explicit CandidateFilter(SEXP spec);

    // Whether `text` (upper case, the barcode alone) passes every constraint.
    bool pass(const std::string& text) const;

private:
    // The GC share lies in [gc_min_, gc_max_], compared as the library
    // compares its [0.4, 0.6] (within one rounding step of the bounds).
    bool gc_right(const std::string& text) const;

    bool gc_ = false;
    double gc_min_ = 0, gc_max_ = 1;
    std::size_t max_homopolymer_ = 0;  // 0: no limit
    bool no_self_complementary_ = false;
    std::vector<std::string> sites_;   // each avoided site and its reverse complement, once
    // The context bases that can take part in a run or a site across a join:
    // the end of the left context and the start of the right one.
    std::string left_, right_;
};

#endif
