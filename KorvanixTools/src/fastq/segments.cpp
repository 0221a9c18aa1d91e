/*
 * Cuts reads along their structure: gathers the letters of one segment kind, moves the cuts when a
 * barcode's alignment ends off its nominal length, and builds the trimmed record. Extents match
 * the structure's segments index for index and come from Structure::split for the same read. A
 * shift_after has to come before append_kind or trimmed_record, which cut wherever the extents
 * then point.
 */
#include "segments.h"

#include <algorithm>
#include <utility>

namespace fastq {

Structure::Structure(layout::ReadStructure structure) : structure_(std::move(structure)) {
    std::size_t barcodes = 0;
    const std::vector<Segment>& segments = structure_.segments();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].kind == SegmentKind::kSampleBarcode) {
            ++barcodes;
            single_barcode_ = i;
        }
    }
    // With several barcode segments the loop leaves the last one's index here, so it is reset.
    if (barcodes != 1) single_barcode_ = kNone;
}

void append_kind(const Structure& s, const std::vector<Extent>& extents, const std::string& text,
                 SegmentKind kind, std::string& out) {
    const std::vector<Segment>& segments = s.segments();
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (segments[i].kind == kind) out.append(text, extents[i].offset, extents[i].length);
}

bool shift_after(const Structure& s, std::size_t b, long shift, std::size_t length,
                 std::vector<Extent>& extents) {
    if (shift == 0) return true;
    const std::vector<Segment>& segments = s.segments();
    // The moved segments, checked before any is changed.
    const long end = static_cast<long>(length);
    for (std::size_t i = b + 1; i < segments.size(); ++i) {
        // Signed arithmetic, as a negative shift could take the offset below zero.
        const long offset = static_cast<long>(extents[i].offset) + shift;
        // An offset equal to the read's length passes: a '+' segment there is merely empty.
        if (offset < 0 || offset > end) return false;
        if (!segments[i].rest && offset + static_cast<long>(extents[i].length) > end) return false;
    }
    for (std::size_t i = b + 1; i < segments.size(); ++i) {
        extents[i].offset = static_cast<std::size_t>(static_cast<long>(extents[i].offset) + shift);
        // In a 50-base read, a '+' segment at offset 8 with length 42 shifted by -1 becomes offset
        // 7, length 43.
        if (segments[i].rest) extents[i].length = length - extents[i].offset;
    }
    return true;
}

// One row of the alignment table at a time: cell j holds the cheapest
// alignment of the barcode's first i bases to the window's first j.
std::size_t alignment_end(const std::string& barcode, const std::string& window,
                          uint64_t cost_sub, uint64_t cost_indel) {
    const std::size_t m = window.size();
    std::vector<uint64_t> row(m + 1), next(m + 1);
    for (std::size_t j = 0; j <= m; ++j) row[j] = cost_indel * j;
    for (std::size_t i = 1; i <= barcode.size(); ++i) {
        next[0] = cost_indel * i;
        for (std::size_t j = 1; j <= m; ++j) {
            uint64_t cell = row[j - 1] + (barcode[i - 1] == window[j - 1] ? 0 : cost_sub);
            cell = std::min(cell, row[j] + cost_indel);       // barcode base deleted
            cell = std::min(cell, next[j - 1] + cost_indel);  // read base inserted
            next[j] = cell;
        }
        std::swap(row, next);
    }
    // After the last swap `row` covers the whole barcode, so row[j] is the cost of ending at j.
    const std::size_t nominal = barcode.size();
    std::size_t best = 0;
    auto nearer = [nominal](std::size_t a, std::size_t b) {
        const std::size_t da = a > nominal ? a - nominal : nominal - a;
        const std::size_t db = b > nominal ? b - nominal : nominal - b;
        return da < db || (da == db && a < b);
    };
    // With both costs 1, ACGT against ACGA costs 1 at ends 3 (T deleted) and 4 (T substituted); 4
    // is the nominal length and wins.
    for (std::size_t j = 1; j <= m; ++j)
        if (row[j] < row[best] || (row[j] == row[best] && nearer(j, best))) best = j;
    return best;
}

void name_with_umi(const std::string& header, const std::string& umi, std::string& out) {
    if (umi.empty()) {
        out = header;
        return;
    }
    // "@r1 1:N:0" with ACGT becomes "@r1:ACGT 1:N:0". `out` must not be `header` itself, whose
    // tail is still needed after `out` is overwritten.
    const std::size_t end = name_end(header);
    out.assign(header, 0, end);
    out += ':';
    out += umi;
    out.append(header, end, std::string::npos);
}

void trimmed_record(const Record& in, const Structure& s, const std::vector<Extent>& extents,
                    const std::string& umi, Record& out) {
    name_with_umi(in.header, umi, out.header);
    // append_kind only appends, so a reused record would keep its previous letters.
    out.bases.clear();
    out.quality.clear();
    append_kind(s, extents, in.bases, SegmentKind::kTemplate, out.bases);
    append_kind(s, extents, in.quality, SegmentKind::kTemplate, out.quality);
    // A separator that repeats the name would no longer match it.
    out.plus = umi.empty() ? in.plus : "+";
}

}  // namespace fastq
