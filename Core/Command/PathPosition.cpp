/*
 * Measures the distance from a point to each cubic segment of a path, first at evenly spaced
 * parameters and then in ever smaller steps around the best of them. Control points are mapped
 * through the optional matrix before any measuring, so the point and the radius must be in the
 * mapped space. Distances stay squared and in double, which avoids both square roots and
 * fixed-point overflow.
 */
#include "Core/Command/PathPosition.h"

#include <cmath>

#include "Core/Db/Element.h"

namespace iw {

namespace {

struct Pt {
    double x, y;
};

Pt Map(const FixedMatrix* m, const FixedPoint& p) {
    const FixedPoint q = m ? MtxTransformPoint(*m, p.x, p.y) : p;
    return {static_cast<double>(q.x), static_cast<double>(q.y)};
}

Pt Bezier(const Pt c[4], double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x, a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y};
}

double Dist2(const Pt& a, double x, double y) {
    return (a.x - x) * (a.x - x) + (a.y - y) * (a.y - y);
}

}  // namespace

bool NearestPathPosition(Element* path, Fixed x, Fixed y, Fixed radius, const FixedMatrix* matrix,
                         int16_t* segment, Fixed* t) {
    *t = 2 * kFixedOne;
    const int16_t count = path->GetPointCount();
    if (count < 2)
        return false;
    // A closed path has one more segment, from the last point back to the first: 4 points give 4
    // segments when closed and 3 when open. The modulo below wraps the end index for that segment.
    const int16_t segments = path->IsClosed() ? count : static_cast<int16_t>(count - 1);
    const double px = x, py = y;
    double best = static_cast<double>(radius) * radius;
    bool found = false;
    constexpr int kSamples = 64;
    for (int16_t i = 0; i < segments; ++i) {
        PathPoint a, b;
        path->AccessPoint(i, &a, true);
        path->AccessPoint(static_cast<int16_t>((i + 1) % count), &b, true);
        const Pt c[4] = {Map(matrix, a.anchor), Map(matrix, a.out), Map(matrix, b.in), Map(matrix, b.anchor)};
        // Coarse samples, then halving steps around the best one.
        double bestT = 0, bestD = Dist2(c[0], px, py);
        for (int k = 1; k <= kSamples; ++k) {
            const double s = static_cast<double>(k) / kSamples;
            const double d = Dist2(Bezier(c, s), px, py);
            if (d < bestD)
                bestD = d, bestT = s;
        }
        // The steps run from 1/64 down to just above 1e-7, finer than the 1/65536 resolution of
        // the result.
        for (double step = 1.0 / kSamples; step > 1e-7; step /= 2)
            for (double s : {bestT - step, bestT + step})
                if (s >= 0 && s <= 1) {
                    const double d = Dist2(Bezier(c, s), px, py);
                    if (d < bestD)
                        bestD = d, bestT = s;
                }
        // Equality counts, so a point exactly at the radius is a hit. On a tie the later segment
        // wins: when a shared anchor is nearest to both its segments, the result is t 0 of the
        // second, not t 1 of the first.
        if (bestD <= best) {
            best = bestD;
            found = true;
            *segment = i;
            *t = static_cast<Fixed>(std::lround(bestT * kFixedOne));
        }
    }
    return found;
}

}  // namespace iw
