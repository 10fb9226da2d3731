// The align panel and the transform panel in the running application on
// Qt's offscreen platform. The align panel's preview: clicks against the
// bands and trapezoids of the preview worked out here, the sample shapes
// against the spacing each choice names, the square's side; Apply enabled
// by the selection; lists, the preview and Apply driven by synthesized
// events, the selection against the edges computed here, one undo step.
// The transform panel: copies reset when a page is attached or hidden,
// locked elements left out without copies and copied with them (one undo
// step each), Shift-Apply hiding the panel, every page's id showing the one
// panel.
#include <gtest/gtest.h>

#include "Core/Db/EditHelpers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Command/AlignCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/Panels/AlignPanel.h"
#include "Win/Panels/XformPanels.h"
#include "Win/Shell/IwApp.h"
#include "panel-library/kui32.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DocumentEditing.h"

namespace aligntransform_test {

using namespace iw;

// Converts to 16.16 fixed point, rounding to nearest. The half takes the sign of the value because
// the conversion cuts toward zero: -0.5 gives -32768.5, cut to -32768, where adding +0.5 would
// give -32767.
constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// --- The preview's geometry, without windows

TEST(AlignPreview, AClickPicksTheBandOrTrapezoidUnderIt) {
    // 100 x 100: w8 = h8 = 12, the inner square 12..84, its thirds at 36
    // and 60.
    const struct {
        // Choices 1 to 3 align, 4 to 6 distribute by the same three positions, 7 distributes the
        // gaps and 0 leaves the axis alone. An axis that was at 4 or more stays distributing: a
        // click in the right column gives 3, or 3 + 3 = 6 when h was 4. A trapezoid sets its own
        // axis and clears the other. In a corner the nearer side wins, and the tie at (6, 6) goes
        // to the top.
        const char* label;
        int32_t x, y;
        int16_t h, v;          // choices before
        int16_t wantH, wantV;  // after
    } cases[] = {
        {"inner top-left", 20, 20, 0, 0, 1, 1},
        {"inner centre", 50, 50, 3, 1, 2, 2},
        {"inner bottom-right", 83, 83, 0, 0, 3, 3},
        {"inner centre column keeps distributing", 50, 20, 5, 0, 5, 1},
        {"inner right column while distributing", 70, 70, 4, 7, 6, 6},
        {"top trapezoid", 50, 5, 2, 2, 0, 1},
        {"top while distributing", 50, 5, 2, 5, 0, 4},
        {"bottom trapezoid", 50, 95, 1, 0, 0, 3},
        {"bottom while distributing", 40, 99, 1, 7, 0, 6},
        {"left trapezoid", 5, 50, 3, 3, 1, 0},
        {"right trapezoid", 95, 50, 0, 2, 3, 0},
        {"right while distributing", 90, 40, 7, 2, 6, 0},
        {"top-left corner below the diagonal", 3, 8, 0, 0, 1, 0},
        {"top-left corner above the diagonal", 8, 3, 0, 0, 0, 1},
        {"on the top-left diagonal: top", 6, 6, 0, 0, 0, 1},
        {"top-right corner", 97, 9, 0, 0, 3, 0},
        {"bottom-left corner", 2, 99, 0, 0, 0, 3},
        {"bottom-right corner left of the diagonal", 93, 97, 0, 0, 0, 3},
        {"bottom-right corner right of the diagonal", 97, 93, 0, 0, 3, 0},
    };
    for (const auto& c : cases) {
        // The choices are passed in and out: the hit test needs the old values to tell aligning
        // from distributing, so each row starts from fresh copies.
        int16_t h = c.h, v = c.v;
        AlignPreviewHit(100, 100, c.x, c.y, &h, &v);
        EXPECT_EQ(h, c.wantH) << c.label;
        EXPECT_EQ(v, c.wantV) << c.label;
    }
}

TEST(AlignPreview, TheSampleShapesShowWhatEachChoiceDoes) {
    // The two sides differ so that a mix-up of the axes shows. Both are odd, so a centred shape of
    // even size is off by half a pixel, which the tolerances below allow for.
    const int32_t a = 121, c = 97;
    for (int16_t choice = 0; choice <= 7; ++choice) {
        plat::Rect s[4];
        AlignSampleShapes(a, c, choice, choice, s);
        SCOPED_TRACE(::testing::Message() << "choice " << choice);
        // Whatever the choice, the shapes have to stay inside the field. For choice 0 this is the
        // only check.
        for (const plat::Rect& r : s) {
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, a);
            EXPECT_GE(r.top, 0);
            EXPECT_LE(r.bottom, c);
        }
        // Horizontally the tall bar, square one, square two, flat bar go
        // left to right; vertically the flat bar, square two, square one
        // and the tall bar go top to bottom.
        const int order[4] = {3, 2, 1, 0};
        // Takes four positions and compares the three steps between them. A spread of up to 3
        // allows for whole-pixel rounding: 0, 30, 61, 93 has steps of 30, 31 and 32, a spread of
        // 2, and passes.
        auto spaced = [](int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
            const int32_t d1 = p1 - p0, d2 = p2 - p1, d3 = p3 - p2;
            return std::max({d1, d2, d3}) - std::min({d1, d2, d3}) <= 3;
        };
        switch (choice) {
            case 1:
                for (const plat::Rect& r : s) {
                    EXPECT_EQ(r.left, 0);
                    EXPECT_EQ(r.top, 0);
                }
                break;
            // Left plus right is twice the centre, so comparing it with the full width avoids a
            // division. A difference of 1 means half a pixel: edges at 50 and 70 add up to 120
            // against 121.
            case 2:
                for (const plat::Rect& r : s) {
                    EXPECT_LE(std::abs((r.left + r.right) - a), 1);
                    EXPECT_LE(std::abs((r.top + r.bottom) - c), 1);
                }
                break;
            case 3:
                for (const plat::Rect& r : s) {
                    EXPECT_EQ(r.right, a);
                    EXPECT_EQ(r.bottom, c);
                }
                break;
            case 4:
                // The horizontal test takes the shapes by index, the vertical one from the last to
                // the first, because the flat bar is on top.
                EXPECT_TRUE(spaced(s[0].left, s[1].left, s[2].left, s[3].left));
                EXPECT_TRUE(spaced(s[order[0]].top, s[order[1]].top, s[order[2]].top, s[order[3]].top));
                break;
            case 5:
                // These sums are doubled centres, so the tolerance of 3 amounts to one and a half
                // pixels here.
                EXPECT_TRUE(spaced(s[0].left + s[0].right, s[1].left + s[1].right, s[2].left + s[2].right,
                                   s[3].left + s[3].right));
                EXPECT_TRUE(spaced(s[3].top + s[3].bottom, s[2].top + s[2].bottom, s[1].top + s[1].bottom,
                                   s[0].top + s[0].bottom));
                break;
            case 6:
                EXPECT_TRUE(spaced(s[0].right, s[1].right, s[2].right, s[3].right));
                EXPECT_TRUE(spaced(s[3].bottom, s[2].bottom, s[1].bottom, s[0].bottom));
                break;
            case 7: {
                // This choice evens out the empty space between neighbours, not the positions, so
                // each gap runs from the far edge of one shape to the near edge of the next.
                const int32_t g1 = s[1].left - s[0].right, g2 = s[2].left - s[1].right, g3 = s[3].left - s[2].right;
                EXPECT_LE(std::max({g1, g2, g3}) - std::min({g1, g2, g3}), 2);
                const int32_t v1 = s[2].top - s[3].bottom, v2 = s[1].top - s[2].bottom, v3 = s[0].top - s[1].bottom;
                EXPECT_LE(std::max({v1, v2, v3}) - std::min({v1, v2, v3}), 2);
                break;
            }
            default:
                break;
        }
        // Distributing moves only the two squares. The bars at both ends mark the range and have
        // to keep to the edges of the field.
        if (choice >= 4) {
            EXPECT_EQ(s[0].left, 0) << "the tall bar stays left";
            EXPECT_EQ(s[3].right, a) << "the flat bar stays right";
            EXPECT_EQ(s[3].top, 0) << "the flat bar stays on top";
            EXPECT_EQ(s[0].bottom, c) << "the tall bar stays at the bottom";
        }
    }
}

TEST(AlignPreview, ThePreviewIsASquareOfSideEightKPlusFour) {
    // The width is rounded up to the next 8k + 4, so 101 becomes 8 * 13 + 4 = 108. The side must
    // also stay below the room: 100 fits into 101 but drops to 92 in a room of 100. It does not go
    // below 4, even in a room of 4.
    const struct {
        int32_t width, room, side;
    } cases[] = {
        {100, 1000, 100}, {101, 1000, 108}, {93, 1000, 100}, {3, 1000, 4},
        {100, 101, 100},  {100, 100, 92},   {100, 90, 84},   {100, 4, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlignPreviewSide(c.width, c.room), c.side) << c.width << " in " << c.room;
}

// --- The panels in the running program

class AlignTransformPanels : public apptest::AppDocumentTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-aligntransform", false)); }
    void TearDown() override {
        // Puts the regular modifier hook back after every test, so that a hook set by one test
        // does not reach the next, and does so before the application is taken down.
        InstallTrackModifiers();
        apptest::AppDocumentTest::TearDown();
    }
    Path* AddRect(double x, double y, double w, double h) { return apptest::AddRectPath(doc, x, y, w, h); }
    void Select(std::vector<Element*> elements) { apptest::SelectAndPublish(doc, elements); }
    FixedRect Box(Element* e) { return apptest::XformedBox(e); }
    plat::WindowId AlignWindow() {
        // Each step may yield null, and the result is then 0, which the tests check before they
        // send anything to the window.
        auto* manager = dynamic_cast<AlignMgr*>(app->ShowPanel(classid::kAlignMgr, true, true, true));
        auto* aide = manager ? ObjectCast<AlignMgrAide>(manager->GetAide()) : nullptr;
        return aide ? aide->Window() : 0;
    }
    static void Command(plat::WindowId w, uint32_t id, uint32_t note = 0) {
        // Sent, not posted, so the panel has handled the command by the time this returns and the
        // caller can test the outcome at once.
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, note), intptr_t(plat::dlgItem(w, id)));
    }
    static void Choose(plat::WindowId w, uint32_t list, int32_t index) {
        // Setting the selection from code does not notify the dialog as a user's choice would, so
        // the change notification is sent separately.
        SetDlgComboSel(w, list, index);
        Command(w, list, plat::CBN_SELCHANGE);
    }
    static bool ApplyEnabled(plat::WindowId w) { return plat::isEnabled(plat::dlgItem(w, kAlignApplyItem)); }
    // Tests compare this before and after an action: one more means that the action was recorded
    // as a single undo step.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
};

TEST_F(AlignTransformPanels, TheAlignPanelAppliesItsListsAsOneStep) {
    Path* a = AddRect(10, 20, 30, 40);
    Path* b = AddRect(200, 70, 50, 10);
    Path* c = AddRect(90, 150, 20, 25);
    Select({a, b, c});
    const plat::WindowId w = AlignWindow();
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(plat::isVisible(w));
    // Eight entries, one for each choice from 0 to 7, so the list index is the choice itself.
    EXPECT_EQ(plat::sendDlgItem(w, kAlignHorizontalItem, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), 8);
    EXPECT_EQ(plat::sendDlgItem(w, kAlignVerticalItem, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0), 8);
    EXPECT_TRUE(ApplyEnabled(w));
    // Taken before anything is applied. Comparing the whole document after an undo also catches
    // changes that the boxes would not show.
    const std::vector<uint8_t> bytes = apptest::DocumentBytes(doc);
    Choose(w, kAlignHorizontalItem, 1);  // left edges
    Choose(w, kAlignVerticalItem, 0);
    // Read after the lists are set, so that the difference below is due to Apply alone.
    const int32_t position = Position();
    Command(w, kAlignApplyItem);
    EXPECT_EQ(Position(), position + 1);
    // The left edges are 10, 200 and 90, and all three paths go to the smallest.
    for (Path* p : {a, b, c})
        EXPECT_EQ(Box(p).x0, F(10));
    EXPECT_EQ(Box(b).y0, F(70)) << "the other axis stays";
    // The start values differ from the expected ones, so the checks pass only if the call really
    // writes all three.
    int32_t h = -1, v = -1;
    bool page = true;
    GetAlignChoices(&h, &v, &page);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(page);
    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc), bytes);

    // A click in the preview's top trapezoid picks top edges and clears
    // the horizontal list; a double click applies.
    const plat::WindowId preview = plat::dlgItem(w, kAlignPreviewItem);
    ASSERT_NE(preview, 0u);
    const plat::Rect client = plat::clientRect(preview);
    EXPECT_EQ(client.right, client.bottom) << "the preview is square";
    EXPECT_EQ(client.right % 8, 4);
    // The middle of the width, two pixels below the upper edge, lies in the top trapezoid whatever
    // size the preview has.
    const intptr_t top = plat::makeLparam(client.right / 2, 2);
    plat::send(preview, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, top);
    plat::send(preview, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, top);
    EXPECT_EQ(GetDlgComboSel(w, kAlignHorizontalItem), 0);
    EXPECT_EQ(GetDlgComboSel(w, kAlignVerticalItem), 1);
    plat::send(preview, plat::Ev::ButtonDblClk, plat::VK_LBUTTON, plat::MK_LBUTTON, top);
    // The undo above went back to the first position, so the double click's step brings it to
    // position + 1 again.
    EXPECT_EQ(Position(), position + 1);
    // The y axis points up, so y1 is the top edge. The tops are 60, 80 and 150 + 25 = 175, and the
    // highest is taken.
    for (Path* p : {a, b, c})
        EXPECT_EQ(Box(p).y1, F(175)) << "top edges on the highest";
    EXPECT_EQ(Box(b).x0, F(200));
    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc), bytes);
}

TEST_F(AlignTransformPanels, ApplyIsEnabledByTheSelection) {
    Path* a = AddRect(0, 0, 40, 40);
    Path* b = AddRect(100, 0, 40, 40);
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<Path> clipPath;
    {
        // The path is made with the document as the current one, and the scope gives that up again
        // before the group is inserted.
        CurrentDocContextScope scope(doc);
        clipPath = NewRectPath(FixedRect{F(200), F(0), F(260), F(60)});
    }
    clip->InsertElem(clipPath.get(), 0);
    doc->InsertElement(clip.get(), doc->GetDefaultLayer(), kAppendIndex);
    const plat::WindowId w = AlignWindow();
    ASSERT_NE(w, 0u);
    const auto select = [&](std::vector<Element*> elements, std::vector<int16_t> points) {
        // Marks from the row before would stay on the paths and count in this one, so all points
        // are cleared first.
        for (Path* p : {a, b, clipPath.get()})
            for (int16_t i = 0; i < p->GetPointCount(); ++i)
                p->MarkSelected(i, false);
        // The points go to the path inside the clip group when the group alone is selected,
        // otherwise to the first rectangle.
        Path* target = elements.size() == 1 && elements[0] == clip.get() ? clipPath.get() : a;
        for (int16_t i : points)
            target->MarkSelected(i, true);
        // The selection is published after the points are marked, so that the panel judges the two
        // together.
        Select(elements);
    };
    // Relative to the page one element is enough. Otherwise it takes two elements, or a single
    // path with at least two selected points, which may also be the path inside a clip group.
    const struct {
        const char* label;
        std::vector<Element*> elements;
        std::vector<int16_t> points;
        bool page, enabled;
    } cases[] = {
        {"nothing", {}, {}, false, false},
        {"nothing, relative to page", {}, {}, true, false},
        {"one element", {a}, {}, false, false},
        {"one element, relative to page", {a}, {}, true, true},
        {"one path with one selected point", {a}, {1}, false, false},
        {"one path with two selected points", {a}, {0, 2}, false, true},
        {"a clip group whose path has two selected points", {clip.get()}, {1, 3}, false, true},
        {"two elements", {a, b}, {}, false, true},
    };
    for (const auto& c : cases) {
        select(c.elements, c.points);
        // The box is clicked only when its state has to change. Checking it from code does not
        // tell the panel, so the click notification follows.
        if (c.page != (plat::isDlgButtonChecked(w, kAlignToPageItem) == plat::BST_CHECKED)) {
            plat::checkDlgButton(w, kAlignToPageItem, c.page ? plat::BST_CHECKED : plat::BST_UNCHECKED);
            Command(w, kAlignToPageItem, plat::BN_CLICKED);
        }
        // The rule is tested twice, through the panel's button and through the function directly,
        // so a panel that fails to update shows as well.
        EXPECT_EQ(ApplyEnabled(w), c.enabled) << c.label;
        EXPECT_EQ(AlignApplyEnabled(doc->GetSelection(), c.page), c.enabled) << c.label;
    }
    plat::checkDlgButton(w, kAlignToPageItem, plat::BST_UNCHECKED);
    Command(w, kAlignToPageItem, plat::BN_CLICKED);
}

// --- The transform panel

class TransformPanel : public AlignTransformPanels {
protected:
    XformSwitch* Show(int32_t pageId) { return dynamic_cast<XformSwitch*>(app->ShowPanel(pageId, true, true, true)); }
    plat::WindowId Sheet(XformSwitch* xform) {
        // The window belongs to the current page, so it has to be fetched again after another page
        // is shown.
        auto* aide = xform && xform->GetCurrentPage() ? xform->GetCurrentPage()->GetPageAide() : nullptr;
        return aide ? aide->GetDialogWindow() : 0;
    }
    std::string Key(const char* key) {
        // A value that is missing or not a string gives an empty string, which the tests can tell
        // from a stored "0".
        auto* text = ObjectCast<MString>(app->GetValue(MNameIntern(key)));
        return text ? std::string(text->GetText()) : std::string();
    }
    std::vector<Element*> LayerElements() {
        std::vector<Element*> out;
        // Lists the direct children of the default layer, so each copy made there adds one to the
        // size.
        Layer* layer = doc->GetDefaultLayer();
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            out.push_back(layer->GetElem(i));
        return out;
    }
};

TEST_F(TransformPanel, EveryPageIdShowsTheOnePanel) {
    XformSwitch* first = Show(classid::kXformSwitch);
    ASSERT_NE(first, nullptr);
    for (int32_t id : {254, 352, 355, 365, 375}) {
        EXPECT_TRUE(IsTransformPanelId(id));
        // The same pointer for each id means that the panel is reused and only its current page
        // changes.
        EXPECT_EQ(Show(id), first) << id;
        EXPECT_EQ(first->GetCurrentPage()->GetClassId(), id);
    }
    EXPECT_TRUE(IsTransformPanelId(453));
    EXPECT_FALSE(IsTransformPanelId(24));
}

TEST_F(TransformPanel, CopiesStartAtZeroAndLockedElementsMoveOnlyWithCopies) {
    Path* a = AddRect(0, 0, 20, 20);
    Path* locked = AddRect(100, 0, 20, 20);
    locked->SetLocked(true);
    Select({a, locked});
    XformSwitch* xform = Show(254);
    plat::WindowId w = Sheet(xform);
    ASSERT_NE(w, 0u);
    plat::setDlgItemText(w, kMoveHorizontalItem, "50");
    plat::setDlgItemText(w, kMoveVerticalItem, "0");
    // The number of copies is typed explicitly, because it decides whether the locked element is
    // left out.
    plat::setDlgItemText(w, kXformCopiesItem, "0");
    const int32_t position = Position();
    plat::send(w, plat::Ev::Command, kXformApplyItem, plat::makeWparam(kXformApplyItem, 0), 0);
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(Box(a).x0, F(50));
    EXPECT_EQ(Box(locked).x0, F(100)) << "without copies a locked element stays";
    doc->UndoCommand();
    EXPECT_EQ(Box(a).x0, 0);

    // With two copies both are copied twice, as one step.
    Select({a, locked});
    // The distance of 50 is still in its field. Two elements with two copies each give 2 + 2 * 2 =
    // 6 elements, and a single undo takes all four copies away.
    plat::setDlgItemText(w, kXformCopiesItem, "2");
    plat::send(w, plat::Ev::Command, kXformApplyItem, plat::makeWparam(kXformApplyItem, 0), 0);
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(LayerElements().size(), 6u);
    EXPECT_EQ(Key("XformCopies"), "2");
    doc->UndoCommand();
    EXPECT_EQ(LayerElements().size(), 2u);

    // Another page attached, or the panel hidden, starts without copies.
    Show(355);
    EXPECT_EQ(Key("XformCopies"), "0");
    // The page has changed, so its sheet is looked up anew; w still names the window of the first
    // page.
    plat::setDlgItemText(Sheet(xform), kXformCopiesItem, "3");
    // Stores the typed values without applying them, so the key is 3 before the panel is hidden
    // and the 0 afterwards must come from hiding.
    xform->GetCurrentPage()->StoreValues();
    EXPECT_EQ(Key("XformCopies"), "3");
    app->ShowPanel(classid::kXformSwitch, false, false, true);
    EXPECT_EQ(Key("XformCopies"), "0");
}

TEST_F(TransformPanel, ShiftApplyTransformsAndHidesThePanel) {
    Path* a = AddRect(0, 0, 20, 20);
    Select({a});
    XformSwitch* xform = Show(254);
    plat::WindowId w = Sheet(xform);
    ASSERT_NE(w, 0u);
    // The visible window of the panel belongs to the tab panel, so that is the one checked before
    // and after Apply.
    KUITabPanel* tabs = xform->GetTabPanel();
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(plat::isVisible(tabs->GetHandle()));
    plat::setDlgItemText(w, kMoveHorizontalItem, "10");
    plat::setDlgItemText(w, kMoveVerticalItem, "5");
    // The hook stands in for the keyboard during the one command that follows and is put back
    // before the results are checked.
    SetTrackFlagsHook([]() -> int32_t { return 0x08000209; });  // Shift held
    plat::send(w, plat::Ev::Command, kXformApplyItem, plat::makeWparam(kXformApplyItem, 0), 0);
    InstallTrackModifiers();
    EXPECT_EQ(Box(a).x0, F(10));
    EXPECT_EQ(Box(a).y0, F(5));
    EXPECT_FALSE(plat::isVisible(tabs->GetHandle()));
}

TEST_F(TransformPanel, AFailedTransformKeepsThePagesValueButTakesTheCopies) {
    Path* a = AddRect(0, 0, 20, 20);
    Select({a});
    XformSwitch* xform = Show(254);
    plat::WindowId w = Sheet(xform);
    ASSERT_NE(w, 0u);
    plat::setDlgItemText(w, kMoveHorizontalItem, "10");
    plat::setDlgItemText(w, kMoveVerticalItem, "0");
    plat::setDlgItemText(w, kXformCopiesItem, "0");
    // This first Apply succeeds and leaves a known value under XformMove, which the failing one
    // below must not replace.
    plat::send(w, plat::Ev::Command, kXformApplyItem, plat::makeWparam(kXformApplyItem, 0), 0);
    ASSERT_EQ(Box(a).x0, F(10));
    const std::string moved = Key("XformMove");
    ASSERT_FALSE(moved.empty());
    // Copies that would leave the document's bounds cannot be made: the
    // element stays, no step is recorded, the page's value is the one of
    // the last Apply; the copies keep what was typed.
    FixedRect bounds{};
    // The bounds are read to build a distance that is too large for this document whatever its
    // size.
    doc->GetBounds(&bounds);
    const int32_t position = Position();
    // Errors may already be pending, so the count is compared with this one and not with zero.
    const int32_t errors = PendingErrorCount();
    const size_t count = LayerElements().size();
    // The full width of the document plus 100 puts even the first copy of the element, now at 10,
    // beyond the right edge.
    plat::setDlgItemText(w, kMoveHorizontalItem, std::to_string(int(FixedToDouble(bounds.x1 - bounds.x0)) + 100));
    plat::setDlgItemText(w, kXformCopiesItem, "2");
    plat::send(w, plat::Ev::Command, kXformApplyItem, plat::makeWparam(kXformApplyItem, 0), 0);
    EXPECT_EQ(Box(a).x0, F(10));
    EXPECT_EQ(LayerElements().size(), count);
    EXPECT_EQ(Position(), position);
    EXPECT_GT(PendingErrorCount(), errors) << "the failure is reported";
    EXPECT_EQ(Key("XformMove"), moved);
    // The number of copies is stored even though the transform fails, unlike the move value, which
    // keeps its last successful state.
    EXPECT_EQ(Key("XformCopies"), "2");
}

}  // namespace aligntransform_test
