// Large booleans of the engine beside Clipper and GEOS:
// - the union of 10,000 overlapping circles of 64 straight segments each
//   (640,000 segments, seeded), the job that fills the most path pools;
// - the union of three lines of text-like outlines drawn with curves: the
//   engine works on the curves themselves, Clipper and GEOS on the same
//   outlines flattened to the library's tolerance.
// Each engine benchmark times both peers and reports the ratios engine /
// peer ("x_clipper", "x_geos"), the operation's own time ("op_ms"), the
// number of pools the job used ("pools"), the page faults of the operation
// ("op_faults": memory touched for the first time, the cost that pool
// memory kept from an earlier job spares; run with repetitions to see a
// repeated job) and how far the result's area is from Clipper's
// ("area_off_pct"; on the text it includes the flattening).

#include <benchmark/benchmark.h>
#include <geos_c.h>
#include <polyclipping/clipper.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "bench/geometry/PeerTiming.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Geometry/PathPool.h"
#include "Core/Geometry/PathState.h"

namespace iw::scale_bench {

struct Pt {
    double x;
    double y;
};

// One segment of an outline: a line to `to`, or a cubic through c1 and c2.
struct Seg {
    bool curve;
    Pt c1;
    Pt c2;
    Pt to;
};

struct Outline {
    Pt start;
    std::vector<Seg> segs;
};

// Contours in groups: the first of a group is an outer contour (clockwise
// with y up), the rest its holes (anticlockwise). GEOS needs the groups;
// the engine and Clipper take all contours at once under the nonzero rule.
using Group = std::vector<Outline>;
using Shape = std::vector<Group>;

Outline Polygon(const std::vector<Pt>& pts) {
    Outline o{pts[0], {}};
    for (size_t i = 1; i < pts.size(); ++i) o.segs.push_back({false, {}, {}, pts[i]});
    o.segs.push_back({false, {}, {}, pts[0]});
    return o;
}

// A circle of n straight segments, clockwise with y up.
Outline Circle(double cx, double cy, double r, int n) {
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i) {
        const double t = -2 * M_PI * i / n;
        pts.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return Polygon(pts);
}

// A ring of n straight segments whose radius is r + a sin(waves theta),
// clockwise with y up (a = 0: a circle).
Outline Wavy(double cx, double cy, double r, double a, int waves, int n) {
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i) {
        const double t = -2 * M_PI * i / n;
        const double rr = r + a * std::sin(waves * t);
        pts.push_back({cx + rr * std::cos(t), cy + rr * std::sin(t)});
    }
    return Polygon(pts);
}

// The two operands of an intersection.
struct ShapePair {
    Shape a;
    Shape b;
};

// The peer benchmarks' two wavy rings and two circles of n segments each.
ShapePair WavyRings(int n) { return {{{Wavy(0, 0, 100, 6, 50, n)}}, {{Wavy(40, 10, 100, 6, 37, n)}}}; }
ShapePair TwoCircles(int n) { return {{{Wavy(0, 0, 100, 0, 0, n)}}, {{Wavy(50, 20, 100, 0, 0, n)}}}; }

// n circles of 64 segments, overlapping one another (the overlap-removal
// case of the peer benchmarks, grown to 10,000 circles).
Shape ManyCircles(int circles) {
    std::mt19937 rng(43);
    std::uniform_real_distribution<double> pos(0, 40 * std::sqrt(static_cast<double>(circles)));
    Shape s;
    for (int i = 0; i < circles; ++i) {
        const double x = pos(rng);
        const double y = pos(rng);
        s.push_back({Circle(x, y, 20, 64)});
    }
    return s;
}

// ---- text-like outlines ----

// Draws elliptic arcs of cubics with seeded wobble of the handles, so that
// no two letters are alike and the curves are not exact ellipses.
struct LetterPen {
    std::mt19937& rng;
    std::uniform_real_distribution<double> wobble{-0.06, 0.06};

    Pt At(double cx, double cy, double rx, double ry, double a) const {
        return {cx + rx * std::cos(a), cy + ry * std::sin(a)};
    }
    // Quarter arcs from angle a0 to a1 (radians; decreasing runs clockwise).
    void Arc(Outline& o, double cx, double cy, double rx, double ry, double a0, double a1) {
        const int parts = std::max(1, static_cast<int>(std::ceil(std::fabs(a1 - a0) / (M_PI / 2) - 1e-9)));
        const double step = (a1 - a0) / parts;
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        for (int i = 0; i < parts; ++i) {
            const double s = a0 + step * i;
            const double e = s + step;
            const Pt p0 = At(cx, cy, rx, ry, s);
            const Pt p3 = At(cx, cy, rx, ry, e);
            const double k1 = k * (1 + wobble(rng));
            const double k2 = k * (1 + wobble(rng));
            const Pt c1{p0.x - k1 * rx * std::sin(s), p0.y + k1 * ry * std::cos(s)};
            const Pt c2{p3.x + k2 * rx * std::sin(e), p3.y - k2 * ry * std::cos(e)};
            o.segs.push_back({true, c1, c2, p3});
        }
    }
    static void Line(Outline& o, Pt to) { o.segs.push_back({false, {}, {}, to}); }

    // A full ellipse starting at its top; clockwise, or anticlockwise for a hole.
    Outline Ellipse(double cx, double cy, double rx, double ry, bool hole) {
        Outline o{{cx, cy + ry}, {}};
        Arc(o, cx, cy, rx, ry, M_PI / 2, hole ? M_PI / 2 + 2 * M_PI : M_PI / 2 - 2 * M_PI);
        return o;
    }
    // A stem with rounded corners of radius r, clockwise.
    Outline Stem(double x0, double y0, double x1, double y1, double r) {
        Outline o{{x0, y1 - r}, {}};
        Arc(o, x0 + r, y1 - r, r, r, M_PI, M_PI / 2);
        Line(o, {x1 - r, y1});
        Arc(o, x1 - r, y1 - r, r, r, M_PI / 2, 0);
        Line(o, {x1, y0 + r});
        Arc(o, x1 - r, y0 + r, r, r, 0, -M_PI / 2);
        Line(o, {x0 + r, y0});
        Arc(o, x0 + r, y0 + r, r, r, -M_PI / 2, -M_PI);
        Line(o, {x0, y1 - r});
        return o;
    }
    // The arch of an n: a half ring over [x0, x1] standing on two legs down
    // to y = 0, clockwise.
    Outline Arch(double x0, double x1, double top, double stroke) {
        const double rx = (x1 - x0) / 2;
        const double cx = x0 + rx;
        const double ry = rx * 0.9;
        const double cy = top - ry;
        Outline o{{x0, cy}, {}};
        Arc(o, cx, cy, rx, ry, M_PI, 0);
        Line(o, {x1, 0});
        Line(o, {x1 - stroke, 0});
        Line(o, {x1 - stroke, cy});
        Arc(o, cx, cy, rx - stroke, ry - stroke, 0, M_PI);
        Line(o, {x0 + stroke, cy - ry});
        Line(o, {x0, cy - ry});
        Line(o, {x0, cy});
        return o;
    }
};

// One letter at x = ox on the base line y = oy: its advance is a little less
// than its width, so neighbours touch and overlap as in bold, tight text.
double AddLetter(Shape& shape, LetterPen& pen, std::mt19937& rng, double ox, double oy) {
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_real_distribution<double> vary(0.9, 1.1);
    const double xh = 10 * vary(rng);
    const double stroke = 2.2 * vary(rng);
    const double w = 8 * vary(rng);
    auto shifted = [ox, oy](Outline o) {
        o.start = {o.start.x + ox, o.start.y + oy};
        for (Seg& s : o.segs) {
            for (Pt* p : {&s.c1, &s.c2, &s.to}) *p = {p->x + ox, p->y + oy};
        }
        return o;
    };
    auto ring = [&](double cx, double cy, double rx, double ry) {
        shape.push_back({shifted(pen.Ellipse(cx, cy, rx, ry, false)),
                         shifted(pen.Ellipse(cx, cy, rx - stroke, ry - stroke * 0.8, true))});
    };
    switch (kind(rng)) {
        case 0:  // o
            ring(w / 2, xh / 2, w / 2, xh / 2);
            return w - 0.6;
        case 1:  // l
            shape.push_back({shifted(pen.Stem(0, 0, stroke, 14, 0.5))});
            return stroke + 1.2;
        case 2:  // b: a stem through the left of a bowl
            shape.push_back({shifted(pen.Stem(0, 0, stroke, 14, 0.4))});
            ring(w / 2 + 0.4, xh / 2, w / 2, xh / 2);
            return w + 0.2;
        case 3:  // p: the stem runs below the base line
            shape.push_back({shifted(pen.Stem(0, -4.5, stroke, xh, 0.4))});
            ring(w / 2 + 0.4, xh / 2, w / 2, xh / 2);
            return w + 0.2;
        case 4:  // n: a stem and an arch
            shape.push_back({shifted(pen.Stem(0, 0, stroke, xh, 0.4))});
            shape.push_back({shifted(pen.Arch(0.2, w, xh + 0.3, stroke))});
            return w - 0.4;
        default:  // i: a short stem and its dot
            shape.push_back({shifted(pen.Stem(0, 0, stroke, xh, 0.4))});
            shape.push_back({shifted(pen.Ellipse(stroke / 2, xh + 2.6, stroke * 0.7, stroke * 0.7, false))});
            return stroke + 1.0;
    }
}

// Three lines of `letters` letters each; the descenders of one line reach
// the ascenders of the next.
Shape TextLines(int letters) {
    std::mt19937 rng(2026);
    LetterPen pen{rng};
    std::uniform_real_distribution<double> space(0.0, 1.0);
    Shape s;
    for (int line = 0; line < 3; ++line) {
        const double y = -17.5 * line;
        double x = 0;
        for (int i = 0; i < letters; ++i) {
            x += AddLetter(s, pen, rng, x, y);
            if (space(rng) < 0.12) x += 4;  // a word space
        }
    }
    return s;
}

// ---- conversions ----

PHandle* ToPath(const Shape& shape) {
    PHandle* ph = PHandleNew();
    auto fx = [](double v) { return DoubleToFixed(v); };
    for (const Group& g : shape) {
        for (const Outline& o : g) {
            PHandleMoveTo(ph, fx(o.start.x), fx(o.start.y));
            for (const Seg& s : o.segs) {
                if (s.curve)
                    PHandleCurveTo(ph, fx(s.c1.x), fx(s.c1.y), fx(s.c2.x), fx(s.c2.y), fx(s.to.x), fx(s.to.y));
                else
                    PHandleLineTo(ph, fx(s.to.x), fx(s.to.y));
            }
            PHandleClosePath(ph);
        }
    }
    return ph;
}

Pt Bezier(Pt p0, Pt p1, Pt p2, Pt p3, double t) {
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double c = 3 * u * t * t;
    const double d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// The outline as points, each cubic cut into enough chords to stay within
// the path library's tolerance of the curve.
std::vector<Pt> Flatten(const Outline& o) {
    const double tol = FixedToDouble(kPathTolerance);
    std::vector<Pt> pts{o.start};
    Pt at = o.start;
    for (const Seg& s : o.segs) {
        if (s.curve) {
            const double ddx = std::max(std::fabs(at.x - 2 * s.c1.x + s.c2.x), std::fabs(s.c1.x - 2 * s.c2.x + s.to.x));
            const double ddy = std::max(std::fabs(at.y - 2 * s.c1.y + s.c2.y), std::fabs(s.c1.y - 2 * s.c2.y + s.to.y));
            const double dd = std::hypot(ddx, ddy);
            const int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(0.75 * dd / tol))));
            for (int i = 1; i <= n; ++i) pts.push_back(Bezier(at, s.c1, s.c2, s.to, static_cast<double>(i) / n));
        } else {
            pts.push_back(s.to);
        }
        at = s.to;
    }
    pts.pop_back();  // the closing point repeats the start
    return pts;
}

size_t ShapePoints(const Shape& shape) {
    size_t n = 0;
    for (const Group& g : shape) {
        for (const Outline& o : g) n += Flatten(o).size();
    }
    return n;
}

constexpr double kClipScale = 65536.0;

ClipperLib::Paths ToClipper(const Shape& shape) {
    ClipperLib::Paths out;
    for (const Group& g : shape) {
        for (const Outline& o : g) {
            ClipperLib::Path p;
            for (const Pt& q : Flatten(o)) {
                p.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * kClipScale)),
                                                 static_cast<ClipperLib::cInt>(std::llround(q.y * kClipScale))));
            }
            out.push_back(p);
        }
    }
    return out;
}

ClipperLib::Paths ClipperUnion(const ClipperLib::Paths& in) {
    ClipperLib::Clipper c;
    c.AddPaths(in, ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

double ClipperArea(const ClipperLib::Paths& paths) {
    double sum = 0;
    for (const ClipperLib::Path& p : paths) sum += ClipperLib::Area(p);
    return std::fabs(sum) / (kClipScale * kClipScale);
}

// The area a result encloses, curves included: x dy - y dx along a cubic is
// a polynomial of degree 5, which three-point Gauss-Legendre integrates
// exactly.
double PathArea(const PHandle* ph) {
    static const double kNodes[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)};
    static const double kWeights[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
    auto pt = [](const FixedPoint& p) { return Pt{FixedToDouble(p.x), FixedToDouble(p.y)}; };
    double sum = 0;
    for (const PContour* c = ph ? ph->contours : nullptr; c; c = c->next) {
        for (const PNode* n = c->head; n && n->next; n = n->next) {
            const Pt p0 = pt(n->anchor);
            const Pt p1 = pt(n->next->c1);
            const Pt p2 = pt(n->next->c2);
            const Pt p3 = pt(n->next->anchor);
            for (int i = 0; i < 3; ++i) {
                const double t = (kNodes[i] + 1) / 2;
                const double u = 1 - t;
                const Pt q = Bezier(p0, p1, p2, p3, t);
                const double dx = 3 * (u * u * (p1.x - p0.x) + 2 * u * t * (p2.x - p1.x) + t * t * (p3.x - p2.x));
                const double dy = 3 * (u * u * (p1.y - p0.y) + 2 * u * t * (p2.y - p1.y) + t * t * (p3.y - p2.y));
                sum += kWeights[i] / 2 * (q.x * dy - q.y * dx);
            }
        }
    }
    return std::fabs(sum / 2);
}

// GEOS takes each group as a polygon with holes, made valid untimed; the
// timed work is the union of all of them.
struct GeosShape {
    GEOSContextHandle_t ctx = GEOS_init_r();
    std::vector<GEOSGeometry*> polys;
    explicit GeosShape(const Shape& shape) {
        for (const Group& g : shape) {
            std::vector<GEOSGeometry*> holes;
            for (size_t i = 1; i < g.size(); ++i) holes.push_back(Ring(Flatten(g[i])));
            GEOSGeometry* p = GEOSGeom_createPolygon_r(ctx, Ring(Flatten(g[0])), holes.data(),
                                                       static_cast<unsigned>(holes.size()));
            polys.push_back(GEOSMakeValid_r(ctx, p));
            GEOSGeom_destroy_r(ctx, p);
        }
    }
    ~GeosShape() {
        for (GEOSGeometry* g : polys) GEOSGeom_destroy_r(ctx, g);
        GEOS_finish_r(ctx);
    }
    GeosShape(const GeosShape&) = delete;
    GeosShape& operator=(const GeosShape&) = delete;
    GEOSGeometry* Ring(const std::vector<Pt>& pts) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(pts.size() + 1), 2);
        for (size_t i = 0; i <= pts.size(); ++i) {
            const Pt& q = pts[i % pts.size()];
            GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), q.x, q.y);
        }
        return GEOSGeom_createLinearRing_r(ctx, seq);
    }
    void Union() {
        std::vector<GEOSGeometry*> clones;
        for (GEOSGeometry* g : polys) clones.push_back(GEOSGeom_clone_r(ctx, g));
        GEOSGeometry* coll = GEOSGeom_createCollection_r(ctx, GEOS_GEOMETRYCOLLECTION, clones.data(),
                                                         static_cast<unsigned>(clones.size()));
        GEOSGeometry* r = GEOSUnaryUnion_r(ctx, coll);
        benchmark::DoNotOptimize(r);
        GEOSGeom_destroy_r(ctx, coll);
        if (r) GEOSGeom_destroy_r(ctx, r);
    }
};

using Maker = Shape (*)(int);

// The bytes of the pools a job holds, in megabytes.
double PoolMegabytes() {
    size_t bytes = 0;
    for (int i = 0; i < PathPoolCount(); ++i) bytes += PathState().pools[i].capacity;
    return static_cast<double>(bytes) / (1 << 20);
}

// Page faults of this process so far that needed no disk (first touches).
long MinorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void ScaleEngine(benchmark::State& state, Maker make) {
    const Shape shape = make(static_cast<int>(state.range(0)));
    const ClipperLib::Paths clip = ToClipper(shape);
    const int peerRuns = clip.size() > 5000 ? 1 : 3;
    const double clipper = benchtiming::MedianSeconds(peerRuns, [&] { benchmark::DoNotOptimize(ClipperUnion(clip)); });
    double geosTime = 0;
    {
        GeosShape geos(shape);
        geosTime = benchtiming::MedianSeconds(peerRuns, [&] { geos.Union(); });
    }
    const double theirs = ClipperArea(ClipperUnion(clip));
    PathLibraryReset();
    double total = 0;
    double faults = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        PHandle* a = ToPath(shape);
        PHandle* r = nullptr;
        const long faultsBefore = MinorPageFaults();
        if (!benchtiming::TimePathOp(state, &total, &r, [&] { return PHandleRemoveOverlap(a, 0); }))
            break;
        faults += static_cast<double>(MinorPageFaults() - faultsBefore);
        ++runs;
        benchmark::DoNotOptimize(r);
        state.counters["pools"] = PathPoolCount();
        state.counters["pool_mb"] = PoolMegabytes();
        state.counters["contours"] = r ? r->contourCount : 0;
        state.counters["area_off_pct"] = theirs > 0 ? 100 * std::fabs(PathArea(r) - theirs) / theirs : PathArea(r);
        PHandleFreeAll();
    }
    state.counters["peer_points"] = static_cast<double>(ShapePoints(shape));
    if (runs > 0) {
        state.counters["op_ms"] = 1000 * total / runs;
        state.counters["op_faults"] = faults / static_cast<double>(runs);
        state.counters["x_clipper"] = total / runs / clipper;
        state.counters["x_geos"] = total / runs / geosTime;
    }
}

void ScaleClipperOnly(benchmark::State& state, Maker make) {
    const ClipperLib::Paths clip = ToClipper(make(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(ClipperUnion(clip));
}

void ScaleGeosOnly(benchmark::State& state, Maker make) {
    GeosShape geos(make(static_cast<int>(state.range(0))));
    for (auto _ : state) geos.Union();
}

ClipperLib::Paths ClipperIntersect(const ClipperLib::Paths& a, const ClipperLib::Paths& b) {
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

using PairMaker = ShapePair (*)(int);

// The intersection of two large rings, the engine beside Clipper in one
// process: op_faults are the page faults of one run of the engine (a first
// run touches fresh memory; with repetitions the later runs show what kept
// pool memory spares), clipper_faults those of Clipper's timed runs on
// average (with the C library's default thresholds its tables are mapped
// afresh on most runs), pool_mb the pools the engine's job held.
void ScaleIntersect(benchmark::State& state, PairMaker make) {
    const ShapePair pair = make(static_cast<int>(state.range(0)));
    const ClipperLib::Paths ca = ToClipper(pair.a);
    const ClipperLib::Paths cb = ToClipper(pair.b);
    double clipperFaults = 0;
    const double clipper = benchtiming::MedianSeconds(3, [&] {
        const long before = MinorPageFaults();
        benchmark::DoNotOptimize(ClipperIntersect(ca, cb));
        clipperFaults += static_cast<double>(MinorPageFaults() - before) / 3;
    });
    const double theirs = ClipperArea(ClipperIntersect(ca, cb));
    PathLibraryReset();
    double total = 0;
    double faults = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        PHandle* a = ToPath(pair.a);
        PHandle* b = ToPath(pair.b);
        PHandle* r = nullptr;
        const long faultsBefore = MinorPageFaults();
        if (!benchtiming::TimePathOp(state, &total, &r, [&] { return PHandleIntersect(a, b, 0); })) break;
        faults += static_cast<double>(MinorPageFaults() - faultsBefore);
        ++runs;
        benchmark::DoNotOptimize(r);
        state.counters["pool_mb"] = PoolMegabytes();
        state.counters["area_off_pct"] = theirs > 0 ? 100 * std::fabs(PathArea(r) - theirs) / theirs : PathArea(r);
        PHandleFreeAll();
    }
    if (runs > 0) {
        state.counters["op_ms"] = 1000 * total / runs;
        state.counters["op_faults"] = faults / static_cast<double>(runs);
        state.counters["clipper_faults"] = clipperFaults;
        state.counters["x_clipper"] = total / runs / clipper;
    }
}

// The pools alone under a large job's pattern: millions of records of a few
// sizes, one in four freed again soon after, so the job runs through many
// pools. Reports the pools used.
void BM_PathPoolGrowth(benchmark::State& state) {
    const auto blocks = static_cast<size_t>(state.range(0));
    std::mt19937 rng(5);
    std::vector<size_t> sizes(blocks);
    static constexpr size_t kSizes[] = {24, 40, 48, 64, 96, 200, 1200};
    std::uniform_int_distribution<size_t> pick(0, std::size(kSizes) - 1);
    for (size_t& s : sizes) s = kSizes[pick(rng)];
    std::vector<void*> recent;
    PathLibraryReset();
    for (auto _ : state) {
        for (size_t i = 0; i < blocks; ++i) {
            void* p = PathPoolAlloc(sizes[i]);
            if ((i & 3) == 0) recent.push_back(p);
            if (recent.size() == 64) {
                for (void* q : recent) PathPoolFree(q);
                recent.clear();
            }
        }
        recent.clear();
        state.counters["pools"] = PathPoolCount();
        PathPoolFreeAll();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks));
}
BENCHMARK(BM_PathPoolGrowth)->Arg(2000000)->Unit(benchmark::kMillisecond);

// Finding room once a job has grown to many pools, without the cost of
// touching fresh memory: the pools are filled first (untimed), then blocks
// of mixed sizes are taken and given back, as the scratch tables of a long
// job are.
void BM_PathPoolReuse(benchmark::State& state) {
    PathLibraryReset();
    std::vector<void*> held;
    for (int i = 0; i < 2000000; ++i) held.push_back(PathPoolAlloc(120));
    for (size_t i = 0; i < held.size(); i += 2) PathPoolFree(held[i]);
    static constexpr size_t kSizes[] = {24, 64, 200, 700, 3000};
    std::mt19937 rng(9);
    std::uniform_int_distribution<size_t> pick(0, std::size(kSizes) - 1);
    std::vector<void*> live(256, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            void*& slot = live[static_cast<size_t>(i) & 255];
            if (slot) PathPoolFree(slot);
            slot = PathPoolAlloc(kSizes[pick(rng)]);
        }
    }
    state.counters["pools"] = PathPoolCount();
    state.SetItemsProcessed(state.iterations() * 100000);
    PathPoolFreeAll();
}
BENCHMARK(BM_PathPoolReuse)->Unit(benchmark::kMillisecond);

// 10,000 circles, 640,000 segments.
BENCHMARK_CAPTURE(ScaleEngine, UnionTenThousandCircles, ManyCircles)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScaleClipperOnly, UnionTenThousandCircles, ManyCircles)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScaleGeosOnly, UnionTenThousandCircles, ManyCircles)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
// 1,562 circles: the peer benchmarks' overlap removal of 100,000 segments.
BENCHMARK_CAPTURE(ScaleEngine, UnionCircles100k, ManyCircles)->Arg(1562)->Iterations(1)->Unit(benchmark::kMillisecond);
// Two rings of 100,000 segments, as the peer benchmarks' 100k cases.
BENCHMARK_CAPTURE(ScaleIntersect, WavyRings, WavyRings)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScaleIntersect, TwoCircles, TwoCircles)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
// Three lines of 60 letters.
BENCHMARK_CAPTURE(ScaleEngine, UnionTextLines, TextLines)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScaleClipperOnly, UnionTextLines, TextLines)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScaleGeosOnly, UnionTextLines, TextLines)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace iw::scale_bench
