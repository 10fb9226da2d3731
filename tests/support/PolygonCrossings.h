// Where the edges of one closed polygon cross one another, found in doubles:
// for every edge, the parameters along it (between 0 and 1, ends excluded)
// at which another non-neighbouring edge crosses it, sorted. Seeded tables
// and benchmarks use it to split a random polygon at its crossings the way
// a crossing-rich boolean splits it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace iw::test {

// Point is any type with double-convertible members x and y.
template <class Point>
std::vector<std::vector<double>> PolygonCrossings(const std::vector<Point>& poly) {
    const size_t n = poly.size();
    std::vector<std::vector<double>> cuts(n);
    for (size_t i = 0; i < n; ++i) {
        const Point a = poly[i];
        const Point b = poly[(i + 1) % n];
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j + 1 == n) continue;  // the closing edge is the first one's neighbour
            const Point c = poly[j];
            const Point d = poly[(j + 1) % n];
            const double den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
            if (den == 0) continue;
            const double s = ((c.x - a.x) * (d.y - c.y) - (c.y - a.y) * (d.x - c.x)) / den;
            const double t = ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / den;
            if (s <= 0 || s >= 1 || t <= 0 || t >= 1) continue;
            cuts[i].push_back(s);
            cuts[j].push_back(t);
        }
    }
    for (std::vector<double>& c : cuts) std::sort(c.begin(), c.end());
    return cuts;
}

}  // namespace iw::test
