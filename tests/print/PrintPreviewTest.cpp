// The print dialog's paper preview: the sheet fitted into the pane, the
// page position the user drags (kept on the page record as its pending
// offset), the fit factor with room for the marks, the marks layer's
// redraw flag, mirroring, and the painted pane judged by its pixels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawPort.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "print/PrintDoc.h"
#include "print/PrintPreview.h"
#include "print/PrintPreviewMgr.h"
#include "print/PrintPreviewUtil.h"
#include "support/DocumentBuilders.h"
#include "support/FixedLiterals.h"

namespace iw::print_preview_test {
namespace {

using testlit::F;

// The checks place the sheet area from x = 10 to kPaneW - 8 = 316, so 18 of the 324 pixels go to
// the insets and 306 remain. The height loses 20 of its 326 in the same way. The expected scales
// below are built on 306, so a new pane size means new numbers there too.
constexpr int32_t kPaneW = 324, kPaneH = 326;  // a 306 x 306 area inside the insets
const FixedRect kLetter{0, 0, F(612), F(792)};
// An 18-point border on all four sides leaves 576 x 756 points, the two numbers the fit factor
// test divides by.
const FixedRect kLetterImageable{F(18), F(18), F(594), F(774)};

// A current document of three 200 x 300 pages with a 9-point bleed at
// x = 100, 400, 700 (y = 100), printing from their own corners, and a black
// square on the first page's lower left quarter.
class PrintPreviewTest : public ::testing::Test {
protected:
    // The platform layer is started once for the whole suite, while the drawing port is opened and
    // shut around each test.
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    // The order matters: the port comes up first, the new document is emptied of its own pages,
    // the page records are appended, the page elements are built from them, and then the document
    // becomes current, which is how the preview finds its pages.
    void SetUp() override {
        PortInit();
        doc = testdoc::NewNativeDocMan();
        MList* pages = doc->GetPageList();
        MList* layers = doc->AccessBlock()->GetLayerList();
        // The page elements of the new document are taken off its pages layers, so that
        // BuildPageElements below starts from empty layers. Removing element 0 until the count is
        // 0 avoids skipping elements as the list shrinks.
        for (int32_t i = 0; i < layers->Count(); ++i)
            if (auto* l = ObjectCast<Layer>(layers->At(i)); l && l->IsPagesLayer())
                while (l->GetCount() > 0)
                    l->RemoveElem(l->GetElem(0));
        // A page record and its guide group refer to each other, so the link is cut before the
        // list lets go of the records. Otherwise the pair would keep itself alive.
        for (int32_t i = 0; i < pages->Count(); ++i)
            PutTagObject(pages->At(i), tag::kPageGuideGroup, nullptr);
        pages->RemoveAll();
        for (double x : {100.0, 400.0, 700.0}) {
            OPtr<VMpObj> page(NewPageRecord(0, F(9), false, F(200), F(300)));
            PutTagFixed(page.get(), tag::kPageX, F(x));
            PutTagFixed(page.get(), tag::kPageY, F(100));
            PutTagFixed(page.get(), tag::kPagePrintX, F(x));
            PutTagFixed(page.get(), tag::kPagePrintY, F(100));
            // kNoPrintOffset marks an axis with no pending drag. With both axes unset, the
            // position comes from the print offset stored just above.
            PutTagFixed(page.get(), tag::kPagePlacementX, kNoPrintOffset);
            PutTagFixed(page.get(), tag::kPagePlacementY, kNoPrintOffset);
            pages->Append(page.get());
        }
        doc->BuildPageElements();
        OPtr<Color6> black(testdoc::SharedCmyk(0, 0, 0, 65535));
        // Page 1 spans 100 to 300 across and 100 to 400 up, so this square covers half its width
        // and half its height from the lower left corner. The pixel checks in the painting test
        // depend on these proportions.
        OPtr<Path> square(testdoc::FilledRect(FixedRect{F(100), F(100), F(200), F(250)}, black.get()));
        square->AddTo(doc->AccessBlock()->GetDefaultLayer(), kAppendIndex);
        SetCurrentDocMan(doc.get());

        plat::WindowClass cls;
        cls.name = "PrintPreviewTestPane";
        // The window procedure does nothing of its own. What the tests look at comes from their
        // direct calls to Paint, not from paint messages.
        cls.proc = [](plat::Event& e) -> intptr_t { return plat::defaultProc(e); };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "PrintPreviewTestPane";
        // A popup without border or caption has a client area as large as the window, so the
        // pane's inside is exactly kPaneW x kPaneH.
        spec.style = plat::WS_POPUP;
        spec.rect = {0, 0, kPaneW, kPaneH};
        pane = plat::create(spec);
        // A fatal failure here skips the test body, but TearDown still runs, which is why TearDown
        // checks doc before using it.
        ASSERT_NE(pane, 0u);
    }
    // Things go in reverse order of their making: the preview before its window, the window before
    // its class, and the document before the port is shut down.
    void TearDown() override {
        preview = nullptr;
        plat::destroy(pane);
        plat::unregisterClass("PrintPreviewTestPane");
        SetCurrentDocMan(nullptr);
        // The fit factor test switches the edition code, which is global, so it is put back to 0
        // for the tests that follow.
        SetEditionCode(0);
        if (MList* pages = doc ? doc->GetPageList() : nullptr)
            for (int32_t i = 0; i < pages->Count(); ++i)
                PutTagObject(pages->At(i), tag::kPageGuideGroup, nullptr);
        if (doc)
            doc->Close();
        doc = nullptr;
        PortShutdown();
    }
    // The fixture holds the preview and the returned pointer is only borrowed: it is good until
    // the next Make or TearDown. No client rectangle is passed, so the sheet area has to come from
    // the pane itself.
    PrintPreview* Make(int32_t page, uint32_t flags = 0, const FixedRect* imageable = &kLetterImageable) {
        preview = NewPrintPreview(page, kLetter, imageable, nullptr, flags, pane);
        return preview.get();
    }
    // Page numbers start at 1 and list indexes at 0. The number is not checked here, so callers
    // keep to 1 to 3.
    Object* Page(int32_t n) { return doc->GetPageList()->At(n - 1); }
    // Hands back a copy, so a test can keep a rectangle from before a drag or an option change and
    // compare it with a later one.
    FixedRect Rect(int32_t kind) {
        FixedRect r{};
        preview->GetRect(&r, kind);
        return r;
    }
    // The pane as painted.
    plat::Bitmap Painted() {
        // Painting goes to a bitmap of the pane's size rather than to the window, so the pixels do
        // not depend on the pane being shown.
        plat::Bitmap bitmap = plat::Bitmap::create(kPaneW, kPaneH, 32);
        auto dc = plat::DC::onBitmap(bitmap);
        preview->Paint(*dc);
        return bitmap;
    }
    // All three channels must be under 100. The sheet's shadow at 128 and a cyan bar with two
    // channels at 255 therefore do not count as dark, while slightly softened black does.
    static bool Dark(const plat::Bitmap& b, int32_t x, int32_t y) {
        const plat::Color c = b.pixel(x, y);
        return (c & 0xFF) < 100 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100;
    }
    // Drops the 16 fraction bits, so a position of 34.8 becomes pixel 34.
    static int32_t Px(Fixed v) { return static_cast<int32_t>(v >> 16); }

    OPtr<DocMan> doc;
    OPtr<PrintPreview> preview;
    plat::WindowId pane = 0;
};

TEST_F(PrintPreviewTest, SheetFittedAndCentredInThePane) {
    Make(1);
    // Height is the tighter side: 306 / 792 is about 0.386, against 306 / 612 = 0.5 for the width.
    // Both axes must take the smaller factor.
    const Fixed s = FixedDiv(F(306), F(792));
    ScalePair scale;
    preview->GetScale(&scale, previewkind::kTarget);
    EXPECT_EQ(scale.x, s);
    EXPECT_EQ(scale.y, s);
    const FixedRect area = Rect(previewkind::kSheetArea);
    EXPECT_EQ(area.x0, F(10));
    EXPECT_EQ(area.x1, F(kPaneW - 8));
    EXPECT_EQ(area.y1 - area.y0, F(306));
    const FixedRect sheet = Rect(previewkind::kTarget);
    EXPECT_NEAR(FixedToDouble(sheet.y0 - area.y0), 0, 0.01) << "the sheet fills the area's height";
    EXPECT_NEAR(FixedToDouble(sheet.x1 - sheet.x0), 612 * 306.0 / 792, 0.01);
    // The sheet is about 236.5 wide, which leaves some 34.8 on each side. Halving an odd remainder
    // can leave the two gaps a unit of 1/65536 apart, hence the tolerance of two units.
    EXPECT_NEAR(FixedToDouble(sheet.x0 - area.x0), FixedToDouble(area.x1 - sheet.x1), 1.0 / 65536 * 2)
        << "centred horizontally";
    // The imageable area keeps its place on the sheet.
    const FixedRect view = Rect(previewkind::kView);
    EXPECT_NEAR(FixedToDouble(view.x0 - sheet.x0), 18 * 306.0 / 792, 0.01);
    EXPECT_NEAR(FixedToDouble(sheet.y1 - view.y1), 18 * 306.0 / 792, 0.01);
    // The page position starts at the page's print rectangle; kind 7 is it
    // with the bleed; the paper's own kinds read back as given.
    EXPECT_TRUE(RectsEqual(std::data({Rect(previewkind::kPosition)}), std::data({FixedRect{F(100), F(100), F(300), F(400)}})));
    // Page 1 from 100 to 300 and 100 to 400 grows by 9 on every side, giving 91, 309 and 409. The
    // braced list behind std::data is a temporary that lasts until the end of this statement, so
    // its pointer must not be kept.
    EXPECT_TRUE(RectsEqual(std::data({Rect(previewkind::kPage)}), std::data({FixedRect{F(91), F(91), F(309), F(409)}})));
    EXPECT_TRUE(RectsEqual(std::data({Rect(previewkind::kPaper)}), &kLetter));
    FixedPoint offset;
    preview->GetViewOffset(&offset, previewkind::kImageable);
    EXPECT_EQ(offset.x, F(18));
    // A new preview starts with the flag set, so its marks are due for drawing before anything has
    // changed.
    EXPECT_EQ(preview->GetFlags() & kPrintPreviewMarksDirty, kPrintPreviewMarksDirty);
}

// Construction reports a bad page or a missing window by throwing an ExceptionRec with code 0, not
// by returning null. An exception of another type would escape the handler and fail the test.
TEST_F(PrintPreviewTest, RefusedConstruction) {
    struct Case {
        const char* label;
        int32_t page;
        bool window;
    } cases[] = {
        {"page 0 outside print-area mode", 0, true},
        {"negative page", -1, true},
        {"past the page count", 4, true},
        {"no window", 1, false},
    };
    for (const Case& c : cases) {
        try {
            OPtr<PrintPreview> p(NewPrintPreview(c.page, kLetter, nullptr, nullptr, 0, c.window ? pane : 0));
            ADD_FAILURE() << c.label << ": made";
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), 0) << c.label;
        }
    }
    // Page 1 was a valid number until now. Without a current document the page count is 0, so the
    // same call has to throw.
    SetCurrentDocMan(nullptr);
    EXPECT_THROW(OPtr<PrintPreview>(NewPrintPreview(1, kLetter, nullptr, nullptr, 0, pane)), ExceptionRec)
        << "no document, no pages";
}

TEST_F(PrintPreviewTest, DragMovesThePendingOffsetWithinTheDocument) {
    Make(1);
    ScalePair s6;
    preview->GetScale(&s6, previewkind::kTarget);
    // 20 screen pixels right and 10 up are 20 and 10 pixels' worth of points.
    preview->DragBy(FixedPoint{F(20), F(10)});
    // At a scale of about 0.386, 20 pixels are 51.8 points and 10 pixels are 25.9, so the corner
    // goes from (100, 100) to about (151.8, 125.9).
    const FixedRect moved = Rect(previewkind::kPosition);
    EXPECT_NEAR(FixedToDouble(moved.x0), 100 + 20 / FixedToDouble(s6.x), 0.01);
    EXPECT_NEAR(FixedToDouble(moved.y0), 100 + 10 / FixedToDouble(s6.y), 0.01);
    // The record keeps the new corner in document coordinates, not the distance dragged. That lets
    // a commit use the pending value as the print offset directly.
    EXPECT_EQ(GetTagFixed(Page(1), tag::kPagePlacementX), moved.x0) << "pending offset";
    EXPECT_EQ(GetTagFixed(Page(1), tag::kPagePlacementY), moved.y0);
    EXPECT_EQ(GetTagFixed(Page(1), tag::kPagePrintX), F(100)) << "committed offset untouched";
    EXPECT_EQ(Rect(previewkind::kPage).x0, moved.x0 - F(9)) << "kind 7 follows with the bleed";

    // Deltas are in screen pixels: -200 is about -518 points, which takes either axis below 0, and
    // 7000 is about 18100 points, which passes 16128. A refused drag must leave the whole
    // rectangle as it was rather than stop at the limit.
    struct Refused {
        const char* label;
        FixedPoint delta;
    } refused[] = {
        {"x below 0", {F(-200), 0}},
        {"y below 0", {0, F(-200)}},
        {"past 16128", {F(7000), 0}},
    };
    for (const Refused& r : refused) {
        preview->DragBy(r.delta);
        EXPECT_TRUE(RectsEqual(std::data({Rect(previewkind::kPosition)}), &moved)) << r.label;
    }

    // Mirrored, a drag to the right moves the position left.
    preview->SetOptions(preview->GetOptions() | kPreviewMirror);
    // 10 pixels take about 25.9 points off x, so the position falls from 151.8 to about 125.9.
    preview->DragBy(FixedPoint{F(10), 0});
    EXPECT_LT(Rect(previewkind::kPosition).x0, moved.x0);

    // Cancel drops the pending offset; commit makes it the print offset.
    CancelPendingOffsets();
    EXPECT_EQ(GetTagFixed(Page(1), tag::kPagePlacementX), kNoPrintOffset);
    // The mirror option is still on, so a drag of -10 moves the position to the right here.
    preview->DragBy(FixedPoint{F(-10), F(5)});
    const FixedRect again = Rect(previewkind::kPosition);
    CommitPrintOffsets();
    // The page's print rectangle must now start where the dragged position was, which shows that
    // the pending pair reached the committed one.
    EXPECT_EQ(PageGetPrintRect(Page(1)).x0, again.x0);
    EXPECT_EQ(PageGetPrintRect(Page(1)).y0, again.y0);
    // Reset puts the position back on the committed rectangle.
    preview->ResetPosition();
    EXPECT_EQ(Rect(previewkind::kPosition).x0, again.x0);
}

TEST_F(PrintPreviewTest, FitFactorLeavesRoomForMarks) {
    struct Case {
        const char* label;
        uint32_t flags;
        int edition;
        // The room one mark margin takes, in points. The expected size below adds it four times to
        // each dimension.
        double margin;
    } cases[] = {
        {"no marks", kPrintPreviewFit, 0, 0},
        {"crop marks", kPrintPreviewFit | kPrintPreviewCrop, 0, 18},
        {"registration marks", kPrintPreviewFit | kPrintPreviewRegistration, 0, 18},
        {"double-byte edition", kPrintPreviewFit | kPrintPreviewCrop, 1, 38},
    };
    for (const Case& c : cases) {
        // The code is set before the preview is made, so both its construction and its scale see
        // the edition under test.
        SetEditionCode(c.edition);
        Make(2, c.flags);
        // The page with its bleed is 218 x 318; 4 more, and 4 margins.
        const double w = 218 + 4 + 4 * c.margin, h = 318 + 4 + 4 * c.margin;
        // Without marks the page needs 222 x 322, and 756 / 322 = 2.348 beats 576 / 222 = 2.595 as
        // the smaller factor. With the margin of 38 it needs 374 x 474, and there the width
        // decides: 576 / 374 = 1.540 against 1.595. The table thus covers both limiting sides.
        const double expected = std::min(576 / w, 756 / h);
        ScalePair s7;
        preview->GetScale(&s7, previewkind::kPage);
        EXPECT_NEAR(FixedToDouble(s7.x), expected, 1e-4) << c.label;
        EXPECT_EQ(s7.x, s7.y) << c.label;
    }
    // Without the fit flag scale 7 is the stored one.
    Make(2, 0);
    // 2 differs from the 2.348 that fitting gives for the same page, so reading it back shows that
    // no fitting took place.
    preview->SetScale(ScalePair{F(2), F(2)}, previewkind::kPage);
    ScalePair s7;
    preview->GetScale(&s7, previewkind::kPage);
    EXPECT_EQ(s7.x, F(2));
}

TEST_F(PrintPreviewTest, MarksRedrawFlagAndMirroredTrim) {
    Make(1);
    // Clears just the redraw bit and keeps the others. This also relies on SetFlags not raising
    // the bit again when no layout flag changes.
    const auto clean = [&] { preview->SetFlags(preview->GetFlags() & ~kPrintPreviewMarksDirty); };
    clean();
    preview->SetFlags(preview->GetFlags() | 0x100);
    EXPECT_FALSE(preview->GetFlags() & kPrintPreviewMarksDirty) << "a bit of no layout meaning";
    for (uint32_t bit : {kPrintPreviewCrop, kPrintPreviewRegistration, kPrintPreviewFit, kPrintPreviewManualTiles}) {
        clean();
        // Toggling makes sure the bit really changes, whatever its state. The bits are not put
        // back between rounds, so they pile up until SetFlags(0) below.
        preview->SetFlags(preview->GetFlags() ^ bit);
        EXPECT_TRUE(preview->GetFlags() & kPrintPreviewMarksDirty) << bit;
    }
    preview->SetFlags(0);
    // Clearing the layout bits may itself raise the redraw flag, so it is cleared again. Otherwise
    // the check after mirroring would prove nothing.
    clean();
    ScalePair s6;
    preview->GetScale(&s6, previewkind::kTarget);
    const FixedRect dest = preview->DestinationOnScreen();
    const FixedRect trim = Rect(previewkind::kTrim);
    // The 9-point bleed is about 3.5 pixels at the sheet's scale. The trim box lies that far
    // inside the destination on both axes.
    const double bleed = 9 * FixedToDouble(s6.x);
    EXPECT_NEAR(FixedToDouble(trim.x0 - dest.x0), bleed, 0.01);
    EXPECT_NEAR(FixedToDouble(trim.y0 - dest.y0), bleed, 0.01);
    EXPECT_NEAR(FixedToDouble(trim.x1 - trim.x0), 200 * FixedToDouble(s6.x), 0.01);
    // The page is centred in the imageable area.
    const FixedRect view = Rect(previewkind::kView);
    // The gaps on the left and right of the bled page must be equal, so their difference is
    // compared with 0.
    EXPECT_NEAR(FixedToDouble((dest.x0 - view.x0) - (view.x1 - dest.x1)), 0, 0.01);

    preview->SetOptions(preview->GetOptions() | kPreviewMirror);
    EXPECT_TRUE(preview->GetFlags() & kPrintPreviewMarksDirty) << "mirroring redraws the marks";
    const FixedRect mirrored = Rect(previewkind::kTrim);
    EXPECT_NEAR(FixedToDouble(dest.x1 - mirrored.x1), bleed, 0.01) << "placed from the right edge";
}

TEST_F(PrintPreviewTest, PaintedSheetPageAndMarks) {
    Make(1, kPrintPreviewCrop | kPrintPreviewRegistration);
    const plat::Bitmap plain = Painted();
    const FixedRect sheet = Rect(previewkind::kTarget);
    // Preview rectangles count y upwards and bitmap rows count down, so y = 0 falls on the last
    // row, 325.
    const auto row = [&](Fixed y) { return kPaneH - Px(y) - 1; };
    // White sheet, its shadow to the lower right, grey pane outside.
    const int32_t sx = Px(sheet.x0) + 3, sy = row(sheet.y1) + 3;
    // The top byte of a 32-bit pixel is not part of the colour, so it is masked off before
    // comparing.
    EXPECT_EQ(plain.pixel(sx, sy) & 0xFFFFFF, 0xFFFFFFu);
    const plat::Color shadow = plain.pixel(Px(sheet.x1) + 2, row(sheet.y0) + 2);
    EXPECT_EQ(shadow & 0xFF, 128u);
    // The artwork: the square fills the page's lower left quarter-ish.
    const FixedRect trim = Rect(previewkind::kTrim);
    // A quarter of the page is 50 points across and 75 up, the middle of the 100 x 150 square.
    // Small rounding differences therefore cannot miss the ink.
    const int32_t inkX = Px(trim.x0 + (trim.x1 - trim.x0) / 4), inkY = row(trim.y0 + (trim.y1 - trim.y0) / 4);
    EXPECT_TRUE(Dark(plain, inkX, inkY)) << "the page picture is drawn";
    EXPECT_FALSE(Dark(plain, Px(trim.x1) - 8, row(trim.y1) + 8)) << "the page's empty corner";
    // Crop marks: vertical strokes at the trim's left edge above and below
    // the bled page.
    const FixedRect dest = preview->DestinationOnScreen();
    // Sampled 3 pixels beyond the bled page, where no artwork reaches, so dark pixels here come
    // from the marks.
    EXPECT_TRUE(Dark(plain, Px(trim.x0), row(dest.y1 + F(3))));
    EXPECT_TRUE(Dark(plain, Px(trim.x0), row(dest.y0 - F(3))));
    EXPECT_TRUE(Dark(plain, Px(dest.x1 + F(3)), row(trim.y1)));
    // The colour bars beside the top target: cyan to its right.
    const Fixed cx = trim.x0 + (trim.x1 - trim.x0) / 2;
    const int32_t barRow = row(dest.y1 + F(5));
    // The sample lies 5 pixels right of the page's centre line, 2 pixels inside the bar's left
    // edge so that an edge pixel is not read.
    const plat::Color cyan = plain.pixel(Px(cx + F(3)) + 2, barRow);
    EXPECT_EQ(cyan & 0xFFFFFF, plat::rgb(0, 255, 255) & 0xFFFFFF) << std::hex << cyan;

    // Mirrored: the inks go to the left of the top target.
    preview->SetOptions(preview->GetOptions() | kPreviewMirror);
    const plat::Bitmap mirrored = Painted();
    // Now the sample lies 8 pixels left of the centre line, in the same row as before.
    const plat::Color left = mirrored.pixel(Px(cx - F(3) - F(3) - F(4)) + 2, barRow);
    EXPECT_EQ(left & 0xFFFFFF, plat::rgb(0, 255, 255) & 0xFFFFFF) << std::hex << left;

    // Dragging the artwork: the square follows the print offset.
    preview->SetOptions(preview->GetOptions() & ~kPreviewMirror);
    ScalePair s6;
    preview->GetScale(&s6, previewkind::kTarget);
    preview->DragBy(FixedPoint{F(20), 0});
    const plat::Bitmap moved = Painted();
    // The drag moves the print position about 51.8 points right, so that much of the square's
    // 100-point width falls off the page's left edge and 48.2 points remain. The sample at 50
    // points is now just outside it, while the check below finds ink at the trim's left edge.
    EXPECT_FALSE(Dark(moved, inkX, inkY)) << "the square moved left with the offset";
    EXPECT_TRUE(Dark(moved, Px(trim.x0) + 1, inkY));
}

TEST_F(PrintPreviewTest, ManagerMakesThePreviewThroughTheMaker) {
    // The maker is a global hook, so it is installed before the manager is asked for a preview and
    // cleared at the end of the test. The lambda captures nothing and passes its references on as
    // pointers.
    SetPrintPreviewMaker([](PrintDoc*, int32_t page, const FixedRect& paper, const FixedRect& imageable,
                            const FixedRect& client, uint32_t flags, plat::WindowId window) -> Preview* {
        return NewPrintPreview(page, paper, &imageable, &client, flags, window);
    });
    OPtr<PrintDoc> job(PrintDoc::Create(doc.get(), nullptr, false, false, false));
    // The job's setting is made before the manager adds a preview. It must arrive as the fit flag
    // on the preview, which is checked below.
    PutTagBool(job.get(), printtag::kScaleToFit, true);
    OPtr<PrintPreviewMgr> manager(NewPrintPreviewMgr(job.get(), pane));
    // The returned pointer is not held by an OPtr here, so it is used only while the manager is
    // alive.
    auto* made = ObjectCast<PrintPreview>(manager->AddPreview(2));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPageNumber(), 2);
    EXPECT_TRUE(made->GetFlags() & kPrintPreviewFit);
    // The document has three pages, so construction throws for page 7. The manager turns that
    // exception into a null result.
    EXPECT_EQ(manager->AddPreview(7), nullptr) << "a page past the count is refused and swallowed";
    SetPrintPreviewMaker(nullptr);
}

}  // namespace
}  // namespace iw::print_preview_test
