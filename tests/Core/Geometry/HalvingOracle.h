// A test oracle: the halving crossing search on whole curves, split at one
// half every step, as the search takes it on any segment form. Each pair of
// pieces it visits costs one step of its budget, whether or not their boxes
// meet; the first step settles the ends the two share or nearly share. The
// search on two lines, which carries only their ends, must find what it
// finds and count the steps it counts.

#pragma once

#include <cstdint>
#include <cstdlib>

#include "Core/Geometry/Segment.h"

namespace iw::test {

// One object serves one search: the recursion shares the budget, and flags, set at depth 0, is
// read at every depth. On true, ra and rb hold the parameter ranges found; a false with a negative
// budget means the steps ran out, not that nothing crosses.
struct HalvingOracle {
    int budget;
    int flags = 0;
    // The differences are taken in 64 bits because two Fixed values can lie further apart than 32
    // bits hold.
    static bool Near(const FixedPoint& a, const FixedPoint& b, int64_t limit) {
        return std::llabs(int64_t{a.x} - b.x) < limit && std::llabs(int64_t{a.y} - b.y) < limit;
    }
    static bool OneSide(const CubicSegment& s, const CubicSegment& o) {
        auto sign = [&](const FixedPoint& q) {
            return CrossSign(static_cast<double>(s.p3.x) - s.p0.x, static_cast<double>(s.p3.y) - s.p0.y,
                             static_cast<double>(q.x) - s.p0.x, static_cast<double>(q.y) - s.p0.y);
        };
        // An end exactly on the chord's line gives 0 and does not count as being on one side, so
        // touching pieces are not ruled out.
        const int a = sign(o.p0);
        return a != 0 && a == sign(o.p3);
    }
    static void Halve(const SegmentRange& r, SegmentRange& first, SegmentRange& second) {
        // The middle rounds up, so a range one unit wide, such as 0..1, would give 0..1 again and
        // 1..1; Search halves only wider ranges.
        const Fixed m = static_cast<Fixed>((int64_t{r.t0} + r.t1 + 1) >> 1);
        first = SegmentRange{{}, r.t0, m};
        second = SegmentRange{{}, m, r.t1};
        SegmentSplit(0x8000, r.seg, first.seg, second.seg);
    }
    bool Search(SegmentRange& ra, SegmentRange& rb, int depth) {
        const int64_t tol = kPathTolerance;
        if (--budget < 0) return false;
        if (depth == 0) {
            const CubicSegment& A = ra.seg;
            const CubicSegment& B = rb.seg;
            int f = 0;
            if (Near(A.p0, B.p0, 3 * tol)) f |= 1;
            if (Near(A.p0, B.p3, 3 * tol)) f |= 2;
            if (Near(A.p3, B.p0, 3 * tol)) f |= 4;
            if (Near(A.p3, B.p3, 3 * tol)) f |= 8;
            // After this test at most one contact bit is left: two contacts at one end, or
            // contacts at both ends of A, finish the search.
            if ((f & 3) == 3 || (f & 12) == 12 || ((f & 3) && (f & 12))) return false;
            const struct {
                int contacts;
                bool onB;
                FixedPoint end;
                Fixed t;
            } checks[] = {{3, true, A.p3, 0x10000}, {12, true, A.p0, 0}, {5, false, B.p3, 0x10000}, {10, false, B.p0, 0}};
            // With one contact, this asks whether the far end of either curve lies on the other.
            // For f = 1 the rows with masks 3 and 5 apply: A.p3 is looked for on B, then B.p3 on
            // A. The probe is a copy, so a failed lookup leaves the ranges alone.
            for (const auto& c : checks) {
                if (!(f & c.contacts)) continue;
                SegmentRange probe = c.onB ? rb : ra;
                if (!SegmentFindPoint(probe, c.end.x, c.end.y, 0)) continue;
                SegmentRange& pinned = c.onB ? ra : rb;
                pinned.t0 = pinned.t1 = c.t;
                (c.onB ? rb : ra) = probe;
                return true;
            }
            flags = f;
        }
        if (!BoxesOverlap(SegmentHullBox(ra.seg), SegmentHullBox(rb.seg))) return false;
        const int f = flags;
        const bool aNearStart = ra.t1 <= 130, aNearEnd = ra.t0 >= 0x10000 - 130;
        const bool bNearStart = rb.t1 <= 130, bNearEnd = rb.t0 >= 0x10000 - 130;
        // Pieces that both lie within 130 raw parameter units of the shared ends are dropped, or
        // the contact itself would be found as a crossing.
        if (((f & 1) && aNearStart && bNearStart) || ((f & 2) && aNearStart && bNearEnd) ||
            ((f & 4) && aNearEnd && bNearStart) || ((f & 8) && aNearEnd && bNearEnd)) {
            return false;
        }
        if (ra.t1 - ra.t0 > 1 && !(Near(ra.seg.p0, ra.seg.p3, tol) && Near(rb.seg.p0, rb.seg.p3, tol))) {
            SegmentRange a[2];
            SegmentRange b[2];
            Halve(ra, a[0], a[1]);
            const bool bSplits = rb.t1 - rb.t0 > 1;
            if (bSplits) {
                Halve(rb, b[0], b[1]);
            } else {
                // B is too narrow to halve, so it is paired once with each half of A; a second
                // pass over j would charge the budget twice.
                b[0] = b[1] = rb;
            }
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < (bSplits ? 2 : 1); ++j) {
                    SegmentRange x = a[i];
                    SegmentRange y = b[j];
                    if (Search(x, y, depth + 1)) {
                        ra = x;
                        rb = y;
                        return true;
                    }
                    if (budget < 0) return false;
                }
            }
            return false;
        }
        // At the smallest pieces, one that still begins or ends at its curve's contact end is
        // refused, even when the other curve's piece is elsewhere.
        if (((f & 3) && ra.t0 == 0) || ((f & 12) && ra.t1 == 0x10000) || ((f & 5) && rb.t0 == 0) ||
            ((f & 10) && rb.t1 == 0x10000)) {
            return false;
        }
        // The pair is refused only if each piece has both ends strictly on one side of the other's
        // chord; straddling or touching one chord is enough to accept.
        return !(OneSide(ra.seg, rb.seg) && OneSide(rb.seg, ra.seg));
    }
};

}  // namespace iw::test
