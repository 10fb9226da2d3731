// Scroll views: the bars' range and positions after zooming and resizing,
// line, page and thumb scrolling, the layout with and without rulers, zoom
// texts, value stepping, and the window drawn after scroll-bar messages
// against a direct pass at the same origin.
#include "tests/support/FrameworkSupport.h"

#include "tests/support/WindowPixels.h"

#include "Core/Math/FixedMatrix.h"
#include "Core/Render/Canvas.h"
#include "Win/View/DocView.h"
#include "Win/View/IWWindow.h"
#include "Win/View/Rulers.h"
#include "Win/View/ScrollView.h"

namespace fwtest {
namespace scrollviewtest {

using iw::Fixed;
using iw::FixedRect;
using iw::kFixedOne;

// Scales by 65536 into 16.16 and cuts the rest toward zero: F(0.5) is 32768, F(1.006) is 65929 and
// not 65929.2. Arguments must stay below 32768 in size, which is why the largest documents here
// are 30000 points wide.
constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// A document view that paints a grid of coloured squares over its frame.
void PaintCheckerboard(iw::MView* view, const FixedRect*, int32_t) {
    // A view without a canvas, or a canvas without a device context, paints nothing.
    iw::MCanvas* canvas = view->GetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc)
        return;
    FixedRect frame;
    view->GetInterior(&frame);
    iw::FixedMatrix m;
    canvas->GetMatrix(m);
    // Forty cells of 25 points cover 1000 points from the lower left corner. That fills the
    // 1000-point document of the pixel comparison completely; larger documents are painted in that
    // corner alone.
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 40; ++y) {
            FixedRect cell{frame.x0 + x * 25 * kFixedOne, frame.y0 + y * 25 * kFixedOne, frame.x0 + (x + 1) * 25 * kFixedOne,
                           frame.y0 + (y + 1) * 25 * kFixedOne};
            iw::FixedPoint a = iw::MtxTransformPoint(m, cell.x0, cell.y0), b = iw::MtxTransformPoint(m, cell.x1, cell.y1);
            // The matrix may turn the y axis over, so the corners are sorted before the rectangle
            // is built. Neighbouring cells transform the same edge and drop the same fraction, so
            // an edge at 25.5 becomes 25 for both and no gap opens between them.
            plat::Rect r{std::min(a.x, b.x) >> 16, std::min(a.y, b.y) >> 16, std::max(a.x, b.x) >> 16, std::max(a.y, b.y) >> 16};
            // Red tells the column and green the row, both at most 39 x 6 = 234 and so within a
            // byte. A picture shifted by whole cells therefore still differs from the right one,
            // which a plain two-colour board would not show.
            dc->fillRect(r, plat::Brush::solid(plat::rgb(uint8_t(x * 6), uint8_t(y * 6), uint8_t((x + y) % 2 ? 200 : 40))));
        }
}

class ScrollViews : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        app->SetNeedsIdle(true);
    }
    // A document window aide of the size with a document view of the
    // document's rectangle.
    iw::IWWindowAide* MakeWindow(int width, int height, const FixedRect& document) {
        iw::IWWindowAide* aide = iw::NewIWWindowAide(0);
        aide->Show();
        plat::setPos(aide->GetHWND(), 0, {0, 0, width, height}, plat::SWP_NOZORDER);
        iw::MView* doc = iw::NewMView(&document);
        // The origin is the document's own lower left corner, so a document that starts at -36 is
        // also drawn from -36 and shares its coordinates with the clip view's interior.
        doc->SetOrigin(document.x0, document.y0);
        doc->SetDrawCallbackForTesting(PaintCheckerboard);
        aide->GetScrollView()->SetDocumentView(doc);
        return aide;
    }
    static iw::MView* Clip(iw::IWWindowAide* aide) { return aide->GetScrollView()->GetClipView(); }
    // The clip view's interior is the visible part of the document in document coordinates, so its
    // size shrinks as the zoom grows and its corners tell where the view stands.
    static FixedRect Interior(iw::IWWindowAide* aide) {
        FixedRect i;
        Clip(aide)->GetInterior(&i);
        return i;
    }
    static int32_t Pos(iw::IWWindowAide* aide, bool vertical) {
        return aide->GetScrollView()->GetBarPosition(vertical);
    }
    // ShowCentred changes the clip view directly, past the scroll view. Without this step the bars
    // would still hold their old positions and Pos would answer those.
    static void Sync(iw::IWWindowAide* aide) {
        iw::ScrollView* s = aide->GetScrollView();
        s->SyncScrollBars(s->GetClip());
    }
    // Centres the document in the clip view at the zoom.
    static void ShowCentred(iw::IWWindowAide* aide, Fixed zoom) {
        iw::MView* clip = Clip(aide);
        // The scale must be set before the interior is read, because the number of points that fit
        // depends on it. For a view 600 pixels wide over a document from 0 to 200, the origin
        // becomes 100 - 300 = -200 at zoom 1, but 100 - 150 = -50 at zoom 2.
        clip->SetScale(zoom, zoom);
        FixedRect i, d;
        clip->GetInterior(&i);
        aide->GetScrollView()->GetDocumentView()->GetFrame(&d);
        clip->SetOrigin((d.x0 + d.x1) / 2 - (i.x1 - i.x0) / 2, (d.y0 + d.y1) / 2 - (i.y1 - i.y0) / 2);
        Sync(aide);
    }
};

TEST_F(ScrollViews, BarsSpan8192AndADocumentThatFitsSitsInTheMiddle) {
    iw::IWWindowAide* aide = MakeWindow(600, 500, {0, 0, F(200), F(150)});
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_POS;
    ASSERT_TRUE(plat::scrollInfo(aide->GetHWND(), plat::SB_HORZ, info));
    EXPECT_EQ(info.min, 0);
    EXPECT_EQ(info.max, 8192);
    ASSERT_TRUE(plat::scrollInfo(aide->GetHWND(), plat::SB_VERT, info));
    EXPECT_EQ(info.max, 8192);
    // The document is smaller than the view at all three zooms: even at 2 the 600 x 500 window
    // shows nearly 300 x 250 points. Half of 8192 is 4096 whatever the zoom.
    for (Fixed zoom : {kFixedOne, F(0.5), F(2)}) {
        ShowCentred(aide, zoom);
        EXPECT_NEAR(Pos(aide, false), 4096, 1) << zoom;
        EXPECT_NEAR(Pos(aide, true), 4096, 1) << zoom;
    }
}

TEST_F(ScrollViews, LineScrollingStopsAtTheEndsAndAlwaysMovesOneUnit) {
    iw::IWWindowAide* aide = MakeWindow(400, 300, {F(-15000), F(-15000), F(15000), F(15000)});
    iw::ScrollView* s = aide->GetScrollView();
    ShowCentred(aide, 64 * kFixedOne);
    // Read as a 16.16 fraction, 64 is 8 of the 8192 bar units, and an eighth of that is one unit.
    // Here about 6 of 30012 points are visible, roughly 13, so a line would round to no movement
    // unless the step is raised to one unit.
    ASSERT_LT(s->GetVisibleFraction(false), 64) << "a line is less than one bar unit";
    const int32_t start = Pos(aide, false);
    // The arguments are the direction (true for vertical), the scroll code and the thumb position.
    // Codes follow the Windows order: 0 and 1 a line back and on, 2 and 3 a page back and on, 4
    // the end of a thumb drag, 5 the drag itself. The position matters for 4 and 5.
    s->HandleScrollBar(false, 1, 0);
    EXPECT_EQ(Pos(aide, false), start + 1);
    s->HandleScrollBar(false, 0, 0);
    EXPECT_EQ(Pos(aide, false), start);

    // The ends.
    s->HandleScrollBar(false, 4, 0);
    ASSERT_EQ(Pos(aide, false), 0);
    s->HandleScrollBar(false, 0, 0);
    EXPECT_EQ(Pos(aide, false), 0);
    s->HandleScrollBar(false, 2, 0);
    EXPECT_EQ(Pos(aide, false), 0);
    s->HandleScrollBar(false, 4, 8192);
    ASSERT_EQ(Pos(aide, false), 8192);
    s->HandleScrollBar(false, 1, 0);
    EXPECT_EQ(Pos(aide, false), 8192);
    s->HandleScrollBar(false, 3, 0);
    EXPECT_EQ(Pos(aide, false), 8192);
}

TEST_F(ScrollViews, ALineIsAnEighthOfTheViewAndAPageSevenEighths) {
    iw::IWWindowAide* aide = MakeWindow(400, 300, {0, 0, F(2000), F(2000)});
    iw::ScrollView* s = aide->GetScrollView();
    ShowCentred(aide, kFixedOne);
    // The bar moves by an eighth (seven eighths) of the visible fraction of
    // the extent, which moves the document by that part of the scroll
    // distance: visible / 8 x (extent - visible) / extent.
    FixedRect before = Interior(aide);
    s->HandleScrollBar(true, 1, 0);
    FixedRect after = Interior(aide);
    // The extent is the document plus one view on either side. With 300 points visible it is 2600,
    // and a line moves 300 / 8 x 2300 / 2600, about 33 points. One bar unit is then 2300 / 8192,
    // about 0.28 points, so the tolerance of 0.5 allows less than two units of rounding.
    double visible = iw::FixedToDouble(before.y1 - before.y0), extent = 2000 + 2 * visible;
    // The y axis points up, so scrolling down lowers y0 and the difference is taken as before
    // minus after; the horizontal check below takes it the other way round.
    EXPECT_NEAR(iw::FixedToDouble(before.y0 - after.y0), visible / 8 * (extent - visible) / extent, 0.5)
        << "line down shows what lies below";
    before = after;
    s->HandleScrollBar(false, 3, 0);
    after = Interior(aide);
    double width = iw::FixedToDouble(before.x1 - before.x0), extentW = 2000 + 2 * width;
    EXPECT_NEAR(iw::FixedToDouble(after.x0 - before.x0), width * 7 / 8 * (extentW - width) / extentW, 0.5);
    Fixed dx = 0, dy = 0;
    s->GetLineSteps(&dx, &dy);
    EXPECT_NEAR(iw::FixedToDouble(dy), visible / 8 * (extent - visible) / extent, 0.5);
}

TEST_F(ScrollViews, WithoutLiveScrollingTheDocumentFollowsAtTheEndOfTheDrag) {
    iw::IWWindowAide* aide = MakeWindow(400, 300, {0, 0, F(2000), F(2000)});
    iw::ScrollView* s = aide->GetScrollView();
    ShowCentred(aide, kFixedOne);
    s->SetLiveScrolling(false);
    const FixedRect start = Interior(aide);
    const int32_t pos = Pos(aide, false);
    s->HandleScrollBar(false, 5, 1000);
    EXPECT_EQ(Pos(aide, false), 1000) << "the thumb moves";
    EXPECT_EQ(Interior(aide).x0, start.x0) << "the document does not";
    s->HandleScrollBar(false, 4, 1000);
    EXPECT_LT(Interior(aide).x0, start.x0);
    // Back where it started: the end of the drag still scrolls.
    const FixedRect moved = Interior(aide);
    // The drag leaves the bar at its first position while the document still stands at the place
    // for 1000. The end of the drag then finds the bar already where it should be and must scroll
    // all the same, so an unchanged bar position is no reason to skip code 4.
    s->HandleScrollBar(false, 5, pos);
    EXPECT_EQ(Interior(aide).x0, moved.x0);
    s->HandleScrollBar(false, 4, pos);
    EXPECT_NEAR(Interior(aide).x0, start.x0, kFixedOne);

    // Live: a thumb message that leaves the bar where it is does nothing;
    // one that moves it scrolls at once.
    s->SetLiveScrolling(true);
    const FixedRect here = Interior(aide);
    s->HandleScrollBar(false, 5, Pos(aide, false));
    // The comparison is exact: working the origin out again from the rounded bar position could
    // shift the document by part of a bar unit.
    EXPECT_EQ(Interior(aide).x0, here.x0);
    s->HandleScrollBar(false, 5, 2000);
    EXPECT_LT(Interior(aide).x0, here.x0);
}

TEST_F(ScrollViews, VerticalPositionZeroShowsTheTop) {
    iw::IWWindowAide* aide = MakeWindow(400, 300, {0, 0, F(2000), F(2000)});
    iw::ScrollView* s = aide->GetScrollView();
    ShowCentred(aide, kFixedOne);
    s->HandleScrollBar(true, 4, 0);
    FixedRect i = Interior(aide), d;
    s->GetDocumentView()->GetFrame(&d);
    // At position 0 the view lies wholly above the document, its bottom on the document's top
    // edge. With 300 points visible the interior runs from 2000 to 2300, and at 8192 from -300 to
    // 0.
    EXPECT_NEAR(i.y1, d.y1 + (i.y1 - i.y0), kFixedOne) << "the top of the extent";
    s->HandleScrollBar(true, 4, 8192);
    i = Interior(aide);
    EXPECT_NEAR(i.y0, d.y0 - (i.y1 - i.y0), kFixedOne) << "8192 shows the bottom";
}

// A pasteboard-sized document seen through the program's clip view at the
// smallest zooms, where the extent (the document plus one window on each
// side) is wider than the 16.16 range: the bars still stand in the middle,
// a line up shows what lies above, a line right what lies to the right, and
// the bars' ends show the pasteboard's edges with the interior intact.
TEST_F(ScrollViews, AtTheSmallestZoomsTheBarsScrollThePasteboardTheRightWay) {
    // This comes before the first MakeWindow, because the windows made below are to get the
    // program's clip view.
    iw::InstallDocumentViews();
    const FixedRect pasteboard{F(-36), F(-36), F(16128), F(16128)};
    struct Case {
        // At 1/16 a width of 960 pixels shows about 15360 points, an extent of 16164 + 2 x 15360 =
        // 46884, and 1400 pixels give about 60964. Both pass 32767. At 1/8 the extent is about
        // 31524 and just fits, and zoom 1 is the ordinary case.
        int width, height;
        Fixed zoom;
    } cases[] = {{960, 680, kFixedOne / 16}, {1400, 900, kFixedOne / 16}, {960, 680, kFixedOne / 8}, {960, 680, kFixedOne}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << iw::FixedToDouble(c.zoom));
        iw::IWWindowAide* aide = MakeWindow(c.width, c.height, pasteboard);
        iw::ScrollView* s = aide->GetScrollView();
        ShowCentred(aide, c.zoom);
        // One pixel, 16 points at 1/16, is several bar units there.
        const Fixed pixel = iw::FixedDiv(kFixedOne, c.zoom);
        // At 960 pixels and 1/16 a bar unit is about 31524 / 8192 = 3.8 points, so a pixel of 16
        // points is some four units and the tolerance of 8 is about two pixels.
        EXPECT_NEAR(Pos(aide, false), 4096, 8);
        EXPECT_NEAR(Pos(aide, true), 4096, 8);

        const FixedRect centred = Interior(aide);
        s->HandleScrollBar(true, 0, 0);
        EXPECT_GT(Interior(aide).y0, centred.y0) << "line up shows what lies above";
        EXPECT_LT(Pos(aide, true), 4096);
        s->HandleScrollBar(false, 1, 0);
        EXPECT_GT(Interior(aide).x0, centred.x0) << "line right shows what lies to the right";
        EXPECT_GT(Pos(aide, false), 4096);

        s->HandleScrollBar(true, 4, 0);
        FixedRect i = Interior(aide);
        EXPECT_GT(i.y1, i.y0);
        EXPECT_GT(i.y1, pasteboard.y1) << "the top shows the pasteboard's top edge";
        EXPECT_LE(i.y0, pasteboard.y1 + pixel);
        s->HandleScrollBar(false, 4, 8192);
        i = Interior(aide);
        // A view 22400 points wide placed at the right edge, 16128, would end at 38528, beyond
        // 16.16, and x1 would wrap below x0. The origin has to stop earlier there, so the checks
        // ask for the edge to be in view and not for an exact place.
        EXPECT_GT(i.x1, i.x0);
        EXPECT_GT(i.x1, pasteboard.x1) << "the right end shows the pasteboard's right edge";
        EXPECT_LE(i.x0, pasteboard.x1 + pixel);
        s->HandleScrollBar(false, 4, 0);
        i = Interior(aide);
        EXPECT_LT(i.x0, pasteboard.x0) << "the left end shows the pasteboard's left edge";
        EXPECT_GE(i.x1, pasteboard.x0 - pixel);
        aide->Delete();
    }
}

TEST_F(ScrollViews, ResizingKeepsTheTopLeftDocumentPoint) {
    for (bool rulers : {false, true}) {
        iw::IWWindowAide* aide = MakeWindow(500, 400, {0, 0, F(2000), F(2000)});
        ShowCentred(aide, F(1.5));
        if (rulers) {
            FixedRect before = Interior(aide);
            aide->GetScrollView()->ShowRulers(true);
            FixedRect after = Interior(aide);
            EXPECT_EQ(after.x0, before.x0);
            // The point kept is the top left, x0 and y1, while the view's origin is x0 and y0.
            // When the height changes the origin's y must therefore move.
            EXPECT_EQ(after.y1, before.y1);
            FixedRect frame, clip;
            aide->GetScrollView()->GetHorizontalRuler()->GetFrame(&frame);
            Clip(aide)->GetFrame(&clip);
            EXPECT_EQ(frame.y1 - frame.y0, 18 * kFixedOne);
            EXPECT_EQ(clip.x0, 18 * kFixedOne) << "the rulers take 18 pixels at the left";
            EXPECT_EQ(frame.y0, clip.y1) << "and at the top";
        }
        const FixedRect before = Interior(aide);
        // Wider but lower, so both directions change in one step. The 140 pixels lost are 93.33
        // points at zoom 1.5, which 16.16 cannot hold exactly; hence the tolerance of 2 on y1,
        // while x0 must match exactly.
        plat::setPos(aide->GetHWND(), 0, {0, 0, 700, 260}, plat::SWP_NOZORDER | plat::SWP_NOMOVE);
        const FixedRect after = Interior(aide);
        EXPECT_EQ(after.x0, before.x0) << "rulers " << rulers;
        EXPECT_NEAR(after.y1, before.y1, 2) << "rulers " << rulers;
        EXPECT_NE(after.x1, before.x1);
        aide->Delete();
    }
}

TEST_F(ScrollViews, ZoomTexts) {
    struct Case {
        Fixed zoom;
        const char* text;
    } cases[] = {{kFixedOne, "100%"},        {F(0.5), "50%"},        {64 * kFixedOne, "6400%"},
                 {F(64.5), "64.5x"},         {128 * kFixedOne, "128x"}, {1024 * kFixedOne, "1024x"},
                 {F(0.125), "13%"},          {F(64.25), "64.25x"},   {F(1.006), "101%"}, {F(1.004), "100%"}};
    // Up to and including 64 the text is a rounded percentage, 12.5 becoming 13 and 100.4 becoming
    // 100. Above 64 it is a factor with an x, without trailing zeros.
    for (const Case& c : cases)
        EXPECT_EQ(iw::FormatZoomText(c.zoom), c.text) << c.zoom;
    EXPECT_EQ(iw::MagnificationItemOfZoom(F(0.5)), 3);
    EXPECT_EQ(iw::MagnificationItemOfZoom(kFixedOne), 4);
    EXPECT_EQ(iw::MagnificationItemOfZoom(4 * kFixedOne), 6);
    // A zoom without a menu item gives 0xffff.
    EXPECT_EQ(iw::MagnificationItemOfZoom(8 * kFixedOne), 0xffff);
}

TEST_F(ScrollViews, ValueSteppingByUnitAndClamping) {
    struct Case {
        int16_t unit, code;
        // The unit sets the step sizes: a line is 1 for unit 1 and 4.5 for unit 2, a page is 12
        // for unit 1, 36 for unit 2 and 10 for unit 0. Unit 3 expects 47185, about 0.72 with the
        // fraction cut off.
        Fixed value, expected;
    } cases[] = {
        {1, 0, F(10), F(9)},   {1, 3, F(10), F(22)},    {2, 1, F(10), F(14.5)}, {2, 2, F(40), F(4)},
        {3, 1, 0, 47185},      {0, 3, F(10), F(20)},    {0, 2, F(5), 0},        {0, 3, F(95), F(100)},
        {0, 4, F(3), F(42)},   {0, 7, F(3), F(3)},
    };
    // The last three arguments are the thumb position, a whole number that code 4 turns into
    // F(42), and the limits. A page back from 5 would give -5 and stops at 0, a page on from 95
    // stops at 100, and code 7 leaves the value alone.
    for (const Case& c : cases)
        EXPECT_EQ(iw::StepValueByScrollCode(c.value, c.unit, c.code, 42, 0, F(100)), c.expected)
            << "unit " << c.unit << " code " << c.code;
}

TEST_F(ScrollViews, AfterScrollBarMessagesTheWindowEqualsADirectPass) {
    const FixedRect document{0, 0, F(1000), F(1000)};
    iw::IWWindowAide* scrolled = MakeWindow(320, 240, document);
    ShowCentred(scrolled, kFixedOne);
    plat::WindowId h = scrolled->GetHWND();
    for (int i = 0; i < 3; ++i)
        Deliver(h, plat::Ev::VScroll, plat::SB_LINEDOWN, plat::SB_LINEDOWN, 0);
    Deliver(h, plat::Ev::HScroll, plat::SB_PAGEDOWN, plat::SB_PAGEDOWN, 0);
    // The message carries the code in the low word and the thumb position in the high word. The
    // position is absolute, so it replaces the place the page step reached, though that step has
    // already scrolled the window.
    Deliver(h, plat::Ev::HScroll, plat::SB_THUMBPOSITION, plat::SB_THUMBPOSITION | (3000u << 16), 0);
    scrolled->DrawAll();
    WindowPixels a = SnapshotWindow(h);

    iw::IWWindowAide* direct = MakeWindow(320, 240, document);
    Clip(direct)->SetScale(kFixedOne, kFixedOne);
    FixedRect target = Interior(scrolled);
    // The origin is copied from the scrolled window instead of being worked out again, so a
    // rounding difference cannot pass for a drawing difference.
    Clip(direct)->SetOrigin(target.x0, target.y0);
    direct->DrawAll();
    WindowPixels b = SnapshotWindow(direct->GetHWND());
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    EXPECT_TRUE(a == b);
    EXPECT_NE(Interior(scrolled).y0, 0);
}

// The hook lambdas below capture nothing, so they record their calls here.
std::vector<int32_t> gZoomCommands;

TEST_F(ScrollViews, TheZoomComboIsAChildOfTheFrameAreaAndItsChoicesZoom) {
    iw::IWWindowAide* aide = MakeWindow(400, 300, {0, 0, F(200), F(200)});
    iw::IWScrollView* scroll = aide->GetScrollView();
    plat::WindowId combo = scroll->CreateZoomCombo();
    ASSERT_NE(combo, 0u);
    EXPECT_EQ(scroll->CreateZoomCombo(), combo) << "one combo per view";
    EXPECT_EQ(plat::parent(combo), plat::parent(aide->GetHWND()));
    EXPECT_EQ(plat::windowLong(combo, plat::GWL_ID), intptr_t(iw::kZoomComboId));
    EXPECT_EQ(iw::ZoomComboMenuCommand(0), 388);
    EXPECT_EQ(iw::ZoomComboMenuCommand(6), 437);
    EXPECT_EQ(iw::ZoomComboMenuCommand(13), 0);
    EXPECT_EQ(iw::ZoomComboMenuCommand(26), 0);
    iw::ZoomComboHooks hooks;
    hooks.isArrowheadEditor = [](plat::WindowId) { return true; };
    hooks.zoomToFitAll = [](iw::ScrollView*) { gZoomCommands.push_back(0); };
    hooks.zoomToCommand = [](iw::ScrollView*, int32_t command) { gZoomCommands.push_back(command); };
    iw::SetZoomComboHooks(hooks);
    // Index 0 goes to the fit-all hook, which gets no command and records 0. Index 2 yields 437,
    // which ZoomComboMenuCommand gives for 6, so with the arrowhead hook answering true the list
    // index is not that function's argument.
    for (int32_t index : {0, 2, 8})
        iw::ZoomComboChosen(scroll, combo, index);
    EXPECT_EQ(gZoomCommands, (std::vector<int32_t>{0, 437, 443}));
}

}  // namespace scrollviewtest
}  // namespace fwtest
