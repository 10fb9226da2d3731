// The free spans of a line's band around obstacles and inside a shape: the
// cases that matter one by one, then 1,000 seeded obstacles (star shapes,
// some self-crossing, either fill rule, random standoffs) against an exact
// double-precision strip intersection.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "support/FixedLiterals.h"
#include "text/composition/TextBlock.h"
#include "text/composition/LineSpans.h"

namespace iw::line_spans_test {
namespace {

using testlit::F;

WrapPolygon Poly(std::vector<std::pair<double, double>> pts, Fixed left = 0, Fixed right = 0, Fixed top = 0,
                 Fixed bottom = 0, bool evenOdd = false) {
    WrapPolygon p;
    p.evenOdd = evenOdd;
    p.left = left;
    p.right = right;
    p.top = top;
    p.bottom = bottom;
    for (auto [x, y] : pts)
        p.points.push_back(FixedPoint{DoubleToFixed(x), DoubleToFixed(y)});
    return p;
}

WrapPolygon Rect(double x0, double y0, double x1, double y1, Fixed standoff = 0) {
    return Poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, standoff, standoff, standoff, standoff);
}

std::vector<std::pair<double, double>> Spans(FixedRect band, const WrapPolygon* inside,
                                             const std::vector<WrapPolygon>& obstacles, int32_t mode = 0,
                                             const Protrusion* slots = nullptr, int32_t max = 10) {
    FixedRect rects[16];
    rects[0] = band;
    const int32_t n = ComputeLineSpans(rects, max, inside, obstacles.data(), static_cast<int32_t>(obstacles.size()),
                                       mode, slots);
    std::vector<std::pair<double, double>> out;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(rects[i].y0, band.y0);
        EXPECT_EQ(rects[i].y1, band.y1);
        out.emplace_back(FixedToDouble(rects[i].x0), FixedToDouble(rects[i].x1));
    }
    return out;
}

using SpanVec = std::vector<std::pair<double, double>>;

TEST(LineSpans, TheCasesThatMatter) {
    const FixedRect band{F(0), F(100), F(300), F(112)};
    const WrapPolygon middle = Rect(100, 50, 150, 200, F(5));
    const WrapPolygon full = Rect(-10, 0, 400, 300);
    // A triangle whose tip points left into the band at y 106, between the
    // even scanlines at 100, 104, 108 and 112: sampled there, the stretch
    // stops at the tip (150) rather than at the edges' 155.26.
    const WrapPolygon tip = Poly({{200, 90}, {200, 125}, {150, 106}});
    // Touches only the band's top 2 pt.
    const WrapPolygon topOnly = Rect(100, 110, 150, 200);
    struct Case {
        const char* name;
        std::vector<WrapPolygon> obstacles;
        int32_t mode;
        SpanVec expected;
    } cases[] = {
        {"no shapes: the band", {}, 0, {{0, 300}}},
        {"a rectangle in the middle, standoff 5", {middle}, 0, {{0, 95}, {155, 300}}},
        {"the whole width covered", {full}, 0, {}},
        {"a tip between scanlines", {tip}, 0, {{0, 150}, {200, 300}}},
        {"quick mode samples the middle only", {topOnly}, kSpanModeQuick, {{0, 300}}},
        {"normal mode sees the top", {topOnly}, 0, {{0, 100}, {150, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpanVec got = Spans(band, nullptr, c.obstacles, c.mode);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-4);
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-4);
        }
    }
}

TEST(LineSpans, InsideAShapeTheInsetsAndAHole) {
    const FixedRect band{F(0), F(100), F(300), F(112)};
    // Narrower than the band: its stretch less the insets.
    WrapPolygon shape = Rect(50, 0, 250, 300);
    shape.left = F(10);
    shape.right = F(20);
    EXPECT_EQ(Spans(band, &shape, {}), (SpanVec{{60, 230}}));
    // A stretch narrower than the two insets together vanishes.
    WrapPolygon thin = Rect(50, 0, 70, 300);
    thin.left = F(10);
    thin.right = F(15);
    EXPECT_TRUE(Spans(band, &thin, {}).empty());
    // An even-odd ring: the hole stays free of text, the ring holds it.
    WrapPolygon ring = Rect(0, 0, 300, 300);
    ring.evenOdd = true;
    ring.points.push_back(FixedPoint{kSubpathSeparator, kSubpathSeparator});
    for (auto [x, y] : std::vector<std::pair<double, double>>{{100, 50}, {200, 50}, {200, 200}, {100, 200}})
        ring.points.push_back(FixedPoint{DoubleToFixed(x), DoubleToFixed(y)});
    EXPECT_EQ(Spans(band, &ring, {}), (SpanVec{{0, 100}, {200, 300}}));
    // As an obstacle the same ring leaves the hole free.
    EXPECT_EQ(Spans(band, nullptr, {ring}), (SpanVec{{100, 200}}));
}

TEST(LineSpans, ProtrusionsRectanglesAndBadInput) {
    const FixedRect band{F(0), F(100), F(300), F(112)};
    Protrusion slots[kProtrusionSlots] = {};
    slots[0] = Protrusion{0, F(40), F(60), F(90)};
    slots[1] = Protrusion{0, F(200), F(220), F(150)};  // ends above the band's top: no effect
    EXPECT_EQ(Spans(band, nullptr, {}, 0, slots), (SpanVec{{0, 40}, {60, 300}}));
    // More free intervals than rectangles: the first ones, left to right.
    const std::vector<WrapPolygon> posts = {Rect(50, 0, 60, 300), Rect(100, 0, 110, 300), Rect(150, 0, 160, 300)};
    EXPECT_EQ(Spans(band, nullptr, posts, 0, nullptr, 2), (SpanVec{{0, 50}, {60, 100}}));
    // No room for any, a null list, a polygon without points, extreme
    // coordinates: no crash, sound answers.
    FixedRect rects[2] = {band, band};
    EXPECT_EQ(ComputeLineSpans(rects, 0, nullptr, nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(ComputeLineSpans(nullptr, 4, nullptr, nullptr, 0, 0, nullptr), 0);
    WrapPolygon empty;
    rects[0] = band;
    EXPECT_EQ(ComputeLineSpansSafe(rects, 2, nullptr, &empty, 1, 0, nullptr), 1);
    WrapPolygon huge;
    huge.left = huge.right = huge.top = huge.bottom = INT32_MAX / 2;
    huge.points = {{INT32_MIN + 1, INT32_MIN + 1}, {INT32_MAX, INT32_MIN + 1}, {INT32_MAX, INT32_MAX}};
    rects[0] = FixedRect{INT32_MIN + 1, INT32_MIN + 1, INT32_MAX, INT32_MAX};
    const int32_t n = ComputeLineSpansSafe(rects, 2, &huge, &huge, 1, 0, nullptr);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 2);
}

TEST(LineSpans, TheVerticalTwinAnswersFreeHeights) {
    // A column from y 0 to 300 with a shape across y 100..150 (standoffs 5).
    FixedRect rects[4];
    rects[0] = FixedRect{F(10), F(0), F(90), F(300)};
    const WrapPolygon shape = Rect(0, 100, 200, 150, F(5));
    const int32_t n = ComputeVerticalSpans(rects, 4, nullptr, &shape, 1);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(rects[0].y0, F(0));
    EXPECT_EQ(rects[0].y1, F(95));
    EXPECT_EQ(rects[1].y0, F(155));
    EXPECT_EQ(rects[1].y1, F(300));
    EXPECT_EQ(rects[0].x0, F(10));
    EXPECT_EQ(rects[1].x1, F(90));
}

// ---- The oracle: exact strip intersection in double precision.

struct DPoint {
    double x, y;
};

// The parts of the horizontal line y inside the polygon (winding rule).
std::vector<std::pair<double, double>> InsideOnLine(const std::vector<std::vector<DPoint>>& rings, double y,
                                                    bool evenOdd) {
    std::vector<std::pair<double, int>> crossings;
    for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i) {
            const DPoint a = ring[i], b = ring[(i + 1) % ring.size()];
            if (a.y == b.y)
                continue;
            const bool up = a.y < b.y;
            const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
            if (y < lo || y >= hi)
                continue;
            crossings.emplace_back(a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), up ? 1 : -1);
        }
    std::sort(crossings.begin(), crossings.end());
    std::vector<std::pair<double, double>> out;
    int winding = 0;
    for (size_t i = 0; i < crossings.size(); ++i) {
        winding += crossings[i].second;
        const bool in = evenOdd ? (winding & 1) != 0 : winding != 0;
        if (in && i + 1 < crossings.size())
            out.emplace_back(crossings[i].first, crossings[i + 1].first);
    }
    return out;
}

// The x extent of the polygon within the strip y0 <= y <= y1, as intervals:
// every edge's piece inside the strip and the polygon on the strip's edges.
std::vector<std::pair<double, double>> StripCover(const std::vector<std::vector<DPoint>>& rings, double y0,
                                                  double y1, bool evenOdd) {
    std::vector<std::pair<double, double>> cover;
    for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i) {
            DPoint a = ring[i], b = ring[(i + 1) % ring.size()];
            if (a.y > b.y)
                std::swap(a, b);
            if (b.y < y0 || a.y > y1)
                continue;
            auto at = [&](double y) {
                return a.y == b.y ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
            };
            const double ya = std::max(a.y, y0), yb = std::min(b.y, y1);
            double xa = at(ya), xb = at(yb);
            if (a.y == b.y) {
                xa = a.x;
                xb = b.x;
            }
            cover.emplace_back(std::min(xa, xb), std::max(xa, xb));
        }
    for (double y : {y0, y1})
        for (auto iv : InsideOnLine(rings, y, evenOdd))
            cover.push_back(iv);
    return cover;
}

std::vector<std::pair<double, double>> Free(double x0, double x1, std::vector<std::pair<double, double>> blocked,
                                            double left, double right) {
    for (auto& b : blocked) {
        b.first -= left;
        b.second += right;
    }
    std::sort(blocked.begin(), blocked.end());
    std::vector<std::pair<double, double>> free;
    double at = x0;
    for (auto b : blocked) {
        if (b.first > at)
            free.emplace_back(at, std::min(b.first, x1));
        at = std::max(at, b.second);
        if (at >= x1)
            break;
    }
    if (at < x1)
        free.emplace_back(at, x1);
    std::vector<std::pair<double, double>> out;
    for (auto f : free)
        if (f.second > f.first)
            out.push_back(f);
    return out;
}

bool Covered(const std::vector<std::pair<double, double>>& outer, double a, double b, double tol) {
    for (auto o : outer)
        if (a >= o.first - tol && b <= o.second + tol)
            return true;
    return false;
}

TEST(LineSpans, SeededObstaclesAgainstTheExactStrip) {
    std::mt19937 rng(20261230);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto q = [](double v) { return FixedToDouble(DoubleToFixed(v)); };  // to the 16.16 grid
    constexpr double kTol = 2e-3;
    int compared = 0;
    for (int trial = 0; trial < 1000; ++trial) {
        SCOPED_TRACE(trial);
        const double bx0 = q(uni(0, 100)), bx1 = q(bx0 + uni(50, 300));
        const double by0 = q(uni(0, 200)), by1 = q(by0 + uni(6, 30));
        // A star shape around a centre near the band; a fifth of them visit
        // their points in a shuffled order and cross themselves.
        const double cx = uni(bx0 - 40, bx1 + 40), cy = uni(by0 - 60, by1 + 60);
        const int n = std::uniform_int_distribution<int>(3, 12)(rng);
        std::vector<double> angles(static_cast<size_t>(n));
        for (double& a : angles)
            a = uni(0, 2 * M_PI);
        std::sort(angles.begin(), angles.end());
        if (trial % 5 == 0)
            std::shuffle(angles.begin(), angles.end(), rng);
        std::vector<DPoint> ring;
        WrapPolygon poly;
        for (double a : angles) {
            const double r = uni(5, 80);
            const DPoint p{q(cx + r * std::cos(a)), q(cy + r * std::sin(a))};
            ring.push_back(p);
            poly.points.push_back(FixedPoint{DoubleToFixed(p.x), DoubleToFixed(p.y)});
        }
        poly.evenOdd = trial % 3 == 0;
        poly.left = DoubleToFixed(q(uni(0, 12)));
        poly.right = DoubleToFixed(q(uni(0, 12)));
        poly.top = DoubleToFixed(q(uni(0, 12)));
        poly.bottom = DoubleToFixed(q(uni(0, 12)));
        const double L = FixedToDouble(poly.left), R = FixedToDouble(poly.right);
        const double T = FixedToDouble(poly.top), B = FixedToDouble(poly.bottom);

        const FixedRect band{DoubleToFixed(bx0), DoubleToFixed(by0), DoubleToFixed(bx1), DoubleToFixed(by1)};
        const SpanVec got = Spans(band, nullptr, {poly}, 0, nullptr, 16);
        const std::vector<std::vector<DPoint>> rings{ring};
        const double sy0 = by0 - T, sy1 = by1 + B;
        const auto exactFree = Free(bx0, bx1, StripCover(rings, sy0, sy1, poly.evenOdd), L, R);
        std::vector<std::pair<double, double>> edgeLines;
        for (double y : {sy0, sy1})
            for (auto iv : InsideOnLine(rings, y, poly.evenOdd))
                edgeLines.push_back(iv);
        const auto lineFree = Free(bx0, bx1, edgeLines, L, R);
        // Whatever is free of the whole strip is free in the answer.
        for (auto f : exactFree)
            EXPECT_TRUE(Covered(got, f.first, f.second, kTol)) << f.first << ".." << f.second;
        // The answer frees nothing the strip's top or bottom line blocks.
        for (auto g : got)
            EXPECT_TRUE(Covered(lineFree, g.first, g.second, kTol)) << g.first << ".." << g.second;
        // The blocked stretch's outer ends: the leftmost and rightmost points
        // inside the strip are sampled, so they agree exactly, unless that
        // point is a vertex both of whose edges leave it upwards or both
        // downwards (the line through it meets the shape in that point only).
        const std::vector<std::pair<double, double>> cover = StripCover(rings, sy0, sy1, poly.evenOdd);
        if (cover.empty() || exactFree.empty() || got.empty())
            continue;
        double xmin = cover[0].first, xmax = cover[0].second;
        for (auto c : cover) {
            xmin = std::min(xmin, c.first);
            xmax = std::max(xmax, c.second);
        }
        auto touchedOnce = [&](double x) {
            for (size_t i = 0; i < ring.size(); ++i) {
                const DPoint v = ring[i], a = ring[(i + ring.size() - 1) % ring.size()], b = ring[(i + 1) % ring.size()];
                if (std::abs(v.x - x) < 1e-9 && v.y > sy0 && v.y < sy1 && (a.y - v.y) * (b.y - v.y) > 0)
                    return true;
            }
            return false;
        };
        if (xmin - L > bx0 && xmin - L < bx1 && exactFree.front().first == bx0 && !touchedOnce(xmin)) {
            ++compared;
            EXPECT_NEAR(got.front().second, xmin - L, kTol);
        }
        if (xmax + R < bx1 && xmax + R > bx0 && exactFree.back().second == bx1 && !touchedOnce(xmax)) {
            ++compared;
            EXPECT_NEAR(got.back().first, xmax + R, kTol);
        }
    }
    EXPECT_GT(compared, 600);
}

}  // namespace
}  // namespace iw::line_spans_test
