// The object inspector in the running application on Qt's offscreen
// platform: Window > Object opens the tabbed panel of group 4 with the
// element, stroke and fill switchers; the switchers choose their pages from
// the selection and the board's fill and stroke; the pages show the
// inspected values and every apply is one undoable step whose undo gives
// the document's container bytes back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Command/ApplyPaint.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/SelectManager.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/CustomProc.h"
#include "Core/Paint/LinePat.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/PopupColorWell.h"
#include "Win/Framework/PopupColorWellControls.h"
#include "Win/Panels/BasicFillPage.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Panels/ElementPages.h"
#include "Win/Panels/InspectorPages.h"
#include "Win/Panels/InspectorRules.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/LaterInspectorPages.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/StrokePages.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "import/EPSImport.h"
#include "tests/Core/Object/StreamTestSupport.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tests/support/AppDocumentTest.h"
#include "tools/ToolInstances.h"

namespace objectinspector_test {

using namespace iw;
namespace fs = std::filesystem;

constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// Tests drive the real panels through window messages, then check the document behind them. Fills,
// strokes and pages are held in OPtr where a test goes on using them after the element or switcher
// may have let go. The application, document and aide are inherited.
class ObjectInspector : public apptest::AppDocumentTest {
protected:

    // A failed start ends the set-up here, before anything uses the document. The lens warning
    // remembers that it has been shown, so it is reset to keep the tests independent of the order
    // they run in.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-inspector"));
        ResetLensWarning();
        SetLensWarningRunner(nullptr);
        SetTransformAsUnitQuestion(nullptr);
        SetArrowheadEditorHookForTesting(nullptr);
    }

    // The hooks go before the base class closes the document. Tests install lambdas that capture
    // their own locals by reference, and those locals are gone by now, so a warning or question
    // raised during the shutdown would call into a dead frame.
    void TearDown() override {
        SetLensWarningRunner(nullptr);
        SetTransformAsUnitQuestion(nullptr);
        SetArrowheadEditorHookForTesting(nullptr);
        AppDocumentTest::TearDown();
    }

    // Takes a corner and a size in points, unlike FixedRect, which takes two corners. A parent
    // puts the path inside a group.
    Path* AddRect(double x, double y, double w, double h, Element* parent = nullptr) {
        return apptest::AddRectPath(doc, x, y, w, h, parent);
    }
    // A rectangle element: its page is the box page with a radius.
    Element* AddRectFigure(double x, double y, double w, double h) {
        OPtr<Element> figure;
        {
            // Only the making of the figure needs the document as the current context. The scope
            // closes before the insertion, which names the document itself.
            CurrentDocContextScope scope(doc);
            figure = NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(x), F(y), F(x + w), F(y + h)}, nullptr);
        }
        // The insertion must come before the return: the local OPtr lets go of the figure on
        // leaving, and from then on the document is what keeps the returned pointer alive.
        doc->InsertElement(figure.get(), doc->GetDefaultLayer(), kAppendIndex);
        return figure.get();
    }
    // Sets the selection and publishes it, so the switchers and pages have followed by the time
    // this returns.
    void Select(std::vector<Element*> elements) { apptest::SelectAndPublish(doc, elements); }

    // Window > Object.
    ElemSw* OpenInspector() {
        // The command is a toggle. A second call with the inspector in front would put it away, so
        // a test calls this once and then works with the panel it got.
        aide->DoCommand(288, nullptr, false, 0);
        return ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw));
    }
    template <class T>
    T* FindSwitcher(int32_t id) {
        return ObjectCast<T>(app->FindPanel(id));
    }
    // Gives 0 when there is no switcher, no current page, no dialog aide or no living window, so
    // one ASSERT_NE against 0 in the test covers all four. The result belongs to the page shown
    // now; ask again after a selection that may change the page.
    static plat::WindowId PageWindow(iw::Switcher* switcher) {
        DocPanel* page = switcher ? switcher->GetCurrentPage() : nullptr;
        auto* aide = page ? ObjectCast<DialogAide>(page->PeekAide()) : nullptr;
        plat::WindowId w = aide ? aide->GetDialogWindow() : 0;
        return w && plat::isWindow(w) ? w : 0;
    }
    // Unlike PageWindow, this does not check that the window still exists.
    static plat::WindowId SwitcherWindow(iw::Switcher* switcher) {
        auto* aide = switcher ? ObjectCast<DialogAide>(switcher->PeekAide()) : nullptr;
        return aide ? aide->GetDialogWindow() : 0;
    }
    // The switcher's tab brought forward, as a click on it does.
    static void ShowTab(iw::Switcher* switcher) {
        auto* aide = ObjectCast<DialogAide>(switcher->PeekAide());
        // A failed ASSERT in a helper returns from the helper, not from the calling test, which
        // goes on with the tab unchanged.
        ASSERT_NE(aide, nullptr);
        KUISheet* sheet = aide->GetSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->GetKUITabPanel()->SelectSheet(sheet);
    }
    // Sends what a control sends its dialog: the control's id and a notification packed into one
    // parameter. The send is handled before it returns, so a test can check the document on the
    // next line. Setting a field, tick or list entry by code applies nothing; this notification is
    // what makes the page act.
    static void Command(plat::WindowId w, uint32_t id, uint32_t note = 0) {
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, note), 0);
    }
    // Tests compare this with a value read just before the action, so steps made earlier while
    // setting up do not matter.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    // Null on an empty stack. The tests compare the result by pointer with GetCommandName.
    MName* TopName() {
        iw::Command* top = doc->GetCommandStack()->Top();
        return top ? top->GetName() : nullptr;
    }
    FixedRect Box(Element* e) { return apptest::XformedBox(e); }
    // The whole document as container bytes. Equal bytes before an apply and after its undo show
    // that nothing was left behind, including in fields the test does not look at.
    std::vector<uint8_t> Bytes() { return apptest::DocumentBytes(doc); }
    // Returns the interned colour, so equal components give the same object and the tests can
    // compare colours by pointer. Components run from 0 to 65535.
    static Color6* Rgb(uint16_t r, uint16_t g, uint16_t b) {
        Color6* c = NewColor6();
        c->SetRGB(r, g, b);
        Color6* shared = InternColor(c);
        // An equal colour was already interned, so the new object is surplus. Taking one reference
        // and giving it back disposes of it. When both pointers are the same, the object is the
        // interned one and must be kept.
        if (shared != c) {
            c->Retain();
            c->Release();
        }
        return shared;
    }
    // Null when the element has no such attribute. An apply puts a new object in place, so tests
    // fetch the attribute again after each step instead of keeping the old pointer.
    Object* Attr(Element* e, const char* key) { return e->GetAttr(MNameIntern(key)); }

};

// ---- Switchers

// Window > Object toggles the inspector: shown, put away while in front
// (kept with its pages), brought back where it was.
TEST_F(ObjectInspector, WindowObjectPutsTheInspectorInFrontAwayAndBringsItBack) {
    ElemSw* sw = OpenInspector();
    ASSERT_NE(sw, nullptr);
    const plat::WindowId w = SwitcherWindow(sw);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(plat::isVisible(w));
    // OpenInspector has already made the first toggle, so the first pass here hides the panel. Two
    // full rounds also catch state that would survive just one hide and show.
    for (bool shown : {false, true, false, true}) {
        aide->DoCommand(288, nullptr, false, 0);
        EXPECT_EQ(plat::isVisible(w), shown);
        EXPECT_EQ(ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw)), sw) << "one inspector, kept";
        EXPECT_EQ(SwitcherWindow(sw), w) << "with its window";
    }
}

TEST_F(ObjectInspector, TheSwitchersHoldTheirPagesInOrder) {
    struct Case {
        const char* label;
        OPtr<iw::Switcher> switcher;
        std::vector<int32_t> pages;
    };
    // These switchers are built directly, without the inspector or a document selection. The order
    // matters as well as the set: other tests here take page 0 of the fill switcher as the basic
    // fill page and page 0 of the element switcher as the blend page.
    Case cases[] = {
        {"element", OPtr<iw::Switcher>(NewElemSw()), {52, 82, 110, 166, 314, 317, 347, 56, 392, 178, 259, 512}},
        {"fill", OPtr<iw::Switcher>(NewFillSw()), {42, 223, 417, 292, 435, 61, 309, 195}},
        {"stroke", OPtr<iw::Switcher>(NewLineSw()), {44, 295, 48, 311, 518}},
    };
    for (Case& c : cases) {
        MList* pages = c.switcher->GetPages();
        // Stops on a wrong count, so the loop below does not index past the end of the list.
        ASSERT_EQ(pages->Count(), int32_t(c.pages.size())) << c.label;
        for (size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_EQ(pages->At(int32_t(i))->GetClassId(), c.pages[i]) << c.label << " page " << i;
    }
}

TEST_F(ObjectInspector, TheInspectorManagerStartsOnItsRememberedPageOrPageZero) {
    // The manager has one page, so 0 is the one valid index; 7 lies past the end and -3 before the
    // start, and both fall back to page 0.
    for (const char* stored : {"0", "7", "-3"}) {
        // The preference has to be stored before the manager is made, since the manager takes its
        // starting page from it.
        SetPrefByName("InspectorPanel", stored);
        OPtr<InspMgr> manager(NewInspMgr());
        ASSERT_EQ(manager->GetPages()->Count(), 1);
        EXPECT_EQ(manager->GetCurrentPage(), manager->GetPages()->At(0)) << stored;
        EXPECT_EQ(manager->GetCurrentPage()->GetClassId(), classid::kElemSw);
        // After a start with 7 or -3 the preference reads 0, so the bad index does not come back
        // at the next start.
        EXPECT_EQ(std::string(GetPrefValue("InspectorPanel")->GetText()), "0") << "the index is stored back";
    }
}

TEST_F(ObjectInspector, TheElementSwitcherShowsThePageOfTheSelection) {
    Path* rect = AddRect(0, 0, 72, 36);
    Path* other = AddRect(100, 0, 10, 10);
    ElemSw* elements = OpenInspector();
    ASSERT_NE(elements, nullptr);
    Select({rect});
    ASSERT_NE(elements->GetCurrentPage(), nullptr);
    EXPECT_EQ(elements->GetCurrentPage()->GetClassId(), 314) << "a path shows the path page";
    Select({rect, other});
    EXPECT_EQ(elements->GetCurrentPage()->GetClassId(), kMultiEdPage);
    Select({});
    EXPECT_EQ(elements->GetCurrentPage(), nullptr) << "the pointer tool answers no page";
    // A page id no page has leaves the page shown.
    Select({rect});
    DocPanel* shown = elements->GetCurrentPage();
    // 441 is the id a page element answers for itself, yet no page of the element switcher carries
    // it. Switching to it must neither blank the panel nor move to another page.
    elements->SwitchTo(int32_t(441));
    EXPECT_EQ(elements->GetCurrentPage(), shown);
}

TEST_F(ObjectInspector, SelectionRules) {
    Path* a = AddRect(0, 0, 10, 10);
    OPtr<ClipGroup> clip(NewObject<ClipGroup>());
    doc->InsertElement(clip.get(), doc->GetDefaultLayer(), kAppendIndex);
    Path* child = AddRect(20, 0, 10, 10, clip.get());
    // A second child, so that the check below proves that child 0 is chosen and not merely the
    // sole child.
    AddRect(25, 0, 10, 10, clip.get());
    OPtr<PageElem> page(NewObject<PageElem>());

    OPtr<List> single(NewList(classid::kElement));
    single->Append(clip.get());
    // The page of a clip group is therefore the page of its first child, which the switcher check
    // further down confirms with the path page.
    EXPECT_EQ(InspectedElement(single.get()), child) << "a clip group is inspected through child 0";
    // The same two elements in both orders: the answer hangs on which comes first.
    OPtr<List> pageFirst(NewList(classid::kElement));
    pageFirst->Append(page.get());
    pageFirst->Append(a);
    OPtr<List> pathFirst(NewList(classid::kElement));
    pathFirst->Append(a);
    pathFirst->Append(page.get());
    struct Case {
        const char* label;
        Object* selection;
        int32_t page;
    };
    // No selection and a single element both give 0, as neither is a multiple selection. Two
    // elements give the multiple page, 259, unless a page element leads the list, which gives 0
    // again.
    const Case cases[] = {{"none", nullptr, 0},
                          {"one", single.get(), 0},
                          {"page element first", pageFirst.get(), 0},
                          {"path first", pathFirst.get(), 259}};
    for (const Case& c : cases)
        EXPECT_EQ(MultiSelectionPageId(c.selection), c.page) << c.label;
    // Two selected elements have no single inspected element, even when the first is a plain path.
    EXPECT_EQ(InspectedElement(pathFirst.get()), nullptr);

    // The caption joins the clip group's kind and the child's.
    ElemSw* elements = OpenInspector();
    Select({clip.get()});
    auto* swAide = ObjectCast<ElemSwAide>(elements->PeekAide());
    ASSERT_NE(swAide, nullptr);
    // The two kind texts are joined with nothing between them, so the separator has to be part of
    // the clip group's own text: "Clip group: " followed by "Path".
    EXPECT_EQ(swAide->GetCaption(), ElementKindText(clip.get()) + ElementKindText(child));
    EXPECT_EQ(swAide->GetCaption(), "Clip group: Path");
    EXPECT_EQ(plat::dlgItemText(SwitcherWindow(elements), kCaptionItem), "Clip group: Path");
    EXPECT_EQ(elements->GetCurrentPage()->GetClassId(), 314) << "the child's page";
    // With more than one element the kinds are dropped and the caption gives the count.
    Select({a, child});
    EXPECT_EQ(swAide->GetCaption(), "2 objects");
}

TEST_F(ObjectInspector, InspectorPageIdsOfFillsStrokesAndTools) {
    OPtr<BasicFill> fill(NewBasicFill());
    OPtr<BasicLine> line(NewBasicLine());
    OPtr<PageElem> page(NewObject<PageElem>());
    OPtr<CustomProc> neon(NewCustomStroke(0, kCustomKindNeon, nullptr, F(2), 0, 0));
    // Right after the start the active tool is the pointer. Its answer of 0 is why an empty
    // selection leaves the element switcher without a page.
    Object* pointer = app->GetValue(MNameIntern("ActiveTool"));
    struct Case {
        const char* label;
        Fileable* object;
        int32_t id;
    };
    // Neon answers 48, the same page as the other custom strokes; it has no page of its own.
    const Case cases[] = {{"basic fill", fill.get(), 42},
                          {"basic stroke", line.get(), 44},
                          {"page element", page.get(), 441},
                          {"neon", neon.get(), 48},
                          {"pointer tool", static_cast<Fileable*>(pointer), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.object->GetInspectorPageId(), c.id) << c.label;
}

// ---- Page bases

TEST_F(ObjectInspector, TypingAWidthAndEnterMakesOneUndoableStep) {
    Element* rect = AddRectFigure(36, 36, 72, 36);
    ElemSw* elements = OpenInspector();
    Select({rect});
    plat::WindowId w = PageWindow(elements);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(plat::dlgItemText(w, BoxEdAide::kWidth), "72");
    EXPECT_EQ(plat::dlgItemText(w, BoxEdAide::kHeight), "36");
    // Taken after the selection and before the typing, so the comparison after the undo covers the
    // apply alone.
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = Position();
    plat::setDlgItemText(w, BoxEdAide::kWidth, "144");
    // IDOK is what Enter sends to the page.
    Command(w, plat::IDOK);
    EXPECT_EQ(Position(), position + 1) << "one step";
    EXPECT_EQ(TopName(), GetCommandName(kElementUndoItem));
    const FixedRect after = Box(rect);
    // The width grows to the right: x0 stays at 36 and x1 moves from 108 to 180.
    EXPECT_EQ(after.x1 - after.x0, F(144)) << "two inches";
    EXPECT_EQ(after.x0, F(36));
    EXPECT_EQ(after.y1 - after.y0, F(36));
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before) << "undo gives the container bytes back";
}

TEST_F(ObjectInspector, AnUntouchedBoxAppliesItsValuesExactly) {
    // A box whose edges do not fall on the fields' four decimals.
    Path* rect = AddRect(118.63214, 451.94873, 197.36791, 132.05243);
    ElemSw* elements = OpenInspector();
    Select({rect});
    plat::WindowId w = PageWindow(elements);
    ASSERT_NE(w, 0u);
    const FixedRect before = Box(rect);
    Command(w, plat::IDOK);
    const FixedRect after = Box(rect);
    // Exact equality, with no tolerance. It holds only if a field nobody typed into gives back the
    // stored value instead of its rounded text.
    EXPECT_EQ(after.x0, before.x0);
    EXPECT_EQ(after.y0, before.y0);
    EXPECT_EQ(after.x1, before.x1);
    EXPECT_EQ(after.y1, before.y1);
}

TEST_F(ObjectInspector, ARectangleTakesTheTypedWidthAndKeepsItsLeftEdge) {
    OPtr<Element> figure;
    {
        CurrentDocContextScope scope(doc);
        figure = NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(118.632), F(451.948), F(316), F(584)}, nullptr);
    }
    doc->InsertElement(figure.get(), doc->GetDefaultLayer(), kAppendIndex);
    ElemSw* elements = OpenInspector();
    Select({figure.get()});
    // A rectangle element gets its own page, not the path page that a rectangular path gets.
    ASSERT_EQ(elements->GetCurrentPage()->GetClassId(), classid::kRectEd);
    plat::WindowId w = PageWindow(elements);
    ASSERT_NE(w, 0u);
    const FixedRect before = Box(figure.get());
    // The old width is 316 - 118.632, or 197.368 points, so the typed value is a real change.
    plat::setDlgItemText(w, BoxEdAide::kWidth, "144");
    Command(w, plat::IDOK);
    // A rectangle figure keeps its corners through its own transform's
    // arithmetic: within a thousandth of a point.
    FixedRect after{};
    figure->GetBBoxXformed(false, &kIdentityMatrix, &after);
    // 66 fixed units is a thousandth of a point: 65536 / 1000 is 65.536, rounded up.
    EXPECT_NEAR(after.x1 - after.x0, F(144), 66);
    EXPECT_NEAR(after.x0, before.x0, 66) << "the left edge stays";
    EXPECT_NEAR(after.y1 - after.y0, before.y1 - before.y0, 66);
}

TEST_F(ObjectInspector, BoxFieldsClampAndTakeTheOrigin) {
    Element* rect = AddRectFigure(36, 36, 72, 36);
    ElemSw* elements = OpenInspector();
    Select({rect});
    plat::WindowId w = PageWindow(elements);
    ASSERT_NE(w, 0u);
    struct Case {
        const char* width;
        Fixed expected;
    };
    // Empty text, text that is no number, zero and a width too small all end at the smallest side,
    // so a box cannot collapse. The last case shows that an ordinary value passes unchanged.
    for (const Case& c : {Case{"", kMinBoxSide}, Case{"abc", kMinBoxSide}, Case{"0", kMinBoxSide},
                          Case{"0.001", kMinBoxSide}, Case{"10", F(10)}}) {
        SCOPED_TRACE(c.width);
        // Selecting again fills the fields from the element, so no text from the previous case is
        // left in them.
        Select({rect});
        plat::setDlgItemText(w, BoxEdAide::kWidth, c.width);
        Command(w, plat::IDOK);
        const FixedRect box = Box(rect);
        // Within a thousandth of a point: a rectangle element keeps its
        // corners through its own transform's arithmetic.
        EXPECT_NEAR(box.x1 - box.x0, c.expected, 66);
        // Brings the width back to 72, so each case starts from the same box.
        doc->UndoCommand();
    }
    Select({rect});
    plat::setDlgItemText(w, BoxEdAide::kX, "");
    Command(w, plat::IDOK);
    auto* units = ObjectCast<UnitHandler>(doc->GetValue("Units"));
    ASSERT_NE(units, nullptr);
    int32_t overflow = 0;
    // The expected edge is the unit handler's own reading of "0" and not a fixed 0, because where
    // a typed zero lands in document coordinates is the handler's decision.
    EXPECT_EQ(Box(rect).x0, units->ParseCoord(0, "0", &overflow)) << "the document origin";
}

TEST_F(ObjectInspector, ALockedElementDisablesItsPageAndNothingInspectedMakesNoCommand) {
    Element* rect = AddRectFigure(0, 0, 20, 20);
    ElemSw* elements = OpenInspector();
    // Locking the element does not refresh the page by itself here, so the lock is set before the
    // selection is published. The unlocking below is likewise followed by a new selection.
    rect->SetLocked(true);
    Select({rect});
    plat::WindowId w = PageWindow(elements);
    ASSERT_NE(w, 0u);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, BoxEdAide::kWidth)));
    rect->SetLocked(false);
    Select({rect});
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(w, BoxEdAide::kWidth)));
    // Applying with nothing inspected.
    auto* page = ObjectCast<ElemEd>(elements->GetCurrentPage());
    ASSERT_NE(page, nullptr);
    // The switcher drops its current page when the selection empties; this reference keeps the
    // page usable for the Apply that follows.
    OPtr<ElemEd> hold(page);
    // The empty selection is set and its changes are sent out, so the page has let go of its
    // element before Apply runs.
    doc->SetSelection(nullptr, true);
    doc->NotifyChanges(true);
    const int32_t position = Position();
    page->Apply();
    // Applying without an inspected element must not put an empty step on the stack, which the
    // user would have to undo for no visible effect.
    EXPECT_EQ(Position(), position);
}

TEST_F(ObjectInspector, ChangingUnitsRewritesTheBoxFieldsOnly) {
    Element* rect = AddRectFigure(0, 0, 72, 36);
    ElemSw* elements = OpenInspector();
    Select({rect});
    plat::WindowId w = PageWindow(elements);
    ASSERT_NE(w, 0u);
    const std::vector<uint8_t> before = Bytes();
    OPtr<UnitHandler> inches(NewUnitHandler());
    inches->SetUnits(1);
    // The expected text comes from the same kind of handler the document is about to get, so the
    // test does not fix the format of the text.
    const std::string expected = inches->FormatCoord(2, F(72), true);
    // Storing the value is enough: the page rewrites its fields without a new selection.
    doc->SetValue("Units", inches.get());
    EXPECT_EQ(plat::dlgItemText(w, BoxEdAide::kWidth), expected);
    // Guards the check above. If the new units also wrote 72 points as "72", an unchanged field
    // would pass.
    EXPECT_NE(expected, "72");
    EXPECT_EQ(Bytes(), before) << "the element is unchanged";
}

// ---- Fill switcher and basic fill

TEST_F(ObjectInspector, TheFillSwitcherFollowsTheSelectionsFills) {
    Path* a = AddRect(0, 0, 10, 10);
    Path* b = AddRect(20, 0, 10, 10);
    OpenInspector();
    auto* fills = FindSwitcher<FillSw>(classid::kFillSw);
    ASSERT_NE(fills, nullptr);
    ShowTab(fills);
    plat::WindowId sw = SwitcherWindow(fills);
    ASSERT_NE(sw, 0u);
    OPtr<BasicFill> red(MakeBasicFill(Rgb(65535, 0, 0)));
    OPtr<BasicFill> blue(MakeBasicFill(Rgb(0, 0, 65535)));
    // The fills are set on the elements directly, and the bytes are read later, so the undo below
    // is held against the red fill and not against an unfilled path.
    a->SetAttr(MNameIntern("fill"), red.get());
    b->SetAttr(MNameIntern("fill"), blue.get());
    Select({a, b});
    EXPECT_EQ(fills->GetCurrentPage(), nullptr) << "mixed fills show no page";
    // -1 means that nothing is chosen. That differs from entry 0, which says that the element has
    // no fill, as the end of this test shows.
    EXPECT_EQ(GetDlgComboSel(sw, kTypePopup), -1) << "and a blank popup";
    Select({a});
    ASSERT_NE(fills->GetCurrentPage(), nullptr);
    EXPECT_EQ(fills->GetCurrentPage()->GetClassId(), classid::kBasFlEd);
    // The popup's entries carry a number of their own: 1 on the basic fill's entry and 0 on the
    // first, which stands for no fill.
    EXPECT_EQ(GetDlgComboItemData(sw, kTypePopup), 1);
    // The popup's first entry removes the fill, as one step.
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = Position();
    SetDlgComboSel(sw, kTypePopup, 0);
    // Choosing the entry by code sends no notification, so the one a user's choice would cause is
    // sent here.
    Command(sw, kTypePopup, plat::CBN_SELENDOK);
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(TopName(), GetCommandName(kFillUndoItem));
    EXPECT_EQ(Attr(a, "fill"), nullptr);
    EXPECT_EQ(fills->GetCurrentPage(), nullptr);
    EXPECT_EQ(GetDlgComboItemData(sw, kTypePopup), 0) << "no fill selects the first entry";
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);
}

// Every control of the page a switcher shows lies inside its page, its
// switcher's sheet and the panel: nothing is cut off below the first row.
// The labels of a failure name the control.
void ExpectWholeControlsShown(plat::WindowId page, const char* label) {
    // Ends this check but not the calling test, which runs on after the failure is recorded.
    ASSERT_NE(page, 0u) << label;
    for (plat::WindowId control : plat::children(page)) {
        // Pages hide the fields that do not apply to the element, and a hidden field may lie
        // anywhere.
        if (!plat::isVisible(control))
            continue;
        const plat::Rect r = plat::windowRect(control);
        // Each ancestor is tested, not just the page: a page can hold a control completely and
        // still be cut off by the sheet or panel around it.
        for (plat::WindowId up = plat::parent(control); up; up = plat::parent(up)) {
            // The control's rectangle is in screen coordinates, so the ancestor's client area is
            // moved there before the two are compared.
            const plat::Point at = plat::toScreen(up, {0, 0});
            const plat::Rect c = plat::clientRect(up);
            const plat::Rect shown{at.x, at.y, at.x + c.width(), at.y + c.height()};
            // An edge may touch the ancestor's edge; one pixel beyond it fails.
            EXPECT_TRUE(r.left >= shown.left && r.top >= shown.top && r.right <= shown.right && r.bottom <= shown.bottom)
                << label << ": control " << plat::windowLong(control, plat::GWL_ID) << " (" << r.left << ", " << r.top
                << ", " << r.right << ", " << r.bottom << ") is cut by its ancestor (" << shown.left << ", " << shown.top
                << ", " << shown.right << ", " << shown.bottom << ")";
            // The first window that is not a child is the outermost one that can cut the control.
            // It has been tested at this point, and the walk ends there.
            if (!(plat::style(up) & plat::WS_CHILD))
                break;
        }
    }
}

TEST_F(ObjectInspector, ThePagesOfTheObjectAndFillTabsShowEveryField) {
    Path* a = AddRect(0, 0, 10, 10);
    OPtr<BasicFill> red(MakeBasicFill(Rgb(65535, 0, 0)));
    a->SetAttr(MNameIntern("fill"), red.get());
    ElemSw* elements = OpenInspector();
    ASSERT_NE(elements, nullptr);
    Select({a});
    ASSERT_NE(elements->GetCurrentPage(), nullptr);
    ExpectWholeControlsShown(PageWindow(elements), "the object tab's page");
    auto* fills = FindSwitcher<FillSw>(classid::kFillSw);
    ASSERT_NE(fills, nullptr);
    ShowTab(fills);
    // Published again with the fill tab in front, so the fill switcher's page is the one that is
    // up when its window is measured.
    Select({a});
    ASSERT_NE(fills->GetCurrentPage(), nullptr);
    EXPECT_EQ(fills->GetCurrentPage()->GetClassId(), classid::kBasFlEd);
    ExpectWholeControlsShown(PageWindow(fills), "the fill tab's basic page");
}

TEST_F(ObjectInspector, TheBasicFillPageShowsAndAppliesColourAndOverprint) {
    Path* a = AddRect(0, 0, 10, 10);
    OpenInspector();
    auto* fills = FindSwitcher<FillSw>(classid::kFillSw);
    ShowTab(fills);
    Color6* green = Rgb(0, 65535, 0);
    OPtr<BasicFill> red(MakeBasicFill(Rgb(65535, 0, 0)));
    a->SetAttr(MNameIntern("fill"), red.get());
    Select({a});
    plat::WindowId w = PageWindow(fills);
    ASSERT_NE(w, 0u);
    auto* fillAide = ObjectCast<BasFlEdAide>(fills->GetCurrentPage()->PeekAide());
    ASSERT_NE(fillAide, nullptr);
    // Compared by pointer, which works because colours are interned.
    EXPECT_EQ(fillAide->GetFillColor(), red->GetColor());
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(w, BasFlEdAide::kOverprint)));

    // The well takes a colour: applied at once, one step.
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = Position();
    // The message carries the colour's pointer. The page applies it at once, without Enter or
    // IDOK.
    plat::sendDlgItem(w, BasFlEdAide::kWell, plat::Ev::User, kMsgSetColor, 0, reinterpret_cast<intptr_t>(green));
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<BasicFill>(Attr(a, "fill"));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetColor(), green);
    // The new fill keeps overprint off, as the red one had it; changing the colour must not touch
    // the other setting.
    EXPECT_FALSE(applied->Overprints());
    // A tick of overprint applies at once.
    CheckDlgItem(w, BasFlEdAide::kOverprint, true);
    Command(w, BasFlEdAide::kOverprint, plat::BN_CLICKED);
    EXPECT_EQ(Position(), position + 2);
    applied = ObjectCast<BasicFill>(Attr(a, "fill"));
    ASSERT_NE(applied, nullptr);
    EXPECT_TRUE(applied->Overprints());
    // Two undos for two steps, colour first and overprint second, lead back to the red fill.
    doc->UndoCommand();
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);

    // White cannot overprint.
    fillAide->SetFillColor(Rgb(65535, 65535, 65535));
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, BasFlEdAide::kOverprint)));

    // The well shows the colour: its middle pixel is green.
    fillAide->SetFillColor(green);
    plat::WindowId well = plat::dlgItem(w, BasFlEdAide::kWell);
    // Painting is normally put off, so the well is made to paint now. Without this the pixel read
    // below could still show the colour from before.
    plat::update(well);
    std::unique_ptr<plat::DC> dc = plat::DC::window(well);
    ASSERT_NE(dc, nullptr);
    const plat::Rect r = plat::clientRect(well);
    // The middle keeps clear of the well's border. A full 16-bit component of 65535 comes out as
    // 255 on the screen.
    EXPECT_EQ(dc->getPixel({r.right / 2, r.bottom / 2}), plat::rgb(0, 255, 0));
}

// The basic fill page's well is the colour-well popup of the toolbar's
// well: a click opens the popup, and a colour picked there is the page's
// colour, applied to the selection as one step.
TEST_F(ObjectInspector, TheFillWellOpensTheColourPopupAndAPickedColourApplies) {
    Path* a = AddRect(0, 0, 10, 10);
    OPtr<BasicFill> red(MakeBasicFill(Rgb(65535, 0, 0)));
    a->SetAttr(MNameIntern("fill"), red.get());
    OpenInspector();
    auto* fills = FindSwitcher<FillSw>(classid::kFillSw);
    ASSERT_NE(fills, nullptr);
    ShowTab(fills);
    Select({a});
    const plat::WindowId w = PageWindow(fills);
    ASSERT_NE(w, 0u);
    const plat::WindowId well = plat::dlgItem(w, BasFlEdAide::kWell);
    PopupColorSelector* selector = PopupColorSelector::Find(well);
    ASSERT_NE(selector, nullptr) << "the well opens the colour-well popup";
    EXPECT_EQ(selector->GetColor().get(), red->GetColor()) << "it shows the fill's colour";
    PopupColorWellWindow* popup = selector->GetPopup();
    ASSERT_NE(popup, nullptr);
    const plat::WindowId chips = popup->GetChipWindow(kColorGroupDocument);
    // With no chip window there would be nothing to post the pick to, and the click below would
    // open a popup that no message closes.
    ASSERT_NE(chips, 0u) << "the document's colours are offered";
    // The click opens the popup, whose loop takes the posted pick of the
    // document's first colour.
    const int32_t position = Position();
    // The pick is posted before the click is sent. The click does not return until the popup's own
    // loop has ended, so the pick must already be waiting in the queue for that loop to take.
    plat::post(chips, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(5, 5));
    plat::send(well, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
    plat::send(well, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(5, 5));
    EXPECT_FALSE(selector->IsOpen());
    auto* applied = ObjectCast<BasicFill>(Attr(a, "fill"));
    ASSERT_NE(applied, nullptr);
    ASSERT_NE(selector->GetColor().get(), nullptr);
    EXPECT_EQ(applied->GetColor(), selector->GetColor().get()) << "the picked colour fills the selection";
    // A popup that closed without a pick would leave the red fill in place, and the checks before
    // this one could still pass.
    EXPECT_NE(applied->GetColor(), red->GetColor());
    EXPECT_EQ(Position(), position + 1) << "as one step";
}

TEST_F(ObjectInspector, MixedFillsShowTheCommonColourOrTheCurrentOne) {
    Path* a = AddRect(0, 0, 10, 10);
    Path* b = AddRect(20, 0, 10, 10);
    OpenInspector();
    auto* fills = FindSwitcher<FillSw>(classid::kFillSw);
    ShowTab(fills);
    OPtr<BasFlEd> page(NewBasFlEd());
    // A fill of another class with a "color" property shows that colour
    // and applying makes a basic fill.
    Color6* blue = Rgb(0, 0, 65535);
    // The texture is no basic fill but has a "color" property, from which the page takes its
    // colour.
    OPtr<CustomProc> texture(NewCustomTexture(1, blue));
    auto* fillPage = ObjectCast<BasFlEd>(fills->GetPages()->At(0));
    ASSERT_NE(fillPage, nullptr);
    OPtr<BasFlEd> hold(fillPage);
    // No selection has chosen this page, so it is switched to by hand before it is given an
    // attribute.
    fills->SwitchTo(fillPage);
    fillPage->SetAttribute(texture.get());
    auto* fillAide = ObjectCast<BasFlEdAide>(fillPage->PeekAide());
    ASSERT_NE(fillAide, nullptr);
    EXPECT_EQ(fillAide->GetFillColor(), texture->GetObjectProp(MNameIntern("color"), 0));
    // The page builds a basic fill whatever class it was shown, so applying it to a textured
    // element replaces the texture.
    OPtr<Object> built = fillPage->BuildAttribute();
    ASSERT_NE(built.get(), nullptr);
    EXPECT_EQ(built->GetClassId(), classid::kBasicFill);
    // No fill: the current colour, overprint off.
    Select({a, b});
    // Passed in explicitly, so the check rests on what the page does with no fill and not on what
    // the switcher made of the selection.
    fillPage->SetAttribute(nullptr);
    EXPECT_EQ(fillAide->GetFillColor(), GetSummaryColor(fillPage, true));
    EXPECT_FALSE(IsDlgItemChecked(fillAide->GetDialogWindow(), BasFlEdAide::kOverprint));
}

TEST_F(ObjectInspector, TheLensWarningShowsOncePerRunAndNeverWhenTurnedOff) {
    int shown = 0;
    // The runner stands in for the dialog. Its result says whether the box that turns the warning
    // off was ticked.
    SetLensWarningRunner([&] {
        ++shown;
        return false;
    });
    // Turned off, the warning returns false and does not use up its one showing: after the
    // preference goes back to Yes, the next call still shows it.
    SetPrefByName("WarnSpotColorUnderLens", "No");
    EXPECT_FALSE(WarnLensOnce());
    SetPrefByName("WarnSpotColorUnderLens", "Yes");
    EXPECT_TRUE(WarnLensOnce());
    EXPECT_FALSE(WarnLensOnce());
    EXPECT_EQ(shown, 1);
    // The box ticked turns the warning off for later runs.
    ResetLensWarning();
    SetLensWarningRunner([&] { return true; });
    EXPECT_TRUE(WarnLensOnce());
    // The call still returns true, as the warning was shown, and the tick has changed the stored
    // preference.
    EXPECT_FALSE(GetPrefBool("WarnSpotColorUnderLens"));
}

// ---- Stroke pages

TEST_F(ObjectInspector, TheBasicStrokePageShowsDefaultsAndClampsWhatItApplies) {
    Path* a = AddRect(0, 0, 10, 10);
    OpenInspector();
    auto* strokes = FindSwitcher<LineSw>(classid::kLineSw);
    ASSERT_NE(strokes, nullptr);
    ShowTab(strokes);
    OPtr<BasicLine> line(MakeBasicLine(Rgb(0, 0, 0), F(2)));
    a->SetAttr(MNameIntern("stroke"), line.get());
    Select({a});
    ASSERT_NE(strokes->GetCurrentPage(), nullptr);
    ASSERT_EQ(strokes->GetCurrentPage()->GetClassId(), classid::kBasLnEd);
    auto* page = ObjectCast<BasLnEd>(strokes->GetCurrentPage());
    auto* lineAide = ObjectCast<BasLnEdAide>(page->PeekAide());
    plat::WindowId w = PageWindow(strokes);
    ASSERT_NE(w, 0u);
    // A stroke that is not a basic one: its colour and width, the defaults.
    Color6* red = Rgb(65535, 0, 0);
    // The arguments after the colour are the width, the length and the spacing: 5, 12 and 2
    // points. The basic page takes over the colour and the width.
    OPtr<CustomProc> rope(NewCustomStroke(3, kCustomKindRope, red, F(5), F(12), F(2)));
    // Goes to the page alone. The path keeps its basic stroke, which the selection in the loop
    // below shows again.
    page->SetAttribute(rope.get());
    EXPECT_EQ(lineAide->GetColor(), red);
    EXPECT_EQ(lineAide->GetWidth(), F(5));
    const BasLnEdAide::Values shown = lineAide->GetStrokeValues();
    EXPECT_FALSE(shown.overprint);
    EXPECT_EQ(shown.cap, 0);
    EXPECT_EQ(shown.join, 0);
    // The miter limit is stored as fixed: 253212 / 65536 is 3.86371, which the field shows to four
    // decimals.
    EXPECT_EQ(shown.miter, 253212);
    EXPECT_EQ(plat::dlgItemText(w, BasLnEdAide::kMiter), "3.8637");
    EXPECT_EQ(shown.dash, nullptr);
    EXPECT_EQ(shown.arrow1, nullptr);
    EXPECT_TRUE(IsDlgItemChecked(w, BasLnEdAide::kCapButt));
    EXPECT_TRUE(IsDlgItemChecked(w, BasLnEdAide::kJoinMiter));

    struct Case {
        const char* miter;
        const char* width;
        Fixed miterApplied;
        Fixed widthApplied;
    };
    // The miter limit is held between 1 and 57 and the width between 0 and 288 points. 100 comes
    // down to 57 and 0.5 up to 1; 300 comes down to 288 and -3 up to 0. The 10 and the 4 lie
    // within the ranges and stay.
    for (const Case& c : {Case{"100", "4", F(57), F(4)}, Case{"0.5", "300", F(1), F(288)},
                          Case{"10", "-3", F(10), 0}}) {
        SCOPED_TRACE(c.miter);
        Select({a});
        const std::vector<uint8_t> before = Bytes();
        const int32_t position = Position();
        plat::setDlgItemText(w, BasLnEdAide::kMiter, c.miter);
        plat::setDlgItemText(w, BasLnEdAide::kWidth, c.width);
        // Typing into the two fields applied nothing yet. The click on the cap makes the page read
        // all its fields, so three changes arrive as one step.
        Command(w, BasLnEdAide::kCapRound, plat::BN_CLICKED);
        EXPECT_EQ(Position(), position + 1);
        EXPECT_EQ(TopName(), GetCommandName(kStrokeUndoItem));
        auto* applied = ObjectCast<BasicLine>(Attr(a, "stroke"));
        ASSERT_NE(applied, nullptr);
        EXPECT_EQ(applied->GetIntProp(MNameIntern("miterlimit"), 0), c.miterApplied);
        EXPECT_EQ(applied->GetWidth(), c.widthApplied);
        EXPECT_EQ(applied->GetShortProp(MNameIntern("linecap"), 0), 1);
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), before);
    }
}

TEST_F(ObjectInspector, StockWeightsNameTheHairline) {
    OpenInspector();
    auto* strokes = FindSwitcher<LineSw>(classid::kLineSw);
    ShowTab(strokes);
    Path* a = AddRect(0, 0, 10, 10);
    OPtr<BasicLine> line(MakeBasicLine(Rgb(0, 0, 0), F(1)));
    a->SetAttr(MNameIntern("stroke"), line.get());
    Select({a});
    plat::WindowId w = PageWindow(strokes);
    ASSERT_NE(w, 0u);
    const std::vector<std::string> expected = {"Hairline", "0.5 pt", "1 pt", "1.5 pt", "2 pt",
                                               "4 pt",     "6 pt",   "8 pt", "12 pt"};
    // The count is asserted first, since a shorter list would leave the loop choosing entries that
    // do not exist.
    ASSERT_EQ(plat::sendDlgItem(w, BasLnEdAide::kWidth, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0),
              intptr_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SetDlgComboSel(w, BasLnEdAide::kWidth, int32_t(i));
        std::string text;
        GetDlgComboText(w, BasLnEdAide::kWidth, &text, 64);
        EXPECT_EQ(text, expected[i]);
    }
    // Choosing 4 pt applies it.
    SetDlgComboSel(w, BasLnEdAide::kWidth, 5);
    Command(w, BasLnEdAide::kWidth, plat::CBN_SELENDOK);
    auto* applied = ObjectCast<BasicLine>(Attr(a, "stroke"));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetWidth(), F(4));
}

TEST_F(ObjectInspector, TheDashDialogEndsAPatternAtItsFirstZero) {
    Path* a = AddRect(0, 0, 10, 10);
    OpenInspector();
    auto* strokes = FindSwitcher<LineSw>(classid::kLineSw);
    ShowTab(strokes);
    OPtr<BasicLine> line(MakeBasicLine(Rgb(0, 0, 0), F(1)));
    a->SetAttr(MNameIntern("stroke"), line.get());
    Select({a});
    auto* lineAide = ObjectCast<BasLnEdAide>(strokes->GetCurrentPage()->PeekAide());
    ASSERT_NE(lineAide, nullptr);
    // Created without a modal loop, so the test can fill in the fields and press OK itself.
    plat::WindowId dialog = CreateResourceDialog(kDashDialog, started.frame, 0, DashDialogProc(lineAide));
    ASSERT_NE(dialog, 0u);
    const char* lengths[] = {"4", "2", "0", "6"};
    // The length fields have consecutive ids, 101 to 104 for these four.
    for (uint32_t i = 0; i < 4; ++i)
        plat::setDlgItemText(dialog, 101 + i, lengths[i]);
    const int32_t position = Position();
    Command(dialog, plat::IDOK);
    auto* dash = ObjectCast<LinePat>(lineAide->GetDash());
    ASSERT_NE(dash, nullptr);
    Fixed got[8] = {};
    // The zero in third place ends the pattern: 4 and 2 are kept, and the 6 behind the zero is
    // dropped.
    ASSERT_EQ(dash->GetDashes(8, got), 2);
    EXPECT_EQ(got[0], F(4));
    EXPECT_EQ(got[1], F(2));
    EXPECT_EQ(Position(), position + 2) << "the pattern joins the document, then the stroke";
    auto* applied = ObjectCast<BasicLine>(Attr(a, "stroke"));
    ASSERT_NE(applied, nullptr);
    // The stroke refers to the very pattern object the page holds, not to a copy.
    EXPECT_EQ(applied->GetObjectProp(MNameIntern("dash"), 0), dash);
    // The dialog may have closed itself on OK; it is destroyed here only if it is still there.
    if (plat::isWindow(dialog))
        plat::destroy(dialog);
    // A dash chosen in the list applies at once, one step.
    plat::WindowId w = PageWindow(strokes);
    ASSERT_NE(w, 0u);
    MList* dashes = lineAide->GetDashList();
    ASSERT_NE(dashes, nullptr);
    // The check below reads dash 1, so the list needs at least two.
    ASSERT_GT(dashes->Count(), 1);
    const int32_t chosenAt = Position();
    // The list box has one entry ahead of the document's dashes, so entry 2 is dash 1 of the list.
    SetDlgComboSel(w, BasLnEdAide::kDash, 2);
    Command(w, BasLnEdAide::kDash, plat::CBN_SELCHANGE);
    EXPECT_EQ(Position(), chosenAt + 1);
    applied = ObjectCast<BasicLine>(Attr(a, "stroke"));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetObjectProp(MNameIntern("dash"), 0), dashes->At(1));
    Fixed table[4] = {F(4), F(2), 0, F(6)};
    // Counts up to the first zero, so 4, 2, 0, 6 gives 2. Started at the last element, the same
    // table holds a single length and gives 1.
    EXPECT_EQ(LeadingDashCount(table, 4), 2);
    EXPECT_EQ(LeadingDashCount(table + 3, 1), 1);
}

TEST_F(ObjectInspector, TheCustomStrokePageAppliesAnEffectOnceAndNeonByWidthOnly) {
    Path* a = AddRect(0, 0, 10, 10);
    OpenInspector();
    auto* strokes = FindSwitcher<LineSw>(classid::kLineSw);
    ShowTab(strokes);
    Color6* red = Rgb(65535, 0, 0);
    // The length is 0 on purpose: the page shows the width of 6 in its place.
    OPtr<CustomProc> rope(NewCustomStroke(3, kCustomKindRope, red, F(6), 0, F(2)));
    a->SetAttr(MNameIntern("stroke"), rope.get());
    Select({a});
    ASSERT_NE(strokes->GetCurrentPage(), nullptr);
    ASSERT_EQ(strokes->GetCurrentPage()->GetClassId(), classid::kBdrLnEd);
    plat::WindowId w = PageWindow(strokes);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(plat::dlgItemText(w, BdrLnEdAide::kLength), "6") << "a length of 0 shows the width";
    EXPECT_EQ(GetDlgComboItemData(w, BdrLnEdAide::kEffect), 3);

    // The same effect twice applies once.
    const int32_t position = Position();
    SelectDlgComboByData(w, BdrLnEdAide::kEffect, 8);
    Command(w, BdrLnEdAide::kEffect, plat::CBN_SELCHANGE);
    // The second notification finds effect 8 already on the stroke, so it makes no further step. A
    // list can report the same choice more than once.
    Command(w, BdrLnEdAide::kEffect, plat::CBN_SELCHANGE);
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(static_cast<MpObject*>(Attr(a, "stroke"))->GetShortProp(MNameIntern("procid"), 0), 8);

    // Neon: length, spacing and colour disabled; the new stroke is of
    // family 4 and carries the width only.
    SelectDlgComboByData(w, BdrLnEdAide::kEffect, kNeonEffect);
    Command(w, BdrLnEdAide::kEffect, plat::CBN_SELCHANGE);
    // Counted from the same start as above: one step for effect 8 and one for neon.
    EXPECT_EQ(Position(), position + 2);
    for (uint32_t id : {BdrLnEdAide::kLength, BdrLnEdAide::kSpacing, BdrLnEdAide::kWell})
        EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, id))) << id;
    auto* neon = static_cast<MpObject*>(Attr(a, "stroke"));
    ASSERT_NE(neon, nullptr);
    // Built by hand as the reference. The width of 6 points is carried over from the rope, while
    // the colour is null and the length and spacing are 0.
    OPtr<CustomProc> expected(NewCustomStroke(0, kCustomKindNeon, nullptr, F(6), 0, 0));
    EXPECT_EQ(neon->GetIntProp(MNameIntern("width"), 0), F(6));
    EXPECT_EQ(neon->GetObjectProp(MNameIntern("color"), 0), nullptr);
    // 0 means that no field differs, which covers those not checked one by one above.
    EXPECT_EQ(static_cast<Procedure*>(neon)->CompareFields(expected.get(), true, false), 0);
}

// ---- Element pages

TEST_F(ObjectInspector, BlendPageSpreadsStepsAndSkipsAnUnchangedOrder) {
    OPtr<NewBlend> blend(NewNewBlend());
    OpenInspector();
    auto* elements = FindSwitcher<ElemSw>(classid::kElemSw);
    auto* page = ObjectCast<BlendEd>(elements->GetPages()->At(0));
    ASSERT_NE(page, nullptr);
    OPtr<BlendEd> hold(page);
    // The blend is in no document and no selection, so the page is shown by hand first and then
    // given its element.
    elements->SwitchTo(page);
    page->SetElement(blend.get());
    auto* blendAide = ObjectCast<BlendEdAide>(page->PeekAide());
    plat::WindowId w = blendAide->GetDialogWindow();
    ASSERT_NE(w, 0u);
    // The two controls for a blend on a path are hidden, whereas the mode list stays visible and
    // is just disabled.
    EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, BlendEdAide::kShowPath))) << "not on a path";
    EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, BlendEdAide::kRotate)));
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, BlendEdAide::kMode))) << "a simple blend";
    EXPECT_EQ(GetDlgComboSel(w, BlendEdAide::kMode), 0);
    plat::setDlgItemText(w, BlendEdAide::kSteps, "3");
    // Setting the text by code does not run the page's reaction to typing, so it is called
    // directly.
    blendAide->StepsChanged();
    // Three steps divide the range into four equal parts: 100 / 4 is 25, so the first step stands
    // at 25 percent and the last at 75.
    EXPECT_EQ(plat::dlgItemText(w, BlendEdAide::kStart), "25");
    EXPECT_EQ(plat::dlgItemText(w, BlendEdAide::kFinish), "75");
    // The same order again makes no command.
    const int32_t position = Position();
    // The notification arrives, but the order chosen is the one the blend already has.
    Command(w, BlendEdAide::kOrder, plat::CBN_SELCHANGE);
    EXPECT_EQ(Position(), position);
}

TEST_F(ObjectInspector, UncheckingTransformAsUnitAsksAndCancelLeavesAll) {
    OPtr<Group> group(NewGroup());
    doc->InsertElement(group.get(), doc->GetDefaultLayer(), kAppendIndex);
    AddRect(0, 0, 10, 10, group.get());
    group->SetShortProp(MNameIntern("xformasunit"), 0, 1);
    OPtr<MString> yes(NewMString("Yes"));
    // The question depends on this attribute of the group. It is put into the attribute list
    // directly, so it makes no undo step.
    group->GetAttrList()->Put(MNameIntern("TransformAsUnitWarning"), yes.get());
    ASSERT_NE(group->GetAttr(MNameIntern("TransformAsUnitWarning")), nullptr);
    ElemSw* elements = OpenInspector();
    Select({group.get()});
    ASSERT_EQ(elements->GetCurrentPage()->GetClassId(), classid::kGroupEd);
    plat::WindowId w = PageWindow(elements);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(IsDlgItemChecked(w, GroupEdAide::kAsUnit));
    int asked = 0;
    bool answer = false;
    // The runner reads answer through its reference, so changing the variable later changes the
    // reply without installing a new runner.
    SetTransformAsUnitQuestion([&] {
        ++asked;
        return answer;
    });
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = Position();
    // By the time the page hears of a click the box has already changed, so the test clears it
    // first. That is also why a refusal has to set it again.
    CheckDlgItem(w, GroupEdAide::kAsUnit, false);
    Command(w, GroupEdAide::kAsUnit, plat::BN_CLICKED);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(IsDlgItemChecked(w, GroupEdAide::kAsUnit)) << "checked again";
    EXPECT_EQ(Position(), position);
    // Refusing leaves the group and its warning attribute as they were, so the next click asks
    // again.
    EXPECT_EQ(Bytes(), before);
    answer = true;
    CheckDlgItem(w, GroupEdAide::kAsUnit, false);
    Command(w, GroupEdAide::kAsUnit, plat::BN_CLICKED);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(group->GetShortProp(MNameIntern("xformasunit"), 0), 0);
    // Agreeing removes the attribute in the same single step that clears the property.
    EXPECT_EQ(group->GetAttr(MNameIntern("TransformAsUnitWarning")), nullptr);
}

TEST_F(ObjectInspector, ScaleFieldsOfPlacedGraphics) {
    struct Case {
        const char* label;
        bool image;
        const char* typed;
        Fixed width;
        const char* shownAfter;
    };
    // The graphic is 100 points wide, so a percentage and the resulting width are the same number:
    // 200 gives 200 points and 50+25 gives 75. 100.05 is within 0.1 of the present 100 and changes
    // nothing, nor does 0.
    const Case cases[] = {
        {"EPS doubled", false, "200", F(200), "200"},
        {"EPS as a sum", false, "50+25", F(75), "75"},
        {"image doubled", true, "200", F(200), "200"},
        // The image page writes its scales only when they change, so an
        // ignored entry stays as typed.
        {"image within 0.1 percent", true, "100.05", F(100), "100.05"},
        {"image zero ignored", true, "0", F(100), "0"},
    };
    ElemSw* elements = OpenInspector();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<Import> graphic(c.image ? static_cast<Import*>(NewImageImport()) : static_cast<Import*>(NewEPSImport()));
        graphic->SetBounds(FixedRect{0, 0, F(100), F(50)});
        graphic->SetMatrix(kIdentityMatrix);
        // The box may have been worked out before the bounds and the matrix were set, so it is
        // marked for recalculation ahead of the insertion.
        graphic->InvalidateBBox();
        doc->InsertElement(graphic.get(), doc->GetDefaultLayer(), kAppendIndex);
        // Blanks the field left by the previous case, so the 100 expected below must have been
        // written for the new graphic.
        if (plat::WindowId shown = PageWindow(elements))
            plat::setDlgItemText(shown, ScaledBoxAide::kScaleX, "");
        Select({graphic.get()});
        ASSERT_EQ(elements->GetCurrentPage()->GetClassId(), c.image ? classid::kImageEd : classid::kEPSEd);
        plat::WindowId w = PageWindow(elements);
        ASSERT_NE(w, 0u);
        EXPECT_EQ(plat::dlgItemText(w, ScaledBoxAide::kScaleX), "100");
        const FixedRect before = Box(graphic.get());
        ASSERT_EQ(before.x1 - before.x0, F(100));
        plat::setDlgItemText(w, ScaledBoxAide::kScaleX, c.typed);
        Command(w, plat::IDOK);
        const FixedRect after = Box(graphic.get());
        // Two fixed units of leeway for the scaling. The height has none, as its scale was not
        // typed into.
        EXPECT_NEAR(after.x1 - after.x0, c.width, 2);
        EXPECT_EQ(after.y1 - after.y0, F(50)) << "the height stays";
        // Publishing the same graphic again shows what the field holds once the page has had the
        // chance to refresh.
        Select({graphic.get()});
        EXPECT_EQ(plat::dlgItemText(w, ScaledBoxAide::kScaleX), c.shownAfter);
    }
}

// ---- The print-area page

// With the print-area tool chosen and a print area stored, the element
// switcher shows the print-area page with the area in its box fields;
// what is typed there becomes the area. Without an area the page is not
// offered.
TEST_F(ObjectInspector, ThePrintAreaPageShowsAndStoresTheArea) {
    ElemSw* elements = OpenInspector();
    ASSERT_NE(elements, nullptr);
    // Two corners, so the area is 288 - 72 = 216 points wide and 216 - 144 = 72 high, the numbers
    // the fields must show.
    FixedRect area{F(72), F(144), F(288), F(216)};
    // The flag gives the direction: false stores the area and true, used below, reads it back.
    doc->GetPrintArea(&area, false);
    aide->DoCommand(801, nullptr, false, 0);
    // The tool the view publishes for the document window.
    Object* tool = GetToolForCommand(801);
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(static_cast<Fileable*>(tool)->GetInspectorPageId(), classid::kPrintAreaInspectorInfo);
    // Published by hand here, because the element switcher asks the active tool for a page when
    // nothing is selected.
    app->SetValue(MNameIntern("ActiveTool"), tool);
    Select({});
    // The selection was empty before as well, so the switcher is told directly to choose its page
    // again with the new tool.
    elements->ShowSelection(nullptr);
    DocPanel* page = elements->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsKindOf(classid::kPrintAreaInspectorInfo));
    plat::WindowId w = PageWindow(elements);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(plat::dlgItemText(w, BoxEdAide::kWidth), "216");
    EXPECT_EQ(plat::dlgItemText(w, BoxEdAide::kHeight), "72");
    plat::setDlgItemText(w, BoxEdAide::kWidth, "100");
    Command(w, plat::IDOK);
    FixedRect stored{};
    doc->GetPrintArea(&stored, true);
    EXPECT_EQ(stored.x0, F(72));
    // The left edge stays at 72 and the typed width of 100 puts the right edge at 172. The height
    // is still 72.
    EXPECT_EQ(stored.x1, F(172));
    EXPECT_EQ(stored.y1 - stored.y0, F(72));
}

}  // namespace objectinspector_test
