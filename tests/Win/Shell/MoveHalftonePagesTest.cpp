// The move page of the transform panel and the halftone page in the running
// application on Qt's offscreen platform: typed values against what is
// applied to the selection, the remembered distances, the units.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Paint/Halftone.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Panels/HalftonePage.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/MultiSelectionPage.h"
#include "Core/Db/Group.h"
#include "Core/Object/Tag.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/VDict.h"
#include "Core/Db/AssocCmd.h"
#include "text/content/ContainerTagIds.h"
#include "text/composition/TextFormatter.h"
#include "Win/Panels/XformPanels.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tests/support/AppDocumentTest.h"

namespace movehalftone_test {

using namespace iw;
namespace fs = std::filesystem;

// Converts to 16.16 fixed point, rounding halves away from zero. The cast alone cuts toward zero,
// so the half added or subtracted beforehand does the rounding. F(-12.5) works out -819200.5 and
// yields -819200. There is no range check.
constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// Shared fixture for the panel tests. The document, application and aide come from the base class;
// the helpers here make elements, publish a selection and read boxes in fixed-point units.
class MoveHalftone : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        // A fatal failure inside the helper would return from the helper alone. The macro makes
        // SetUp return as well, and gtest then skips the test body, which would otherwise use an
        // unset document.
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-movehalftone", false));
    }
    Path* AddRect(double x, double y, double w, double h, Element* parent = nullptr) {
        return apptest::AddRectPath(doc, x, y, w, h, parent);
    }
    // The tests read panel fields straight after this call, so they depend on the open pages
    // having been refreshed by the time it returns.
    void Select(std::vector<Element*> elements) { apptest::SelectAndPublish(doc, elements); }
    FixedRect Box(Element* e) { return apptest::XformedBox(e); }
    // Shows the transform panel and returns the dialog window of its current page, or 0 when the
    // panel, its page or the page's aide is lacking. Callers check for 0 before they type into
    // fields.
    plat::WindowId MoveSheet() {
        // A null panel and a panel of another class both come out of the cast as null, so one
        // check covers the two.
        auto* xform = dynamic_cast<XformSwitch*>(app->ShowPanel(254, true, true, true));
        if (!xform || !xform->GetCurrentPage())
            return 0;
        auto* pageAide = xform->GetCurrentPage()->GetPageAide();
        return pageAide ? pageAide->GetDialogWindow() : 0;
    }

};

TEST_F(MoveHalftone, TheMovePageMovesByTheTypedDistancesAsOneStep) {
    Path* a = AddRect(10, 20, 30, 40);
    Select({a});
    plat::WindowId w = MoveSheet();
    ASSERT_NE(w, 0u);
    auto* xform = dynamic_cast<XformSwitch*>(app->FindPanel(453));
    // The item ids used below belong to the move page, so another current page has to stop the
    // test here.
    ASSERT_EQ(xform->GetCurrentPage()->GetClassId(), classid::kMovePanel);
    plat::setDlgItemText(w, kMoveHorizontalItem, "36");
    // A negative distance with a fraction checks the sign and the rounding as well as the plain
    // whole number above.
    plat::setDlgItemText(w, kMoveVerticalItem, "-12.5");
    const FixedRect before = Box(a);
    const int32_t position = doc->GetCommandStack()->GetPosition();
    // Stands for a click on Apply: the low word holds the item id and the high word the
    // notification code 0. The box and the stack position were taken before it, since the checks
    // compare differences.
    plat::send(w, plat::Ev::Command, kXformApplyItem, plat::makeWparam(kXformApplyItem, 0), 0);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position + 1);
    const FixedRect after = Box(a);
    EXPECT_EQ(after.x0 - before.x0, 36 * kFixedOne);
    EXPECT_EQ(after.y0 - before.y0, F(-12.5));
    // An unchanged width shows that the path was moved and not scaled.
    EXPECT_EQ(after.x1 - after.x0, before.x1 - before.x0);
    // The distances are remembered as a C-form pair, here and for the next
    // run.
    auto* kept = ObjectCast<MString>(app->GetValue(MNameIntern("XformMove")));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetText(), "36.0000000000 -12.5000000000");
    MString* pref = GetPrefValue("XformMove");
    ASSERT_NE(pref, nullptr);
    EXPECT_EQ(pref->GetText(), kept->GetText());
    // One undo has to bring the path back, which matches the single step counted above.
    doc->UndoCommand();
    EXPECT_EQ(Box(a).x0, before.x0);
    // Other units: the same distances in inches; the ruler origin changes
    // nothing.
    auto* units = ObjectCast<UnitHandler>(doc->GetValue("Units"));
    ASSERT_NE(units, nullptr);
    // The units are changed on a copy that is then set as a new value, so the handler the document
    // holds is not altered in place.
    OPtr<UnitHandler> inches(static_cast<UnitHandler*>(units->Clone()));
    inches->SetUnits(3);
    // The origin is far from zero on purpose. If it leaked into the distances, they would be off
    // by 100 and 50 points, well beyond the tolerance of 8 fixed units below.
    inches->SetOrigin(100 * kFixedOne, 50 * kFixedOne);
    doc->SetValue("Units", inches.get());
    // Shown again so that the fields are read in the new units; the window handle is taken afresh
    // with it.
    w = MoveSheet();
    Fixed dx = 0, dy = 0;
    auto* moveAide = ObjectCast<MovePanelAide>(xform->GetCurrentPage()->GetPageAide());
    ASSERT_NE(moveAide, nullptr);
    moveAide->ReadMove(&dx, &dy, inches.get());
    // The distance went through inches and text, so it may be off by a few fixed units. 8 units
    // are 8/65536, about 0.00012 of a point.
    EXPECT_NEAR(dx, 36 * kFixedOne, 8);
    EXPECT_NEAR(dy, F(-12.5), 8);
    // 36 points are 36/72 = 0.5 inch. Comparing three characters leaves the number of trailing
    // decimals open.
    EXPECT_EQ(plat::dlgItemText(w, kMoveHorizontalItem).substr(0, 3), "0.5") << plat::dlgItemText(w, kMoveHorizontalItem);
}

TEST_F(MoveHalftone, TheHalftonePageAppliesWhatItsFieldsMean) {
    Path* a = AddRect(0, 0, 50, 50);
    Path* b = AddRect(100, 0, 50, 50);
    Select({a});
    // The command opens the halftone page, so it has to run before the page is looked up by its
    // class id.
    ASSERT_TRUE(aide->DoCommand(274, nullptr, false, 0));
    auto* page = ObjectCast<HtoneEd>(app->FindPanel(classid::kHtoneEd));
    ASSERT_NE(page, nullptr);
    auto* pageAide = ObjectCast<HtoneEdAide>(page->PeekAide());
    ASSERT_NE(pageAide, nullptr);
    plat::WindowId w = pageAide->GetDialogWindow();
    ASSERT_NE(w, 0u);
    // What is typed, as text, beside what the path's halftone should then hold, in fixed point.
    struct Case {
        int screen;
        const char* angle;
        const char* frequency;
        Fixed appliedAngle;
        Fixed appliedFrequency;
    };
    // Between them the cases cover the corrections made on applying: a frequency of 2 is raised to
    // 4 and 1000 is lowered to 300, 133.6 becomes the whole number 134, and an angle of -30
    // becomes -30 + 360 = 330.
    const Case cases[] = {
        {2, "10", "2", 10 * kFixedOne, 4 * kFixedOne},
        {1, "0", "1000", 0, 300 * kFixedOne},
        {3, "45", "133.6", 45 * kFixedOne, 134 * kFixedOne},
        {2, "-30", "60", 330 * kFixedOne, 60 * kFixedOne},
    };
    // The cases run in turn on the same path, so each one replaces the halftone left by the one
    // before. The typed text streamed into the checks tells which case failed.
    for (const Case& c : cases) {
        SetDlgComboSel(w, HtoneEdAide::kScreen, c.screen);
        plat::setDlgItemText(w, HtoneEdAide::kAngle, c.angle);
        plat::setDlgItemText(w, HtoneEdAide::kFrequency, c.frequency);
        // OK applies the three fields together, so all of them are filled in first.
        plat::send(w, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
        auto* h = ObjectCast<Halftone>(a->GetAttr(MNameIntern("halftone")));
        ASSERT_NE(h, nullptr) << c.frequency;
        Object* screen = nullptr;
        Fixed angle = 0, frequency = 0;
        h->GetScreen(&screen, &angle, &frequency);
        // Screen names are compared by pointer, which relies on the same name object being
        // returned for the same index.
        EXPECT_EQ(screen, HalftoneScreenName(c.screen)) << c.frequency;
        EXPECT_EQ(angle, c.appliedAngle) << c.angle;
        EXPECT_EQ(frequency, c.appliedFrequency) << c.frequency;
    }
    // Paging the bar: left from 25 gives 20, right from 295 gives 300.
    plat::WindowId bar = plat::dlgItem(w, HtoneEdAide::kFrequencyBar);
    for (auto [from, request, to] : {std::tuple{25, plat::SB_PAGELEFT, "20"}, std::tuple{295, plat::SB_PAGERIGHT, "300"}}) {
        plat::ScrollInfo info;
        // The mask limits the call to the position, so the bar's range and page size stay as the
        // page set them.
        info.mask = plat::SIF_POS;
        info.pos = from;
        plat::setScroll(bar, plat::SB_CTL, info);
        // The scroll message carries the request and the bar's handle but no position. The page
        // has to take that from the bar, which is why it was set just before.
        plat::send(w, plat::Ev::HScroll, uint32_t(request), uintptr_t(request), intptr_t(bar));
        EXPECT_EQ(plat::dlgItemText(w, HtoneEdAide::kFrequency), to) << from;
    }
    // Differing screens show none and empty fields.
    Select({a, b});
    // The loop gave a halftone to the first path alone, so the two selected paths differ. -1 means
    // that no entry of the list is chosen.
    EXPECT_EQ(GetDlgComboSel(w, HtoneEdAide::kScreen), -1);
    EXPECT_EQ(plat::dlgItemText(w, HtoneEdAide::kAngle), "");
    EXPECT_EQ(plat::dlgItemText(w, HtoneEdAide::kFrequency), "");
    // "Default" with both fields empty removes the screen.
    Select({a});
    SetDlgComboSel(w, HtoneEdAide::kScreen, 0);
    plat::setDlgItemText(w, HtoneEdAide::kAngle, "");
    plat::setDlgItemText(w, HtoneEdAide::kFrequency, "");
    plat::send(w, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
    // The attribute itself has to be gone; a halftone object holding default values would not
    // pass.
    EXPECT_EQ(a->GetAttr(MNameIntern("halftone")), nullptr);
    // Without a document every control is disabled.
    pageAide->Enable(false);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(w, HtoneEdAide::kScreen)));
    // Disabling reaches the controls while the page's own window stays enabled.
    EXPECT_TRUE(plat::isEnabled(w));
}

// While the graphic-style dialog is open the page it makes is a child
// dialog of the style dialog's window; what it applies becomes the style's
// halftone, the selection keeps its own. When the style dialog's window
// goes first, the page lets go of its window.
TEST_F(MoveHalftone, InsideTheStyleDialogThePageIsAChildDialogSettingTheStylesHalftone) {
    Path* a = AddRect(0, 0, 50, 50);
    Select({a});
    // A plain popup window plays the part of the style dialog; the page needs no more of it than a
    // parent window.
    plat::CreateSpec spec;
    spec.cls = "STATIC";
    spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
    spec.rect = {50, 50, 400, 300};
    plat::WindowId host = plat::create(spec);
    ASSERT_NE(host, 0u);
    // The host window and the "ModalStyle" value are both in place before the page is shown, since
    // the checks below expect its window to be a child of the host from the start.
    SetStyleHostWindow(host);
    OPtr<MString> yes(NewMString("Yes"));
    doc->SetValue("ModalStyle", yes.get());
    // This page is made directly and owned by the test, not looked up among the application's
    // panels, so the test also has to release it.
    OPtr<HtoneEd> page(NewObject<HtoneEd>());
    page->Init(classid::kHtoneEd);
    page->Show();
    auto* pageAide = ObjectCast<HtoneEdAide>(page->GetAide());
    ASSERT_NE(pageAide, nullptr);
    plat::WindowId w = pageAide->GetDialogWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(GetStyleHalftoneChild(), w);
    EXPECT_EQ(plat::parent(w), host);
    EXPECT_EQ(pageAide->GetSheet(), nullptr) << "no panel sheet";
    // Four entries match the indexes 0 to 3 used with this list, 0 being "Default".
    EXPECT_EQ(plat::sendDlgItem(w, HtoneEdAide::kScreen, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), 4);
    SetDlgComboSel(w, HtoneEdAide::kScreen, 1);
    plat::setDlgItemText(w, HtoneEdAide::kAngle, "15");
    plat::setDlgItemText(w, HtoneEdAide::kFrequency, "85");
    const int32_t position = doc->GetCommandStack()->GetPosition();
    plat::send(w, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
    auto* style = ObjectCast<Halftone>(doc->GetValue("CurrentHalftone"));
    ASSERT_NE(style, nullptr);
    Object* screen = nullptr;
    Fixed angle = 0, frequency = 0;
    style->GetScreen(&screen, &angle, &frequency);
    EXPECT_EQ(screen, HalftoneScreenName(1));
    EXPECT_EQ(angle, 15 * kFixedOne);
    EXPECT_EQ(frequency, 85 * kFixedOne);
    EXPECT_EQ(a->GetAttr(MNameIntern("halftone")), nullptr);
    // The style's halftone is set as a document value, so nothing is pushed on the command stack
    // and there is no step to undo.
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position);
    // The style dialog closes first.
    plat::destroy(host);
    EXPECT_EQ(pageAide->GetDialogWindow(), 0u);
    EXPECT_EQ(GetStyleHalftoneChild(), 0u);
    // The host handle is not part of the document, so it is cleared here to keep a dead window
    // from reaching later tests in the same process.
    SetStyleHostWindow(0);
    doc->SetValue("ModalStyle", nullptr);
    page.reset();
}


// ---- The multiple-selection page

TEST_F(MoveHalftone, TheMultipleSelectionPageShowsAndSetsWhatTheElementsShare) {
    // Equal widths and different heights: the page should show 30 for the width and leave the
    // height field empty.
    Path* a = AddRect(0, 0, 30, 20);
    Path* b = AddRect(100, 0, 30, 50);
    // The panel is opened before anything is selected; the selection that follows has to switch it
    // to the page for several elements.
    aide->DoCommand(288, nullptr, false, 0);
    auto* elements = ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw));
    ASSERT_NE(elements, nullptr);
    Select({a, b});
    ASSERT_NE(elements->GetCurrentPage(), nullptr);
    ASSERT_EQ(elements->GetCurrentPage()->GetClassId(), classid::kMultiEd);
    auto* pageAide = ObjectCast<MultiEdAide>(elements->GetCurrentPage()->PeekAide());
    ASSERT_NE(pageAide, nullptr);
    plat::WindowId w = pageAide->GetDialogWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(plat::dlgItemText(w, MultiEdAide::kWidth), "30");
    EXPECT_EQ(plat::dlgItemText(w, MultiEdAide::kHeight), "");
    EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, MultiEdAide::kAutoWidth))) << "no text block, no toggles";
    // A height resizes both from their top edges, as one step.
    const FixedRect boxA = Box(a), boxB = Box(b);
    plat::setDlgItemText(w, MultiEdAide::kHeight, "10");
    const int32_t position = doc->GetCommandStack()->GetPosition();
    plat::send(w, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position + 1);
    // The vertical axis points up, so y1 is the top edge. The second path shrinks from 50 to 10,
    // which means its y0 rises by 40 while y1 stays.
    for (auto [e, before] : {std::pair{a, boxA}, std::pair{b, boxB}}) {
        const FixedRect r = Box(e);
        EXPECT_EQ(r.y1 - r.y0, 10 * kFixedOne);
        EXPECT_EQ(r.y1, before.y1) << "the top stays";
        EXPECT_EQ(r.x1 - r.x0, 30 * kFixedOne);
    }
    // A single undo restores both heights, 20 and 50, because both paths were resized by the same
    // command.
    doc->UndoCommand();
    EXPECT_EQ(Box(a).y1 - Box(a).y0, 20 * kFixedOne);
    EXPECT_EQ(Box(b).y1 - Box(b).y0, 50 * kFixedOne);
    // A locked element is skipped.
    b->SetLocked(true);
    // Selecting again makes the page look at the elements anew, now with the lock set; its aide
    // and window are fetched again as well.
    Select({a, b});
    pageAide = ObjectCast<MultiEdAide>(elements->GetCurrentPage()->PeekAide());
    w = pageAide->GetDialogWindow();
    plat::setDlgItemText(w, MultiEdAide::kWidth, "12");
    plat::send(w, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
    EXPECT_EQ(Box(a).x1 - Box(a).x0, 12 * kFixedOne);
    // The locked path keeps its 30 although it is still part of the selection.
    EXPECT_EQ(Box(b).x1 - Box(b).x0, 30 * kFixedOne);
}

// A text column of the default layer (80 by 40 points at x) with the
// auto-expand flags.
TextFormatter* AddBlock(DocMan* doc, double x, int32_t flags, Element* parent = nullptr) {
    OPtr<TextFormatter> t;
    {
        // The document is made the current context just while the column is built, and the closing
        // brace ends that again before the insertion.
        CurrentDocContextScope scope(doc);
        t = OPtr<TextFormatter>(NewTextColumn(doc->GetDefaultLayer(), nullptr, FixedRect{F(x), F(0), F(x + 80), F(40)}));
    }
    doc->InsertElement(t.get(), parent ? parent : doc->GetDefaultLayer(), kAppendIndex);
    const TagValue v = TagValue::Int(flags);
    // Tag 5195 holds the auto-expand flags; bit 0 is the one that the width toggle works on.
    t->PutTag(5195, &v);
    // Callers go on using this pointer after the local owner is gone, so they depend on the
    // document holding the inserted block.
    return t.get();
}

// Reads a tag as an integer. Sizes such as 21188 come back as raw fixed-point numbers, so 50
// points read as 50 * 65536 = 3276800.
int32_t TagOf(Element* e, TagId id) {
    TagValue v;
    e->GetTag(id, &v);
    return v.AsInt();
}

TEST_F(MoveHalftone, TheAutoExpandTogglesReachEveryTextBlock) {
    // One block starts with the flag and one without, so the toggle first has to show a mixed
    // state.
    TextFormatter* one = AddBlock(doc, 0, 1);
    TextFormatter* two = AddBlock(doc, 100, 0);
    aide->DoCommand(288, nullptr, false, 0);
    auto* elements = ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw));
    ASSERT_NE(elements, nullptr);
    Select({one, two});
    ASSERT_EQ(elements->GetCurrentPage()->GetClassId(), classid::kMultiEd);
    auto* pageAide = ObjectCast<MultiEdAide>(elements->GetCurrentPage()->PeekAide());
    plat::WindowId w = pageAide->GetDialogWindow();
    EXPECT_TRUE(plat::isVisible(plat::dlgItem(w, MultiEdAide::kAutoWidth)));
    EXPECT_FALSE(IsDlgItemChecked(w, MultiEdAide::kAutoWidth)) << "on for only one block";
    // A click on the unchecked toggle turns the flag on for both blocks, including the one that
    // already had it.
    plat::send(w, plat::Ev::Command, MultiEdAide::kAutoWidth, plat::makeWparam(MultiEdAide::kAutoWidth, plat::BN_CLICKED), 0);
    // The mask 3 keeps the two low bits, so this also checks that bit 1 stayed clear.
    EXPECT_EQ(TagOf(one, 5195) & 3, 1);
    EXPECT_EQ(TagOf(two, 5195) & 3, 1);
    // Selected again so that the page reads the flags just written and shows the toggle checked,
    // which makes the next click turn it off.
    Select({one, two});
    pageAide = ObjectCast<MultiEdAide>(elements->GetCurrentPage()->PeekAide());
    w = pageAide->GetDialogWindow();
    EXPECT_TRUE(IsDlgItemChecked(w, MultiEdAide::kAutoWidth));
    plat::send(w, plat::Ev::Command, MultiEdAide::kAutoWidth, plat::makeWparam(MultiEdAide::kAutoWidth, plat::BN_CLICKED), 0);
    // Written as 5 (off, with the composer's once-bit), which composition
    // consumes: the width no longer follows the text in either block.
    EXPECT_EQ(TagOf(one, 5195) & 3, 0);
    // Had the tag still held 5, 5 & 3 would give 1. The expected 0 therefore needs the composition
    // to be done before this line.
    EXPECT_EQ(TagOf(two, 5195) & 3, 0);
}

// A text block inside a selected group takes the toggle, the group as a
// whole the size.
TEST_F(MoveHalftone, TextInsideASelectedGroupTakesTheToggleButNotTheSize) {
    OPtr<Group> group(NewGroup());
    // The group goes into the document first, so the text block and the path are then inserted
    // into a parent that already belongs to it.
    doc->InsertElement(group.get(), doc->GetDefaultLayer(), kAppendIndex);
    TextFormatter* inner = AddBlock(doc, 0, 0, group.get());
    AddRect(0, 100, 80, 40, group.get());
    Path* rect = AddRect(200, 0, 30, 20);
    aide->DoCommand(288, nullptr, false, 0);
    auto* elements = ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw));
    ASSERT_NE(elements, nullptr);
    // The text block itself is not in the selection; the page has to find it by looking inside the
    // group.
    Select({group.get(), rect});
    ASSERT_EQ(elements->GetCurrentPage()->GetClassId(), classid::kMultiEd);
    plat::WindowId w = ObjectCast<MultiEdAide>(elements->GetCurrentPage()->PeekAide())->GetDialogWindow();
    EXPECT_TRUE(plat::isVisible(plat::dlgItem(w, MultiEdAide::kAutoWidth))) << "a text block inside the group";
    const int32_t innerWidth = TagOf(inner, 21188);
    // Both size fields are emptied so that the click on the toggle has no size to apply along with
    // the flag.
    plat::setDlgItemText(w, MultiEdAide::kWidth, "");
    plat::setDlgItemText(w, MultiEdAide::kHeight, "");
    plat::send(w, plat::Ev::Command, MultiEdAide::kAutoWidth, plat::makeWparam(MultiEdAide::kAutoWidth, plat::BN_CLICKED), 0);
    EXPECT_EQ(TagOf(inner, 5195) & 1, 1);
    EXPECT_EQ(TagOf(inner, 21188), innerWidth) << "no size given to text inside the group";
    EXPECT_EQ(Box(rect).x1 - Box(rect).x0, 30 * kFixedOne);
}

// A block linked to another (not selected) brings it into the same
// command: the chain recomposes with the edited block.
TEST_F(MoveHalftone, AnAutoExpandChangeBringsTheLinkedContainersIntoTheCommand) {
    TextFormatter* one = AddBlock(doc, 0, 0);
    TextFormatter* two = AddBlock(doc, 100, 0);
    TextFormatter* three = AddBlock(doc, 200, 0);
    // The link is written from both ends, next on the first block and previous on the second. The
    // third block stays unlinked and is there to make the selection plural.
    PutTagObject(one, tag::kNextBlock, two);
    PutTagObject(two, tag::kPrevBlock, one);
    aide->DoCommand(288, nullptr, false, 0);
    auto* elements = ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw));
    ASSERT_NE(elements, nullptr);
    Select({one, three});
    ASSERT_EQ(elements->GetCurrentPage()->GetClassId(), classid::kMultiEd);
    plat::WindowId w = ObjectCast<MultiEdAide>(elements->GetCurrentPage()->PeekAide())->GetDialogWindow();
    const int32_t position = doc->GetCommandStack()->GetPosition();
    plat::send(w, plat::Ev::Command, MultiEdAide::kAutoWidth, plat::makeWparam(MultiEdAide::kAutoWidth, plat::BN_CLICKED), 0);
    // This is fatal because the top of the stack is examined next; without a new command that
    // would be some earlier one.
    ASSERT_EQ(doc->GetCommandStack()->GetPosition(), position + 1);
    auto* command = dynamic_cast<AssocCmd*>(doc->GetCommandStack()->Top());
    ASSERT_NE(command, nullptr);
    Object* replacement = nullptr;
    // The lookup tells by its result whether the command covers the element. The replacement it
    // hands back is not used.
    EXPECT_TRUE(command->Lookup(two, &replacement)) << "the linked container is in the command";
    EXPECT_TRUE(command->Lookup(one, &replacement));
    EXPECT_EQ(TagOf(one, 5195) & 1, 1);
    EXPECT_EQ(TagOf(three, 5195) & 1, 1);
    EXPECT_EQ(TagOf(two, 5195) & 1, 0) << "the linked container keeps its own flags";
}

// The double-byte editions: the orientation buttons show for text, set
// every block's orientation in one step, and a vertical block's width is
// its height tag.
TEST_F(MoveHalftone, TheDoubleByteEditionsOrientTheSelectedText) {
    // Puts the edition code back when the test ends, also when a failed ASSERT returns early. The
    // code is not kept in the document, so it would otherwise carry over to later tests.
    struct Edition {
        ~Edition() { SetEditionCode(0); }
    } restore;
    // Set before the panel is opened, so the page is made with the edition already in force.
    SetEditionCode(1);
    TextFormatter* one = AddBlock(doc, 0, 0);
    TextFormatter* two = AddBlock(doc, 100, 0);
    Path* rect = AddRect(300, 0, 30, 20);
    // The starting value is kept because the checks below ask for the opposite of it, whichever it
    // was.
    const int32_t columnMajor = TagOf(one, 4906);
    aide->DoCommand(288, nullptr, false, 0);
    auto* elements = ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw));
    ASSERT_NE(elements, nullptr);
    // Selects the elements and returns the page's window, or 0 when the current page is of another
    // class. The window is fetched anew for each selection.
    auto sheet = [&](std::vector<Element*> selection) {
        Select(selection);
        auto* pageAide = ObjectCast<MultiEdAide>(elements->GetCurrentPage()->PeekAide());
        return pageAide ? pageAide->GetDialogWindow() : plat::WindowId(0);
    };
    plat::WindowId w = sheet({one, two});
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(plat::isVisible(plat::dlgItem(w, MultiEdAide::kVertical)));
    EXPECT_TRUE(IsDlgItemChecked(w, MultiEdAide::kHorizontal));
    EXPECT_FALSE(IsDlgItemChecked(w, MultiEdAide::kVertical));
    const int32_t width = TagOf(one, 21188), height = TagOf(one, 21196);
    // With equal sizes the exchange of width and height checked below could not be seen.
    ASSERT_NE(width, height);
    // Vertical, one step.
    const int32_t position = doc->GetCommandStack()->GetPosition();
    plat::send(w, plat::Ev::Command, MultiEdAide::kVertical, plat::makeWparam(MultiEdAide::kVertical, plat::BN_CLICKED), 0);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position + 1);
    for (TextFormatter* t : {one, two}) {
        EXPECT_EQ(TagOf(t, 5187), 1);
        EXPECT_NE(TagOf(t, 5170), 0);
        // Both sides are compared as zero or nonzero, so the tag may hold any nonzero number when
        // it is on.
        EXPECT_EQ(TagOf(t, 4906) != 0, columnMajor == 0) << "inverted";
    }
    // The sizes shown stay: the width moved into the height tag.
    EXPECT_EQ(TagOf(one, 21196), width);
    EXPECT_EQ(TagOf(one, 21188), height);
    // Shown again: vertical, the width field shows the height tag.
    w = sheet({one, two});
    EXPECT_TRUE(IsDlgItemChecked(w, MultiEdAide::kVertical));
    // The tag is divided by 65536 to get points. The field shows rounded text, hence the tolerance
    // of 0.01.
    EXPECT_NEAR(std::stod(plat::dlgItemText(w, MultiEdAide::kWidth)), width / 65536.0, 0.01);
    // A typed width goes to the height tag of a vertical block; the
    // orientation is not applied again.
    plat::setDlgItemText(w, MultiEdAide::kWidth, "50");
    // OK applies the whole page while its vertical button is still checked. Applying the
    // orientation a second time would flip tag 4906 back and exchange the sizes again.
    plat::send(w, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
    EXPECT_EQ(TagOf(one, 21196), 50 * kFixedOne);
    EXPECT_EQ(TagOf(two, 21196), 50 * kFixedOne);
    EXPECT_EQ(TagOf(one, 4906) != 0, columnMajor == 0) << "not inverted twice";
    doc->UndoCommand();
    // The first undo takes back the typed width and this one the orientation, so the block is
    // horizontal again with its first width.
    doc->UndoCommand();
    EXPECT_EQ(TagOf(one, 5187), 0);
    EXPECT_EQ(TagOf(one, 21188), width);
    // No text, no orientation controls; outside the editions none either.
    w = sheet({rect, two});
    // One text block beside a path is enough to bring the orientation buttons up.
    EXPECT_TRUE(plat::isVisible(plat::dlgItem(w, MultiEdAide::kVertical))) << "a text block is selected";
    Path* other = AddRect(400, 0, 30, 20);
    w = sheet({rect, other});
    EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, MultiEdAide::kVertical)));
    SetEditionCode(0);
    // The selection is published again after the edition change so that the page decides anew
    // which controls to show, even though both elements are text.
    w = sheet({one, two});
    EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, MultiEdAide::kVertical)));
}

}  // namespace movehalftone_test
