// The hand and zoom tools and the guide drag tool on a view drawn into
// memory: points are fed as a window feeds them, each pointer pixel read
// through the view's present mapping, and where the document lands is read
// back through that mapping.

#include <cmath>

#include "Core/Props/Prefs.h"
#include "ToolTestSupport.h"
#include "tools/DragGuideTool.h"
#include "tools/GuideTools.h"
#include "tools/HandTool.h"
#include "tools/MagnifyTool.h"

namespace iw::tooltest {
namespace {

class NavigationToolsMemory : public ToolTest {
protected:
    // The document point under a pixel (x right, y up from the bottom-left)
    // and the pixel of a document point, through the view's mapping now.
    FixedPoint DocAt(double px, double py) const {
        const FixedPoint o = link->GetOrigin();
        const double z = D(view->GetZoom());
        return FixedPoint{o.x + DoubleToFixed(px / z), o.y + DoubleToFixed(py / z)};
    }
    std::pair<double, double> PixelOf(FixedPoint p) const {
        const FixedPoint o = link->GetOrigin();
        const double z = D(view->GetZoom());
        return {D(p.x - o.x) * z, D(p.y - o.y) * z};
    }
};

TEST_F(NavigationToolsMemory, TheHandDragsTheDocumentWithThePointerAtEveryZoom) {
    Tool* hand = GetToolOfClass(classid::kHandTool);
    ASSERT_NE(dynamic_cast<HandTool*>(hand), nullptr) << "the hand replaces its stand-in";
    uint32_t seed = 0x4A4D17u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const double zoom : {0.5, 1.0, 2.0, 8.0}) {
        SCOPED_TRACE(zoom);
        link->SetOrigin(FixedPoint{F(10), F(20)}, F(zoom));
        for (int run = 0; run < 6; ++run) {
            const double sx = 20 + next() % 160, sy = 20 + next() % 110;
            const FixedPoint grabbed = DocAt(sx, sy);
            view->SetTool(hand, false, true);
            view->MouseDown(grabbed.x, grabbed.y, 1, 0);
            double px = sx, py = sy;
            for (int step = 0; step < 5; ++step) {
                px += int(next() % 41) - 20;
                py += int(next() % 41) - 20;
                const FixedPoint under = DocAt(px, py);
                view->MouseMoved(under.x, under.y);
                const auto [gx, gy] = PixelOf(grabbed);
                // Within one device pixel: the points are snapped to them.
                EXPECT_NEAR(gx, px, 1.0) << "step " << step;
                EXPECT_NEAR(gy, py, 1.0) << "step " << step;
            }
            const FixedPoint last = DocAt(px, py);
            view->MouseUp(last.x, last.y, true);
        }
    }
}

TEST_F(NavigationToolsMemory, TheZoomCursorSaysWhetherAClickCanZoom) {
    auto* zoom = dynamic_cast<MagnifyTool*>(GetToolOfClass(classid::kMagnifyTool));
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(zoom->MagnifyCursor(), nullptr);
    const Fixed first = GrafView::ZoomTableValue(GrafView::ZoomFirstIndex());
    const Fixed last = GrafView::ZoomTableValue(GrafView::ZoomLastIndex());
    const struct {
        Fixed at;
        bool alt;
        MCursor* expected;
    } rows[] = {
        {kFixedOne, false, zoom->MagnifyCursor()},   {kFixedOne, true, zoom->DemagnifyCursor()},
        {last, false, zoom->NoMagnifyCursor()},      {last, true, zoom->DemagnifyCursor()},
        {first, true, zoom->NoMagnifyCursor()},      {first, false, zoom->MagnifyCursor()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(D(row.at));
        SCOPED_TRACE(row.alt);
        link->SetOrigin(FixedPoint{0, 0}, row.at);
        EXPECT_EQ(zoom->ChooseCursor(view.get(), row.alt ? kToolModZoomOut : 0), row.expected);
    }
    // A click through the view at the largest magnification changes neither
    // the zoom nor the place.
    link->SetOrigin(FixedPoint{F(5), F(7)}, last);
    ViewDrag(zoom, {FixedPoint{F(6), F(8)}, FixedPoint{F(6), F(8)}});
    EXPECT_EQ(view->GetZoom(), last);
    EXPECT_EQ(link->GetOrigin().x, F(5));
    EXPECT_EQ(link->GetOrigin().y, F(7));
    // Five device pixels is still a click, six a drag, at any zoom.
    for (const double z : {1.0, 4.0}) {
        for (const int pixels : {5, 6}) {
            SCOPED_TRACE(pixels);
            link->SetOrigin(FixedPoint{0, 0}, F(z));
            const Fixed d = F(pixels / z);
            ViewDrag(zoom, {FixedPoint{F(50), F(50)}, FixedPoint{F(50) + d, F(50) + d}});
            if (pixels == 5)
                EXPECT_EQ(view->GetZoom(), F(2 * z)) << "a click: one step";
            else
                EXPECT_EQ(view->GetZoom(), std::min(last, link->ZoomForRect(FixedRect{F(50), F(50), F(50) + d,
                                                                                     F(50) + d})))
                    << "a drag: the rectangle";
        }
    }
}

TEST_F(NavigationToolsMemory, AltCopiesAGuideOnlyWhileQuickCopyIsOn) {
    DragNewGuideTool* tool = GetDragNewGuideTool();
    ASSERT_EQ(GetToolOfClass(classid::kDragNewGuideTool), tool);
    const struct {
        const char* pref;
        uint16_t keys;
        bool copies;
    } rows[] = {{"Yes", kModAlt, true}, {"No", kModAlt, false}, {"Yes", 0, false}, {"Yes", kModShift, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pref);
        SCOPED_TRACE(row.keys);
        SetPrefByName("EnableQuickCopy", row.pref);
        app->keyWord = row.keys;
        EXPECT_EQ(tool->WouldCopy(), row.copies);
        tool->TrackMove(F(10), F(10), doc.get());
        EXPECT_EQ(tool->GetDefaultCursor() == tool->QuickCopyCursor(), row.copies) << "the quick-copy cursor shows it";
        EXPECT_NE(tool->GetDefaultCursor(), nullptr);
        app->keyWord = 0;
    }
    SetPrefByName("EnableQuickCopy", "Yes");
}

TEST_F(NavigationToolsMemory, GuideDragsScrollOnlyWithGuidesAutoscrollAndAfterEnteringTheView) {
    link->SetOrigin(FixedPoint{0, 0}, kFixedOne);  // the view shows 0..200 x 0..150
    const struct {
        const char* pref;
        bool entered;
        int16_t mode;
    } rows[] = {{"No", false, 0}, {"No", true, 0}, {"Yes", false, 0}, {"Yes", true, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pref);
        SCOPED_TRACE(row.entered);
        SetPrefByName("GuidesAutoscroll", row.pref);
        GuideTool* tool = GetHorzGuideTool();
        // Pressed in the ruler above the view; moved into it, or along the
        // ruler outside it.
        tool->TrackBegin(F(100), F(170), doc.get(), 1, view.get());
        EXPECT_EQ(tool->AutoScrollMode(), 0) << "not before the pointer entered the view";
        tool->TrackMove(F(100), row.entered ? F(100) : F(160), doc.get());
        tool->TrackMove(F(100), F(190), doc.get());
        EXPECT_EQ(tool->HasEntered(), row.entered);
        EXPECT_EQ(tool->AutoScrollMode(), row.mode);
        EXPECT_EQ(GetDragNewGuideTool()->AutoScrollMode(), std::string(row.pref) == "Yes" ? 1 : 0);
        EXPECT_EQ(GetDragGuideTool()->AutoScrollMode(), std::string(row.pref) == "Yes" ? 1 : 0);
    }
    SetPrefByName("GuidesAutoscroll", "No");
}

}  // namespace
}  // namespace iw::tooltest
