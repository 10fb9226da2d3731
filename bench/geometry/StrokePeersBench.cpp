// Stroke expansion of 10,000-node paths beside GEOS buffer on the same
// centre line: an open polyline, and an open path of cubic curves (GEOS gets
// the curves flattened, untimed). Both sides use round joins and caps. The
// engine benchmark times GEOS once per case and reports the ratio engine /
// GEOS ("x_geos"), the time of the expansion alone ("op_ms"), the outline's
// node count and a digest of its nodes ("digest"), so that a change to the
// stroker can be shown to leave every outline as it was.

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "bench/geometry/PeerTiming.h"
#include "Core/Geometry/PathOffset.h"

namespace iw::stroke_peer_bench {

constexpr int kNodes = 10000;
constexpr double kWidth = 4;

struct Pt {
    double x;
    double y;
};

// One cubic segment of a centre line (a straight one has its controls on
// its ends).
struct Segment {
    Pt c1, c2, end;
};

struct Line {
    Pt start;
    std::vector<Segment> segments;
};

// A seeded random walk of straight segments, turning by up to 60 degrees at
// each node, so that joins fold on both sides.
Line Polyline(int nodes) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> turn(-M_PI / 3, M_PI / 3);
    std::uniform_real_distribution<double> length(2, 8);
    Line line{{0, 0}, {}};
    Pt p = line.start;
    double heading = 0;
    for (int i = 1; i < nodes; ++i) {
        heading += turn(rng);
        const double d = length(rng);
        const Pt q{p.x + d * std::cos(heading), p.y + d * std::sin(heading)};
        line.segments.push_back({p, q, q});
        p = q;
    }
    return line;
}

// A gentle wave sampled by straight segments, wide against the stroke: no
// join folds, the case where a buffer has least to clean up.
Line GentlePolyline(int nodes) {
    Line line{{0, 0}, {}};
    Pt p = line.start;
    for (int i = 1; i < nodes; ++i) {
        const double x = 2.0 * i;
        const Pt q{x, 40 * std::sin(x * 0.02)};
        line.segments.push_back({p, q, q});
        p = q;
    }
    return line;
}

// A wavy line of curves, y = a sin(0.7 x), one cubic per step; the waves are
// tighter than the stroke, so every crest folds the inner side.
Line Curves(int nodes) {
    const double step = 1.5;
    const double amplitude = 6;
    auto y = [&](double x) { return amplitude * std::sin(x * 0.7); };
    auto slope = [&](double x) { return amplitude * 0.7 * std::cos(x * 0.7); };
    Line line{{0, y(0)}, {}};
    for (int i = 1; i < nodes; ++i) {
        const double x0 = (i - 1) * step;
        const double x1 = i * step;
        const double h = step / 3;
        line.segments.push_back({{x0 + h, y(x0) + h * slope(x0)}, {x1 - h, y(x1) - h * slope(x1)}, {x1, y(x1)}});
    }
    return line;
}

PHandle* ToPath(const Line& line) {
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, DoubleToFixed(line.start.x), DoubleToFixed(line.start.y));
    for (const Segment& s : line.segments) {
        PHandleCurveTo(ph, DoubleToFixed(s.c1.x), DoubleToFixed(s.c1.y), DoubleToFixed(s.c2.x), DoubleToFixed(s.c2.y),
                       DoubleToFixed(s.end.x), DoubleToFixed(s.end.y));
    }
    return ph;
}

// The centre line for GEOS: straight segments as they are, each curve cut
// into 8 straight pieces.
GEOSGeometry* ToGeos(GEOSContextHandle_t ctx, const Line& line) {
    std::vector<Pt> points{line.start};
    Pt p = line.start;
    for (const Segment& s : line.segments) {
        const bool straight = s.c1.x == p.x && s.c1.y == p.y && s.c2.x == s.end.x && s.c2.y == s.end.y;
        const int pieces = straight ? 1 : 8;
        for (int k = 1; k <= pieces; ++k) {
            const double t = static_cast<double>(k) / pieces;
            const double u = 1 - t;
            points.push_back({u * u * u * p.x + 3 * u * u * t * s.c1.x + 3 * u * t * t * s.c2.x + t * t * t * s.end.x,
                              u * u * u * p.y + 3 * u * u * t * s.c1.y + 3 * u * t * t * s.c2.y + t * t * t * s.end.y});
        }
        p = s.end;
    }
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(points.size()), 2);
    for (size_t i = 0; i < points.size(); ++i)
        GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), points[i].x, points[i].y);
    return GEOSGeom_createLineString_r(ctx, seq);
}

double Seconds(const std::function<void()>& f) {
    return benchtiming::MedianSeconds(3, f);
}

double GeosBufferSeconds(const Line& line) {
    GEOSContextHandle_t ctx = GEOS_init_r();
    GEOSGeometry* g = ToGeos(ctx, line);
    const double seconds = Seconds([&] {
        GEOSGeometry* r = GEOSBufferWithStyle_r(ctx, g, kWidth / 2, 8, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 4);
        benchmark::DoNotOptimize(r);
        if (r)
            GEOSGeom_destroy_r(ctx, r);
    });
    GEOSGeom_destroy_r(ctx, g);
    GEOS_finish_r(ctx);
    return seconds;
}

// FNV-1a over every node of the outline, in contour and node order; 32 bits
// so that the counter (a double) holds it exactly.
double Digest(const PHandle* ph) {
    uint32_t h = 2166136261u;
    auto mix = [&](int32_t v) {
        for (int k = 0; k < 4; ++k) {
            h ^= static_cast<uint32_t>(v) >> (8 * k) & 0xFF;
            h *= 16777619u;
        }
    };
    for (const PContour* c = ph ? ph->contours : nullptr; c; c = c->next) {
        mix(c->nodeCount);
        for (const PNode* n = c->head; n; n = n->next) {
            mix(n->c1.x), mix(n->c1.y), mix(n->c2.x), mix(n->c2.y), mix(n->anchor.x), mix(n->anchor.y);
        }
    }
    return h;
}

using Maker = Line (*)(int);

void Engine(benchmark::State& state, Maker make) {
    const Line line = make(kNodes);
    const double geos = GeosBufferSeconds(line);
    PathLibraryReset();
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        PHandle* ph = ToPath(line);
        PHandle* r = nullptr;
        if (!benchtiming::TimePathOp(state, &total, &r, [&] { return PHandleExpandStroke(ph, DoubleToFixed(kWidth), kJoinRound, 4 * kFixedOne, kCapRound); }))
            break;
        ++runs;
        state.counters["nodes"] = PHandleCountNodes(r);
        state.counters["digest"] = Digest(r);
        PHandleFreeAll();
    }
    if (runs > 0) {
        state.counters["op_ms"] = 1000 * total / runs;
        state.counters["x_geos"] = total / runs / geos;
    }
}

void GeosOnly(benchmark::State& state, Maker make) {
    const Line line = make(kNodes);
    GEOSContextHandle_t ctx = GEOS_init_r();
    GEOSGeometry* g = ToGeos(ctx, line);
    for (auto _ : state) {
        GEOSGeometry* r = GEOSBufferWithStyle_r(ctx, g, kWidth / 2, 8, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 4);
        benchmark::DoNotOptimize(r);
        if (r)
            GEOSGeom_destroy_r(ctx, r);
    }
    GEOSGeom_destroy_r(ctx, g);
    GEOS_finish_r(ctx);
}

// Not a timing: one digest over the strokes (every join and cap) and insets
// (both directions) of 300 seeded random paths of straight and curved
// segments, open and closed, so that a change to the offsetter can be shown
// to leave every outline as it was.
void BM_StrokeAndInsetDigest(benchmark::State& state) {
    PathLibraryReset();
    double digest = 0;
    for (auto _ : state) {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<double> pos(0, 200);
        uint32_t combined = 0;
        for (int k = 0; k < 300; ++k) {
            const int nodes = 3 + static_cast<int>(rng() % 40);
            PHandle* ph = PHandleNew();
            PHandleMoveTo(ph, DoubleToFixed(pos(rng)), DoubleToFixed(pos(rng)));
            for (int i = 1; i < nodes; ++i) {
                if (rng() % 2) {
                    PHandleLineTo(ph, DoubleToFixed(pos(rng)), DoubleToFixed(pos(rng)));
                } else {
                    PHandleCurveTo(ph, DoubleToFixed(pos(rng)), DoubleToFixed(pos(rng)), DoubleToFixed(pos(rng)),
                                   DoubleToFixed(pos(rng)), DoubleToFixed(pos(rng)), DoubleToFixed(pos(rng)));
                }
            }
            if (k % 2) PHandleClosePath(ph);
            const Fixed width = DoubleToFixed(1 + (rng() % 200) / 10.0);
            const int join = static_cast<int>(rng() % 3);
            const int cap = static_cast<int>(rng() % 3);
            try {
                PHandle* stroke = PHandleExpandStroke(ph, width, join, 4 * kFixedOne, cap);
                combined = combined * 31 + static_cast<uint32_t>(Digest(stroke));
                PHandle* inset = PHandleInset(ph, k % 4 < 2 ? width : -width, join, 4 * kFixedOne, k % 3 == 0);
                combined = combined * 31 + static_cast<uint32_t>(Digest(inset));
            } catch (const ExceptionRec& e) {
                combined = combined * 31 + static_cast<uint32_t>(e.code());
            }
            PHandleFreeAll();
        }
        digest = combined;
    }
    state.counters["digest"] = digest;
}
BENCHMARK(BM_StrokeAndInsetDigest)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Engine, StrokePolyline, Polyline)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GeosOnly, StrokePolyline, Polyline)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, StrokeGentlePolyline, GentlePolyline)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GeosOnly, StrokeGentlePolyline, GentlePolyline)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, StrokeCurves, Curves)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GeosOnly, StrokeCurves, Curves)->Unit(benchmark::kMillisecond);

}  // namespace iw::stroke_peer_bench
