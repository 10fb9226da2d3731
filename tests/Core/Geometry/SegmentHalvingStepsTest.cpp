// The crossing search charges the subdivision steps it takes to the work
// its caller gives it; the split adds them up against its work limit, and
// running out of work is what raises 47. Two lines take the halving with
// their ends alone (a piece of a line is a line), and lines that stay apart
// are charged a count made without the halving at all: both must count the
// steps of the halving of the whole curves, step for step. Each seeded
// pair of lines below that comes to the halving (with the plain search or
// not) must be charged exactly what that halving takes from the same work,
// and whether it finds a crossing must agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/Segment.h"
#include "HalvingOracle.h"
#include "PathTestUtil.h"
#include "tests/support/SplitMix.h"

namespace iw::test {
namespace segment_halving_steps_test {

// The steps the whole-curve halving of a and b takes from work, and
// whether it finds a crossing.
struct HalvingCharge {
    int64_t steps;
    bool found;
};

HalvingCharge WholeCurveCharge(const CubicSegment& a, const CubicSegment& b, int64_t work) {
    const int granted = static_cast<int>(std::clamp<int64_t>(work, 0, kSegmentSearchSteps));
    HalvingOracle halving{granted};
    SegmentRange ra{a, 0, 0x10000};
    SegmentRange rb{b, 0, 0x10000};
    const bool found = halving.Search(ra, rb, 0);
    return {granted - std::max(halving.budget, 0), found};
}

// What SegmentIntersect charges a and b from work, and whether it crosses.
struct SearchCharge {
    int64_t steps;
    bool crossed;
};

SearchCharge SearchChargeOf(const CubicSegment& a, const CubicSegment& b, int64_t work, bool plain) {
    SegmentSetPlainSearch(plain);
    CubicSegment a1, a2, b1, b2;
    int64_t left = work;
    const bool crossed = SegmentIntersect(a, b, a1, a2, b1, b2, nullptr, &left);
    SegmentSetPlainSearch(false);
    return {work - left, crossed};
}

TEST(SegmentHalvingSteps, LinesAreChargedTheStepsOfTheHalvingOracle) {
    SplitMix rng(0x57e95);
    const auto clampRaw = [](double v) { return static_cast<Fixed>(std::clamp(v, -2147483000.0, 2147483000.0)); };
    const auto point = [&](double x, double y) { return FixedPoint{clampRaw(x), clampRaw(y)}; };
    const int64_t works[] = {1, 2, 7, 40, 333, kSegmentSearchSteps - 1, kSegmentSearchSteps, int64_t{1} << 40};
    int halved = 0;    // pairs the halving took steps on
    int ranOut = 0;    // of those, pairs it ran out of work on
    int foundBy = 0;   // of those, pairs it found a crossing of
    int apart = 0;     // pairs left to the caller as apart
    for (int k = 0; k < 6000; ++k) {
        // Lengths from a few tolerances to most of the coordinate range;
        // some pairs near the ends of the range.
        const double scale = k % 17 == 0 ? 4e9 * rng.Real(0, 1) : std::exp(std::log(1000.0) + rng.Real(0, 1) * std::log(2e6));
        const double cx = k % 7 == 0 ? (rng.Int(0, 1) ? 1 : -1) * (2.1e9 - scale) : rng.Real(-5e7, 5e7);
        const double cy = k % 11 == 0 ? (rng.Int(0, 1) ? 1 : -1) * (2.1e9 - scale) : rng.Real(-5e7, 5e7);
        const double angle = k % 20 == 7 ? (2 * rng.Int(0, 3) + 1) * M_PI / 4 : rng.Real(0, 2 * M_PI);
        const double ux = std::cos(angle);
        const double uy = std::sin(angle);
        const FixedPoint a0 = point(cx, cy);
        const FixedPoint a3 = point(cx + scale * ux, cy + scale * uy);
        const double turn = (k % 3 == 0 ? std::exp(std::log(1e-6) + rng.Real(0, 1) * std::log(1e5)) : rng.Real(0, M_PI)) *
                            (rng.Int(0, 1) ? 1 : -1);
        const double vx = std::cos(angle + turn);
        const double vy = std::sin(angle + turn);
        const double lenB = scale * std::exp(rng.Real(-3, 1));
        // A gap in raw units about the distances the halving turns on.
        const double gap = (rng.Int(0, 1) ? 1 : -1) * (k % 4 == 0 ? rng.Real(0, 3 * kPathTolerance) : rng.Real(0, 6000));
        FixedPoint b0;
        FixedPoint b3;
        switch (k % 6) {
            case 0: {  // beside A, nearly parallel, the gap apart
                const double t = rng.Real(-0.5, 0.9);
                b0 = point(cx + t * scale * ux - gap * uy, cy + t * scale * uy + gap * ux);
                b3 = point(cx + t * scale * ux - gap * uy + lenB * vx, cy + t * scale * uy + gap * ux + lenB * vy);
                break;
            }
            case 1:  // starting at or near A's end
                b0 = point(cx + scale * ux + (k % 8 == 1 ? 0 : gap), cy + scale * uy);
                b3 = point(cx + scale * ux + lenB * vx, cy + scale * uy + lenB * vy);
                break;
            case 2:  // ending at or near A's start
                b3 = point(cx + (k % 8 == 2 ? 0 : gap), cy - gap);
                b0 = point(cx - lenB * vx, cy - lenB * vy);
                break;
            case 3: {  // a short line across A's line, a hair beside or past it
                const double t = rng.Int(0, 1) ? rng.Real(0, 0.01) : rng.Real(0.99, 1.01);
                const double px = cx + t * scale * ux - gap * uy;
                const double py = cy + t * scale * uy + gap * ux;
                const double shortLen = std::min(lenB, 200.0 * kPathTolerance);
                b0 = point(px, py);
                b3 = point(px + shortLen * vx, py + shortLen * vy);
                break;
            }
            case 4:  // collinear with A, overlapping or a gap beyond its end
                b0 = point(cx + rng.Real(0.2, 1.2) * scale * ux, cy + rng.Real(0.2, 1.2) * scale * uy);
                b3 = point(cx + 1.5 * scale * ux + gap * uy, cy + 1.5 * scale * uy - gap * ux);
                break;
            default:  // anywhere about A
                b0 = point(cx + rng.Real(-0.2, 0.8) * scale, cy + rng.Real(-0.5, 0.5) * scale);
                b3 = point(cx + rng.Real(-0.2, 0.8) * scale, cy + rng.Real(-0.5, 0.5) * scale);
                break;
        }
        // Both line forms, and the form with both control points at one end
        // (a straight edge as built), which the search takes as its line form.
        const CubicSegment A = k % 5 == 3 ? CubicSegment{a0, a3, a3, a3} : CubicSegment{a0, a0, a3, a3};
        const CubicSegment B = k % 10 == 4 ? CubicSegment{b0, b0, b0, b3} : CubicSegment{b0, b0, b3, b3};
        const CubicSegment lineA{a0, a0, a3, a3};
        const CubicSegment lineB{b0, b0, b3, b3};
        if (!BoxesOverlap(SegmentHullBox(A), SegmentHullBox(B))) continue;
        for (const int64_t work : works) {
            const SearchCharge plain = SearchChargeOf(A, B, work, true);
            const SearchCharge fast = SearchChargeOf(A, B, work, false);
            ASSERT_EQ(fast.steps, plain.steps) << "pair " << k << ", work " << work;
            ASSERT_EQ(fast.crossed, plain.crossed) << "pair " << k << ", work " << work;
            // A search that took no step ended before the halving (Newton's
            // steps, or the tests of lines that coincide or only touch).
            if (plain.steps == 0) continue;
            const HalvingCharge whole = WholeCurveCharge(lineA, lineB, work);
            ASSERT_EQ(plain.steps, whole.steps) << "pair " << k << ", work " << work;
            if (work == kSegmentSearchSteps) {
                ++halved;
                ranOut += whole.steps == kSegmentSearchSteps ? 1 : 0;
                foundBy += whole.found ? 1 : 0;
            }
            if (work >= kSegmentSearchSteps) {
                // Lines that stay apart may be left to the caller, who
                // charges their steps without the search: the same steps.
                CubicSegment a1, a2, b1, b2;
                int64_t left = work;
                bool leftApart = false;
                if (!SegmentIntersect(A, B, a1, a2, b1, b2, nullptr, &left, &leftApart) && leftApart) {
                    EXPECT_EQ(left, work) << "pair " << k;
                    ASSERT_EQ(SegmentApartSteps(A, B), whole.steps) << "pair " << k << ", work " << work;
                    ++apart;
                }
            }
        }
    }
    // The table reaches the halving often, runs it out of work, and has it
    // find crossings and none.
    EXPECT_GT(halved, 1500);
    EXPECT_GT(ranOut, 50);
    EXPECT_GT(foundBy, 50);
    EXPECT_GT(apart, 500);
}

}  // namespace segment_halving_steps_test
}  // namespace iw::test
