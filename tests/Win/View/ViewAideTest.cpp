// The clip view and the document view aide in a document window on Qt's
// offscreen platform: scroll constraints and pixel alignment, blit
// scrolling, the grey surround, zoom geometry, keys, drag out, edge
// autoscroll, the idle timer, buffers and layers.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Core/Db/EditHelpers.h"
#include "Core/Render/Canvas.h"
#include "Win/View/ClipView.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/TabletInput.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Render/DIBBuffer.h"
#include "Core/Props/Prefs.h"
#include "platform/dnd.h"
#include "platform/gfx.h"
#include "platform/sys.h"
#include "tests/support/FrameworkSupport.h"

namespace iw::viewaide_test {

constexpr Fixed Fx(double v) {
    return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

// A document view that logs what its aide asks of it and draws a fixed
// scene: the artwork into layer 2 and a highlight into layer 1, or both
// straight onto the window.
class SceneView final : public AideView {
public:
    // Callbacks are logged in the order they arrive, and tests compare the whole list, so a new
    // entry pushed from an override here can change the result of tests that look at the log. Text
    // commands and pressures go to lists of their own.
    std::vector<std::string> log;
    std::vector<int32_t> text;
    bool tracking = false;
    bool dragOut = false;
    int16_t trackerKind = 0;
    bool highlight = false;
    // Set by the fixture's SetUp. Visible, the layer calls and DrawRects go through it without a
    // null check, so it must be set before anything makes the scene draw.
    GrafViewAide* aide = nullptr;
    RedrawLayers layers;

    void TextCommand(int32_t code) override { text.push_back(code); }
    void ForwardTextCommand(int32_t code) override { log.push_back("forward " + std::to_string(code)); }
    bool IsTracking() override { return tracking; }
    int16_t GetTrackerKind() override { return trackerKind; }
    bool ToolAllowsDragOut() override { return dragOut; }
    void EndToolTracking(FixedPoint, bool accept) override { log.push_back(accept ? "end accept" : "end reject"); }
    void ToolDraggedOut() override { log.push_back("dragged out"); }
    int32_t contextQuery = 0;
    int32_t contextAnswer = 0;
    int32_t ToolContextQuery() override { return contextQuery; }
    int32_t ToolContextAction(FixedPoint) override {
        log.push_back("context " + std::to_string(contextAnswer));
        // The answer is logged before it is returned, so the log shows whether the menu came
        // before or after the end of the drag.
        return contextAnswer;
    }
    void MoveTracker(FixedPoint) override { log.push_back("move"); }
    // A pressure tool: the press's pressure and those of the motions.
    bool pressureTool = false;
    // Starts at a value no press reports, so a test that reads 0 knows that SetToolPressure was
    // really called.
    int32_t startPressure = -1;
    std::vector<int32_t> pressures;
    bool ToolTakesPressure() override { return pressureTool; }
    void SetToolPressure(int32_t p) override { startPressure = p; }
    // Motions that carry a pressure are kept apart from the plain ones, which MoveTracker logs as
    // "move". Counting both lists tells how many motions changed the pressure.
    void MoveTrackerWithPressure(FixedPoint, int32_t p) override { pressures.push_back(p); }
    bool traceTool = false;
    std::vector<int16_t> traceModes;
    bool TraceToolIsCurrent() override { return traceTool; }
    void DrawTraceFeedback(int16_t mode) override { traceModes.push_back(mode); }
    // A fixed selection, 20 wide and 40 high, with its centre at (20, 30). The centring test takes
    // its expected nudge from these numbers.
    bool GetSelectionBounds(FixedRect* out) override {
        *out = FixedRect{Fx(10), Fx(10), Fx(30), Fx(50)};
        return true;
    }
    void NudgeSelection(Fixed dx, Fixed dy) override {
        // The shift keeps the whole units and rounds down, so a nudge of 100.25 is logged as 100
        // and small conversion remainders above a whole unit do not show.
        log.push_back("nudge " + std::to_string(dx >> 16) + " " + std::to_string(dy >> 16));
    }

    // ---- Layers through the aide, as the document view keeps them.
    struct Copier final : LayerCopier {
        // Null until RestoreLayer or UpdateLayer fills it in. Both do so just before they hand the
        // copier to the layers, so the copier must not be used by another route without setting
        // it.
        GrafViewAide* aide = nullptr;
        void RestoreLayerRect(int16_t layer, const FixedRect& r) override { aide->RestoreLayerRect(layer, r); }
        void CopyLayerUp(int16_t layer, const FixedRect& r) override { aide->CopyLayerUp(layer, r); }
    } copier;
    FixedRect Visible() const {
        FixedRect v{};
        aide->GetVisibleDocArea(&v);
        return v;
    }
    // The visible area goes along with the rectangle because callers here pass null for the
    // rectangle when the whole layer has changed.
    void InvalLayerRect(int16_t layer, const FixedRect* r) override { layers.InvalLayerRect(layer, r, Visible()); }
    void RestoreLayer(int16_t layer) override {
        copier.aide = aide;
        layers.RestoreLayer(layer, copier);
    }
    void UpdateLayer(int16_t layer) override {
        copier.aide = aide;
        layers.UpdateLayer(layer, copier);
    }
    void BeginLayerDrawing(int16_t layer) override { aide->BeginLayer(layer); }
    void EndLayerDrawing(int16_t layer) override { aide->EndLayer(layer); }

    // The second rectangle is painted over the first, so the order of the fills matters: the
    // overlap from (60, 40) to (120, 90) ends up blue. Colour parts are 16 bits wide, 65535 being
    // full.
    static void DrawArtwork() {
        PortSetColor(50000, 10000, 10000);
        PortFillRect(FixedRect{Fx(10), Fx(10), Fx(120), Fx(90)});
        PortSetColor(0, 20000, 60000);
        PortFillRect(FixedRect{Fx(60), Fx(40), Fx(200), Fx(160)});
    }
    // The outline runs along the bounds of the blue rectangle, so it lies on top of artwork and
    // taking it away must bring artwork pixels back, not just white paper.
    static void DrawHighlight() {
        PortSetGray(0);
        PortFrameRect(FixedRect{Fx(60), Fx(40), Fx(200), Fx(160)});
    }
    // The rectangles are ignored and the whole visible area is repainted, which lets a test call
    // this with null and 0 for a full pass. Buffered, the artwork goes into layer 2 and is carried
    // up before DrawSelection puts the highlight on top; unbuffered, both go to layer 0 in one go.
    void DrawRects(const FixedRect* rects, int32_t count) override {
        log.push_back("draw " + std::to_string(count));
        (void)rects;
        if (aide->IsDoubleBuffered()) {
            BeginLayerDrawing(2);
            RestoreLayerRectWhite();
            DrawArtwork();
            EndLayerDrawing(2);
            // The layer has to be marked as changed before UpdateLayer, which works from the marks
            // kept in layers. DrawSelection follows the same order for layer 1.
            InvalLayerRect(2, nullptr);
            UpdateLayer(2);
            DrawSelection();
            return;
        }
        BeginLayerDrawing(0);
        PortSetGray(65535);
        PortFillRect(Visible());
        DrawArtwork();
        if (highlight)
            DrawHighlight();
        EndLayerDrawing(0);
    }
    // Paints into whichever layer is open, so it belongs between BeginLayerDrawing and
    // EndLayerDrawing. It comes before the artwork because old pixels from an earlier scroll
    // position would otherwise remain around it.
    void RestoreLayerRectWhite() {
        PortSetGray(65535);
        PortFillRect(Visible());
    }
    // Restoring layer 1 first wipes the previous highlight. With highlight false nothing is drawn
    // afterwards, so the same call also serves to empty the selection, as the test against a
    // direct pass does.
    void DrawSelection() {
        RestoreLayer(1);
        BeginLayerDrawing(1);
        if (highlight)
            DrawHighlight();
        EndLayerDrawing(1);
        InvalLayerRect(1, nullptr);
        UpdateLayer(1);
    }
};

class ViewAideTest : public fwtest::FrameworkTest {
protected:
    // Builds window, clip view and aide from the outside in. The scene and the aide are linked
    // both ways before the aide becomes the document view, so a draw or query set off by that step
    // finds both pointers in place.
    void SetUp() override {
        FrameworkTest::SetUp();
        PortInit();
        window = NewMWindow();
        window->Show();
        MView* root = window->GetRootView();
        root->GetInterior(&client);
        clip = NewClipView(&client);
        root->AddSubview(clip);
        aide = NewGrafViewAide();
        aide->SetManager(&scene);
        scene.aide = aide;
        clip->SetDocumentView(aide);
        // A frame far larger than the window leaves room to scroll in all directions, so the
        // scroll limits stay out of the way unless a test sets a frame of its own.
        aide->SetDocFrame(FixedRect{Fx(-5000), Fx(-5000), Fx(5000), Fx(5000)});
        clip->ScrollTo(0, 0);
        hwnd = window->GetHWND();
    }
    // The drag starter, clock and pointer are set through free functions and would outlast the
    // test. One drag starter captures a local vector by reference, so it must be gone before
    // another test can reach it.
    void TearDown() override {
        SetDragStarter(nullptr);
        SetAideClock(nullptr);
        SetAidePointer(nullptr);
        PortShutdown();
        FrameworkTest::TearDown();
    }
    // The mask drops the top byte, leaving the 24 colour bits that plat::rgb values are compared
    // with.
    plat::Color WindowPixel(int x, int y) {
        auto dc = plat::DC::window(hwnd);
        return dc->getPixel(plat::Point{x, y}) & 0xFFFFFF;
    }
    // Pixels are stored row by row from the top, so (x, y) is at y * width + x. Two results can be
    // compared directly as long as the window keeps its size between them.
    std::vector<plat::Color> WindowPixels() {
        auto dc = plat::DC::window(hwnd);
        const plat::Rect r = plat::clientRect(hwnd);
        std::vector<plat::Color> out;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x)
                out.push_back(dc->getPixel(plat::Point{x, y}) & 0xFFFFFF);
        return out;
    }

    MWindow* window = nullptr;
    ClipView* clip = nullptr;
    GrafViewAide* aide = nullptr;
    SceneView scene;
    FixedRect client{};
    plat::WindowId hwnd = 0;
};

// ---- Clip view

TEST_F(ViewAideTest, ClipViewAlignsProposedOriginsToPixels) {
    const FixedPoint origin = clip->GetOrigin();
    // Offsets are cut down to a whole pixel, not rounded to the nearest: 3.6 gives 3 and -3.4
    // gives -4. A value just short of the next pixel still counts as that pixel, so 3.995 gives 4
    // and small fixed-point errors do not cost a full step.
    const struct {
        double proposed, aligned;
    } cases[] = {{3.6, 3.0}, {3.995, 4.0}, {3.004, 3.0}, {-3.4, -4.0}, {0.0, 0.0}, {12.0, 12.0}};
    for (const auto& c : cases) {
        FixedPoint p{origin.x + Fx(c.proposed), origin.y + Fx(c.proposed)};
        clip->ConstrainScrollPoint(&p);
        EXPECT_EQ(p.x, origin.x + Fx(c.aligned)) << c.proposed;
        EXPECT_EQ(p.y, origin.y + Fx(c.aligned)) << c.proposed;
    }
    // At zoom 2 the grid is half a unit.
    clip->SetScale(Fx(2), Fx(2));
    // At this zoom 1.3 units are 2.6 pixels, cut to 2 pixels, which is 1.0 unit. Rounding to the
    // nearest pixel would give 1.5.
    FixedPoint half{clip->GetOrigin().x + Fx(1.3), clip->GetOrigin().y};
    clip->ConstrainScrollPoint(&half);
    EXPECT_EQ(half.x, clip->GetOrigin().x + Fx(1.0));
}

TEST_F(ViewAideTest, ClipViewKeepsTheDocumentInReachAndLeavesLongStepsUnaligned) {
    FixedRect interior;
    clip->GetInterior(&interior);
    const Fixed visW = interior.x1 - interior.x0;
    FixedPoint far{Fx(-20000), clip->GetOrigin().y};
    clip->ConstrainScrollPoint(&far);
    // The origin may run from the document's left edge less one window width up to its right edge.
    // At either end the document just touches the border of the view.
    EXPECT_EQ(far.x, Fx(-5000) - visW);  // the visible right edge touches the document's left edge
    FixedPoint beyond{Fx(20000), clip->GetOrigin().y};
    clip->ConstrainScrollPoint(&beyond);
    EXPECT_EQ(beyond.x, Fx(5000));
    // More than 5000 pixels in one step: no alignment.
    aide->SetDocFrame(FixedRect{Fx(-16000), Fx(-16000), Fx(16000), Fx(16000)});
    // The frame was widened first because with the old limit of 5000 this step would be clamped,
    // and the test could not tell clamping from missing alignment. The step just under the limit,
    // 4999.3, is cut to 4999 as usual.
    FixedPoint longStep{clip->GetOrigin().x + Fx(6000.3), clip->GetOrigin().y};
    clip->ConstrainScrollPoint(&longStep);
    EXPECT_EQ(longStep.x, clip->GetOrigin().x + Fx(6000.3));
    FixedPoint shortStep{clip->GetOrigin().x + Fx(4999.3), clip->GetOrigin().y};
    clip->ConstrainScrollPoint(&shortStep);
    EXPECT_EQ(shortStep.x, clip->GetOrigin().x + Fx(4999));
}

TEST_F(ViewAideTest, LineScrollingWithEverythingVisibleReportsNoChange) {
    // Directions are bits: 1 left, 2 right, 4 down and 8 up, with 15 for all four. Once the
    // document is 50 by 40 it fits in the window, so no direction has anywhere to go, and a
    // pointer well outside the view does not scroll either.
    FixedPoint p{};
    EXPECT_TRUE(clip->LineScrollPoint(2, &p));  // a large document scrolls
    aide->SetDocFrame(FixedRect{0, 0, Fx(50), Fx(40)});
    for (int32_t directions : {1, 2, 4, 8, 15})
        EXPECT_FALSE(clip->LineScrollPoint(directions, &p)) << directions;
    FixedPoint auto_{};
    EXPECT_FALSE(clip->AutoscrollPoint(Fx(-100), Fx(-100), &auto_));
}

// A document view that counts what the clip view refreshes.
class RefreshCounter final : public MView {
public:
    int refreshed = 0;
    void Refresh(const FixedRect*) override { ++refreshed; }
};

TEST_F(ViewAideTest, BlitScrollRefreshesEveryUpdateRectangle) {
    auto* counter = new RefreshCounter();
    counter->InitView(MView::kClassId, nullptr);
    counter->SetFrame(FixedRect{Fx(-5000), Fx(-5000), Fx(5000), Fx(5000)});
    clip->SetDocumentView(counter);
    clip->SetBlitScrolling(true);
    // Clears what setup left to repaint, so that the update region holds exactly the two
    // rectangles added next. They lie apart, which keeps the region from merging them into one.
    plat::validate(hwnd, nullptr);
    const plat::Rect a{10, 10, 30, 30}, b{200, 120, 230, 150};
    plat::invalidate(hwnd, &a, false);
    plat::invalidate(hwnd, &b, false);
    ASSERT_EQ(plat::updateRegion(hwnd).rects().size(), 2u);
    // Reset here so that the count covers the scroll alone and not the calls made while the view
    // was installed.
    counter->refreshed = 0;
    // Moving the origin by 7 shifts the window's pixels sideways. The areas still waiting for
    // repaint have to move along with them, and a strip 7 pixels wide comes into view, hence at
    // least three rectangles.
    clip->ScrollTo(clip->GetOrigin().x + Fx(7), clip->GetOrigin().y);
    const plat::Region region = plat::updateRegion(hwnd);
    ASSERT_GE(region.rects().size(), 3u);  // the two moved areas and the exposed strip
    EXPECT_EQ(counter->refreshed, static_cast<int>(region.rects().size()));
}

TEST_F(ViewAideTest, TheAreaBeyondTheDocumentFrameIsGrey) {
    aide->SetDocFrame(FixedRect{0, 0, Fx(100), Fx(100)});
    clip->ScrollTo(0, 0);
    // DrawSelf is called by hand here, so the focus it draws under has to be set before it and
    // released after it.
    clip->FocusDraw();
    clip->DrawSelf(nullptr, 0);
    clip->Unfocus();
    const int h = plat::clientRect(hwnd).bottom;
    // Document y runs upward from the bottom of the window. The point 50 pixels above the bottom
    // at x 50 is therefore inside the 100 by 100 frame, while x 250 is to its right and the row 5
    // pixels from the top is above it.
    EXPECT_EQ(WindowPixel(250, h - 50), plat::rgb(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(WindowPixel(50, 5), plat::rgb(0xC0, 0xC0, 0xC0));
    EXPECT_NE(WindowPixel(50, h - 50), plat::rgb(0xC0, 0xC0, 0xC0));
}

// ---- Zoom and scrolling

TEST_F(ViewAideTest, ZoomGeometryStaysInItsBounds) {
    Fixed zoom = 0;
    EXPECT_EQ(aide->GetZoom(&zoom), 0);
    EXPECT_EQ(zoom, Fx(1));
    // A rectangle without width or without height gives no ratio to zoom by, and the answer is 1
    // instead of a division by zero.
    EXPECT_EQ(aide->ZoomForRect(FixedRect{Fx(10), Fx(10), Fx(10), Fx(90)}), Fx(1));
    EXPECT_EQ(aide->ZoomForRect(FixedRect{Fx(10), Fx(10), Fx(90), Fx(10)}), Fx(1));
    const double w = FixedToDouble(client.x1 - client.x0), h = FixedToDouble(client.y1 - client.y0);
    // Half the width would allow a zoom of 2 and a quarter of the height a zoom of 4. The smaller
    // one is taken so that the whole rectangle fits.
    EXPECT_NEAR(FixedToDouble(aide->ZoomForRect(FixedRect{0, 0, Fx(w / 2), Fx(h / 4)})), 2.0, 1e-4);
    const FixedRect rects[] = {{0, 0, Fx(1), Fx(1)}, {0, 0, Fx(30000), Fx(30000)}, {0, 0, Fx(w), Fx(h)}};
    // The first starting zoom, 1/16, lies below the lower bound of 1/8 and the last one is the
    // upper bound itself, so the result has to be held in range whatever zoom is in force.
    for (double z : {1.0 / 16, 1.0, 300.0, 16384.0}) {
        clip->SetScale(Fx(z), Fx(z));
        for (const FixedRect& r : rects) {
            FixedPoint centre{};
            const Fixed result = aide->ZoomForRectRelative(r, &centre);
            EXPECT_GE(result, kFixedOne / 8);
            EXPECT_LE(FixedToDouble(result), 16384.0);
        }
    }
    clip->SetScale(Fx(256), Fx(256));
    // The return value tells where the zoom stands: 1 at 256, -1 at 1/16 and 0 for 1 and 2. The
    // zoom itself comes back through the pointer.
    EXPECT_EQ(aide->GetZoom(&zoom), 1);
    clip->SetScale(Fx(1.0 / 16), Fx(1.0 / 16));
    EXPECT_EQ(aide->GetZoom(&zoom), -1);
    clip->SetScale(Fx(2), Fx(2));
    EXPECT_EQ(aide->GetZoom(&zoom), 0);
    EXPECT_EQ(aide->GetPixelSize(), Fx(0.5));
}

TEST_F(ViewAideTest, ScrollByNothingReturnsZeroAndZoomCentresThePoint) {
    const FixedPoint before = clip->GetOrigin();
    EXPECT_EQ(aide->ScrollDocumentBy(0, 0), 0);
    EXPECT_EQ(clip->GetOrigin(), before);
    aide->ScrollDocumentBy(Fx(10), Fx(-20));
    // The origin moves against the given distance: scrolling by (10, -20) takes 10 from x and adds
    // 20 to y.
    EXPECT_EQ(clip->GetOrigin().x, before.x - Fx(10));
    EXPECT_EQ(clip->GetOrigin().y, before.y + Fx(20));
    const FixedPoint point{Fx(300), Fx(200)};
    aide->ZoomAtPoint(Fx(4), &point);
    FixedRect interior;
    clip->GetInterior(&interior);
    // At zoom 4 a pixel is 0.25 units, so aligning the origin to pixels can move the centre by up
    // to that much. The tolerance of 0.3 leaves room for it.
    EXPECT_NEAR(FixedToDouble(interior.x0 + interior.x1) / 2, 300.0, 0.3);
    EXPECT_NEAR(FixedToDouble(interior.y0 + interior.y1) / 2, 200.0, 0.3);
    // The largest zoom a Fixed holds (a zoom of 100000 does not fit in 16.16:
    // converting it was undefined, and gave the largest value only where the
    // compiler folded the conversion).
    aide->ZoomAtPoint(std::numeric_limits<Fixed>::max(), &point);
    // The request, just under 32768, is cut to the highest zoom allowed.
    EXPECT_EQ(clip->GetScale().x, Fx(16384));
}

// ---- Keys

TEST_F(ViewAideTest, KeysBecomeTextCommands) {
    const struct {
        int16_t key;
        int32_t command;
    } keys[] = {{kKeyLeft, 0xFEAC}, {kKeyRight, 0xFEAE}, {kKeyUp, 0xFEAD}, {kKeyDown, 0xFEAF}, {kKeyDelete, 127},
                {kKeyBackspace, 8},  {kKeyTab, 9},        {kKeyHome, -511},  {kKeyEnd, -510},    {14, 48},
                {15, 27}};
    for (const auto& k : keys) {
        scene.text.clear();
        aide->HandleKey(k.key);
        // Must stop the test on failure, since the next line reads the first element.
        ASSERT_EQ(scene.text.size(), 1u) << k.key;
        EXPECT_EQ(scene.text[0], k.command) << k.key;
    }
    scene.text.clear();
    for (int16_t ignored : {int16_t{0}, int16_t{5}, int16_t{6}, int16_t{12}, int16_t{13}})
        EXPECT_EQ(aide->HandleKey(ignored), 0);
    EXPECT_TRUE(scene.text.empty());
    // Key 13 does nothing by itself, as the loop above shows. With Shift and Ctrl down it is
    // forwarded as command 11, which arrives through ForwardTextCommand and so in the log, not in
    // text. The modifier word is cleared again before the characters are sent.
    app->keyWord = kModShift | kModCtrl;
    aide->HandleKey(13);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"forward 11"}));
    app->keyWord = 0;
    aide->HandleChar('`');
    aide->HandleChar('a');
    EXPECT_EQ(scene.text, (std::vector<int32_t>{96, 'a'}));
}

// ---- Tracking

plat::Point gPointer{0, 0};
// The installed clock and pointer functions read these globals at the moment they are called, so a
// test moves time or the mouse by assigning to them. They keep their values between tests, so a
// test sets them before it depends on them.
uint32_t gNow = 1000;

TEST_F(ViewAideTest, DragOutRectangleAndEdgeZones) {
    const plat::Rect r{100, 100, 500, 400};
    const plat::Rect w{96, 70, 504, 404};
    // The rectangle may be left by 12 pixels at the left, right and bottom before the point counts
    // as outside. At the top the margin is 50, which reaches 20 pixels above the outer window's
    // top at 70.
    const struct {
        int x, y;
        bool outside;
    } points[] = {{100 - 12, 200, false}, {100 - 13, 200, true}, {512, 200, false}, {513, 200, true},
                  {300, 412, false},      {300, 413, true},      {300, 50, false},  {300, 49, true}};
    for (const auto& p : points)
        EXPECT_EQ(OutsideDragRect(r, w, plat::Point{p.x, p.y}), p.outside) << p.x << "," << p.y;
    // All but one of the points lie 5 pixels inside an edge. In the corner the bits combine, right
    // 2 and bottom 4 giving 6. The direction starts at -1 so that the 0 for the middle must have
    // been written by the call.
    const struct {
        int x, y;
        int32_t directions;
        bool zone;
    } zones[] = {{495, 200, 2, true}, {105, 200, 1, true}, {300, 395, 4, true},
                 {300, 105, 8, true}, {300, 200, 0, false}, {495, 395, 6, true}};
    for (const auto& z : zones) {
        int32_t d = -1;
        bool in = false;
        EdgeZones(r, w, plat::Point{z.x, z.y}, &d, &in);
        EXPECT_EQ(d, z.directions) << z.x << "," << z.y;
        EXPECT_EQ(in, z.zone) << z.x << "," << z.y;
    }
}

TEST_F(ViewAideTest, ADragLeavingTheWindowBecomesADragAndDrop) {
    std::vector<uint32_t> started;
    SetDragStarter([&](plat::WindowId, const plat::DragSpec& spec) {
        started.push_back(static_cast<uint32_t>(spec.formats.size()));
        return 0u;
    });
    SetAidePointer([] { return gPointer; });
    scene.tracking = true;
    scene.dragOut = true;
    aide->Click(ClickInfo{FixedPoint{Fx(50), Fx(50)}, 1, false});
    const plat::Rect c = plat::clientRect(hwnd);
    const plat::Point tl = plat::toScreen(hwnd, plat::Point{0, 0});
    // The document point given to Track stays the same throughout. What decides is the pointer in
    // screen coordinates: 10 pixels out is within the margin of 12, and 14 is beyond it.
    gPointer = plat::Point{tl.x - 10, tl.y + c.bottom / 2};  // 10 pixels left: still inside
    aide->Track(1, Fx(50), Fx(50));
    EXPECT_TRUE(started.empty());
    gPointer = plat::Point{tl.x - 14, tl.y + c.bottom / 2};
    aide->Track(1, Fx(50), Fx(50));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], 1u);  // the private format
    EXPECT_TRUE(TheAideTracking().draggedOut);
    // The drag has already ended by leaving the window, so the mouse-up that follows must not
    // reach the tool a second time. Clearing the log first makes any such call visible.
    scene.log.clear();
    aide->MouseUp(Fx(50), Fx(50));
    EXPECT_TRUE(scene.log.empty()) << "the mouse-up ended tracking again";
}

TEST_F(ViewAideTest, EdgeAutoscrollWaitsAfterEachEntry) {
    SetAidePointer([] { return gPointer; });
    SetAideClock([] { return gNow; });
    scene.tracking = true;
    scene.trackerKind = 2;
    aide->Click(ClickInfo{FixedPoint{Fx(50), Fx(50)}, 1, false});
    const plat::Rect c = plat::clientRect(hwnd);
    const plat::Point tl = plat::toScreen(hwnd, plat::Point{0, 0});
    const plat::Point inRightZone{tl.x + c.right - 5, tl.y + c.bottom / 2};
    const plat::Point middle{tl.x + c.right / 2, tl.y + c.bottom / 2};
    // Makes one motion at the given time and pointer position and tells whether the view scrolled.
    // The document point never changes, so a moved origin can come only from the edge scrolling.
    auto moveAt = [&](uint32_t now, plat::Point p) {
        gNow = now;
        gPointer = p;
        const FixedPoint before = clip->GetOrigin();
        aide->Track(1, Fx(50), Fx(50));
        return !(clip->GetOrigin() == before);
    };
    EXPECT_FALSE(moveAt(1000, inRightZone));
    EXPECT_FALSE(moveAt(1100, inRightZone));
    // The wait counts from the first move inside the zone: 100 after entry is too soon, 167 is
    // enough. Leaving at 1190 forgets the entry, so after the return at 1200 the scroll comes at
    // 1367 and not at once.
    EXPECT_TRUE(moveAt(1167, inRightZone));
    EXPECT_TRUE(moveAt(1180, inRightZone));  // every move after the delay
    EXPECT_FALSE(moveAt(1190, middle));
    EXPECT_FALSE(moveAt(1200, inRightZone));  // re-entering restarts the delay
    EXPECT_FALSE(moveAt(1300, inRightZone));
    EXPECT_TRUE(moveAt(1367, inRightZone));
}

TEST_F(ViewAideTest, IdleTimerStopsForZeroOrNegativePeriods) {
    EXPECT_EQ(aide->SetIdleTimer(50), 1);
    EXPECT_TRUE(aide->IdleTimerRunning());
    EXPECT_EQ(aide->SetIdleTimer(0), 0);
    EXPECT_FALSE(aide->IdleTimerRunning());
    // killTimer succeeds only for a timer that exists, so a false result shows that the window's
    // timer is gone and not just the aide's own flag.
    EXPECT_FALSE(plat::killTimer(hwnd, kIdleTimerId));  // already stopped
    EXPECT_EQ(aide->SetIdleTimer(20), 1);
    EXPECT_EQ(aide->SetIdleTimer(-5), 0);
    EXPECT_FALSE(plat::killTimer(hwnd, kIdleTimerId));
}

TEST_F(ViewAideTest, TraceFeedbackTimerAndModes) {
    aide->RefreshTraceFeedback(3, 1);
    EXPECT_TRUE(plat::killTimer(hwnd, kTraceTimerId));  // it ran
    scene.traceTool = true;
    // For each setting and type, the modes the tool must be asked to draw, in order. Buffered,
    // type 4 takes two passes, 6 and then 10; unbuffered, types 3 and 4 both come down to the
    // single mode 5.
    const struct {
        const char* buffered;
        int16_t type;
        std::vector<int16_t> modes;
    } cases[] = {{"Yes", 2, {1}}, {"No", 2, {2}}, {"Yes", 3, {6}}, {"Yes", 4, {6, 10}},
                 {"No", 3, {5}},   {"No", 4, {5}}};
    for (const auto& c : cases) {
        SetPrefByName("BufferedDrawing", c.buffered);
        aide->RefreshTraceFeedback(1, 1);
        scene.traceModes.clear();
        aide->RefreshTraceFeedback(1, c.type);
        EXPECT_EQ(scene.traceModes, c.modes) << c.buffered << " " << c.type;
        EXPECT_FALSE(plat::killTimer(hwnd, kTraceTimerId)) << "the timer was stopped";
    }
    scene.traceTool = false;
    scene.traceModes.clear();
    aide->RefreshTraceFeedback(1, 2);
    EXPECT_TRUE(scene.traceModes.empty());
}

// ---- Buffers and layers

TEST_F(ViewAideTest, CentringMovesTheSelectionToThePoint) {
    FixedPoint device{};
    aide->ConvertPointTo(nullptr, Fx(120), Fx(80), &device);
    aide->CentreSelectionOnPoint(device.x, device.y);
    // The point (120, 80) less the selection's centre (20, 30) is (100, 50). The point goes
    // through device coordinates first because that is what the aide expects.
    EXPECT_EQ(scene.log, (std::vector<std::string>{"nudge 100 50"}));
}

TEST_F(ViewAideTest, DisplayPreferencesAskForAFullRedraw) {
    aide->DrawSelf(nullptr, 0);
    EXPECT_FALSE(aide->GetAideFlags() & GrafViewAide::kFlagFullRedraw);
    SetPrefByName("HighQualityGrads", "No");
    EXPECT_TRUE(aide->GetAideFlags() & GrafViewAide::kFlagFullRedraw);
    // Drawing is what takes the flag away. The check after it gives a clean start for the
    // preference that must leave the flag alone.
    aide->DrawSelf(nullptr, 0);
    EXPECT_FALSE(aide->GetAideFlags() & GrafViewAide::kFlagFullRedraw);
    SetPrefByName("UndoCount", "12");  // not a display preference
    EXPECT_FALSE(aide->GetAideFlags() & GrafViewAide::kFlagFullRedraw);
    // Switching buffered drawing on makes the buffers at once.
    SetPrefByName("BufferedDrawing", "Yes");
    EXPECT_TRUE(aide->IsDoubleBuffered());
    EXPECT_TRUE(aide->AttachToWindow(window));
    EXPECT_EQ(window->GetTarget(), aide);
}

TEST_F(ViewAideTest, BuffersFollowThePreferenceAndFailOnce) {
    SetPrefByName("BufferedDrawing", "No");
    // With the preference off the call has to be a plain refusal: false, no buffers and not one
    // flag changed.
    const uint32_t flags = aide->GetAideFlags();
    EXPECT_FALSE(aide->SetupBuffers(false, false));
    EXPECT_EQ(aide->GetAideFlags(), flags);
    EXPECT_EQ(aide->GetFrontBuffer(), nullptr);

    SetPrefByName("BufferedDrawing", "Yes");
    EXPECT_TRUE(aide->SetupBuffers(false, false));
    EXPECT_TRUE(aide->IsDoubleBuffered());
    ASSERT_NE(aide->GetBackBuffer(), nullptr);
    EXPECT_TRUE(aide->GetDrawEnv()->IsKindOf(classid::kDrawEnvDouble));
    EXPECT_FALSE(clip->GetOptions() & kClipUnbuffered);

    // A view outside a clip view has no canvas to be like: error 44 once.
    GrafViewAide* loose = NewGrafViewAide();
    // Clears earlier errors so that the count of 1 belongs to this call. The second attempt fails
    // as well but adds no error, so a view that keeps retrying does not flood the user with
    // messages.
    ClearPendingErrors();
    EXPECT_FALSE(loose->SetupBuffers(false, true));
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, kErrNoBuffers);
    EXPECT_EQ(PendingErrorAt(0).word, kNoBuffersContext);
    ClearPendingErrors();
    EXPECT_FALSE(loose->SetupBuffers(false, true));
    EXPECT_EQ(PendingErrorCount(), 0);
    EXPECT_FALSE(loose->IsDoubleBuffered());
    EXPECT_FALSE(loose->GetDrawEnv()->IsKindOf(classid::kDrawEnvDouble));
    loose->Delete();

    SetPrefByName("BufferedDrawing", "No");
    // Setting up with the preference off also drops existing buffers, and the clip view is marked
    // as unbuffered again to match.
    EXPECT_FALSE(aide->SetupBuffers(false, false));
    EXPECT_FALSE(aide->IsDoubleBuffered());
    EXPECT_EQ(aide->GetBackBuffer(), nullptr);
    EXPECT_TRUE(clip->GetOptions() & kClipUnbuffered);
}

// The view's two buffers are the display's offscreen bitmaps: each
// buffer's bitmap is the one its bitmap record made, the record's
// information block gives the clip view's size, and the artwork the view
// drew into the front buffer, read through that block (top-down rows of
// blue, green, red and a spare byte), is what the window shows. On a
// palette display the buffers take the palette layout and the view still
// shows the artwork's colours.
TEST_F(ViewAideTest, TheBuffersAreTheDisplaysOffscreenBitmaps) {
    // Puts a 32-bit value together from its bytes, lowest first, so neither alignment nor the
    // host's byte order matters. The bytes are widened to unsigned before the shift because a set
    // top bit would overflow a signed int; the final cast brings negative heights back.
    auto le32 = [](const std::vector<uint8_t>& d, size_t at) {
        return static_cast<int32_t>(static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
                                    static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24);
    };
    SetPrefByName("BufferedDrawing", "Yes");
    ASSERT_TRUE(aide->SetupBuffers(false, true));
    aide->DrawSelf(nullptr, 0);
    const plat::Rect client = plat::clientRect(hwnd);
    for (OffscreenCanvas* buffer : {aide->GetFrontBuffer(), aide->GetBackBuffer()}) {
        ASSERT_NE(buffer, nullptr);
        const DIBBuffer& dib = buffer->GetDIBBuffer();
        EXPECT_TRUE(dib.bitmap.sameAs(buffer->GetBitmap()));
        // The bitmap header takes 40 bytes, a size it also states in its first field, and 12 more
        // follow it. Width is at offset 4, height at 8 and the bits per pixel at 14.
        ASSERT_EQ(dib.info.size(), 52u);
        EXPECT_EQ(le32(dib.info, 0), 40);
        EXPECT_EQ(le32(dib.info, 4), client.right);
        EXPECT_EQ(le32(dib.info, 8), -client.bottom);  // top-down
        EXPECT_EQ(dib.info[14], 32);
    }
    const DIBBuffer& front = aide->GetFrontBuffer()->GetDIBBuffer();
    int differing = 0, red = 0;
    for (int y = 0; y < client.bottom; y += 7)
        for (int x = 0; x < client.right; x += 7) {
            // Rows are rowBytes apart and pixels 4 bytes, so the sample at x 7, y 14 starts 14 *
            // rowBytes + 28 bytes in. Taking one pixel in seven each way keeps the test quick.
            const uint8_t* p = front.pixels + static_cast<size_t>(y) * static_cast<size_t>(front.rowBytes) + 4 * x;
            const plat::Color shown = WindowPixel(x, y);
            if (plat::rgb(p[2], p[1], p[0]) != shown)
                ++differing;
            // The shifts bring the 16-bit colour parts down to 8 bits: 50000 becomes 195 and 10000
            // becomes 39. The uncovered red covers 5800 square units, about 118 samples when all
            // of it is in view, well above the 20 asked for.
            if (shown == plat::rgb(50000 >> 8, 10000 >> 8, 10000 >> 8))
                ++red;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(red, 20) << "the artwork is on the window";
    const std::vector<plat::Color> trueColour = WindowPixels();

    struct PaletteDisplay {
        // The display depth is shared by the whole process. Putting it back in a destructor
        // restores it even when an ASSERT leaves the test early.
        PaletteDisplay() { SetDIBDisplayDepth(8); }
        ~PaletteDisplay() { SetDIBDisplayDepth(32); }
    } paletteDisplay;
    // The buffers made before keep their 32-bit layout, so they have to be made anew for the new
    // depth to take effect.
    ASSERT_TRUE(aide->SetupBuffers(false, true));
    const DIBBuffer& palette = aide->GetFrontBuffer()->GetDIBBuffer();
    EXPECT_EQ(palette.bits, 8);
    EXPECT_EQ(palette.info[14], 8);
    EXPECT_NE(palette.palette, nullptr);
    EXPECT_EQ(aide->GetFrontBuffer()->GetBitmap().bpp(), 8);
    aide->DrawSelf(nullptr, 0);
    const std::vector<plat::Color> paletteShown = WindowPixels();
    // The palette's nearest colours, not the exact ones: the white paper
    // and the artwork's outline stay where they were.
    ASSERT_EQ(paletteShown.size(), trueColour.size());
    int white = 0, whiteKept = 0;
    for (size_t i = 0; i < trueColour.size(); ++i)
        if (trueColour[i] == plat::rgb(255, 255, 255)) {
            ++white;
            // The comparison adds 1 for a white pixel that stayed white and 0 otherwise. White
            // must survive exactly, while other colours may shift to a neighbour in the palette;
            // the check for more than zero keeps the test from passing on no pixels.
            whiteKept += paletteShown[i] == trueColour[i];
        }
    EXPECT_GT(white, 0);
    EXPECT_EQ(whiteKept, white);
}

// Buffered feedback is opaque, and erasing it restores the window exactly.
TEST_F(ViewAideTest, BufferedFeedbackEraseLeavesThePixelsAsBefore) {
    SetPrefByName("BufferedDrawing", "Yes");
    ASSERT_TRUE(aide->SetupBuffers(false, true));
    // An origin away from zero makes document and buffer coordinates differ, so a missing offset
    // when feedback is erased would show.
    clip->ScrollTo(Fx(-7), Fx(-9));
    aide->DrawSelf(nullptr, 0);
    scene.highlight = true;
    scene.DrawSelection();
    // Taken with the highlight on, so erasing the feedback has to bring back the selection layer
    // as well as the artwork beneath it.
    const std::vector<plat::Color> before = WindowPixels();
    DrawEnvZero* env = aide->GetDrawEnv();
    ASSERT_TRUE(env->IsKindOf(classid::kDrawEnvDouble));
    uint16_t red[3] = {65535, 0, 0};
    // The cast relies on the kind check just above. Pure red does not occur in the scene, so
    // finding it in the window later proves that the feedback covers what is below instead of
    // mixing with it.
    static_cast<DrawEnvDouble*>(env)->AccessColor(red, false);
    for (int round = 0; round < 3; ++round) {
        env->BeginDraw(true);
        // The shapes change from round to round. If one round did not fully remove the last,
        // leftover pixels would remain and the comparison after the loop would fail.
        env->DrawLine(Fx(20 + round * 30), Fx(20), Fx(150), Fx(100 + round * 10), false);
        env->FrameOval(FixedRect{Fx(30), Fx(30), Fx(80 + round * 5), Fx(70)});
        env->DrawHandle(0, Fx(100), Fx(60));
        env->EndDraw();
        const std::vector<plat::Color> drawn = WindowPixels();
        EXPECT_NE(drawn, before);
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), plat::rgb(255, 0, 0)), 0) << "opaque in its colour";
    }
    // An empty drawing round takes the previous feedback away and puts nothing in its place.
    env->BeginDraw(true);
    env->EndDraw();
    EXPECT_EQ(WindowPixels(), before);
    // Erase alone does the same.
    env->BeginDraw(true);
    env->FrameRect(FixedRect{Fx(10), Fx(10), Fx(90), Fx(60)}, 0, true);
    env->EndDraw();
    EXPECT_NE(WindowPixels(), before);
    env->Erase();
    EXPECT_EQ(WindowPixels(), before);
}

// A buffered view's window, after scrolls, selection and feedback, equals a
// fresh direct pass once the selection is emptied.
TEST_F(ViewAideTest, BufferedWindowMatchesADirectPass) {
    SetPrefByName("BufferedDrawing", "No");
    aide->SetupBuffers(false, true);
    scene.highlight = false;
    clip->ScrollTo(Fx(-20), Fx(-30));
    aide->DrawSelf(nullptr, 0);
    // The reference picture: no buffers, no highlight, origin at (-20, -30). The buffered part has
    // to end with the same origin and highlight state, since the windows are compared pixel by
    // pixel.
    const std::vector<plat::Color> direct = WindowPixels();

    SetPrefByName("BufferedDrawing", "Yes");
    ASSERT_TRUE(aide->SetupBuffers(false, true));
    clip->ScrollTo(Fx(0), Fx(0));
    aide->DrawSelf(nullptr, 0);  // just made: a full direct pass into the buffers
    // Scrolls sideways and up at once with full buffers behind it, so the contents have to be
    // carried to a new position before selection and feedback are laid on top.
    clip->ScrollTo(Fx(-13), Fx(-30));
    aide->GetCanvas();
    aide->DrawSelf(nullptr, 0);
    scene.highlight = true;
    scene.DrawSelection();
    // Feedback on layer 0, then erased.
    DrawEnvZero* env = aide->GetDrawEnv();
    env->BeginDraw(true);
    env->DrawLine(Fx(20), Fx(20), Fx(150), Fx(100), false);
    env->FrameRect(FixedRect{Fx(30), Fx(30), Fx(80), Fx(70)}, 0, true);
    env->EndDraw();
    EXPECT_NE(WindowPixels(), direct);
    env->BeginDraw(true);
    env->EndDraw();
    scene.highlight = false;
    scene.DrawSelection();
    clip->ScrollTo(Fx(-20), Fx(-30));
    aide->GetCanvas();
    aide->DrawSelf(nullptr, 0);
    scene.DrawRects(nullptr, 0);
    EXPECT_EQ(WindowPixels(), direct);
}


// Without a tablet the keys drive the pressure of a pressure tool: the
// press reads 0 (a change: the first reading always is), every motion while
// "2" is held raises it by 2/128 up to 1.0, then motions are plain again;
// "1" lowers it to 0 the same way.
TEST_F(ViewAideTest, WithoutATabletHeldKeysStepThePressureOfEachMotion) {
    LoadTablet();
    ASSERT_FALSE(TabletLoaded());
    EXPECT_EQ(TabletPressureMaximum(), 128);
    scene.tracking = true;
    scene.pressureTool = true;
    aide->Click(ClickInfo{FixedPoint{Fx(50), Fx(50)}, 1, false});
    EXPECT_EQ(scene.startPressure, 0);
    const auto run = [&](uint32_t key, int motions) {
        // Holds the key down for the given number of motions and releases it afterwards, so runs
        // do not affect each other. Both lists are emptied first and describe this run alone.
        plat::testing::setAsyncKey(key, true);
        scene.pressures.clear();
        scene.log.clear();
        for (int i = 0; i < motions; ++i)
            aide->Track(1, Fx(50 + i % 3), Fx(50));
        plat::testing::setAsyncKey(key, false);
    };
    run('2', 70);
    // One step is 2/128 of 65536, or 1024, so 64 motions reach the full 65536. The other 6 of the
    // 70 change nothing and arrive as plain moves.
    ASSERT_EQ(scene.pressures.size(), 64u);
    for (size_t i = 0; i < scene.pressures.size(); ++i)
        EXPECT_EQ(scene.pressures[i], int32_t((i + 1) * 1024)) << i;
    EXPECT_EQ(std::count(scene.log.begin(), scene.log.end(), "move"), 6);
    // The left arrow lowers the pressure. From 65536 the first motion reads 63 * 1024 = 64512 and
    // the 64th reads 0, leaving two of the 66 without a change.
    run(plat::VK_LEFT, 66);
    ASSERT_EQ(scene.pressures.size(), 64u);
    EXPECT_EQ(scene.pressures.back(), 0);
    EXPECT_EQ(scene.pressures.front(), 63 * 1024);
    // No key held: nothing changes.
    run(plat::VK_SHIFT, 3);
    EXPECT_TRUE(scene.pressures.empty());
    aide->MouseUp(Fx(50), Fx(50));
}


// With a tablet, the packets of the pen reach the pressure tool: each motion
// reads the latest packet's pressure (a fraction of the 1023 axis), and a
// motion without a new pressure is a plain one.
TEST_F(ViewAideTest, WithATabletEachMotionCarriesThePensPressure) {
    plat::tablet::testing::setDevicePresent(1);
    // The current aide is remembered here and put back at the end, after the tablet has been
    // unloaded and closed, so later tests find the state they expect.
    MApp* before = GetCurrentAide();
    SetCurrentAide(app);
    LoadTablet();
    ASSERT_TRUE(TabletLoaded());
    scene.tracking = true;
    scene.pressureTool = true;
    const auto packet = [](int32_t pressure) {
        plat::tablet::Packet p;
        p.pressure = pressure;
        plat::tablet::testing::queuePacket(p);
    };
    aide->Click(ClickInfo{FixedPoint{Fx(50), Fx(50)}, 1, false});
    ASSERT_TRUE(TabletContextOpen()) << "the first press with a pressure tool opens the tablet";
    scene.pressures.clear();
    scene.log.clear();
    for (int32_t p : {1023, 512, 512, 0, 300}) {
        packet(p);
        aide->Track(1, Fx(51), Fx(50));
    }
    // Pressure is scaled by 65536 / 1023 and cut to a whole number: 1023 gives 65536, 512 gives
    // 32800 and 300 gives 19218. The second 512 repeats the last reading, so five packets yield
    // four pressures and one plain move.
    EXPECT_EQ(scene.pressures, (std::vector<int32_t>{65536, 512 * 65536 / 1023, 0, 300 * 65536 / 1023}));
    EXPECT_EQ(std::count(scene.log.begin(), scene.log.end(), "move"), 1);
    aide->MouseUp(Fx(50), Fx(50));
    UnloadTablet();
    plat::tablet::close();
    plat::tablet::testing::setDevicePresent(-1);
    SetCurrentAide(before);
}

}  // namespace iw::viewaide_test

namespace iw::viewaide_test {

// A right click during a drag: a tool with a menu of its own answers the
// command chosen; 99 (cancel, or the menu dismissed) ends the drag without
// its commit, any other answer commits it; a tool whose menu comes after
// the drag (query 1) has the drag committed first.
TEST_F(ViewAideTest, ARightClickDuringADragCommitsItUnlessTheMenuCancels) {
    // Each case gives the tool's query, the menu's answer and the exact order of calls expected.
    // An answer of 0 still commits, since 99 alone means cancel. With query 1 the drag is already
    // committed when the menu answers, so even 99 no longer rejects it.
    struct Case {
        int32_t query, answer;
        std::vector<std::string> log;
    } cases[] = {
        {0, 99, {"context 99", "end reject"}},
        {0, 2, {"context 2", "end accept"}},
        {0, 0, {"context 0", "end accept"}},
        {1, 99, {"end accept", "context 99"}},
    };
    for (const Case& c : cases) {
        scene.log.clear();
        scene.contextQuery = c.query;
        scene.contextAnswer = c.answer;
        aide->ContextClick(Fx(20), Fx(20));
        EXPECT_EQ(scene.log, c.log) << c.query << " " << c.answer;
    }
}

}  // namespace iw::viewaide_test
