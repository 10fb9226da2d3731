// The document view's pointer and key dispatch driving tools: the order of
// the tool calls and the track keys, the tool a press uses, errors of the
// tools, device-pixel snapping, the view's own keys and the feedback
// drawing that follows the track keys. A headless view (MemoryViewAide) on a
// document whose board hangs below an application board.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Win/Framework/MApp.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/OnscreenMgr.h"
#include "support/DocumentBuilders.h"
#include "tools/GuideTools.h"
#include "tools/Tool.h"
#include "tools/ToolInstances.h"

namespace iw {
namespace {

// Converts to 16.16 and rounds to the nearest step. The cast cuts towards zero, so the half is
// added with the sign of the value: 1000.3 becomes 65555660.8, then 65555661.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// What the recording tool and the key listener saw, in order.
using Log = std::vector<std::string>;

// A tool that records every protocol call with the value of "TrackBegin"
// at that moment, and can be told to answer null, to fail, or to hand the
// drag to another tool.
class RecordingTool : public Tool {
public:
    // The log is borrowed, not owned. Tool, drawing environment and listener write into the same
    // one, which is what lets a test compare the order across them.
    RecordingTool(Log* log, std::string name) : log_(log), name_(std::move(name)) {}
    // The base call comes first so that the start point is already stored when CopyState passes it
    // to the other tool. The entry is written before Raise, so a failing press still appears in
    // the log. Failing takes precedence over handing over, and that over answering null.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override {
        Tool::TrackBegin(x, y, doc, clickInfo, view);
        log_->push_back(name_ + ".TrackBegin " + std::to_string(ClickCount(clickInfo)));
        if (failBegin)
            Raise(-7);
        if (handOver) {
            handOver->CopyState(this);
            handOver->TakeOverTrack(x, y, doc, clickInfo, view);
            return handOver;
        }
        return answerNull ? nullptr : this;
    }
    // Only records the call. The start point seen in the drag tool therefore comes from CopyState
    // and not from here.
    void TakeOverTrack(Fixed, Fixed, DocMan*, int32_t, GrafView*) override { log_->push_back(name_ + ".TakeOver"); }
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override {
        log_->push_back(name_ + ".TrackMove");
        return Tool::TrackMove(x, y, doc);
    }
    // Notes whether the view's feedback bracket was open at the moment of the call. The base runs
    // before Raise, so the tool has recorded its end even when it reports a failure.
    void TrackEnd(DocMan* doc, GrafView* view) override {
        log_->push_back(name_ + ".TrackEnd" + (view->IsFeedbackOpen() ? " (bracket)" : ""));
        Tool::TrackEnd(doc, view);
        if (failEnd)
            Raise(-9);
    }
    void TrackCleanup() override { log_->push_back(name_ + ".TrackCleanup"); }
    Object* NextTool() override {
        log_->push_back(name_ + ".NextTool");
        return next;
    }
    bool KeyHook(int32_t key, DocMan*) override {
        log_->push_back(name_ + ".KeyHook " + std::to_string(key));
        return true;
    }
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override {
        log_->push_back(name_ + ".Hover");
        Tool::Hover(x, y, doc, view, env);
    }
    // The flags come from a field, so a test can change how the view brackets the feedback between
    // two drags.
    int32_t FeedbackFlags(DrawEnvZero*) override { return flags; }
    void DrawFeedback(GrafView*, DrawEnvZero*) override { log_->push_back(name_ + ".DrawFeedback"); }

    bool answerNull = false;
    bool failBegin = false;
    bool failEnd = false;
    // Borrowed: the test that sets it must keep the other tool alive for the whole drag.
    Tool* handOver = nullptr;
    Object* next = nullptr;
    int32_t flags = kFeedbackErases;

private:
    Log* log_;
    std::string name_;
};

// A drawing environment that records its brackets (the view draws every
// tool feedback through one).
class RecordingEnv : public DrawEnvZero {
public:
    explicit RecordingEnv(Log* log) : log_(log) {}
    // The flag shows up as "inverted" in the entry, which lets a test tell the two kinds of
    // bracket apart by text alone.
    void BeginDraw(bool erase) override { log_->push_back(erase ? "env.Begin inverted" : "env.Begin"); }
    void EndDraw() override { log_->push_back("env.End"); }

private:
    Log* log_;
};

class EnvViewAide : public MemoryViewAide {
public:
    EnvViewAide(int32_t w, int32_t h, DrawEnvZero* env) : MemoryViewAide(w, h), env_(env) {}
    // Puts the recording environment in the place of the view aide's own, so the view's feedback
    // drawing ends up in the log. The pointer is borrowed, and the environment has to outlive the
    // aide.
    DrawEnvZero* GetDrawEnv() override { return env_; }

private:
    DrawEnvZero* env_;
};

// Records each track key's value as it is set.
class KeyListener : public VeltoManager {
public:
    explicit KeyListener(Log* log) : log_(log) {}
    // Notes only whether the key got a value or null, not which object. A key that is not a name
    // is logged as "?" instead of being dropped.
    void Notify(Object* key, Object* value) override {
        auto* name = ObjectCast<MName>(key);
        log_->push_back("key " + (name ? std::string(name->GetText()) : std::string("?")) + (value ? " set" : " null"));
    }

private:
    Log* log_;
};

// The seven keys through which the view announces a drag. They are declared on the application
// board and read through the view, whose document board hangs below it.
constexpr const char* kTrackKeyNames[] = {"TrackSetup",      "TrackBegin",    "TrackMovedSetup", "TrackMoved",
                                          "TrackUpdateInfo", "TrackEndSetup", "TrackEnd"};

class ViewDispatch : public ::testing::Test {
protected:
    // The order matters: the runtime is reset before anything is registered, and the application
    // board is in place before the document is made, as the document's board hangs below it. The
    // aide needs the environment, and the view needs the document's board and the aide.
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        PortInit();
        app = NewBlackBoard();
        for (const char* key : kTrackKeyNames)
            app->Declare(MNameIntern(key), nullptr);
        for (const char* key : {"ActiveTool", "CurrentTool", "SelectedTool", "ModalTextDialog", "OSMgr"})
            app->Declare(MNameIntern(key), nullptr);
        SetAppBoard(app.get());
        doc = std::make_unique<DocMan>();
        env = std::make_unique<RecordingEnv>(&log);
        aide = std::make_unique<EnvViewAide>(200, 150, env.get());
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        tool = OPtr<RecordingTool>(new RecordingTool(&log, "tool"));
        tool->Init(classid::kTool);
        view->SetTool(tool.get(), false, true);
    }
    // Takes things down from the users to the used: the listener leaves the board, the view lets
    // go of the tool, aide and environment, then these go, then the document and last the
    // application board.
    void TearDown() override {
        if (listener)
            listener->Unsubscribe(nullptr);
        listener.reset();
        view->Detach();
        view.reset();
        tool.reset();
        aide.reset();
        env.reset();
        doc.reset();
        SetAppBoard(nullptr);
        app.reset();
        PortShutdown();
        Runtime::Get().Reset();
    }
    // Called only by tests that look at key entries, so the other logs stay short. The listener
    // subscribes after the view has been set up and therefore hears a key after the view has acted
    // on it.
    void ListenToTrackKeys() {
        listener = OPtr<KeyListener>(new KeyListener(&log));
        listener->InitWithBoard(classid::kVeltoManager, doc->GetDocBoard());
        for (const char* key : kTrackKeyNames)
            listener->Subscribe(MNameIntern(key), selector::kNotify, false);
    }
    Object* TrackKey(const char* name) const { return view->GetValue(MNameIntern(name)); }
    void ExpectTrackKeysNull() const {
        for (const char* key : kTrackKeyNames)
            EXPECT_EQ(TrackKey(key), nullptr) << key;
    }
    // The entries of the log that start with the prefix.
    Log Only(const std::string& prefix) const {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. "tool.TrackEnd" also finds the "(bracket)" form of the entry.
        Log out;
        for (const std::string& entry : log)
            if (entry.rfind(prefix, 0) == 0)
                out.push_back(entry);
        return out;
    }

    OPtr<BlackBoard> app;
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<RecordingEnv> env;
    std::unique_ptr<EnvViewAide> aide;
    OPtr<GrafView> view;
    OPtr<RecordingTool> tool;
    OPtr<KeyListener> listener;
    // Declared last and so destroyed first among the members. Everything that holds a pointer to
    // it has to be released in TearDown, before the fixture itself is destroyed.
    Log log;
};

TEST_F(ViewDispatch, APressDragAndReleaseCallTheToolAndCarryItInTheTrackKeys) {
    ListenToTrackKeys();
    // The third argument carries the click count, which comes back as the 2 in the first log
    // entry. The fourth is the place of the press, with 0 for the document itself.
    view->MouseDown(F(10), F(20), 2, 0);
    EXPECT_EQ(view->GetTrackingTool(), tool.get());
    EXPECT_EQ(TrackKey("TrackSetup"), tool.get());
    EXPECT_EQ(TrackKey("TrackBegin"), tool.get());
    EXPECT_TRUE(ViewToolTracking());
    EXPECT_TRUE(ViewButtonDown());
    view->MouseMoved(F(30), F(40));
    EXPECT_EQ(TrackKey("TrackMovedSetup"), tool.get());
    EXPECT_EQ(TrackKey("TrackMoved"), tool.get());
    // Sets its key without calling the tool; the expected log has no tool entry next to
    // "TrackUpdateInfo".
    view->TrackInfo(F(30), F(40));
    EXPECT_EQ(TrackKey("TrackUpdateInfo"), tool.get());
    view->MouseUp(F(30), F(40), true);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    ExpectTrackKeysNull();
    EXPECT_FALSE(ViewToolTracking());
    EXPECT_FALSE(ViewButtonDown());
    // TrackBegin runs before the first key is set, because the keys carry the tool it answers.
    // Motion and end each have a setup key before the tool call and a second key after it, so
    // listeners can act on both sides. The keys go back to null only after TrackCleanup and
    // NextTool.
    const Log expected = {
        "tool.TrackBegin 2",   "key TrackSetup set",   "key TrackBegin set",      "key TrackMovedSetup set",
        "tool.TrackMove",      "key TrackMoved set",   "key TrackUpdateInfo set", "key TrackEndSetup set",
        "tool.TrackEnd",       "key TrackEnd set",     "tool.TrackCleanup",       "tool.NextTool",
        "key TrackSetup null", "key TrackBegin null",  "key TrackMoved null",     "key TrackUpdateInfo null",
        "key TrackMovedSetup null", "key TrackEnd null", "key TrackEndSetup null"};
    // Drawing entries are left out here, since this test is about the order of calls and keys.
    Log calls;
    for (const std::string& entry : log)
        if (entry.rfind("env.", 0) != 0 && entry.find("DrawFeedback") == std::string::npos)
            calls.push_back(entry);
    EXPECT_EQ(calls, expected);
    // The tool recorded the press, the motion and the end.
    EXPECT_EQ(tool->GetStartPoint().x, F(10));
    // Previous is still the press point after one motion and a release at the same place, so the
    // release does not push the points on by another step.
    EXPECT_EQ(tool->GetPreviousPoint().y, F(20));
    EXPECT_EQ(tool->GetCurrentPoint().y, F(40));
    EXPECT_EQ(tool->GetTrackState(), Tool::kEnded);
}

TEST_F(ViewDispatch, AReleaseWithoutCommitSkipsTrackEndButStillEndsTheTrack) {
    view->MouseDown(F(10), F(20), 1, 0);
    // The last argument decides about committing. With false the tool gets its cleanup but no
    // TrackEnd, so work done in TrackEnd does not happen.
    view->MouseUp(F(10), F(20), false);
    EXPECT_TRUE(Only("tool.TrackEnd").empty());
    EXPECT_EQ(Only("tool.TrackCleanup").size(), 1u);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    ExpectTrackKeysNull();
}

TEST_F(ViewDispatch, ATrackBeginAnsweringNullLeavesNoTrackingTool) {
    ListenToTrackKeys();
    tool->answerNull = true;
    view->MouseDown(F(10), F(20), 1, 0);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_FALSE(view->IsTracking());
    // The keys still receive null at the press.
    EXPECT_EQ(Only("key"), (Log{"key TrackSetup null", "key TrackBegin null"}));
    view->MouseMoved(F(30), F(40));
    // With no tracker the same MouseMoved takes the other path and reaches Hover instead of
    // TrackMove.
    EXPECT_TRUE(Only("tool.TrackMove").empty()) << "without a tracker a motion hovers";
    EXPECT_EQ(Only("tool.Hover").size(), 1u);
    view->MouseUp(F(30), F(40), true);
    EXPECT_TRUE(Only("tool.TrackEnd").empty());
    ExpectTrackKeysNull();
}

TEST_F(ViewDispatch, AFailingTrackBeginStartsNoDrag) {
    tool->failBegin = true;
    // The error raised inside TrackBegin does not leave MouseDown. The view ends up as if there
    // had been no press: no tracker, no open bracket, no keys.
    view->MouseDown(F(10), F(20), 1, 0);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_FALSE(view->IsFeedbackOpen()) << "the feedback bracket is closed again";
    EXPECT_FALSE(ViewToolTracking());
    ExpectTrackKeysNull();
}

TEST_F(ViewDispatch, AFailingTrackEndStillClearsTheKeysAndReleasesTheTool) {
    tool->failEnd = true;
    view->MouseDown(F(10), F(20), 1, 0);
    // Taken during the drag, while the view holds an extra reference for the tracker. The later
    // check asks only for fewer, so it does not depend on how many other holders there are.
    const int32_t held = tool->GetRefCount();
    view->MouseUp(F(10), F(20), true);
    // The entry is written before the error is raised, so one entry means TrackEnd was entered
    // once and not tried again. Cleanup and NextTool follow in spite of the error.
    EXPECT_EQ(Only("tool.TrackEnd").size(), 1u);
    EXPECT_EQ(Only("tool.TrackCleanup").size(), 1u);
    EXPECT_EQ(Only("tool.NextTool").size(), 1u);
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_LT(tool->GetRefCount(), held) << "the view no longer holds the tool";
    ExpectTrackKeysNull();
    EXPECT_FALSE(ViewToolTracking());
}

TEST_F(ViewDispatch, AToolHandingOverTheDragGivesEveryLaterCallToTheOtherTool) {
    OPtr<RecordingTool> drag(new RecordingTool(&log, "drag"));
    drag->Init(classid::kTool);
    tool->handOver = drag.get();
    view->MouseDown(F(10), F(20), 1, 0);
    EXPECT_EQ(view->GetTrackingTool(), drag.get());
    EXPECT_EQ(TrackKey("TrackBegin"), drag.get());
    EXPECT_EQ(drag->GetStartPoint().x, F(10)) << "the state came over";
    view->MouseMoved(F(50), F(60));
    // The key goes to the tool that took over, not to the one the view was given, just like motion
    // and release.
    view->Key(65);
    view->MouseUp(F(50), F(60), true);
    Log calls;
    for (const std::string& entry : Only("drag."))
        if (entry != "drag.DrawFeedback")
            calls.push_back(entry);
    EXPECT_EQ(calls, (Log{"drag.TakeOver", "drag.TrackMove", "drag.KeyHook 65", "drag.TrackEnd", "drag.TrackCleanup",
                          "drag.NextTool"}));
    // The first tool returned from TrackBegin before any feedback was drawn, so it has no drawing
    // to take back.
    EXPECT_EQ(Only("tool.DrawFeedback").size(), 0u) << "the feedback is the tracker's";
    EXPECT_TRUE(Only("tool.TrackMove").empty());
    EXPECT_TRUE(Only("tool.TrackEnd").empty());
}

TEST_F(ViewDispatch, FeedbackIsDrawnOnBeginErasedAndRedrawnOnEveryMotionAndErasedAtTheEnd) {
    view->MouseDown(F(10), F(20), 1, 0);
    view->MouseMoved(F(30), F(40));
    view->MouseUp(F(30), F(40), true);
    // An unbuffered view inverts: drawing the feedback again takes it off.
    const Log expected = {"env.Begin inverted", "tool.DrawFeedback", "env.End",             // TrackBegin
                          "env.Begin inverted", "tool.DrawFeedback", "env.End",             // TrackMovedSetup
                          "env.Begin",          "tool.DrawFeedback", "env.End",             // TrackMoved
                          "env.Begin inverted", "tool.DrawFeedback", "env.End"};            // TrackEndSetup
    // Keeps brackets and drawings only. There are four drawings in two pairs: the one from the
    // press is taken off before the motion, and the one from the motion before the end. On an
    // inverting view an odd number would leave the feedback on screen.
    Log drawing;
    for (const std::string& entry : log)
        if (entry.rfind("env.", 0) == 0 || entry == "tool.DrawFeedback")
            drawing.push_back(entry);
    EXPECT_EQ(drawing, expected);
}

TEST_F(ViewDispatch, FeedbackFlag0x20RunsTrackEndInsideTheFeedbackBracket) {
    for (const int32_t flags : {kFeedbackErases, kFeedbackErases | kFeedbackBracketEnd}) {
        SCOPED_TRACE(flags);
        // The log runs on through both passes, and Only looks at all of it, so the entries of the
        // first pass have to go.
        log.clear();
        tool->flags = flags;
        view->MouseDown(F(10), F(20), 1, 0);
        view->MouseUp(F(10), F(20), true);
        EXPECT_EQ(Only("tool.TrackEnd"),
                  (Log{(flags & kFeedbackBracketEnd) ? "tool.TrackEnd (bracket)" : "tool.TrackEnd"}));
        // The bracket is closed after the release with either set of flags, also when it stayed
        // open around TrackEnd.
        EXPECT_FALSE(view->IsFeedbackOpen());
    }
}

TEST_F(ViewDispatch, WithAModalTextDialogOnlyTheZoomToolClicksInTheDocument) {
    // Set on the application board, while the view was set up with the document's board; the view
    // finds the value through the board above.
    app->Set(MNameIntern("ModalTextDialog"), MStringFromBool(true));
    OPtr<ToolStandIn> zoom(new ToolStandIn(classid::kMagnifyTool, "MagnifyTool"));
    zoom->Init(classid::kMagnifyTool);
    const struct {
        const char* what;
        Tool* current;
        // The place of the press: 0 is the document, 1 the horizontal ruler, 2 the vertical ruler
        // and 3 the corner of the origin. With the dialog up, only the pair of place 0 and zoom
        // tool starts a drag.
        int16_t source;
        bool tracks;
    } rows[] = {
        {"document, recording tool", tool.get(), 0, false},
        {"document, zoom tool", zoom.get(), 0, true},
        {"horizontal ruler, zoom tool", zoom.get(), 1, false},
        {"vertical ruler", tool.get(), 2, false},
        {"origin corner", tool.get(), 3, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        log.clear();
        view->SetTool(row.current, false, true);
        view->MouseDown(F(10), F(20), 1, row.source);
        EXPECT_EQ(view->GetTrackingTool() != nullptr, row.tracks);
        EXPECT_TRUE(Only("tool.TrackBegin").empty());
        // Ends the drag of the row that started one, without committing. The other rows show that
        // a release with no drag running does no harm.
        view->MouseUp(F(10), F(20), false);
    }
}

TEST_F(ViewDispatch, ARulerPressStartsItsGuideToolWhateverTheCurrentTool) {
    const struct {
        int16_t source;
        int32_t classId;
    } rows[] = {{1, classid::kHorzGuideTool}, {2, classid::kVertGuideTool}, {3, classid::kOriginTool}};
    // The view's tool stays the recording one for all three rows; the place of the press alone
    // picks the guide tool.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        log.clear();
        view->MouseDown(F(10), F(20), 1, row.source);
        Object* tracker = view->GetTrackingTool();
        // Stops the test when no drag began, as the next line asks the tracker for its class.
        ASSERT_NE(tracker, nullptr);
        EXPECT_EQ(tracker->GetClassId(), row.classId);
        EXPECT_TRUE(Only("tool.").empty()) << "the current tool is not asked";
        view->MouseUp(F(10), F(20), false);
        EXPECT_EQ(view->GetTrackingTool(), nullptr);
    }
}

// The grid step is 1 / zoom. 1000.3 at zoom 4 is 4001.2 pixels, rounded to 4001, which is 1000.25.
// Halves go away from zero: -3.5 becomes -4, and 3.0 at zoom 0.5 is 1.5 pixels, rounded to 2,
// which is 4.0.
TEST_F(ViewDispatch, PointsAreSnappedToTheDevicePixelGrid) {
    const struct {
        double zoom, in, out;
    } rows[] = {
        {4.0, 1000.3, 1000.25}, {4.0, -1000.3, -1000.25}, {1.0, 12.6, 13.0}, {2.0, 0.2, 0.0},
        {2.0, 0.3, 0.5},        {1.0, -3.5, -4.0},        {8.0, 7.99, 8.0},  {0.5, 3.0, 4.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        SCOPED_TRACE(row.zoom);
        aide->SetOrigin(FixedPoint{0, 0}, F(row.zoom));
        const FixedPoint p = SnapPointToDevicePixels(view.get(), FixedPoint{F(row.in), F(row.in)});
        EXPECT_EQ(p.x, F(row.out));
        EXPECT_EQ(p.y, F(row.out));
    }
    // The tool gets the snapped point.
    aide->SetOrigin(FixedPoint{0, 0}, F(4));
    view->MouseDown(F(1000.3), F(20.1), 1, 0);
    EXPECT_EQ(tool->GetStartPoint().x, F(1000.25));
    // 20.1 * 4 is 80.4 pixels, which rounds to 80 and gives 20.0.
    EXPECT_EQ(tool->GetStartPoint().y, F(20.0));
    view->MouseUp(F(1000.3), F(20.1), false);
}

// Seeded points at seeded zooms: the snapped value is a whole number of
// device pixels and lies within half a pixel of the point.
TEST_F(ViewDispatch, SnappedPointsLieOnTheGridWithinHalfAPixel) {
    uint32_t seed = 0x5EED83u;
    auto next = [&seed] {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
        // platform.
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    const double zooms[] = {0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0};
    for (int i = 0; i < 400; ++i) {
        const double zoom = zooms[next() % 7];
        // Gives values between about -10309 and 10309. The division by 97 makes most of them fall
        // between grid lines, also at the highest zoom.
        const double v = (static_cast<double>(next() % 2000000) - 1000000.0) / 97.0;
        aide->SetOrigin(FixedPoint{0, 0}, F(zoom));
        const FixedPoint p = SnapPointToDevicePixels(view.get(), FixedPoint{F(v), 0});
        const double pixels = FixedToDouble(p.x) * zoom;
        EXPECT_NEAR(pixels, std::round(pixels), 1e-3) << v << " at " << zoom;
        // Half a pixel is 0.5 / zoom units: 2 units at zoom 0.25, but only 1/32 at zoom 16. The
        // extra 1e-4 covers the rounding of v to fixed point.
        EXPECT_LE(std::fabs(FixedToDouble(p.x) - v), 0.5 / zoom + 1e-4) << v << " at " << zoom;
    }
}

TEST_F(ViewDispatch, KeysGoToTheTrackingToolsKeyHookBetweenTheMoveKeys) {
    ListenToTrackKeys();
    view->MouseDown(F(10), F(20), 1, 0);
    // Drops the entries of the press, so the comparison below covers what the key alone caused.
    log.clear();
    // The feedback is taken off before the hook and drawn again after it, so a tool may change its
    // state in KeyHook without leaving an old drawing behind.
    view->Key(kTextLeft);
    // (The view draws before the listener that subscribed after it hears
    // the key.)
    EXPECT_EQ(log, (Log{"env.Begin inverted", "tool.DrawFeedback", "env.End", "key TrackMovedSetup set",
                        "tool.KeyHook " + std::to_string(kTextLeft), "env.Begin", "tool.DrawFeedback", "env.End",
                        "key TrackMoved set"}));
    view->MouseUp(F(10), F(20), false);
}

// A press with a shape tool while text is edited in place ends the editing;
// the text, zoom, ruler, place, plug-in and hand tools leave it running.
TEST_F(ViewDispatch, APressEndsInPlaceTextEditingUnlessTheToolWorksBesideIt) {
    const struct {
        int32_t classId;
        const char* name;
        bool keeps;
    } rows[] = {
        {classid::kRectTool, "RectTool", false},     {classid::kSelectTool, "SelectTool", false},
        {classid::kTool, "Tool", false},             {classid::kTextTool, "TextTool", true},
        {classid::kMagnifyTool, "MagnifyTool", true}, {classid::kRulerTool, "RulerTool", true},
        {classid::kPlaceTool, "PlaceTool", true},    {classid::kMutantTool, "MutantTool", true},
        {classid::kHandTool, "HandTool", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts the text editing anew for each row; without a running manager a row that expects
        // the editing to end would prove nothing.
        ASSERT_NE(EnsureTextManager(view.get()), nullptr);
        OPtr<ToolStandIn> standIn(new ToolStandIn(row.classId, row.name));
        standIn->Init(row.classId);
        view->SetTool(standIn.get(), false, true);
        view->MouseDown(F(10), F(20), 1, 0);
        EXPECT_EQ(view->GetValue(MNameIntern("OSMgr")) != nullptr, row.keeps);
        view->MouseUp(F(10), F(20), false);
        // Ends the editing in the rows whose tool left it running, so the next row does not start
        // with the old manager.
        ReleaseOnscreenMgr(view.get());
    }
}

}  // namespace
}  // namespace iw
