// The centre-line tracers on drawn lines of widths 1 to 9, with and
// without uniform width, a line with a one-pixel hole, the kind that keeps
// wide shapes as areas, short skeleton runs and a disc too wide to thin.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Core/Db/AppShell.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "tests/tools/TraceTestSupport.h"
#include "tools/TraceCentreLine.h"

namespace iw::tracetest {
namespace {

class TraceCentreLineTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    OPtr<List> Trace(const OwnedTraceBitmap& bm, int16_t kind, bool uniform, int16_t lineWidth = 3) {
        options.pathKind = kind;
        options.uniform = uniform ? 1 : 0;
        options.lineWidth = lineWidth;
        options.noise = 5;
        fit = MakeTraceFitRecord(options);
        TraceTarget target;
        target.fit = &fit;
        return Trace1BitCentreLines(bm.bitmap, target);
    }
    TraceOptions options;
    TraceFitRecord fit;
};

// A horizontal bar of the thickness from x0 to x1, its middle at row y.
OwnedTraceBitmap Bar(int32_t width, int32_t thickness, int32_t x0 = 10, int32_t x1 = 110, int32_t y = 30) {
    OwnedTraceBitmap bm = MakeTraceBitmap(width, 60, 1);
    for (int32_t r = y - thickness / 2; r < y - thickness / 2 + thickness; ++r)
        for (int32_t x = x0; x < x1; ++x)
            SetTraceInk(bm.bitmap, x, r, true);
    return bm;
}

Fixed StrokeWidth(Path* p) {
    auto* line = ObjectCast<BasicLine>(p->GetAttr(PropKey(Key::kStroke)));
    return line ? line->GetWidth() : -1;
}

TEST_F(TraceCentreLineTest, ALongLineGivesOneOpenPathAlongItsMiddle) {
    for (int32_t thickness : {1, 3, 5, 7, 9}) {
        OPtr<List> paths = Trace(Bar(130, thickness), kTraceCentreLines, true);
        ASSERT_EQ(paths->Count(), 1) << thickness;
        Path* p = PathAt(paths.get(), 0);
        EXPECT_FALSE(p->IsClosed()) << thickness;
        EXPECT_EQ(StrokeWidth(p), kFixedOne) << thickness;
        // Away from the bar's ends (where a thinned bar bends into its
        // corners) every fitted point lies on the middle row (pixel units:
        // row y's centre at y - 0.5), and the path spans most of the bar.
        double minX = 1e9, maxX = -1e9;
        for (const auto& [x, y] : Flatten(p)) {
            if (x > 10 + 1.5 + thickness && x < 110 + 1.5 - thickness) {
                EXPECT_NEAR(y, 30 - 0.5, 1.0) << thickness << " at " << x;
            }
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
        EXPECT_GT(maxX - minX, 80) << thickness;
    }
}

TEST_F(TraceCentreLineTest, WithoutUniformWidthThickerLinesGetWiderStrokes) {
    Fixed last = 0;
    for (int32_t thickness : {3, 7, 11}) {
        OPtr<List> paths = Trace(Bar(130, thickness), kTraceCentreLines, false);
        ASSERT_EQ(paths->Count(), 1) << thickness;
        const Fixed w = StrokeWidth(PathAt(paths.get(), 0));
        EXPECT_GE(w, kFixedOne) << thickness;
        EXPECT_GT(w, last) << thickness;
        last = w;
    }
}

// A line that steps from thin to thick: without uniform width the run is
// cut where the width changes, and the thick part's stroke is the wider.
TEST_F(TraceCentreLineTest, WithoutUniformWidthALineIsCutWhereItsWidthChanges) {
    OwnedTraceBitmap bm = MakeTraceBitmap(150, 60, 1);
    for (int32_t x = 10; x < 140; ++x) {
        const int32_t thickness = x < 75 ? 3 : 15;
        for (int32_t r = 30 - thickness / 2; r < 30 - thickness / 2 + thickness; ++r)
            SetTraceInk(bm.bitmap, x, r, true);
    }
    OPtr<List> paths = Trace(bm, kTraceCentreLines, false);
    ASSERT_GE(paths->Count(), 2);
    // The widest stroke over the thin part and over the thick part, by
    // where each path's points lie on average.
    Fixed thin = 0, thick = 0;
    for (int32_t i = 0; i < paths->Count(); ++i) {
        Path* p = PathAt(paths.get(), i);
        double sum = 0;
        int n = 0;
        for (const auto& [x, y] : Flatten(p)) {
            sum += x;
            ++n;
        }
        ASSERT_GT(n, 0);
        const double middle = sum / n;
        if (middle < 60)
            thin = std::max(thin, StrokeWidth(p));
        else if (middle > 90)
            thick = std::max(thick, StrokeWidth(p));
    }
    EXPECT_GE(thin, kFixedOne);
    EXPECT_GT(thick, thin) << "the thick part has a stroke of its own";
}

TEST_F(TraceCentreLineTest, AOnePixelHoleIsFilledBeforeThinning) {
    OwnedTraceBitmap bm = Bar(130, 5);
    SetTraceInk(bm.bitmap, 60, 30, false);
    OPtr<List> paths = Trace(bm, kTraceCentreLines, true);
    ASSERT_EQ(paths->Count(), 1);
    EXPECT_FALSE(PathAt(paths.get(), 0)->IsClosed());
}

TEST_F(TraceCentreLineTest, KindTwoKeepsWideShapesAsAreas) {
    // A thin line and a 30-pixel square: the line a centre line, the
    // square a filled area about its own size.
    OwnedTraceBitmap bm = Bar(160, 1, 10, 60, 10);
    for (int32_t y = 20; y < 50; ++y)
        for (int32_t x = 100; x < 130; ++x)
            SetTraceInk(bm.bitmap, x, y, true);
    OPtr<List> paths = Trace(bm, kTraceCentreAndOutlines, true, 3);
    int lines = 0, areas = 0;
    for (int32_t i = 0; i < paths->Count(); ++i) {
        Path* p = PathAt(paths.get(), i);
        if (p->GetAttr(PropKey(Key::kFill))) {
            ++areas;
            const double a = GeosArea(Flatten(p));
            EXPECT_NEAR(a, 900, 120);
        } else {
            ++lines;
        }
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(areas, 1);
}

TEST_F(TraceCentreLineTest, ShortRunsVanishAndATooWideDiscWarns) {
    // A 6-pixel line: its skeleton run has 7 points or fewer.
    OPtr<List> shortLine = Trace(Bar(40, 1, 10, 16), kTraceCentreLines, true);
    EXPECT_EQ(shortLine->Count(), 0);
    // A solid disc 200 pixels across needs more than 60 peel passes.
    OwnedTraceBitmap disc = MakeTraceBitmap(220, 220, 1);
    for (int32_t y = 0; y < 220; ++y)
        for (int32_t x = 0; x < 220; ++x)
            if (std::hypot(x + 0.5 - 110, y + 0.5 - 110) <= 100)
                SetTraceInk(disc.bitmap, x, y, true);
    const int32_t before = WarningCount(kWarnCentreLineThin);
    OPtr<List> none = Trace(disc, kTraceCentreLines, true);
    EXPECT_EQ(none->Count(), 0);
    EXPECT_EQ(WarningCount(kWarnCentreLineThin), before + 1);
}

TEST_F(TraceCentreLineTest, RemovablePixelsFollowTheNeighbourRules) {
    struct Case {
        const char* name;
        bool n[8];  // E SE S SW W NW N NE
        bool removable;
    };
    const Case cases[] = {
        {"edge of a block", {1, 1, 1, 1, 1, 0, 0, 0}, true},
        {"middle of a line", {1, 0, 0, 0, 1, 0, 0, 0}, false},
        {"line end", {1, 0, 0, 0, 0, 0, 0, 0}, false},
        {"inside", {1, 1, 1, 1, 1, 1, 1, 1}, false},
        {"corner W and N", {0, 0, 0, 1, 1, 0, 1, 1}, true},
        {"corner E and N", {1, 1, 0, 0, 0, 1, 1, 0}, true},
        {"bridge", {0, 0, 1, 0, 0, 0, 1, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRemovablePixel(c.n), c.removable) << c.name;
}

}  // namespace
}  // namespace iw::tracetest
