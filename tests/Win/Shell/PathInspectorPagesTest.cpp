// The path, rectangle, PostScript and textured pages of the object
// inspector in the running application on Qt's offscreen platform: each
// shows what the selection holds, and each apply is one undoable step
// whose undo gives the document's container bytes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/CustomProc.h"
#include "Core/Paint/PSProcs.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/VMpObj.h"
#include "Core/Object/VDict.h"
#include "text/TextInPath.h"
#include "text/composition/TString.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PathPage.h"
#include "Win/Panels/PostScriptPages.h"
#include "Win/Panels/RectanglePage.h"
#include "Win/Panels/TextOnPathPage.h"
#include "Win/Panels/TexturedFillPage.h"
#include "Win/Panels/TiledFillPage.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Group.h"
#include "Core/Db/TileFill.h"
#include "Core/Db/PatternProcs.h"
#include "Win/Panels/PatternStrokePage.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "panel-library/kui32.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DocumentEditing.h"

namespace path_inspector_pages_test {

using namespace iw;

// Converts points to 16.16 fixed point. The cast truncates toward zero, so half a unit is added
// away from zero first and both signs round to nearest: F(0.5) is 32768, F(-5) is -327680.
constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// Each test builds an object with known attributes, opens the inspector, selects the object and
// then works the page's controls through window messages. Results are read from the document, not
// just from the controls, and Position() and Bytes() show how many undo steps an action made and
// whether undo restored the state.
class PathInspectorPages : public apptest::AppDocumentTest {
protected:
    // A fatal assertion inside a helper returns from that helper alone. The macro passes the
    // failure on, so a test body does not run without a document.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-path-pages")); }

    Path* AddRect(double x, double y, double w, double h) { return apptest::AddRectPath(doc, x, y, w, h); }
    // Takes the list by value so that a test can pass a braced list. Tests also call it again on
    // an object they changed directly, because publishing the selection is what makes the page
    // read the object anew.
    void Select(std::vector<Element*> elements) { apptest::SelectAndPublish(doc, elements); }
    // Window > Object.
    ElemSw* OpenInspector() {
        // The command has to come before the lookup, as the panel is searched for right after it.
        // A panel of another class, or none, gives a null result.
        aide->DoCommand(288, nullptr, false, 0);
        return ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw));
    }
    // Finds the fill and stroke switchers by class id. The tests call OpenInspector first and look
    // up the other switchers afterwards.
    template <class T>
    T* FindSwitcher(int32_t id) {
        return ObjectCast<T>(app->FindPanel(id));
    }
    // Brings the switcher's sheet to the front of its tabbed panel, going from the switcher to its
    // aide, to the sheet, to the panel. It returns void because the ASSERT macros need that; a
    // failure here ends the helper, not the calling test.
    static void ShowTab(iw::Switcher* switcher) {
        auto* aide = ObjectCast<DialogAide>(switcher->PeekAide());
        ASSERT_NE(aide, nullptr);
        KUISheet* sheet = aide->GetSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->GetKUITabPanel()->SelectSheet(sheet);
    }
    // Gives 0 when the switcher, its page or the aide is absent, and also when the aide still
    // holds a handle whose window is gone. Callers therefore need a single check against 0 before
    // they touch controls.
    static plat::WindowId PageWindow(iw::Switcher* switcher) {
        DocPanel* page = switcher ? switcher->GetCurrentPage() : nullptr;
        auto* aide = page ? ObjectCast<DialogAide>(page->PeekAide()) : nullptr;
        plat::WindowId w = aide ? aide->GetDialogWindow() : 0;
        return w && plat::isWindow(w) ? w : 0;
    }
    // Sends the notification a control would send, and returns once it is handled. It does not
    // change the control: a test sets the text, check or list entry first and then announces it
    // here.
    static void Command(plat::WindowId w, uint32_t id, uint32_t note = 0) {
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, note), 0);
    }
    static bool Shown(plat::WindowId w, uint32_t id) { return plat::isVisible(plat::dlgItem(w, id)); }
    // Compared before and after an action: one more means one undoable step, the same value means
    // that nothing was applied.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    // The document in its stored form. Taken before an edit and again after the undo, it also
    // catches leftovers in properties that a test does not look at.
    std::vector<uint8_t> Bytes() { return apptest::DocumentBytes(doc); }
    Object* Attr(Element* e, const char* key) { return e->GetAttr(MNameIntern(key)); }
    // Returns the interned colour, so equal colours are the same object and tests can compare them
    // by pointer, as they do with the page's GetColor().
    static Color6* Rgb(uint16_t r, uint16_t g, uint16_t b) {
        Color6* c = NewColor6();
        c->SetRGB(r, g, b);
        Color6* shared = InternColor(c);
        // Interning may return an equal colour made earlier. The new object is then surplus and is
        // let go by taking and dropping a reference; when it is itself the shared one, it must be
        // left alone because it is returned.
        if (shared != c) {
            c->Retain();
            c->Release();
        }
        return shared;
    }
    // The path page of the path with the points of the indices selected.
    plat::WindowId PathPageOf(Path* path, std::vector<int16_t> selected) {
        // The path keeps its point selection between calls, so points chosen by an earlier call
        // are cleared first.
        path->DeselectAll();
        for (int16_t i : selected)
            path->SelectPoint(i, true);
        // Published after the points are chosen, since the page decides from the point selection
        // which controls to show.
        Select({path});
        ElemSw* elements = ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw));
        // Another page class counts as no page. The PathEdAide control ids would mean nothing in
        // the window of a different page.
        if (!elements || !elements->GetCurrentPage() || elements->GetCurrentPage()->GetClassId() != classid::kPathEd)
            return 0;
        return PageWindow(elements);
    }
};

// The type controls need at least one selected point and the location needs exactly one, because
// two points have no common x and y to show. The count and the closed box belong to the whole path
// and show in all three cases.
TEST_F(PathInspectorPages, ThePathPageShowsWhatThePointSelectionHolds) {
    Path* path = AddRect(36, 36, 72, 36);
    ASSERT_NE(OpenInspector(), nullptr);
    struct Case {
        std::vector<int16_t> selected;
        bool pointControls, location;
        const char* label;
    };
    // With {0, 2} the corner and automatic controls are visible while X and Y are hidden; with {1}
    // both groups are visible; with {} neither is.
    for (const Case& c : {Case{{}, false, false, "no point"}, Case{{1}, true, true, "one point"},
                          Case{{0, 2}, true, false, "two points"}}) {
        plat::WindowId w = PathPageOf(path, c.selected);
        ASSERT_NE(w, 0u) << c.label;
        EXPECT_EQ(plat::dlgItemText(w, PathEdAide::kCount), "4") << c.label;
        EXPECT_TRUE(IsDlgItemChecked(w, PathEdAide::kClosed)) << c.label;
        EXPECT_EQ(Shown(w, PathEdAide::kCorner), c.pointControls) << c.label;
        EXPECT_EQ(Shown(w, PathEdAide::kAutomatic), c.pointControls) << c.label;
        EXPECT_EQ(Shown(w, PathEdAide::kX), c.location) << c.label;
        EXPECT_EQ(Shown(w, PathEdAide::kY), c.location) << c.label;
    }
}

TEST_F(PathInspectorPages, AMixedSelectionChecksNoTypeAndKeepsBothTypes) {
    Path* path = AddRect(36, 36, 72, 36);
    // Written straight into the point, without a command, before the page is opened. Points 0 and
    // 1 then have kinds 0 and 2, so no single type button can stand for both.
    path->Points()[1].kind = 2;
    OpenInspector();
    plat::WindowId w = PathPageOf(path, {0, 1});
    ASSERT_NE(w, 0u);
    for (uint32_t id : {PathEdAide::kCurve, PathEdAide::kCorner, PathEdAide::kConnector})
        EXPECT_FALSE(IsDlgItemChecked(w, id)) << id;
    const int32_t position = Position();
    // The box is flipped by hand because the click sent next is just the notification. Applying it
    // is one step, and since no type button is checked, the apply must leave kinds 0 and 2 as they
    // are.
    CheckDlgItem(w, PathEdAide::kAutomatic, !IsDlgItemChecked(w, PathEdAide::kAutomatic));
    Command(w, PathEdAide::kAutomatic, plat::BN_CLICKED);
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(path->Points()[0].kind, 0);
    EXPECT_EQ(path->Points()[1].kind, 2);

    // A chosen type goes to every selected point.
    Command(w, PathEdAide::kConnector, plat::BN_CLICKED);
    EXPECT_EQ(path->Points()[0].kind, 1);
    EXPECT_EQ(path->Points()[1].kind, 1);
    EXPECT_EQ(path->Points()[2].kind, 0) << "an unselected point keeps its type";
}

// The field takes sums, evaluated from left to right: 20-5+1 gives 16, not 14. Fractions are
// dropped (7.9 gives 7), text that is no number counts as 0, and the result is held at the limits,
// so 250 becomes 100 and -5 becomes 0.
TEST_F(PathInspectorPages, FlatnessIsASumHeldWithin0To100) {
    Path* path = AddRect(36, 36, 72, 36);
    OpenInspector();
    struct Case {
        const char* text;
        int16_t flatness;
    };
    for (const Case& c : {Case{"10+5", 15}, Case{"250", 100}, Case{"abc", 0}, Case{"-5", 0}, Case{"7.9", 7},
                          Case{"20-5+1", 16}}) {
        // The page is loaded again for each case, so the typed text is compared with the flatness
        // the path holds now and not with the previous case's input.
        plat::WindowId w = PathPageOf(path, {});
        ASSERT_NE(w, 0u);
        plat::setDlgItemText(w, PathEdAide::kFlatness, c.text);
        // Leaving the field is what applies it; no Enter is sent. The rectangle page's radius
        // behaves differently.
        Command(w, PathEdAide::kFlatness, plat::EN_KILLFOCUS);
        EXPECT_EQ(path->GetShortProp(PropName(Prop::kFlatness), -1), c.flatness) << c.text;
    }
    // A field left as it was shown applies nothing.
    plat::WindowId w = PathPageOf(path, {});
    // Read after the page is loaded, so that only the focus change could move it. Without this
    // rule, tabbing through the fields would fill the undo stack with steps that change nothing.
    const int32_t position = Position();
    Command(w, PathEdAide::kFlatness, plat::EN_KILLFOCUS);
    EXPECT_EQ(Position(), position);
}

// Handles of several points are changed by one command, so a single undo has to restore all three.
TEST_F(PathInspectorPages, RetractingTheIncomingHandlesOfThreePointsIsOneStep) {
    Path* path = AddRect(36, 36, 72, 36);
    for (int16_t i = 0; i < 4; ++i) {
        path->Points()[i].kind = 2;
        path->Points()[i].handleModes = kHandlesAutomatic;
    }
    // Works out the handles for the modes just set. They must stand away from their anchors before
    // the click, or the retracted points would prove nothing and the check on point 3 would fail.
    path->RefreshAutoHandles();
    OpenInspector();
    plat::WindowId w = PathPageOf(path, {0, 1, 2});
    ASSERT_NE(w, 0u);
    // Taken after the points were set up directly, so the undo is measured against the path with
    // its automatic handles and not against the plain rectangle.
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = Position();
    Command(w, PathEdAide::kRetractIn, plat::BN_CLICKED);
    EXPECT_EQ(Position(), position + 1);
    for (int16_t i = 0; i < 3; ++i)
        EXPECT_EQ(path->Points()[i].in, path->Points()[i].anchor) << i;
    EXPECT_NE(path->Points()[3].in, path->Points()[3].anchor) << "the unselected point keeps its handle";
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(PathInspectorPages, TypingALocationMovesThePointAndUndoMovesItBack) {
    Path* path = AddRect(36, 36, 72, 36);
    OpenInspector();
    plat::WindowId w = PathPageOf(path, {1});
    ASSERT_NE(w, 0u);
    const FixedPoint was = path->Points()[1].anchor;
    // The chain is followed without null checks because PathPageOf returned a window, which it
    // does only when the switcher and a page of the path class exist.
    auto* pageAide = ObjectCast<PathEdAide>(
        ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw))->GetCurrentPage()->PeekAide());
    ASSERT_NE(pageAide, nullptr);
    Fixed x = 0, y = 0;
    // Before anything is typed, the location must equal the anchor to the last bit, although the
    // fields show rounded text.
    ASSERT_TRUE(pageAide->GetLocation(&x, &y));
    EXPECT_EQ(x, was.x);
    EXPECT_EQ(y, was.y);

    const std::vector<uint8_t> before = Bytes();
    // Writes 200 points expressed in the page's own units, so the test does not depend on which
    // units the document starts with. Y stays untyped and must keep its exact value.
    SetDlgItemMeasure(w, PathEdAide::kX, F(200), pageAide->Units(), 0);
    const int32_t position = Position();
    Command(w, plat::IDOK);
    EXPECT_EQ(path->Points()[1].anchor.x, F(200));
    EXPECT_EQ(path->Points()[1].anchor.y, was.y);
    // Enter takes the activation to the main window, and the field then
    // loses the focus: that applies nothing more.
    Command(w, PathEdAide::kX, plat::EN_KILLFOCUS);
    EXPECT_EQ(Position(), position + 1);
    doc->UndoCommand();
    EXPECT_EQ(path->Points()[1].anchor, was);
    EXPECT_EQ(Bytes(), before);

    // New units rewrite the fields; the point stays.
    w = PathPageOf(path, {1});
    const std::string shown = plat::dlgItemText(w, PathEdAide::kX);
    OPtr<UnitHandler> mm(NewUnitHandler());
    mm->SetUnits(kUnitMillimetres);
    // Setting the document's value is enough: the page is expected to rewrite its fields without a
    // new selection. The text must differ while the anchor stays the same.
    doc->SetValue("Units", mm.get());
    EXPECT_NE(plat::dlgItemText(w, PathEdAide::kX), shown);
    ASSERT_TRUE(pageAide->GetLocation(&x, &y));
    // The location is now read from rounded millimetre text, so a small difference is allowed: 8
    // units of 1/65536 point, about 0.00012 point.
    EXPECT_NEAR(x, was.x, 8) << "the field reads back the point in the new units";
    EXPECT_EQ(path->Points()[1].anchor, was);
}

// An apply must not write the rounded field text back as the location. If shown in points,
// 118.63214 reads 118.6321, and converting that gives 7774673 instead of 7774676, so the corner
// would creep by 3 units. The anchor is therefore compared exactly.
TEST_F(PathInspectorPages, ApplyingOtherValuesLeavesAnUntypedLocationExact) {
    // A corner that does not fall on the fields' four decimals.
    Path* path = AddRect(118.63214, 451.94873, 72, 36);
    OpenInspector();
    plat::WindowId w = PathPageOf(path, {0});
    ASSERT_NE(w, 0u);
    const FixedPoint was = path->Points()[0].anchor;
    // The closed box is changed while X and Y are left alone, which makes an apply with an untyped
    // location.
    CheckDlgItem(w, PathEdAide::kClosed, false);
    Command(w, PathEdAide::kClosed, plat::BN_CLICKED);
    EXPECT_FALSE(path->IsClosed());
    EXPECT_EQ(path->Points()[0].anchor, was);
}

TEST_F(PathInspectorPages, ALockedPathShowsThePageDisabled) {
    Path* path = AddRect(36, 36, 72, 36);
    // Locked before the page is shown. The path still gets its own page with a window, and the
    // closed box in it is disabled.
    path->SetLocked(true);
    OpenInspector();
    plat::WindowId w = PathPageOf(path, {});
    ASSERT_NE(w, 0u);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, PathEdAide::kClosed)));
}

// The radius waits for Enter: losing the focus leaves both the figure and the undo stack as they
// were. Enter then makes one step, which undo takes back completely.
TEST_F(PathInspectorPages, TheRectanglePageAppliesItsRadiusOnEnterOnly) {
    OPtr<Element> figure;
    {
        // The figure is created with the test's document as the current context. The scope ends
        // before the insertion, and the OPtr outside it keeps the figure.
        CurrentDocContextScope scope(doc);
        figure = NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(36), F(36), F(136), F(96)}, nullptr);
    }
    doc->InsertElement(figure.get(), doc->GetDefaultLayer(), kAppendIndex);
    ElemSw* elements = OpenInspector();
    Select({figure.get()});
    ASSERT_EQ(elements->GetCurrentPage()->GetClassId(), classid::kRectEd);
    plat::WindowId w = PageWindow(elements);
    ASSERT_NE(w, 0u);
    auto* rectAide = ObjectCast<RectEdAide>(elements->GetCurrentPage()->PeekAide());
    ASSERT_NE(rectAide, nullptr);
    MName* roundness = PropName(Prop::kRoundness);

    // Typed and left without Enter: nothing.
    const int32_t position = Position();
    SetDlgItemMeasure(w, RectEdAide::kRadius, F(12), rectAide->Units(), 2);
    Command(w, RectEdAide::kRadius, plat::EN_KILLFOCUS);
    EXPECT_EQ(Position(), position);
    EXPECT_EQ(figure->GetIntProp(roundness, -1), 0);

    const std::vector<uint8_t> before = Bytes();
    Command(w, plat::IDOK);
    // The radius is kept as a fixed-point number in an integer property, so 12 points are stored
    // as 786432.
    EXPECT_EQ(figure->GetIntProp(roundness, -1), F(12));
    EXPECT_EQ(Position(), position + 1);
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);

    // The undo above left the roundness at 0, so this check shows that the -5 was not stored as
    // typed.
    SetDlgItemMeasure(w, RectEdAide::kRadius, F(-5), rectAide->Units(), 2);
    Command(w, plat::IDOK);
    EXPECT_EQ(figure->GetIntProp(roundness, -1), 0) << "a negative radius is square corners";

    // Set directly, without a command, so the page does not know of it until the selection is
    // published again. Only then is the shown text a sound basis for the comparison after the
    // change of units.
    figure->SetIntProp(roundness, -1, F(10));
    Select({figure.get()});
    const std::string shown = plat::dlgItemText(w, RectEdAide::kRadius);
    OPtr<UnitHandler> mm(NewUnitHandler());
    mm->SetUnits(kUnitMillimetres);
    doc->SetValue("Units", mm.get());
    EXPECT_NE(plat::dlgItemText(w, RectEdAide::kRadius), shown);
    EXPECT_EQ(figure->GetIntProp(roundness, -1), F(10));
}

TEST_F(PathInspectorPages, ThePostScriptFillPageKeepsTheWholeCode) {
    Path* a = AddRect(0, 0, 10, 10);
    Color6* red = Rgb(65535, 0, 0);
    OPtr<PSFill> fill(NewPSFill());
    // Replacing five characters by five keeps the middle line at 300, so the code has 324
    // characters on three lines. That shows whether the page shortens long text or loses line
    // breaks.
    const std::string code = "% a long procedure\n" + std::string(300, 'x').replace(0, 5, "0 0 m") + "\nfill";
    fill->SetText(code.c_str());
    fill->SetObjectProp(PropName(Prop::kColor), -1, red);
    a->SetAttr(MNameIntern("fill"), fill.get());
    OpenInspector();
    auto* fills = FindSwitcher<FillSw>(classid::kFillSw);
    ASSERT_NE(fills, nullptr);
    // The fill sheet is brought forward before the object is selected, so the page under test is
    // made on a sheet that is showing.
    ShowTab(fills);
    Select({a});
    ASSERT_EQ(fills->GetCurrentPage()->GetClassId(), classid::kPSFlEd);
    plat::WindowId w = PageWindow(fills);
    ASSERT_NE(w, 0u);
    auto* psAide = ObjectCast<PSFlEdAide>(fills->GetCurrentPage()->PeekAide());
    ASSERT_NE(psAide, nullptr);
    EXPECT_EQ(plat::dlgItemText(w, PSFlEdAide::kCode), code) << "shown in full";
    EXPECT_EQ(psAide->GetColor(), red);

    // Enter does not apply; leaving the code field does, with all of it.
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = Position();
    const std::string typed = code + "\n% and more";
    plat::setDlgItemText(w, PSFlEdAide::kCode, typed);
    // The code has several lines, and Enter must not apply it. The same text is applied when the
    // field loses the focus, which is the reverse of the radius on the rectangle page.
    Command(w, plat::IDOK);
    EXPECT_EQ(Position(), position);
    Command(w, PSFlEdAide::kCode, plat::EN_KILLFOCUS);
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<PSFill>(Attr(a, "fill"));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetTextString(), typed);
    EXPECT_EQ(applied->GetColor(), red);
    // The apply builds a new fill and leaves the loaded object alone, so the undo can put the old
    // one back.
    EXPECT_NE(applied, fill.get()) << "a new fill";
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);

    // A colour chosen in the well applies at once.
    Color6* blue = Rgb(0, 0, 65535);
    // Sends the well the colour as a pointer in the last message argument. No focus change or
    // Enter follows, so the new fill must be in place when the call returns.
    plat::sendDlgItem(w, PSFlEdAide::kWell, plat::Ev::User, kMsgSetColor, 0, reinterpret_cast<intptr_t>(blue));
    applied = ObjectCast<PSFill>(Attr(a, "fill"));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetColor(), blue);

    // A fill that is no PostScript fill shows its colour and "fill".
    OPtr<BasicFill> green(MakeBasicFill(Rgb(0, 65535, 0)));
    // Hands the page a fill directly, without touching the path. A basic fill has a colour but no
    // code, so the page takes the colour and replaces the long text still in the field.
    static_cast<FillEd*>(fills->GetCurrentPage())->SetAttribute(green.get());
    EXPECT_EQ(plat::dlgItemText(w, PSFlEdAide::kCode), "fill");
    EXPECT_EQ(psAide->GetColor(), green->GetColor());
}

// Follows the same pattern as the PostScript fill, with a width added. The width list applies on
// the choice itself, and the code must survive that apply unchanged.
TEST_F(PathInspectorPages, ThePostScriptStrokePage) {
    Path* a = AddRect(0, 0, 10, 10);
    OPtr<PSLine> line(NewPSLine());
    line->SetText("stroke");
    line->SetObjectProp(PropName(Prop::kColor), -1, Rgb(65535, 0, 0));
    line->SetIntProp(MNameIntern("width"), -1, F(3));
    a->SetAttr(MNameIntern("stroke"), line.get());
    OpenInspector();
    auto* strokes = FindSwitcher<LineSw>(classid::kLineSw);
    ASSERT_NE(strokes, nullptr);
    ShowTab(strokes);
    Select({a});
    ASSERT_EQ(strokes->GetCurrentPage()->GetClassId(), classid::kPSLnEd);
    plat::WindowId w = PageWindow(strokes);
    ASSERT_NE(w, 0u);
    auto* page = static_cast<LineEd*>(strokes->GetCurrentPage());
    auto* psAide = ObjectCast<PSLnEdAide>(page->PeekAide());
    ASSERT_NE(psAide, nullptr);
    EXPECT_EQ(psAide->GetWidth(), F(3));

    // A stock weight chosen in the list applies at once.
    const int32_t position = Position();
    // Setting the list's entry sends no notification by itself as far as the test relies on it;
    // the command after it announces the choice.
    SetDlgComboSel(w, PSLnEdAide::kWidth, 2);
    Command(w, PSLnEdAide::kWidth, plat::CBN_SELENDOK);
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<PSLine>(Attr(a, "stroke"));
    ASSERT_NE(applied, nullptr);
    // Compared with the page's own width, so the test does not fix which weight stands at entry 2.
    EXPECT_EQ(applied->GetWidth(), psAide->GetWidth());
    EXPECT_EQ(applied->GetTextString(), "stroke");

    // Without a stroke: width 1 and the text "stroke".
    plat::setDlgItemText(w, PSLnEdAide::kCode, "1 setgray stroke");
    page->SetAttribute(nullptr);
    EXPECT_EQ(psAide->GetWidth(), F(1));
    EXPECT_EQ(plat::dlgItemText(w, PSLnEdAide::kCode), "stroke");
}

TEST_F(PathInspectorPages, TheTexturedFillPage) {
    Path* a = AddRect(0, 0, 10, 10);
    Color6* red = Rgb(65535, 0, 0);
    // Texture numbers start at 1 while the list's data starts at 0: texture 3 is found as data 2,
    // and choosing data 5 below stores procid 6.
    OPtr<CustomProc> texture(NewCustomTexture(3, red));
    a->SetAttr(MNameIntern("fill"), texture.get());
    OpenInspector();
    auto* fills = FindSwitcher<FillSw>(classid::kFillSw);
    ShowTab(fills);
    Select({a});
    ASSERT_EQ(fills->GetCurrentPage()->GetClassId(), classid::kTxturEd);
    plat::WindowId w = PageWindow(fills);
    ASSERT_NE(w, 0u);
    auto* page = static_cast<FillEd*>(fills->GetCurrentPage());
    auto* txAide = ObjectCast<TxturEdAide>(page->PeekAide());
    ASSERT_NE(txAide, nullptr);
    EXPECT_EQ(GetDlgComboItemData(w, TxturEdAide::kTexture), 2);
    EXPECT_EQ(txAide->GetColor(), red);

    // The same entry chosen twice applies once.
    const int32_t position = Position();
    const int32_t at = SelectDlgComboByData(w, TxturEdAide::kTexture, 5);
    // A negative result means that no entry carries the data, in which case the notifications
    // below would announce no real choice.
    ASSERT_GE(at, 0);
    Command(w, TxturEdAide::kTexture, plat::CBN_SELCHANGE);
    // A repeated notification for the same entry must not add a second undo step, so the position
    // rises by one for the pair.
    Command(w, TxturEdAide::kTexture, plat::CBN_SELCHANGE);
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<CustomProc>(Attr(a, "fill"));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetShortProp(MNameIntern("procid"), -1), 6);

    // A basic fill shows its colour and texture 1.
    OPtr<BasicFill> green(MakeBasicFill(Rgb(0, 65535, 0)));
    page->SetAttribute(green.get());
    EXPECT_EQ(GetDlgComboItemData(w, TxturEdAide::kTexture), 0);
    EXPECT_EQ(txAide->GetColor(), green->GetColor());
}

// List entries do not equal the stored tag values, so each choice is checked through the tag it
// writes. The loop's last case leaves entry 1 chosen, which the later reselection relies on.
TEST_F(PathInspectorPages, TheTextOnPathPageWritesItsTags) {
    OPtr<VMpObj> none(NewVMpObj());
    OPtr<TString> text(NewTStringFromWide(none.get(), u"words", 5));
    OPtr<TFOnPath> onPath;
    Element* layer = doc->GetDefaultLayer();
    {
        CurrentDocContextScope scope(doc);
        OPtr<Path> along(NewRectPath(FixedRect{F(150), F(20), F(250), F(120)}));
        onPath = OPtr<TFOnPath>(NewTFOnPath(layer, along.get(), text.get(), nullptr, 2, 0));
    }
    doc->InsertElement(onPath.get(), layer, kAppendIndex);
    ElemSw* elements = OpenInspector();
    Select({onPath.get()});
    ASSERT_EQ(elements->GetCurrentPage()->GetClassId(), classid::kPathTEd);
    plat::WindowId w = PageWindow(elements);
    ASSERT_NE(w, 0u);
    Element* e = onPath.get();

    // One line: no second alignment, kept so by an unchanged apply.
    EXPECT_EQ(GetDlgComboSel(w, PathTEdAide::kSecondAlign), 0);
    EXPECT_EQ(GetDlgComboSel(w, PathTEdAide::kFirstAlign), 3) << "alignment 2 is entry 3";
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = Position();
    // Enter on this page makes a step even when nothing was changed. The missing second alignment,
    // shown as entry 0, must go back as -1 and not as an alignment.
    Command(w, plat::IDOK);
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(GetTagInt(e, 5155), -1);
    EXPECT_FALSE(GetTagBool(e, 5186)) << "outside the right-to-left edition";
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);

    // A list choice the user makes (the list has the focus) applies.
    struct Case {
        int32_t entry, stored;
    };
    // Entries 1, 2 and 3 stand for the values 1, 0 and 2, so the page has to translate them;
    // subtracting one from the entry would give wrong values for two of the three.
    for (const Case& c : {Case{2, 0}, Case{3, 2}, Case{1, 1}}) {
        SetDlgComboSel(w, PathTEdAide::kFirstAlign, c.entry);
        Command(w, PathTEdAide::kFirstAlign, plat::CBN_SELCHANGE);
        EXPECT_EQ(GetTagInt(e, 4843), c.stored) << "entry " << c.entry;
    }
    // The page showing the element again changes its lists itself: that
    // applies nothing.
    const int32_t unchanged = Position();
    Select({e});
    EXPECT_EQ(Position(), unchanged);
    EXPECT_EQ(GetDlgComboSel(w, PathTEdAide::kFirstAlign), 1);
    // Changed without a notification, so nothing is applied yet. The entry waits in the list until
    // the Enter below, which stores entry 2 as 1 together with the offset.
    SetDlgComboSel(w, PathTEdAide::kOrientation, 2);

    // The first offset goes to both of its tags.
    auto* pageAide = ObjectCast<PathTEdAide>(elements->GetCurrentPage()->PeekAide());
    ASSERT_NE(pageAide, nullptr);
    SetDlgItemMeasure(w, PathTEdAide::kFirstOffset, F(6), pageAide->Units(), 2);
    Command(w, plat::IDOK);
    EXPECT_EQ(GetTagFixed(e, 4948), F(6));
    EXPECT_EQ(GetTagFixed(e, 4956), F(6));
    EXPECT_EQ(GetTagInt(e, 5003), 1) << "the orientation chosen before goes with this apply";
}

// The inspector follows the page it shows: the text-on-path page, taller
// than the rectangle page shown first, keeps its last field inside the
// panel.
TEST_F(PathInspectorPages, ATallerPageShownLaterIsNotCutOff) {
    OPtr<Element> figure;
    OPtr<VMpObj> none(NewVMpObj());
    OPtr<TString> text(NewTStringFromWide(none.get(), u"words", 5));
    OPtr<TFOnPath> onPath;
    Element* layer = doc->GetDefaultLayer();
    {
        CurrentDocContextScope scope(doc);
        figure = NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(36), F(36), F(136), F(96)}, nullptr);
        OPtr<Path> along(NewRectPath(FixedRect{F(150), F(20), F(250), F(120)}));
        onPath = OPtr<TFOnPath>(NewTFOnPath(layer, along.get(), text.get(), nullptr, 2, 0));
    }
    doc->InsertElement(figure.get(), layer, kAppendIndex);
    doc->InsertElement(onPath.get(), layer, kAppendIndex);
    // The inspector opened on the rectangle: its page is the first shown.
    Select({figure.get()});
    ElemSw* elements = OpenInspector();
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->GetCurrentPage()->GetClassId(), classid::kRectEd);
    auto* aide = ObjectCast<DialogAide>(elements->PeekAide());
    ASSERT_NE(aide, nullptr);
    KUITabPanel* panel = aide->GetSheet()->GetKUITabPanel();
    ASSERT_NE(panel, nullptr);
    // The height while the shorter rectangle page shows, kept to verify at the end that the panel
    // did not shrink.
    const int32_t rectHeight = plat::windowRect(panel->GetHandle()).height();
    Select({onPath.get()});
    ASSERT_EQ(elements->GetCurrentPage()->GetClassId(), classid::kPathTEd);
    plat::WindowId w = PageWindow(elements);
    ASSERT_NE(w, 0u);
    // The page lies in the switcher's sheet, which lies in the panel: both
    // hold the page's last field.
    const plat::Rect last = plat::windowRect(plat::dlgItem(w, PathTEdAide::kSecondOffset));
    for (plat::WindowId holder : {aide->GetSheet()->GetHandle(), panel->GetHandle()}) {
        const plat::Rect client = plat::clientRect(holder);
        // The field's rectangle is in screen coordinates, so the holder's client origin is
        // converted to the screen too. Adding the client size gives the lower and right edges that
        // the field must not cross.
        const plat::Point origin = plat::toScreen(holder, {0, 0});
        EXPECT_LE(last.bottom, origin.y + client.height()) << "the second offset is cut off";
        EXPECT_LE(last.right, origin.x + client.width());
    }
    EXPECT_GE(plat::windowRect(panel->GetHandle()).height(), rectHeight);
}

TEST_F(PathInspectorPages, TheTiledFillPage) {
    Path* a = AddRect(0, 0, 100, 100);
    OPtr<TileFill> tiled(NewTileFill());
    tiled->Reset();
    {
        CurrentDocContextScope scope(doc);
        OPtr<Group> tile(NewGroup());
        OPtr<Path> piece(NewRectPath(FixedRect{F(0), F(0), F(10), F(10)}));
        // The piece is attached to the tile group with its own attribute list before it is
        // inserted into the group.
        piece->Attach(tile.get(), piece->GetAttrList());
        tile->InsertElem(piece.get(), kAppendIndex);
        tiled->SetObjectProp(MNameIntern("tile"), -1, tile.get());
    }
    a->SetAttr(MNameIntern("fill"), tiled.get());
    // Read back from the fill because the group built above was local to the block. This pointer
    // is what later checks compare with, to tell a kept tile from a replaced one.
    Element* tile = ObjectCast<Element>(tiled->GetObjectProp(MNameIntern("tile"), -1));
    ASSERT_NE(tile, nullptr);
    // The pasteboard is reached through a global accessor, so it is emptied before the page is
    // shown; otherwise the Paste button could be enabled by earlier contents.
    PasteBd::Get().Clear();
    OpenInspector();
    auto* fills = FindSwitcher<FillSw>(classid::kFillSw);
    ShowTab(fills);
    Select({a});
    ASSERT_EQ(fills->GetCurrentPage()->GetClassId(), classid::kTilFlEd);
    plat::WindowId w = PageWindow(fills);
    ASSERT_NE(w, 0u);
    auto* tileAide = ObjectCast<TilFlEdAide>(fills->GetCurrentPage()->PeekAide());
    ASSERT_NE(tileAide, nullptr);
    EXPECT_EQ(tileAide->GetTile(), tile);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, TilFlEdAide::kPaste))) << "nothing to paste";
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(w, TilFlEdAide::kCopy)));

    // A typed scale alone applies nothing; the dial's apply takes it.
    struct Case {
        const char *scale, *angle;
        Fixed scaleX, angleStored;
    };
    // Scales are percentages held between 1 and 1000: 0.5 is raised to 1 %, stored as 655 of
    // 65536, and 5000 is cut to a factor of 10. Angles are brought into one turn, so -30 becomes
    // 330 and 400 becomes 40.
    for (const Case& c : {Case{"0.5", "-30", 655, F(330)}, Case{"5000", "400", F(10), F(40)},
                          Case{"50", "90", F(0.5), F(90)}}) {
        const int32_t position = Position();
        plat::setDlgItemText(w, TilFlEdAide::kScaleX, c.scale);
        plat::setDlgItemText(w, TilFlEdAide::kAngle, c.angle);
        Command(w, TilFlEdAide::kScaleX, plat::EN_KILLFOCUS);
        EXPECT_EQ(Position(), position) << c.scale;
        // The dial's command applies the whole page, so the scale typed earlier and the angle are
        // stored in one step.
        Command(w, TilFlEdAide::kDial);
        EXPECT_EQ(Position(), position + 1) << c.scale;
        auto* applied = ObjectCast<TileFill>(Attr(a, "fill"));
        ASSERT_NE(applied, nullptr);
        EXPECT_EQ(applied->GetIntProp(MNameIntern("scalex"), -1), c.scaleX) << c.scale;
        EXPECT_EQ(applied->GetIntProp(MNameIntern("angle"), -1), c.angleStored) << c.angle;
        EXPECT_EQ(applied->GetObjectProp(MNameIntern("tile"), -1), tile) << "the same tile";
    }

    // Refused pastes keep the tile: a flat line (25) and a tiled fill (19).
    ClearPendingErrors();
    OPtr<Path> line;
    {
        CurrentDocContextScope scope(doc);
        // Both y values are 5, which makes a shape 30 wide with no height; it has no area to
        // repeat as a tile.
        line = OPtr<Path>(NewRectPath(FixedRect{F(0), F(5), F(30), F(5)}));
    }
    PasteBd::Get().PutElements({line.get()});
    EXPECT_TRUE(PasteboardHoldsElements());
    // Published again so that the page looks at the pasteboard, which was filled after the page
    // was last loaded.
    Select({a});
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(w, TilFlEdAide::kPaste)));
    Command(w, TilFlEdAide::kPaste);
    ASSERT_GE(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 25);
    EXPECT_EQ(tileAide->GetTile(), tile);
    // Asks about the path directly, without a paste. Its own fill is tiled at this point, which is
    // the reason for the refusal.
    EXPECT_EQ(TilePasteRefusal(a), 19);

    // A pasted star-like square becomes the tile.
    ClearPendingErrors();
    OPtr<Path> square;
    {
        CurrentDocContextScope scope(doc);
        square = OPtr<Path>(NewRectPath(FixedRect{F(0), F(0), F(8), F(8)}));
    }
    PasteBd::Get().PutElements({square.get()});
    Command(w, TilFlEdAide::kPaste);
    EXPECT_EQ(PendingErrorCount(), 0);
    ASSERT_NE(tileAide->GetTile(), nullptr);
    EXPECT_NE(tileAide->GetTile(), tile);
    // The pasted square is wrapped in a group of its own, so the tile is a new group with one
    // element.
    EXPECT_EQ(tileAide->GetTile()->GetCount(), 1);
    auto* pasted = ObjectCast<TileFill>(Attr(a, "fill"));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetObjectProp(MNameIntern("tile"), -1), tileAide->GetTile());
    // The error list is not part of the document, so it is emptied again for whatever runs next.
    ClearPendingErrors();
}

TEST_F(PathInspectorPages, ThePatternStrokePageBuildsANewStrokeEachApply) {
    Path* a = AddRect(0, 0, 100, 100);
    OPtr<PatternLine> line(NewPatternLine());
    line->Reset();
    line->SetObjectProp(MNameIntern("color"), 0, Rgb(65535, 0, 0));
    line->SetIntProp(MNameIntern("width"), 0, F(4));
    a->SetAttr(MNameIntern("stroke"), line.get());
    OpenInspector();
    auto* strokes = FindSwitcher<LineSw>(classid::kLineSw);
    ShowTab(strokes);
    Select({a});
    ASSERT_EQ(strokes->GetCurrentPage()->GetClassId(), classid::kPatLnEd);
    plat::WindowId w = PageWindow(strokes);
    ASSERT_NE(w, 0u);
    auto* page = static_cast<LineEd*>(strokes->GetCurrentPage());
    auto* patAide = ObjectCast<PatLnEdAide>(page->PeekAide());
    ASSERT_NE(patAide, nullptr);
    EXPECT_EQ(patAide->GetWidth(), F(4));

    struct Case {
        double typed;
        Fixed stored;
    };
    // The width is held between 0 and 288 points: 300 is stored as 288, -2 as 0, and 2 stays as
    // typed.
    for (const Case& c : {Case{300, F(288)}, Case{-2, 0}, Case{2, F(2)}}) {
        // The stroke held before this apply. The pointers are compared so that a change made
        // inside the existing object would be noticed.
        Object* before = Attr(a, "stroke");
        SetDlgItemMeasure(w, PatLnEdAide::kWidth, F(c.typed), patAide->Units(), 2);
        Command(w, plat::IDOK);
        auto* applied = ObjectCast<PatternLine>(Attr(a, "stroke"));
        ASSERT_NE(applied, nullptr);
        EXPECT_NE(applied, before) << "a new stroke";
        EXPECT_EQ(applied->GetIntProp(MNameIntern("width"), 0), c.stored) << c.typed;
    }
    // The test's own reference keeps the first stroke alive after it was replaced three times, so
    // its width can still be read.
    EXPECT_EQ(line->GetIntProp(MNameIntern("width"), 0), F(4)) << "the loaded stroke is never changed";

    // Without a stroke: width 1.
    page->SetAttribute(nullptr);
    EXPECT_EQ(patAide->GetWidth(), F(1));
}

}  // namespace path_inspector_pages_test
