// Double-precision geometry the pencil and knife tests check results with,
// independent of the program's own curve code: points on a path's cubic
// segments, the distance from a point to a path, a path's flattened outline
// and the shoelace area of a polygon.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Core/Db/Path.h"

namespace iw::tooltest {

struct DPoint {
    double x, y;
};

inline DPoint Cubic(const FixedPoint c[4], double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    auto v = [](Fixed f) { return static_cast<double>(f) / 65536.0; };
    return {a * v(c[0].x) + b * v(c[1].x) + d * v(c[2].x) + e * v(c[3].x),
            a * v(c[0].y) + b * v(c[1].y) + d * v(c[2].y) + e * v(c[3].y)};
}

// The path's segments flattened, steps pieces to a segment.
inline std::vector<DPoint> Flatten(Path* path, int steps = 64) {
    std::vector<DPoint> out;
    const int16_t n = path->SegmentCount();
    for (int16_t i = 0; i < n; ++i) {
        FixedPoint c[4];
        path->GetSegment(i, c);
        for (int s = (i == 0 ? 0 : 1); s <= steps; ++s)
            out.push_back(Cubic(c, double(s) / steps));
    }
    if (out.empty() && path->GetPointCount() > 0) {
        PathPoint p;
        path->AccessPoint(0, &p, true);
        out.push_back({p.anchor.x / 65536.0, p.anchor.y / 65536.0});
    }
    return out;
}

inline double SegmentDistance(DPoint p, DPoint a, DPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

inline double PolylineDistance(DPoint p, const std::vector<DPoint>& line) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, SegmentDistance(p, line[i], line[i + 1]));
    if (line.size() == 1)
        best = std::hypot(p.x - line[0].x, p.y - line[0].y);
    return best;
}

inline double ShoelaceArea(const std::vector<DPoint>& poly) {
    double a = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const DPoint& p = poly[i];
        const DPoint& q = poly[(i + 1) % poly.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::abs(a) / 2;
}

}  // namespace iw::tooltest
