#pragma once
// The independent oracle of the offset and stroke tests: GEOS (its reentrant
// C API) on flattened outlines. A path's region is its area under the
// nonzero fill rule, resolved into simple polygons by Clipper first.

#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <vector>

#include "PathTestUtil.h"

namespace iw::test {

class Geos {
public:
    Geos() : ctx_(GEOS_init_r()) {}
    ~Geos() {
        for (GEOSGeometry* g : owned_) GEOSGeom_destroy_r(ctx_, g);
        GEOS_finish_r(ctx_);
    }
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;

    GEOSContextHandle_t ctx() const { return ctx_; }

    // Takes ownership; the geometry lives as long as this object.
    GEOSGeometry* Keep(GEOSGeometry* g) {
        if (g) owned_.push_back(g);
        return g;
    }

    GEOSGeometry* Ring(const Polygon& p, bool closed = true) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx_, static_cast<unsigned>(p.size() + (closed ? 1 : 0)), 2);
        for (size_t i = 0; i < p.size(); ++i) GEOSCoordSeq_setXY_r(ctx_, seq, static_cast<unsigned>(i), p[i].x, p[i].y);
        if (closed) GEOSCoordSeq_setXY_r(ctx_, seq, static_cast<unsigned>(p.size()), p[0].x, p[0].y);
        return closed ? GEOSGeom_createLinearRing_r(ctx_, seq) : GEOSGeom_createLineString_r(ctx_, seq);
    }

    // A valid polygon from one closed outline (self-touching outlines repaired).
    GEOSGeometry* PolygonOf(const Polygon& p) {
        GEOSGeometry* poly = GEOSGeom_createPolygon_r(ctx_, Ring(p), nullptr, 0);
        GEOSGeometry* valid = GEOSMakeValid_r(ctx_, poly);
        GEOSGeom_destroy_r(ctx_, poly);
        return Keep(valid);
    }

    GEOSGeometry* LineOf(const Polygon& p) { return Keep(Ring(p, false)); }

    GEOSGeometry* Empty() { return Keep(GEOSGeom_createEmptyPolygon_r(ctx_)); }

    GEOSGeometry* Union(GEOSGeometry* a, GEOSGeometry* b) { return Keep(GEOSUnion_r(ctx_, a, b)); }
    GEOSGeometry* Difference(GEOSGeometry* a, GEOSGeometry* b) { return Keep(GEOSDifference_r(ctx_, a, b)); }

    // The filled region of a path under the nonzero rule.
    GEOSGeometry* RegionOf(PHandle* ph, int steps = 48) {
        constexpr double kScale = 1e4;
        ClipperLib::Paths paths;
        for (const Polygon& p : Flatten(ph, steps)) {
            ClipperLib::Path path;
            for (const Pt& q : p) {
                path.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * kScale)),
                                                    static_cast<ClipperLib::cInt>(std::llround(q.y * kScale))));
            }
            paths.push_back(path);
        }
        ClipperLib::Paths resolved;
        ClipperLib::SimplifyPolygons(paths, resolved, ClipperLib::pftNonZero);
        GEOSGeometry* filled = Empty();
        GEOSGeometry* holes = Empty();
        for (const ClipperLib::Path& path : resolved) {
            if (path.size() < 3) continue;
            Polygon p;
            for (const ClipperLib::IntPoint& q : path) p.push_back({q.X / kScale, q.Y / kScale});
            if (ClipperLib::Orientation(path)) filled = Union(filled, PolygonOf(p));
            else holes = Union(holes, PolygonOf(p));
        }
        return Difference(filled, holes);
    }

    // Buffer with GEOS's styles: cap 1 round, 2 flat, 3 square; join 1
    // round, 2 mitre, 3 bevel.
    GEOSGeometry* Buffer(GEOSGeometry* g, double width, int cap, int join, double mitre) {
        return Keep(GEOSBufferWithStyle_r(ctx_, g, width, 32, cap, join, mitre));
    }

    double Area(GEOSGeometry* g) {
        double a = 0;
        GEOSArea_r(ctx_, g, &a);
        return a;
    }

    // Hausdorff distance of the two boundaries, with vertices added on long
    // edges (every quarter unit) so that straight edges are compared along
    // their length.
    double BoundaryDistance(GEOSGeometry* a, GEOSGeometry* b) {
        GEOSGeometry* ba = Keep(GEOSDensify_r(ctx_, Keep(GEOSBoundary_r(ctx_, a)), 0.25));
        GEOSGeometry* bb = Keep(GEOSDensify_r(ctx_, Keep(GEOSBoundary_r(ctx_, b)), 0.25));
        double d = 0;
        GEOSHausdorffDistance_r(ctx_, ba, bb, &d);
        return d;
    }

    double SymmetricDifferenceArea(GEOSGeometry* a, GEOSGeometry* b) {
        return Area(Keep(GEOSSymDifference_r(ctx_, a, b)));
    }

private:
    GEOSContextHandle_t ctx_;
    std::vector<GEOSGeometry*> owned_;
};

}  // namespace iw::test
