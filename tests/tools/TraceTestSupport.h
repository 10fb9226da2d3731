// Bitmaps drawn from text or generated from a seed, a brute-force labelling
// of their regions, and the traced paths flattened into polygons whose
// areas GEOS measures, for the tests of the tracers.
#pragma once

#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "tools/TracePaths.h"
#include "tools/TraceTypes.h"

namespace iw::tracetest {

// Rows of '#' (ink) and '.' (paper), framed by a white pixel on each side.
inline OwnedTraceBitmap FromArt(const std::vector<std::string>& rows, int16_t depth = 1) {
    // Two more than the art in each direction, for the frame: 3 rows of 5 characters give a 7 x 5
    // bitmap, and the character at column 1 of row 1 lands on pixel (2, 2). The width comes from
    // the first row alone, so every later row must be at least as long; characters beyond that
    // width are dropped.
    const int32_t h = static_cast<int32_t>(rows.size()) + 2;
    const int32_t w = static_cast<int32_t>(rows.empty() ? 0 : rows[0].size()) + 2;
    OwnedTraceBitmap bm = MakeTraceBitmap(w, h, depth);
    for (int32_t y = 0; y + 2 < h; ++y)
        for (int32_t x = 0; x + 2 < w; ++x)
            if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') {
                // A 1-bit bitmap takes ink as a bit, any other depth as colour index 1.
                if (depth == 1)
                    SetTraceInk(bm.bitmap, x + 1, y + 1, true);
                else
                    SetTraceIndex(bm.bitmap, x + 1, y + 1, 1);
            }
    return bm;
}

// Ink as a grid of 0/1, frame included.
using Grid = std::vector<std::vector<int>>;
inline Grid GridOf(const OwnedTraceBitmap& bm) {
    // Indexed row first, g[y][x], the order Label expects.
    Grid g(static_cast<size_t>(bm.height), std::vector<int>(static_cast<size_t>(bm.width), 0));
    for (int32_t y = 0; y < bm.height; ++y)
        for (int32_t x = 0; x < bm.width; ++x)
            g[static_cast<size_t>(y)][static_cast<size_t>(x)] = TraceInk(bm.bitmap, x, y) ? 1 : 0;
    return g;
}

// Seeded blobs: unions of discs of radius 4 to 12 on a w x h bitmap with a
// white frame.
inline OwnedTraceBitmap RandomBlobs(uint32_t seed, int32_t w, int32_t h, int discs) {
    std::mt19937 rng(seed);
    OwnedTraceBitmap bm = MakeTraceBitmap(w, h, 1);
    for (int i = 0; i < discs; ++i) {
        // The three draws are separate statements, so their order is fixed and a seed repeats its
        // picture. Centres stay 14 from the edges and radii end at 12, so a disc comes no nearer
        // than 2 to an edge and the frame stays white. Both w and h must be at least 28 for the
        // ranges to hold.
        const double cx = std::uniform_real_distribution<double>(14, w - 14)(rng);
        const double cy = std::uniform_real_distribution<double>(14, h - 14)(rng);
        const double r = std::uniform_real_distribution<double>(4, 12)(rng);
        for (int32_t y = 1; y + 1 < h; ++y)
            for (int32_t x = 1; x + 1 < w; ++x)
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r)
                    SetTraceInk(bm.bitmap, x, y, true);
    }
    return bm;
}

// Brute-force labelling: 8-connected ink components, and 4-connected paper
// components that do not reach the border (holes).
struct Labels {
    int regions = 0;
    int holes = 0;
    int64_t ink = 0;
    // One entry per region or hole, in the order the row scan first meets them; ink is the sum of
    // regionSizes.
    std::vector<int> regionSizes, holeSizes;
};
// Scans row by row and flood-fills from each pixel not yet seen, with an explicit stack instead of
// recursion. The grid needs at least one row, and all rows the same length.
inline Labels Label(const Grid& g) {
    const int h = static_cast<int>(g.size()), w = static_cast<int>(g[0].size());
    std::vector<int> seen(static_cast<size_t>(w * h), 0);
    Labels out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[static_cast<size_t>(y * w + x)])
                continue;
            const int v = g[static_cast<size_t>(y)][static_cast<size_t>(x)];
            std::vector<std::pair<int, int>> stack{{x, y}};
            // Marked when pushed, not when popped: a pixel reached from several neighbours then
            // enters the stack once and counts once in size.
            seen[static_cast<size_t>(y * w + x)] = 1;
            int size = 0;
            bool border = false;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                ++size;
                // The fill goes on after touching the border. Stopping early would leave pixels
                // unseen, and the scan would start them again as separate components, perhaps as
                // false holes.
                border = border || cx == 0 || cy == 0 || cx == w - 1 || cy == h - 1;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!dx && !dy)
                            continue;
                        // Paper does not pass diagonally, though ink does. Four ink pixels around
                        // one paper pixel, touching only at corners, are thus one region with one
                        // hole; with diagonal paper steps the hole would leak out.
                        if (!v && dx && dy)
                            continue;
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[static_cast<size_t>(ny * w + nx)])
                            continue;
                        if (g[static_cast<size_t>(ny)][static_cast<size_t>(nx)] != v)
                            continue;
                        seen[static_cast<size_t>(ny * w + nx)] = 1;
                        stack.emplace_back(nx, ny);
                    }
            }
            if (v) {
                ++out.regions;
                out.ink += size;
                out.regionSizes.push_back(size);
            } else if (!border) {
                ++out.holes;
                out.holeSizes.push_back(size);
            }
        }
    return out;
}

// The path flattened (16 steps a curve segment), in its own units.
inline std::vector<std::pair<double, double>> Flatten(Path* path) {
    std::vector<std::pair<double, double>> pts;
    const int16_t n = path->GetPointCount();
    if (n == 0)
        return pts;
    // A closed path has one more segment, from its last point back to point 0 by the modulo below.
    const int16_t segments = path->IsClosed() ? n : static_cast<int16_t>(n - 1);
    PathPoint a;
    path->AccessPoint(0, &a, true);
    // Coordinates are 16.16 fixed point. The first anchor is added here and each segment adds only
    // its later points, so a closed path of 4 points gives 1 + 4 x 16 = 65, the last repeating the
    // first.
    pts.emplace_back(a.anchor.x / 65536.0, a.anchor.y / 65536.0);
    for (int16_t i = 0; i < segments; ++i) {
        PathPoint p, q;
        path->AccessPoint(i, &p, true);
        path->AccessPoint(static_cast<int16_t>((i + 1) % n), &q, true);
        const double x0 = p.anchor.x / 65536.0, y0 = p.anchor.y / 65536.0;
        const double x1 = p.out.x / 65536.0, y1 = p.out.y / 65536.0;
        const double x2 = q.in.x / 65536.0, y2 = q.in.y / 65536.0;
        const double x3 = q.anchor.x / 65536.0, y3 = q.anchor.y / 65536.0;
        for (int s = 1; s <= 16; ++s) {
            const double t = s / 16.0, u = 1 - t;
            // Cubic Bezier from p through its out handle and q's in handle; at s = 16, u is 0 and
            // the point is exactly q's anchor.
            pts.emplace_back(u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                             u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
        }
    }
    return pts;
}

// The polygon's area as GEOS measures it (made valid first: a fitted
// outline may touch itself).
inline double GeosArea(const std::vector<std::pair<double, double>>& pts) {
    if (pts.size() < 3)
        return 0;
    GEOSContextHandle_t g = GEOS_init_r();
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, static_cast<unsigned>(pts.size() + 1), 2);
    // One step past the end wraps to the first point, because GEOS accepts only closed rings. A
    // ring already closed merely gets a repeated point, which adds no area.
    for (size_t i = 0; i <= pts.size(); ++i) {
        const auto& p = pts[i % pts.size()];
        GEOSCoordSeq_setXY_r(g, seq, static_cast<unsigned>(i), p.first, p.second);
    }
    GEOSGeometry* ring = GEOSGeom_createLinearRing_r(g, seq);
    // The ring owns seq and the polygon owns the ring, so destroying poly frees all three.
    GEOSGeometry* poly = GEOSGeom_createPolygon_r(g, ring, nullptr, 0);
    GEOSGeometry* valid = GEOSMakeValid_r(g, poly);
    double area = 0;
    // GEOSMakeValid_r gives a new geometry, or null on failure, when the raw polygon is measured
    // instead.
    GEOSArea_r(g, valid ? valid : poly, &area);
    if (valid)
        GEOSGeom_destroy_r(g, valid);
    GEOSGeom_destroy_r(g, poly);
    GEOS_finish_r(g);
    return area;
}

// The even-odd area of the contours (each a closed polygon), by GEOS.
inline double EvenOddArea(const std::vector<std::vector<std::pair<double, double>>>& contours) {
    GEOSContextHandle_t g = GEOS_init_r();
    GEOSGeometry* acc = nullptr;
    for (const auto& pts : contours) {
        if (pts.size() < 3)
            continue;
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, static_cast<unsigned>(pts.size() + 1), 2);
        for (size_t i = 0; i <= pts.size(); ++i)
            GEOSCoordSeq_setXY_r(g, seq, static_cast<unsigned>(i), pts[i % pts.size()].first,
                                 pts[i % pts.size()].second);
        GEOSGeometry* poly = GEOSGeom_createPolygon_r(g, GEOSGeom_createLinearRing_r(g, seq), nullptr, 0);
        GEOSGeometry* valid = GEOSMakeValid_r(g, poly);
        GEOSGeom_destroy_r(g, poly);
        if (!acc) {
            acc = valid;
        } else {
            // Symmetric difference keeps what an odd number of contours cover, whatever their
            // order or direction. A 10 x 10 square with a 4 x 4 one inside gives 100 - 16 = 84,
            // and a 2 x 2 one inside that brings it to 88. The result is a new geometry, so both
            // operands are freed.
            GEOSGeometry* next = GEOSSymDifference_r(g, acc, valid);
            GEOSGeom_destroy_r(g, acc);
            GEOSGeom_destroy_r(g, valid);
            acc = next;
        }
    }
    double area = 0;
    // Still null when no contour had three points; the area is then 0.
    if (acc) {
        GEOSArea_r(g, acc, &area);
        GEOSGeom_destroy_r(g, acc);
    }
    GEOS_finish_r(g);
    return area;
}

inline Path* PathAt(List* list, int32_t i) {
    return ObjectCast<Path>(list->At(i));
}
inline Object* FillOf(Path* p) {
    return p->GetAttr(PropKey(Key::kFill));
}
// Whether a fill is a plain fill of white.
inline bool IsWhite(Object* fill) {
    // A fill of another class, or one whose colour is not a Color6, counts as not white, so the
    // tests take its path for a region and not a hole.
    auto* basic = ObjectCast<BasicFill>(fill);
    auto* color = basic ? ObjectCast<Color6>(basic->GetColor()) : nullptr;
    if (!color)
        return false;
    uint16_t rgb[3];
    color->GetDrawRGB(rgb, 0);
    return rgb[0] == 65535 && rgb[1] == 65535 && rgb[2] == 65535;
}

}  // namespace iw::tracetest
