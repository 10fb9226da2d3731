// Curve fitting of sampled points: the passes over the samples and the span
// fitting, checked on constructed strokes and by sampling the fitted curves
// against the samples they came from.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/CurveFit.h"
#include "Core/Geometry/CurveFitContext.h"

namespace iw {
namespace {

using fit::FitContext;

// One recorded InsertPoint call. Anchor and handles are absolute positions in 16.16 fixed point,
// not offsets from the anchor, so the tests can compare a handle directly with its anchor.
struct Written {
    int32_t index;
    int16_t kind;
    FixedPoint anchor, in, out;
};

// Keeps two views of the same writes, because a point may be inserted before points already
// written. Tests of the writing order read calls, and tests of the outline's geometry read path.
class RecordingSink : public FitPathSink {
public:
    void InsertPoint(int32_t index, int16_t kind, FixedPoint anchor, FixedPoint in, FixedPoint out) override {
        calls.push_back({index, kind, anchor, in, out});
        // The index must lie in 0..path.size(). Later entries shift up, but their stored index
        // keeps the value it was written with: writes at 0, 1, 2, 0 leave the path holding the
        // fourth write, then the first, second and third.
        path.insert(path.begin() + index, Written{index, kind, anchor, in, out});
    }
    std::vector<Written> calls;  // in the order written
    std::vector<Written> path;   // in path order
};

// Coordinates and width are narrowed to 16 bits, so callers stay within that range. Flag and turn
// keep the defaults of FitPoint; tests that skip the corner pass set them by hand.
FitPoint Sample(int x, int y, int width = 0) {
    FitPoint p;
    p.x = static_cast<int16_t>(x);
    p.y = static_cast<int16_t>(y);
    p.width = static_cast<int16_t>(width);
    return p;
}

// An open polyline: a straight run heading at 30 degrees into the origin,
// then a run leaving it turned by the given angle; samples 100 units apart so
// that each tangent is the step to the neighbouring sample. (Tilted, so that
// neither run is near an axis and the axis snapping stays out of the way.)
std::vector<FitPoint> Bend(double degrees, int width = 0) {
    std::vector<FitPoint> s;
    const double in = 30 * std::numbers::pi / 180.0;
    const double out = (30 + degrees) * std::numbers::pi / 180.0;
    auto at = [&](int k, double r) {
        return Sample(static_cast<int>(std::lround(100 * k * std::cos(r))),
                      static_cast<int>(std::lround(100 * k * std::sin(r))), width);
    };
    // Negative k puts the first run behind the origin, heading into it. The vertex k = 0 belongs
    // to this run only, so it occurs once, at index 4 of the 9 samples.
    for (int k = -4; k <= 0; ++k) s.push_back(at(k, in));
    for (int k = 1; k <= 4; ++k) s.push_back(at(k, out));
    return s;
}

// The corner angle is a strict limit: a turn equal to it stays plain and one degree more makes a
// corner. Samples with a width are held to 85 degrees instead of 75, so each limit is tried on
// both sides.
TEST(CurveFitCorners, TurnAboveTheCornerAngleMakesACorner) {
    struct Case {
        const char* label;
        double degrees;
        int width;
        bool corner;
    };
    const Case cases[] = {
        {"75 degrees, no pressure", 75, 0, false},
        {"76 degrees, no pressure", 76, 0, true},
        {"85 degrees, pressure", 85, 40, false},
        {"86 degrees, pressure", 86, 40, true},
    };
    for (const Case& c : cases) {
        std::vector<FitPoint> s = Bend(c.degrees, c.width);
        RecordingSink sink;
        const FitParams params = PencilFitParams(5, nullptr);
        FitContext cx(params, s.data(), static_cast<int32_t>(s.size()), kFixedOne, &sink, nullptr);
        // StartUp has to come before ClassifyCorners: it detects pressure and sets the corner
        // angle that goes with it, and it settles whether the stroke is closed.
        cx.StartUp();
        ASSERT_FALSE(cx.Closed()) << c.label;
        cx.ClassifyCorners();
        const FitPoint& vertex = cx.pts[4];
        // Turns are whole degrees. With steps of 100 units, rounding the samples to integers must
        // not shift the turn by a degree, or the cases next to the limit would change sides.
        EXPECT_EQ(vertex.turn, static_cast<int>(c.degrees)) << c.label;
        EXPECT_EQ(vertex.flag == kFitCorner, c.corner) << c.label;
        EXPECT_EQ(cx.pts[0].flag, kFitEnd) << c.label;
        EXPECT_EQ(cx.pts[cx.n - 1].flag, kFitEnd) << c.label;
    }
}

TEST(CurveFitCorners, StraightRunHasNoTurn) {
    std::vector<FitPoint> s = Bend(0);
    RecordingSink sink;
    FitContext cx(PencilFitParams(5, nullptr), s.data(), static_cast<int32_t>(s.size()), kFixedOne, &sink, nullptr);
    cx.StartUp();
    cx.ClassifyCorners();
    // The first and last samples are left out because an open stroke flags them kFitEnd, not
    // kFitPlain.
    for (int i = 1; i < cx.n - 1; ++i) {
        EXPECT_EQ(cx.pts[i].turn, 0) << i;
        EXPECT_EQ(cx.pts[i].flag, kFitPlain) << i;
    }
}

TEST(CurveFitCorners, CornersWithinTwiceTheToleranceMerge) {
    // A hairpin: two sharp corners gap units apart.
    for (int gap : {2, 3}) {
        // Samples 2 and 3 each turn by 90 degrees and are the two corners. At sample 4 the path
        // turns from (-100, 0) to (-100, 300), about 72 degrees, which stays below the limit of 75
        // and adds no third corner.
        std::vector<FitPoint> s = {Sample(0, 0), Sample(100, 0), Sample(200, 0), Sample(200, gap),
                                   Sample(100, gap), Sample(0, gap + 300)};
        RecordingSink sink;
        FitContext cx(PencilFitParams(5, nullptr), s.data(), 6, kFixedOne, &sink, nullptr);
        cx.StartUp();
        cx.ClassifyCorners();
        EXPECT_EQ(cx.pts[3].flag, kFitCorner) << gap;
        if (gap == 2) {
            EXPECT_EQ(cx.pts[2].flag, kFitPlain) << "2 x tol apart: the earlier corner goes";
            // The merge also brings the stored turn below the corner angle, so flag and turn of
            // the dropped corner agree.
            EXPECT_LT(cx.pts[2].turn, 75);
        } else {
            EXPECT_EQ(cx.pts[2].flag, kFitCorner) << "2 x tol + 1 apart: both stay";
        }
    }
}

// A staircase of unit steps right and up: count samples.
std::vector<FitPoint> Staircase(int count) {
    std::vector<FitPoint> s;
    int x = 0, y = 0;
    for (int i = 0; i < count; ++i) {
        s.push_back(Sample(x, y));
        // Even steps go right and odd ones up, giving (0,0), (1,0), (1,1), (2,1) and so on: no
        // step moves along both axes at once.
        if (i % 2 == 0) x += 1;
        else y += 1;
    }
    return s;
}

TEST(CurveFitStairSteps, OnlyFromTwentySamplesOn) {
    for (int count : {19, 20}) {
        std::vector<FitPoint> s = Staircase(count);
        RecordingSink sink;
        FitContext cx(TraceFitParams(5, nullptr), s.data(), count, kFixedOne, &sink, nullptr);
        // The pass is called without StartUp, so a change in the sample count can come from this
        // pass alone.
        cx.StairSteps();
        if (count == 19) EXPECT_EQ(cx.n, 19) << "19 samples are left alone";
        else EXPECT_LT(cx.n, 20) << "20 samples lose their stair steps";
    }
}

TEST(CurveFitStairSteps, DiagonalStepEndsThePass) {
    std::vector<FitPoint> s = Staircase(30);
    // A diagonal step at the start: nothing after it is looked at.
    s[1] = Sample(1, 1);
    RecordingSink sink;
    FitContext cx(TraceFitParams(5, nullptr), s.data(), 30, kFixedOne, &sink, nullptr);
    cx.StairSteps();
    EXPECT_EQ(cx.n, 30);
}

TEST(CurveFitIndices, WrapOnClosedAndClampOnOpen) {
    std::vector<FitPoint> s(10);
    RecordingSink sink;
    FitContext cx(PencilFitParams(5, nullptr), s.data(), 10, kFixedOne, &sink, nullptr);
    // The state is set by hand, so the index helpers are tested apart from the decision whether a
    // stroke closes.
    cx.closedState = 0;
    EXPECT_EQ(cx.Next(9), 9);
    EXPECT_EQ(cx.Prev(0), 0);
    cx.closedState = 1;
    EXPECT_EQ(cx.Next(9), 0);
    EXPECT_EQ(cx.Prev(0), 9);
    // On 10 closed samples the way from 8 to 2 takes 4 steps (9, 0, 1, 2). Half of that from 8 is
    // index 10, which wraps to 0.
    EXPECT_EQ(cx.Count(8, 2), 4);
    EXPECT_EQ(cx.Mid(8, 2), 0);
    // From 2 to 5 there are 3 steps; the half is rounded up, giving 4 and not 3.
    EXPECT_EQ(cx.Mid(2, 5), 4);
}

TEST(CurveFitIndices, RemoveBetweenWrapsToTheFront) {
    std::vector<FitPoint> s;
    for (int i = 0; i < 10; ++i) s.push_back(Sample(i, 0));
    RecordingSink sink;
    FitContext cx(PencilFitParams(5, nullptr), s.data(), 10, kFixedOne, &sink, nullptr);
    cx.closedState = 1;
    // Samples 9, 0 and 1 go; 2..8 move to the front.
    EXPECT_EQ(cx.RemoveBetween(8, 2), 0);
    // Both end samples are kept and only those strictly between them go: 10 - 3 = 7. The sample
    // with x = 2 is now at index 0, the value returned.
    EXPECT_EQ(cx.n, 7);
    EXPECT_EQ(cx.pts[0].x, 2);
    EXPECT_EQ(cx.pts[6].x, 8);
    // b = 0 stands for n: the tail after a goes.
    EXPECT_EQ(cx.RemoveBetween(4, 0), 0);
    // Samples 5 and 6 of the remaining 7 go, which leaves the ones with x from 2 to 6.
    EXPECT_EQ(cx.n, 5);
}

TEST(CurveFitDistances, OctagonalDistanceAndOverflow) {
    // The longer leg plus half the shorter: 10 + 4 / 2 = 12, whichever axis is longer and whatever
    // the sign.
    EXPECT_EQ(fit::OctDist({0, 0}, {10, 4}), 12);
    EXPECT_EQ(fit::OctDist({0, 0}, {-4, 10}), 12);
    // Here the sum would be 30000 + 10000 = 40000, more than a signed 16-bit value holds. The
    // expected answer is 29000, still a large positive distance and not a wrapped negative one.
    EXPECT_EQ(fit::OctDist({0, 0}, {30000, 20000}), 29000);
}

// A straight run of samples one unit apart between two corner anchors.
std::vector<FitPoint> StraightSpan(int count) {
    std::vector<FitPoint> s;
    // Samples 1, 4, 7 and so on are raised by one unit, so the run is straight only to within a
    // unit.
    for (int i = 0; i < count; ++i) s.push_back(Sample(i, (i % 3 == 1) ? 1 : 0));
    // AllSpans is called without the corner pass, so the anchors that bound the span are flagged
    // here.
    s.front().flag = kFitCorner;
    s.back().flag = kFitCorner;
    return s;
}

TEST(SpanFit, LongSpansSplitAtTheirMiddle) {
    struct Case {
        const char* label;
        int samples;
        int splits;
    };
    // Length counts steps, not samples: 1001 samples make a span of 1000, the longest fitted
    // whole.
    const Case cases[] = {{"a span of 1000 is fitted whole", 1001, 0}, {"1001 is split", 1002, 1}};
    for (const Case& c : cases) {
        std::vector<FitPoint> s = StraightSpan(c.samples);
        RecordingSink sink;
        FitContext cx(PencilFitParams(1, nullptr), s.data(), c.samples, kFixedOne, &sink, nullptr);
        cx.AllSpans();
        int splits = 0;
        for (int i = 0; i < cx.n; ++i)
            if (cx.pts[i].flag == kFitSplit) ++splits;
        EXPECT_EQ(splits, c.splits) << c.label;
        // One point is written for each end of the span and one for each split.
        EXPECT_EQ(sink.path.size(), static_cast<size_t>(2 + c.splits)) << c.label;
    }
}

// The chord is 100 units, so the inner handles lie 39 units from their anchors: at 0 + 39 = 39 and
// at 100 - 39 = 61. The samples are collinear, which keeps both handles on the axis.
TEST(SpanFit, FixedTangentHandlesAre39PercentOfTheChord) {
    std::vector<FitPoint> s;
    for (int i = 0; i <= 10; ++i) s.push_back(Sample(10 * i, 0));
    s.front().flag = kFitCorner;
    s.back().flag = kFitCorner;
    RecordingSink sink;
    FitContext cx(PencilFitParams(5, nullptr), s.data(), 11, kFixedOne, &sink, nullptr);
    cx.AllSpans();
    ASSERT_EQ(sink.path.size(), 2u);
    EXPECT_EQ(sink.path[0].anchor, (FixedPoint{0, 0}));
    EXPECT_EQ(sink.path[0].in, (FixedPoint{0, 0})) << "the first in-handle is the first sample";
    EXPECT_EQ(sink.path[0].out, (FixedPoint{39 * kFixedOne, 0}));
    EXPECT_EQ(sink.path[1].in, (FixedPoint{61 * kFixedOne, 0}));
    // The last out-handle has no span to shape on an open path and sits on its own anchor.
    EXPECT_EQ(sink.path[1].out, (FixedPoint{100 * kFixedOne, 0}));
}

TEST(SpanFit, NeighbouringCornersGiveAStraightSegment) {
    // With no sample between the two anchors there is nothing to fit a curve to, so both inner
    // handles collapse onto their anchors.
    std::vector<FitPoint> s = {Sample(0, 0), Sample(50, 10)};
    s[0].flag = kFitCorner;
    s[1].flag = kFitConnector;
    RecordingSink sink;
    FitContext cx(PencilFitParams(5, nullptr), s.data(), 2, kFixedOne, &sink, nullptr);
    cx.AllSpans();
    ASSERT_EQ(sink.path.size(), 2u);
    EXPECT_EQ(sink.path[0].out, sink.path[0].anchor);
    EXPECT_EQ(sink.path[1].in, sink.path[1].anchor);
    // The widths are 0, so the kind word holds the bare point kind and can be compared whole.
    EXPECT_EQ(sink.path[1].kind, 1);
}

// Returns count + 1 samples, since the first is repeated at the end. Positions are rounded to
// integers, so a sample may lie up to about 0.7 units off the true circle.
std::vector<FitPoint> CircleSamples(int count, double radius, double cx = 0, double cy = 0) {
    std::vector<FitPoint> s;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * std::numbers::pi * i / count;
        s.push_back(Sample(static_cast<int>(std::lround(cx + radius * std::cos(a))),
                           static_cast<int>(std::lround(cy + radius * std::sin(a)))));
    }
    s.push_back(s.front());  // the stroke comes back to where it began
    return s;
}

// The distance of p from the cubic a, b, c, d, by dense sampling.
double DistanceToCubic(double px, double py, const FixedPoint& a, const FixedPoint& b, const FixedPoint& c,
                       const FixedPoint& d) {
    // The curve is tried at 401 parameter values, both ends included. The nearest of these points
    // cannot be nearer than the curve itself, so the result errs on the large side and coarse
    // sampling cannot make a bad fit pass.
    double best = 1e30;
    for (int k = 0; k <= 400; ++k) {
        const double t = k / 400.0, u = 1 - t;
        // Control points are fixed point while px and py are in sample units; dividing by 65536
        // brings them to the same scale.
        const double x = (u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x) / 65536.0;
        const double y = (u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y) / 65536.0;
        best = std::min(best, std::hypot(x - px, y - py));
    }
    return best;
}

// The largest distance of any original sample from the fitted outline.
double SampleFitError(const std::vector<FitPoint>& samples, const std::vector<Written>& path, bool closed) {
    double worst = 0;
    // A closed path has one more segment than an open one, from the last point back to the first.
    // An open path must hold at least one point, as the size is unsigned. Without any segment the
    // error stays at 1e30 and exceeds every limit used here.
    const size_t segments = closed ? path.size() : path.size() - 1;
    for (const FitPoint& s : samples) {
        double best = 1e30;
        for (size_t i = 0; i < segments; ++i) {
            const Written& p = path[i];
            const Written& q = path[(i + 1) % path.size()];
            // A segment is shaped by the out-handle of its first point and the in-handle of its
            // second; the other two handles belong to the neighbouring segments.
            best = std::min(best, DistanceToCubic(s.x, s.y, p.anchor, p.out, q.in, q.anchor));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(CurveFit, PencilCircleClosesAndFitsItsSamples) {
    const std::vector<FitPoint> original = CircleSamples(120, 400);
    // FitSamples takes a writable buffer, so it gets a copy and the error is measured against the
    // untouched samples.
    std::vector<FitPoint> s = original;
    RecordingSink sink;
    const FitRunResult r = FitSamples(PencilFitParams(8, nullptr), s.data(), static_cast<int32_t>(s.size()),
                                      kFixedOne, sink, nullptr);
    EXPECT_TRUE(r.closed);
    EXPECT_FALSE(r.pressure);
    ASSERT_GE(sink.path.size(), 2u);
    EXPECT_EQ(r.pointsWritten, static_cast<int32_t>(sink.path.size()));
    // The first point goes in last, at the front, with the closing span's in-handle.
    EXPECT_EQ(sink.calls.back().index, 0);
    EXPECT_NE(sink.path.front().in, sink.path.front().anchor);
    // errAllow = 4 x (10 - 8) + 1 = 9 units.
    EXPECT_LE(SampleFitError(original, sink.path, true), 9.5);
}

TEST(CurveFit, TraceSquareKeepsItsCorners) {
    std::vector<FitPoint> s;
    // Each side leaves out its end point, which the next side begins with, so no corner is
    // doubled. Only the start is repeated, to close the outline: 4 x 40 + 1 = 161 samples.
    for (int i = 0; i < 40; ++i) s.push_back(Sample(i * 4, 0));
    for (int i = 0; i < 40; ++i) s.push_back(Sample(160, i * 4));
    for (int i = 0; i < 40; ++i) s.push_back(Sample(160 - i * 4, 160));
    for (int i = 0; i < 40; ++i) s.push_back(Sample(0, 160 - i * 4));
    s.push_back(Sample(0, 0));
    const std::vector<FitPoint> original = s;
    RecordingSink sink;
    const FitRunResult r =
        FitSamples(TraceFitParams(5, nullptr), s.data(), static_cast<int32_t>(s.size()), kFixedOne, sink, nullptr);
    EXPECT_TRUE(r.closed);
    int corners = 0;
    for (const Written& w : sink.path) {
        // Only exact positions count: an anchor one unit off a corner is missed and a corner
        // written twice counts twice, so both would upset the expected 4.
        const bool atCorner = (w.anchor.x == 0 || w.anchor.x == 160 * kFixedOne) &&
                              (w.anchor.y == 0 || w.anchor.y == 160 * kFixedOne);
        if (atCorner) ++corners;
    }
    EXPECT_EQ(corners, 4);
    EXPECT_LE(SampleFitError(original, sink.path, true), 2.0);
}

TEST(CurveFit, ClosedOutlineWritesItsFirstPointLast) {
    std::vector<FitPoint> s = CircleSamples(60, 200);
    RecordingSink sink;
    FitSamples(PencilFitParams(5, nullptr), s.data(), static_cast<int32_t>(s.size()), kFixedOne, sink, nullptr);
    ASSERT_GE(sink.calls.size(), 3u);
    // All calls but the last carry rising indices. An outline of four points is written at 0, 1, 2
    // and then 0 again.
    for (size_t i = 0; i + 1 < sink.calls.size(); ++i) EXPECT_EQ(sink.calls[i].index, static_cast<int32_t>(i));
    const Written& first = sink.calls.back();
    EXPECT_EQ(first.index, 0);
    // Its in-handle is the end control of the closing span, which runs from
    // the last point written before it.
    const Written& last = sink.path.back();
    EXPECT_NE(first.in, first.anchor);
    // Measured as the sum of both axis distances, the handle may not be longer than the chord of
    // its span.
    EXPECT_LE(std::abs(first.in.y - first.anchor.y) + std::abs(first.in.x - first.anchor.x),
              std::abs(last.anchor.y - first.anchor.y) + std::abs(last.anchor.x - first.anchor.x));
}

TEST(CurveFit, PressureStrokeStaysOpenAndLosesItsLiftingTail) {
    std::vector<FitPoint> s;
    for (int i = 0; i < 40; ++i) s.push_back(Sample(i * 10, static_cast<int>(40 * std::sin(i / 6.0)), 40));
    // The pen lifts: widths shrink over the last samples.
    for (int i = 0; i < 6; ++i) s.push_back(Sample(400 + i * 2, 0, 30 - 5 * i));
    // The stroke ends exactly where it began, as the circles do, so it is the pressure that keeps
    // it open and not a gap between its ends.
    s.push_back(s.front());
    s.back().width = 1;
    const int32_t n = static_cast<int32_t>(s.size());
    RecordingSink sink;
    FitContext cx(PencilFitParams(5, nullptr), s.data(), n, kFixedOne, &sink, nullptr);
    cx.StartUp();
    EXPECT_TRUE(cx.pressure);
    EXPECT_FALSE(cx.Closed()) << "a pressure stroke never closes";
    EXPECT_LT(cx.n, n) << "the lifting tail is cut";
    // StartUp overwrites the corner angle and the extremes setting in the context's own parameters
    // once it finds pressure, so later passes see the changed values.
    EXPECT_EQ(cx.p.cornerAngle, 85);
    EXPECT_EQ(cx.p.extremes, 0);
    std::vector<FitPoint> t = s;
    RecordingSink sink2;
    const FitRunResult r = FitSamples(PencilFitParams(5, nullptr), t.data(), n, kFixedOne, sink2, nullptr);
    EXPECT_TRUE(r.pressure);
    ASSERT_FALSE(sink2.path.empty());
    // Pressure widths ride in the kind word above the point kind.
    EXPECT_EQ(sink2.path.front().kind >> 4, 40);
}

// A stroke without any extent is not an error: the run returns normally and writes nothing.
TEST(CurveFit, TwoIdenticalSamplesGiveNoPath) {
    std::vector<FitPoint> s = {Sample(5, 5), Sample(5, 5)};
    RecordingSink sink;
    const FitRunResult r = FitSamples(PencilFitParams(5, nullptr), s.data(), 2, kFixedOne, sink, nullptr);
    EXPECT_EQ(r.pointsWritten, 0);
    EXPECT_TRUE(sink.path.empty());
}

TEST(CurveFit, TooManySamplesAreRefused) {
    // One sample over the limit must raise an error; the stroke is not cut down to the limit.
    std::vector<FitPoint> s(kMaxFitSamples + 1);
    RecordingSink sink;
    try {
        FitSamples(PencilFitParams(5, nullptr), s.data(), kMaxFitSamples + 1, kFixedOne, sink, nullptr);
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below sees only errors raised by the fitting.
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kRunaway);
    }
}

TEST(CurveFit, UserAbortCancelsSilently) {
    std::vector<FitPoint> s = CircleSamples(200, 300);
    RecordingSink sink;
    try {
        FitSamples(PencilFitParams(5, nullptr), s.data(), static_cast<int32_t>(s.size()), kFixedOne, sink,
                   [] { return true; });
        FAIL() << "no cancel";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kCancel);
        EXPECT_EQ(e.context(), 0);
    }
}

TEST(CurveFit, SmallResultIsReportedWhenTheCheckIsArmed) {
    // Mode 0 arms the check and mode 1 disarms it; the same stroke, 27 by 9 units, is fitted under
    // both.
    FitToolSettings settings{20, 0};
    std::vector<FitPoint> s;
    for (int i = 0; i < 10; ++i) s.push_back(Sample(i * 3, i));
    RecordingSink sink;
    const FitRunResult r =
        FitSamples(PencilFitParams(5, &settings), s.data(), static_cast<int32_t>(s.size()), kFixedOne, sink, nullptr);
    EXPECT_TRUE(r.tooSmall);
    settings.mode = 1;
    std::vector<FitPoint> t;
    // The samples are built afresh because the first run had write access to its buffer.
    for (int i = 0; i < 10; ++i) t.push_back(Sample(i * 3, i));
    RecordingSink sink2;
    EXPECT_FALSE(FitSamples(PencilFitParams(5, &settings), t.data(), 10, kFixedOne, sink2, nullptr).tooSmall);
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// Random walks of every length and both parameter sets run to the end
// without leaving the sample array (the sanitizers watch) or looping.
TEST(CurveFit, RandomStrokesRunThrough) {
    // The seed is fixed, so the run number in a failure message is enough to reproduce the stroke.
    // The unsigned state wraps modulo 2^32 by definition, and bits 16 to 30 give values from 0 to
    // 32767.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    for (int run = 0; run < 300; ++run) {
        // From 1 to 400 samples, so single samples and other strokes too short to fit are covered
        // as well.
        const int count = 1 + next() % 400;
        std::vector<FitPoint> s;
        int x = next() % 200, y = next() % 200;
        const bool pressure = run % 3 == 0;
        for (int i = 0; i < count; ++i) {
            // Steps of -4 to 4 on each axis, zero steps included, so repeated samples occur. At
            // most 400 steps from a start below 200 keep the walk within 16 bits.
            x += next() % 9 - 4;
            y += next() % 9 - 4;
            s.push_back(Sample(x, y, pressure ? 1 + next() % 50 : 0));
        }
        RecordingSink sink;
        const FitParams params =
            run % 2 ? TraceFitParams(static_cast<int16_t>(next() % 10), nullptr)
                    : PencilFitParams(static_cast<int16_t>(1 + next() % 10), nullptr);
        const FitRunResult r =
            FitSamples(params, s.data(), count, (run % 4 == 1) ? 8 * kFixedOne : kFixedOne, sink, nullptr);
        EXPECT_EQ(r.pointsWritten, static_cast<int32_t>(sink.path.size())) << run;
    }
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// The next anchor lies off the vertical, so the span after the nudged end is
// not nudged again.
TEST(CurveFitNudging, NearlyVerticalRunEndMovesBackByOneEightOrTwo) {
    struct Case {
        const char* label;
        FitPoint between, next;
        int16_t y;
    };
    // The run ends at y = 30 and the next anchor lies 30, 8 or 20 units higher. The expected
    // heights are 30 - 1 = 29, 30 - 8 = 22 and 30 - 2 = 28.
    const Case cases[] = {
        {"long run on: 1 unit", Sample(2, 45), Sample(10, 60), 29},
        {"close next anchor: 8 units", Sample(3, 34), Sample(6, 38), 22},
        {"near next anchor: 2 units", Sample(3, 40), Sample(6, 50), 28},
    };
    for (const Case& c : cases) {
        std::vector<FitPoint> s = {Sample(0, 0), Sample(0, 10), Sample(0, 20), Sample(0, 30), c.between, c.next,
                                   Sample(40, 80)};
        // NudgeRunEnds is called on its own, so the anchors and the turn it reads are set by hand:
        // the vertical run goes from sample 0 to the corner at 3, and the next anchor is sample 5.
        s[0].flag = kFitEnd;
        s[3].flag = kFitCorner;
        s[3].turn = 10;
        s[5].flag = kFitCorner;
        s[6].flag = kFitEnd;
        RecordingSink sink;
        FitContext cx(TraceFitParams(5, nullptr), s.data(), static_cast<int32_t>(s.size()), kFixedOne, &sink, nullptr);
        cx.NudgeRunEnds();
        EXPECT_EQ(cx.pts[3].y, c.y) << c.label;
        // The moved end also changes from a corner to kFitVertical, while the start of the run
        // keeps its place.
        EXPECT_EQ(cx.pts[3].flag, kFitVertical) << c.label;
        EXPECT_EQ(cx.pts[0].y, 0) << c.label;
    }
}

}  // namespace
}  // namespace iw
