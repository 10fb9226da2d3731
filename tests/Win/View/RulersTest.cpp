// Rulers: the tick layout of every unit against the unit's size in points
// times the zoom, the strip drawn into a window (tick lengths read back
// from the pixels), labels without signs, and inverted marks.
#include "tests/support/FrameworkSupport.h"

#include "tests/support/WindowPixels.h"

#include "Core/Object/UnitHandler.h"
#include "Core/Render/Canvas.h"
#include "Win/View/Rulers.h"

namespace fwtest {
namespace rulerstest {

using iw::Fixed;
using iw::kFixedOne;

constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

struct LayoutCase {
    const char* label;
    int16_t unit;
    Fixed zoom;
    int32_t steps;          // 7-pixel steps in one unit
    int16_t shift;
    int16_t subdivisions;
    int32_t labelStep;
    Fixed spacing;          // at the reduced scale
    std::vector<int> lengths;  // whole pixels, tick 0 first
};

class RulerLayout : public ::testing::Test {
protected:
    void SetUp() override { iw::Runtime::Get().Reset(); }
    void TearDown() override { iw::Runtime::Get().Reset(); }
};

TEST_F(RulerLayout, TicksFollowTheUnitTable) {
    const LayoutCase cases[] = {
        {"inches at 1.0", iw::kUnitInches, kFixedOne, 10, 0, 8, 1, F(72), {18, 2, 4, 2, 6, 2, 4, 2}},
        {"points at 1.0", iw::kUnitPoints, kFixedOne, 0, 0, 4, 32, F(32), {18, 6, 6, 6}},
        {"millimetres at 1.0", iw::kUnitMillimetres, kFixedOne, 0, 0, 5, 10, 185771 * 10, {18, 6, 6, 6, 6}},
        {"centimetres at 1.0", iw::kUnitCentimetres, kFixedOne, 4, 0, 5, 1, 1857710, {18, 6, 6, 6, 6}},
        {"decimal inches at 1.0", iw::kUnitDecimalInches, kFixedOne, 10, 0, 10, 1, F(72),
         {18, 4, 6, 4, 6, 4, 6, 4, 6, 4}},
        {"picas at 1.0", iw::kUnitPicas, kFixedOne, 1, 0, 3, 3, F(36), {18, 6, 6}},
        {"inches at 64.0", iw::kUnitInches, 64 * kFixedOne, 658, 5, 32, 1, F(144), {}},
        {"points at 4.0", iw::kUnitPoints, 4 * kFixedOne, 0, 1, 4, 8, F(16), {18, 6, 6, 6}},
    };
    for (const LayoutCase& c : cases) {
        iw::OPtr<iw::RulerCell> cell(iw::NewRulerCell());
        iw::OPtr<iw::UnitHandler> units(iw::NewUnitHandler());
        units->SetUnits(c.unit);
        cell->SetUnits(units.get());
        cell->SetRulerScale(c.zoom);
        cell->Layout(0);
        EXPECT_EQ(cell->GetUnitSteps(), c.steps) << c.label;
        EXPECT_EQ(cell->GetShift(), c.shift) << c.label;
        EXPECT_EQ(cell->GetSubdivisions(), c.subdivisions) << c.label;
        EXPECT_EQ(cell->GetLabelStep(), c.labelStep) << c.label;
        EXPECT_EQ(cell->GetMajorSpacing(), c.spacing) << c.label;
        for (size_t i = 0; i < c.lengths.size(); ++i)
            EXPECT_EQ(cell->GetTickLength(int32_t(i)), c.lengths[i] * kFixedOne) << c.label << " tick " << i;
        for (int32_t i = 0; i < cell->GetSubdivisions(); ++i)
            EXPECT_EQ(cell->GetTickOffset(i), int64_t{cell->GetMajorSpacing()} * i / cell->GetSubdivisions())
                << c.label << " tick " << i;
        // Oracle: a major interval is label-step units of the unit's size in
        // points, times the zoom, in pixels.
        double pixels = iw::FixedToDouble(cell->GetMajorSpacing()) * (1 << cell->GetShift());
        double expected = iw::PointsPerUnit(c.unit) * iw::FixedToDouble(c.zoom) * cell->GetLabelStep();
        EXPECT_NEAR(pixels, expected, expected * 1e-3) << c.label;
    }
}

TEST_F(RulerLayout, EveryZoomAndUnitGivesMajorsAtLeastTwentyPixelsApartOrWholeUnits) {
    // A seeded sweep: every layout keeps its majors at whole label steps of
    // the unit, and crowded units are grouped to 20 pixels or more.
    uint32_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        int16_t unit = static_cast<int16_t>(seed % 8);
        Fixed zoom = static_cast<Fixed>(1 + (seed >> 8) % (256 * kFixedOne));
        iw::OPtr<iw::RulerCell> cell(iw::NewRulerCell());
        iw::OPtr<iw::UnitHandler> units(iw::NewUnitHandler());
        units->SetUnits(unit);
        cell->SetUnits(units.get());
        cell->SetRulerScale(zoom);
        cell->Layout(0);
        double pixels = iw::FixedToDouble(cell->GetMajorSpacing()) * (1 << cell->GetShift());
        double expected = iw::PointsPerUnit(unit) * iw::FixedToDouble(zoom) * cell->GetLabelStep();
        EXPECT_NEAR(pixels, expected, std::max(0.05, expected * 2e-3)) << "unit " << unit << " zoom " << zoom;
        if (cell->GetLabelStep() > 1) {
            EXPECT_GE(pixels, 19.9) << "unit " << unit << " zoom " << zoom;
        }
        EXPECT_LE(iw::FixedToDouble(cell->GetMajorSpacing()), 2.0 * 72.0 * 64.0 + 1);
        EXPECT_GE(cell->GetSubdivisions(), 1);
        EXPECT_LE(cell->GetSubdivisions(), iw::kMaxRulerTicks);
    }
}

class RulerDrawing : public FrameworkTest {
protected:
    // A shown document window whose root view holds a horizontal ruler
    // along its top edge.
    iw::IWRulerView* MakeRuler(iw::MWindow** window) {
        iw::MWindow* w = iw::NewMWindow();
        w->Show();
        plat::setPos(w->GetHWND(), 0, {0, 0, 420, 200}, plat::SWP_NOZORDER);
        iw::FixedRect all;
        w->GetRootView()->GetInterior(&all);
        iw::FixedRect strip{all.x0, all.y1 - 18 * kFixedOne, all.x1, all.y1};
        iw::IWRulerView* ruler = iw::NewIWRulerView(&strip);
        w->GetRootView()->AddSubview(ruler);
        iw::OPtr<iw::UnitHandler> units(iw::NewUnitHandler());
        units->SetUnits(iw::kUnitInches);
        ruler->SetUnits(units.get());
        ruler->SetRulerScale(kFixedOne);
        ruler->SetRulerOrigin(0);
        *window = w;
        return ruler;
    }
    static WindowPixels Snapshot(iw::MWindow* w) { return SnapshotWindow(w->GetHWND()); }
};

TEST_F(RulerDrawing, TickLengthsReadBackFromThePixels) {
    iw::MWindow* w = nullptr;
    iw::IWRulerView* ruler = MakeRuler(&w);
    ruler->Draw(nullptr, 0);
    WindowPixels img = Snapshot(w);
    const uint32_t face = plat::sysColor(plat::COLOR_BTNFACE);
    // Rows 10 .. 17 lie below the labels; the baseline is row 17.
    auto inked = [&](int x) {
        int n = 0;
        for (int y = 10; y <= 17; ++y)
            n += img.pixel(x, y) != face;
        return n;
    };
    EXPECT_EQ(img.pixel(100, 14), face) << "the strip is filled with the button face";
    struct Tick {
        int x;
        int inked;
    } ticks[] = {{72, 8}, {144, 8}, {36, 5}, {108, 5}, {18, 3}, {54, 3}, {9, 1}, {27, 1}, {100, 1}};
    for (const Tick& t : ticks)
        EXPECT_EQ(inked(t.x), t.inked) << "column " << t.x;
    EXPECT_NE(img.pixel(71, 16), img.pixel(72, 16));
    // Nothing is drawn outside the strip.
    for (int x = 0; x < 400; x += 9)
        EXPECT_NE(img.pixel(x, 18), img.pixel(72, 12)) << x;
}

TEST_F(RulerDrawing, LabelsLeftOfZeroCarryNoMinusSign) {
    iw::MWindow* w = nullptr;
    iw::IWRulerView* ruler = MakeRuler(&w);
    ruler->SetZeroPoint(144 * kFixedOne);
    ruler->Draw(nullptr, 0);
    WindowPixels img = Snapshot(w);
    // "1" left of zero (ending before x = 72) and right of it (before 216):
    // the same pixels.
    WindowPixels left = img.copy(40, 0, 31, 10), right = img.copy(184, 0, 31, 10);
    EXPECT_TRUE(left == right);
    // And a label is drawn there at all.
    bool any = false;
    for (int x = 0; x < left.width; ++x)
        for (int y = 0; y < left.height; ++y)
            any |= left.pixel(x, y) != left.pixel(0, 0);
    EXPECT_TRUE(any);
}

// A vertical ruler's labels start at its outer edge and must end inside
// its 18 pixels: the strip is drawn with an update area 60 pixels wide, so
// that ink right of the strip is a label running past the document edge
// (the ticks start on the column just right of the strip, 18).
TEST_F(RulerDrawing, VerticalLabelsOfEveryLengthEndInsideTheStrip) {
    struct Case {
        Fixed origin, scale;
        const char* labels;
    } cases[] = {{F(100), kFixedOne, "3 digits"},
                 {F(1000), kFixedOne, "4 digits"},
                 {F(9000), kFixedOne, "4 and 5 digits"},
                 {F(15000), F(0.125), "5 digits"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels);
        iw::MWindow* w = iw::NewMWindow();
        w->Show();
        plat::setPos(w->GetHWND(), 0, {0, 0, 200, 420}, plat::SWP_NOZORDER);
        iw::FixedRect all;
        w->GetRootView()->GetInterior(&all);
        const iw::FixedRect wide{all.x0, all.y0, all.x0 + 60 * kFixedOne, all.y1};
        const iw::FixedRect strip{all.x0, all.y0, all.x0 + 18 * kFixedOne, all.y1};
        iw::IWRulerView* ruler = iw::NewIWRulerView(&wide);
        w->GetRootView()->AddSubview(ruler);
        iw::OPtr<iw::UnitHandler> units(iw::NewUnitHandler());
        units->SetUnits(iw::kUnitPoints);
        ruler->SetVertical(true);
        ruler->SetUnits(units.get());
        ruler->SetRulerScale(c.scale);
        ruler->SetRulerOrigin(c.origin);
        ASSERT_TRUE(ruler->FocusDraw());
        ruler->GetCell()->Draw(&wide, strip, true, ruler->GetCanvas(), 0, false);
        ruler->Unfocus();
        WindowPixels img = SnapshotWindow(w->GetHWND());
        const uint32_t face = plat::sysColor(plat::COLOR_BTNFACE);
        int labelInk = 0, outside = 0;
        ASSERT_GE(img.width, 60);
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < 6; ++x)
                labelInk += img.pixel(x, y) != face;
            for (int x = 19; x < 60; ++x)
                outside += img.pixel(x, y) != face;
        }
        EXPECT_GT(labelInk, 0) << "labels are drawn";
        EXPECT_EQ(outside, 0) << "no label runs past the strip";
        w->Delete();
    }
}

TEST_F(RulerDrawing, ACursorMarkDrawnTwiceLeavesTheRulerUnchanged) {
    iw::MWindow* w = nullptr;
    iw::IWRulerView* ruler = MakeRuler(&w);
    ruler->Draw(nullptr, 0);
    WindowPixels before = Snapshot(w);
    ruler->DrawCursorMark(100 * kFixedOne);
    WindowPixels marked = Snapshot(w);
    EXPECT_FALSE(marked == before);
    EXPECT_NE(marked.pixel(100, 5), before.pixel(100, 5)) << "the mark crosses the ruler at its position";
    ruler->DrawCursorMark(100 * kFixedOne);
    EXPECT_TRUE(Snapshot(w) == before);
    ruler->DrawRangeMarks({20 * kFixedOne, 0, 60 * kFixedOne, 10 * kFixedOne});
    EXPECT_FALSE(Snapshot(w) == before);
    ruler->DrawRangeMarks({20 * kFixedOne, 0, 60 * kFixedOne, 10 * kFixedOne});
    EXPECT_TRUE(Snapshot(w) == before);
}

}  // namespace rulerstest
}  // namespace fwtest
