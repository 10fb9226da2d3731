/*
 * Records paths as packed 16.16 records and turns them into integer polygons for filling, clip
 * regions, invalidation and hit tests. BuildPolygons maps and flattens a path into one set of
 * buffers shared through the runtime, Finish then settles the number of polygons, and only after
 * that may the points be used. Each build overwrites the one before, so results have to be
 * consumed first. When polygons leave the wanted area, CollectEdges cuts them to it, and the edges
 * become a region or go through a winding sweep. ClipPathToView works separately on the 16.16
 * records and keeps its result in the same buffers.
 */
#include "Core/Render/ScreenPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "platform/app.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace screenpath_detail {

constexpr int kMaxPolygons = 1000;
constexpr int32_t kMaxPoints = 32000;
constexpr int32_t kPointStep = 200;
constexpr int32_t kMaxEdgeSpan = 800;
constexpr size_t kMaxClippedEdges = 5000;
// Coordinates up to this size can be multiplied by 4 and still fit 16.16: 8000 * 4 = 32000, below
// 32768.
constexpr Fixed kQuarterLimit = 8000 * kFixedOne;

// Rounds to the nearest pixel, halves upwards: 2.5 gives 3 and -2.5 gives -2. The sum is made in
// 64 bits so that values near the top of the range do not wrap.
int32_t RoundPixel(Fixed v) {
    return static_cast<int32_t>((static_cast<int64_t>(v) + kFixedHalf) >> 16);
}

// An edge of the region builder after clipping.
struct Edge {
    plat::Point a, b;
    int direction = 1;  // +1 downwards, -1 upwards
    bool last = false;  // the last edge of its polygon
};

// The module-wide polygon buffers: integer points and per-polygon counts.
struct PathBuffers : RuntimeState {
    // Polygons lie one after another without gaps; polygon k starts at the sum of the counts
    // before it. The vector may be longer than the points in use, which total tells.
    std::vector<plat::Point> points = std::vector<plat::Point>(kPointStep);
    std::vector<int32_t> counts = std::vector<int32_t>(kMaxPolygons);
    // Index of the open polygon, whose points are always the last ones in the buffer.
    int polygon = 0;
    int32_t total = 0;
    plat::Point current{}, start{};
    // Set by a line or curve and cleared by Close, so a subpath with only a move gets no closing
    // point.
    bool drawn = false;
    bool quarter = false;
    std::vector<Edge> edges;
    // Owns the path that ClipPathToView returns, so that pointer is good only until the next path
    // is clipped.
    OPtr<MPath> clipped;  // the clipper's last result

    // Only the first count is cleared; StartPolygon clears each further one as it opens it. The
    // edges and the clipped path are left alone.
    void Reset() {
        polygon = 0;
        total = 0;
        counts[0] = 0;
        drawn = false;
        if (points.size() > static_cast<size_t>(kPointStep))
            points.resize(kPointStep);
    }

    void Store(plat::Point p) {
        if (static_cast<size_t>(total) >= points.size()) {
            try {
                points.resize(points.size() + kPointStep);
            } catch (const std::bad_alloc&) {
                Raise(-108);
            }
        }
        points[static_cast<size_t>(total++)] = p;
        ++counts[static_cast<size_t>(polygon)];
    }

    // Adds a point already in pixels.
    void AddPoint(plat::Point p) {
        // Points beyond the limit are dropped silently, so a very long path is cut short and does
        // not fail.
        if (total >= kMaxPoints)
            return;
        const int32_t count = counts[static_cast<size_t>(polygon)];
        if (count > 0) {
            const plat::Point last = points[static_cast<size_t>(total - 1)];
            if (last == p)
                return;
            // Long edges are halved until no step exceeds 800 pixels on either axis. From 0 to
            // 2000 this stores 500, 1000, 1500 and 2000.
            if (std::abs(static_cast<int64_t>(p.x) - last.x) > kMaxEdgeSpan ||
                std::abs(static_cast<int64_t>(p.y) - last.y) > kMaxEdgeSpan) {
                AddPoint(plat::Point{static_cast<int32_t>((static_cast<int64_t>(last.x) + p.x) / 2),
                                     static_cast<int32_t>((static_cast<int64_t>(last.y) + p.y) / 2)});
                AddPoint(p);
                return;
            }
        } else if (polygon > 0 && ContinueEarlier(p)) {
            return;
        }
        Store(p);
    }

    // An empty polygon whose first point ends an earlier polygon: that
    // polygon is moved to the end and continued.
    bool ContinueEarlier(plat::Point p) {
        // Polygons are searched from the newest back, with end one past the last point of polygon
        // k. Take counts 4, 3, 0 and a point equal to points[3]: the rotation puts the 3 points
        // first and the 4 after them, the counts become 3, 4, and the empty polygon is gone. The
        // point itself is not stored, since it is already the last one.
        int32_t end = total;
        for (int k = polygon - 1; k >= 0; --k) {
            const int32_t count = counts[static_cast<size_t>(k)];
            const int32_t first = end - count;
            if (count > 0 && points[static_cast<size_t>(end - 1)] == p) {
                std::rotate(points.begin() + first, points.begin() + end, points.begin() + total);
                for (int j = k; j < polygon - 1; ++j)
                    counts[static_cast<size_t>(j)] = counts[static_cast<size_t>(j + 1)];
                --polygon;
                counts[static_cast<size_t>(polygon)] = count;
                return true;
            }
            end = first;
        }
        return false;
    }

    // A polygon of fewer than 3 points encloses nothing, so its points are given up and its slot
    // is used again. Once all slots are taken no new polygon is opened, and later points join the
    // last one.
    void StartPolygon() {
        int32_t& count = counts[static_cast<size_t>(polygon)];
        if (count < 3) {
            total -= count;
            count = 0;
            return;
        }
        if (polygon < kMaxPolygons - 1) {
            ++polygon;
            counts[static_cast<size_t>(polygon)] = 0;
        }
    }

    // A 16.16 point (times 4 in quarter mode) to pixels.
    plat::Point Pixel(FixedPoint p) const {
        plat::Point r{RoundPixel(p.x), RoundPixel(p.y)};
        // Both roundings count: 1.4 pixels arrive as 5.6, round to 6 and become (6 + 2) >> 2 = 2.
        // The shift also rounds negative values consistently, where a division would turn towards
        // zero.
        if (quarter)
            r = plat::Point{(r.x + 2) >> 2, (r.y + 2) >> 2};
        return r;
    }

    // Closes the subpath with its first point; AddPoint skips it when the last point is already
    // there.
    void Close() {
        if (drawn) {
            AddPoint(start);
            drawn = false;
        }
    }

    // Drops a last polygon of fewer than 3 points; the number of polygons.
    int Finish() {
        // Only the last polygon can still be short, because StartPolygon has dealt with the
        // earlier ones. Zero means that nothing is left to draw.
        int n = polygon + 1;
        if (counts[static_cast<size_t>(polygon)] < 3) {
            total -= counts[static_cast<size_t>(polygon)];
            counts[static_cast<size_t>(polygon)] = 0;
            --n;
        }
        return n;
    }
};

PathBuffers& Buffers() {
    return Runtime::Get().State<PathBuffers>();
}

FixedPoint Map(const FixedMatrix* m, FixedPoint p) {
    return m ? MtxTransformPoint(*m, p.x, p.y) : p;
}

FixedPoint Times4(FixedPoint p) {
    // Saturates, because a wrapped product would throw the point to the opposite side.
    auto sat = [](Fixed v) { return static_cast<Fixed>(std::clamp<int64_t>(int64_t{v} * 4, INT32_MIN, INT32_MAX)); };
    return FixedPoint{sat(p.x), sat(p.y)};
}

// Turns the path into integer polygons in the buffers.
void BuildPolygons(const MPath& path, const FixedMatrix* matrix, bool quarter) {
    PathBuffers& b = Buffers();
    b.Reset();
    b.quarter = quarter;
    // The unrounded end of the last segment. Curves are flattened from here and not from the
    // rounded pixel, so rounding errors do not add up along the path.
    FixedPoint currentFixed{0, 0};
    int32_t offset = 0;
    int16_t type;
    FixedPoint pts[3];
    int32_t size;
    while (path.ReadRecord(offset, type, pts, size)) {
        offset += size;
        switch (type) {
        case kPathMoveTo: {
            FixedPoint p = Map(matrix, pts[0]);
            if (quarter)
                p = Times4(p);
            const plat::Point q = b.Pixel(p);
            // Close still needs the old start point, so it comes before start is replaced. An open
            // subpath is thereby closed too, as a filled area requires.
            b.Close();
            if (b.total > 0)
                b.StartPolygon();
            b.current = b.start = q;
            currentFixed = p;
            b.AddPoint(q);
            break;
        }
        case kPathLineTo: {
            FixedPoint p = Map(matrix, pts[0]);
            if (quarter)
                p = Times4(p);
            b.AddPoint(b.Pixel(p));
            currentFixed = p;
            b.drawn = true;
            break;
        }
        case kPathCurveTo: {
            FixedPoint c[3];
            for (int i = 0; i < 3; ++i) {
                c[i] = Map(matrix, pts[i]);
                if (quarter)
                    c[i] = Times4(c[i]);
            }
            // FlattenBezier yields at most 64 points. In quarter mode it sees coordinates times 4,
            // so its one-pixel tolerance amounts to a quarter of a pixel.
            FixedPoint flat[64];
            const int n = FlattenBezier(flat, currentFixed, c[0], c[1], c[2]);
            for (int i = 0; i < n; ++i)
                b.AddPoint(b.Pixel(flat[i]));
            currentFixed = c[2];
            b.drawn = true;
            break;
        }
        default:
            b.Close();
            break;
        }
    }
    b.Close();
}

// The finer mode is asked for by a stroke quality of at least 0.75 or by an inverted canvas, and
// the path itself must also qualify.
bool WantsQuarter(const MPath& path, const FixedMatrix* matrix) {
    const PortFrame* f = PortCurrentFrame();
    MCanvas* canvas = PortGetCanvas();
    const bool asked = (f && f->strokeQuality >= 3 * kFixedOne / 4) ||
                       (canvas && (canvas->GetDeviceFlags() & kCanvasInverted));
    return asked && PathWantsQuarterPixels(path, matrix);
}

bool EscapeHeld() {
    return plat::keyState(plat::VK_ESCAPE, true) < 0;
}

// Enters the edges of the buffered polygons clipped to the band top..bottom
// (x moved just outside left and right when entirely beyond them). Answers
// false when Escape stopped it.
bool CollectEdges(int polygons, const plat::Rect& box, bool pollEscape, bool limit) {
    PathBuffers& b = Buffers();
    b.edges.clear();
    int32_t first = 0;
    for (int k = 0; k < polygons; ++k) {
        const int32_t n = b.counts[static_cast<size_t>(k)];
        const plat::Point* p = b.points.data() + first;
        first += n;
        int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        for (int32_t i = 0; i < n; ++i) {
            minX = std::min(minX, p[i].x);
            maxX = std::max(maxX, p[i].x);
            minY = std::min(minY, p[i].y);
            maxY = std::max(maxY, p[i].y);
        }
        // Polygons wholly above or below the band are skipped. Those to the left or right stay,
        // since their edges still count for the winding.
        if (n < 2 || maxY <= box.top || minY >= box.bottom)
            continue;
        const size_t before = b.edges.size();
        for (int32_t i = 0; i < n; ++i) {
            plat::Point a = p[i];
            plat::Point c = p[(i + 1) % n];
            // Horizontal edges do not change the winding, and RegionFromEdges restores them by
            // joining the ends of neighbouring edges.
            if (a.y == c.y)
                continue;
            Edge e;
            e.direction = c.y > a.y ? 1 : -1;
            if (e.direction < 0)
                std::swap(a, c);  // a above c
            if (c.y <= box.top || a.y >= box.bottom)
                continue;
            // The division is by a positive height, because horizontal edges are gone and a lies
            // above c. The lambda reads a and c as they are at the call, so the second cut starts
            // from the already moved end. For (0,0) to (100,50) and a top of 10, x is 100 * 10 /
            // 50 = 20.
            auto xAt = [&a, &c](int32_t y) {
                return static_cast<int32_t>(a.x + (static_cast<int64_t>(c.x) - a.x) * (y - a.y) / (c.y - a.y));
            };
            if (a.y < box.top)
                a = plat::Point{xAt(box.top), box.top};
            if (c.y > box.bottom)
                c = plat::Point{xAt(box.bottom), box.bottom};
            if (std::min(a.x, c.x) > box.right)
                a.x = c.x = box.right + 1;
            else if (std::max(a.x, c.x) < box.left)
                a.x = c.x = box.left - 1;
            // Back to the direction of the path, on which the order of points in RegionFromEdges
            // depends.
            if (e.direction < 0)
                std::swap(a, c);
            e.a = a;
            e.b = c;
            b.edges.push_back(e);
            // The caller can react to this code by narrowing the device area, as
            // DrawClippedContentsInStrips does. Hit tests pass no limit.
            if (limit && b.edges.size() > kMaxClippedEdges)
                Raise(-2009);
        }
        // Marks the end of a polygon only when it added an edge; otherwise the mark would fall on
        // the polygon before it.
        if (b.edges.size() > before)
            b.edges.back().last = true;
        if (pollEscape && EscapeHeld())
            return false;
    }
    return true;
}

// The polygons traced by the clipped edges, as a region.
std::unique_ptr<plat::Region> RegionFromEdges(int fillMode) {
    PathBuffers& b = Buffers();
    std::vector<plat::Point> pts;
    std::vector<int32_t> counts;
    int32_t count = 0;
    // The count is of the current polygon, so its first point is not compared with the last one of
    // the polygon before.
    auto add = [&pts, &count](plat::Point p) {
        if (count > 0 && pts.back() == p)
            return;
        pts.push_back(p);
        ++count;
    };
    for (const Edge& e : b.edges) {
        add(e.a);
        add(e.b);
        if (e.last) {
            if (count > 2) {
                counts.push_back(count);
            } else {
                pts.resize(pts.size() - static_cast<size_t>(count));
            }
            count = 0;
        }
    }
    if (count > 2)
        counts.push_back(count);
    else
        pts.resize(pts.size() - static_cast<size_t>(count));
    if (counts.empty())
        return std::make_unique<plat::Region>();
    return std::make_unique<plat::Region>(
        plat::Region::polyPolygon(pts.data(), counts.data(), counts.size(), fillMode));
}

// The winding sweep of the hit test: whether the filled area of the clipped
// edges reaches into the box.
bool SweepHits(const plat::Rect& box, bool evenOdd) {
    const std::vector<Edge>& edges = Buffers().edges;
    std::vector<int32_t> ys;
    for (const Edge& e : edges) {
        ys.push_back(e.a.y);
        ys.push_back(e.b.y);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    struct Active {
        double top, bottom;
        int direction;
    };
    std::vector<Active> active;
    for (size_t band = 0; band + 1 < ys.size(); ++band) {
        const double y0 = ys[band], y1 = ys[band + 1];
        active.clear();
        for (const Edge& e : edges) {
            const double ay = std::min(e.a.y, e.b.y), by = std::max(e.a.y, e.b.y);
            if (ay > y0 || by < y1)
                continue;
            auto xAt = [&e](double y) {
                return e.a.x + (static_cast<double>(e.b.x) - e.a.x) * (y - e.a.y) / (static_cast<double>(e.b.y) - e.a.y);
            };
            active.push_back(Active{xAt(y0), xAt(y1), e.direction});
        }
        std::sort(active.begin(), active.end(), [](const Active& l, const Active& r) {
            return l.top != r.top ? l.top < r.top : l.bottom < r.bottom;
        });
        int winding = 0;
        for (size_t i = 0; i + 1 < active.size(); ++i) {
            // Take four edges with directions +1, +1, -1, -1. The nonzero rule sums to 1, 2, 1, so
            // all three gaps are filled; the even-odd rule counts 1, 2, 3, so the middle gap is a
            // hole.
            winding += evenOdd ? 1 : active[i].direction;
            const bool inside = evenOdd ? (winding & 1) != 0 : winding != 0;
            if (!inside)
                continue;
            // The widest extent of the gap over the band is used, so a slanted gap that only
            // partly reaches the box counts as a hit.
            const double left = std::min(active[i].top, active[i].bottom);
            const double right = std::max(active[i + 1].top, active[i + 1].bottom);
            if (right >= box.left && left <= box.right)
                return true;
        }
    }
    return false;
}

// The nearest point is kept on the segment by limiting t to 0..1. A segment of zero length gives t
// = 0, the distance to its one point.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(ax + t * dx - px, ay + t * dy - py);
}

// One bit for each side that the point lies beyond. If the codes of two ends share a bit, the
// segment misses the box: 1 and 9 share the left bit. With 1 and 4 nothing is shared, and the
// segment may still cross a corner.
int OutCode(double x, double y, double left, double top, double right, double bottom) {
    return (x < left ? 1 : 0) | (x > right ? 2 : 0) | (y < top ? 4 : 0) | (y > bottom ? 8 : 0);
}

// ---- The view clipper of transformed-path mode

struct ViewClipper {
    FixedRect inner, mid, outer;
    bool stroke;
    // Not owned; ClipPathToView passes the path held by the buffers.
    MPath* out;
    // Whether the output is at the end of the last piece. When false, the next piece written
    // begins with its own move.
    bool penDown = false;
    FixedPoint subpathStart{0, 0};
    FixedPoint current{0, 0};

    static bool Inside(const FixedRect& r, FixedPoint p) {
        return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
    }
    // Whether all points lie beyond one side of the rectangle.
    static bool Beyond(const FixedRect& r, const FixedPoint* p, int n) {
        bool left = true, right = true, below = true, above = true;
        for (int i = 0; i < n; ++i) {
            left = left && p[i].x < r.x0;
            right = right && p[i].x > r.x1;
            below = below && p[i].y < r.y0;
            above = above && p[i].y > r.y1;
        }
        return left || right || below || above;
    }
    FixedPoint Clamp(FixedPoint p) const {
        return FixedPoint{std::clamp(p.x, mid.x0, mid.x1), std::clamp(p.y, mid.y0, mid.y1)};
    }
    void Emit(FixedPoint a, FixedPoint b) {
        if (!penDown)
            out->MoveTo(a.x, a.y);
        out->LineTo(b.x, b.y);
        penDown = true;
    }
    // A stroke simply lifts the pen over an invisible piece. A fill has to keep its outline
    // connected, so the piece is replaced by a line pushed onto mid, which keeps the enclosed area
    // right within inner.
    void Outside(FixedPoint a, FixedPoint b) {
        if (stroke)
            penDown = false;
        else
            Emit(Clamp(a), Clamp(b));
    }
    // The caller must make sure that ea and eb differ; Line does, as its crossing test requires
    // ends on both sides of the edge.
    static Fixed Lerp(Fixed a, Fixed b, Fixed ea, Fixed eb, Fixed e) {
        // The value between a and b where the other coordinate (ea..eb) is e.
        return static_cast<Fixed>(a + (static_cast<int64_t>(b) - a) * (static_cast<int64_t>(e) - ea) /
                                          (static_cast<int64_t>(eb) - ea));
    }
    // Example with left edges inner 0, mid -2, outer -4: a level line from x = -10 to 10 is cut at
    // -2. The first part lies beyond inner and goes to Outside, the second lies within outer and
    // is written. At depth 8 the line is written uncut.
    void Line(FixedPoint a, FixedPoint b, int depth) {
        const FixedPoint ab[2] = {a, b};
        if (Beyond(inner, ab, 2))
            return Outside(a, b);
        if (!(Inside(outer, a) && Inside(outer, b)) && depth < 8) {
            constexpr Fixed kQuarter = kFixedOne / 4;
            // Both ends must be more than a quarter unit off the edge. An end placed on the edge
            // by an earlier cut therefore does not count as crossing it again, and the recursion
            // moves on to the other edges.
            auto crosses = [](Fixed va, Fixed vb, Fixed edge) {
                return (va < edge - kQuarter && vb > edge + kQuarter) || (vb < edge - kQuarter && va > edge + kQuarter);
            };
            FixedPoint m;
            if (crosses(a.x, b.x, mid.x0))
                m = FixedPoint{mid.x0, Lerp(a.y, b.y, a.x, b.x, mid.x0)};
            else if (crosses(a.x, b.x, mid.x1))
                m = FixedPoint{mid.x1, Lerp(a.y, b.y, a.x, b.x, mid.x1)};
            else if (crosses(a.y, b.y, mid.y0))
                m = FixedPoint{Lerp(a.x, b.x, a.y, b.y, mid.y0), mid.y0};
            else if (crosses(a.y, b.y, mid.y1))
                m = FixedPoint{Lerp(a.x, b.x, a.y, b.y, mid.y1), mid.y1};
            else
                return;  // crosses no edge of mid: dropped
            Line(a, m, depth + 1);
            Line(m, b, depth + 1);
            return;
        }
        Emit(a, b);
    }
    static FixedPoint Half(FixedPoint a, FixedPoint b) { return FixedPoint{a.x / 2 + b.x / 2, a.y / 2 + b.y / 2}; }
    // De Casteljau's division: both halves share the point m and together trace the same curve as
    // c.
    static void Split(const FixedPoint c[4], double t, FixedPoint l[4], FixedPoint r[4]) {
        auto lerp = [t](FixedPoint a, FixedPoint b) {
            return FixedPoint{static_cast<Fixed>(a.x + (static_cast<double>(b.x) - a.x) * t),
                              static_cast<Fixed>(a.y + (static_cast<double>(b.y) - a.y) * t)};
        };
        const FixedPoint ab = lerp(c[0], c[1]), bc = lerp(c[1], c[2]), cd = lerp(c[2], c[3]);
        const FixedPoint abc = lerp(ab, bc), bcd = lerp(bc, cd);
        const FixedPoint m = lerp(abc, bcd);
        l[0] = c[0], l[1] = ab, l[2] = abc, l[3] = m;
        r[0] = m, r[1] = bcd, r[2] = cd, r[3] = c[3];
    }
    // A parameter near where the curve crosses the line coordinate = edge
    // (axis 0 x, 1 y), found by bisection; negative when none.
    static double FindCrossing(const FixedPoint c[4], int axis, Fixed edge, double t0, double t1, int depth) {
        auto v = [axis](FixedPoint p) { return axis == 0 ? p.x : p.y; };
        bool below = false, above = false;
        Fixed lo = INT32_MAX, hi = INT32_MIN, loO = INT32_MAX, hiO = INT32_MIN;
        for (int i = 0; i < 4; ++i) {
            below = below || v(c[i]) < edge;
            above = above || v(c[i]) > edge;
            lo = std::min(lo, c[i].x), hi = std::max(hi, c[i].x);
            loO = std::min(loO, c[i].y), hiO = std::max(hiO, c[i].y);
        }
        if (!(below && above) || depth > 24)
            return -1;
        if (static_cast<int64_t>(hi) - lo > 8191LL * kFixedOne || static_cast<int64_t>(hiO) - loO > 8191LL * kFixedOne) {
            FixedPoint l[4], r[4];
            Split(c, 0.5, l, r);
            const double tm = (t0 + t1) / 2;
            double t = FindCrossing(l, axis, edge, t0, tm, depth + 1);
            if (t < 0)
                t = FindCrossing(r, axis, edge, tm, t1, depth + 1);
            return t;
        }
        // Pieces that touch an end of the curve give no answer. A curve within 8191 units is such
        // a piece from the start, so it is not cut.
        if (t0 == 0.0 || t1 == 1.0)
            return -1;
        return (t0 + t1) / 2;
    }
    // A curve that passes for invisible is reduced to the line between its ends. One that reaches
    // past outer is split at the first mid edge for which a crossing is found; when none is found,
    // it is written whole. Depth 8 ends the recursion through Outside.
    void Curve(const FixedPoint c[4], int depth) {
        if (Beyond(inner, c, 4) || depth > 7)
            return Outside(c[0], c[3]);
        bool allInside = true;
        for (int i = 0; i < 4; ++i)
            allInside = allInside && Inside(outer, c[i]);
        if (!allInside) {
            const Fixed edges[4] = {mid.x0, mid.x1, mid.y0, mid.y1};
            for (int k = 0; k < 4; ++k) {
                const double t = FindCrossing(c, k < 2 ? 0 : 1, edges[k], 0.0, 1.0, 0);
                if (t > 0 && t < 1) {
                    FixedPoint l[4], r[4];
                    Split(c, t, l, r);
                    Curve(l, depth + 1);
                    Curve(r, depth + 1);
                    return;
                }
            }
        }
        if (!penDown)
            out->MoveTo(c[0].x, c[0].y);
        out->CurveTo(c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y);
        penDown = true;
    }
};

}  // namespace screenpath_detail

// ---- MPath

MPath::~MPath() {
    Reset();
}

Object* MPath::Init(int32_t classId) {
    Object::Init(classId);
    // Elements are 4 bytes each, while used_ and capacity_ count bytes.
    if (!SetElemCount(250))
        Raise(-108);
    used_ = 0;
    capacity_ = 250;
    return this;
}

// Empties the path but keeps its storage for the next one.
void MPath::Reset() {
    used_ = 0;
}

// A record is a 2-byte type, 2 zero bytes and the values: 12 bytes for a move or line, 28 for a
// curve. A close is the type alone, 2 bytes. ReadRecord computes the same sizes, so both must
// change together.
void MPath::Append(int16_t type, const Fixed* values, int count) {
    const int32_t size = type == kPathClose ? 2 : 4 + 4 * count;
    if (used_ + size > capacity_ || used_ + size > GetElemCount() * 4) {
        // Grows by about 1000 bytes or to the size needed, whichever is more: from 250 bytes, (250
        // + 1003) / 4 = 313 elements, or 1252 bytes.
        const int32_t units = std::max((capacity_ + 1003) / 4, (used_ + size + 3) / 4);
        if (!SetElemCount(units))
            Raise(-108);
        capacity_ = units * 4;
    }
    // Fetched after the growth, which may move the storage. After a close, records no longer start
    // on multiples of 4, hence the byte copies here and in ReadRecord.
    auto* bytes = static_cast<uint8_t*>(GetElems()) + used_;
    std::memcpy(bytes, &type, 2);
    if (count > 0) {
        std::memset(bytes + 2, 0, 2);
        std::memcpy(bytes + 4, values, sizeof(Fixed) * static_cast<size_t>(count));
    }
    // At the size limit the record is written but not counted, so further segments are dropped
    // without an error.
    if (used_ < kPathMaxBytes)
        used_ += size;
}

// The caller starts at offset 0 and adds size after each record. False means the end of the path,
// an unknown type or a record that is cut off; size is then not to be used. A close leaves points
// untouched.
bool MPath::ReadRecord(int32_t offset, int16_t& type, FixedPoint points[3], int32_t& size) const {
    if (offset + 2 > used_)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(GetElems()) + offset;
    std::memcpy(&type, bytes, 2);
    const int count = type == kPathCurveTo ? 3 : (type == kPathMoveTo || type == kPathLineTo) ? 1 : 0;
    if (type < kPathClose || type > kPathCurveTo)
        return false;
    size = type == kPathClose ? 2 : 4 + 8 * count;
    if (offset + size > used_)
        return false;
    std::memcpy(points, bytes + 4, sizeof(FixedPoint) * static_cast<size_t>(count));
    return true;
}

void MPath::ClosePath() {
    Append(kPathClose, nullptr, 0);
}

void MPath::MoveTo(Fixed x, Fixed y) {
    const Fixed v[2] = {x, y};
    Append(kPathMoveTo, v, 2);
}

void MPath::LineTo(Fixed x, Fixed y) {
    const Fixed v[2] = {x, y};
    Append(kPathLineTo, v, 2);
}

void MPath::CurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) {
    const Fixed v[6] = {x1, y1, x2, y2, x3, y3};
    Append(kPathCurveTo, v, 6);
}

bool MPath::HasCurve() const {
    int32_t offset = 0, size;
    int16_t type;
    FixedPoint p[3];
    while (ReadRecord(offset, type, p, size)) {
        if (type == kPathCurveTo)
            return true;
        offset += size;
    }
    return false;
}

// Overwrites the points where they lie; record sizes do not change, so the walk stays in step. The
// old coordinates are lost, which is why InStroke works on a clone.
void MPath::TransformInPlace(const FixedMatrix& matrix) {
    int32_t offset = 0, size;
    int16_t type;
    FixedPoint p[3];
    while (ReadRecord(offset, type, p, size)) {
        const int count = type == kPathCurveTo ? 3 : type == kPathClose ? 0 : 1;
        for (int i = 0; i < count; ++i)
            p[i] = MtxTransformPoint(matrix, p[i].x, p[i].y);
        if (count > 0)
            std::memcpy(static_cast<uint8_t*>(GetElems()) + offset + 4, p, sizeof(FixedPoint) * static_cast<size_t>(count));
        offset += size;
    }
}

void MPath::Walk(const FixedMatrix* matrix, PortPathWalker& walker) const {
    using screenpath_detail::Map;
    int32_t offset = 0, size;
    int16_t type;
    FixedPoint p[3];
    while (ReadRecord(offset, type, p, size)) {
        offset += size;
        try {
            switch (type) {
            case kPathMoveTo: {
                const FixedPoint q = Map(matrix, p[0]);
                walker.MoveTo(q.x, q.y);
                break;
            }
            case kPathLineTo: {
                const FixedPoint q = Map(matrix, p[0]);
                walker.LineTo(q.x, q.y);
                break;
            }
            case kPathCurveTo: {
                const FixedPoint a = Map(matrix, p[0]), b = Map(matrix, p[1]), c = Map(matrix, p[2]);
                walker.CurveTo(a.x, a.y, b.x, b.y, c.x, c.y);
                break;
            }
            default:
                walker.ClosePath();
                break;
            }
        } catch (const ExceptionRec& e) {
            Raise(e.code(), e.context());
        }
    }
}

// Control points of curves are included, so the rectangle can be larger than the drawn curve but
// not smaller. A path without points gives an inverted rectangle, with x0 above x1.
void MPath::GetBounds(const FixedMatrix* matrix, FixedRect& out) const {
    out = FixedRect{32767 * kFixedOne, 32767 * kFixedOne, -32767 * kFixedOne, -32767 * kFixedOne};
    int32_t offset = 0, size;
    int16_t type;
    FixedPoint p[3];
    while (ReadRecord(offset, type, p, size)) {
        offset += size;
        const int count = type == kPathCurveTo ? 3 : type == kPathClose ? 0 : 1;
        for (int i = 0; i < count; ++i) {
            const FixedPoint q = screenpath_detail::Map(matrix, p[i]);
            out.x0 = std::min(out.x0, q.x);
            out.y0 = std::min(out.y0, q.y);
            out.x1 = std::max(out.x1, q.x);
            out.y1 = std::max(out.y1, q.y);
        }
    }
}

// Only a path with a curve gains from the finer mode, and a single point beyond the limit rules it
// out, as multiplying by 4 would leave the 16.16 range.
bool PathWantsQuarterPixels(const MPath& path, const FixedMatrix* matrix) {
    using screenpath_detail::kQuarterLimit;
    bool curve = false;
    int32_t offset = 0, size;
    int16_t type;
    FixedPoint p[3];
    while (path.ReadRecord(offset, type, p, size)) {
        offset += size;
        curve = curve || type == kPathCurveTo;
        const int count = type == kPathCurveTo ? 3 : type == kPathClose ? 0 : 1;
        for (int i = 0; i < count; ++i) {
            const FixedPoint q = screenpath_detail::Map(matrix, p[i]);
            if (std::abs(static_cast<int64_t>(q.x)) > kQuarterLimit || std::abs(static_cast<int64_t>(q.y)) > kQuarterLimit)
                return false;
        }
    }
    return curve;
}

void MPath::Fill(bool evenOdd, const FixedMatrix* matrix) {
    using namespace screenpath_detail;
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc)
        return;
    BuildPolygons(*this, matrix, WantsQuarter(*this, matrix));
    PathBuffers& b = Buffers();
    if (b.total <= 2)
        return;
    // Finish may lower total and the number of polygons, so the counts are read only after it.
    const int polygons = b.Finish();
    if (polygons <= 0)
        return;
    // With a null pen only the interior is painted and no outline. The previous pen and fill mode
    // are put back below, as the device context is shared with other drawing.
    const plat::Pen oldPen = dc->setPen(plat::Pen{plat::PS_NULL, 1, 0});
    const int oldMode = dc->setPolyFillMode(static_cast<int>(evenOdd ? plat::ALTERNATE : plat::WINDING));
    if (polygons == 1)
        dc->polygon(b.points.data(), static_cast<size_t>(b.counts[0]));
    else
        dc->polyPolygon(b.points.data(), b.counts.data(), static_cast<size_t>(polygons));
    dc->setPolyFillMode(oldMode);
    dc->setPen(oldPen);
}

// Null means no region could be made: no canvas, no polygon of 3 points, or Escape pressed. An
// area wholly outside the device gives an empty region instead, so callers must tell the two
// apart.
std::unique_ptr<plat::Region> MPath::MakeRegion(bool evenOdd, const FixedMatrix* matrix) {
    using namespace screenpath_detail;
    MCanvas* canvas = PortGetCanvas();
    if (!canvas || !canvas->GetHDC())
        return nullptr;
    PathBuffers& b = Buffers();
    try {
        plat::Rect clip = CanvasDeviceRect();
        BuildPolygons(*this, matrix, WantsQuarter(*this, matrix));
        if (b.total < 3)
            return nullptr;
        const int polygons = b.Finish();
        if (polygons <= 0)
            return nullptr;
        int16_t shift = 0;
        canvas->ResolutionShift(&shift, true);
        // Polygons and clip are brought to the lower resolution together, otherwise they could not
        // be compared. With a shift of 1, pixel 101 becomes 50.
        if (shift > 0) {
            clip = plat::Rect{clip.left >> shift, clip.top >> shift, clip.right >> shift, clip.bottom >> shift};
            for (int32_t i = 0; i < b.total; ++i)
                b.points[static_cast<size_t>(i)] =
                    plat::Point{b.points[static_cast<size_t>(i)].x >> shift, b.points[static_cast<size_t>(i)].y >> shift};
        }
        const int mode = static_cast<int>(evenOdd ? plat::ALTERNATE : plat::WINDING);
        bool inside = true;
        for (int32_t i = 0; i < b.total && inside; ++i) {
            const plat::Point p = b.points[static_cast<size_t>(i)];
            inside = p.x >= clip.left && p.x <= clip.right && p.y >= clip.top && p.y <= clip.bottom;
        }
        // Polygons wholly within the clip need no cutting, and the edge limit does not apply to
        // them.
        if (inside)
            return std::make_unique<plat::Region>(
                plat::Region::polyPolygon(b.points.data(), b.counts.data(), static_cast<size_t>(polygons), mode));
        if (!CollectEdges(polygons, clip, true, true)) {
            b.edges.clear();
            b.Reset();
            return nullptr;
        }
        std::unique_ptr<plat::Region> region = RegionFromEdges(mode);
        // Still needed after the cutting, since edges beyond the left and right were only moved to
        // one pixel outside the clip.
        region->combine(*region, plat::Region(clip), plat::RGN_AND);
        return region;
    } catch (...) {
        // The shared buffers are emptied before the error goes on, because the caller may build
        // the path again in a smaller area.
        b.edges.clear();
        b.Reset();
        throw;
    }
}

bool MPath::InFill(Fixed x, Fixed y, bool evenOdd, const FixedMatrix* matrix) {
    using namespace screenpath_detail;
    try {
        BuildPolygons(*this, matrix, false);
        PathBuffers& b = Buffers();
        if (b.total < 3)
            return false;
        const int polygons = b.Finish();
        if (polygons <= 0)
            return false;
        const int32_t px = RoundPixel(x), py = RoundPixel(y);
        // A box of 2 pixels around the point, so a near miss counts as a hit.
        const plat::Rect box{px - 2, py - 2, px + 2, py + 2};
        // The answer can be ignored: without polling for Escape it is always true.
        CollectEdges(polygons, box, false, false);
        return SweepHits(box, evenOdd);
    } catch (const ExceptionRec&) {
        return false;
    }
}

bool MPath::InStroke(Fixed x, Fixed y, const FixedMatrix* matrix) {
    using namespace screenpath_detail;
    try {
        // The copy is tested in mapped coordinates with no matrix, so x and y must be given in
        // that space.
        if (matrix) {
            OPtr<MPath> copy(static_cast<MPath*>(Clone()));
            copy->TransformInPlace(*matrix);
            return copy->InStroke(x, y, nullptr);
        }
        // The device pen size from the frame's line width and matrix.
        double penX = 1, penY = 1;
        if (const PortFrame* f = PortCurrentFrame()) {
            const FixedPoint wx = MtxTransformDelta(f->userMatrix, f->lineWidth, 0);
            const FixedPoint wy = MtxTransformDelta(f->userMatrix, 0, f->lineWidth);
            // The line width mapped along each axis, at least 1 pixel so that hairlines can be
            // hit.
            penX = std::clamp(std::hypot(FixedToDouble(wx.x), FixedToDouble(wx.y)), 1.0, 28000.0);
            penY = std::clamp(std::hypot(FixedToDouble(wy.x), FixedToDouble(wy.y)), 1.0, 28000.0);
        }
        // Half the pen plus a margin of 2: a pen of 1 pixel gives 3, a pen of 5 gives 5. The box
        // for quick rejection uses each axis, the distance test the smaller of the two.
        const double tolX = (penX + 1) / 2 + 2, tolY = (penY + 1) / 2 + 2;
        const double tol = std::min(tolX, tolY);
        const double px = FixedToDouble(x), py = FixedToDouble(y);
        const double left = px - tolX, right = px + tolX, top = py - tolY, bottom = py + tolY;
        auto segmentHits = [&](FixedPoint a, FixedPoint c) {
            const double ax = FixedToDouble(a.x), ay = FixedToDouble(a.y);
            const double cx = FixedToDouble(c.x), cy = FixedToDouble(c.y);
            if (OutCode(ax, ay, left, top, right, bottom) & OutCode(cx, cy, left, top, right, bottom))
                return false;
            return SegmentDistance(px, py, ax, ay, cx, cy) <= tol;
        };
        FixedPoint current{0, 0}, start{0, 0};
        int32_t offset = 0, size;
        int16_t type;
        FixedPoint p[3];
        while (ReadRecord(offset, type, p, size)) {
            offset += size;
            switch (type) {
            case kPathMoveTo:
                current = start = p[0];
                break;
            case kPathLineTo:
                if (segmentHits(current, p[0]))
                    return true;
                current = p[0];
                break;
            case kPathCurveTo: {
                FixedPoint flat[64];
                const int n = FlattenBezier(flat, current, p[0], p[1], p[2]);
                for (int i = 0; i < n; ++i) {
                    if (segmentHits(current, flat[i]))
                        return true;
                    current = flat[i];
                }
                current = p[2];
                break;
            }
            default:
                // Only a recorded close tests the closing line. An open subpath stays open here,
                // whereas BuildPolygons closes it for filling.
                if (!(current == start) && segmentHits(current, start))
                    return true;
                current = start;
                break;
            }
        }
        return false;
    } catch (const ExceptionRec&) {
        return false;
    }
}

// Consumes the path: it is empty afterwards, whether or not a region could be made. Without a
// region the whole window is invalidated, which repaints too much but misses nothing.
void MPath::InvalidatePath(bool evenOdd, const FixedMatrix* matrix) {
    MCanvas* canvas = PortGetCanvas();
    const plat::WindowId window = canvas ? canvas->GetHWND() : 0;
    std::unique_ptr<plat::Region> region;
    try {
        region = MakeRegion(evenOdd, matrix);
    } catch (const ExceptionRec&) {
        region.reset();
    }
    if (window) {
        if (region)
            plat::invalidate(window, region.get(), false);
        else
            plat::invalidate(window, static_cast<const plat::Rect*>(nullptr), false);
    }
    Reset();
}

void GetPathPolygons(const MPath& path, const FixedMatrix* matrix, std::vector<FixedPoint>& points,
                     std::vector<int32_t>& counts) {
    using namespace screenpath_detail;
    points.clear();
    counts.clear();
    BuildPolygons(path, matrix, false);
    PathBuffers& b = Buffers();
    const int polygons = b.total > 0 ? b.Finish() : 0;
    // The results are whole pixel numbers stored in FixedPoint, not 16.16 values; pixel 12 is
    // stored as 12.
    for (int32_t i = 0; i < b.total; ++i)
        points.push_back(FixedPoint{b.points[static_cast<size_t>(i)].x, b.points[static_cast<size_t>(i)].y});
    for (int k = 0; k < polygons; ++k)
        counts.push_back(b.counts[static_cast<size_t>(k)]);
}

MPath* NewMPath() {
    return NewObject<MPath>();
}

void InitPathBuffers() {
    screenpath_detail::Buffers().Reset();
}

void TransformPathInPlace(MPath* path, const FixedMatrix& matrix) {
    if (path)
        path->TransformInPlace(matrix);
}

// Writes the end point of each straight piece in order from p0 to p3, without p0 itself. Pieces
// are halved at most 6 times, so out must hold 2 to the 6th, or 64, points.
int FlattenBezier(FixedPoint* out, FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3) {
    using screenpath_detail::RoundPixel;
    struct Piece {
        FixedPoint p[4];
        int depth;
    };
    // Each split takes one piece and adds two, and the first half is finished before the second.
    // At most 7 pieces wait at once, for depths up to 6.
    Piece stack[8];
    int top = 0;
    stack[top++] = Piece{{p0, p1, p2, p3}, 0};
    int count = 0;
    // Each term is halved before adding, because the sum of two large 16.16 values could overflow.
    auto half = [](FixedPoint a, FixedPoint b) { return FixedPoint{a.x / 2 + b.x / 2, a.y / 2 + b.y / 2}; };
    auto pixels = [](FixedPoint a, FixedPoint b) {
        return std::pair<int64_t, int64_t>{RoundPixel(static_cast<Fixed>(std::clamp<int64_t>(int64_t{a.x} - b.x, INT32_MIN, INT32_MAX))),
                                           RoundPixel(static_cast<Fixed>(std::clamp<int64_t>(int64_t{a.y} - b.y, INT32_MIN, INT32_MAX)))};
    };
    while (top > 0) {
        const Piece piece = stack[--top];
        const FixedPoint* c = piece.p;
        bool flat = piece.depth >= 6;
        if (!flat) {
            const auto h1 = pixels(c[1], c[0]);
            const auto h2 = pixels(c[3], c[2]);
            // Both control points fall on the pixel of their end point, so the piece is drawn as a
            // line.
            flat = h1.first == 0 && h1.second == 0 && h2.first == 0 && h2.second == 0;
        }
        if (!flat) {
            const auto d1 = pixels(c[0], c[1]);
            const auto d2 = pixels(c[0], c[2]);
            const auto ch = pixels(c[0], c[3]);
            const int64_t ax = std::abs(ch.first), ay = std::abs(ch.second);
            // An estimate of the chord length without a square root: for 30 by 40 it gives 40 + 15
            // = 55, the true length being 50.
            int64_t length = ax < ay ? ay + ax / 2 : ax + (ay + 1) / 2;
            // When the ends coincide, both cross products are 0 and would pass as flat. With -1
            // the test fails, so a loop is split further.
            if (length == 0)
                length = -1;
            // The cross product is the control point's distance from the chord times the chord
            // length, so comparing it with the length allows about one pixel of deviation.
            const int64_t cross1 = std::abs(d1.first * ch.second - d1.second * ch.first);
            const int64_t cross2 = std::abs(d2.first * ch.second - d2.second * ch.first);
            flat = cross1 <= length && cross2 <= length;
        }
        if (flat) {
            out[count++] = c[3];
            continue;
        }
        const FixedPoint ab = half(c[0], c[1]), bc = half(c[1], c[2]), cd = half(c[2], c[3]);
        const FixedPoint abc = half(ab, bc), bcd = half(bc, cd);
        const FixedPoint m = half(abc, bcd);
        // The second half goes in first, so the first half is taken next and the points come out
        // in path order.
        stack[top++] = Piece{{m, bcd, cd, c[3]}, piece.depth + 1};
        stack[top++] = Piece{{c[0], ab, abc, m}, piece.depth + 1};
    }
    return count;
}

// Returns the given path itself when it is empty or lies within outer, otherwise a new path owned
// by the buffers, which the caller must not free. Null stands for no path or a failure.
MPath* ClipPathToView(MPath* path, const FixedRect& innerIn, const FixedRect& midIn, const FixedRect& outerIn,
                      bool stroke) {
    using namespace screenpath_detail;
    if (!path)
        return nullptr;
    FixedRect inner = innerIn, mid = midIn, outer = outerIn;
    auto grow = [](const FixedRect& r, Fixed d) {
        auto add = [](Fixed a, int64_t b) { return static_cast<Fixed>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX)); };
        return FixedRect{add(r.x0, -d), add(r.y0, -d), add(r.x1, d), add(r.y1, d)};
    };
    // A fill needs only a narrow margin, so a wider one is reduced to 2 units for mid and 4 for
    // outer. A stroke keeps the margins it was given.
    if (!stroke && static_cast<int64_t>(mid.x1) - inner.x1 > 2 * kFixedOne) {
        mid = grow(inner, 2 * kFixedOne);
        outer = grow(inner, 4 * kFixedOne);
    }
    FixedRect bounds;
    path->GetBounds(nullptr, bounds);
    if (path->GetUsed() == 0 ||
        (bounds.x0 >= outer.x0 && bounds.x1 <= outer.x1 && bounds.y0 >= outer.y0 && bounds.y1 <= outer.y1))
        return path;
    PathBuffers& b = Buffers();
    try {
        // Replaces the result of the previous call, so pointers to that one must no longer be in
        // use.
        b.clipped = NewMPath();
        ViewClipper clipper{inner, mid, outer, stroke, b.clipped.get()};
        int32_t offset = 0, size;
        int16_t type;
        FixedPoint p[3];
        while (path->ReadRecord(offset, type, p, size)) {
            offset += size;
            switch (type) {
            case kPathMoveTo:
                // The move is only remembered; Emit or Curve writes it once something of the
                // subpath is visible.
                clipper.penDown = false;
                clipper.current = clipper.subpathStart = p[0];
                break;
            case kPathLineTo:
                clipper.Line(clipper.current, p[0], 0);
                clipper.current = p[0];
                break;
            case kPathCurveTo: {
                const FixedPoint c[4] = {clipper.current, p[0], p[1], p[2]};
                clipper.Curve(c, 0);
                clipper.current = p[2];
                break;
            }
            default:
                // The closing line goes through the clipper like any other, since it may leave the
                // view too. The close is recorded only if the pen is still down after it.
                if (!(clipper.current == clipper.subpathStart))
                    clipper.Line(clipper.current, clipper.subpathStart, 0);
                clipper.current = clipper.subpathStart;
                if (clipper.penDown)
                    b.clipped->ClosePath();
                clipper.penDown = false;
                break;
            }
        }
        return b.clipped.get();
    } catch (const ExceptionRec&) {
        b.clipped.reset();
        return nullptr;
    }
}

}  // namespace iw
