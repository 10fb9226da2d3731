// The preview utilities: rectangle and scale arithmetic, page records by
// number, the print offsets (pending, committed, cancelled, reset, in
// print-area mode too), and drawing the layers for a preview into an
// off-screen canvas judged by its pixels (hidden layers, images, the user's
// abort).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "platform/app.h"
#include "platform/gfx.h"
#include "print/PreviewCanvas.h"
#include "print/PrintPreviewUtil.h"
#include "support/DocumentBuilders.h"
#include "support/FixedLiterals.h"

namespace iw::print_preview_util_test {
namespace {

using testlit::F;

// The factor is the outer size over the inner size on each axis, so 100 x 50 into 200 x 200 gives
// 2 and 4. Where the rectangles lie plays no part: the offset pair measures 100 x 50 and 200 x 100
// and gives 2 on both axes.
TEST(PreviewRectArithmetic, FitScaleCases) {
    struct Case {
        const char* label;
        FixedRect inner, outer;
        bool uniform;
        FixedPoint expected;
    };
    const std::vector<Case> cases = {
        {"100x50 into 200x200", {0, 0, F(100), F(50)}, {0, 0, F(200), F(200)}, false, {F(2), F(4)}},
        {"uniform keeps the smaller", {0, 0, F(100), F(50)}, {0, 0, F(200), F(200)}, true, {F(2), F(2)}},
        {"offset rects", {F(10), F(10), F(110), F(60)}, {F(-50), F(0), F(150), F(100)}, true, {F(2), F(2)}},
        {"letter into 306 square", {0, 0, F(612), F(792)}, {0, 0, F(306), F(306)}, true,
         {FixedDiv(F(306), F(792)), FixedDiv(F(306), F(792))}},
    };
    for (const Case& c : cases) {
        FixedPoint s{};
        FitScale(&c.inner, &c.outer, &s, c.uniform);
        // Exact comparison works because the whole ratios have no remainder, and the letter case
        // computes its expected value with the same FixedDiv, rounding included.
        EXPECT_EQ(s.x, c.expected.x) << c.label;
        EXPECT_EQ(s.y, c.expected.y) << c.label;
    }
    // A zero side leaves the output alone; null does nothing.
    FixedPoint untouched{7, 9};
    // The height of 0 cannot be divided by. The x factor would have been 10 / 100, yet it is not
    // written either: one flat side leaves both outputs as they were.
    const FixedRect flat{0, 0, F(100), 0}, outer{0, 0, F(10), F(10)};
    FitScale(&flat, &outer, &untouched, false);
    EXPECT_EQ(untouched.x, 7);
    FitScale(nullptr, &outer, &untouched, false);
    EXPECT_EQ(untouched.y, 9);
}

TEST(PreviewRectArithmetic, ClampScaleCentre) {
    // Without bounds the limits are 0 and 16128 on both axes, the same range that holds a dragged
    // page position in the preview.
    FixedRect r{F(-5), F(-5), F(20000), F(20000)};
    RectClamp(&r, nullptr);
    EXPECT_TRUE((RectsEqual(&r, std::data({FixedRect{0, 0, F(16128), F(16128)}}))));
    FixedRect bounded{F(-5), F(3), F(50), F(80)};
    const FixedRect bounds{0, 0, F(40), F(40)};
    // Each edge is limited by itself, so y0 = 3, already in range, stays while the other three
    // move to the bounds.
    RectClamp(&bounded, &bounds);
    EXPECT_EQ(bounded.x0, 0);
    EXPECT_EQ(bounded.y0, F(3));
    EXPECT_EQ(bounded.x1, F(40));
    EXPECT_EQ(bounded.y1, F(40));

    FixedRect s{F(10), F(20), F(30), F(40)};
    const FixedPoint two{F(2), F(4)}, zero{0, F(2)};
    // With true the edges are multiplied, the origin included: (10, 20, 30, 40) by (2, 4) becomes
    // (20, 80, 60, 160).
    RectScale(&s, &two, true);
    EXPECT_EQ(s.x1, F(60));
    EXPECT_EQ(s.y1, F(160));
    // With false the edges are divided, so y0 goes from 80 to 40. The zero factor skips its own
    // axis and does not stop the other one.
    RectScale(&s, &zero, false);  // x factor 0: x stays, y divided
    EXPECT_EQ(s.x0, F(20));
    EXPECT_EQ(s.y0, F(40));

    FixedRect small{0, 0, F(10), F(10)};
    const FixedRect big{F(100), F(200), F(300), F(300)};
    // The middle of the big rectangle is (200, 250). Half the small size, 5, comes off each
    // coordinate, which gives (195, 245).
    CentreRect(&small, &big);
    EXPECT_EQ(small.x0, F(195));
    EXPECT_EQ(small.y0, F(245));
    FixedRect axis{0, 0, F(10), F(10)};
    // With false just x is moved. The y that centring would give comes back as the result, and the
    // rectangle's own y stays at 0, so a caller wanting both has to apply the returned value.
    EXPECT_EQ(CentreRectOnAxis(&axis, &big, false), F(245));
    EXPECT_EQ(axis.x0, F(195));
    EXPECT_EQ(axis.y0, 0);

    FixedRect moved{F(5), F(6), F(15), F(26)};
    FixedPoint offset{};
    // The offset is what was added to reach the origin, so it is the negative of the old corner:
    // (-5, -6). The size stays 10 x 20, which puts y1 at 20.
    RectToOrigin(&moved, &offset);
    EXPECT_EQ(offset.x, F(-5));
    EXPECT_EQ(moved.y1, F(20));
    FixedPoint size{};
    const FixedRect inverted{F(10), F(10), F(4), F(2)};
    // The size comes out positive even when the corners are swapped: from 10 to 4 is 6, and from
    // 10 to 2 is 8.
    RectSize(&inverted, &size);
    EXPECT_EQ(size.x, F(6));
    EXPECT_EQ(size.y, F(8));
    const FixedRect thin{0, 0, F(10), kFixedHalf};
    // Being 10 points wide is not enough: a height of half a point makes the whole rectangle count
    // as invisible.
    EXPECT_FALSE(RectIsVisible(&thin));
    EXPECT_TRUE(RectIsVisible(&moved));
    const FixedPoint edge{F(15), F(26)};
    // The point is the upper right corner itself, so the far edges belong to the rectangle.
    EXPECT_TRUE(RectContainsPoint(std::data({FixedRect{F(5), F(6), F(15), F(26)}}), &edge));
    // Two nulls compare as equal, while a null and a real rectangle do not.
    EXPECT_TRUE(RectsEqual(nullptr, nullptr));
    EXPECT_FALSE(RectsEqual(&moved, nullptr));
    // Null arguments do nothing.
    RectClamp(nullptr, nullptr);
    // These calls have no result to check. The test passes if they return without touching the
    // null pointer.
    RectOffset(nullptr, &edge);
    CentreRect(nullptr, &big);
}

// Window id 0 stands for no window. The rectangle starts with non-zero values, so the check shows
// that zeros are written rather than the output being left alone. Erasing has no result and just
// has to return.
TEST(PreviewRectArithmetic, DeadWindowGivesZeroRect) {
    FixedRect r{1, 2, 3, 4};
    ClientRectFixed(0, &r);
    EXPECT_TRUE((RectsEqual(&r, std::data({FixedRect{}}))));
    EraseWindowClient(0);
}

// A current document of three 200 x 300 pages at x = 0, 300, 600.
class PreviewPages : public ::testing::Test {
protected:
    // Builds a document whose page list holds just the three records made here. The drawing port
    // is not opened, since the tests on this fixture work on records alone, and the derived
    // fixture that draws opens it first.
    void SetUp() override {
        doc = testdoc::NewNativeDocMan();
        MList* pages = doc->GetPageList();
        MList* layers = doc->AccessBlock()->GetLayerList();
        // Pages layers are emptied before BuildPageElements fills them from the new records, so no
        // element is left that belongs to a removed page.
        for (int32_t i = 0; i < layers->Count(); ++i)
            if (auto* l = ObjectCast<Layer>(layers->At(i)); l && l->IsPagesLayer())
                while (l->GetCount() > 0)
                    l->RemoveElem(l->GetElem(0));
        // The page records and their guide groups refer to each other.
        for (int32_t i = 0; i < pages->Count(); ++i)
            PutTagObject(pages->At(i), tag::kPageGuideGroup, nullptr);
        pages->RemoveAll();
        for (double x : {0.0, 300.0, 600.0}) {
            OPtr<VMpObj> page(NewPageRecord(0, F(9), false, F(200), F(300)));
            PutTagFixed(page.get(), tag::kPageX, F(x));
            PutTagFixed(page.get(), tag::kPageY, F(0));
            // The print position lies 10 right of and 20 above the page's corner. A test can thus
            // tell a page rectangle from a print rectangle, and a reset position from an untouched
            // one.
            PutTagFixed(page.get(), tag::kPagePrintX, F(x + 10));
            PutTagFixed(page.get(), tag::kPagePrintY, F(20));
            PutTagFixed(page.get(), tag::kPagePlacementX, kNoPrintOffset);
            PutTagFixed(page.get(), tag::kPagePlacementY, kNoPrintOffset);
            pages->Append(page.get());
        }
        doc->BuildPageElements();
        // The page helpers take no document argument and work on the current one, so this has to
        // come before the first of their calls.
        SetCurrentDocMan(doc.get());
    }
    void TearDown() override {
        SetCurrentDocMan(nullptr);
        // The user's abort is global and would stay latched for the next test if a check failed
        // halfway.
        ResetUserAbort();
        // The page records and their guide groups refer to each other, and
        // closing breaks the document's cycles with its board.
        if (MList* pages = doc ? doc->GetPageList() : nullptr)
            for (int32_t i = 0; i < pages->Count(); ++i)
                PutTagObject(pages->At(i), tag::kPageGuideGroup, nullptr);
        if (doc)
            doc->Close();
        doc = nullptr;
    }
    Object* Page(int32_t n) { return doc->GetPageList()->At(n - 1); }

    OPtr<DocMan> doc;
};

TEST_F(PreviewPages, PageByNumberRange) {
    // Fatal on failure, because Page below indexes the list without a range check.
    ASSERT_EQ(PageCount(), 3);
    EXPECT_EQ(PageByNumber(0), nullptr);
    EXPECT_EQ(PageByNumber(-1), nullptr);
    EXPECT_EQ(PageByNumber(4), nullptr);
    EXPECT_EQ(PageByNumber(2), Page(2));
    FixedRect r{};
    // Page 3 starts at 600 and is 200 wide.
    PageRectByNumber(3, &r);
    EXPECT_EQ(r.x0, F(600));
    EXPECT_EQ(r.x1, F(800));
    // The rectangle still holds page 3 from the call above, so this shows that an unknown number
    // writes zeros over the old values.
    PageRectByNumber(4, &r);
    EXPECT_TRUE((RectsEqual(&r, std::data({FixedRect{}}))));
    PrintRectByNumber(2, &r);
    // The print position replaces the page's corner and the size is kept: 300 + 10 = 310 across,
    // and 20 to 320 up.
    EXPECT_EQ(r.x0, F(310));
    EXPECT_EQ(r.y0, F(20));
    EXPECT_EQ(r.y1, F(320));
    FixedPoint origin{5, 5};
    // Unlike the rectangle call, this one leaves its output alone when the number is out of range,
    // so the 5 survives. A caller has to set a starting value.
    PageOriginByNumber(9, &origin);
    EXPECT_EQ(origin.x, 5);
    // Having no document is an ordinary case for these helpers: the count is 0, and page 1 comes
    // back as null.
    SetCurrentDocMan(nullptr);
    EXPECT_EQ(PageCount(), 0);
    EXPECT_EQ(PageByNumber(1), nullptr);
}

TEST_F(PreviewPages, CommitCancelResetOffsets) {
    // Page 1 dragged on both axes, page 2 on x only (its y stays none).
    PutTagFixed(Page(1), tag::kPagePlacementX, F(40));
    PutTagFixed(Page(1), tag::kPagePlacementY, F(50));
    PutTagFixed(Page(2), tag::kPagePlacementX, F(70));
    EXPECT_TRUE(CommitPrintOffsets());
    EXPECT_EQ(GetTagFixed(Page(1), tag::kPagePrintX), F(40));
    EXPECT_EQ(GetTagFixed(Page(1), tag::kPagePrintY), F(50));
    EXPECT_EQ(GetTagFixed(Page(2), tag::kPagePrintX), F(70));
    // Page 2 had no pending y, so its old print y of 20 stays. Copying the marker value over it
    // would have lost the position.
    EXPECT_EQ(GetTagFixed(Page(2), tag::kPagePrintY), F(20));
    // Page 3 had nothing pending at all and keeps 600 + 10.
    EXPECT_EQ(GetTagFixed(Page(3), tag::kPagePrintX), F(610));

    // Cancelling must clear the pending values on all three pages and leave the committed ones, as
    // the check of page 1 at 40 further down confirms.
    CancelPendingOffsets();
    for (int32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(GetTagFixed(Page(n), tag::kPagePlacementX), kNoPrintOffset) << n;
        EXPECT_EQ(GetTagFixed(Page(n), tag::kPagePlacementY), kNoPrintOffset) << n;
    }
    // Nothing pending: a commit changes nothing.
    EXPECT_FALSE(CommitPrintOffsets());
    EXPECT_EQ(GetTagFixed(Page(1), tag::kPagePrintX), F(40));

    // A pending value is set first so that the reset has one to drop.
    PutTagFixed(Page(3), tag::kPagePlacementX, F(1));
    ResetPrintOffsets();
    for (int32_t n = 1; n <= 3; ++n) {
        // Reset goes to the page's own corner, at 0, 300 and 600 across and 0 up, and not to the
        // offsets of 10 and 20 the fixture started with.
        EXPECT_EQ(GetTagFixed(Page(n), tag::kPagePrintX), F(300 * (n - 1))) << n;
        EXPECT_EQ(GetTagFixed(Page(n), tag::kPagePrintY), 0) << n;
        EXPECT_EQ(GetTagFixed(Page(n), tag::kPagePlacementX), kNoPrintOffset) << n;
        EXPECT_EQ(GetTagFixed(Page(n), tag::kPagePlacementY), kNoPrintOffset) << n;
    }
}

TEST_F(PreviewPages, PrintAreaModeUsesTheAreaRecord) {
    FixedRect area{F(300), F(200), F(100), F(50)};  // stored with its corners swapped
    // With false this call stores the rectangle and does not read it, in spite of its name. The
    // pair accessors below follow the same pattern: false writes and true reads.
    doc->GetPrintArea(&area, false);
    // The mode is kept as a text value on the document. It must be on before the calls below, as
    // number 0 stands for the print area in this mode and is no page otherwise.
    doc->SetValue("DoingPrintArea", MStringFromBool(true));
    ASSERT_TRUE(InPrintAreaMode());
    FixedRect r{};
    PrintRectByNumber(0, &r);
    // The swapped corners come back in order, as (100, 50, 300, 200).
    EXPECT_EQ(r.x0, F(100));
    EXPECT_EQ(r.y0, F(50));
    EXPECT_EQ(r.x1, F(300));

    // Placement moves the lower left corner and keeps the size of 200 x 150, so the far corner
    // lands at (220, 180).
    FixedPoint placement{F(20), F(30)};
    doc->AccessPrintAreaPairA(&placement, false);
    PrintRectByNumber(0, &r);
    EXPECT_EQ(r.x0, F(20));
    EXPECT_EQ(r.y0, F(30));
    EXPECT_EQ(r.x1, F(220));
    EXPECT_EQ(r.y1, F(180));

    // Commit copies the placement in pair A to both pair B and pair C. The checks read x from one
    // and y from the other.
    CommitPrintOffsets();
    FixedPoint b{}, c{};
    doc->AccessPrintAreaPairB(&b, true);
    doc->AccessPrintAreaPairC(&c, true);
    EXPECT_EQ(b.x, F(20));
    EXPECT_EQ(c.y, F(30));

    // A new drag, then cancel: the placement goes back to the anchor.
    placement = FixedPoint{F(90), F(90)};
    doc->AccessPrintAreaPairA(&placement, false);
    CancelPendingOffsets();
    doc->AccessPrintAreaPairA(&placement, true);
    // Pair A held 90 from the new drag. Cancel puts back the 20 committed earlier, unlike a page
    // record, where cancelling leaves no offset.
    EXPECT_EQ(placement.x, F(20));

    ResetPrintOffsets();
    // The three accessors have the same signature, so they can be called through member pointers
    // in one loop. After a reset all of them must hold the marker on both axes, anchors included.
    for (auto access : {&DocMan::AccessPrintAreaPairA, &DocMan::AccessPrintAreaPairB,
                        &DocMan::AccessPrintAreaPairC}) {
        FixedPoint p{};
        (doc.get()->*access)(&p, true);
        EXPECT_EQ(p.x, kNoPrintOffset);
        EXPECT_EQ(p.y, kNoPrintOffset);
    }
}

// Layers drawn for a preview, judged by the pixels of a 100 x 100 canvas at
// one pixel a point over (0, 0, 100, 100).
class PreviewLayers : public PreviewPages {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    // The port must be up before the document is built and stay up until the base class has let it
    // go, so TearDown runs in the opposite order.
    void SetUp() override {
        PortInit();
        PreviewPages::SetUp();
    }
    void TearDown() override {
        PreviewPages::TearDown();
        PortShutdown();
    }

    // Whether the canvas's centre pixel is dark after drawing.
    bool DrawsInk(bool withHidden, bool withImages, bool* answered = nullptr) {
        // One pixel a point with the origin at 0 makes document coordinates and pixels agree, so
        // the point (50, 50) is the pixel read at the end.
        OPtr<OffscreenCanvas> canvas(
            NewOffscreenCanvas(FixedPoint{0, 0}, FixedPoint{kFixedOne, kFixedOne}, FixedRect{0, 0, F(100), F(100)}, 32));
        const FixedRect rect{0, 0, F(100), F(100)};
        // The port state is pushed before the canvas is set and popped after drawing, so a later
        // port user does not draw into this canvas.
        PortPush();
        PortSetCanvas(canvas.get());
        PortForceFocus();
        DrawInfo info;
        // The draw info holds a pointer to the local rectangle, which therefore has to outlive the
        // drawing call.
        info.updateRects = &rect;
        info.updateRectCount = 1;
        info.drawMode = 6;
        const bool done = DrawLayersForPreview(doc.get(), &rect, info, withHidden, withImages, false);
        PortPop();
        if (answered)
            *answered = done;
        const plat::Bitmap bitmap = canvas->GetHDC()->toDib(24);
        const plat::Color c = bitmap.pixel(50, 50);
        // One channel is enough, as these tests draw nothing but black.
        return (c & 0xFF) < 128;
    }

    // No new layer is made: the square goes on the block's default layer, which is then hidden.
    // The square spans 20 to 80 on both axes and so covers the centre pixel. The returned layer
    // belongs to the document.
    Layer* AddHiddenLayerWithSquare() {
        Block* block = doc->AccessBlock();
        Layer* layer = block->GetDefaultLayer();
        OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
        OPtr<Path> square(testdoc::FilledRect(FixedRect{F(20), F(20), F(80), F(80)}, black.get()));
        square->AddTo(layer, kAppendIndex);
        // The complement turns the 16-bit flags into an int, so the result is cast back. Just the
        // visible bit is cleared.
        layer->SetLayerFlags(static_cast<uint16_t>(layer->GetLayerFlags() & ~kLayerVisible));
        return layer;
    }
};

TEST_F(PreviewLayers, HiddenLayerOnlyWithHidden) {
    AddHiddenLayerWithSquare();
    // Drawing without hidden layers comes first, which proves the centre is blank without the
    // square.
    EXPECT_FALSE(DrawsInk(false, true));
    EXPECT_TRUE(DrawsInk(true, true));
}

TEST_F(PreviewLayers, AbortStopsAndRestoresImageSwitch) {
    AddHiddenLayerWithSquare();
    // The abort is latched before drawing starts, so no ink may appear and the call has to report
    // false.
    LatchUserAbort();
    bool done = true;
    EXPECT_FALSE(DrawsInk(true, false, &done));
    EXPECT_FALSE(done);
    // Images were switched off for this drawing. The switch is global, so it must be on again even
    // when the drawing was cut short.
    EXPECT_TRUE(ImageImport::DrawImages());
    ResetUserAbort();
    // The same call completes once the abort is reset, so it was the abort that kept the square
    // away.
    EXPECT_TRUE(DrawsInk(true, false, &done));
    EXPECT_TRUE(done);
    EXPECT_TRUE(ImageImport::DrawImages());
    // Null arguments draw nothing.
    DrawInfo info;
    // Having nothing to draw is not an abort, so the result is true.
    EXPECT_TRUE(DrawLayersForPreview(nullptr, nullptr, info, true, true, true));
}

}  // namespace
}  // namespace iw::print_preview_util_test

namespace iw::print_preview_util_test {
namespace {

// Canvases of 100 x 100 pixels over the page area (0, 0, 100, 100).
class PreviewCanvases : public PreviewLayers {
protected:
    // Dark pixels of the canvas in the left and right halves.
    static std::pair<int, int> DarkHalves(OffscreenCanvas* canvas) {
        // Converting to 24 bits gives the count one pixel format to read.
        const plat::Bitmap bitmap = canvas->GetHDC()->toDib(24);
        int left = 0, right = 0;
        // Columns 0 to 49 count as left and 50 to 99 as right. The whole bitmap is counted, so a
        // stray dark pixel anywhere breaks the checks for 0.
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                if ((bitmap.pixel(x, y) & 0xFF) < 128)
                    ++(x < bitmap.width() / 2 ? left : right);
        return {left, right};
    }
    const FixedRect rect{0, 0, F(100), F(100)};
    const FixedRect bounds{0, 0, F(100), F(100)};
};

TEST_F(PreviewCanvases, RenderedMirroredHiddenAndCrossed) {
    // A square in the left half only, on a hidden layer.
    Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
    // 30 x 40 points make about 1200 dark pixels at this scale. The checks ask for more than 900,
    // which leaves room for how the edges are drawn.
    OPtr<Path> square(testdoc::FilledRect(FixedRect{F(10), F(30), F(40), F(70)}, black.get()));
    square->AddTo(layer, kAppendIndex);
    layer->SetLayerFlags(static_cast<uint16_t>(layer->GetLayerFlags() & ~kLayerVisible));

    PreviewRenderOptions options;
    OPtr<OffscreenCanvas> hidden(NewPreviewCanvas(doc.get(), &rect, &bounds, {kFixedOne, kFixedOne}, options));
    ASSERT_TRUE(hidden);
    // The default options leave hidden layers out, so the canvas comes back valid but without a
    // dark pixel.
    EXPECT_EQ(DarkHalves(hidden.get()), std::make_pair(0, 0));
    hidden->Release();

    options.withHidden = true;
    OPtr<OffscreenCanvas> shown(NewPreviewCanvas(doc.get(), &rect, &bounds, {kFixedOne, kFixedOne}, options));
    ASSERT_TRUE(shown);
    const auto [left, right] = DarkHalves(shown.get());
    EXPECT_GT(left, 900);
    EXPECT_EQ(right, 0);
    shown->Release();

    // Hidden layers stay on from the step before. Mirrored in a width of 100, the square from 10
    // to 40 lands at 60 to 90, wholly in the right half.
    options.mirror = true;
    OPtr<OffscreenCanvas> mirrored(NewPreviewCanvas(doc.get(), &rect, &bounds, {kFixedOne, kFixedOne}, options));
    ASSERT_TRUE(mirrored);
    const auto [mirroredLeft, mirroredRight] = DarkHalves(mirrored.get());
    EXPECT_EQ(mirroredLeft, 0);
    EXPECT_GT(mirroredRight, 900);
    mirrored->Release();
    // Rendering must leave the global preview state off and image drawing on, or later drawing
    // elsewhere would be affected.
    EXPECT_FALSE(PreviewDrawingOn());
    EXPECT_TRUE(ImageImport::DrawImages());

    // The frame runs from 10 to 90 on both axes, so its diagonals meet at (50, 50). In row 30 they
    // pass x = 30 and x = 70, well away from the light sample at x = 50. The square ends at x =
    // 40, so the dark centre cannot come from it.
    const FixedRect frame{F(10), F(10), F(90), F(90)};
    OPtr<OffscreenCanvas> crossed(
        NewCrossedPreviewCanvas(doc.get(), &rect, &bounds, &frame, {kFixedOne, kFixedOne}, false));
    ASSERT_TRUE(crossed);
    const plat::Bitmap bitmap = crossed->GetHDC()->toDib(24);
    EXPECT_LT(bitmap.pixel(50, 50) & 0xFF, 128u);  // the diagonals cross
    EXPECT_GT(bitmap.pixel(50, 30) & 0xFF, 128u);
    crossed->Release();

    // A missing document or frame gives a null canvas and no exception, so callers have to test
    // the result.
    EXPECT_EQ(NewPreviewCanvas(nullptr, &rect, &bounds, {kFixedOne, kFixedOne}, options), nullptr);
    EXPECT_EQ(NewCrossedPreviewCanvas(doc.get(), &rect, &bounds, nullptr, {kFixedOne, kFixedOne}, false), nullptr);
}

}  // namespace
}  // namespace iw::print_preview_util_test
