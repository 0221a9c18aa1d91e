#include "seq_length_bound.h"

#include "../../sequence/bits.h"
#include "edit_shortcuts.h"

namespace korvanix {

// ---------------------------------------------------------------------------
// Why the smaller table gives the same value.
//
// Notation: g = cost_indel, s = cost_sub, P = kStoredPositions (22). A side
// "with an A tail" reads code 0 at every position from P on.
//
// (F0) With g = 0 every cell is 0, wrapped or not: the border is 0 and each
//      cell is at most the one above it plus 0. Every value is 0, which the
//      empty table gives too.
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
// (F4) If the rows have an A tail and the table has S columns, then
//      D[i+1][j] = D[i][j] + g for every j once i >= P + S. A path to (i, j)
//      first meets row P in some (P, j0) and stays in rows >= P from there.
//      All those rows read code 0, so the cost of its rest depends only on
//      the set T of columns it enters diagonally:
//      (i - P - |T|) g + (j - j0 - |T|) g + sum over T of t, and every
//      T within (j0, j] is possible once i - P >= S >= j - j0. Hence
//      D[i][j] = (i - P) g + K(j) with K independent of i.
// Both values are symmetric: the table of (b, a) is the transpose of that of
// (a, b), with the last row and last column exchanged. So each rule below
// holds with rows and columns exchanged.
//
// One long side Q with an A tail against S codes of any kind:
//  - Levenshtein: for Q >= B = P + S, D[Q][S] = D[B][S] + (Q - B) g (F4).
//  - Sequence-Levenshtein: for Q >= B = max(P + S, 2S) the value is that of
//    B. The last column grows from row P + S on (F4), so its minimum lies in
//    rows 0 .. P + S for Q and for B alike. Every cell of the last row is at
//    least (Q - S) g >= S g = D[0][S] (F3), so it never lowers the minimum of
//    the last column. Both values are that minimum.
// Two sides R <= C, both with an A tail:
//  - Levenshtein, R > P: both codes are 0 in every row and column from P
//    on, so (F2) gives D[R][C] = D[P][C - R + P]; the one-side rule then
//    takes C - R + P down to 2P.
//  - Sequence-Levenshtein, R >= 3P: the value is that of 3P x 3P. For
//    i >= P, (F2) gives D[i][C] = D[P][C - i + P], and for j >= R,
//    D[R][j] = D[P][j - R + P]; for P <= j < R, D[R][j] = D[R - j + P][P].
//    So the last row and column from index P on are row P in columns P .. C
//    and column P in rows P + 1 .. R. Row P grows from column 2P on ((F4)
//    with the P rows as the short side), column P from row 2P on, so their
//    minima are those of columns P .. 2P and rows P + 1 .. 2P. The other
//    cells of the last row and column hold at least (R - P) g >= 2P g
//    >= D[P][P] (F3; P deletions and P insertions), and D[P][P] is among the
//    former, so they never lower the minimum. The value, the smallest of
//    D[P][k] (k = P .. 2P) and D[k][P] (k = P + 1 .. 2P), is the same for
//    every R, C >= 3P.
// For the set operations: members are copies of type Sequence, so a member
// read as seq_length codes has an A tail whatever the caller's set held.
//
// Where sums wrap the argument fails and the plain table decides: an
// unsigned minimum then takes a sum that wrapped to a small value over the
// true cheapest one, and what it leaves in a row carries on into later rows.
// With costs (1, 1), a member read as L codes of A and the candidate A, the
// true cost D[L][1] is L - 1; at L = 2^32 - 1 the left neighbour plus g is
// 2^32, which wraps to 0, and the cell holds 0. So a rule applies only when
// the whole table keeps its sums below 2^32; for g > 0 and a side of 2^32 or
// more codes the border alone wraps, and such calls fill the plain table.
// ---------------------------------------------------------------------------

ReducedTable reduce_edit_table(EditSide rows, EditSide cols, uint32_t cost_sub,
                               uint32_t cost_indel, EditResult kind) {
    ReducedTable t{rows.codes, cols.codes, 0};
    if (cost_indel == 0) return ReducedTable{0, 0, 0};  // (F0)
    if (!sums_fit(rows.codes, cols.codes, cost_sub, cost_indel)) return t;
    // Sums fit, so both sides are below 2^32 and no bound below overflows.
    const uint64_t P = kStoredPositions;
    const bool lev = kind == EditResult::Levenshtein;
    if (rows.a_tail && cols.a_tail) {
        const uint64_t shorter = t.rows < t.cols ? t.rows : t.cols;
        if (lev && shorter > P) {
            t.rows -= shorter - P;
            t.cols -= shorter - P;
        } else if (!lev && shorter >= 3 * P) {
            t.rows = t.cols = 3 * P;
        }
    }
    const auto one_side = [&](uint64_t& longer, uint64_t other, bool a_tail) {
        if (!a_tail) return;
        const uint64_t bound = lev ? P + other : (P + other > 2 * other ? P + other : 2 * other);
        if (longer <= bound) return;
        // At most the sum of the sides times g, which fits.
        if (lev) t.extra += static_cast<uint32_t>((longer - bound) * cost_indel);
        longer = bound;
    };
    one_side(t.rows, t.cols, rows.a_tail);
    one_side(t.cols, t.rows, cols.a_tail);
    return t;
}

}  // namespace korvanix
