// Two floating panels on a real X server without a window manager, driven
// as a user drives them with xdotool: dragged by the caption until 8 pixels
// from the other they snap 1 pixel apart; with Ctrl held a wedge joins
// them; dragging one moves both; the roll-up button rolls both up; the
// wedge's button separates them again. The screen is read with xwd and
// ImageMagick (independent tools) for the snapped pair.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "support/ExternalTool.h"
#include "support/XvfbServer.h"

namespace {

constexpr char kTemplates[] =
    "dialog 200 \"Layers\" rect 0 0 100 120 style WS_POPUP|WS_CAPTION|WS_SYSMENU|WS_MINIMIZEBOX class \"KUIPanel\"\n"
    "end\n"
    "dialog 201 \"Colour Mixer\" rect 0 0 100 120 style WS_POPUP|WS_CAPTION|WS_SYSMENU|WS_MINIMIZEBOX class "
    "\"KUIPanel\"\nend\n"
    "dialog 210 \"Panels\" rect 0 0 120 100 style WS_POPUP|WS_CAPTION|WS_SYSMENU|WS_MINIMIZEBOX class \"KUIPanel\"\n"
    "end\n"
    "dialog 300 \"Layers\" rect 0 0 110 70 style WS_CHILD\n"
    "  control 100 STATIC \"Layer list\" rect 4 4 80 10 style WS_CHILD|WS_VISIBLE|SS_LEFT\n"
    "end\n"
    "dialog 301 \"Styles\" rect 0 0 110 70 style WS_CHILD\n"
    "  control 100 STATIC \"Style list\" rect 4 4 80 10 style WS_CHILD|WS_VISIBLE|SS_LEFT\n"
    "end\n"
    "dialog 302 \"Colors\" rect 0 0 110 70 style WS_CHILD\n"
    "  control 100 STATIC \"Colour list\" rect 4 4 80 10 style WS_CHILD|WS_VISIBLE|SS_LEFT\n"
    "end\n";

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Runs the xdotool steps in the background (the program keeps its queue
// running meanwhile, as it would under a user's hand) and pumps plat's
// queue until they are done and the condition holds, for at most 10 s.
template <typename Condition>
bool Drive(const std::string& steps, Condition condition) {
    static int run = 0;
    const std::string marker = "xdotool-done-" + std::to_string(++run);
    std::remove(marker.c_str());
    const std::string command = "( " + steps + " ; touch " + marker + " ) >/dev/null 2>&1 &";
    if (std::system(command.c_str()) != 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool done = false;
    for (;;) {
        plat::Event e;
        while (plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true)) {
            plat::translate(e);
            plat::dispatch(e);
        }
        if (!done && Exists(marker)) {
            done = true;
            // What the last steps sent still has to arrive.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        if (done && condition())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string At(int x, int y) { return "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + "; sleep 0.15"; }

// A press at one point, a drag in steps to another, a release.
std::string DragSteps(plat::Point from, plat::Point to, bool ctrl) {
    std::string s;
    if (ctrl)
        s += "xdotool keydown ctrl; sleep 0.1; ";
    s += At(from.x, from.y) + "; xdotool mousedown 1; sleep 0.2; ";
    for (int i = 1; i <= 4; ++i)
        s += At(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4) + "; ";
    s += "xdotool mouseup 1; sleep 0.1";
    if (ctrl)
        s += "; xdotool keyup ctrl";
    return s;
}

// Keeps a picture of the screen in the folder IW_SMOKE_SHOTS names, if any.
void Shot(const std::string& name) {
    if (const char* keep = std::getenv("IW_SMOKE_SHOTS"))
        std::system(("import -window root " + std::string(keep) + "/" + name + ".png 2>/dev/null").c_str());
}

std::string Click(plat::Point at) { return At(at.x, at.y) + "; xdotool click 1; sleep 0.2"; }

class PanelsOnXServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!iw::test::ToolAvailable("xdotool") || !iw::test::ToolAvailable("Xvfb"))
            GTEST_SKIP() << "xdotool or Xvfb is not installed";
        // IW_PANELS_DISPLAY names a server to use instead (one with a window
        // manager, to try the panels under it).
        if (const char* display = std::getenv("IW_PANELS_DISPLAY")) {
            setenv("DISPLAY", display, 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        } else {
            ASSERT_TRUE(iw::test::StartXvfb("1024x768x24", server_)) << "Xvfb did not start";
        }
        ASSERT_TRUE(plat::init(0, nullptr));
        std::string error;
        ASSERT_TRUE(module_.parse(kTemplates, "panels.iwr", {}, &error)) << error;
        iw::KUIInitialize(&module_, 0, &slot_, nullptr);
    }
    void TearDown() override {
        while (iw::KUIPanel::m_PanelList.count() > 0)
            delete static_cast<iw::KUIPanel*>(iw::KUIPanel::m_PanelList.get(0));
        iw::kui::ResetState();
        plat::shutdown();
        if (server_ > 0)
            iw::test::StopXvfb(server_);
    }
    iw::KUIPanel* Open(uint32_t tmpl, plat::Point at) {
        auto* p = new iw::KUIPanel;
        EXPECT_EQ(p->Create(plat::ResId(tmpl), nullptr, 0, &module_), 1);
        p->Move(at.x, at.y);
        p->Show(1);
        return p;
    }
    static plat::Rect R(iw::KUIPanel* p) { return plat::windowRect(p->GetHandle()); }
    // A point on the caption, away from its boxes.
    static plat::Point Caption(iw::KUIPanel* p) { return {R(p).left + 30, R(p).top + 10}; }
    // The caption's roll-up (minimise) or restore (maximise) box: left of
    // the close box.
    static plat::Point RollBox(iw::KUIPanel* p) { return {R(p).right - 3 - 2 - 16 - 2 - 8, R(p).top + 3 + 2 + 7}; }

    pid_t server_ = -1;
    plat::Module module_;
    plat::WindowId slot_ = 0;
};

TEST_F(PanelsOnXServer, SnapDockMoveRollUpAndUndock) {
    iw::KUIPanel* layers = Open(200, {200, 200});
    iw::KUIPanel* mixer = Open(201, {600, 300});
    ASSERT_TRUE(Drive("sleep 0.3", [&] { return plat::isVisible(mixer->GetHandle()); }));
    const plat::Rect a = R(layers);

    // Dragged until its left edge is 8 pixels right of the other's right
    // edge, the mixer lands exactly 1 pixel right of it.
    plat::Rect m = R(mixer);
    plat::Point grab = Caption(mixer);
    plat::Point to{grab.x + (a.right + 8 - m.left), grab.y + (a.top + 3 - m.top)};
    ASSERT_TRUE(Drive(DragSteps(grab, to, false), [&] { return R(mixer).left != m.left; }));
    EXPECT_EQ(R(mixer).left, a.right + 1);
    EXPECT_EQ(R(mixer).top, a.top) << "lined up with the other's top";
    EXPECT_EQ(mixer->GetWedgeDockList()->count(), 0);
    // The screen shows it (xwd's image through ImageMagick): the two frame
    // lines facing each other are alike, and the one column between them is
    // the desktop's, not a frame's.
    {
        const std::string shot = "snapped-pair.png";
        ASSERT_EQ(std::system(("import -window root " + shot + " 2>/dev/null").c_str()), 0);
        Shot("1-snapped");
        auto column = [&](int x, const std::string& name) {
            const std::string crop = "1x" + std::to_string(a.height() - 40) + "+" + std::to_string(x) + "+" +
                                     std::to_string(a.top + 30);
            return std::system(("convert " + shot + " -crop " + crop + " +repage " + name + " 2>/dev/null").c_str()) == 0;
        };
        ASSERT_TRUE(column(a.left - 20, "desktop.png"));
        ASSERT_TRUE(column(a.right - 2, "left-inside.png"));
        ASSERT_TRUE(column(a.right - 1, "left-edge.png"));
        ASSERT_TRUE(column(a.right, "gap.png"));
        ASSERT_TRUE(column(a.right + 1, "right-edge.png"));
        ASSERT_TRUE(column(a.right + 2, "right-inside.png"));
        auto differing = [](const std::string& x, const std::string& y) {
            std::string out = iw::test::RunCapture("compare -metric AE " + x + " " + y + " null: 2>&1");
            return std::atoi(out.c_str());
        };
        EXPECT_EQ(differing("gap.png", "desktop.png"), 0) << "the column between is the desktop";
        EXPECT_EQ(differing("left-edge.png", "right-edge.png"), 0) << "two like frame lines";
        EXPECT_GT(differing("left-inside.png", "gap.png"), 0) << "the panels show";
        EXPECT_GT(differing("right-inside.png", "gap.png"), 0);
        // No outline of the move is left on the screen.
        ASSERT_TRUE(column(m.left + 60, "after-move.png"));
        EXPECT_EQ(differing("after-move.png", "desktop.png"), 0);
    }

    // Again with Ctrl, from 40 pixels away: docked 8 apart, with a wedge.
    m = R(mixer);
    grab = Caption(mixer);
    ASSERT_TRUE(Drive(DragSteps(grab, {grab.x + 40, grab.y}, false), [&] { return R(mixer).left != m.left; }));
    m = R(mixer);
    grab = Caption(mixer);
    ASSERT_TRUE(Drive(DragSteps(grab, {grab.x - 34, grab.y}, true), [&] { return mixer->GetWedgeDockList()->count() == 1; }));
    EXPECT_EQ(R(mixer).left, a.right + 8);
    auto* wedge = static_cast<iw::ADockWedge*>(mixer->GetWedgeDockList()->get(0));
    ASSERT_NE(wedge, nullptr);
    EXPECT_EQ(plat::windowRect(wedge->GetHandle()), (plat::Rect{a.right, a.top, a.right + 8, a.bottom}));
    Shot("2-docked");

    // Dragging the first moves both.
    grab = Caption(layers);
    ASSERT_TRUE(Drive(DragSteps(grab, {grab.x - 60, grab.y + 50}, false), [&] { return R(layers).left == a.left - 60; }));
    EXPECT_EQ(R(layers).top, a.top + 50);
    EXPECT_EQ(R(mixer).left, a.right + 8 - 60);
    EXPECT_EQ(R(mixer).top, a.top + 50);
    const plat::Rect movedA = R(layers), movedM = R(mixer);
    Shot("3-moved");

    // The roll-up button rolls both up to their captions.
    ASSERT_TRUE(Drive(Click(RollBox(layers)), [&] { return layers->IsPanelMinimized() && mixer->IsPanelMinimized(); }));
    EXPECT_EQ(plat::clientRect(layers->GetHandle()).height(), 0);
    EXPECT_EQ(plat::clientRect(mixer->GetHandle()).height(), 0);
    EXPECT_FALSE(wedge->IsVisible());
    Shot("4-rolled");
    // Its restore button brings both back.
    ASSERT_TRUE(Drive(Click(RollBox(layers)), [&] { return !layers->IsPanelMinimized() && !mixer->IsPanelMinimized(); }));
    EXPECT_EQ(R(layers), movedA);
    EXPECT_EQ(R(mixer), movedM);

    // A click on the wedge separates them; both stay.
    plat::Rect w = plat::windowRect(wedge->GetHandle());
    ASSERT_TRUE(Drive(Click({w.left + 4, (w.top + w.bottom) / 2}), [&] { return layers->GetWedgeDockList()->count() == 0; }));
    EXPECT_EQ(mixer->GetWedgeDockList()->count(), 0);
    Shot("5-separated");
    EXPECT_EQ(R(layers), movedA);
    EXPECT_EQ(R(mixer), movedM);
}

// A tabbed panel of three sheets: a click on a tab selects its sheet (the
// tabs step and the stripes follow); a tab dragged out of the panel takes
// its sheet into a new panel at the pointer (what the host's sheet
// procedure does when it is told of the drag).
TEST_F(PanelsOnXServer, TabsSelectAndATabDraggedOutMakesANewPanel) {
    auto* panel = new iw::KUITabPanel;
    ASSERT_EQ(panel->Create(plat::ResId(210u), nullptr, 0, &module_), 1);
    std::vector<iw::KUISheet*> sheets;
    iw::KUITabPanel* made = nullptr;
    auto dragOut = [&](plat::Event& e) -> intptr_t {
        if (e.kind != plat::Ev::User || e.code != iw::kKUIMsgDragTab)
            return 0;
        auto* sheet = static_cast<iw::KUISheet*>(iw::AWindow::FromWindow(e.window));
        iw::KUITabPanel* own = sheet ? sheet->GetKUITabPanel() : nullptr;
        if (!own || own->GetPanelSheetCount() < 2)
            return 0;
        plat::Point at = plat::cursorPos();
        made = own->CloneKUITabPanel();
        own->MoveKUISheet(made, sheet);
        made->Move(at.x - 24, at.y - 8);
        made->Show(1);
        return 0;
    };
    for (uint32_t t : {300u, 301u, 302u})
        sheets.push_back(panel->LoadKUISheet(plat::ResId(t), nullptr, dragOut, false));
    panel->Move(300, 200);
    panel->Show(1);
    ASSERT_TRUE(Drive("sleep 0.3", [&] { return plat::isVisible(panel->GetHandle()); }));
    Shot("6-tabs");
    auto tabCentre = [&](iw::KUISheet* s) {
        plat::Rect r = plat::windowRect(s->GetTabButtonHandle());
        return plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const int32_t firstTop = plat::windowRect(sheets[0]->GetTabButtonHandle()).top;
    ASSERT_TRUE(Drive(Click(tabCentre(sheets[2])), [&] { return panel->GetCurrentSheet() == sheets[2]; }));
    EXPECT_EQ(plat::windowRect(sheets[0]->GetTabButtonHandle()).top, plat::windowRect(sheets[2]->GetTabButtonHandle()).top - 6);
    EXPECT_EQ(plat::windowRect(sheets[0]->GetTabButtonHandle()).top, firstTop) << "the first tab stays";
    EXPECT_EQ(plat::windowRect(sheets[2]->GetTabButtonHandle()).top, firstTop + 6) << "the sheet area went down";
    EXPECT_TRUE(plat::isVisible(sheets[2]->GetHandle()));
    EXPECT_FALSE(plat::isVisible(sheets[0]->GetHandle()));
    Shot("7-third-tab");

    // The second tab dragged down and away: a new panel holds its sheet.
    plat::Point from = tabCentre(sheets[1]);
    // First a few pixels within the tab (the drag starts there), then away.
    std::string steps = At(from.x, from.y) + "; xdotool mousedown 1; sleep 0.2; " + At(from.x + 5, from.y) + "; ";
    for (int i = 1; i <= 4; ++i)
        steps += At(from.x + 5 + 65 * i, from.y + 55 * i) + "; ";
    steps += "xdotool mouseup 1; sleep 0.1";
    ASSERT_TRUE(Drive(steps, [&] { return made != nullptr; }));
    ASSERT_TRUE(Drive("sleep 0.3", [&] { return made && plat::isVisible(made->GetHandle()); }));
    EXPECT_EQ(made->GetPanelSheetCount(), 1);
    EXPECT_EQ(made->GetCurrentSheet(), sheets[1]);
    EXPECT_EQ(sheets[1]->GetTabText(), "Styles");
    EXPECT_EQ(panel->GetPanelSheetCount(), 2);
    // Its caption came under the pointer where the drag began.
    EXPECT_LE(std::abs(plat::windowRect(made->GetHandle()).left - (from.x + 5 - 24)), 3);
    EXPECT_TRUE(plat::isVisible(sheets[1]->GetHandle()));
    Shot("8-dragged-out");
}

}  // namespace
