#pragma once
// Helpers of the path-geometry tests: building paths from unit coordinates,
// flattening them into polygons and measuring areas.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/PHandle.h"

namespace iw::test {

struct Pt {
    double x, y;
};
using Polygon = std::vector<Pt>;

inline Fixed F(double units) { return DoubleToFixed(units); }

// Every test starts and ends with a fresh path library.
class PathLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { PathLibraryReset(); }
    void TearDown() override { PathLibraryReset(); }
};

// A closed polygon through the points (in units), in the order given.
inline void AddPolygon(PHandle* ph, const Polygon& pts) {
    PHandleMoveTo(ph, F(pts[0].x), F(pts[0].y));
    for (size_t i = 1; i < pts.size(); ++i) PHandleLineTo(ph, F(pts[i].x), F(pts[i].y));
    PHandleClosePath(ph);
}

// Clockwise (positive, y up) when cw is true.
inline Polygon Square(double x0, double y0, double size, bool cw = true) {
    if (cw) return {{x0, y0}, {x0, y0 + size}, {x0 + size, y0 + size}, {x0 + size, y0}};
    return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

inline PHandle* PathOf(const std::vector<Polygon>& polys) {
    PHandle* ph = PHandleNew();
    for (const Polygon& p : polys) AddPolygon(ph, p);
    return ph;
}

// A circle of four cubic arcs (clockwise with y up when cw).
inline void AddCircle(PHandle* ph, double cx, double cy, double r, bool cw = true) {
    const double k = 0.5522847498 * r;
    const double s = cw ? -1 : 1;
    PHandleMoveTo(ph, F(cx + r), F(cy));
    PHandleCurveTo(ph, F(cx + r), F(cy + s * k), F(cx + k), F(cy + s * r), F(cx), F(cy + s * r));
    PHandleCurveTo(ph, F(cx - k), F(cy + s * r), F(cx - r), F(cy + s * k), F(cx - r), F(cy));
    PHandleCurveTo(ph, F(cx - r), F(cy - s * k), F(cx - k), F(cy - s * r), F(cx), F(cy - s * r));
    PHandleCurveTo(ph, F(cx + k), F(cy - s * r), F(cx + r), F(cy - s * k), F(cx + r), F(cy));
    PHandleClosePath(ph);
}

// Contours of ph as polygons, curves sampled at steps points each.
inline std::vector<Polygon> Flatten(PHandle* ph, int steps = 32) {
    std::vector<Polygon> out;
    for (const PContour* c = ph->contours; c; c = c->next) {
        Polygon poly;
        const PNode* prev = c->head;
        poly.push_back({FixedToDouble(prev->anchor.x), FixedToDouble(prev->anchor.y)});
        for (const PNode* n = prev->next; n; prev = n, n = n->next) {
            const bool straight = (n->c2.x == n->anchor.x && n->c2.y == n->anchor.y);
            const int count = straight ? 1 : steps;
            for (int i = 1; i <= count; ++i) {
                const double t = static_cast<double>(i) / count;
                const double u = 1 - t;
                auto at = [&](Fixed p0, Fixed c1, Fixed c2, Fixed p3) {
                    return u * u * u * FixedToDouble(p0) + 3 * u * u * t * FixedToDouble(c1) +
                           3 * u * t * t * FixedToDouble(c2) + t * t * t * FixedToDouble(p3);
                };
                poly.push_back({at(prev->anchor.x, n->c1.x, n->c2.x, n->anchor.x),
                                at(prev->anchor.y, n->c1.y, n->c2.y, n->anchor.y)});
            }
        }
        out.push_back(poly);
    }
    return out;
}

// Signed area (positive for counter-clockwise with y up).
inline double SignedArea(const Polygon& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Pt& u = p[i];
        const Pt& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// The starting work at which a split stops raising 47, found by halving
// between lo (which raises) and hi (which does not): the last work that
// raises and the first that does not are added to works and true is
// returned. When lo does not raise or hi does, works is left alone.
template <class RaisesAt>
bool AddRunawayThreshold(int64_t lo, int64_t hi, RaisesAt raisesAt, std::vector<int64_t>& works) {
    if (!raisesAt(lo) || raisesAt(hi)) return false;
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (raisesAt(mid) ? lo : hi) = mid;
    }
    works.insert(works.end(), {lo, hi});
    return true;
}

// The stored segments of every contour of ph as a winding index reads them
// (ContourSegment), with each contour's end in the list and its bounds.
struct StoredPath {
    std::vector<CubicSegment> segments;
    std::vector<size_t> ends;
    std::vector<FixedRect> bounds;
};

inline StoredPath StoredSegments(const PHandle* ph) {
    StoredPath out;
    for (const PContour* c = ph->contours; c; c = c->next) {
        for (const PNode* prev = c->head; prev && prev->next; prev = prev->next) out.segments.push_back(ContourSegment(prev, prev->next));
        out.ends.push_back(out.segments.size());
        out.bounds.push_back(c->bounds);
    }
    return out;
}

}  // namespace iw::test
