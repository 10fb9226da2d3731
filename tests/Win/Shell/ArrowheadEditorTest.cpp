// The arrowhead editor in the running application on Qt's offscreen
// platform: the stored shape against the drawn one (scaled by 1/5 and turned
// for the start side, computed again here in double precision), the private
// document with its reference line, the pen and select tools' rules, the
// dialog's buttons (OK, Cancel, Undo, the attribute boxes, paste), the
// settings given back at the end, the main document untouched, and the
// editing view's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/ArrowPath.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Tag.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/MenuManager.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/ArrowheadEditor.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/StrokePages.h"
#include "panel-library/kui32.h"
#include "Win/Framework/MApp.h"
#include "Win/View/ArrowEditWindow.h"
#include "Win/View/IWWindow.h"
#include "Win/View/ScrollView.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "Win/Shell/IwApp.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/WindowPixels.h"
#include "tools/ArrowEditTools.h"
#include "tools/PointerTool.h"

namespace arrowhead_editor_test {

using namespace iw;
namespace ae = iw::arrowedit;

// The errors the application's idle pass reports.
std::vector<int32_t> gReported;
// Keeps the code alone, in order of arrival, so a test can compare the whole list and also notice
// a second, unwanted error.
void RecordError(int32_t code, int32_t, const MString*) {
    gReported.push_back(code);
}

// Converts to 16.16 fixed point, rounded to the nearest unit: F(0.2) is lround(13107.2) = 13107,
// the stored fifth that the expected values below are built on. D goes back without loss, as a
// double holds every such value exactly.
constexpr Fixed F(double v) { return Fixed(std::lround(v * 65536.0)); }
double D(Fixed v) { return v / 65536.0; }

// A corner point has both handles on its anchor, so the segments on either side of it are
// straight.
PathPoint Corner(double x, double y) {
    PathPoint p;
    p.anchor = p.in = p.out = FixedPoint{F(x), F(y)};
    return p;
}

// --- The coordinate mapping, checked in double precision.

TEST(ArrowheadMapping, StoredPointsAreTheDrawnOnesTurnedAndScaledByAFifth) {
    // The seed is fixed, so a failure comes back with the same points on the next run.
    std::mt19937 random(166);
    std::uniform_real_distribution<double> coordinate(-400.0, 400.0);
    const FixedPoint centre{F(101), F(83)};
    for (int i = 0; i < 500; ++i) {
        // Values on the 16.16 grid, as the editor's points are.
        const double x = D(F(coordinate(random))), y = D(F(coordinate(random)));
        // Each point goes through all four combinations of side and scaling, since turning and
        // scaling are independent of each other.
        for (bool side : {false, true})
            for (bool scaled : {false, true}) {
                SCOPED_TRACE(::testing::Message() << x << "," << y << " side " << side << " scaled " << scaled);
                const FixedPoint stored = ArrowPointToStored(FixedPoint{F(x), F(y)}, centre, side, scaled);
                // The factor is 0.199997 and not 0.2. A point 100 to the right of the centre is
                // stored at 19.9997, which would miss 20 by far more than the tolerance of one
                // fixed-point unit.
                const double k = scaled ? 13107.0 / 65536.0 : 1.0;
                double ex = x - D(centre.x), ey = y - D(centre.y);
                // The start side is a half turn about the centre, so both coordinates change sign;
                // changing one of them would be a mirror image.
                if (side)
                    ex = -ex, ey = -ey;
                EXPECT_NEAR(D(stored.x), ex * k, 1.0 / 65536.0);
                EXPECT_NEAR(D(stored.y), ey * k, 1.0 / 65536.0);
                // Loading turns and scales by 5 again: the stored fifth is
                // 13107/65536, so a shape comes back 5 x 13107/65536 of its
                // drawn size about the centre.
                const FixedPoint back = ArrowPointToEditing(stored, centre, side, scaled);
                const double m = scaled ? 5.0 : 1.0;
                // The expected value has no sign change because the turn on loading cancels the
                // one on storing. The tolerance is 6 units: an error of up to one unit in the
                // stored value grows to 5 when it is multiplied by 5, and the sum may be off by
                // one more.
                EXPECT_NEAR(D(back.x), D(centre.x) + (x - D(centre.x)) * k * m, 6.0 / 65536.0);
                EXPECT_NEAR(D(back.y), D(centre.y) + (y - D(centre.y)) * k * m, 6.0 / 65536.0);
            }
    }
}

// The stored point (4, 2) is followed into the editor around the centre (100, 80). Unscaled it
// lands at (104, 82), or turned at (96, 78). With the factor of 5 its offset becomes (20, 10),
// which gives (120, 90), or turned (80, 70).
TEST(ArrowheadMapping, ABuiltInShapeLoadsAtItsSizeAndAStartShapeTurns) {
    const FixedPoint centre{F(100), F(80)};
    struct Case {
        const char* label;
        uint16_t flags;
        bool side;
        double x, y;        // the stored point (4, 2)'s place in the editor
        bool scaleOnStore;
    };
    const Case cases[] = {
        {"built-in end", kArrowFill, false, 104, 82, false},
        {"built-in start", kArrowFill, true, 96, 78, false},
        {"scaled end", kArrowStroke | kArrowScaleFromMinimum, false, 120, 90, true},
        {"scaled start", kArrowStroke | kArrowScaleFromMinimum, true, 80, 70, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<ArrowPath> source(NewArrowPath());
        source->AppendPoint(Corner(0, 0));
        source->AppendPoint(Corner(4, 2));
        source->AppendPoint(Corner(4, -2));
        uint8_t cap = 1, join = 2;
        Fixed miter = F(6);
        uint16_t flags = c.flags;
        // The final false makes this call write the parameters into the arrowhead, through the
        // same pointers a reading call would fill. AccessPoint below passes true and reads.
        source->AccessLineParams(&cap, &join, &miter, &flags, false);
        // Starts as the opposite of the expected answer, so the check fails if the conversion does
        // not write it.
        bool scaleOnStore = !c.scaleOnStore;
        OPtr<Path> path = ArrowheadToEditPath(source.get(), centre, c.side, &scaleOnStore);
        ASSERT_TRUE(path);
        EXPECT_EQ(scaleOnStore, c.scaleOnStore);
        ASSERT_EQ(path->GetPointCount(), 3);
        PathPoint p;
        // Index 1 is the corner (4, 2). The point at index 0 lies on the centre and would look the
        // same turned or scaled.
        path->AccessPoint(1, &p, true);
        EXPECT_EQ(p.anchor.x, F(c.x));
        EXPECT_EQ(p.anchor.y, F(c.y));
        EXPECT_EQ(path->IsClosed(), (c.flags & kArrowFill) != 0) << "a filled shape is closed";
        EXPECT_FALSE(path->IsEvenOdd());
        auto* stroke = ObjectCast<MpObject>(path->GetAttr(PropKey(Key::kStroke)));
        EXPECT_EQ(stroke != nullptr, (c.flags & kArrowStroke) != 0);
        if (stroke) {
            // The cap 1 and join 2 set on the arrowhead must turn up in the stroke. An arrowhead
            // without the stroke flag gets no stroke at all, so there is nothing to read them
            // from.
            EXPECT_EQ(stroke->GetShortProp(MNameIntern("linecap"), 0), 1);
            EXPECT_EQ(stroke->GetShortProp(MNameIntern("linejoin"), 0), 2);
        }
        EXPECT_EQ(path->GetAttr(PropKey(Key::kFill)) != nullptr, (c.flags & kArrowFill) != 0);
    }
}

// --- The editor in the running program.

class ArrowheadEditor : public apptest::AppDocumentTest {
protected:
    // Alerts are confirmed in the background for the whole test, so none can block it; TearDown
    // ends this through the shared flag. The TransformLines setting is switched on and the current
    // tool remembered here so that the tests can see the editor change both and give them back.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-arrowedit"));
        alertsSeen = std::make_shared<int>(0);
        stopAlerts = std::make_shared<bool>(false);
        apptest::ConfirmAlertsUntil(alertsSeen, stopAlerts);
        arrowhead = OPtr<ArrowPath>(NewArrowPath());
        record.arrowhead = arrowhead.get();
        SetPrefByName("TransformLines", "Yes");
        toolBefore = GetSelectedTool();
    }
    // A test that stopped halfway may leave the dialog open. Cancel comes first, because it makes
    // the editor close its document and give back the tool and the setting; destroying the window
    // is for a dialog that is still there afterwards.
    void TearDown() override {
        if (dialog && plat::isWindow(dialog))
            Send(ae::kCancel);
        if (dialog && plat::isWindow(dialog))
            plat::destroy(dialog);
        *stopAlerts = true;
        AppDocumentTest::TearDown();
    }

    // The dialog made modeless with the editor's procedure.
    void Open(ArrowPath* source = nullptr, bool side = false) {
        record.source = source;
        record.side = side;
        arrowhead->SetLineParams(false, false, 0, 0, 0, nullptr);
        dialog = CreateResourceDialog(kArrowEditorDialog, started.frame, 0, ArrowheadEditorDialogProc(&record));
        ASSERT_NE(dialog, 0u);
        editing = ArrowheadEditorDocument();
        ASSERT_NE(editing, nullptr);
        ASSERT_EQ(record.editingDocument, editing);
        // The private document has its one drawing window at index 0 of its window list; the view
        // taken from it receives the mouse and key calls directly.
        window = ObjectCast<ArrowEditWindow>(editing->GetWindowList()->At(0));
        ASSERT_NE(window, nullptr);
        view = window->GetView();
        ASSERT_NE(view, nullptr);
        editing->GetBounds(&bounds);
        // The centre is where the arrowhead's own origin lies, so the tests give their coordinates
        // relative to it. They then hold for whatever size the dialog gives the drawing area.
        centre = FixedPoint{bounds.x0 + (bounds.x1 - bounds.x0) / 2, bounds.y0 + (bounds.y1 - bounds.y0) / 2};
    }
    // Sends the command a button sends when it is clicked. The state of a check box is not changed
    // by this, so tests set the box first and then send its id.
    void Send(uint32_t id) { plat::send(dialog, plat::Ev::Command, id, plat::makeWparam(id, 0), 0); }
    bool Enabled(uint32_t id) { return plat::isEnabled(plat::dlgItem(dialog, id)); }
    void Idle() { RunAppIdle(); }
    // The first move ends one point away from the target, so the second one is a real movement
    // whatever the pointer's last position was. The idle pass at the end lets the buttons and the
    // selection catch up before a test reads them.
    void Click(double x, double y) {
        // The pointer comes to the point first (the pen's hover picks the
        // click's mode there).
        view->MouseMoved(F(x) + kFixedOne, F(y) + kFixedOne);
        view->MouseMoved(F(x), F(y));
        view->MouseDown(F(x), F(y), 1, 0);
        view->MouseUp(F(x), F(y), true);
        Idle();
    }
    // A triangle drawn with the pen, 50 points wide, its tip on the centre:
    // three clicks and a click on the first point to close it.
    Path* DrawTriangle() {
        Send(ae::kPenTool);
        const double cx = D(centre.x), cy = D(centre.y);
        Click(cx - 50, cy + 20);
        Click(cx, cy);
        Click(cx - 50, cy - 20);
        Click(cx - 50, cy + 20);
        List* selection = editing->GetSelection();
        return selection && selection->Count() == 1 ? ObjectCast<Path>(selection->At(0)) : nullptr;
    }
    // The position of the main document's undo stack. Tests compare it before and after to show
    // that editing an arrowhead leaves no step there.
    int32_t MainPosition() { return doc->GetCommandStack()->GetPosition(); }

    std::shared_ptr<int> alertsSeen;
    std::shared_ptr<bool> stopAlerts;
    OPtr<ArrowPath> arrowhead;
    ArrowEditRecord record;
    Object* toolBefore = nullptr;
    plat::WindowId dialog = 0;
    DocMan* editing = nullptr;
    ArrowEditWindow* window = nullptr;
    ArrowEditView* view = nullptr;
    FixedRect bounds{};
    FixedPoint centre{};
};

TEST_F(ArrowheadEditor, OpeningMakesThePrivateDocumentWithItsReferenceLine) {
    // Both sides run in one test, with the editor closed and the dialog destroyed in between, so
    // the second round also shows that a closed editor can be opened again.
    for (bool side : {false, true}) {
        SCOPED_TRACE(side ? "start" : "end");
        ASSERT_NO_FATAL_FAILURE(Open(nullptr, side));
        // One point per pixel of the placeholder's area.
        // (The editing window has the bordered placeholder's outer
        // rectangle; the placeholder's client area is one pixel inside.)
        const plat::Rect outer = plat::windowRect(plat::dlgItem(dialog, ae::kPlaceholder));
        // The border takes one pixel on each side, so a placeholder 200 pixels wide gives a page
        // 198 points wide.
        EXPECT_EQ(bounds.x1 - bounds.x0, (outer.width() - 2) * kFixedOne);
        EXPECT_EQ(bounds.y1 - bounds.y0, (outer.height() - 2) * kFixedOne);
        // The placeholder's id now finds a document window, so the editing window has taken the
        // placeholder's place in the dialog.
        EXPECT_EQ(plat::className(plat::dlgItem(dialog, ae::kPlaceholder)), "MDOCUMENT");
        EXPECT_TRUE(GetSelectedTool() && GetSelectedTool()->IsKindOf(classid::kArrowEditSelectTool));
        EXPECT_FALSE(GetPrefBool("TransformLines"));
        EXPECT_TRUE(ArrowheadEditorRunning());
        EXPECT_FALSE(Enabled(ae::kOk)) << "nothing to store yet";
        EXPECT_FALSE(Enabled(ae::kUndo));
        // The reference line: a locked layer that does not print, from the
        // edge the stroke comes from to the centre.
        Path* line = nullptr;
        MList* layers = editing->GetLayers();
        for (int32_t i = 0; i < layers->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(layers->At(i)); layer && !(layer->GetLayerFlags() & kLayerForeground)) {
                // A layer without the foreground flag must be locked, so that the reference line
                // can't be selected or changed with the shape. Such layers may be empty; the line
                // is taken from the one that has an element.
                EXPECT_TRUE(layer->IsLocked());
                if (layer->GetCount() > 0) {
                    line = ObjectCast<Path>(layer->GetElem(0));
                }
            }
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->GetPointCount(), 2);
        PathPoint a, b;
        line->AccessPoint(0, &a, true);
        line->AccessPoint(1, &b, true);
        // An end arrowhead has its stroke coming from the left edge, a start arrowhead from the
        // right edge. Both lines stop at the centre, the point the arrowhead is attached to.
        EXPECT_EQ(a.anchor.x, side ? bounds.x1 : bounds.x0);
        EXPECT_EQ(a.anchor.y, centre.y);
        EXPECT_EQ(b.anchor.x, centre.x);
        EXPECT_EQ(b.handleModes, 27);
        Send(ae::kCancel);
        EXPECT_EQ(ArrowheadEditorDocument(), nullptr);
        plat::destroy(dialog);
        dialog = 0;
    }
}

// Follows one shape through the whole round: drawn, stored, loaded again. 50 x 13107/65536 is
// 9.99985, and five times that is 49.99924; both lie within 0.001 of the 10 and 50 that are
// checked.
TEST_F(ArrowheadEditor, ANewArrowheadDrawnFiftyWideIsStoredTenWideAndReopensFiftyWide) {
    const int32_t mainBefore = MainPosition();
    ASSERT_NO_FATAL_FAILURE(Open());
    Path* triangle = DrawTriangle();
    ASSERT_NE(triangle, nullptr) << "the pen's path is selected";
    ASSERT_EQ(triangle->GetPointCount(), 3);
    EXPECT_TRUE(triangle->IsClosed());
    EXPECT_TRUE(Enabled(ae::kOk));
    EXPECT_TRUE(Enabled(ae::kUndo)) << "the pen's commands are the editing document's";
    EXPECT_EQ(MainPosition(), mainBefore) << "the main document's undo stack is untouched";
    // Drawn points, for the oracle.
    std::vector<FixedPoint> drawn;
    for (int16_t i = 0; i < triangle->GetPointCount(); ++i) {
        PathPoint p;
        triangle->AccessPoint(i, &p, true);
        drawn.push_back(p.anchor);
    }
    Send(ae::kOk);
    EXPECT_EQ(record.result, 1);
    EXPECT_EQ(record.editingDocument, nullptr);
    EXPECT_EQ(ArrowheadEditorDocument(), nullptr);
    // From here to the running flag, the checks cover what the editor borrowed: the tool, the
    // TransformLines setting and its running state have to be back as they were before the dialog
    // is destroyed.
    EXPECT_EQ(GetSelectedTool(), toolBefore) << "the selected tool comes back";
    EXPECT_TRUE(GetPrefBool("TransformLines"));
    EXPECT_FALSE(ArrowheadEditorRunning());
    ASSERT_EQ(arrowhead->GetPointCount(), 3);
    double minX = 1e9, maxX = -1e9;
    for (int16_t i = 0; i < 3; ++i) {
        PathPoint p;
        // Here the final true makes the call fill p from the arrowhead; the stored points come in
        // the order in which they were drawn, so index i compares with drawn[i].
        arrowhead->AccessPoint(i, &p, true);
        // The fifth is 13107/65536.
        EXPECT_NEAR(D(p.anchor.x), (D(drawn[i].x) - D(centre.x)) * 13107.0 / 65536.0, 1.0 / 65536.0);
        EXPECT_NEAR(D(p.anchor.y), (D(drawn[i].y) - D(centre.y)) * 13107.0 / 65536.0, 1.0 / 65536.0);
        minX = std::min(minX, D(p.anchor.x));
        maxX = std::max(maxX, D(p.anchor.x));
    }
    EXPECT_NEAR(maxX - minX, 10.0, 0.001);
    EXPECT_NE(arrowhead->GetArrowFlags() & kArrowScaleFromMinimum, 0);
    EXPECT_NE(arrowhead->GetArrowFlags() & kArrowStroke, 0) << "the pen's path has the stroke";
    EXPECT_EQ(MainPosition(), mainBefore);
    plat::destroy(dialog);
    dialog = 0;

    // Reopened from the stored shape: 50 points wide again.
    OPtr<ArrowPath> stored(arrowhead.get());
    arrowhead = OPtr<ArrowPath>(NewArrowPath());
    record.arrowhead = arrowhead.get();
    ASSERT_NO_FATAL_FAILURE(Open(stored.get()));
    MList* layers = editing->GetLayers();
    Path* loaded = nullptr;
    // The opposite choice of layer from the one in the reference line test: the loaded shape is on
    // the foreground layer.
    for (int32_t i = 0; i < layers->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers->At(i)); layer && (layer->GetLayerFlags() & kLayerForeground)) {
            loaded = layer->GetCount() > 0 ? ObjectCast<Path>(layer->GetElem(0)) : nullptr;
        }
    ASSERT_NE(loaded, nullptr);
    FixedRect box{};
    loaded->GetBBox(0, &box);
    EXPECT_NEAR(D(box.x1 - box.x0), 50.0, 0.001);
    EXPECT_EQ(editing->GetSelection()->Count(), 0) << "the loaded shape is not selected";
}

TEST_F(ArrowheadEditor, CancelAndAnEmptyAcceptLeaveTheArrowheadEmpty) {
    struct Case {
        const char* label;
        uint32_t button;
        bool side;
        int16_t result;
    };
    // The result tells the caller how the dialog ended. Cancel gives 0 for an end arrowhead and
    // 1000 for a start one, and OK gives 1 even when there was nothing to store.
    for (const Case& c : {Case{"cancel", ae::kCancel, false, 0}, Case{"cancel start", ae::kCancel, true, 1000},
                          Case{"OK with nothing selected", ae::kOk, false, 1}}) {
        SCOPED_TRACE(c.label);
        ASSERT_NO_FATAL_FAILURE(Open(nullptr, c.side));
        // For Cancel a shape is drawn first, so that there is something to throw away; for OK the
        // page stays empty on purpose.
        if (c.button == ae::kCancel) {
            ASSERT_NE(DrawTriangle(), nullptr);
        }
        Send(c.button);
        EXPECT_EQ(record.result, c.result);
        // All three cases end with an arrowhead without points, so a caller who gets 1 still has
        // to look at the point count.
        EXPECT_EQ(arrowhead->GetPointCount(), 0);
        EXPECT_EQ(GetSelectedTool(), toolBefore);
        EXPECT_TRUE(GetPrefBool("TransformLines"));
        plat::destroy(dialog);
        dialog = 0;
    }
}

// The refusal comes before the record is touched. The one point added to the arrowhead is the
// probe: it would be gone if the editor had started to prepare its target.
TEST_F(ArrowheadEditor, TheEditorDoesNotOpenWhileTheTextWindowIs) {
    // Any object standing for the open text editing window.
    OPtr<ArrowPath> standIn(NewArrowPath());
    doc->SetValue("ModalTextDialog", standIn.get());
    arrowhead->AppendPoint(Corner(1, 1));
    EXPECT_EQ(RunArrowheadEditor(&record), -1);
    EXPECT_EQ(arrowhead->GetPointCount(), 1) << "the record is left as the caller filled it";
    EXPECT_EQ(ArrowheadEditorDocument(), nullptr);
    doc->SetValue("ModalTextDialog", nullptr);
}

TEST_F(ArrowheadEditor, TheGridBoxShowsAndSnapsToTheEditingDocumentsGrid) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Goes on and then off, so a box that can only switch the grid on would be caught. The command
    // reads the state of the box, which is why the box is set before its id is sent.
    for (bool on : {true, false}) {
        plat::checkDlgButton(dialog, ae::kGrid, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        Send(ae::kGrid);
        EXPECT_EQ(MStringIsYes(ObjectCast<MString>(editing->GetValue("DrawGrid"))), on);
        EXPECT_EQ(MStringIsYes(ObjectCast<MString>(editing->GetValue("SnapToGrid"))), on);
    }
    EXPECT_FALSE(MStringIsYes(ObjectCast<MString>(doc->GetValue("DrawGrid")))) << "the main document's stays";
}

TEST_F(ArrowheadEditor, UndoAndRedoActOnThePrivateDocumentOnly) {
    const int32_t mainBefore = MainPosition();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NE(DrawTriangle(), nullptr);
    // Taken from the private document after the drawing, and required to be above 0 so that there
    // is a step to undo. Undo then has to give one less and Redo the same number again, while the
    // main stack stays where it was.
    const int32_t position = editing->GetCommandStack()->GetPosition();
    ASSERT_GT(position, 0);
    Send(ae::kUndo);
    Idle();
    EXPECT_EQ(editing->GetCommandStack()->GetPosition(), position - 1);
    EXPECT_TRUE(Enabled(ae::kRedo));
    Send(ae::kRedo);
    Idle();
    EXPECT_EQ(editing->GetCommandStack()->GetPosition(), position);
    EXPECT_EQ(MainPosition(), mainBefore);
}

TEST_F(ArrowheadEditor, TheBoxesChangeTheShapeAsUndoableSteps) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Path* triangle = DrawTriangle();
    ASSERT_NE(triangle, nullptr);
    // Counts the steps from after the drawing. The three that follow are the fill, the stroke
    // settings and the opening of the path.
    const int32_t start = editing->GetCommandStack()->GetPosition();
    // Filled: the closed shape gets a fill.
    plat::checkDlgButton(dialog, ae::kFilled, plat::BST_CHECKED);
    Send(ae::kFilled);
    Idle();
    // The shape is fetched from the selection again after each box, because a command may put a
    // new object in place of the path that was selected before.
    auto* shape = ObjectCast<Path>(editing->GetSelection()->At(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_NE(shape->GetAttr(PropKey(Key::kFill)), nullptr);
    // A round cap and a miter limit out of range: clamped to 57.
    plat::setDlgItemText(dialog, ae::kMiter, "99");
    Send(ae::kCapRound);
    Idle();
    shape = ObjectCast<Path>(editing->GetSelection()->At(0));
    auto* stroke = ObjectCast<MpObject>(shape->GetAttr(PropKey(Key::kStroke)));
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->GetShortProp(MNameIntern("linecap"), 0), 1);
    EXPECT_EQ(stroke->GetIntProp(MNameIntern("miterlimit"), 0), 57 * kFixedOne);
    // The field shows the limit that was really applied, so the user sees 57 and not the 99 that
    // was typed.
    EXPECT_EQ(plat::dlgItemText(dialog, ae::kMiter), "57.0000");
    // Open: the fill box goes off and greys.
    plat::checkDlgButton(dialog, ae::kClosed, plat::BST_UNCHECKED);
    Send(ae::kClosed);
    Idle();
    shape = ObjectCast<Path>(editing->GetSelection()->At(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_FALSE(shape->IsClosed());
    EXPECT_FALSE(Enabled(ae::kFilled));
    EXPECT_EQ(editing->GetCommandStack()->GetPosition(), start + 3) << "three undoable steps";
    // Stored without the fill bit: an open shape is not filled.
    Send(ae::kOk);
    // The flags are compared as a whole: the fill given earlier in this test must not survive as a
    // flag once the path is open.
    EXPECT_EQ(arrowhead->GetArrowFlags(), kArrowScaleFromMinimum | kArrowStroke);
    EXPECT_EQ(arrowhead->GetCap(), 1);
    EXPECT_FALSE(arrowhead->IsClosed());
}

// The three clicks leave out the one on the first point, so the path stays open and the Closed box
// starts unchecked. Checking it must close the shape through a command, and must then make the
// Filled box available.
TEST_F(ArrowheadEditor, TheClosedBoxClosesAnOpenShape) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Send(ae::kPenTool);
    const double cx = D(centre.x), cy = D(centre.y);
    Click(cx - 20, cy + 10);
    Click(cx, cy);
    Click(cx - 20, cy - 10);
    ASSERT_EQ(editing->GetSelection()->Count(), 1);
    auto* open = ObjectCast<Path>(editing->GetSelection()->At(0));
    ASSERT_NE(open, nullptr);
    ASSERT_FALSE(open->IsClosed());
    EXPECT_FALSE(plat::isDlgButtonChecked(dialog, ae::kClosed));
    plat::checkDlgButton(dialog, ae::kClosed, plat::BST_CHECKED);
    Send(ae::kClosed);
    Idle();
    ASSERT_EQ(editing->GetSelection()->Count(), 1);
    auto* shape = ObjectCast<Path>(editing->GetSelection()->At(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->IsClosed());
    EXPECT_TRUE(plat::isDlgButtonChecked(dialog, ae::kClosed));
    EXPECT_TRUE(Enabled(ae::kFilled)) << "a closed shape may be filled";
}

TEST_F(ArrowheadEditor, EnterInTheMiterFieldAppliesTheStrokeAndKeepsTheDialog) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NE(DrawTriangle(), nullptr);
    plat::setDlgItemText(dialog, ae::kMiter, "abc");
    plat::setFocus(plat::dlgItem(dialog, ae::kMiter));
    // The meaning of Enter depends on the focus, so the test makes sure that the field really has
    // it before sending IDOK. With the focus elsewhere the same command would be an ordinary OK.
    ASSERT_EQ(plat::focus(), plat::dlgItem(dialog, ae::kMiter));
    Send(plat::IDOK);
    EXPECT_EQ(ArrowheadEditorDocument(), editing) << "the dialog stays";
    // Read without an idle pass in between: the stroke has to be applied by the time the command
    // returns.
    auto* shape = ObjectCast<Path>(editing->GetSelection()->At(0));
    auto* stroke = ObjectCast<MpObject>(shape->GetAttr(PropKey(Key::kStroke)));
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->GetIntProp(MNameIntern("miterlimit"), 0), kFixedOne) << "no number reads as 1";
    // The text that could not be read is replaced by the value used for it, as in the case of a
    // limit that is too large.
    EXPECT_EQ(plat::dlgItemText(dialog, ae::kMiter), "1.0000");
}

TEST_F(ArrowheadEditor, TypedCharactersDoNothingInTheEditorsView) {
    // "q" chooses the rotate tool in a document view...
    auto* mainWindow = ObjectCast<IWWindow>(doc->GetWindowList()->At(0));
    auto* mainView = ObjectCast<GrafView>(GetWindowDocumentView(mainWindow));
    ASSERT_NE(mainView, nullptr);
    // The counter-check: 'q' has to work in the main view first, or the editor ignoring it would
    // prove nothing.
    mainView->TextCommand('q');
    Idle();
    ASSERT_TRUE(GetSelectedTool() && GetSelectedTool()->IsKindOf(classid::kRotateTool));
    // The tool is set back before the editor opens, because the editor returns to whatever tool it
    // finds at that moment.
    SetSelectedTool(toolBefore);
    // ... and nothing in the editor's.
    ASSERT_NO_FATAL_FAILURE(Open());
    Object* tool = GetSelectedTool();
    view->TextCommand('q');
    Idle();
    EXPECT_EQ(GetSelectedTool(), tool);
    // Backspace still reaches the view: it clears the selected point the
    // pen left (a clear takes selected points first).
    ASSERT_NE(DrawTriangle(), nullptr);
    Send(ae::kSelectTool);
    const int32_t position = editing->GetCommandStack()->GetPosition();
    // 8 is the backspace character. It goes through the same TextCommand as 'q', so the editor's
    // view has to let some characters through and hold back others.
    view->TextCommand(8);
    Idle();
    EXPECT_EQ(editing->GetCommandStack()->GetPosition(), position + 1);
    List* selection = editing->GetSelection();
    auto* left = selection->Count() > 0 ? ObjectCast<Path>(selection->At(0)) : nullptr;
    // Depending on what the clear takes, the path is gone or has lost a point; either way a path
    // with its three points must not remain.
    EXPECT_TRUE(!left || left->GetPointCount() < 3);
}

TEST_F(ArrowheadEditor, ThePenWorksOnOneShapeOnly) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Path* triangle = DrawTriangle();
    ASSERT_NE(triangle, nullptr);
    const int32_t position = editing->GetCommandStack()->GetPosition();
    const double cx = D(centre.x), cy = D(centre.y);
    // Away from the selected path: nothing happens.
    Click(cx + 60, cy + 60);
    EXPECT_EQ(editing->GetCommandStack()->GetPosition(), position);
    EXPECT_EQ(editing->GetSelection()->Count(), 1);
    EXPECT_EQ(editing->GetSelection()->At(0), triangle);
    EXPECT_FALSE(ArrowEditBezierTool::PressAllowed(editing, FixedPoint{F(cx + 60), F(cy + 60)}, kFixedOne));
    // The centre is the tip of the triangle, so the pen may press on a point of the selected path,
    // for example to go on editing it.
    EXPECT_TRUE(ArrowEditBezierTool::PressAllowed(editing, FixedPoint{F(cx), F(cy)}, kFixedOne));
    // With nothing selected the pen starts a new path.
    editing->SelectAllOrNone(false);
    Idle();
    Click(cx + 60, cy + 60);
    EXPECT_GT(editing->GetCommandStack()->GetPosition(), position);
}

TEST_F(ArrowheadEditor, AMarqueeOverNothingDeselectsAll) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NE(DrawTriangle(), nullptr);
    Send(ae::kSelectTool);
    const double cx = D(centre.x), cy = D(centre.y);
    // The press falls outside the triangle, so it starts a marquee and not a move. It runs from
    // (cx + 70, cy + 70) to (cx + 90, cy + 90) and touches nothing.
    view->MouseDown(F(cx + 70), F(cy + 70), 1, 0);
    EXPECT_TRUE(window->IsTracking()) << "the window ignores board changes during the marquee";
    view->MouseMoved(F(cx + 90), F(cy + 90));
    view->MouseUp(F(cx + 90), F(cy + 90), true);
    EXPECT_FALSE(window->IsTracking());
    // The window takes notice of changes again once the button is up; the idle pass then brings OK
    // in line with the empty selection.
    Idle();
    EXPECT_EQ(editing->GetSelection()->Count(), 0);
    EXPECT_FALSE(Enabled(ae::kOk));
}

// First two rectangles, which must be refused without a step, then one, which must be taken. The
// same dialog is used for both, so the refusal must also leave the editor able to paste.
TEST_F(ArrowheadEditor, PastingAnythingButOneShapeRaises40) {
    // Two rectangles copied from the main document, the first stroked with
    // a round cap, a bevel join and a miter limit of 7.
    Path* a = apptest::AddRectPath(doc, 10, 10, 20, 20);
    OPtr<BasicLine> wide(MakeBasicLine(NewColor6(), F(3)));
    wide->SetShortProp(MNameIntern("linecap"), 0, 1);
    wide->SetShortProp(MNameIntern("linejoin"), 0, 2);
    wide->SetIntProp(MNameIntern("miterlimit"), 0, F(7));
    a->SetAttr(PropKey(Key::kStroke), wide.get());
    Path* b = apptest::AddRectPath(doc, 50, 10, 20, 20);
    apptest::SelectAndPublish(doc, {a, b});
    CopySelection(doc, GetCommandName(49), &PasteBd::Get(), nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(Open());
    const int32_t position = editing->GetCommandStack()->GetPosition();
    gReported.clear();
    // The hook catches the error in place of the usual report, so the test can read the code. It
    // stays in through the second paste to show that this one reports nothing more.
    SetErrorReportHook(&RecordError);
    Send(ae::kPaste);
    // Checked before the idle pass: the error must come from the button itself and not from a
    // later step.
    EXPECT_EQ(gReported, std::vector<int32_t>{kArrowPasteError}) << "error 40 reported at once";
    EXPECT_EQ(editing->GetCommandStack()->GetPosition(), position) << "nothing pasted";

    // One rectangle: pasted as a path with a plain stroke.
    apptest::SelectAndPublish(doc, {a});
    CopySelection(doc, GetCommandName(49), &PasteBd::Get(), nullptr, nullptr);
    Send(ae::kPaste);
    Idle();
    // The hook is taken out before the assertions that can leave the test, so it does not stay set
    // for the tests that follow.
    SetErrorReportHook(nullptr);
    EXPECT_EQ(gReported.size(), 1u) << "no further error";
    ASSERT_EQ(editing->GetCommandStack()->GetPosition(), position + 1);
    List* selection = editing->GetSelection();
    ASSERT_EQ(selection->Count(), 1);
    auto* pasted = ObjectCast<Path>(selection->At(0));
    ASSERT_NE(pasted, nullptr) << "the rectangle became a path";
    EXPECT_EQ(pasted->GetPointCount(), 4);
    // A plain black stroke that keeps the copied one's cap, join and miter
    // limit.
    auto* source = ObjectCast<MpObject>(a->GetAttr(PropKey(Key::kStroke)));
    auto* stroke = ObjectCast<BasicLine>(pasted->GetAttr(PropKey(Key::kStroke)));
    if (source) {
        ASSERT_NE(stroke, nullptr);
        // The pasted stroke must be an object of its own; a stroke shared with the rectangle would
        // let a change in the editor reach the main document.
        EXPECT_NE(stroke, source);
        for (const char* name : {"linecap", "linejoin"})
            EXPECT_EQ(stroke->GetShortProp(MNameIntern(name), 0), source->GetShortProp(MNameIntern(name), 0)) << name;
        EXPECT_EQ(stroke->GetIntProp(MNameIntern("miterlimit"), 0), source->GetIntProp(MNameIntern("miterlimit"), 0));
        EXPECT_FALSE(pasted->IsEvenOdd());
    }
    EXPECT_EQ(a->GetParent() != nullptr, true) << "the clipboard's own element is back";
}

// A paste through the view while the ordinary select tool is its tool
// hands the editor's select tool the pasted shape; another tool is kept.
TEST_F(ArrowheadEditor, AViewPasteUnderTheOrdinarySelectToolTakesTheEditorsOne) {
    Path* a = apptest::AddRectPath(doc, 10, 10, 20, 20);
    apptest::SelectAndPublish(doc, {a});
    CopySelection(doc, GetCommandName(49), &PasteBd::Get(), nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(Open());
    Object* editorSelect = GetArrowEditSelectTool(window);
    Object* ordinary = GetPointerTool();
    ASSERT_NE(ordinary, nullptr);
    ASSERT_EQ(ordinary->GetClassId(), classid::kSelectTool);
    // Both places are set, the view's own tool and the program's selected tool, because the paste
    // is expected to change both.
    view->SetTool(ordinary, false, false);
    SetSelectedTool(ordinary);
    const int32_t position = editing->GetCommandStack()->GetPosition();
    view->Paste(nullptr);
    Idle();
    EXPECT_EQ(view->GetTool(), editorSelect);
    EXPECT_EQ(GetSelectedTool(), editorSelect);
    // The exchange of the tool must not count as a step: the position goes up by one, for the
    // pasted shape.
    EXPECT_EQ(editing->GetCommandStack()->GetPosition(), position + 1) << "the paste itself";

    // The pen stays the tool through a paste.
    Object* pen = GetArrowEditBezierTool(window);
    view->SetTool(pen, false, false);
    SetSelectedTool(pen);
    // The same clipboard is pasted again with only the tool changed, so the different outcome is
    // due to the tool.
    view->Paste(nullptr);
    Idle();
    EXPECT_EQ(view->GetTool(), pen);
    EXPECT_EQ(GetSelectedTool(), pen);
}

TEST_F(ArrowheadEditor, TheViewShowsTheShapeAndZoomsNoFurtherOutThanTheFourthEntry) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A fit of 1/64 asks for far less than the editor allows, so the lowest permitted entry comes
    // back. The steps below and above the ends of the range return the value they were given.
    EXPECT_EQ(ArrowEditView::ZoomIndexForFit(kFixedOne / 64), kArrowEditMinZoomIndex);
    EXPECT_EQ(ArrowEditView::ZoomStep(GrafView::ZoomTableValue(kArrowEditMinZoomIndex), -1),
              GrafView::ZoomTableValue(kArrowEditMinZoomIndex));
    const int32_t last = GrafView::ZoomLastIndex();
    EXPECT_EQ(ArrowEditView::ZoomStep(GrafView::ZoomTableValue(last), 1), GrafView::ZoomTableValue(last));
    // The view at 100 % on the centre: the triangle's pixels differ from
    // the empty view's.
    view->GetAideLink()->ZoomAtPoint(kFixedOne, centre);
    const plat::WindowId hwnd = window->GetWindowAide()->GetHWND();
    // Delivers a paint event straight to the editing window and copies its pixels, so the picture
    // does not depend on when the platform would have painted.
    auto paint = [&] {
        plat::Event e;
        e.window = hwnd;
        e.kind = plat::Ev::Paint;
        plat::dispatch(e);
        return fwtest::SnapshotWindow(hwnd);
    };
    const fwtest::WindowPixels empty = paint();
    ASSERT_GT(empty.width, 0);
    Path* triangle = DrawTriangle();
    ASSERT_NE(triangle, nullptr);
    // Without this, the marks of the selected points would count as changed pixels and the outline
    // could be missing unnoticed.
    editing->SelectAllOrNone(false);
    Idle();
    // The zoom and centre are set again so that both pictures show the same area, and a difference
    // can come only from the shape.
    view->GetAideLink()->ZoomAtPoint(kFixedOne, centre);
    const fwtest::WindowPixels drawn = paint();
    int32_t changed = 0;
    // Adds 1 for each differing pixel. The outline is about 148 points long, two sides of 53.9 and
    // one of 40, so at 100 % the limit of 40 leaves room for differences in drawing.
    for (size_t i = 0; i < drawn.colours.size() && i < empty.colours.size(); ++i)
        changed += drawn.colours[i] != empty.colours[i];
    EXPECT_GT(changed, 40) << "the triangle's outline is drawn";
    // A zoom out by many steps stops at the fourth entry.
    view->ZoomTo(false, FixedRect{}, centre, -20);
    EXPECT_EQ(view->GetAideLink()->GetZoom(), GrafView::ZoomTableValue(kArrowEditMinZoomIndex));
}

// The scroll view's zoom combo in the dialog: shown beside the drawing,
// Fit All and the magnifications from the editor's floor up; a choice zooms
// the editor's view (it was never made, and its choices reached nothing).
TEST_F(ArrowheadEditor, TheZoomComboFitsAndMagnifiesTheEditorsView) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const plat::WindowId combo = plat::dlgItem(dialog, kZoomComboId);
    ASSERT_NE(combo, 0u) << "the combo is made";
    EXPECT_NE(plat::windowLong(combo, plat::GWL_STYLE) & plat::WS_VISIBLE, 0) << "shown with the dialog";
    const plat::Rect drawing = plat::windowRect(window->GetWindowAide()->GetHWND());
    const plat::Rect place = plat::windowRect(combo);
    // It is enough for the combo to start at or beyond the right or the bottom edge of the
    // drawing; in either case the two do not overlap.
    EXPECT_TRUE(place.left >= drawing.right || place.top >= drawing.bottom) << "beside the drawing";
    std::vector<std::string> entries;
    const intptr_t count = plat::send(combo, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
    for (intptr_t i = 0; i < count; ++i) {
        // The length is asked first to size the buffer. The reported length leaves out the closing
        // NUL, which goes into the string's own terminator place.
        std::string text(size_t(plat::send(combo, plat::Ev::Control, plat::CB_GETLBTEXTLEN, uintptr_t(i), 0)), '\0');
        plat::send(combo, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text.data()));
        entries.push_back(text.c_str());
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"Fit All", "50%", "100%", "200%", "400%", "800%", "1600%", "3200%",
                                                 "6400%"}));
    // As in Win32, setting the selection from code sends no notification, so the change is
    // announced to the dialog by hand, as the combo would do for a user's choice.
    auto choose = [&](intptr_t index) {
        plat::send(combo, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(index), 0);
        plat::send(dialog, plat::Ev::Command, kZoomComboId, plat::makeWparam(kZoomComboId, plat::CBN_SELCHANGE),
                   intptr_t(combo));
        return view->GetAideLink()->GetZoom();
    };
    // Index 0 is Fit All and the magnifications follow: 3 is 200%, so the zoom is 2; 1 is 50%, a
    // half; 8 is 6400%, so 64. With no shape on the page, Fit All has nothing to measure and uses
    // a fixed zoom.
    const struct {
        intptr_t index;
        Fixed zoom;
    } cases[] = {{3, 2 * kFixedOne}, {1, kFixedOne / 2}, {8, 64 * kFixedOne}, {0, kArrowEditEmptyZoom}};
    for (const auto& c : cases) {
        SCOPED_TRACE(entries[size_t(c.index)]);
        EXPECT_EQ(choose(c.index), c.zoom);
    }
    // With a shape selected, Fit All fits it.
    Path* triangle = DrawTriangle();
    ASSERT_NE(triangle, nullptr);
    // The zoom is first put at 100%, so a Fit All that did nothing would still read 1 and be
    // noticed.
    choose(2);
    EXPECT_NE(choose(0), kFixedOne);
}

// The editing window shown again comes above a sibling that covers it in
// the dialog (it is no MDI child, which the document window's activation
// would have raised), and stays the active window aide.
TEST_F(ArrowheadEditor, ShowingTheEditingWindowBringsItAboveItsSiblings) {
    ASSERT_NO_FATAL_FAILURE(Open());
    IWWindowAide* aide = window->GetWindowAide();
    // This local name hides the fixture's member, which is the private document; here it is the
    // window.
    const plat::WindowId editing = aide->GetHWND();
    plat::CreateSpec spec;
    spec.cls = "Static";
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
    spec.parent = dialog;
    spec.rect = {0, 0, 400, 400};
    const plat::WindowId cover = plat::create(spec);
    ASSERT_NE(cover, 0u);
    // Puts the cover on top without moving, sizing or activating it, so the order among the
    // siblings is the one thing that changes.
    plat::setPos(cover, plat::kZTop, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
    ASSERT_EQ(plat::children(dialog).front(), cover) << "the cover lies on top";
    aide->Show();
    EXPECT_EQ(plat::children(dialog).front(), editing);
    EXPECT_EQ(GetActiveWindowAide(), aide);
    plat::destroy(cover);
}

// The way a user takes: the stroke page's end arrowhead list, "New...",
// a triangle drawn with the pen, OK: the document's arrowhead list holds the
// new arrowhead and the selected line ends in it.
TEST_F(ArrowheadEditor, TheStrokePagesNewEntryAddsTheDrawnArrowheadToTheLine) {
    Path* line = apptest::AddRectPath(doc, 100, 100, 200, 1);
    OPtr<BasicLine> stroke(MakeBasicLine(NewColor6(), F(2)));
    line->SetAttr(PropKey(Key::kStroke), stroke.get());
    aide->DoCommand(288, nullptr, false, 0);  // Window > Object
    auto* strokes = ObjectCast<LineSw>(app->FindPanel(classid::kLineSw));
    ASSERT_NE(strokes, nullptr);
    auto* switcherAide = ObjectCast<DialogAide>(strokes->PeekAide());
    ASSERT_NE(switcherAide, nullptr);
    // The stroke panel must be the sheet in front before a line is selected, since its current
    // page and the controls of that page are used below.
    switcherAide->GetSheet()->GetKUITabPanel()->SelectSheet(switcherAide->GetSheet());
    apptest::SelectAndPublish(doc, {line});
    auto* page = ObjectCast<BasLnEd>(strokes->GetCurrentPage());
    ASSERT_NE(page, nullptr);
    auto* pageAide = ObjectCast<DialogAide>(page->PeekAide());
    const plat::WindowId w = pageAide ? pageAide->GetDialogWindow() : 0;
    ASSERT_NE(w, 0u);
    auto* list = ObjectCast<MList>(doc->GetValue("Arrowheads"));
    // A document may have no arrowhead list yet. That counts as 0, and the list is fetched again
    // after the editor has run.
    const int32_t countBefore = list ? list->Count() : 0;
    const int32_t mainBefore = MainPosition();

    // The editor runs modally: a step of its loop draws and accepts.
    bool drove = false;
    // The step has to be in place before the list entry is chosen: the choice below starts the
    // editor's own loop and does not return until the dialog has closed. Until the dialog exists,
    // the step returns false and is tried again.
    plat::testing::repeatUntil([&] {
        if (!ArrowheadEditorDialog())
            return false;
        dialog = ArrowheadEditorDialog();
        // Open is not used here, so the members that DrawTriangle and Click work with are filled
        // in from the running editor.
        editing = ArrowheadEditorDocument();
        window = ObjectCast<ArrowEditWindow>(editing->GetWindowList()->At(0));
        view = window->GetView();
        editing->GetBounds(&bounds);
        centre = FixedPoint{bounds.x0 + (bounds.x1 - bounds.x0) / 2, bounds.y0 + (bounds.y1 - bounds.y0) / 2};
        drove = DrawTriangle() != nullptr;
        // OK is posted and not sent, so the dialog ends from its own loop after this step has
        // returned, and not underneath it.
        plat::post(dialog, plat::Ev::Command, ae::kOk, plat::makeWparam(ae::kOk, 0), 0);
        // The modal loop takes care of this dialog; a zero here keeps TearDown from trying to
        // cancel or destroy it.
        dialog = 0;
        return true;
    });
    SetDlgComboSel(w, BasLnEdAide::kArrow2, 1);
    plat::send(w, plat::Ev::Command, BasLnEdAide::kArrow2, plat::makeWparam(BasLnEdAide::kArrow2, plat::CBN_SELENDOK), 0);
    ASSERT_TRUE(drove);
    EXPECT_EQ(ArrowheadEditorDialog(), 0u);
    list = ObjectCast<MList>(doc->GetValue("Arrowheads"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), countBefore + 1) << "the new arrowhead joins the document's list";
    auto* added = ObjectCast<ArrowPath>(list->At(list->Count() - 1));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetPointCount(), 3);
    EXPECT_NE(added->GetArrowFlags() & kArrowScaleFromMinimum, 0);
    auto* applied = ObjectCast<MpObject>(line->GetAttr(PropKey(Key::kStroke)));
    ASSERT_NE(applied, nullptr);
    // The stroke has to refer to the same object as the list, not to a copy of it.
    EXPECT_EQ(applied->GetObjectProp(PropName(Prop::kArrow2), 0), added) << "the selected line ends in it";
    EXPECT_GT(MainPosition(), mainBefore);
    // The editor made its private document the current one. The document, the active view and the
    // menu must all point back to the main document, or the user's next command would go to a
    // document that is gone.
    EXPECT_EQ(GetCurrentDocMan(), doc) << "the document is current again";
    auto* activeView = ObjectCast<GrafView>(app->GetValue(MNameIntern("ActiveView")));
    ASSERT_NE(activeView, nullptr);
    EXPECT_EQ(activeView->GetDocMan(), doc) << "its view is the active view again";
    Idle();
    EXPECT_TRUE(GetCurrentMenuBar()->IsItemEnabled(MenuItemPath(342), 342)) << "Edit > Undo is offered";
    // Undo takes back the stroke change in the document.
    const int32_t position = MainPosition();
    // Going back by one position shows that the stroke change can be undone in the main document,
    // although the drawing itself was done on another stack.
    UndoLastCommand(doc);
    EXPECT_EQ(MainPosition(), position - 1);
    EXPECT_EQ(GetSelectedTool(), toolBefore);
}

}  // namespace arrowhead_editor_test
