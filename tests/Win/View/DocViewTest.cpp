/*
 * Draws a small document through a view into a memory bitmap and checks the pixels, zoom, visible
 * area and pass count that result. The fixture ties three objects together: the document with its
 * two paths, the view bound to the document's board, and the aide whose bitmap, origin and zoom
 * the pixel helpers read back. A typical test sets a mode, flag, zoom or document value, calls
 * DrawVisible and then samples points given in document or pixel coordinates. Tests that draw
 * several times clear the bitmap in between where marks of the earlier drawing would spoil the
 * check. The view, document and aide are built afresh for each test, and the global Runtime is
 * reset on both sides of it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MName.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Db/AppShell.h"
#include "Win/View/DocView.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafView.h"
#include "Core/Props/Prefs.h"
#include "tools/ToolInstances.h"
#include "Win/View/ViewCommands.h"
#include "platform/gfx.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "support/CommaLocale.h"
#include "support/DocumentBuilders.h"

namespace iw {
namespace {

// Converts to 16.16 fixed point, rounding to the nearest unit. The cast cuts towards zero, so the
// half is added away from zero: -0.05 is -3276.8 units, becomes -3277.3 and is cut to -3277. The
// value must stay inside the signed 16-bit whole range, since nothing here checks for overflow.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

namespace docview_test {

using testdoc::SharedCmyk;

// The corners are document units with y growing upwards. The fixture takes the returned path
// straight into an OPtr.
Path* Rect(double x0, double y0, double x1, double y1) { return NewRectPath(FixedRect{F(x0), F(y0), F(x1), F(y1)}); }

}  // namespace docview_test

// A document with two paths on its default layer, drawn through a view into
// a 200 x 150 memory bitmap: at zoom 1.0 with the document origin at the
// bottom-left corner, document (x, y) is pixel (x, 149 - y).
class DocViewTest : public ::testing::Test {
protected:
    // The pixel numbers in the tests follow from this size: a point the view is centred on lands
    // at pixel (100, 75).
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;

    // The order matters: the preferences and the drawing port are set up before any object is
    // made, and the document exists before the view because the view is bound to its board.
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        PortInit();
        doc = std::make_unique<DocMan>();
        aide = std::make_unique<MemoryViewAide>(kWidth, kHeight);
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        // The view gets a plain pointer to the aide, so the aide has to outlive the link; TearDown
        // drops the view first for that reason.
        view->SetAideLink(aide.get());
        // A red square with a thick blue border, and a green bar.
        square = docview_test::Rect(20, 20, 80, 80);
        OPtr<Color6> redInk(docview_test::SharedCmyk(0, 65535, 65535, 0));
        OPtr<Color6> blueInk(docview_test::SharedCmyk(65535, 65535, 0, 0));
        OPtr<Color6> greenInk(docview_test::SharedCmyk(65535, 0, 65535, 0));
        OPtr<BasicFill> red(MakeBasicFill(redInk.get()));
        // A 6-point line is centred on the outline, so the left border covers x from 17 to 23.
        // That is why x = 20 samples blue, and why the square's fitted bounds are 17 to 83 rather
        // than 20 to 80.
        OPtr<BasicLine> blue(MakeBasicLine(blueInk.get(), F(6)));
        square->SetAttr(PropKey(Key::kFill), red.get());
        square->SetAttr(PropKey(Key::kStroke), blue.get());
        doc->InsertElement(square.get(), doc->GetDefaultLayer(), kAppendIndex);
        bar = docview_test::Rect(120, 30, 180, 50);
        OPtr<BasicFill> green(MakeBasicFill(greenInk.get()));
        bar->SetAttr(PropKey(Key::kFill), green.get());
        doc->InsertElement(bar.get(), doc->GetDefaultLayer(), kAppendIndex);
    }
    // Takes things down in reverse dependence: the view before the aide and the document it refers
    // to, the paths before their document, and the port once no object is left that could draw.
    void TearDown() override {
        view.reset();
        aide.reset();
        square.reset();
        bar.reset();
        doc.reset();
        PortShutdown();
        Runtime::Get().Reset();
    }

    // View flags are document values held as strings, so a flag set here is read by the view when
    // it next computes its mode.
    void SetFlag(const char* key, bool on) { doc->SetValue(key, MStringFromBool(on)); }
    // Draws the whole visible area in one call. A failed ASSERT here leaves just this helper; the
    // calling test runs on and then fails at its pixel checks.
    void DrawVisible() {
        FixedRect visible;
        ASSERT_TRUE(view->GetVisibleDocRect(visible));
        view->DrawRects(&visible, 1);
    }
    // Bitmap coordinates: x from the left, y from the top. The mask drops the top byte so that the
    // result can be compared with plat::rgb values.
    plat::Color Pixel(int x, int y) const { return aide->GetBitmap().pixel(x, y) & 0xFFFFFF; }
    // Pixel at document point (x, y) for the current origin and zoom.
    plat::Color DocPixel(double x, double y) const {
        // Subtracts the origin, scales by the zoom and flips y. With origin (0, 0) and zoom 1,
        // document (150, 40) is pixel (150, 150 - 1 - 40) = (150, 109). The caller must choose a
        // point inside the view.
        const double z = FixedToDouble(aide->GetZoom());
        const int px = static_cast<int>((x - FixedToDouble(aide->GetOrigin().x)) * z);
        const int py = kHeight - 1 - static_cast<int>((y - FixedToDouble(aide->GetOrigin().y)) * z);
        return Pixel(px, py);
    }
    // A key exists only once a pixel of its kind was met: test for absence with count, because at
    // throws for a kind that did not occur.
    std::map<std::string, int> Census() const {
        std::map<std::string, int> counts;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const plat::Color c = Pixel(x, y);
                if (c == plat::rgb(255, 255, 255))
                    ++counts["white"];
                else if (c == plat::rgb(0, 0, 0))
                    ++counts["black"];
                else
                    ++counts["colour"];
            }
        return counts;
    }
    // The three colour tests use ranges, not exact values, because the inks are given as CMYK and
    // reach the bitmap converted to RGB.
    static bool Reddish(plat::Color c) { return plat::redOf(c) > 200 && plat::greenOf(c) < 60 && plat::blueOf(c) < 60; }
    static bool Greenish(plat::Color c) { return plat::greenOf(c) > 200 && plat::redOf(c) < 60 && plat::blueOf(c) < 60; }
    static bool Bluish(plat::Color c) { return plat::blueOf(c) > 200 && plat::redOf(c) < 60 && plat::greenOf(c) < 60; }

    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> aide;
    OPtr<GrafView> view;
    OPtr<Path> square;
    OPtr<Path> bar;
};

TEST_F(DocViewTest, ViewsAreMadeByClassId) {
    EXPECT_STREQ(GetClassNameById(160), "GrafView");
    OPtr<Object> made(NewObjectByClassId(classid::kGrafView));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsKindOf(classid::kVeltoManager));
    EXPECT_EQ(static_cast<GrafView*>(made.get())->GetAideClassId(), 161);
    EXPECT_EQ(view->GetDocMan(), doc.get());
}

TEST_F(DocViewTest, ModesComeFromTheThreeViewFlags) {
    struct Case {
        bool keyline, fast, web;
        int16_t mode;
    };
    // The web flag wins over the other two, as the rows ending in mode 8 show. Without it, keyline
    // chooses between 0 and 1 and preview between 2 and 9, the fast flag picking the second of
    // each pair.
    const Case cases[] = {{false, false, false, 2}, {false, true, false, 9}, {true, false, false, 0},
                          {true, true, false, 1},   {true, true, true, 8},   {false, false, true, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(GrafView::DrawModeForFlags(c.keyline, c.fast, c.web), c.mode);
        // All three flags are written for each row, since the document still holds those of the
        // row before.
        SetFlag("ViewKeylineFlag", c.keyline);
        SetFlag("ViewFastDrawing", c.fast);
        SetFlag("ViewWebFlag", c.web);
        EXPECT_EQ(view->ComputeDrawMode(), c.mode);
    }
}

TEST_F(DocViewTest, PreviewFillsAndStrokes) {
    view->SetDrawMode(kDrawPreview, false);
    DrawVisible();
    EXPECT_TRUE(Reddish(DocPixel(50, 50))) << std::hex << DocPixel(50, 50);
    EXPECT_TRUE(Bluish(DocPixel(20, 50))) << std::hex << DocPixel(20, 50);
    EXPECT_TRUE(Greenish(DocPixel(150, 40))) << std::hex << DocPixel(150, 40);
    EXPECT_EQ(DocPixel(100, 100), plat::rgb(255, 255, 255));
    // The counter belongs to the class, not to this view. An exact 1 also shows that SetDrawMode
    // with false as its second argument did not draw by itself.
    EXPECT_EQ(GrafView::DrawingPassCount(), 1);
    // The pass rectangle was added to the artwork layer.
    const FixedRect& pending = view->GetLayerRect(kLayerArtwork, 0);
    EXPECT_LE(pending.x0, 0);
    EXPECT_GE(pending.x1, F(kWidth));
}

TEST_F(DocViewTest, KeylineDrawsBlackHairlinesOnly) {
    for (int16_t mode : {kDrawKeyline, kDrawFastKeyline}) {
        // Without clearing, marks of the first mode would be counted again for the second.
        aide->Clear();
        view->SetDrawMode(mode, false);
        DrawVisible();
        const auto counts = Census();
        EXPECT_EQ(counts.count("colour"), 0u) << "mode " << mode;
        EXPECT_GT(counts.at("black"), 2 * 60) << "mode " << mode;
        // The outlines are about 4 x 62 pixels for the square and 2 x 62 + 2 x 22 for the bar, 416
        // together, and the limit of 832 allows two pixels of thickness. The 6-point border drawn
        // at its real width would cover 66 x 66 - 54 x 54 = 1440 pixels and fail.
        EXPECT_LT(counts.at("black"), 2 * (4 * 62 + 2 * 62 + 2 * 22)) << "mode " << mode;  // hairlines only
        EXPECT_EQ(DocPixel(50, 50), plat::rgb(255, 255, 255)) << "mode " << mode;
        EXPECT_EQ(DocPixel(20, 50), plat::rgb(0, 0, 0)) << "mode " << mode;
    }
}

TEST_F(DocViewTest, FastPreviewAndWebModesFill) {
    for (int16_t mode : {kDrawFastPreview, kDrawWeb}) {
        aide->Clear();
        view->SetDrawMode(mode, false);
        DrawVisible();
        EXPECT_TRUE(Reddish(DocPixel(50, 50))) << "mode " << mode;
        EXPECT_TRUE(Greenish(DocPixel(150, 40))) << "mode " << mode;
    }
    DrawInfo info;
    view->SetDrawMode(kDrawFastPreview, false);
    // InitDrawInfo takes the quality settings from the view's current mode, so the same record is
    // filled again after each change of mode.
    view->InitDrawInfo(info);
    EXPECT_FALSE(info.highQualityGradients);
    EXPECT_FALSE(info.drawTextEffects);
    EXPECT_EQ(info.greekSize, F(50));
    view->SetDrawMode(kDrawPreview, false);
    view->InitDrawInfo(info);
    EXPECT_TRUE(info.highQualityGradients);
    EXPECT_EQ(info.greekSize, F(8));
    EXPECT_EQ(info.view, view.get());
    EXPECT_EQ(info.document, doc.get());
    EXPECT_EQ(info.passRect.x0, F(32000));
}

TEST_F(DocViewTest, HiddenLayersAreNotDrawn) {
    Layer* layer = doc->GetDefaultLayer();
    // Clears the visible bit alone; the layer's other flags must survive so that setting the bit
    // again brings back the same layer.
    layer->SetLayerFlags(static_cast<uint16_t>(layer->GetLayerFlags() & ~kLayerVisible));
    DrawVisible();
    // The whole bitmap, 200 x 150 = 30000 pixels, has to be white: a single stray mark lowers the
    // count.
    EXPECT_EQ(Census().at("white"), kWidth * kHeight);
    layer->SetLayerFlags(static_cast<uint16_t>(layer->GetLayerFlags() | kLayerVisible));
    DrawVisible();
    EXPECT_TRUE(Reddish(DocPixel(50, 50)));
}

TEST_F(DocViewTest, ZoomAndScrollMovePixels) {
    DrawVisible();
    EXPECT_TRUE(Reddish(Pixel(50, kHeight - 1 - 50)));
    EXPECT_TRUE(Greenish(Pixel(150, kHeight - 1 - 40)));
    // Twice the zoom about (50, 50): the square's left edge at 20 lands at
    // pixel 100 - 2 x 30 = 40, and the green bar leaves the view.
    view->ZoomTo(false, FixedRect{}, FixedPoint{F(50), F(50)}, 1);
    EXPECT_EQ(view->GetZoom(), F(2));
    aide->Clear();
    DrawVisible();
    EXPECT_TRUE(Bluish(Pixel(40, 75))) << std::hex << Pixel(40, 75);
    EXPECT_TRUE(Reddish(Pixel(100, 75)));
    EXPECT_EQ(Pixel(30, 75), plat::rgb(255, 255, 255));
    // The view now shows x from 0 to 100, and the bar starts at 120, so no pixel of the row may be
    // green.
    for (int x = 0; x < kWidth; ++x)
        EXPECT_FALSE(Greenish(Pixel(x, 75))) << x;
    // Scrolling by 25 document units to the left moves everything 50
    // pixels left (the document moves, as under a window's view).
    view->ScrollBy(F(-25), 0);
    aide->Clear();
    DrawVisible();
    EXPECT_TRUE(Reddish(Pixel(50, 75)));
    EXPECT_TRUE(Bluish(Pixel(110, 75))) << std::hex << Pixel(110, 75);  // the right edge at 80: (80 - 25) x 2
    EXPECT_EQ(Pixel(180, 75), plat::rgb(255, 255, 255));
    // The view now shows x from 25 to 125, so the bar's left edge at 120 is at pixel 190. Row 78
    // is about y = 48, inside the bar; row 75 would be about 49.5, too close to its top edge at
    // 50.
    EXPECT_TRUE(Greenish(Pixel(199, 78))) << std::hex << Pixel(199, 78);  // the bar comes into view
}

TEST_F(DocViewTest, TheSameModeWithRedrawDoesNotRedraw) {
    view->SetDrawMode(kDrawPreview, false);
    // Counts are compared with this starting value, so the test does not depend on how many passes
    // ran before.
    const int32_t before = GrafView::DrawingPassCount();
    view->SetDrawMode(kDrawPreview, true);
    EXPECT_EQ(GrafView::DrawingPassCount(), before);
    view->SetDrawMode(kDrawKeyline, true);
    EXPECT_EQ(GrafView::DrawingPassCount(), before + 1);
    // "ChangedFlags" recomputes the mode and redraws.
    view->Activate();
    // Keyline was set directly, while the flags still ask for preview. Recomputing from the flags
    // therefore gives fast preview and drops keyline. The total of two passes shows that
    // activating and setting the flag drew nothing on their own.
    SetFlag("ViewFastDrawing", true);
    view->Notify(MNameIntern("ChangedFlags"), nullptr);
    EXPECT_EQ(view->GetDrawFlags(), kDrawFastPreview);
    EXPECT_EQ(GrafView::DrawingPassCount(), before + 2);
}

TEST_F(DocViewTest, ZoomStepsFollowTheTable) {
    struct Case {
        double from;
        int32_t steps;
        double to;
    };
    // A zoom between two entries, such as 1.3, steps to the nearest entry in the direction asked:
    // 2.0 up, 1.0 down. Steps past either end stop there, so 1.0 by -20 gives 0.0625 and 256 by 1
    // stays 256.
    const Case cases[] = {{1.0, 1, 2.0},     {1.0, -1, 0.5},    {1.3, 1, 2.0},    {1.3, -1, 1.0},
                          {256.0, 1, 256.0}, {0.0625, -1, 0.0625}, {1.0, 3, 8.0}, {1.0, -20, 0.0625}};
    for (const Case& c : cases)
        EXPECT_EQ(GrafView::ZoomTableStep(DoubleToFixed(c.from), c.steps), DoubleToFixed(c.to))
            << c.from << " by " << c.steps;
    EXPECT_EQ(GrafView::ZoomTableValue(GrafView::ZoomLastIndex()), F(256));
}

TEST_F(DocViewTest, MaxMagnificationBoundsTheTable) {
    struct Case {
        const char* text;
        double last;
    };
    // The last entry is a power of two not above the preference, and at least 1: 300 gives 256,
    // 5000 gives 4096, and 0.5 is raised to 1.
    for (const Case& c : {Case{"300", 256.0}, Case{"0.5", 1.0}, Case{"256", 256.0}, Case{"5000", 4096.0}}) {
        // The hook is a plain function pointer, so its lambda cannot capture anything; a static
        // string is how the row's text reaches it.
        static std::string text;
        text = c.text;
        // The hook has to be in place while RegisterPrefs runs, and is removed right after so that
        // later registrations do not pick up this limit.
        SetLocaleDefaultsHook(+[] { SetPrefByName("MaxMagnification", text); });
        RegisterPrefs();
        SetLocaleDefaultsHook(nullptr);
        EXPECT_EQ(GrafView::ZoomTableValue(GrafView::ZoomLastIndex()), DoubleToFixed(c.last)) << c.text;
    }
}

TEST_F(DocViewTest, APageTwiceTheWindowWidthFitsWithMargins) {
    // A page record holding only its rectangle.
    OPtr<VMpObj> page(NewObject<VMpObj>());
    PutTagFixed(page.get(), tag::kPageX, 0);
    PutTagFixed(page.get(), tag::kPageY, 0);
    PutTagFixed(page.get(), tag::kPageWidth, F(2 * kWidth));
    PutTagFixed(page.get(), tag::kPageHeight, F(100));
    view->ZoomToObject(page.get());
    // The page grown by 5 % a side is 2.2 window widths.
    EXPECT_NEAR(FixedToDouble(view->GetZoom()), 1.0 / 2.2, 1e-3);
    FixedRect visible;
    view->GetVisibleDocRect(visible);
    EXPECT_NEAR(FixedToDouble(visible.x0), -0.05 * 2 * kWidth, 0.5);
    EXPECT_NEAR(FixedToDouble(visible.x1), 1.05 * 2 * kWidth, 0.5);
}

// Fit Selection fits the selected elements (the document's selection is a
// plain list of them) with a twentieth on each side; with nothing selected
// the view fits as ZoomToObject (null) does. Drawn, the fitted element
// fills the middle.
TEST_F(DocViewTest, FitSelectionFitsTheSelectedElements) {
    ViewCommands commands(view.get(), nullptr);
    auto visibleNow = [&] {
        FixedRect visible{};
        EXPECT_TRUE(view->GetVisibleDocRect(visible));
        return visible;
    };
    // Records what a fit without an object shows, to be compared at the end with a fit for an
    // empty selection.
    view->ZoomToObject(nullptr);
    const FixedRect contents = visibleNow();
    view->ZoomTo(false, FixedRect{}, FixedPoint{F(10), F(10)}, 0);
    struct Case {
        std::vector<Element*> selected;
        double x0, y0, x1, y1;  // the bounds that are fitted
        // The bar has no stroke, so its bounds are its corners. The pair reaches from the square's
        // stroke edge at 17 to the bar's right edge at 180; its middle, x = 98.5, falls in the
        // white gap between 83 and 120, so no green is expected there.
        bool greenInMiddle;
    } cases[] = {{{bar.get()}, 120, 30, 180, 50, true}, {{square.get(), bar.get()}, 17, 17, 180, 83, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.size());
        OPtr<List> chosen(NewList(classid::kElement));
        for (Element* e : c.selected)
            chosen->Append(e);
        // The active document publishes its selection list as this value.
        doc->SetValue("CurrentSelection", chosen.get());
        commands.ZoomToSelection();
        const FixedRect visible = visibleNow();
        const double vx0 = FixedToDouble(visible.x0), vx1 = FixedToDouble(visible.x1);
        const double vy0 = FixedToDouble(visible.y0), vy1 = FixedToDouble(visible.y1);
        EXPECT_NEAR((vx0 + vx1) / 2, (c.x0 + c.x1) / 2, 1.0);
        EXPECT_NEAR((vy0 + vy1) / 2, (c.y0 + c.y1) / 2, 1.0);
        // The tighter axis shows the bounds plus a twentieth on each side.
        const double fitX = (vx1 - vx0) / ((c.x1 - c.x0) * 1.1), fitY = (vy1 - vy0) / ((c.y1 - c.y0) * 1.1);
        EXPECT_NEAR(std::min(fitX, fitY), 1.0, 0.02);
        aide->Clear();
        DrawVisible();
        EXPECT_EQ(Greenish(Pixel(kWidth / 2, kHeight / 2)), c.greenInMiddle);
    }
    // An empty list stands for nothing selected here, not a null value.
    OPtr<List> none(NewList(classid::kElement));
    doc->SetValue("CurrentSelection", none.get());
    commands.ZoomToSelection();
    const FixedRect fitted = visibleNow();
    EXPECT_EQ(fitted.x0, contents.x0);
    EXPECT_EQ(fitted.y0, contents.y0);
    EXPECT_EQ(fitted.x1, contents.x1);
}

TEST_F(DocViewTest, ARememberedViewOpensWithinTheTable) {
    doc->SetValue("LastDocViewCenter", OPtr<MString>(NewMString("50.0 60.0")).get());
    // The scale is far above the table's end, so attaching must hold it to 256 and still keep the
    // remembered centre.
    doc->SetValue("LastDocViewScale", OPtr<MString>(NewMString("100000")).get());
    view->AttachWindow(nullptr);
    EXPECT_EQ(view->GetZoom(), F(256));
    FixedPoint centre;
    FixedRect visible;
    view->GetVisibleDocRect(visible);
    // Each edge is halved before the sum, which keeps the addition within the Fixed range even for
    // edges far from the origin.
    EXPECT_NEAR(FixedToDouble(visible.x0 / 2 + visible.x1 / 2), 50.0, 0.01);
    EXPECT_NEAR(FixedToDouble(visible.y0 / 2 + visible.y1 / 2), 60.0, 0.01);
    (void)centre;
    doc->SetValue("LastDocViewScale", OPtr<MString>(NewMString("2.0")).get());
    view->AttachWindow(nullptr);
    EXPECT_EQ(view->GetZoom(), F(2));
}

// A remembered view whose centre lies off the pasteboard would open on
// empty white: the window opens fitted instead, as one without a
// remembered view does.
TEST_F(DocViewTest, ARememberedViewOffThePasteboardOpensFitted) {
    // The document has no remembered view yet, so this attach gives the fitted view the cases are
    // compared with.
    view->AttachWindow(nullptr);
    FixedRect fitted{};
    ASSERT_TRUE(view->GetVisibleDocRect(fitted));
    const Fixed fittedZoom = view->GetZoom();
    struct Case {
        const char* label;
        const char* centre;
        // Both scales are within the table, so the centre alone is what makes the view fall back
        // to fitting.
        const char* scale;
    } cases[] = {
        {"far left and below", "-50000.0 -50000.0", "1.0"},
        {"beyond the top right", "20000.0 20000.0", "4.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Moves and zooms away from the fitted view first; otherwise an AttachWindow that did
        // nothing would pass too.
        view->ZoomTo(false, FixedRect{}, FixedPoint{F(10), F(10)}, 3);
        doc->SetValue("LastDocViewCenter", OPtr<MString>(NewMString(c.centre)).get());
        doc->SetValue("LastDocViewScale", OPtr<MString>(NewMString(c.scale)).get());
        view->AttachWindow(nullptr);
        FixedRect visible{};
        ASSERT_TRUE(view->GetVisibleDocRect(visible));
        EXPECT_EQ(view->GetZoom(), fittedZoom);
        EXPECT_EQ(visible.x0, fitted.x0);
        EXPECT_EQ(visible.y0, fitted.y0);
        EXPECT_EQ(visible.x1, fitted.x1);
    }
}

// The remembered view is stored with "." under a locale whose decimal mark
// is a comma, and reads back as the zoom and centre it was.
TEST_F(DocViewTest, TheRememberedViewIsStoredWithADotWhateverTheLocale) {
    view->ZoomTo(false, FixedRect{}, FixedPoint{F(50.5), F(60.25)}, 1);
    ASSERT_EQ(view->GetZoom(), F(2));
    FixedPoint centre{};
    // The expected text is built from the centre the view reports, not from the point asked for,
    // so a centre adjusted by the view does not fail the test.
    view->GetVisibleCenter(centre);
    // The expected texts, made in the C locale.
    char expected[64];
    // This must run before the comma locale is active, because snprintf takes its decimal mark
    // from the locale.
    std::snprintf(expected, sizeof expected, "%.6f %.6f", FixedToDouble(centre.x), FixedToDouble(centre.y));
    // SaveViewState works on the document's active view, so the view is published for the call and
    // withdrawn afterwards.
    doc->SetValue("ActiveView", view.get());
    {
        test::CommaLocaleScope comma;
        ASSERT_TRUE(comma.Active()) << comma.Reason();
        // Checks that the locale really changes printf's output; without that the test would pass
        // without proving anything.
        ASSERT_EQ(test::PrintfFixed(2.0), "2,000000");
        doc->SaveViewState();
    }
    doc->SetValue("ActiveView", nullptr);
    auto* scale = ObjectCast<MString>(doc->GetDocPropValue("LastDocViewScale"));
    auto* where = ObjectCast<MString>(doc->GetDocPropValue("LastDocViewCenter"));
    ASSERT_NE(scale, nullptr);
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(scale->GetString(), "2.000000");
    EXPECT_EQ(where->GetString(), expected);
    EXPECT_EQ(MStringToFixed(scale), F(2));
    Fixed x = 0, y = 0;
    MStringToFixedPoint(where, &x, &y);
    // The tolerance is smaller than one Fixed unit, 1/65536 or about 0.000015, so the value read
    // back must be the same Fixed number.
    EXPECT_NEAR(FixedToDouble(x), FixedToDouble(centre.x), 1e-5);
    EXPECT_NEAR(FixedToDouble(y), FixedToDouble(centre.y), 1e-5);

    // The arrow keys' nudge distance reads its "." text in that locale too.
    doc->SetValue("CursorKeyDistance", OPtr<MString>(NewMString("2.5")).get());
    test::CommaLocaleScope comma;
    ASSERT_TRUE(comma.Active()) << comma.Reason();
    EXPECT_EQ(CursorKeyDistance(doc.get()), F(2.5));
}

TEST_F(DocViewTest, IdleDrawsPendingAreasUnlessAModalStyleIsSet) {
    view->Activate();
    view->SetDrawMode(kDrawPreview, false);
    const FixedRect area{F(10), F(10), F(90), F(90)};
    // The insertions count as shown: only the area asked for is pending.
    doc->ClearSelectionBounds();
    view->RedrawArea(area);
    EXPECT_TRUE(doc->ViewNeedsRedraw(view.get()));
    // While this value is set, an idle notification must draw nothing and leave the area pending;
    // the same notification after it is removed draws it.
    doc->SetValue("ModalStyle", OPtr<MString>(NewMString("1")).get());
    view->Notify(MNameIntern("AppIdle"), nullptr);
    EXPECT_EQ(GrafView::DrawingPassCount(), 0);
    EXPECT_EQ(Pixel(50, kHeight - 1 - 50), plat::rgb(255, 255, 255));
    doc->SetValue("ModalStyle", nullptr);
    view->Notify(MNameIntern("AppIdle"), nullptr);
    EXPECT_EQ(GrafView::DrawingPassCount(), 1);
    EXPECT_TRUE(Reddish(Pixel(50, kHeight - 1 - 50)));
    // Only the pending area was drawn: the green bar is still missing.
    EXPECT_EQ(DocPixel(150, 40), plat::rgb(255, 255, 255));
    EXPECT_FALSE(doc->ViewNeedsRedraw(view.get()));
}

TEST_F(DocViewTest, ProgressCopiesAfterTheDeadline) {
    DrawInfo info;
    view->InitDrawInfo(info);
    // Taking the delay off the deadline gives the time InitDrawInfo read from the clock, which
    // cannot be later than now.
    const uint32_t start = info.progressDeadline - kFirstProgressDelayMs;
    EXPECT_LE(start, plat::tickCount());
    view->ShowDrawProgress(info);
    EXPECT_EQ(aide->CopyUpCount(), 0);
    // Puts the deadline just in the past, so the next call must copy the bitmap up once and set a
    // new deadline.
    info.progressDeadline = plat::tickCount() - 1;
    view->ShowDrawProgress(info);
    EXPECT_EQ(aide->CopyUpCount(), 1);
    // The clock is read again after the call set the deadline, so up to 50 ms may pass between the
    // two without failing the test.
    EXPECT_GE(info.progressDeadline, plat::tickCount() + kProgressIntervalMs - 50);
    DrawInfo noView;
    // The deadline has long passed, so the missing view is the one reason for no copy.
    noView.progressDeadline = 0;
    ShowDrawProgress(noView);
    EXPECT_EQ(aide->CopyUpCount(), 1);
}

// A view whose tool is the handle tool, activated after a view of another
// document, chooses the pointer tool and ends its document's preview
// mode; activated again after its own document it keeps both.
TEST_F(DocViewTest, AHandleToolFromAnotherDocumentGivesWayToThePointerTool) {
    auto other = std::make_unique<DocMan>();
    OPtr<GrafView> second(NewObject<GrafView>());
    second->InitWithBoard(classid::kGrafView, other->GetDocBoard());
    OPtr<Tool> handle(new ToolStandIn(classid::kHandleTool, "HandleTool"));
    // Makes the fixture's document the last active one, so that activating the second view counts
    // as a change of document.
    view->Activate();
    second->SetTool(handle.get(), false, true);
    SetSelectedTool(handle.get());
    other->SetPreviewMode(true);
    second->Activate();
    EXPECT_EQ(GetSelectedTool(), SharedPointerTool());
    EXPECT_FALSE(other->GetHandlesMode());
    EXPECT_FALSE(GetPointerToolHoverFlag());
    // The same document again: nothing changes.
    second->Deactivate();
    SetSelectedTool(handle.get());
    other->SetPreviewMode(true);
    second->Activate();
    EXPECT_EQ(GetSelectedTool(), handle.get());
    EXPECT_TRUE(other->GetHandlesMode());
    // A view whose tool is not the handle tool leaves everything alone.
    second->Deactivate();
    view->Deactivate();
    view->Activate();
    EXPECT_EQ(GetSelectedTool(), handle.get());
    second->Detach();
    second.reset();
    SetSelectedTool(nullptr);
    other->SetPreviewMode(false);
    other.reset();
}

}  // namespace
}  // namespace iw
