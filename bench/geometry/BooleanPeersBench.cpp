// Booleans of the engine beside Clipper and GEOS on the same seeded inputs
// (straight segments, so all three see the same outlines) at about 1,000,
// 10,000 and 100,000 vertices. Each engine benchmark also times both peers
// once per size and reports the ratios engine / peer as counters
// ("x_clipper", "x_geos"), the time of the operation alone ("op_ms") and how
// far the result's area is from Clipper's ("area_off_pct"); the peers run on
// their own as well.

#include <benchmark/benchmark.h>
#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "bench/geometry/PeerTiming.h"
#include "Core/Geometry/PathBoolean.h"

namespace iw::peer_bench {

struct Pt {
    double x;
    double y;
};
using Ring = std::vector<Pt>;
using Rings = std::vector<Ring>;

// radius r + a sin(waves theta), clockwise with y up (a filled outline).
Ring Wavy(double cx, double cy, double r, double a, int waves, int nodes) {
    Ring ring;
    for (int i = 0; i < nodes; ++i) {
        const double t = -2 * M_PI * i / nodes;
        const double rr = r + a * std::sin(waves * t);
        ring.push_back({cx + rr * std::cos(t), cy + rr * std::sin(t)});
    }
    return ring;
}

// Two operands per case; a single operand (overlap removal) leaves b empty.
struct Case {
    Rings a;
    Rings b;
};

Case Rings2(int n) { return {{Wavy(0, 0, 100, 6, 50, n)}, {Wavy(40, 10, 100, 6, 37, n)}}; }
Case Circles2(int n) { return {{Wavy(0, 0, 100, 0, 0, n)}, {Wavy(50, 20, 100, 0, 0, n)}}; }
// The same two circles, united (GEOS: the unary union of both; Clipper:
// the union of both as one subject).
Case CirclesUnion(int n) { return {{Wavy(0, 0, 100, 0, 0, n), Wavy(50, 20, 100, 0, 0, n)}, {}}; }
// n / 64 circles of 64 vertices each, seeded, overlapping one another.
Case ManyCircles(int n) {
    std::mt19937 rng(43);
    std::uniform_real_distribution<double> pos(0, 40 * std::sqrt(n / 64.0));
    Case c;
    for (int i = 0; i < n / 64; ++i) c.a.push_back(Wavy(pos(rng), pos(rng), 20, 0, 0, 64));
    return c;
}
// Random polygons: every vertex uniform in a square (crossing-rich).
Case RandomPolys(int n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0, 1000);
    Case c;
    c.a.emplace_back();
    c.b.emplace_back();
    for (int i = 0; i < n / 2; ++i) c.a[0].push_back({pos(rng), pos(rng)});
    for (int i = 0; i < n / 2; ++i) c.b[0].push_back({pos(rng), pos(rng)});
    return c;
}

// Random polygons of n vertices each on the integer grid of an 800 x 600
// page (the workload of a user's crossing-rich drawing): seeded.
Case GridPolys(int n) {
    std::mt19937 rng(20270101);
    std::uniform_int_distribution<int> px(0, 800);
    std::uniform_int_distribution<int> py(0, 600);
    Case c;
    c.a.emplace_back();
    c.b.emplace_back();
    for (int i = 0; i < n; ++i) c.a[0].push_back({static_cast<double>(px(rng)), static_cast<double>(py(rng))});
    for (int i = 0; i < n; ++i) c.b[0].push_back({static_cast<double>(px(rng)), static_cast<double>(py(rng))});
    return c;
}

// Random polygons of uneven size: n / 6 and 5 n / 6 vertices.
Case UnevenRandomPolys(int n) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(0, 1000);
    Case c;
    c.a.emplace_back();
    c.b.emplace_back();
    for (int i = 0; i < n / 6; ++i) c.a[0].push_back({pos(rng), pos(rng)});
    for (int i = 0; i < n - n / 6; ++i) c.b[0].push_back({pos(rng), pos(rng)});
    return c;
}

PHandle* ToPath(const Rings& rings) {
    PHandle* ph = PHandleNew();
    for (const Ring& r : rings) {
        for (size_t i = 0; i < r.size(); ++i) {
            const Fixed x = DoubleToFixed(r[i].x);
            const Fixed y = DoubleToFixed(r[i].y);
            if (i == 0) PHandleMoveTo(ph, x, y);
            else PHandleLineTo(ph, x, y);
        }
        PHandleClosePath(ph);
    }
    return ph;
}

constexpr double kClipScale = 65536.0;

ClipperLib::Paths ToClipper(const Rings& rings) {
    ClipperLib::Paths out;
    for (const Ring& r : rings) {
        ClipperLib::Path p;
        for (const Pt& q : r) {
            p.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * kClipScale)),
                                             static_cast<ClipperLib::cInt>(std::llround(q.y * kClipScale))));
        }
        out.push_back(p);
    }
    return out;
}

size_t RunClipper(const ClipperLib::Paths& a, const ClipperLib::Paths& b,
                  ClipperLib::PolyFillType rule = ClipperLib::pftNonZero) {
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    if (b.empty()) {
        c.Execute(ClipperLib::ctUnion, out, rule, rule);
    } else {
        c.AddPaths(b, ClipperLib::ptClip, true);
        c.Execute(ClipperLib::ctIntersection, out, rule, rule);
    }
    return out.size();
}

GEOSGeometry* GeosRing(GEOSContextHandle_t ctx, const Ring& r) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(r.size() + 1), 2);
    for (size_t i = 0; i <= r.size(); ++i) {
        const Pt& q = r[i % r.size()];
        GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), q.x, q.y);
    }
    return GEOSGeom_createPolygon_r(ctx, GEOSGeom_createLinearRing_r(ctx, seq), nullptr, 0);
}

// GEOS needs valid polygons: each ring is made valid first (untimed), then the
// timed work is the intersection, or the union of all rings.
struct GeosInput {
    GEOSContextHandle_t ctx = GEOS_init_r();
    std::vector<GEOSGeometry*> a;
    std::vector<GEOSGeometry*> b;
    explicit GeosInput(const Case& c) {
        for (const Ring& r : c.a) a.push_back(Valid(r));
        for (const Ring& r : c.b) b.push_back(Valid(r));
    }
    GEOSGeometry* Valid(const Ring& r) {
        GEOSGeometry* g = GeosRing(ctx, r);
        GEOSGeometry* v = GEOSMakeValid_r(ctx, g);
        GEOSGeom_destroy_r(ctx, g);
        return v;
    }
    ~GeosInput() {
        for (GEOSGeometry* g : a) GEOSGeom_destroy_r(ctx, g);
        for (GEOSGeometry* g : b) GEOSGeom_destroy_r(ctx, g);
        GEOS_finish_r(ctx);
    }
    GeosInput(const GeosInput&) = delete;
    GeosInput& operator=(const GeosInput&) = delete;
    void Run() {
        GEOSGeometry* r;
        if (b.empty()) {
            std::vector<GEOSGeometry*> clones;
            for (GEOSGeometry* g : a) clones.push_back(GEOSGeom_clone_r(ctx, g));
            GEOSGeometry* coll = GEOSGeom_createCollection_r(ctx, GEOS_GEOMETRYCOLLECTION, clones.data(),
                                                             static_cast<unsigned>(clones.size()));
            r = GEOSUnaryUnion_r(ctx, coll);
            GEOSGeom_destroy_r(ctx, coll);
        } else {
            r = GEOSIntersection_r(ctx, a[0], b[0]);
        }
        benchmark::DoNotOptimize(r);
        if (r) GEOSGeom_destroy_r(ctx, r);
    }
};

double Seconds(const std::function<void()>& f) {
    return benchtiming::MedianSeconds(3, f);
}

// Area of a result of straight segments (anchors only), and of Clipper's.
double PathArea(const PHandle* ph) {
    double sum = 0;
    for (const PContour* c = ph ? ph->contours : nullptr; c; c = c->next) {
        for (const PNode* n = c->head; n && n->next; n = n->next) {
            sum += FixedToDouble(n->anchor.x) * FixedToDouble(n->next->anchor.y) -
                   FixedToDouble(n->next->anchor.x) * FixedToDouble(n->anchor.y);
        }
    }
    return std::fabs(sum / 2);
}

double ClipperArea(const ClipperLib::Paths& a, const ClipperLib::Paths& b,
                   ClipperLib::PolyFillType rule = ClipperLib::pftNonZero) {
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    if (b.empty()) {
        c.Execute(ClipperLib::ctUnion, out, rule, rule);
    } else {
        c.AddPaths(b, ClipperLib::ptClip, true);
        c.Execute(ClipperLib::ctIntersection, out, rule, rule);
    }
    double sum = 0;
    for (const ClipperLib::Path& p : out) sum += ClipperLib::Area(p);
    return std::fabs(sum) / (kClipScale * kClipScale);
}

using Maker = Case (*)(int);

void Engine(benchmark::State& state, Maker make) {
    const Case c = make(static_cast<int>(state.range(0)));
    const ClipperLib::Paths ca = ToClipper(c.a);
    const ClipperLib::Paths cb = ToClipper(c.b);
    const double clipper = Seconds([&] { RunClipper(ca, cb); });
    // GEOS first has to make the crossing-rich random polygons valid,
    // which takes far longer than the operation itself: no GEOS ratio there.
    double geosTime = 0;
    if (make != RandomPolys && make != UnevenRandomPolys) {
        GeosInput geos(c);
        geosTime = Seconds([&] { geos.Run(); });
    }
    const double theirs = ClipperArea(ca, cb);
    PathLibraryReset();
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        // The two circles' union is taken as the union of two operands
        // (each circle one), the operation a user's Union makes.
        const bool unionPair = make == CirclesUnion;
        PHandle* a = unionPair ? ToPath({c.a[0]}) : ToPath(c.a);
        PHandle* b = unionPair ? ToPath({c.a[1]}) : c.b.empty() ? nullptr : ToPath(c.b);
        PHandle* r = nullptr;
        if (!benchtiming::TimePathOp(state, &total, &r, [&] {
                if (unionPair) return PHandleUnion(a, b, 0);
                return b ? PHandleIntersect(a, b, 0) : PHandleRemoveOverlap(a, 0);
            }))
            break;
        ++runs;
        benchmark::DoNotOptimize(r);
        state.counters["contours"] = r ? r->contourCount : 0;
        state.counters["overlap_free"] = r ? r->overlapFree : 1;
        // The result's area off Clipper's, in per cent.
        state.counters["area_off_pct"] = theirs > 0 ? 100 * std::fabs(PathArea(r) - theirs) / theirs : PathArea(r);
        PHandleFreeAll();
    }
    if (runs > 0) {
        // The operation alone (the time column also holds building the
        // operands and checking the area).
        state.counters["op_ms"] = 1000 * total / runs;
        state.counters["x_clipper"] = total / runs / clipper;
        if (geosTime > 0) state.counters["x_geos"] = total / runs / geosTime;
    }
}

void ClipperOnly(benchmark::State& state, Maker make) {
    const Case c = make(static_cast<int>(state.range(0)));
    const ClipperLib::Paths ca = ToClipper(c.a);
    const ClipperLib::Paths cb = ToClipper(c.b);
    for (auto _ : state) benchmark::DoNotOptimize(RunClipper(ca, cb));
}

void GeosOnly(benchmark::State& state, Maker make) {
    const Case c = make(static_cast<int>(state.range(0)));
    GeosInput geos(c);
    for (auto _ : state) geos.Run();
}

#define IW_PEER_CASE(name, maker)                                                                          \
    BENCHMARK_CAPTURE(Engine, name, maker)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);          \
    BENCHMARK_CAPTURE(Engine, name##_100k, maker)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(ClipperOnly, name, maker)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(GeosOnly, name, maker)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)

IW_PEER_CASE(IntersectRings, Rings2);
IW_PEER_CASE(IntersectCircles, Circles2);
IW_PEER_CASE(RemoveOverlapCircles, ManyCircles);
IW_PEER_CASE(UnionTwoCircles, CirclesUnion);

// Crossing-rich random polygons: 1,000 and 6,000 vertices in all.
BENCHMARK_CAPTURE(Engine, IntersectRandom, RandomPolys)->Arg(1000)->Arg(6000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClipperOnly, IntersectRandom, RandomPolys)->Arg(1000)->Arg(6000)->Iterations(1)->Unit(benchmark::kMillisecond);
// The same at 1,000 x 5,000 vertices.
BENCHMARK_CAPTURE(Engine, IntersectUnevenRandom, UnevenRandomPolys)->Arg(6000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClipperOnly, IntersectUnevenRandom, UnevenRandomPolys)->Arg(6000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Random polygons of 1,000 and 5,000 vertices in all under both fill
// rules (state.range(1): 0 nonzero, 1 even-odd), with Clipper's time, its
// contour count and the area off its area beside the engine's (medians of
// five runs each at 1,000 vertices).
// With state.range(2) = 1 the operands are GridPolys of that many vertices
// each (integer points of an 800 x 600 page).
void EngineByRule(benchmark::State& state) {
    const bool grid = state.range(2) != 0;
    const Case c = grid ? GridPolys(static_cast<int>(state.range(0))) : RandomPolys(static_cast<int>(state.range(0)));
    const bool evenOdd = state.range(1) != 0;
    const ClipperLib::PolyFillType rule = evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
    const ClipperLib::Paths ca = ToClipper(c.a);
    const ClipperLib::Paths cb = ToClipper(c.b);
    // On a shared machine one run of either can be held up: the smaller
    // size takes the median of five runs of each, in turn.
    const int runs = state.range(0) <= 1000 ? 5 : 1;
    size_t clipperContours = 0;
    const double theirs = ClipperArea(ca, cb, rule);
    PathLibraryReset();
    for (auto _ : state) {
        std::vector<double> ours;
        std::vector<double> clippers;
        for (int k = 0; k < runs; ++k) {
            clippers.push_back(Seconds([&] { clipperContours = RunClipper(ca, cb, rule); }));
            PHandle* a = ToPath(c.a);
            PHandle* b = ToPath(c.b);
            PHandleSetWinding(a, !evenOdd);
            PHandleSetWinding(b, !evenOdd);
            PHandle* r = nullptr;
            double total = 0;
            if (!benchtiming::TimePathOp(state, &total, &r, [&] { return PHandleIntersect(a, b, 0); })) return;
            ours.push_back(total);
            state.counters["contours"] = r ? r->contourCount : 0;
            state.counters["area_off_pct"] = theirs > 0 ? 100 * std::fabs(PathArea(r) - theirs) / theirs : PathArea(r);
            PHandleFreeAll();
        }
        std::sort(ours.begin(), ours.end());
        std::sort(clippers.begin(), clippers.end());
        const double op = ours[ours.size() / 2];
        const double clipper = clippers[clippers.size() / 2];
        state.counters["clipper_contours"] = static_cast<double>(clipperContours);
        state.counters["op_ms"] = 1000 * op;
        state.counters["clipper_ms"] = 1000 * clipper;
        state.counters["x_clipper"] = op / clipper;
    }
}
BENCHMARK(EngineByRule)
    ->ArgNames({"vertices", "evenodd", "grid"})
    ->ArgsProduct({{1000, 5000}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same intersections cut into the engine's stages: each operand's own
// crossings resolved under its fill rule (overlap removal of a and of b),
// then the intersection of the two resolved operands, which holds every
// crossing between them. The counters give each stage's time, the pieces
// each resolved operand came out in and the total beside Clipper's.
void EngineStages(benchmark::State& state) {
    const Case c = RandomPolys(static_cast<int>(state.range(0)));
    const bool evenOdd = state.range(1) != 0;
    const ClipperLib::PolyFillType rule = evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
    const ClipperLib::Paths ca = ToClipper(c.a);
    const ClipperLib::Paths cb = ToClipper(c.b);
    const double clipper = Seconds([&] { RunClipper(ca, cb, rule); });
    PathLibraryReset();
    for (auto _ : state) {
        PHandle* a = ToPath(c.a);
        PHandle* b = ToPath(c.b);
        PHandleSetWinding(a, !evenOdd);
        PHandleSetWinding(b, !evenOdd);
        double tA = 0;
        double tB = 0;
        double tPair = 0;
        PHandle* ra = nullptr;
        PHandle* rb = nullptr;
        PHandle* r = nullptr;
        if (!benchtiming::TimePathOp(state, &tA, &ra, [&] { return PHandleRemoveOverlap(a, 0); })) break;
        if (!benchtiming::TimePathOp(state, &tB, &rb, [&] { return PHandleRemoveOverlap(b, 0); })) break;
        if (!benchtiming::TimePathOp(state, &tPair, &r, [&] { return PHandleIntersect(ra, rb, 0); })) break;
        state.counters["resolve_a_ms"] = 1000 * tA;
        state.counters["resolve_b_ms"] = 1000 * tB;
        state.counters["pair_ms"] = 1000 * tPair;
        state.counters["a_contours"] = ra ? ra->contourCount : 0;
        state.counters["b_contours"] = rb ? rb->contourCount : 0;
        state.counters["x_clipper"] = (tA + tB + tPair) / clipper;
        PHandleFreeAll();
    }
}
BENCHMARK(EngineStages)
    ->ArgNames({"vertices", "evenodd"})
    ->ArgsProduct({{1000, 5000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace iw::peer_bench
