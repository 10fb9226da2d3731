#pragma once
// Helpers of the boolean engine's comparison tests: paths built from raw
// 16.16 points, and a result record written out whole, so that two runs
// (shortcuts on and off, say) can be compared as text.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/PHandle.h"
#include "tests/support/SplitMix.h"

namespace iw::test {

// One contour of raw 16.16 points, straight segments unless curved (then a
// start point and control, control, anchor per segment).
struct RawContour {
    std::vector<FixedPoint> pts;
    bool curved = false;
};

// A closed path of the contours, even-odd or non-zero.
inline PHandle* BuildRawPath(const std::vector<RawContour>& contours, bool evenOdd) {
    PHandle* ph = PHandleNew();
    for (const RawContour& k : contours) {
        PHandleMoveTo(ph, k.pts[0].x, k.pts[0].y);
        if (k.curved) {
            for (size_t i = 1; i + 2 < k.pts.size(); i += 3) {
                PHandleCurveTo(ph, k.pts[i].x, k.pts[i].y, k.pts[i + 1].x, k.pts[i + 1].y, k.pts[i + 2].x, k.pts[i + 2].y);
            }
        } else {
            for (size_t i = 1; i < k.pts.size(); ++i) PHandleLineTo(ph, k.pts[i].x, k.pts[i].y);
        }
        PHandleClosePath(ph);
    }
    PHandleSetWinding(ph, !evenOdd);
    return ph;
}

// Everything a result record holds that a caller can see.
inline std::string DescribeRecord(const PHandle* ph) {
    if (!ph) return "null";
    std::ostringstream s;
    s << "count " << ph->contourCount << " free " << int{ph->overlapFree} << " nz " << int{ph->nonZeroWinding} << " word "
      << ph->userWord << " bounds " << ph->bounds.x0 << ' ' << ph->bounds.y0 << ' ' << ph->bounds.x1 << ' '
      << ph->bounds.y1 << '\n';
    for (const PContour* c = ph->contours; c; c = c->next) {
        s << " contour group " << c->group << " depth " << int{c->depth} << " reversed " << int{c->reversed} << " nodes "
          << c->nodeCount << " bounds " << c->bounds.x0 << ' ' << c->bounds.y0 << ' ' << c->bounds.x1 << ' '
          << c->bounds.y1 << '\n';
        for (const PNode* n = c->head; n; n = n->next) {
            s << "  " << n->c1.x << ',' << n->c1.y << ' ' << n->c2.x << ',' << n->c2.y << ' ' << n->anchor.x << ','
              << n->anchor.y << " w " << n->width << '\n';
        }
    }
    return s.str();
}

inline FixedPoint RawAt(double x, double y) { return FixedPoint{DoubleToFixed(x), DoubleToFixed(y)}; }

// A star-shaped simple polygon round (cx, cy) in units: sorted angles, radii
// within [inner, 1] of r.
inline RawContour RawStar(SplitMix& rng, double cx, double cy, double r, int n, double inner, bool clockwise) {
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) angles.push_back(rng.Real(0, 2 * M_PI));
    std::sort(angles.begin(), angles.end());
    if (clockwise) std::reverse(angles.begin(), angles.end());
    RawContour k;
    for (double a : angles) {
        const double rr = r * rng.Real(inner, 1.0);
        k.pts.push_back(RawAt(cx + rr * std::cos(a), cy + rr * std::sin(a)));
    }
    return k;
}

}  // namespace iw::test
