// The freeform tool's geometry: the quadratic, cubic and quartic solvers on
// seeded polynomials multiplied out from known roots (simple, double and
// nearly double roots, coefficients scaled far up and down, a tiny leading
// coefficient), checked by the roots they were built from and by the
// residual; the nearest point of a segment against dense sampling on
// seeded curves, among them a point whose nearest position and the local
// farthest one next to it lie within 1/48 of the parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tools/FreeToolGeometry.h"

namespace iw::freeform {
namespace {

// The coefficients, highest first, of lead x (x - r0)(x - r1)...
std::vector<double> FromRoots(double lead, const std::vector<double>& roots) {
    std::vector<double> k{lead};
    for (double r : roots) {
        k.push_back(0);
        for (size_t i = k.size() - 1; i > 0; --i)
            k[i] -= r * k[i - 1];
    }
    return k;
}

int Solve(const std::vector<double>& k, double* out) {
    switch (k.size()) {
    case 3:
        return SolveQuadratic(k[0], k[1], k[2], out);
    case 4:
        return SolveCubic(k[0], k[1], k[2], k[3], out);
    default:
        return SolveQuartic(k[0], k[1], k[2], k[3], k[4], out);
    }
}

double Value(const std::vector<double>& k, double x, double* magnitude) {
    double v = 0, m = 0;
    for (double c : k) {
        v = v * x + c;
        m = m * std::abs(x) + std::abs(c);
    }
    *magnitude = m;
    return v;
}

// Every known root has a found root within tolerance (a pair closer than
// the tolerance may come out as one double root), every found root lies
// near a known one, the roots ascend, and each has a residual within a
// small multiple of the rounding of the polynomial's terms there.
void Check(const std::vector<double>& k, const std::vector<double>& known, double tolerance, const std::string& label) {
    SCOPED_TRACE(label);
    double found[4] = {0, 0, 0, 0};
    const int n = Solve(k, found);
    ASSERT_LE(n, static_cast<int>(known.size()));
    for (int i = 1; i < n; ++i)
        EXPECT_LT(found[i - 1], found[i]);
    for (double r : known) {
        double nearest = 1e300;
        for (int i = 0; i < n; ++i)
            nearest = std::min(nearest, std::abs(found[i] - r));
        EXPECT_LE(nearest, tolerance * std::max(1.0, std::abs(r))) << "root " << r;
    }
    for (int i = 0; i < n; ++i) {
        double nearest = 1e300;
        for (double r : known)
            nearest = std::min(nearest, std::abs(found[i] - r));
        EXPECT_LE(nearest, tolerance * std::max(1.0, std::abs(found[i]))) << "found " << found[i];
        double magnitude = 0;
        const double v = Value(k, found[i], &magnitude);
        EXPECT_LE(std::abs(v), 1e-12 * magnitude) << "residual at " << found[i];
    }
}

TEST(FreeToolSolvers, SeededPolynomialsFromKnownRoots) {
    std::mt19937 rng(20261231);
    std::uniform_real_distribution<double> spread(-10, 10), unit(0, 1), leadPick(0.5, 4);
    int checked = 0;
    for (int degree = 2; degree <= 4; ++degree)
        for (int trial = 0; trial < 3000; ++trial) {
            const int kind = trial % 5;  // 0 simple, 1 double, 2 nearly double, 3 scaled, 4 roots in (0, 1)
            std::vector<double> roots;
            for (int i = 0; i < degree; ++i)
                roots.push_back(kind == 4 ? unit(rng) : spread(rng));
            double tolerance = 1e-9;
            if (kind == 1)
                roots[1] = roots[0], tolerance = 1e-6;
            if (kind == 2) {
                roots[1] = roots[0] + roots[0] * 1e-9 * (unit(rng) + 0.5);
                tolerance = 1e-6;
            }
            // Well separated otherwise, so that the conditioning does not
            // decide the tolerance.
            bool apart = true;
            for (size_t i = 0; i < roots.size(); ++i)
                for (size_t j = i + 1; j < roots.size(); ++j)
                    if (!(kind >= 1 && kind <= 2 && i == 0 && j == 1) && std::abs(roots[i] - roots[j]) < 0.05)
                        apart = false;
            if (!apart)
                continue;
            double lead = leadPick(rng) * (trial % 2 ? -1 : 1);
            if (kind == 3)
                lead *= trial % 4 == 1 ? 1e150 : 1e-150;
            Check(FromRoots(lead, roots), roots, tolerance,
                  "degree " + std::to_string(degree) + " trial " + std::to_string(trial));
            ++checked;
        }
    EXPECT_GT(checked, 6000);
}

TEST(FreeToolSolvers, EdgeCases) {
    double r[4];
    // No real roots: x^2 + 1, x^4 + 1, (x^2 + 1)(x^2 + 4).
    EXPECT_EQ(SolveQuadratic(1, 0, 1, r), 0);
    EXPECT_EQ(SolveQuartic(1, 0, 0, 0, 1, r), 0);
    EXPECT_EQ(SolveQuartic(1, 0, 5, 0, 4, r), 0);
    // Two double roots: (x - 1)^2 (x - 3)^2; a triple and a quadruple root.
    Check(FromRoots(1, {1, 1, 3, 3}), {1, 3}, 1e-6, "two double roots");
    Check(FromRoots(2, {0.25, 0.25, 0.25}), {0.25}, 1e-5, "triple root");
    Check(FromRoots(1, {0.5, 0.5, 0.5, 0.5}), {0.5}, 1e-4, "quadruple root");
    // Zero as a root, and a zero constant term in every degree.
    Check(FromRoots(1, {0, 2}), {0, 2}, 1e-12, "quadratic through 0");
    Check(FromRoots(3, {0, -1, 2}), {-1, 0, 2}, 1e-12, "cubic through 0");
    Check(FromRoots(1, {0, 0.3, 0.6, 0.9}), {0, 0.3, 0.6, 0.9}, 1e-12, "quartic through 0");
    // A tiny leading coefficient solves at the lower degree and keeps the
    // roots near the origin exact; the far root beyond the 32000 ratio is
    // dropped: 1e-9 (x - 1e6)... has a root near -1e6 / 1e-9 scale.
    {
        const std::vector<double> k = {1e-9, 1, -0.9, 0.2};  // ~ (x - 0.4)(x - 0.5) + 1e-9 x^3
        const int n = SolveCubic(k[0], k[1], k[2], k[3], r);
        ASSERT_EQ(n, 2);
        for (int i = 0; i < n; ++i) {
            double m = 0;
            EXPECT_LE(std::abs(Value(k, r[i], &m)), 1e-14 * m) << r[i];
        }
        EXPECT_NEAR(r[0], 0.4, 1e-7);
        EXPECT_NEAR(r[1], 0.5, 1e-7);
    }
    // Linear and constant leftovers: 0 x^2 + 2 x - 1, and nothing at all.
    ASSERT_EQ(SolveQuadratic(0, 2, -1, r), 1);
    EXPECT_DOUBLE_EQ(r[0], 0.5);
    EXPECT_EQ(SolveQuadratic(0, 0, 5, r), 0);
    EXPECT_EQ(SolveQuartic(0, 0, 0, 0, 0, r), 0);
    // Huge and tiny coefficients alike.
    Check(FromRoots(1e200, {-3, 0.5, 7}), {-3, 0.5, 7}, 1e-12, "huge coefficients");
    Check(FromRoots(1e-200, {-3, 0.5, 7, 8}), {-3, 0.5, 7, 8}, 1e-12, "tiny coefficients");
}

// The nearest point by dense sampling of the parameter.
double DenseNearest(const DPt c[4], DPt p, double* at) {
    double best = 1e300;
    constexpr int kSamples = 60000;
    for (int i = 0; i <= kSamples; ++i) {
        const double t = double(i) / kSamples;
        const double d = Distance(CubicAt(c, t), p);
        if (d < best)
            best = d, *at = t;
    }
    return best;
}

TEST(FreeToolNearestPoint, MatchesDenseSamplingOnSeededCurves) {
    std::mt19937 rng(1231);
    std::uniform_real_distribution<double> coord(-200, 200), unit(0, 1), jitter(-1, 1);
    for (int trial = 0; trial < 400; ++trial) {
        DPt c[4];
        for (DPt& q : c)
            q = {coord(rng), coord(rng)};
        DPt p{coord(rng), coord(rng)};
        if (trial % 2) {
            // Near the curve's centre of curvature somewhere, where the
            // nearest and a farthest position come together.
            const double t0 = unit(rng);
            const double u = 1 - t0;
            const DPt d1 = (c[1] - c[0]) * (3 * u * u) + (c[2] - c[1]) * (6 * u * t0) + (c[3] - c[2]) * (3 * t0 * t0);
            const DPt d2 = (c[2] - c[1] * 2 + c[0]) * (6 * u) + (c[3] - c[2] * 2 + c[1]) * (6 * t0);
            const double speed = Length(d1), cross = d1.x * d2.y - d1.y * d2.x;
            if (speed < 1e-6 || std::abs(cross) < 1e-9)
                continue;
            const double rho = speed * speed * speed / cross;
            p = CubicAt(c, t0) + DPt{-d1.y / speed, d1.x / speed} * (rho * (1 + 0.02 * jitter(rng)));
        }
        double denseAt = 0;
        const double dense = DenseNearest(c, p, &denseAt);
        double d = 0;
        const double t = SegmentClosestParameter(c, p, &d);
        SCOPED_TRACE("trial " + std::to_string(trial));
        EXPECT_NEAR(Distance(CubicAt(c, t), p), d, 1e-9);
        // Sampling finds no point nearer than the search's (beyond the
        // bisection's 0.01-point bracket), and the search no point nearer
        // than the samples by more than their spacing.
        EXPECT_LE(d, dense + 0.01);
        EXPECT_GE(d, dense - 0.02);
    }
}

// The nearest position and the local farthest one beside it lie in the
// same 1/48 of the parameter (the grid the search used before missed
// both and answered the position 1.19 points farther on).
TEST(FreeToolNearestPoint, FindsTwoRootsCloseTogether) {
    const DPt c[4] = {{1114.6135744710693, 1111.772017125565},
                      {1672.9502359640537, -1469.3862793813878},
                      {1415.4495899729199, 1771.1992296936165},
                      {-32.696029679945582, 378.31188283742449}};
    const DPt p{1386.3522470057893, 78.86316743351002};
    double denseAt = 0;
    const double dense = DenseNearest(c, p, &denseAt);
    double d = 0;
    const double t = SegmentClosestParameter(c, p, &d);
    EXPECT_NEAR(d, dense, 0.02);
    EXPECT_NEAR(t, denseAt, 1e-3);
    EXPECT_LT(d, 0.2);
    // Through the path search as the tool calls it.
    Poly path;
    Node a, b;
    a.a = a.in = c[0];
    a.out = c[1];
    b.in = c[2];
    b.a = b.out = c[3];
    path.nodes = {a, b};
    const auto hit = NearestPointOnPath(path, p, 5);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->distance, dense, 0.02);
}

// Over an arch's top the curve lies 17.7 from every chord between its
// control points: a press there is still found within a pick distance of 10.
TEST(FreeToolNearestPoint, FindsTheTopOfAnArchFarFromItsChords) {
    Poly arch;
    Node a, b;
    a.a = a.in = {0, 0};
    a.out = {0, 100};
    b.in = {100, 100};
    b.a = b.out = {100, 0};
    arch.nodes = {a, b};
    const auto hit = NearestPointOnPath(arch, {50, 76}, 10);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->t, 0.5, 1e-4);
    EXPECT_NEAR(hit->distance, 1.0, 1e-3);
    EXPECT_FALSE(NearestPointOnPath(arch, {50, 140}, 10).has_value());
}

}  // namespace
}  // namespace iw::freeform
