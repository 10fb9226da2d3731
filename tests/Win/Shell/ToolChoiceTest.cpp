// The tracking flag word the tools read (from the raw key word of the
// application) and the application's choice of the active tool from it, in
// the running application on Qt's offscreen platform.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Block.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Core/Object/ClassIds.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Shell/AppServices.h"
#include "Win/Shell/IwApp.h"
#include "platform/constants.h"
#include "platform/sys.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tools/Tool.h"
#include "tools/ToolInstances.h"
#include "platform/app.h"
#include "platform/qt/testing.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

// The raw keys a row holds down.
struct Held {
    bool shift, alt, ctrl, space, right;
};

// The flag word from the table of conditions on the raw key word, written
// out row by row as data: each condition with the bits it adds.
int32_t ExpectedWord(const Held& k, bool textEditing, bool rightIsZoom) {
    struct Row {
        bool applies;
        int32_t bits;
    } rows[] = {
        {k.shift, 0x08000209},
        {k.alt, 0x2378E594},
        {k.ctrl, 0x04001800},
        {k.ctrl && k.shift, 0x00800020},
        {k.ctrl && k.right, 0x00000002},
        {k.space && !k.ctrl && !textEditing, 0x10000000},
        {k.ctrl && k.space, 0x00010000},
        {k.ctrl && !k.space && !(k.shift && textEditing), 0x00000040},
        {k.alt && !k.right, 0x00020000},
        {k.right && !k.alt && rightIsZoom, 0x40010000},
        {k.right && !k.alt && !rightIsZoom, 0x00000040},
        {k.alt && k.right, 0x00040000},
    };
    int32_t word = 0;
    for (const Row& row : rows)
        if (row.applies)
            word |= row.bits;
    return word;
}

class ToolChoice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        dir = apptest::MakeScratchSettings("iw-toolchoice");
        started = apptest::StartFreshApplication();
        app = started.app;
    }
    void TearDown() override {
        Release();
        SetTextEditingActive(false);
        apptest::CloseApplication(started);
        apptest::RemoveScratchSettings(dir);
    }
    static void Hold(const Held& k) {
        plat::testing::setAsyncKey(plat::VK_SHIFT, k.shift);
        plat::testing::setAsyncKey(plat::VK_MENU, k.alt);
        plat::testing::setAsyncKey(plat::VK_CONTROL, k.ctrl);
        plat::testing::setAsyncKey(plat::VK_SPACE, k.space);
        plat::testing::setAsyncKey(plat::VK_RBUTTON, k.right);
    }
    static void Release() { Hold(Held{false, false, false, false, false}); }
    Object* Active() const { return app->GetValue(AppKey("ActiveTool")); }

    fs::path dir;
    apptest::StartedApp started;
    IwApp* app = nullptr;
};

// Every combination of Shift, Alt, Ctrl, Space and the right button, with
// and without in-place text editing and with both right-button settings.
TEST_F(ToolChoice, TheFlagWordFollowsEveryRowOfTheKeyTable) {
    for (const bool rightIsZoom : {false, true}) {
        SetPrefByName("WindowsRBIsMag", rightIsZoom ? "Yes" : "No");
        for (const bool editing : {false, true}) {
            SetTextEditingActive(editing);
            for (int mask = 0; mask < 32; ++mask) {
                const Held k{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0, (mask & 16) != 0};
                Hold(k);
                SCOPED_TRACE("keys " + std::to_string(mask) + (editing ? " editing" : "") +
                             (rightIsZoom ? " right-zoom" : ""));
                EXPECT_EQ(GetTrackModifiers(), ExpectedWord(k, editing, rightIsZoom));
            }
        }
    }
    Release();
    SetTextEditingActive(false);
    SetPrefByName("WindowsRBIsMag", "No");
    // The rows the users rely on, spelled out.
    Hold(Held{true, false, false, false, false});
    EXPECT_EQ(GetTrackModifiers(), 0x08000209);
    Hold(Held{false, false, false, true, false});
    EXPECT_EQ(GetTrackModifiers(), 0x10000000) << "Space: the hand";
    SetTextEditingActive(true);
    EXPECT_EQ(GetTrackModifiers(), 0) << "Space types while text is edited in place";
    SetTextEditingActive(false);
    Hold(Held{false, false, false, false, true});
    EXPECT_EQ(GetTrackModifiers(), 0x00000040) << "the right button lends the pointer";
    SetPrefByName("WindowsRBIsMag", "Yes");
    EXPECT_EQ(GetTrackModifiers(), 0x40010000) << "or, so set, the zoom";
    SetPrefByName("WindowsRBIsMag", "No");
}

TEST_F(ToolChoice, TheModifierKeysChooseTheTemporaryTool) {
    Object* rect = GetToolForCommand(623);
    ASSERT_NE(rect, nullptr);
    app->SetValue(AppKey("SelectedTool"), rect);
    ASSERT_EQ(Active(), rect);
    const struct {
        const char* what;
        Held keys;
        Object* expected;
    } rows[] = {
        {"none", {false, false, false, false, false}, rect},
        {"Ctrl: the pointer", {false, false, true, false, false}, SharedPointerTool()},
        {"Ctrl+Alt: the subselect tool", {false, true, true, false, false}, GetSubSelectTool()},
        {"right button: the pointer", {false, false, false, false, true}, SharedPointerTool()},
        {"Ctrl+Space: the zoom tool", {false, false, true, true, false}, GetMagnifyTool()},
        {"Space: the hand tool", {false, false, false, true, false}, GetHandTool()},
        {"Alt over a shape tool: the shape tool", {false, true, false, false, false}, rect},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Hold(row.keys);
        app->RefreshToolCursor();
        EXPECT_EQ(Active(), row.expected);
        EXPECT_EQ(app->GetCurrentTool(), rect) << "the chosen tool stays current";
        Release();
        app->RefreshToolCursor();
    }
    EXPECT_EQ(GetSubSelectTool()->GetClassId(), classid::kSubSelectTool);
    EXPECT_EQ(GetMagnifyTool()->GetClassId(), classid::kMagnifyTool);
    EXPECT_EQ(GetHandTool()->GetClassId(), classid::kHandTool);
    // Alt over the pointer: the subselect tool.
    app->SetValue(AppKey("SelectedTool"), SharedPointerTool());
    Hold(Held{false, true, false, false, false});
    app->RefreshToolCursor();
    EXPECT_EQ(Active(), GetSubSelectTool());
    Release();
}

// Ctrl is the page tool's key for moving pages without their artwork: held
// before the press, it must not lend the pointer, or the drag becomes a
// marquee and moves nothing.
TEST_F(ToolChoice, ThePageToolKeepsCtrlForItself) {
    Object* page = GetToolOfClass(classid::kPageTool);
    ASSERT_NE(page, nullptr);
    app->SetValue(AppKey("SelectedTool"), page);
    const struct {
        const char* what;
        Held keys;
        Object* expected;
    } rows[] = {
        {"Ctrl: still the page tool", {false, false, true, false, false}, page},
        {"Ctrl+Alt: still the page tool", {false, true, true, false, false}, page},
        {"right button: the pointer", {false, false, false, false, true}, SharedPointerTool()},
        {"Ctrl+Space: the zoom tool", {false, false, true, true, false}, GetMagnifyTool()},
        {"Space: the hand tool", {false, false, false, true, false}, GetHandTool()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Hold(row.keys);
        app->RefreshToolCursor();
        EXPECT_EQ(Active(), row.expected);
        Release();
        app->RefreshToolCursor();
        EXPECT_EQ(Active(), page);
    }
    app->SetValue(AppKey("SelectedTool"), SharedPointerTool());
}

TEST_F(ToolChoice, ANullNextToolRestoresTheSelectedToolWhenCurrentAndActiveAgree) {
    Object* rect = GetToolForCommand(623);
    Object* oval = GetToolForCommand(625);
    app->SetValue(AppKey("SelectedTool"), oval);
    app->SetValue(AppKey("CurrentTool"), rect);
    app->SetValue(AppKey("ActiveTool"), rect);
    ChooseAppActiveTool(nullptr);
    EXPECT_EQ(app->GetCurrentTool(), oval);
    EXPECT_EQ(Active(), oval);
    // They differ (a temporary tool was active): the current tool stays.
    app->SetValue(AppKey("CurrentTool"), rect);
    app->SetValue(AppKey("ActiveTool"), GetHandTool());
    ChooseAppActiveTool(nullptr);
    EXPECT_EQ(app->GetCurrentTool(), rect);
    EXPECT_EQ(Active(), rect);
    // A next tool becomes current.
    ChooseAppActiveTool(oval);
    EXPECT_EQ(app->GetCurrentTool(), oval);
}

// A tool that counts the ModifiersChanged the application sends it.
class CountingTool : public Tool {
public:
    void ModifiersChanged() override { ++changes; }
    int changes = 0;
};

TEST_F(ToolChoice, TheChosenToolHearsThatTheModifiersChanged) {
    OPtr<CountingTool> tool(new CountingTool);
    tool->Init(classid::kTool);
    app->SetValue(AppKey("SelectedTool"), tool.get());
    const int before = tool->changes;
    app->RefreshToolCursor();
    EXPECT_EQ(tool->changes, before + 1);
    app->SetValue(AppKey("SelectedTool"), SharedPointerTool());
}

TEST_F(ToolChoice, ToolShortcutKeysSelectTheirTool) {
    const struct {
        char key;
        int32_t classId;
    } rows[] = {{'r', classid::kRectTool}, {'e', 0}, {'o', classid::kOvalTool}, {'v', classid::kSelectTool},
                {'h', classid::kHandTool}, {'z', classid::kMagnifyTool}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        Object* before = app->GetValue(AppKey("SelectedTool"));
        app->HandleToolKey(row.key);
        Object* selected = app->GetValue(AppKey("SelectedTool"));
        if (row.classId == 0) {
            EXPECT_EQ(selected, before) << "a key without a tool changes nothing";
            continue;
        }
        ASSERT_NE(selected, nullptr);
        EXPECT_TRUE(selected->IsKindOf(row.classId));
        EXPECT_EQ(Active(), selected);
    }
}

// The view's own keys, in a new document window: the arrows nudge the
// selection by "CursorKeyDistance" (1 point), with Shift by
// "ShiftCursorKeyDistance" (10 points); Tab while the print-area tool is
// active returns to the pointer and deselects everything.
TEST_F(ToolChoice, ArrowKeysNudgeTheSelectionAndTabLeavesThePrintAreaTool) {
    started.aide->NewDocument();
    auto* docs = dynamic_cast<MList*>(app->GetValue(AppKey("DocList")));
    ASSERT_TRUE(docs && docs->Count() == 1);
    auto* board = dynamic_cast<BlackBoard*>(docs->At(0));
    DocMan* doc = board ? dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan"))) : nullptr;
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<GrafView*>(doc->GetActiveGrafView());
    ASSERT_NE(view, nullptr);
    const Fixed one = 65536;
    OPtr<Path> box(NewRectPath(FixedRect{100 * one, 100 * one, 200 * one, 150 * one}));
    doc->InsertElement(box.get(), doc->GetDefaultLayer(), kAppendIndex);
    doc->SelectAllOrNone(true);
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    auto left = [&] {
        FixedRect r{};
        doc->GetSelection()->GetBounds(false, &r);
        return r.x0;
    };
    auto bottom = [&] {
        FixedRect r{};
        doc->GetSelection()->GetBounds(false, &r);
        return r.y0;
    };
    const Fixed x0 = left(), y0 = bottom();
    const struct {
        int32_t key;
        bool shift;
        double dx, dy;
    } rows[] = {{kTextRight, false, 1, 0}, {kTextLeft, false, -1, 0}, {kTextUp, false, 0, 1},
                {kTextDown, false, 0, -1}, {kTextRight, true, 10, 0}, {kTextUp, true, 0, 10}};
    double x = 0, y = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        SCOPED_TRACE(row.shift);
        plat::testing::setAsyncKey(plat::VK_SHIFT, row.shift);
        view->Key(row.key);
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
        x += row.dx;
        y += row.dy;
        EXPECT_EQ(left() - x0, static_cast<Fixed>(x * one));
        EXPECT_EQ(bottom() - y0, static_cast<Fixed>(y * one));
    }
    // Tab with the print-area tool active.
    Object* printArea = GetToolForCommand(801);
    ASSERT_NE(printArea, nullptr);
    app->SetValue(AppKey("SelectedTool"), printArea);
    ASSERT_TRUE(doc->PrintAreaToolActive());
    view->Key(kTextTab);
    EXPECT_EQ(app->GetValue(AppKey("SelectedTool")), SharedPointerTool());
    EXPECT_EQ(doc->GetSelection()->Count(), 0) << "everything deselected";
    // A letter is a tool shortcut.
    view->Key('r');
    Object* selected = app->GetValue(AppKey("SelectedTool"));
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->IsKindOf(classid::kRectTool));
    apptest::CloseAllDocuments(app);
}

// Ctrl+N with a tool chosen: Ctrl is pressed while no document window
// listens, the new document's window comes up with Ctrl still held (the
// pointer lent), and the release must give the chosen tool back.
TEST_F(ToolChoice, AToolLentWhileTheFirstDocumentOpensIsGivenBackAtTheRelease) {
    Object* rect = GetToolForCommand(623);
    ASSERT_NE(rect, nullptr);
    app->SetValue(AppKey("SelectedTool"), rect);
    Hold(Held{false, false, true, false, false});
    NotifyModifiersChanged();
    started.aide->NewDocument();
    app->RefreshToolCursor();
    EXPECT_EQ(Active(), SharedPointerTool()) << "Ctrl still held: the pointer is lent";
    Release();
    NotifyModifiersChanged();
    EXPECT_EQ(Active(), rect) << "released: the chosen tool is back";
    EXPECT_EQ(app->GetCurrentTool(), rect);
    apptest::CloseAllDocuments(app);
}

}  // namespace
}  // namespace iw
