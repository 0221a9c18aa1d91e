#include "seq_length_bound.h"

#include "../sequence/bits.h"
#include "edit_shortcuts.h"

namespace korvanix {

// ---------------------------------------------------------------------------
// Why the smaller table gives the same values.
//
// Notation: g = cost_indel, s = cost_sub; the member supplies the row codes
// r[0..], read with Sequence::at, which is 0 at every position from
// P = kStoredPositions (22) on. Members are copies of type Sequence, so this
// holds for every member whatever the caller's set held. The candidate (C
// codes) may read anything.
//
// While no sum of a table can wrap (sums_fit), every cell D[i][j] is the
// true cheapest cost of a monotone path from (0, 0) to (i, j) whose vertical
// and horizontal steps cost g and whose diagonal step into (k, l) costs
// t(k, l) = 0 when r[k-1] equals c[l-1] and s otherwise. Then:
//
// (F1) D[i][j-1] <= D[i][j] + g and D[i-1][j] <= D[i][j] + g. A cheapest
//      path to (i, j) enters column j once, by a horizontal step (cost g) or
//      a diagonal one (cost t >= 0) from column j - 1, and then goes straight
//      down. Going down column j - 1 instead ends in (i, j - 1) and costs at
//      most g more (it trades that step for one vertical step). By symmetry
//      for rows.
// (F2) If r[i-1] == c[j-1], D[i][j] = D[i-1][j-1]: by (F1) neither
//      D[i-1][j] + g nor D[i][j-1] + g is below D[i-1][j-1] + 0.
// (F3) D[i][j] >= |i - j| * g: a path takes at least |i - j| steps that are
//      not diagonal.
// (F4) If the rows from P on read code 0 and the table has C columns, then
//      D[i+1][j] = D[i][j] + g for every j once i >= P + C. A path to (i, j)
//      first meets row P in some (P, j0) and stays in rows >= P from there.
//      All those rows read code 0, so the cost of its rest depends only on
//      the set S of columns it enters diagonally:
//      (i - P - |S|) g + (j - j0 - |S|) g + sum over S of t, and every
//      S within (j0, j] is possible once i - P >= C >= j - j0. Hence
//      D[i][j] = (i - P) g + K(j) with K independent of i.
//
// The four tables, each for seq_length L at or above its bound B:
//  - Levenshtein, member against candidate: B = P + C and
//    D[L][C] = D[B][C] + (L - B) g by (F4).
//  - Sequence-Levenshtein, member against candidate: B = max(P + C, 2C).
//    The last column grows from row P + C on (F4), so its minimum lies in
//    rows 0 .. P + C for L and for B alike. Every cell of the last row is at
//    least (L - C) g >= C g = D[0][C] (F3), so it never lowers the minimum of
//    the last column. Both values are that minimum: equal, extra 0.
//  - Levenshtein, member against member: B = P. Both codes are 0 in every
//    row and column from P on, so (F2) gives D[L][L] = D[P][P].
//  - Sequence-Levenshtein, member against member: B = 3P. For i >= P, (F2)
//    gives D[i][L] = D[P][L - i + P]: the last column from row P down is row
//    P in columns P .. L, which grows from column 2P on ((F4) with rows and
//    columns exchanged, the P rows playing the candidate), so its minimum is
//    that of columns P .. 2P. Rows i < P of the last column hold at least
//    (L - i) g >= (L - P) g >= 2P g >= D[P][P] = D[L][L] (P deletions and P
//    insertions), which is itself in the last column, so they never lower
//    the minimum. The last row is the mirror image. The value is the
//    smallest of D[P][k] and D[k][P] over k = P .. 2P for every L >= 3P.
//
// Where sums wrap the argument fails and the plain table decides: an
// unsigned minimum then takes a sum that wrapped to a small value over the
// true cheapest one, and what it leaves in a row carries on into later rows.
// With costs (1, 1), a member read as L codes of A and the candidate A, the
// true cost D[L][1] is L - 1; at L = 2^32 - 1 the left neighbour plus g is
// 2^32, which wraps to 0, and the cell holds 0. So a bound applies only when
// the whole table of L codes keeps its sums below 2^32; for g > 0 and
// L >= 2^32 the border alone wraps, and such calls fill the plain table.
// ---------------------------------------------------------------------------

SeqLengthBound bound_seq_length(uint64_t seq_length, uint64_t candidate_length,
                                uint32_t cost_sub, uint32_t cost_indel, EditResult kind,
                                SetTable table) {
    const SeqLengthBound plain{seq_length, 0};
    const uint64_t P = kStoredPositions;
    const uint64_t cols = table == SetTable::MemberAgainstCandidate ? candidate_length : seq_length;
    if (!sums_fit(seq_length, cols, cost_sub, cost_indel)) return plain;
    uint64_t bound;
    if (table == SetTable::MemberAgainstMember) {
        bound = kind == EditResult::Levenshtein ? P : 3 * P;
    } else {
        // Sums fit, so a positive g keeps C below 2^32; with g = 0 C may be
        // anything and the bound must not overflow.
        const uint64_t C = candidate_length;
        if (C > (uint64_t(1) << 62)) return plain;
        bound = kind == EditResult::Levenshtein ? P + C : (P + C > 2 * C ? P + C : 2 * C);
    }
    if (seq_length <= bound) return plain;
    uint32_t extra = 0;
    if (kind == EditResult::Levenshtein && table == SetTable::MemberAgainstCandidate) {
        // (L - B) g <= L g fits, as the sums of the table of L codes do.
        extra = static_cast<uint32_t>((seq_length - bound) * cost_indel);
    }
    return SeqLengthBound{bound, extra};
}

}  // namespace korvanix
