// The tool base: what a press, a motion and a hover record, the cursors and
// "DoSmartCursors", handing a track over, the tool classes and their
// command ids, and the shared tools of the classes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MName.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"
#include "tools/Tool.h"
#include "tools/ToolInstances.h"

namespace iw {
namespace {
namespace tool_protocol_test {

// Converts to fixed point with 65536 steps per unit, so F(0.25) is 16384. The cast cuts toward
// zero; the half added with the number's own sign turns that into rounding to the nearest step for
// negative values too.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }



// Counts how often "ActiveTool" is set on the application board.
class ActiveToolCounter : public VeltoManager {
public:
    // Counts the notices whatever their value, so publishing the same tool again is counted as
    // well.
    void Notify(Object*, Object*) override { ++sets; }
    int sets = 0;
};

class ToolProtocol : public ::testing::Test {
protected:
    // The runtime is reset first, so neither shared tools nor preferences of an earlier test
    // remain. The board is installed before the tool and the counter are set up on it.
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        PortInit();
        app = NewBlackBoard();
        app->Declare(MNameIntern("ActiveTool"), nullptr);
        SetAppBoard(app.get());
        tool = OPtr<Tool>(NewObject<Tool>());
        tool->Init(classid::kTool);
        counter = OPtr<ActiveToolCounter>(new ActiveToolCounter);
        counter->InitWithBoard(classid::kVeltoManager, app.get());
        // Subscribed after the tool is initialised, so each test starts from a count of 0.
        counter->Subscribe(MNameIntern("ActiveTool"), selector::kNotify, false);
        a = OPtr<MCursor>(NewObject<MCursor>());
        b = OPtr<MCursor>(NewObject<MCursor>());
        c = OPtr<MCursor>(NewObject<MCursor>());
    }
    void TearDown() override {
        // The board holds the tool it publishes, the tool its board.
        app->Declare(MNameIntern("ActiveTool"), nullptr);
        // The counter leaves the board while the board still exists.
        counter->Unsubscribe(nullptr);
        counter.reset();
        tool.reset();
        a.reset();
        b.reset();
        c.reset();
        // Cleared before the board is released, so that no later step of the shutdown finds a dead
        // board.
        SetAppBoard(nullptr);
        app.reset();
        PortShutdown();
        Runtime::Get().Reset();
    }
    OPtr<BlackBoard> app;
    OPtr<Tool> tool;
    OPtr<ActiveToolCounter> counter;
    OPtr<MCursor> a, b, c;
};

// Follows one tool through press, motion, end and hover, and checks after each step which of the
// three points moved.
TEST_F(ToolProtocol, APressRecordsThePointThePreferencesAndTheView) {
    DocMan doc;
    MemoryViewAide aide(200, 150);
    // At a scale of 4 one pixel covers a quarter of a unit, which is the 0.25 expected as pixel
    // size below.
    aide.SetOrigin(FixedPoint{0, 0}, F(4));
    OPtr<GrafView> view(NewObject<GrafView>());
    view->InitWithBoard(classid::kGrafView, doc.GetDocBoard());
    view->SetAideLink(&aide);
    // The first row must stay first: it reads the distances before any row has set them, and the
    // preferences keep their values from row to row. A leading blank is accepted and 0 is a valid
    // distance, but text and 99999, which does not fit 16 bits, fall back to 3.
    const struct {
        const char* snap;
        const char* pick;
        int16_t snapOut, pickOut;
    } rows[] = {{nullptr, nullptr, 3, 3}, {"5", "7", 5, 7}, {" 12", "0", 12, 0}, {"x", "99999", 3, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.snap ? row.snap : "unset");
        if (row.snap) {
            SetPrefByName("SnapDistance", row.snap);
            SetPrefByName("PickDistance", row.pick);
        }
        EXPECT_EQ(tool->TrackBegin(F(10), F(-20), &doc, 1, view.get()), tool.get()) << "the base tracks itself";
        EXPECT_EQ(tool->GetTrackState(), Tool::kBegun);
        // A press has no earlier motion, so all three points start at the same place and a first
        // difference between them is not garbage.
        for (FixedPoint p : {tool->GetStartPoint(), tool->GetPreviousPoint(), tool->GetCurrentPoint()}) {
            EXPECT_EQ(p.x, F(10));
            EXPECT_EQ(p.y, F(-20));
        }
        EXPECT_EQ(tool->GetPixelSize(), F(0.25));
        EXPECT_EQ(tool->GetSnapDistance(), row.snapOut);
        EXPECT_EQ(tool->GetPickDistance(), row.pickOut);
        // The tolerance is the pick distance in pixels turned into document units: 7 pixels at
        // 0.25 make 1.75 units, and a distance of 0 gives no tolerance.
        EXPECT_EQ(tool->PickTolerance(), F(0.25) * row.pickOut);
        EXPECT_EQ(tool->GetViewDrawFlags(), view->GetDrawFlags());
    }
    tool->TrackMove(F(30), F(40), &doc);
    EXPECT_EQ(tool->GetTrackState(), Tool::kMoving);
    // A motion moves the old current point, 10, into the previous point before it takes the new
    // 30; the start point stays where the press was.
    EXPECT_EQ(tool->GetPreviousPoint().x, F(10));
    EXPECT_EQ(tool->GetCurrentPoint().x, F(30));
    EXPECT_EQ(tool->GetStartPoint().x, F(10));
    tool->TrackEnd(&doc, view.get());
    EXPECT_EQ(tool->GetTrackState(), Tool::kEnded);
    tool->Hover(F(5), F(6), &doc, view.get(), nullptr);
    EXPECT_EQ(tool->GetTrackState(), Tool::kHovering);
    // A hover also sets the start point, so the place of the last press is gone once the pointer
    // hovers.
    EXPECT_EQ(tool->GetStartPoint().x, F(5));
    EXPECT_EQ(tool->GetCurrentPoint().y, F(6));
    view->Detach();
}

TEST_F(ToolProtocol, CopyStateHandsTheWholeTrackOver) {
    DocMan doc;
    // A track may begin without a view; the preferences are still read.
    tool->TrackBegin(F(1), F(2), &doc, 1, nullptr);
    tool->TrackMove(F(3), F(4), &doc);
    OPtr<Tool> other(NewObject<Tool>());
    // The receiving tool has seen no press. After one press at (1, 2) and one motion to (3, 4),
    // start and previous are both (1, 2), and these must arrive together with the state, or the
    // tool taking over would begin a new track in mid-drag.
    other->CopyState(tool.get());
    EXPECT_EQ(other->GetStartPoint().x, F(1));
    EXPECT_EQ(other->GetPreviousPoint().y, F(2));
    EXPECT_EQ(other->GetCurrentPoint().x, F(3));
    EXPECT_EQ(other->GetTrackState(), Tool::kMoving);
    EXPECT_EQ(other->GetSnapDistance(), tool->GetSnapDistance());
    EXPECT_EQ(other->GetPixelSize(), tool->GetPixelSize());
}

TEST_F(ToolProtocol, TheCursorIsTheTrackThenTheHoverThenTheDefaultCursor) {
    tool->SetDefaultCursor(a.get());
    EXPECT_EQ(tool->GetCursor(), a.get());
    tool->SetHoverCursor(b.get());
    EXPECT_EQ(tool->GetCursor(), b.get());
    EXPECT_TRUE(tool->SetTrackCursor(c.get()));
    EXPECT_EQ(tool->GetCursor(), c.get());
    // Three cursors have been set by now but only two notices are expected, so not every setter
    // publishes.
    EXPECT_EQ(counter->sets, 2) << "each changed cursor republishes the tool";
    EXPECT_EQ(app->Lookup(MNameIntern("ActiveTool")), tool.get());
    // True means the cursor is in place, not that it changed, so a caller cannot use the result to
    // detect a change.
    EXPECT_TRUE(tool->SetTrackCursor(c.get()));
    EXPECT_EQ(counter->sets, 2) << "the same cursor again is no change";
    tool->SetTrackCursor(nullptr);
    // Clearing the track cursor uncovers the hover cursor, which was kept underneath all the time.
    EXPECT_EQ(tool->GetCursor(), b.get());
    // The exchange hands the old cursor to the caller, who releases it.
    MCursor* old = tool->ExchangeHoverCursor(nullptr);
    EXPECT_EQ(old, b.get());
    // The caller now owns this reference; without the release the cursor would outlive the test.
    ReleaseObj(old);
    EXPECT_EQ(tool->GetCursor(), a.get());
}

TEST_F(ToolProtocol, WithoutSmartCursorsOnlyTheDefaultCursorShows) {
    // The switch is set before any cursor, because the hover and track setters look at it when
    // they are called.
    SetPrefByName("DoSmartCursors", "No");
    tool->SetDefaultCursor(a.get());
    tool->SetHoverCursor(b.get());
    EXPECT_FALSE(tool->SetTrackCursor(c.get()));
    // The refused cursors are not stored either, so they cannot turn up later.
    EXPECT_EQ(tool->GetHoverCursor(), nullptr);
    EXPECT_EQ(tool->GetTrackCursor(), nullptr);
    EXPECT_EQ(tool->GetCursor(), a.get());
    // Checked before the test itself sets "ActiveTool" below, which would raise the count.
    EXPECT_EQ(counter->sets, 0) << "\"ActiveTool\" is not republished";
    // Snapping cannot set its cursor either.
    app->Set(MNameIntern("ActiveTool"), tool.get());
    ShowSnapCursorOnActiveTool("snappoint");
    EXPECT_EQ(tool->GetHoverCursor(), nullptr);
    EXPECT_EQ(tool->GetCursor(), a.get());
}

TEST_F(ToolProtocol, ASnapCursorBecomesTheActiveToolsHoverCursorExceptForThePageTool) {
    // The function takes its tool from the board, so the test has to publish one first.
    app->Set(MNameIntern("ActiveTool"), tool.get());
    for (const char* name : {"snaphoriz", "snapvert", "snappoint", "snapobj"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ShowSnapCursorOnActiveTool(name));
    }
    // Only the snap cursors are accepted; another cursor name is refused even with a suitable tool
    // active.
    EXPECT_FALSE(ShowSnapCursorOnActiveTool("arrow"));
    OPtr<ToolStandIn> page(new ToolStandIn(classid::kPageTool, "PageTool"));
    app->Set(MNameIntern("ActiveTool"), page.get());
    EXPECT_FALSE(ShowSnapCursorOnActiveTool("snappoint"));
    EXPECT_EQ(page->GetHoverCursor(), nullptr);
}

TEST_F(ToolProtocol, TheToolClassesAndTheirCommands) {
    // The parent may be a more distant ancestor, as IsKindOf looks up the whole chain. A command
    // of 0 means that the class has none. Command ids are not unique: both arrow-editing classes
    // share theirs with the tool they derive from, 621 and 628.
    const struct {
        int32_t classId;
        const char* name;
        int32_t parent;
        int32_t command;
    } rows[] = {
        {classid::kTool, "Tool", classid::kVeltoManager, 0},
        {classid::kPointerTool, "PointerTool", classid::kTool, 0},
        {classid::kSelectTool, "SelectTool", classid::kPointerTool, 621},
        {classid::kSubSelectTool, "SubSelectTool", classid::kSelectTool, 802},
        {classid::kTextTool, "TextTool", classid::kTool, 622},
        {classid::kRectTool, "RectTool", classid::kRLTool, 623},
        {classid::kOvalTool, "OvalTool", classid::kRLTool, 625},
        {classid::kMagnifyTool, "MagnifyTool", classid::kTool, 638},
        {classid::kPageTool, "PageTool", classid::kPointerTool, 640},
        {classid::kPrintAreaTool, "PrintAreaTool", classid::kTool, 801},
        {classid::kHandTool, "HandTool", classid::kTool, 803},
        {classid::kHandleTool, "HandleTool", classid::kPointerTool, 0},
        {classid::kHorzGuideTool, "HorzGuideTool", classid::kGuideTool, 0},
        {classid::kArrowEditSelectTool, "ArrowEditSelectTool", classid::kSelectTool, 621},
        {classid::kArrowEditBezierTool, "ArrowEditBezierTool", classid::kBezierTool, 628},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const MetaClass* record = GetClassRecord(row.classId);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->name, row.name);
        EXPECT_TRUE(record->IsKindOf(row.parent));
        EXPECT_TRUE(record->IsKindOf(classid::kVeltoManager)) << "every tool is a manager";
        OPtr<ToolStandIn> standIn(new ToolStandIn(row.classId, row.name));
        EXPECT_EQ(standIn->GetToolCmdId(), row.command);
        EXPECT_TRUE(standIn->IsKindOf(classid::kTool));
    }
    EXPECT_EQ(tool->GetToolCmdId(), 0);
    // Written as a number, so that renumbering the class constant does not pass unnoticed.
    EXPECT_EQ(tool->GetClassId(), 425);
    EXPECT_EQ(tool->GetInspectorPage(), 0);
    // The base's answers.
    EXPECT_EQ(tool->FeedbackFlags(nullptr), 2);
    // A derived tool that does not override one of these answers behaves as listed here, so
    // changing one changes such tools as well.
    EXPECT_EQ(tool->AutoScrollMode(), 1);
    EXPECT_TRUE(tool->ClickSetsActivePage());
    EXPECT_FALSE(tool->DrawsFeedback());
    EXPECT_FALSE(tool->WantsPressure());
    EXPECT_FALSE(tool->WantsHoverFeedback());
    EXPECT_FALSE(tool->CanDragOut());
    EXPECT_FALSE(tool->HasContextMenu());
    EXPECT_EQ(tool->DoContextMenu(), 0);
    EXPECT_EQ(tool->NextTool(), nullptr);
    EXPECT_FALSE(tool->KeyHook('a', nullptr));
}

TEST_F(ToolProtocol, ACloneKeepsTheClassTheCursorsAndTheTrack) {
    tool->SetDefaultCursor(a.get());
    DocMan doc;
    tool->TrackBegin(F(7), F(8), &doc, 1, nullptr);
    // Clone hands over a new reference, which the holder takes at once so that a failed assertion
    // below does not leak it.
    OPtr<Object> copy(tool->Clone());
    auto* clone = ObjectCast<Tool>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, tool.get());
    EXPECT_EQ(clone->GetClassId(), classid::kTool);
    // The cursor is shared and not duplicated: tool and clone point to the same object.
    EXPECT_EQ(clone->GetDefaultCursor(), a.get());
    EXPECT_EQ(clone->GetStartPoint().x, F(7));
    // Made by class id.
    OPtr<Object> made(NewObjectByClassId(classid::kTool));
    EXPECT_NE(ObjectCast<Tool>(made.get()), nullptr);
}

// The registered tool lives in the run's state, so that the reset after
// the test releases it.
struct RegisteredToolState : RuntimeState {
    // A function-local static would live on after the test and keep a tool of a runtime that has
    // been reset.
    OPtr<ToolStandIn> tool;
};

// A plain function, because that is what the registration takes. It makes the tool on the first
// call and returns the same one afterwards; the state keeps the ownership.
Tool* TheRegisteredTool() {
    // Taken by reference, so the assignment below fills the stored slot and not a local copy.
    OPtr<ToolStandIn>& slot = Runtime::Get().State<RegisteredToolState>().tool;
    if (!slot)
        slot = new ToolStandIn(classid::kLassoTool, "LassoTool");
    return slot.get();
}

TEST_F(ToolProtocol, EachToolClassHasOneSharedToolARegisteredGetterWins) {
    Tool* hand = GetToolOfClass(classid::kHandTool);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(GetToolOfClass(classid::kHandTool), hand) << "the same every time";
    EXPECT_EQ(hand->GetClassId(), classid::kHandTool);
    // Looking up by command and by class must lead to one object, or the tool chosen from a menu
    // would not equal the one in the toolbox.
    EXPECT_EQ(GetToolForCommand(803), hand);
    // An id that exists but is no tool, like a command nobody has, gives null instead of some
    // default tool.
    EXPECT_EQ(GetToolOfClass(classid::kGrafView), nullptr) << "not a tool class";
    EXPECT_EQ(GetToolForCommand(999), nullptr);
    // A built tool registers its getter and is handed out from then on.
    ASSERT_TRUE(RegisterToolGetter(classid::kLassoTool, &TheRegisteredTool));
    EXPECT_EQ(GetToolOfClass(classid::kLassoTool), TheRegisteredTool());
    // The command lookup honours the registration too: 639 belongs to the lasso class, whose
    // getter now supplies the tool.
    EXPECT_EQ(GetToolForCommand(639), TheRegisteredTool());
    // The page tool of this folder is registered.
    EXPECT_EQ(GetToolForCommand(640)->GetClassId(), classid::kPageTool);
}

}  // namespace tool_protocol_test
}  // namespace
}  // namespace iw
