// Not a timing: one digest over the results of the boolean engine on the
// boolean fuzz corpus (decoded as the fuzz target decodes it) and on seeded
// generated operands (self-crossing random polygons, polygons on a coarse
// grid sharing vertices and edges, wobbly curved circles, crossing-rich
// random polygons of 8 to 200 vertices, wavy rings and circles of 1,000
// vertices). Two digests are printed. The first holds what a result must
// keep whatever order its crossings are found in: its contour count, its
// overlap-free mark, its area (of the anchors' polygons) in steps of a
// millionth of the operands' area, and every error raised; a change made
// for speed must leave it as it was. The second, exact digest holds every
// contour, group, node and point as well: it stays as it was only where a
// change leaves every rounded crossing point where it was. (An area lying
// within rounding of a step's edge can cross it; the trace below lists
// the results of two builds to compare where the first digest changes.)
//
// Run: bench_geometry --benchmark_filter=BooleanDigest (IW_SOURCE_DIR names
// the source tree holding fuzz/corpus/path_boolean). With IW_DIGEST_TRACE
// set it also lists every result, so that the results of two builds can be
// compared one by one when the digest changes, and with IW_DIGEST_GENERAL
// set the booleans of straight operands take the general engine.

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "tests/support/SplitMix.h"

namespace iw::digest_bench {

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
};

void AddPath(Fnv& d, const PHandle* ph) {
    if (!ph) {
        d.Add(0xDEAD);
        return;
    }
    d.Add(static_cast<uint64_t>(ph->contourCount));
    d.Add(ph->overlapFree);
    for (const PContour* c = ph->contours; c; c = c->next) {
        d.Add(static_cast<uint64_t>(static_cast<uint32_t>(c->group)));
        for (const PNode* n = c->head; n; n = n->next) {
            for (const FixedPoint& p : {n->c1, n->c2, n->anchor}) {
                d.Add(static_cast<uint32_t>(p.x));
                d.Add(static_cast<uint32_t>(p.y));
            }
        }
        d.Add(0xC0);
    }
}

// The area of a result (or an operand) of straight segments, of the
// anchors' polygons, signed.
double TraceArea(const PHandle* ph);

// The operands' area: the area of each contour of both, without sign.
double OperandsArea(const PHandle* a, const PHandle* b) {
    double sum = 0;
    for (const PHandle* ph : {a, b}) {
        for (const PContour* c = ph ? ph->contours : nullptr; c; c = c->next) {
            double own = 0;
            for (const PNode* n = c->head; n && n->next; n = n->next) {
                own += FixedToDouble(n->anchor.x) * FixedToDouble(n->next->anchor.y) -
                       FixedToDouble(n->next->anchor.x) * FixedToDouble(n->anchor.y);
            }
            sum += std::fabs(own / 2);
        }
    }
    return sum;
}

// What a result must keep (see the top of the file): its contours, its
// mark and its area in steps of a millionth of the operands' area.
void AddShape(Fnv& d, const PHandle* ph, double operandsArea) {
    if (!ph) {
        d.Add(0xDEAD);
        return;
    }
    d.Add(static_cast<uint64_t>(ph->contourCount));
    d.Add(ph->overlapFree);
    const double step = 1e-6 * std::max(operandsArea, 1.0);
    d.Add(static_cast<uint64_t>(std::llround(TraceArea(ph) / step)));
}

// The area digest and the exact digest, taken together.
struct Digests {
    Fnv shape;
    Fnv exact;
    double operandsArea = 0;
    void Add(uint64_t v) {
        shape.Add(v);
        exact.Add(v);
    }
};

// With IW_DIGEST_TRACE set, one line per result (its number, contours,
// overlap-free mark, area and own digest, or the error) goes to standard
// output, so that two builds' results can be compared one by one.
double TraceArea(const PHandle* ph) {
    double sum = 0;
    for (const PContour* c = ph ? ph->contours : nullptr; c; c = c->next) {
        for (const PNode* n = c->head; n && n->next; n = n->next) {
            sum += FixedToDouble(n->anchor.x) * FixedToDouble(n->next->anchor.y) -
                   FixedToDouble(n->next->anchor.x) * FixedToDouble(n->anchor.y);
        }
    }
    return sum / 2;
}

uint64_t& TheTraceCount() {
    static uint64_t count = 0;
    return count;
}

template <typename F>
void Guarded(Digests& d, F&& f) {
    static const bool trace = std::getenv("IW_DIGEST_TRACE") != nullptr;
    const uint64_t count = ++TheTraceCount();
    try {
        const PHandle* ph = f();
        AddPath(d.exact, ph);
        AddShape(d.shape, ph, d.operandsArea);
        if (trace) {
            Fnv own;
            AddPath(own, ph);
            std::printf("result %llu: %d contours, overlap-free %d, area %.4f, digest %016llx, operands %.4f\n",
                        static_cast<unsigned long long>(count), ph ? ph->contourCount : -1, ph ? ph->overlapFree : -1,
                        TraceArea(ph), static_cast<unsigned long long>(own.h), d.operandsArea);
        }
    } catch (const ExceptionRec& e) {
        d.Add(0xE000 + static_cast<uint64_t>(static_cast<uint32_t>(e.code())));
        if (trace) std::printf("result %llu: error %d\n", static_cast<unsigned long long>(count), static_cast<int>(e.code()));
    }
}

// The five operations on one pair of operands.
void AllOps(Digests& d, PHandle* a, PHandle* b, int touchRule) {
    d.operandsArea = OperandsArea(a, b);
    Guarded(d, [&] { return PHandleUnion(a, b, touchRule); });
    Guarded(d, [&] { return PHandleIntersect(a, b, touchRule); });
    Guarded(d, [&] { return PHandleCombine(a, b, touchRule); });
    Guarded(d, [&] { return PHandleRemoveOverlap(a, touchRule); });
    Guarded(d, [&] { return PHandleInsetCleanup(b); });
}

// The fuzz target's input decoding (see fuzz/geometry/path_boolean.cpp).
struct CorpusReader {
    const std::vector<uint8_t>& data;
    size_t pos = 0;
    int scale = 0;
    bool More(size_t n) const { return pos + n <= data.size(); }
    uint8_t Byte() { return data[pos++]; }
    Fixed Coord(bool grid) {
        const int16_t v = static_cast<int16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        const bool wide = scale == 1 || scale == 2;
        if (grid) return static_cast<Fixed>((v % 32) * (wide ? 1024 : 1) * 0x10000);
        switch (scale) {
            case 1:
                return static_cast<Fixed>(v * 0x10000);
            case 2:
                return static_cast<Fixed>(v * 0x10000 + (v & 0xFF) * 0x101);
            case 3:
                return static_cast<Fixed>(v * 0x1000);
            default:
                return static_cast<Fixed>(v * 256);
        }
    }
    PHandle* Path() {
        PHandle* ph = PHandleNew();
        int commands = 0;
        while (More(1) && commands++ < 48) {
            const uint8_t op = Byte();
            if (op == 0xFF) break;
            const bool grid = (op & 0x80) != 0;
            switch (op & 3) {
                case 0:
                    if (!More(4)) return ph;
                    {
                        const Fixed x = Coord(grid);
                        const Fixed y = Coord(grid);
                        PHandleMoveTo(ph, x, y);
                    }
                    break;
                case 1:
                    if (!More(4)) return ph;
                    if (ph->contours) {
                        const Fixed x = Coord(grid);
                        const Fixed y = Coord(grid);
                        PHandleLineTo(ph, x, y);
                    } else {
                        pos += 4;
                    }
                    break;
                case 2:
                    if (!More(12)) return ph;
                    if (ph->contours) {
                        Fixed v[6];
                        for (Fixed& c : v) c = Coord(grid);
                        PHandleCurveTo(ph, v[0], v[1], v[2], v[3], v[4], v[5]);
                    } else {
                        pos += 12;
                    }
                    break;
                default:
                    PHandleClosePath(ph);
                    break;
            }
        }
        PHandleClosePath(ph);
        return ph;
    }
};

void CorpusDigest(Digests& d) {
    const char* root = std::getenv("IW_SOURCE_DIR");
    const std::filesystem::path dir = std::filesystem::path(root ? root : ".") / "fuzz/corpus/path_boolean";
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    d.Add(files.size());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) continue;
        PathLibraryReset();
        CorpusReader r{bytes};
        const uint8_t flags = r.Byte();
        r.scale = (flags >> 3) & 3;
        try {
            PHandle* a = r.Path();
            PHandle* b = r.Path();
            PHandleSetWinding(a, (flags & 1) == 0);
            PHandleSetWinding(b, (flags & 2) == 0);
            AllOps(d, a, b, (flags >> 2) & 1);
            Guarded(d, [&] { return PathResolve(a, flags >> 5, (flags >> 2) & 1, 1); });
        } catch (const ExceptionRec& e) {
            d.Add(0xF000 + static_cast<uint64_t>(static_cast<uint32_t>(e.code())));
        }
    }
    PathLibraryReset();
}

// Raw 16.16 coordinates: x, y per point.
using RawRing = std::vector<FixedPoint>;

PHandle* Polygons(const std::vector<RawRing>& rings, bool evenOdd) {
    PHandle* ph = PHandleNew();
    for (const RawRing& r : rings) {
        PHandleMoveTo(ph, r[0].x, r[0].y);
        for (size_t i = 1; i < r.size(); ++i) PHandleLineTo(ph, r[i].x, r[i].y);
        PHandleClosePath(ph);
    }
    PHandleSetWinding(ph, !evenOdd);
    return ph;
}

// Start point, then control, control, anchor per cubic segment.
PHandle* Curves(const std::vector<RawRing>& rings, bool evenOdd) {
    PHandle* ph = PHandleNew();
    for (const RawRing& r : rings) {
        PHandleMoveTo(ph, r[0].x, r[0].y);
        for (size_t i = 1; i + 2 < r.size(); i += 3) {
            PHandleCurveTo(ph, r[i].x, r[i].y, r[i + 1].x, r[i + 1].y, r[i + 2].x, r[i + 2].y);
        }
        PHandleClosePath(ph);
    }
    PHandleSetWinding(ph, !evenOdd);
    return ph;
}

RawRing RandomRing(test::SplitMix& rng, int points, int64_t range, int64_t step, int64_t origin) {
    RawRing r;
    for (int i = 0; i < points; ++i) {
        r.push_back(FixedPoint{static_cast<Fixed>(origin + rng.Int(-range, range) * step),
                               static_cast<Fixed>(origin + rng.Int(-range, range) * step)});
    }
    return r;
}

RawRing WobblyCircle(test::SplitMix& rng, int64_t unit) {
    const double cx = static_cast<double>(rng.Int(-12, 12));
    const double cy = static_cast<double>(rng.Int(-12, 12));
    const double r = static_cast<double>(rng.Int(3, 14));
    const double k = 0.5522847498 * r;
    const double s = rng.Int(0, 1) == 0 ? -1 : 1;
    double p[13][2] = {{cx + r, cy},         {cx + r, cy + s * k}, {cx + k, cy + s * r}, {cx, cy + s * r},
                       {cx - k, cy + s * r}, {cx - r, cy + s * k}, {cx - r, cy},         {cx - r, cy - s * k},
                       {cx - k, cy - s * r}, {cx, cy - s * r},     {cx + k, cy - s * r}, {cx + r, cy - s * k},
                       {cx + r, cy}};
    for (int i = 1; i < 12; ++i) {
        if (i % 3 == 0) continue;
        p[i][0] += static_cast<double>(rng.Int(-10, 10)) * r / 40;
        p[i][1] += static_cast<double>(rng.Int(-10, 10)) * r / 40;
    }
    RawRing ring;
    for (const auto& q : p) {
        ring.push_back(FixedPoint{static_cast<Fixed>(std::llround(q[0] * static_cast<double>(unit))),
                                  static_cast<Fixed>(std::llround(q[1] * static_cast<double>(unit)))});
    }
    return ring;
}

RawRing Wavy(double cx, double cy, double r, double a, int waves, int nodes) {
    RawRing ring;
    for (int i = 0; i < nodes; ++i) {
        const double t = -2 * M_PI * i / nodes;
        const double rr = r + a * std::sin(waves * t);
        ring.push_back(FixedPoint{DoubleToFixed(cx + rr * std::cos(t)), DoubleToFixed(cy + rr * std::sin(t))});
    }
    return ring;
}

// With IW_DIGEST_TRACE set, the areas Clipper gives the union,
// intersection and combination of straight operands (the three results
// listed just before), in square units, as an oracle for the listed areas.
void TraceClipper(const std::vector<RawRing>& a, const std::vector<RawRing>& b, bool aEo, bool bEo) {
    static const bool trace = std::getenv("IW_DIGEST_TRACE") != nullptr;
    if (!trace) return;
    const auto paths = [](const std::vector<RawRing>& rings) {
        ClipperLib::Paths out;
        for (const RawRing& r : rings) {
            ClipperLib::Path p;
            for (const FixedPoint& q : r) p.emplace_back(q.x, q.y);
            out.push_back(p);
        }
        return out;
    };
    const auto area = [&](ClipperLib::ClipType type, const std::vector<RawRing>& subject, bool subjectEo,
                          const std::vector<RawRing>& clip, bool clipEo) {
        ClipperLib::Clipper c;
        c.AddPaths(paths(subject), ClipperLib::ptSubject, true);
        c.AddPaths(paths(clip), ClipperLib::ptClip, true);
        ClipperLib::Paths out;
        c.Execute(type, out, subjectEo ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero,
                  clipEo ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero);
        double sum = 0;
        for (const auto& p : out) sum += ClipperLib::Area(p);
        return std::fabs(sum) / 65536.0 / 65536.0;
    };
    std::printf("clipper %.4f %.4f %.4f\n", area(ClipperLib::ctUnion, a, aEo, b, bEo),
                area(ClipperLib::ctIntersection, a, aEo, b, bEo), area(ClipperLib::ctDifference, b, bEo, a, aEo));
}

void GeneratedDigest(Digests& d) {
    test::SplitMix rng(0x5EED4343);
    const auto run = [&](const std::vector<RawRing>& a, const std::vector<RawRing>& b, bool aEo, bool bEo, bool curved,
                         int touchRule) {
        PathLibraryReset();
        try {
            PHandle* pa = curved ? Curves(a, aEo) : Polygons(a, aEo);
            PHandle* pb = curved ? Curves(b, bEo) : Polygons(b, bEo);
            AllOps(d, pa, pb, touchRule);
            if (!curved) TraceClipper(a, b, aEo, bEo);
        } catch (const ExceptionRec& e) {
            d.Add(0xF000 + static_cast<uint64_t>(static_cast<uint32_t>(e.code())));
        }
    };
    for (int64_t origin : {int64_t{0}, int64_t{32000} << 16}) {
        for (int i = 0; i < 150; ++i) {
            // Random self-crossing polygons.
            run({RandomRing(rng, static_cast<int>(rng.Int(4, 8)), 25, 0x10000, origin)},
                {RandomRing(rng, static_cast<int>(rng.Int(4, 8)), 25, 0x10000, origin)}, rng.Int(0, 3) == 0,
                rng.Int(0, 3) == 0, false, static_cast<int>(rng.Int(0, 1)));
            // On a coarse grid, B taking some of A's vertices.
            RawRing a = RandomRing(rng, static_cast<int>(rng.Int(4, 8)), 4, 5 * 0x10000, origin);
            RawRing b = RandomRing(rng, static_cast<int>(rng.Int(4, 8)), 4, 5 * 0x10000, origin);
            for (FixedPoint& q : b) {
                if (rng.Int(0, 2) == 0) q = a[static_cast<size_t>(rng.Int(0, static_cast<int64_t>(a.size()) - 1))];
            }
            run({a}, {b}, rng.Int(0, 3) == 0, false, false, static_cast<int>(rng.Int(0, 1)));
        }
    }
    for (int64_t unit : {int64_t{0x10000}, int64_t{1200} * 0x10000 / 16}) {
        for (int i = 0; i < 60; ++i) {
            std::vector<RawRing> a;
            std::vector<RawRing> b;
            for (int k = static_cast<int>(rng.Int(1, 3)); k > 0; --k) a.push_back(WobblyCircle(rng, unit));
            for (int k = static_cast<int>(rng.Int(1, 3)); k > 0; --k) b.push_back(WobblyCircle(rng, unit));
            run(a, b, rng.Int(0, 3) == 0, rng.Int(0, 3) == 0, true, 0);
        }
    }
    // Crossing-rich random polygons over 1,000 units, growing.
    for (int n : {8, 12, 40, 200}) {
        for (int i = 0; i < (n <= 40 ? 40 : 2); ++i) {
            run({RandomRing(rng, n, 32768000, 1, int64_t{500} << 16)}, {RandomRing(rng, n, 32768000, 1, int64_t{500} << 16)},
                false, false, false, 0);
        }
    }
    run({Wavy(0, 0, 100, 6, 50, 1000)}, {Wavy(40, 10, 100, 6, 37, 1000)}, false, false, false, 0);
    run({Wavy(0, 0, 100, 0, 0, 1000)}, {Wavy(50, 20, 100, 0, 0, 1000)}, false, false, false, 0);
    PathLibraryReset();
}

void BM_BooleanDigest(benchmark::State& state) {
    uint64_t digest = 0;
    uint64_t exact = 0;
    // IW_DIGEST_GENERAL set: the booleans of straight operands take the
    // general engine, so that one build lists the results of both ways.
    const bool general = std::getenv("IW_DIGEST_GENERAL") != nullptr;
    PathBooleanSetOverlay(!general, 0);
    for (auto _ : state) {
        TheTraceCount() = 0;
        Digests d;
        CorpusDigest(d);
        GeneratedDigest(d);
        digest = d.shape.h;
        exact = d.exact.h;
    }
    PathBooleanSetOverlay(true, 0);
    std::printf("boolean digest %016llx (areas and contours), exact digest %016llx\n",
                static_cast<unsigned long long>(digest), static_cast<unsigned long long>(exact));
    state.counters["digest_hi"] = static_cast<double>(digest >> 32);
    state.counters["digest_lo"] = static_cast<double>(digest & 0xFFFFFFFFu);
    state.counters["exact_hi"] = static_cast<double>(exact >> 32);
    state.counters["exact_lo"] = static_cast<double>(exact & 0xFFFFFFFFu);
}
BENCHMARK(BM_BooleanDigest)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace iw::digest_bench
