// The sample plug-ins in the started application: the button's command runs
// from its toolbar button, the key monitor registered at the start hears the
// key it asked about, and a restart of the component system (as the Xtras
// Manager does it) keeps the plug-in tool's and the button's keys and their
// places on their toolbars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Win/Shell/DocFields.h"
#include "Win/View/GrafView.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/AppServices.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/PluginButtons.h"
#include "Win/Shell/Toolbars.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"

namespace iw::modlet_restart_test {
namespace {

namespace fs = std::filesystem;

fs::path PluginDir() {
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins";
}

// A plug-in button on its toolbar: the button, its place among the
// toolbar's controls and its rectangle in the toolbar.
struct Placed {
    plat::WindowId button = 0;
    size_t index = 0;
    plat::Rect rect{};
};

Placed FindOn(uint32_t toolbarCommand, int32_t key) {
    Placed p;
    const plat::WindowId window = ToolbarWindow(toolbarCommand);
    CToolBar* bar = window ? CToolBar::GetObjectPtr(window) : nullptr;
    EXPECT_NE(bar, nullptr) << toolbarCommand;
    if (!bar)
        return p;
    const std::vector<plat::WindowId> children = bar->Children();
    for (size_t i = 0; i < children.size(); ++i)
        if ((plat::windowLong(children[i], plat::GWL_ID) & 0xFFFF) == key) {
            p.button = children[i];
            p.index = i;
            const plat::Rect r = plat::windowRect(children[i]);
            const plat::Point at = plat::fromScreen(window, {r.left, r.top});
            p.rect = {at.x, at.y, at.x + r.width(), at.y + r.height()};
        }
    return p;
}

class ModletRestartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        dir_ = apptest::MakeScratchSettings("iw-modletrestart");
        fs::create_directories(dir_ / "xtras");
        for (const char* name : {"sample_tool.m32", "sample_button.m32"})
            fs::copy_file(PluginDir() / name, dir_ / "xtras" / name);
        marker_ = dir_ / "marker";
        ::setenv("IW_SAMPLE_MARKER", marker_.c_str(), 1);
        if (const char* key = MonitorKey())
            ::setenv("IW_SAMPLE_MONITOR_KEY", key, 1);
        else
            ::unsetenv("IW_SAMPLE_MONITOR_KEY");
        SetModletFolderForTesting((dir_ / "xtras").native());
        // The start notification comes once per process: an earlier test of
        // this process may have had it already.
        ResetModletHostForTesting();
        started_ = apptest::StartFreshApplication();
        // The frame shown makes the toolbars, the plug-in ones among them.
        plat::show(started_.frame, plat::SW_SHOW);
        plat::setPos(started_.frame, 0, {0, 0, 1400, 950}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        started_.aide->ShowDeferredFrame();
        CreateToolbars();
        for (uint32_t command : {kPluginOperationsToolbarCommand, kPluginToolsToolbarCommand})
            ShowToolbarWindow(ToolbarWindow(command), true);
    }
    void TearDown() override {
        apptest::CloseApplication(started_);
        SetModletFolderForTesting("");
        ::unsetenv("IW_SAMPLE_MARKER");
        ::unsetenv("IW_SAMPLE_MONITOR_KEY");
        apptest::RemoveScratchSettings(dir_);
    }
    std::vector<std::string> Marker() const {
        std::vector<std::string> lines;
        std::ifstream in(marker_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& l : Marker())
            if (l == line)
                return true;
        return false;
    }
    size_t Count(const std::string& line) const {
        const std::vector<std::string> lines = Marker();
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
    // The board key the sample's monitor asks for (none: its default).
    virtual const char* MonitorKey() const { return nullptr; }

    fs::path dir_, marker_;
    apptest::StartedApp started_;
};

TEST_F(ModletRestartTest, TheSampleButtonRunsAndTheMonitorHearsItsKey) {
    ASSERT_TRUE(ModletHostStarted());
    EXPECT_TRUE(Logged("monitor CurrentSelection 1")) << "registered at the start notification";
    CComponent* button = GetComponentRegistry().FindByName("Sample Operation");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->present);
    const Placed placed = FindOn(kPluginOperationsToolbarCommand, button->commandId);
    ASSERT_NE(placed.button, 0u) << "on the Xtra Operations toolbar";
    RunPluginButtonWith(placed.button, false);
    EXPECT_TRUE(Logged("invoke 0"));
    // A change of the key reaches the listener with the key's name.
    OPtr<MList> selection(NewMList());
    started_.app->SetValue(MNameIntern("CurrentSelection"), selection.get());
    EXPECT_TRUE(Logged("changed CurrentSelection"));
}

TEST_F(ModletRestartTest, ARestartKeepsTheToolsKeyAndItsPlaceOnTheToolbar) {
    CComponent* tool = GetComponentRegistry().FindByName("Sample Box Tool");
    CComponent* button = GetComponentRegistry().FindByName("Sample Operation");
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(button, nullptr);
    const int32_t toolKey = tool->commandId, buttonKey = button->commandId;
    const Placed toolBefore = FindOn(kPluginToolsToolbarCommand, toolKey);
    const Placed buttonBefore = FindOn(kPluginOperationsToolbarCommand, buttonKey);
    ASSERT_NE(toolBefore.button, 0u);
    ASSERT_NE(buttonBefore.button, 0u);
    RestartModletHost();
    ASSERT_TRUE(ModletHostStarted());
    tool = GetComponentRegistry().FindByName("Sample Box Tool");
    button = GetComponentRegistry().FindByName("Sample Operation");
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(tool->present);
    EXPECT_EQ(tool->commandId, toolKey);
    EXPECT_EQ(button->commandId, buttonKey);
    const Placed toolAfter = FindOn(kPluginToolsToolbarCommand, toolKey);
    const Placed buttonAfter = FindOn(kPluginOperationsToolbarCommand, buttonKey);
    ASSERT_NE(toolAfter.button, 0u);
    EXPECT_EQ(toolAfter.index, toolBefore.index);
    EXPECT_EQ(toolAfter.rect, toolBefore.rect);
    ASSERT_NE(buttonAfter.button, 0u);
    EXPECT_EQ(buttonAfter.index, buttonBefore.index);
    EXPECT_EQ(buttonAfter.rect, buttonBefore.rect);
}

// The sample's monitor set to the document's zoom key: every way the user
// changes the view's zoom (a zoom menu entry, Fit Page, the zoom tool, a
// magnification typed in the zoom field) makes it write the key's name to
// its log once; a zoom that leaves the factor as it was tells nobody.
class ModletZoomMonitorTest : public ModletRestartTest {
protected:
    const char* MonitorKey() const override { return "LastDocViewScale"; }
};

TEST_F(ModletZoomMonitorTest, ChangingTheZoomTellsTheMonitor) {
    ASSERT_TRUE(ModletHostStarted());
    EXPECT_TRUE(Logged("monitor LastDocViewScale 1")) << "declared before any document is open";
    const uint32_t kFileNew = 293, kFitPage = 275, kZoomEntry = 433;
    plat::send(started_.frame, plat::Ev::Command, kFileNew, kFileNew, 0);
    auto* view = ObjectCast<GrafView>(started_.app->GetValue(MNameIntern("ActiveView")));
    ASSERT_NE(view, nullptr);
    DocMan* doc = view->GetDocMan();
    ASSERT_NE(doc, nullptr);
    auto* window = dynamic_cast<IWWindow*>(doc->GetWindowList()->At(0));
    ASSERT_NE(window, nullptr);
    const plat::WindowId hwnd = window->GetWindowAide()->GetHWND();
    plat::setPos(hwnd, 0, {0, 0, 600, 450}, plat::SWP_NOZORDER);
    const std::string line = "changed LastDocViewScale";
    // The document's value is the view's zoom as text.
    const auto announced = [&] {
        auto* text = ObjectCast<MString>(doc->GetValue("LastDocViewScale"));
        return text ? MStringToDouble(text) : -1.0;
    };
    const auto zoom = [&] { return FixedToDouble(view->GetZoom()); };

    plat::CreateSpec spec;
    spec.cls = "EDIT";
    spec.style = plat::WS_POPUP;
    spec.rect = {0, 0, 80, 20};
    const plat::WindowId edit = plat::create(spec);
    ASSERT_NE(edit, 0u);
    const plat::Point middle{300, 225};
    const struct {
        const char* what;
        std::function<void()> act;
    } ways[] = {
        {"a zoom menu entry", [&] { plat::send(started_.frame, plat::Ev::Command, kZoomEntry, kZoomEntry, 0); }},
        {"the zoom tool's click",
         [&] {
             started_.app->SetValue(MNameIntern("SelectedTool"), GetMagnifyTool());
             started_.app->RefreshToolCursor();
             for (plat::Ev kind : {plat::Ev::ButtonDown, plat::Ev::ButtonUp})
                 plat::send(hwnd, kind, plat::VK_LBUTTON, kind == plat::Ev::ButtonDown ? plat::MK_LBUTTON : 0,
                            plat::makeLparam(middle.x, middle.y));
         }},
        {"a typed magnification",
         [&] {
             plat::setText(edit, "137%");
             EXPECT_EQ(ApplyTypedMagnification(edit, "100%"), 1);
         }},
        {"Fit Page", [&] { plat::send(started_.frame, plat::Ev::Command, kFitPage, kFitPage, 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const size_t before = Count(line);
        const double from = zoom();
        way.act();
        ASSERT_NE(zoom(), from) << "the zoom changed";
        EXPECT_EQ(Count(line), before + 1);
        EXPECT_NEAR(announced(), zoom(), 1e-4);
    }
    {
        SCOPED_TRACE("the same zoom again");
        const size_t before = Count(line);
        plat::send(started_.frame, plat::Ev::Command, kFitPage, kFitPage, 0);
        EXPECT_EQ(Count(line), before);
    }
    plat::destroy(edit);
}

}  // namespace
}  // namespace iw::modlet_restart_test
