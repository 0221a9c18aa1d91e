// The R side of the run-layout parsers in layout/: conversions only. The
// parsers' errors (layout::Error) reach R as ordinary errors with their
// messages, which the R wrappers raise again from the user's call.
#include <Rcpp.h>

#include <string>
#include <vector>

#include "layout/read_structure.h"
#include "layout/sample_sheet.h"

// One read structure as list(kind, offset, length, text): offsets are the
// bases before each segment, and a '+' segment has length NA (its offset is
// known: it follows every fixed one). With a read_length of 0 or more, the
// extents on a read of that many bases instead, and NULL when the fixed
// segments do not fit it.
// [[Rcpp::export(rng = false)]]
SEXP kt_parse_read_structure(std::string text, double read_length) {
    const layout::ReadStructure structure = layout::ReadStructure::parse(text);
    const std::vector<layout::Segment>& segments = structure.segments();
    std::vector<layout::Extent> extents;
    const bool on_read = read_length >= 0;
    // Every extent must be an R integer; the R side checks this first.
    if (read_length > static_cast<double>(layout::kMaxSegmentLength)) Rcpp::stop("read_length too large");
    if (on_read && !structure.split(static_cast<std::size_t>(read_length), extents)) return R_NilValue;
    Rcpp::CharacterVector kind(segments.size());
    Rcpp::IntegerVector offset(segments.size()), length(segments.size());
    std::size_t before = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        kind[i] = std::string(1, static_cast<char>(segments[i].kind));
        if (on_read) {
            offset[i] = static_cast<int>(extents[i].offset);
            length[i] = static_cast<int>(extents[i].length);
            continue;
        }
        // Fixed lengths sum to at most R's largest integer.
        offset[i] = static_cast<int>(before);
        length[i] = segments[i].rest ? NA_INTEGER : static_cast<int>(segments[i].length);
        before += segments[i].length;
    }
    return Rcpp::List::create(Rcpp::Named("kind") = kind, Rcpp::Named("offset") = offset,
                              Rcpp::Named("length") = length,
                              Rcpp::Named("text") = structure.text());
}

// A sample sheet's rows and settings; NULL for a setting the sheet lacks.
// [[Rcpp::export(rng = false)]]
Rcpp::List kt_read_sample_sheet(std::string path) {
    const layout::SampleSheet sheet = layout::read_sample_sheet(path);
    const std::size_t n = sheet.rows.size();
    Rcpp::CharacterVector sample(n), index(n), index2(n);
    Rcpp::IntegerVector lane(n);
    for (std::size_t i = 0; i < n; ++i) {
        const layout::SampleRow& row = sheet.rows[i];
        sample[i] = row.sample;
        index[i] = row.index;
        index2[i] = sheet.has_index2 ? Rcpp::String(row.index2) : Rcpp::String(NA_STRING);
        lane[i] = sheet.has_lane ? row.lane : NA_INTEGER;
    }
    Rcpp::RObject structures;  // NULL unless set; kept protected until returned
    if (!sheet.read_structures.empty()) {
        Rcpp::CharacterVector values(sheet.read_structures.size());
        Rcpp::CharacterVector names(sheet.read_structures.size());
        for (std::size_t i = 0; i < sheet.read_structures.size(); ++i) {
            names[i] = sheet.read_structures[i].first;
            values[i] = sheet.read_structures[i].second;
        }
        values.names() = names;
        structures = values;
    }
    Rcpp::RObject mismatches;
    if (sheet.mismatches_index1 >= 0 || sheet.mismatches_index2 >= 0) {
        Rcpp::IntegerVector values = Rcpp::IntegerVector::create(
            Rcpp::Named("index") = sheet.mismatches_index1 >= 0 ? sheet.mismatches_index1 : NA_INTEGER,
            Rcpp::Named("index2") = sheet.mismatches_index2 >= 0 ? sheet.mismatches_index2 : NA_INTEGER);
        mismatches = values;
    }
    return Rcpp::List::create(Rcpp::Named("sample") = sample, Rcpp::Named("index") = index,
                              Rcpp::Named("index2") = index2, Rcpp::Named("lane") = lane,
                              Rcpp::Named("version") = sheet.version,
                              Rcpp::Named("read_structure") = structures,
                              Rcpp::Named("max_distance") = mismatches);
}
