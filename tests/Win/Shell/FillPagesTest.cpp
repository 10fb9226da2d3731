// The fill pages of the object inspector in the running application on Qt's
// offscreen platform: the multi-colour (gradient), custom, lens and pattern
// fill pages and the pattern stroke page, and what the gradient and
// halftone pages make, printed. Each page is driven
// through its sheet's controls; what it applies is read back from the
// selection's fill, and every apply is one undoable step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/PatternProcs.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/SelectManager.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/CustomProc.h"
#include "Core/Paint/MultiColorList.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/PopupColorWellControls.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Panels/CustomFillPage.h"
#include "Win/Panels/GradientFillPage.h"
#include "Win/Panels/LensFillPage.h"
#include "Win/Panels/PatternFillPage.h"
#include "Win/Panels/PatternStrokePage.h"
#include "Win/Panels/InspectorPages.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "platform/qt/testing.h"
#include "tests/Core/Object/StreamTestSupport.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/GhostscriptRgb.h"
#include "tests/support/ExternalTool.h"
#include "print/PrintJobOutput.h"
#include "Win/Panels/HalftonePage.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Paint/Halftone.h"
#include "Core/Db/Pages.h"

namespace fillpages_test {

using namespace iw;
namespace fs = std::filesystem;

constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

class FillPages : public apptest::AppDocumentTest {
protected:

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-fillpages"));
        SetLensWarningRunner([] { return true; });
    }

    void TearDown() override {
        SetLensWarningRunner(nullptr);
        AppDocumentTest::TearDown();
    }

    Path* AddRect(double x, double y, double w, double h) { return apptest::AddRectPath(doc, x, y, w, h); }
    void Select(std::vector<Element*> elements) { apptest::SelectAndPublish(doc, elements); }
    // The fill tab of Window > Object in front.
    FillSw* OpenFills() {
        aide->DoCommand(288, nullptr, false, 0);
        auto* fills = ObjectCast<FillSw>(app->FindPanel(classid::kFillSw));
        if (!fills)
            return nullptr;
        auto* swAide = ObjectCast<DialogAide>(fills->PeekAide());
        if (!swAide || !swAide->GetSheet())
            return nullptr;
        KUISheet* sheet = swAide->GetSheet();
        sheet->GetKUITabPanel()->SelectSheet(sheet);
        return fills;
    }
    // The rectangle takes the fill and is selected with the fill tab in
    // front (fills_); the aide of the page shown, of the class asked for.
    template <class Aide>
    Aide* ShowFill(Path* a, Object* fill) {
        a->SetAttr(MNameIntern("fill"), fill);
        fills_ = OpenFills();
        if (!fills_)
            return nullptr;
        Select({a});
        return PageAide<Aide>(fills_);
    }
    // The same with a basic fill of the colour, then the type popup's
    // entry chosen: the page of that type (of the class asked for) or null.
    template <class Aide>
    Aide* ChooseFillPage(Path* a, Object* color, int32_t entry, int32_t pageClass) {
        OPtr<BasicFill> basic(MakeBasicFill(color));
        if (!ShowFill<Aide>(a, basic.get()) && !fills_)
            return nullptr;
        fills_->ChooseType(entry);
        DocPanel* page = fills_->GetCurrentPage();
        return page && page->GetClassId() == pageClass ? PageAide<Aide>(fills_) : nullptr;
    }
    // A linear fill through the list's stops.
    static OPtr<TaperedFillX> ListFill(MultiColorList* list) {
        OPtr<TaperedFillX> fill(NewTaperedFillX());
        fill->Reset();
        fill->SetObjectProp(MNameIntern("colorlist"), 0, list);
        return fill;
    }
    FillSw* fills_ = nullptr;
    // A rectangle at (x, y) from the corner of the document's page, which
    // is the paper's origin when printed.
    Path* AddOnPage(double x, double y, double w, double h) {
        const FixedRect page = PageGetRect(doc->GetValue("CurrentPage"));
        return AddRect(page.x0 / 65536.0 + x, page.y0 / 65536.0 + y, w, h);
    }
    static void Enter(plat::WindowId w) { Command(w, plat::IDOK); }

    // The stroke tab of Window > Object in front.
    LineSw* OpenStrokes() {
        aide->DoCommand(288, nullptr, false, 0);
        auto* strokes = ObjectCast<LineSw>(app->FindPanel(classid::kLineSw));
        auto* swAide = strokes ? ObjectCast<DialogAide>(strokes->PeekAide()) : nullptr;
        if (!swAide || !swAide->GetSheet())
            return nullptr;
        KUISheet* sheet = swAide->GetSheet();
        sheet->GetKUITabPanel()->SelectSheet(sheet);
        return strokes;
    }
    template <class Aide, class Switcher>
    Aide* PageAide(Switcher* fills) {
        DocPanel* page = fills ? fills->GetCurrentPage() : nullptr;
        return page ? ObjectCast<Aide>(page->PeekAide()) : nullptr;
    }
    static void Command(plat::WindowId w, uint32_t id, uint32_t note = 0) {
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, note), intptr_t(plat::dlgItem(w, id)));
    }
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    // The last command (the stack keeps a limited number of steps).
    iw::Command* Top() { return doc->GetCommandStack()->Top(); }
    std::vector<uint8_t> Bytes() { return apptest::DocumentBytes(doc); }
    static Color6* Rgb(uint16_t r, uint16_t g, uint16_t b) {
        Color6* c = NewColor6();
        c->SetRGB(r, g, b);
        Color6* shared = InternColor(c);
        if (shared != c) {
            c->Retain();
            c->Release();
        }
        return shared;
    }
    Object* Fill(Element* e) { return e->GetAttr(MNameIntern("fill")); }
    Color6* White() { return doc->AccessBlock()->FindColorOfKind(1); }

    // A drop of the colour on the ramp at the fraction of its width.
    static bool DropOnRamp(plat::WindowId page, double fraction, Object* color) {
        plat::WindowId ramp = plat::dlgItem(page, MCFlEdAide::kRamp);
        const plat::Rect c = plat::clientRect(ramp);
        const plat::Point at = plat::toScreen(ramp, {int32_t(fraction * (c.width() - 3)), c.height() / 2});
        DropRecord drop{at.x, at.y, color};
        return plat::send(ramp, plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop)) != 0;
    }

};

// ---- The multi-colour page

TEST_F(FillPages, GradientKindsRebuildAsTheirClasses) {
    Path* a = AddRect(0, 0, 100, 50);
    FillSw* fills = OpenFills();
    ASSERT_NE(fills, nullptr);
    Color6* red = Rgb(65535, 0, 0);
    Color6* blue = Rgb(0, 0, 65535);
    struct Case {
        const char* label;
        int32_t fillClass;
        bool overprint;
        int32_t builtClass;
        bool hasList;
    };
    const Case cases[] = {
        {"radial, two stops", classid::kRadialFill, false, classid::kRadialFill, false},
        {"radial with overprint", classid::kRadialFill, true, classid::kRadialFillX, true},
        {"linear, two stops", classid::kTaperedFill, false, classid::kTaperedFill, false},
        {"linear with overprint", classid::kTaperedFill, true, classid::kTaperedFillX, true},
        {"contour", classid::kContourFill, false, classid::kContourFill, true},
    };
    for (const Case& c : cases) {
        OPtr<Procedure> fill;
        if (c.fillClass == classid::kRadialFill) {
            OPtr<RadialFill> r(NewRadialFill());
            r->Init(red, blue, 1, F(0.25), F(0.75), 1);
            fill = r.get();
        } else if (c.fillClass == classid::kTaperedFill) {
            OPtr<TaperedFill> t(NewTaperedFill());
            t->Init(red, blue, 45 * kFixedOne, 1);
            fill = t.get();
        } else {
            OPtr<ContourFill> k(NewContourFill());
            k->Reset();
            k->SetObjectProp(MNameIntern("color"), 0, red);
            k->SetObjectProp(MNameIntern("color2"), 0, blue);
            fill = k.get();
        }
        a->SetAttr(MNameIntern("fill"), fill.get());
        Select({a});
        ASSERT_NE(fills->GetCurrentPage(), nullptr) << c.label;
        ASSERT_EQ(fills->GetCurrentPage()->GetClassId(), classid::kMCFlEd) << c.label;
        auto* page = ObjectCast<MCFlEd>(fills->GetCurrentPage());
        auto* pageAide = PageAide<MCFlEdAide>(fills);
        ASSERT_NE(pageAide, nullptr) << c.label;
        plat::WindowId w = pageAide->GetDialogWindow();
        ASSERT_NE(w, 0u);
        if (c.overprint) {
            CheckDlgItem(w, MCFlEdAide::kOverprint, true);
            Command(w, MCFlEdAide::kOverprint, plat::BN_CLICKED);
        }
        OPtr<Object> built = page->BuildAttribute();
        ASSERT_NE(built.get(), nullptr) << c.label;
        EXPECT_EQ(built->GetClassId(), c.builtClass) << c.label;
        auto* g = AsGradientFill(built.get());
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetColor(), red) << c.label;
        EXPECT_EQ(g->GetColor2(), blue) << c.label;
        EXPECT_EQ(g->GetList() != nullptr, c.hasList) << c.label;
        EXPECT_EQ(g->Overprints(), c.overprint) << c.label;
        if (c.fillClass == classid::kRadialFill) {
            auto* r = static_cast<RadialFill*>(built.get());
            EXPECT_EQ(r->GetCenterX(), F(0.25)) << c.label;
            EXPECT_EQ(r->GetCenterY(), F(0.75)) << c.label;
        }
        if (c.fillClass == classid::kTaperedFill) {
            EXPECT_EQ(static_cast<TaperedFill*>(built.get())->GetAngle(), 45 * kFixedOne) << c.label;
        }
    }
}

TEST_F(FillPages, ANonGradientShowsAsLinearFromItsColourToWhite) {
    Path* a = AddRect(0, 0, 100, 50);
    Color6* red = Rgb(65535, 0, 0);
    OPtr<BasicFill> basic(MakeBasicFill(red));
    ASSERT_NE(ShowFill<DialogAide>(a, basic.get()), nullptr);
    FillSw* fills = fills_;
    // The type popup's gradient entry: the page shows and applies at once.
    const int32_t position = Position();
    fills->ChooseType(2);
    ASSERT_NE(fills->GetCurrentPage(), nullptr);
    EXPECT_EQ(fills->GetCurrentPage()->GetClassId(), classid::kMCFlEd);
    auto* pageAide = PageAide<MCFlEdAide>(fills);
    ASSERT_NE(pageAide, nullptr);
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<TaperedFill>(Fill(a));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetClassId(), classid::kTaperedFill);
    EXPECT_EQ(applied->GetAngle(), 270 * kFixedOne);
    EXPECT_EQ(applied->GetColor(), red);
    EXPECT_EQ(applied->GetColor2(), White());
    EXPECT_EQ(applied->GetRampKind(), 1);
    EXPECT_EQ(plat::dlgItemText(pageAide->GetDialogWindow(), MCFlEdAide::kAngle), "270");
    // Two elements of different fills: no fill shown, the page's ramp runs
    // from the common or current colour to white.
    Path* b = AddRect(200, 0, 50, 50);
    OPtr<BasicFill> blue(MakeBasicFill(Rgb(0, 0, 65535)));
    b->SetAttr(MNameIntern("fill"), blue.get());
    auto* page = ObjectCast<MCFlEd>(fills->GetCurrentPage());
    Select({a, b});
    page->SetAttribute(nullptr);
    MultiColorList* list = pageAide->GetWorkingList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    // The common or current colour; a document that never had a current
    // colour gives its standard colour of kind 2.
    ASSERT_NE(list->GetColor(0), nullptr);
    EXPECT_EQ(list->GetColor(0), SelectionFillColorOrDefault(page));
    if (Object* summary = GetSummaryColor(page, true)) {
        EXPECT_EQ(list->GetColor(0), summary);
    }
    EXPECT_EQ(list->GetColor(1), White());
    EXPECT_EQ(pageAide->GetKind(), 0);
    EXPECT_EQ(GetDlgComboSel(pageAide->GetDialogWindow(), MCFlEdAide::kTaper), 0);
}

TEST_F(FillPages, DropsOnTheRampAddStopsWithinItsEndsAndUpTo32) {
    Path* a = AddRect(0, 0, 100, 50);
    Color6* red = Rgb(65535, 0, 0);
    Color6* blue = Rgb(0, 0, 65535);
    OPtr<TaperedFill> fill(NewTaperedFill());
    fill->Init(blue, Rgb(65535, 65535, 65535), 0, 1);
    auto* pageAide = ShowFill<MCFlEdAide>(a, fill.get());
    ASSERT_NE(pageAide, nullptr);
    FillSw* fills = fills_;
    plat::WindowId w = pageAide->GetDialogWindow();
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = Position();
    // The end columns and a non-colour are refused.
    EXPECT_FALSE(DropOnRamp(w, 0.0, red));
    EXPECT_FALSE(DropOnRamp(w, 1.0, red));
    EXPECT_FALSE(DropOnRamp(w, 1.2, red));
    OPtr<BasicFill> notAColor(MakeBasicFill(red));
    EXPECT_FALSE(DropOnRamp(w, 0.5, notAColor.get()));
    EXPECT_EQ(Position(), position);
    // The middle: a third stop, applied as one step with the list.
    EXPECT_TRUE(DropOnRamp(w, 0.5, red));
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<TaperedFillX>(Fill(a));
    ASSERT_NE(applied, nullptr);
    ASSERT_NE(applied->GetList(), nullptr);
    ASSERT_EQ(applied->GetList()->GetCount(), 3);
    EXPECT_EQ(applied->GetList()->GetColor(1), red);
    EXPECT_NEAR(double(applied->GetList()->GetPosition(1)) / kFixedOne, 0.5, 0.02);
    EXPECT_EQ(applied->GetColor(), blue);
    // The page follows the new fill: a stop window per stop.
    ASSERT_NE(pageAide->GetWorkingList(), nullptr);
    EXPECT_EQ(pageAide->StopWindows().size(), 3u);
    // The ramp shows the red stop in its middle.
    plat::WindowId ramp = plat::dlgItem(w, MCFlEdAide::kRamp);
    plat::invalidate(ramp, static_cast<const plat::Rect*>(nullptr), true);
    plat::update(ramp);
    {
        std::unique_ptr<plat::DC> dc = plat::DC::window(ramp);
        const plat::Rect c = plat::clientRect(ramp);
        const plat::Color mid = dc->getPixel({(c.width() - 3) / 2, c.height() / 3});
        EXPECT_GT(plat::redOf(mid), 200) << std::hex << mid;
        EXPECT_LT(plat::blueOf(mid), 60) << std::hex << mid;
    }
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);
    // 32 stops at most.
    Select({a});
    pageAide = PageAide<MCFlEdAide>(fills);
    w = pageAide->GetDialogWindow();
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(DropOnRamp(w, 0.02 + 0.03 * i, red)) << i;
    ASSERT_EQ(ObjectCast<TaperedFillX>(Fill(a))->GetList()->GetCount(), 32);
    EXPECT_FALSE(DropOnRamp(w, 0.5, red)) << "a 33rd stop";
}

TEST_F(FillPages, DraggingStopsOffTheStripRemovesOnlyMiddleStopsWithoutAlt) {
    Path* a = AddRect(0, 0, 100, 50);
    Color6* red = Rgb(65535, 0, 0);
    OPtr<MultiColorList> list(NewMultiColorList());
    list->InsertStop(Rgb(0, 0, 65535), 0, 0);
    list->InsertStop(red, F(0.5), 0);
    list->InsertStop(White(), kFixedOne, 0);
    OPtr<TaperedFillX> fill = ListFill(list.get());
    auto* pageAide = ShowFill<MCFlEdAide>(a, fill.get());
    ASSERT_NE(pageAide, nullptr);
    std::vector<plat::WindowId> stops = pageAide->StopWindows();
    ASSERT_EQ(stops.size(), 3u);
    const int32_t position = Position();
    // End stops stay.
    pageAide->StopDragBegins(stops[0]);
    pageAide->StopDragBegins(stops[2]);
    EXPECT_EQ(pageAide->GetWorkingList()->GetCount(), 3);
    EXPECT_FALSE(pageAide->IsApplyPending());
    // With Alt a middle stop stays too.
    plat::testing::setAsyncKey(plat::VK_MENU, true);
    pageAide->StopDragBegins(stops[1]);
    plat::testing::setAsyncKey(plat::VK_MENU, false);
    EXPECT_EQ(pageAide->GetWorkingList()->GetCount(), 3);
    // Without Alt it goes; the apply waits for the strip's repaint.
    pageAide->StopDragBegins(stops[1]);
    EXPECT_EQ(pageAide->GetWorkingList()->GetCount(), 2);
    EXPECT_TRUE(pageAide->IsApplyPending());
    EXPECT_EQ(Position(), position);
    plat::update(plat::dlgItem(pageAide->GetDialogWindow(), MCFlEdAide::kStrip));
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<TaperedFill>(Fill(a));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetClassId(), classid::kTaperedFill) << "two stops: the plain class";
}

TEST_F(FillPages, TheCentrePickerTracksAndShiftClickResetsAppliedOnRelease) {
    Path* a = AddRect(0, 0, 100, 50);
    OPtr<RadialFill> fill(NewRadialFill());
    fill->Init(Rgb(65535, 0, 0), White(), 1, F(0.25), F(0.25), 1);
    auto* pageAide = ShowFill<MCFlEdAide>(a, fill.get());
    ASSERT_NE(pageAide, nullptr);
    plat::WindowId w = pageAide->GetDialogWindow();
    plat::WindowId picker = plat::dlgItem(w, MCFlEdAide::kCenter);
    ASSERT_TRUE(plat::isVisible(picker));
    EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, MCFlEdAide::kAngle)));
    const plat::Rect c = plat::clientRect(picker);
    const int32_t position = Position();
    plat::send(picker, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON | plat::MK_SHIFT,
               plat::makeLparam(2, 2));
    EXPECT_EQ(pageAide->GetCenterX(), kFixedOne / 2);
    EXPECT_EQ(pageAide->GetCenterY(), kFixedOne / 2);
    EXPECT_EQ(Position(), position) << "nothing applied before the release";
    plat::send(picker, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(2, 2));
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<RadialFill>(Fill(a));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetCenterX(), kFixedOne / 2);
    // A drag to the right edge and the bottom: x 1.0, y 0.
    plat::send(picker, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    plat::send(picker, plat::Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(c.width() + 10, c.height() + 3));
    plat::send(picker, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(c.width() + 10, c.height() + 3));
    applied = ObjectCast<RadialFill>(Fill(a));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetCenterX(), kFixedOne);
    EXPECT_EQ(applied->GetCenterY(), 0);
}

TEST_F(FillPages, FieldsOfTheGradientPage) {
    Path* a = AddRect(0, 0, 100, 50);
    OPtr<TaperedFill> fill(NewTaperedFill());
    fill->Init(Rgb(65535, 0, 0), White(), 0, 1);
    auto* pageAide = ShowFill<MCFlEdAide>(a, fill.get());
    ASSERT_NE(pageAide, nullptr);
    FillSw* fills = fills_;
    plat::WindowId w = pageAide->GetDialogWindow();
    const int32_t position = Position();
    // The angle field alone applies nothing until Enter.
    plat::setFocus(plat::dlgItem(w, MCFlEdAide::kAngle));
    plat::setDlgItemText(w, MCFlEdAide::kAngle, "-30");
    EXPECT_EQ(Position(), position);
    Command(w, plat::IDOK);
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<TaperedFill>(Fill(a));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetAngle(), 330 * kFixedOne);
    // The contour kind: its taper field clamps and moves the bar.
    plat::send(plat::dlgItem(w, MCFlEdAide::kContour), plat::Ev::Control, plat::BM_SETCHECK, plat::BST_CHECKED, 0);
    Command(w, MCFlEdAide::kContour, plat::BN_CLICKED);
    EXPECT_EQ(Position(), position + 2);
    ASSERT_NE(ObjectCast<ContourFill>(Fill(a)), nullptr);
    pageAide = PageAide<MCFlEdAide>(fills);
    w = pageAide->GetDialogWindow();
    const int32_t beforeTaper = Position();
    struct Typed {
        const char* text;
        const char* shown;
        int16_t stored;
    };
    for (const Typed& t : {Typed{"150", "100", 100}, Typed{"-5", "0", 0}, Typed{"abc", "0", 0}, Typed{"30", "30", 30}}) {
        plat::setDlgItemText(w, MCFlEdAide::kContourField, t.text);
        EXPECT_EQ(plat::dlgItemText(w, MCFlEdAide::kContourField), t.shown) << t.text;
        EXPECT_EQ(pageAide->GetContourTaper(), t.stored) << t.text;
        plat::ScrollInfo info;
        info.mask = plat::SIF_POS;
        plat::scrollInfo(plat::dlgItem(w, MCFlEdAide::kContourBar), plat::SB_CTL, info);
        EXPECT_EQ(info.pos, t.stored) << t.text;
    }
    EXPECT_EQ(Position(), beforeTaper) << "typing applies nothing";
    // The bar: a page step then the end of scrolling applies.
    plat::WindowId bar = plat::dlgItem(w, MCFlEdAide::kContourBar);
    plat::send(w, plat::Ev::HScroll, plat::SB_PAGERIGHT, plat::SB_PAGERIGHT, intptr_t(bar));
    EXPECT_EQ(plat::dlgItemText(w, MCFlEdAide::kContourField), "40");
    plat::send(w, plat::Ev::HScroll, plat::SB_ENDSCROLL, plat::SB_ENDSCROLL, intptr_t(bar));
    EXPECT_EQ(Position(), beforeTaper + 1);
    auto* contour = ObjectCast<ContourFill>(Fill(a));
    ASSERT_NE(contour, nullptr);
    EXPECT_EQ(contour->GetShortProp(MNameIntern("taper"), 0), 40);
}


// ---- The custom fill page

TEST_F(FillPages, CustomFillTypesFollowTheChoiceAndClampTheirFields) {
    Path* a = AddRect(0, 0, 100, 50);
    Color6* red = Rgb(65535, 0, 0);
    OPtr<BasicFill> basic(MakeBasicFill(red));
    ASSERT_NE(ShowFill<DialogAide>(a, basic.get()), nullptr);
    FillSw* fills = fills_;
    const int16_t startType = RecordedCustomFillType();
    // The popup's custom entry (6): a new fill of the recorded type.
    const int32_t position = Position();
    fills->ChooseType(6);
    ASSERT_NE(fills->GetCurrentPage(), nullptr);
    ASSERT_EQ(fills->GetCurrentPage()->GetClassId(), classid::kCFillEd);
    auto* pageAide = PageAide<CFillEdAide>(fills);
    ASSERT_NE(pageAide, nullptr);
    plat::WindowId w = pageAide->GetDialogWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<CustomProc>(Fill(a));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(CustomFillTypeOf(applied), startType);
    // Choosing Bricks: red and white, 20 and 10 points, 45 degrees, applied.
    ASSERT_GE(SelectDlgComboByData(w, CFillEdAide::kType, 0), 0);
    Command(w, CFillEdAide::kType, plat::CBN_SELCHANGE);
    EXPECT_EQ(Position(), position + 2);
    applied = ObjectCast<CustomProc>(Fill(a));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetNameText(), "Bricks");
    Object* c0 = nullptr;
    Object* c1 = nullptr;
    applied->GetParam(0, kCustomColor, &c0);
    applied->GetParam(1, kCustomColor, &c1);
    EXPECT_EQ(c0, red);
    EXPECT_EQ(c1, White());
    int32_t width = 0, height = 0, angle = 0;
    applied->GetParam(2, kCustomLength, &width);
    applied->GetParam(3, kCustomLength, &height);
    applied->GetParam(4, kCustomAngle, &angle);
    EXPECT_EQ(width, 20 * kFixedOne);
    EXPECT_EQ(height, 10 * kFixedOne);
    EXPECT_EQ(angle, 45 * kFixedOne);
    EXPECT_TRUE(plat::isVisible(plat::dlgItem(w, 209)));
    EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, 248)));
    // A wrong type code raises 24.
    int16_t count = 0;
    try {
        applied->GetParam(2, kCustomCount, &count);
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& x) {
        EXPECT_EQ(x.code(), 24);
    }
    // A basic fill selected later is offered as Bricks.
    Path* b = AddRect(200, 0, 50, 50);
    OPtr<BasicFill> blue(MakeBasicFill(Rgb(0, 0, 65535)));
    b->SetAttr(MNameIntern("fill"), blue.get());
    Select({b});
    fills->ChooseType(6);
    applied = ObjectCast<CustomProc>(Fill(b));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetNameText(), "Bricks");
    // The fields: typed values against what is applied, per type.
    struct Typed {
        int16_t type;
        uint32_t field;
        const char* text;
        int16_t param;
        uint8_t code;
        int32_t stored;
        const char* shown;
    };
    const Typed cases[] = {
        {1, 248, "0", 2, kCustomCount, 1, "1"},
        {1, 248, "900", 2, kCustomCount, 700, "700"},
        {1, 250, "-30", 3, kCustomAngle, 330 * kFixedOne, "330"},
        {0, 209, "2000", 2, kCustomLength, 1000 * kFixedOne, nullptr},
        {3, 236, "10", 1, kCustomPercent, 40 * kFixedOne, "40"},  // the low field holds 40 (below)
        {8, 240, "0", 0, kCustomCount, 1, "1"},
    };
    for (const Typed& t : cases) {
        pageAide = PageAide<CFillEdAide>(fills);
        w = pageAide->GetDialogWindow();
        if (pageAide->GetCurrentType() != t.type) {
            ASSERT_GE(SelectDlgComboByData(w, CFillEdAide::kType, t.type), 0);
            Command(w, CFillEdAide::kType, plat::CBN_SELCHANGE);
            pageAide = PageAide<CFillEdAide>(fills);
            w = pageAide->GetDialogWindow();
        }
        if (t.type == 3)
            plat::setDlgItemText(w, 234, "40");
        plat::setDlgItemText(w, t.field, t.text);
        iw::Command* before = Top();
        Command(w, plat::IDOK);
        EXPECT_NE(Top(), before) << t.text;
        applied = ObjectCast<CustomProc>(Fill(b));
        ASSERT_NE(applied, nullptr);
        ASSERT_EQ(CustomFillTypeOf(applied), t.type);
        int32_t value = 0;
        if (t.code == kCustomCount) {
            int16_t v = 0;
            applied->GetParam(t.param, t.code, &v);
            value = v;
        } else {
            applied->GetParam(t.param, t.code, &value);
        }
        EXPECT_EQ(value, t.stored) << t.type << " " << t.text;
        if (t.shown) {
            EXPECT_EQ(plat::dlgItemText(PageAide<CFillEdAide>(fills)->GetDialogWindow(), t.field), t.shown) << t.text;
        }
    }
    // The same colour again on a well applies nothing; another one does.
    pageAide = PageAide<CFillEdAide>(fills);
    w = pageAide->GetDialogWindow();
    ASSERT_GE(SelectDlgComboByData(w, CFillEdAide::kType, 0), 0);
    Command(w, CFillEdAide::kType, plat::CBN_SELCHANGE);
    pageAide = PageAide<CFillEdAide>(fills);
    w = pageAide->GetDialogWindow();
    iw::Command* before = Top();
    Object* shownColor = nullptr;
    pageAide->GetShownFill()->GetParam(0, kCustomColor, &shownColor);
    plat::sendDlgItem(w, 203, plat::Ev::User, kMsgSetColor, 0, reinterpret_cast<intptr_t>(shownColor));
    EXPECT_EQ(Top(), before);
    Color6* green = Rgb(0, 65535, 0);
    plat::sendDlgItem(w, 203, plat::Ev::User, kMsgSetColor, 0, reinterpret_cast<intptr_t>(green));
    EXPECT_NE(Top(), before);
    applied = ObjectCast<CustomProc>(Fill(b));
    ASSERT_NE(applied, nullptr);
    applied->GetParam(0, kCustomColor, &c0);
    EXPECT_EQ(c0, green);
    doc->UndoCommand();
    applied = ObjectCast<CustomProc>(Fill(b));
    applied->GetParam(0, kCustomColor, &c0);
    EXPECT_NE(c0, green);
}


// ---- The lens fill page

TEST_F(FillPages, LensModesAmountsAndTheCentrePoint) {
    Path* a = AddRect(0, 0, 100, 50);
    Color6* red = Rgb(65535, 0, 0);
    auto* pageAide = ChooseFillPage<LensFlEdAide>(a, red, 8, classid::kLensFlEd);
    ASSERT_NE(pageAide, nullptr);
    FillSw* fills = fills_;
    plat::WindowId w = pageAide->GetDialogWindow();
    auto* lens = ObjectCast<LensFill>(Fill(a));
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->GetType(), 0);
    EXPECT_EQ(lens->GetColor(), red);
    // Transparency 30, then magnify: amount 2 and no colour; back: 50 and
    // the selection's colour.
    plat::setDlgItemText(w, 204, "30");
    Command(w, plat::IDOK);
    lens = ObjectCast<LensFill>(Fill(a));
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->GetAmount(), 30 * kFixedOne);
    SetDlgComboSel(w, LensFlEdAide::kMode, 1);
    Command(w, LensFlEdAide::kMode, plat::CBN_SELCHANGE);
    lens = ObjectCast<LensFill>(Fill(a));
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->GetType(), 1);
    EXPECT_EQ(lens->GetAmount(), 2 * kFixedOne);
    EXPECT_EQ(lens->GetColor(), nullptr);
    pageAide = PageAide<LensFlEdAide>(fills);
    w = pageAide->GetDialogWindow();
    SetDlgComboSel(w, LensFlEdAide::kMode, 0);
    Command(w, LensFlEdAide::kMode, plat::CBN_SELCHANGE);
    lens = ObjectCast<LensFill>(Fill(a));
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->GetType(), 0);
    EXPECT_EQ(lens->GetAmount(), 50 * kFixedOne);
    EXPECT_NE(lens->GetColor(), nullptr);
    // Typed amounts clamp as they are typed.
    struct Typed {
        int entry;
        uint32_t field;
        const char* text;
        const char* shown;
    };
    for (const Typed& t : {Typed{1, 207, "0", "1"}, Typed{3, 210, "250", "100"}, Typed{4, 213, "-3", "0"}}) {
        pageAide = PageAide<LensFlEdAide>(fills);
        w = pageAide->GetDialogWindow();
        SetDlgComboSel(w, LensFlEdAide::kMode, t.entry);
        Command(w, LensFlEdAide::kMode, plat::CBN_SELCHANGE);
        pageAide = PageAide<LensFlEdAide>(fills);
        w = pageAide->GetDialogWindow();
        plat::setDlgItemText(w, t.field, t.text);
        EXPECT_EQ(plat::dlgItemText(w, t.field), t.shown) << t.text;
    }
    // The lighten bar: a page step right from 50, applied at the end.
    pageAide = PageAide<LensFlEdAide>(fills);
    w = pageAide->GetDialogWindow();
    SetDlgComboSel(w, LensFlEdAide::kMode, 3);
    Command(w, LensFlEdAide::kMode, plat::CBN_SELCHANGE);
    pageAide = PageAide<LensFlEdAide>(fills);
    w = pageAide->GetDialogWindow();
    plat::WindowId bar = plat::dlgItem(w, 212);
    plat::send(w, plat::Ev::HScroll, plat::SB_PAGERIGHT, plat::SB_PAGERIGHT, intptr_t(bar));
    EXPECT_EQ(plat::dlgItemText(w, 210), "60");
    plat::send(w, plat::Ev::HScroll, plat::SB_ENDSCROLL, plat::SB_ENDSCROLL, intptr_t(bar));
    lens = ObjectCast<LensFill>(Fill(a));
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->GetType(), 2);
    EXPECT_EQ(lens->GetAmount(), 60 * kFixedOne);
    // The centre point: one element selected, the lens centres on it.
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(w, LensFlEdAide::kCenterBox)));
    CheckDlgItem(w, LensFlEdAide::kCenterBox, true);
    Command(w, LensFlEdAide::kCenterBox, plat::BN_CLICKED);
    lens = ObjectCast<LensFill>(Fill(a));
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->GetLensFlags() & 1, 1);
    EXPECT_EQ(lens->GetCenter().x, 50 * kFixedOne);
    EXPECT_EQ(lens->GetCenter().y, 25 * kFixedOne);
    // Nothing selected: the box unchecked and disabled, the centre 0.
    auto* page = ObjectCast<LensFlEd>(fills->GetCurrentPage());
    Select({});
    OPtr<LensFill> other(NewLensFill());
    other->InitNew(2, nullptr, 20 * kFixedOne, 0, 0, 0, false);
    page->SetAttribute(other.get());
    pageAide = PageAide<LensFlEdAide>(fills);
    if (pageAide && pageAide->GetDialogWindow()) {
        w = pageAide->GetDialogWindow();
        EXPECT_FALSE(IsDlgItemChecked(w, LensFlEdAide::kCenterBox));
        EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, LensFlEdAide::kCenterBox)));
        EXPECT_EQ(plat::dlgItemText(w, LensFlEdAide::kCenterX), "0");
    }
}


// ---- The pattern fill page

TEST(StockPatterns, TheLibraryKeepsOnlyWholePatternsWithinItsRoom) {
    struct Case {
        std::vector<uint8_t> bytes;
        size_t expected;
    };
    std::vector<uint8_t> many(2 + 8 * 70, 0x5A);
    many[0] = 70;
    std::vector<uint8_t> overstated(2 + 8 * 3, 0x11);
    overstated[0] = 9;
    std::vector<uint8_t> cut = {2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const Case cases[] = {{{}, 0}, {{5}, 0}, {many, 66}, {overstated, 3}, {cut, 1}, {{0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseStockPatterns(c.bytes.data(), c.bytes.size()).size(), c.expected) << c.bytes.size();
    const auto one = ParseStockPatterns(cut.data(), cut.size());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0][0], 1);
    EXPECT_EQ(one[0][7], 8);
}

TEST_F(FillPages, ThePatternEditorPaintsDragsAndPagesItsLibrary) {
    Path* a = AddRect(0, 0, 100, 50);
    Color6* red = Rgb(65535, 0, 0);
    auto* pageAide = ChooseFillPage<PatFlEdAide>(a, red, 7, classid::kPatFlEd);
    ASSERT_NE(pageAide, nullptr);
    plat::WindowId w = pageAide->GetDialogWindow();
    ASSERT_NE(w, 0u);
    ASSERT_GE(StockPatterns().size(), 7u) << "the language resources' library";
    auto* applied = ObjectCast<PatternFill>(Fill(a));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetColor(), red) << "the basic fill's colour";
    // Clear, then a drag from a white cell along row 0 paints ink.
    Command(w, PatFlEdAide::kClear, plat::BN_CLICKED);
    applied = ObjectCast<PatternFill>(Fill(a));
    ASSERT_NE(applied, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(applied->GetPattern()[i], 0) << i;
    plat::WindowId grid = plat::dlgItem(w, PatFlEdAide::kGrid);
    const plat::Rect c = plat::clientRect(grid);
    const int32_t cw = (c.width() + 4) / 8, ch = (c.height() + 4) / 8;
    auto at = [&](int col, int row) { return plat::makeLparam(col * cw + cw / 2, row * ch + ch / 2); };
    plat::send(grid, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, at(0, 0));
    for (int col = 1; col < 4; ++col)
        plat::send(grid, plat::Ev::MouseMove, 0, plat::MK_LBUTTON, at(col, 0));
    plat::send(grid, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, at(3, 0));
    applied = ObjectCast<PatternFill>(Fill(a));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetPattern()[0], 0xF0);
    // From an ink cell the drag paints white, across ink and white cells.
    plat::send(grid, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, at(1, 0));
    for (int col = 2; col < 6; ++col)
        plat::send(grid, plat::Ev::MouseMove, 0, plat::MK_LBUTTON, at(col, 0));
    plat::send(grid, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, at(5, 0));
    applied = ObjectCast<PatternFill>(Fill(a));
    EXPECT_EQ(applied->GetPattern()[0], 0x80);
    // A click in the margin past the eighth cell paints nothing.
    plat::send(grid, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(8 * cw, ch / 2));
    plat::send(grid, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(8 * cw, ch / 2));
    EXPECT_EQ(ObjectCast<PatternFill>(Fill(a))->GetPattern()[0], 0x80);
    // Invert of the empty pattern is all ink.
    Command(w, PatFlEdAide::kClear, plat::BN_CLICKED);
    Command(w, PatFlEdAide::kInvert, plat::BN_CLICKED);
    applied = ObjectCast<PatternFill>(Fill(a));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(applied->GetPattern()[i], 0xFF) << i;
    // The library bar: pages by 6, lines by 1, never past its range.
    plat::WindowId bar = plat::dlgItem(w, PatFlEdAide::kBar);
    plat::send(w, plat::Ev::HScroll, plat::SB_PAGERIGHT, plat::SB_PAGERIGHT, intptr_t(bar));
    const int32_t maxFirst = int32_t(StockPatterns().size()) - 6;
    EXPECT_EQ(pageAide->FirstVisibleStock(), std::min(6, maxFirst));
    plat::send(w, plat::Ev::HScroll, plat::SB_LINELEFT, plat::SB_LINELEFT, intptr_t(bar));
    EXPECT_EQ(pageAide->FirstVisibleStock(), std::min(6, maxFirst) - 1);
    // A swatch loads its stock pattern and applies.
    plat::send(plat::dlgItem(w, PatFlEdAide::kFirstSwatch + 1), plat::Ev::ButtonDown, plat::VK_LBUTTON,
               plat::MK_LBUTTON, plat::makeLparam(2, 2));
    applied = ObjectCast<PatternFill>(Fill(a));
    const PatternBytes& expected = StockPatterns()[size_t(pageAide->FirstVisibleStock() + 1)];
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(applied->GetPattern()[i], expected[size_t(i)]) << i;
}

// The pattern stroke page runs the stroke variant of the editor: its own
// saved copy (the fill variant's stays), the stroke's colour and width.
TEST_F(FillPages, ThePatternStrokePageEditsItsOwnCopyOfThePattern) {
    Path* a = AddRect(0, 0, 100, 50);
    Color6* red = Rgb(65535, 0, 0);
    OPtr<BasicLine> basic(MakeBasicLine(red, 2 * kFixedOne));
    a->SetAttr(MNameIntern("stroke"), basic.get());
    LineSw* strokes = OpenStrokes();
    ASSERT_NE(strokes, nullptr);
    Select({a});
    const PatternBytes fillCopy = FillPatternBytes();
    const int32_t position = Position();
    strokes->ChooseType(4);
    ASSERT_NE(strokes->GetCurrentPage(), nullptr);
    ASSERT_EQ(strokes->GetCurrentPage()->GetClassId(), classid::kPatLnEd);
    EXPECT_EQ(Position(), position + 1);
    auto* pageAide = PageAide<PatLnEdAide>(strokes);
    ASSERT_NE(pageAide, nullptr);
    plat::WindowId w = pageAide->GetDialogWindow();
    ASSERT_NE(w, 0u);
    auto stroke = [&] { return ObjectCast<PatternLine>(a->GetAttr(MNameIntern("stroke"))); };
    ASSERT_NE(stroke(), nullptr);
    EXPECT_EQ(stroke()->GetColor(), red);
    EXPECT_EQ(stroke()->GetWidth(), 2 * kFixedOne);
    // Clear and a drag down column 7.
    Command(w, pattern_editor::kClear, plat::BN_CLICKED);
    plat::WindowId grid = plat::dlgItem(w, pattern_editor::kGrid);
    const plat::Rect c = plat::clientRect(grid);
    const int32_t cw = (c.width() + 4) / 8, ch = (c.height() + 4) / 8;
    auto at = [&](int col, int row) { return plat::makeLparam(col * cw + cw / 2, row * ch + ch / 2); };
    plat::send(grid, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, at(7, 0));
    for (int row = 1; row < 8; ++row)
        plat::send(grid, plat::Ev::MouseMove, 0, plat::MK_LBUTTON, at(7, row));
    plat::send(grid, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, at(7, 7));
    ASSERT_NE(stroke(), nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(stroke()->GetPattern()[i], 0x01) << i;
    EXPECT_EQ(StrokePatternBytes()[3], 0x01);
    EXPECT_EQ(FillPatternBytes(), fillCopy) << "the fill variant's copy stays";
    EXPECT_EQ(stroke()->GetWidth(), 2 * kFixedOne);
    // A width typed and entered; Enter applies.
    plat::setDlgItemText(w, PatLnEdAide::kWidth, "6");
    const int32_t before = Position();
    Command(w, plat::IDOK);
    EXPECT_EQ(Position(), before + 1);
    EXPECT_EQ(stroke()->GetWidth(), 6 * kFixedOne);
    EXPECT_EQ(stroke()->GetPattern()[0], 0x01);
    // A chosen stock weight applies.
    ASSERT_GT(plat::sendDlgItem(w, PatLnEdAide::kWidth, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), 1);
    SetDlgComboSel(w, PatLnEdAide::kWidth, 1);
    Command(w, PatLnEdAide::kWidth, plat::CBN_SELENDOK);
    EXPECT_NE(stroke()->GetWidth(), 6 * kFixedOne);
    doc->UndoCommand();
    EXPECT_EQ(stroke()->GetWidth(), 6 * kFixedOne);
}

// A ramp higher than wide lays the stops out vertically: the end stops are
// the wells 216 and 217, the others colour pits of the strip at their
// heights; drops and recolouring work along the height.
TEST_F(FillPages, AVerticalRampTakesItsEndStopsFromTheWells) {
    Path* a = AddRect(0, 0, 100, 50);
    Color6* red = Rgb(65535, 0, 0);
    Color6* blue = Rgb(0, 0, 65535);
    OPtr<MultiColorList> list(NewMultiColorList());
    list->InsertStop(blue, 0, 0);
    list->InsertStop(red, F(0.5), 0);
    list->InsertStop(White(), kFixedOne, 0);
    OPtr<TaperedFillX> fill = ListFill(list.get());
    auto* pageAide = ShowFill<MCFlEdAide>(a, fill.get());
    ASSERT_NE(pageAide, nullptr);
    FillSw* fills = fills_;
    plat::WindowId w = pageAide->GetDialogWindow();
    EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, MCFlEdAide::kStartWell))) << "horizontal: no wells";
    // The ramp and the strip stood up.
    plat::WindowId ramp = plat::dlgItem(w, MCFlEdAide::kRamp), strip = plat::dlgItem(w, MCFlEdAide::kStrip);
    plat::setPos(ramp, plat::kZTop, {40, 20, 60, 160}, plat::SWP_NOZORDER);
    plat::setPos(strip, plat::kZTop, {62, 15, 80, 165}, plat::SWP_NOZORDER);
    Select({a});
    pageAide = PageAide<MCFlEdAide>(fills);
    ASSERT_EQ(pageAide->GetDialogWindow(), w);
    std::vector<plat::WindowId> stops = pageAide->StopWindows();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0], plat::dlgItem(w, MCFlEdAide::kStartWell));
    EXPECT_EQ(stops[2], plat::dlgItem(w, MCFlEdAide::kEndWell));
    EXPECT_TRUE(plat::isVisible(stops[0]));
    EXPECT_EQ(plat::className(stops[1]), kColorPitClass);
    EXPECT_EQ(plat::parent(stops[1]), strip);
    const plat::Rect rampRect = plat::windowRect(ramp), pit = plat::windowRect(stops[1]);
    EXPECT_NEAR((pit.top + pit.bottom) / 2.0, rampRect.top + 1 + 0.5 * (plat::clientRect(ramp).height() - 4), 2);
    // A drop a quarter down the ramp: a fourth stop near 0.25.
    const plat::Point at = plat::toScreen(ramp, {8, 1 + (plat::clientRect(ramp).height() - 4) / 4});
    DropRecord drop{at.x, at.y, red};
    const int32_t position = Position();
    ASSERT_NE(plat::send(ramp, plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop)), 0);
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<TaperedFillX>(Fill(a));
    ASSERT_NE(applied, nullptr);
    ASSERT_EQ(applied->GetList()->GetCount(), 4);
    EXPECT_NEAR(double(applied->GetList()->GetPosition(1)) / kFixedOne, 0.25, 0.03);
    // The start well recoloured: the first stop takes its colour.
    stops = pageAide->StopWindows();
    Color6* green = Rgb(0, 65535, 0);
    plat::send(stops[0], plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(green));
    Command(w, MCFlEdAide::kStartWell, kSelectorColorChanged);
    applied = ObjectCast<TaperedFillX>(Fill(a));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetList()->GetColor(0), green);
    EXPECT_EQ(applied->GetColor(), green);
    // A drag from a well copies (an end stop never goes); the wells outlive
    // a new fill.
    pageAide->StopDragBegins(pageAide->StopWindows()[0]);
    EXPECT_EQ(pageAide->GetWorkingList()->GetCount(), 4);
    Select({a});
    EXPECT_TRUE(plat::isWindow(plat::dlgItem(w, MCFlEdAide::kStartWell)));
    EXPECT_EQ(PageAide<MCFlEdAide>(fills)->StopWindows()[0], plat::dlgItem(w, MCFlEdAide::kStartWell));
}


// ---- Printed: a gradient made through the multi-colour page (written by
// the PostScript emitter) and a grey screened through the halftone page
// (the program's print job) are rendered by Ghostscript, whose pixels are
// checked against the values set on the pages (the ramp runs monotonically
// between its stops; the line screen's lines lie at the typed angle and
// repeat at the typed frequency).

// A one-bit rendering at a device resolution (Ghostscript's pbmraw): the
// screen of a halftone shows only on a device with few levels, a 24-bit
// device renders the grey as it is.
struct BitImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rows;
    // Ink at device pixel (x, y), origin bottom-left.
    bool Ink(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        const size_t stride = size_t(width + 7) / 8;
        const uint8_t byte = rows[size_t(height - 1 - y) * stride + size_t(x) / 8];
        return (byte >> (7 - x % 8)) & 1;
    }
};

BitImage RenderOneBit(const std::string& program, int dpi) {
    BitImage image;
    if (!test::ToolAvailable("gs"))
        return image;
    std::ostringstream command;
    command << "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r" << dpi << " -sOutputFile=- -";
    const auto out = test::RunTool(command.str(), program);
    if (!out)
        return image;
    std::istringstream in(*out);
    std::string magic;
    in >> magic >> std::ws;
    while (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
    }
    in >> image.width >> image.height;
    in.get();
    if (magic != "P4" || image.width <= 0 || image.height <= 0)
        return {};
    const size_t size = size_t(image.width + 7) / 8 * size_t(image.height);
    image.rows.resize(size);
    in.read(reinterpret_cast<char*>(image.rows.data()), std::streamsize(size));
    if (size_t(in.gcount()) != size)
        return {};
    return image;
}

// The box of the pixels that are not white (the only element printed).
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

TEST_F(FillPages, AGradientMadeOnThePageRampsMonotonicallyBetweenItsStops) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    Path* a = AddOnPage(100, 100, 300, 120);
    Color6* red = Rgb(65535, 0, 0);
    Color6* green = Rgb(0, 65535, 0);
    Color6* blue = Rgb(0, 0, 65535);
    OPtr<TaperedFill> start(NewTaperedFill());
    start->Init(red, blue, 90 * kFixedOne, 1);
    auto* pageAide = ShowFill<MCFlEdAide>(a, start.get());
    ASSERT_NE(pageAide, nullptr);
    plat::WindowId w = pageAide->GetDialogWindow();
    // A green stop dropped on the ramp's middle, then the angle 0 typed and
    // entered: red, green, blue from left to right.
    plat::WindowId ramp = plat::dlgItem(w, MCFlEdAide::kRamp);
    const plat::Rect c = plat::clientRect(ramp);
    const plat::Point at = plat::toScreen(ramp, {(c.width() - 3) / 2, c.height() / 2});
    DropRecord drop{at.x, at.y, green};
    ASSERT_NE(plat::send(ramp, plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop)), 0);
    plat::setDlgItemText(w, MCFlEdAide::kAngle, "0");
    Enter(w);
    auto* applied = ObjectCast<TaperedFillX>(a->GetAttr(MNameIntern("fill")));
    ASSERT_NE(applied, nullptr);
    ASSERT_EQ(applied->GetList()->GetCount(), 3);
    EXPECT_EQ(applied->GetAngle(), 0);
    const double middle = double(applied->GetList()->GetPosition(1)) / kFixedOne;

    // The element through the emitter with the templates its fill needs
    // (the print job's pre-pass asks for none), the page's corner at the
    // origin.
    const FixedRect paper = PageGetRect(doc->GetValue("CurrentPage"));
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    emitter->NeedResource(kPSOutlineProcSet);
    a->CollectPSUsage(emitter.get(), nullptr, 1);
    emitter->WriteResources();
    emitter->Write(std::to_string(-paper.x0 / 65536.0) + " " + std::to_string(-paper.y0 / 65536.0) + " translate\n");
    a->WritePS(emitter.get());
    emitter->Write("showpage\n");
    const std::string job = emitter->GetOutput();
    const test::RgbImage image = test::RenderPostScriptRGB(job, 612, 792);
    ASSERT_GT(image.width, 0) << job.substr(0, 2000);
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto p = image.At(x, y);
            if (p[0] < 235 || p[1] < 235 || p[2] < 235) {
                box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
            }
        }
    ASSERT_GE(box.x1, 0) << "nothing printed";
    EXPECT_NEAR(box.x1 - box.x0 + 1, 300, 2);
    EXPECT_NEAR(box.y1 - box.y0 + 1, 120, 2);
    // Along every sampled row: red falls and green rises up to the middle
    // stop, then green falls and blue rises; each column is the same down
    // the rectangle (the gradient runs at angle 0).
    const int split = box.x0 + int(std::lround(middle * (box.x1 - box.x0)));
    for (int y : {box.y0 + 10, (box.y0 + box.y1) / 2, box.y1 - 10}) {
        for (int x = box.x0 + 2; x < box.x1 - 2; ++x) {
            const auto p = image.At(x, y), q = image.At(x + 1, y);
            if (x + 1 < split - 1) {
                EXPECT_LE(q[0], p[0] + 1) << x << "," << y;
                EXPECT_GE(q[1] + 1, p[1]) << x << "," << y;
                EXPECT_LE(q[2], 8) << x << "," << y;
            } else if (x > split + 1) {
                EXPECT_LE(q[1], p[1] + 1) << x << "," << y;
                EXPECT_GE(q[2] + 1, p[2]) << x << "," << y;
                EXPECT_LE(q[0], 8) << x << "," << y;
            }
            EXPECT_EQ(image.At(x, y), image.At(x, box.y0 + 10)) << x << "," << y;
        }
    }
    // The ends and the middle take the stops' colours.
    auto near = [](std::array<int, 3> p, std::array<int, 3> want) {
        return std::abs(p[0] - want[0]) < 40 && std::abs(p[1] - want[1]) < 40 && std::abs(p[2] - want[2]) < 40;
    };
    const int y = (box.y0 + box.y1) / 2;
    EXPECT_TRUE(near(image.At(box.x0 + 1, y), {255, 0, 0}));
    EXPECT_TRUE(near(image.At(split, y), {0, 255, 0}));
    EXPECT_TRUE(near(image.At(box.x1 - 1, y), {0, 0, 255}));
}

TEST_F(FillPages, AHalftonedGreyShowsItsLineScreenAtTheTypedAngleAndFrequency) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    Path* a = AddOnPage(72, 72, 216, 216);
    Color6* grey = Rgb(32768, 32768, 32768);
    OPtr<BasicFill> fill(MakeBasicFill(grey));
    a->SetAttr(MNameIntern("fill"), fill.get());
    Select({a});
    ASSERT_TRUE(aide->DoCommand(274, nullptr, false, 0));
    auto* page = ObjectCast<HtoneEd>(app->FindPanel(classid::kHtoneEd));
    ASSERT_NE(page, nullptr);
    plat::WindowId w = ObjectCast<HtoneEdAide>(page->PeekAide())->GetDialogWindow();
    ASSERT_NE(w, 0u);
    constexpr int kDpi = 600;
    // Seeded angles (two fixed ones: a screen along an axis and one that
    // is not) at a coarse frequency, so that a cell spans many pixels.
    std::mt19937 random(136);
    std::vector<int> angles = {0, 30};
    for (int i = 0; i < 2; ++i)
        angles.push_back(int(random() % 180));
    for (int angle : angles) {
        const int frequency = 10 + int(random() % 11);
        SCOPED_TRACE(::testing::Message() << "angle " << angle << ", " << frequency << " lpi");
        SetDlgComboSel(w, HtoneEdAide::kScreen, 2);
        plat::setDlgItemText(w, HtoneEdAide::kAngle, std::to_string(angle));
        plat::setDlgItemText(w, HtoneEdAide::kFrequency, std::to_string(frequency));
        Enter(w);
        ASSERT_NE(ObjectCast<Halftone>(a->GetAttr(MNameIntern("halftone"))), nullptr);

        const std::string job = WritePrintDocJob(doc);
        const BitImage image = RenderOneBit(job, kDpi);
        ASSERT_GT(image.width, 0);
        Box box;
        for (int y = 0; y < image.height; y += 4)
            for (int x = 0; x < image.width; x += 4)
                if (image.Ink(x, y)) {
                    box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
                    box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
                }
        ASSERT_GE(box.x1, 0) << "nothing printed";
        EXPECT_NEAR(box.x1 - box.x0, 3 * kDpi, 3 * kDpi / 20);
        // Sample points well inside the square: a step along the lines
        // keeps the pixel, half a line period across them flips it, a whole
        // period keeps it again.
        const double period = double(kDpi) / frequency;
        const double rad = angle * M_PI / 180.0;
        const double along[2] = {std::cos(rad), std::sin(rad)};
        const double across[2] = {-along[1], along[0]};
        auto same = [&](double step, const double* d) {
            int agree = 0, n = 0;
            std::uniform_int_distribution<int> px(box.x0 + 200, box.x1 - 200), py(box.y0 + 200, box.y1 - 200);
            for (int i = 0; i < 2000; ++i) {
                const int x = px(random), y = py(random);
                const bool here = image.Ink(x, y);
                const bool there = image.Ink(int(std::lround(x + step * d[0])), int(std::lround(y + step * d[1])));
                agree += here == there;
                ++n;
            }
            return double(agree) / n;
        };
        EXPECT_GT(same(period * 1.3, along), 0.9);
        EXPECT_LT(same(period / 2, across), 0.2);
        EXPECT_GT(same(period, across), 0.85);
        // About half the cells are ink: the grey is 50 per cent.
        int ink = 0, all = 0;
        for (int y = box.y0 + 200; y < box.y1 - 200; y += 3)
            for (int x = box.x0 + 200; x < box.x1 - 200; x += 3)
                ink += image.Ink(x, y), ++all;
        EXPECT_NEAR(double(ink) / all, 0.5, 0.1);
    }
}

}  // namespace fillpages_test
