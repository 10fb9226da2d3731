/*
 * Turns an elliptical arc into cubic Bezier points. ArcPoints walks the sweep from the start
 * angle; each step fills the out control of the last point and appends the next one. Anchors come
 * from ArcEllipsePoint on the given radii, control points from the same function on enlarged
 * radii.
 */
#include "import/ArcSegments.h"

#include <cmath>

namespace iw {

FixedPoint ArcEllipsePoint(double degrees, Fixed cx, Fixed cy, Fixed rx, Fixed ry) {
    // The reduction to one turn keeps the angle within the range of Fixed; the sign stays, so -400
    // becomes -40.
    const Fixed a = DoubleToFixed(std::fmod(degrees, 360.0));
    return FixedPoint{cx + FixedMul(FixedCos(a), rx), cy + FixedMul(FixedSin(a), ry)};
}

std::vector<ArcPoint> ArcPoints(double start, double sweep, int direction, Fixed cx, Fixed cy, Fixed rx, Fixed ry) {
    constexpr double kQuarter = 1.1422364;
    std::vector<ArcPoint> points;
    const FixedPoint first = ArcEllipsePoint(start, cx, cy, rx, ry);
    points.push_back({first, first, first});
    double a = start;
    const Fixed qx = DoubleToFixed(FixedToDouble(rx) * kQuarter), qy = DoubleToFixed(FixedToDouble(ry) * kQuarter);
    // A sweep of 200 gives two quarters and leaves 20 for the partial segment below.
    while (sweep > 89) {
        points.back().out = ArcEllipsePoint(a + 28 * direction, cx, cy, qx, qy);
        ArcPoint next;
        next.in = ArcEllipsePoint(a + 61 * direction, cx, cy, qx, qy);
        next.anchor = next.out = ArcEllipsePoint(a + 90 * direction, cx, cy, rx, ry);
        points.push_back(next);
        sweep -= 90;
        a += 90 * direction;
    }
    if (sweep >= 1) {
        const double theta = sweep * M_PI / 180;
        // The handle length on a unit circle; s is the control point's distance from the centre.
        // For 60 degrees k is about 0.357 and s 1.062, which puts the controls at 19.7 and 40.3
        // degrees.
        const double k = (1 - std::cos(theta / 2)) * 1.3333333 / std::sin(theta / 2);
        const double s = std::sqrt(k * k + 1);
        const Fixed ex = DoubleToFixed(FixedToDouble(rx) * s), ey = DoubleToFixed(FixedToDouble(ry) * s);
        points.back().out = ArcEllipsePoint(a + direction * std::asin(k / s) * 180 / M_PI, cx, cy, ex, ey);
        ArcPoint next;
        next.in = ArcEllipsePoint(a + direction * std::asin((std::sin(theta) - std::cos(theta) * k) / s) * 180 / M_PI,
                                  cx, cy, ex, ey);
        next.anchor = next.out = ArcEllipsePoint(a + direction * sweep, cx, cy, rx, ry);
        points.push_back(next);
    }
    return points;
}

}  // namespace iw
