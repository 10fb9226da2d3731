// The program's toolbars in the frame's control bars, on Qt's offscreen
// platform: at start-up the main toolbar docks at the top with the status
// controls, the toolbox docks at the left below it, the document area is
// what the bars leave; the frame names the toolbox buttons in their
// tooltips, the chosen tool's button is drawn pressed and the status texts
// reach the docked controls.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Win/Framework/StatusText.h"
#include "Win/Shell/AppServices.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/MainToolbar.h"
#include "Win/Shell/Toolbars.h"
#include "Win/View/TrkDisp.h"
#include "Core/Resources/CommandIcons.h"
#include "panel-library/ControlBar.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tools/Tool.h"
#include "tools/ToolInstances.h"
#include "tools/ToolMgr.h"

namespace iw {
namespace {

namespace fs = std::filesystem;
using Bar = CControlBar;

class ControlBarsInFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        dir = apptest::MakeScratchSettings("iw-controlbars");
        started = apptest::StartFreshApplication();
        aide = started.aide;
        frame = started.frame;
        app = started.app;
        plat::show(frame, plat::SW_SHOW);
        plat::setPos(frame, 0, {0, 0, 1400, 950}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        aide->ShowDeferredFrame();
        aide->ShowStartupPanels();
        mgr = dynamic_cast<ToolMgr*>(app->FindPanel(kToolMgrPanel));
        toolbox = mgr ? dynamic_cast<ToolMgrAide*>(mgr->PeekAide()) : nullptr;
    }
    void TearDown() override {
        apptest::CloseAllDocuments(app);
        apptest::CloseApplication(started);
        apptest::RemoveScratchSettings(dir);
    }
    // A rectangle of a child in the frame's client coordinates.
    plat::Rect InFrame(plat::WindowId w) const {
        const plat::Rect r = plat::windowRect(w);
        const plat::Point a = plat::fromScreen(frame, {r.left, r.top});
        return {a.x, a.y, a.x + r.width(), a.y + r.height()};
    }
    // The text the frame gives a toolbar's tooltip for the control, asked
    // the way the tooltip asks: a notification to the tool's window.
    std::string TipOf(plat::WindowId control) const {
        CToolBar* bar = CToolBar::FindCtrlsToolBar(control);
        if (!bar)
            return "(no toolbar)";
        plat::TtDispInfo info;
        info.hdr = {bar->GetTooltip(), uintptr_t(control), plat::TTN_GETDISPINFO};
        plat::send(bar->GetHandle(), plat::Ev::Notify, uint32_t(info.hdr.id), info.hdr.id,
                   reinterpret_cast<intptr_t>(&info));
        return info.text ? std::string(info.text) : std::string(info.buffer);
    }
    static plat::WindowId Control(CToolBar* bar, uint32_t id) {
        for (plat::WindowId c : bar->Children())
            if (uint32_t(plat::windowLong(c, plat::GWL_ID) & 0xFFFF) == id)
                return c;
        return 0;
    }
    static plat::Color TopEdge(plat::WindowId button) {
        auto dc = plat::DC::window(button);
        const plat::Rect c = plat::clientRect(button);
        return dc->getPixel({c.width() / 2, 1});
    }

    fs::path dir;
    apptest::StartedApp started;
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    plat::WindowId frame = 0;
    ToolMgr* mgr = nullptr;
    ToolMgrAide* toolbox = nullptr;
};

TEST_F(ControlBarsInFrame, TheMainToolbarDocksAtTheTopAndTheToolboxAtTheLeft) {
    ASSERT_NE(toolbox, nullptr);
    CToolBar* main = CToolBar::GetObjectPtr(MainToolbar());
    CToolBar* tools = CToolBar::GetObjectPtr(toolbox->GetToolbar());
    ASSERT_NE(main, nullptr);
    ASSERT_NE(tools, nullptr);
    Bar* top = Bar::GetControlBar(Bar::SNAP_TOP);
    Bar* left = Bar::GetControlBar(Bar::SNAP_LEFT);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(plat::parent(top->GetHandle()), frame);
    // Each toolbar in its bar, docked along it, its floating container hidden.
    EXPECT_EQ(main->GetControlBar(), top);
    EXPECT_EQ(main->IsDocked(), 1);
    EXPECT_EQ(main->GetDockingStatus(), CToolBar::DOCKED_HORIZONTAL);
    EXPECT_EQ(tools->GetControlBar(), left);
    EXPECT_EQ(tools->GetDockingStatus(), CToolBar::DOCKED_VERTICAL);
    EXPECT_EQ(plat::parent(tools->GetHandle()), left->GetHandle());
    EXPECT_FALSE(plat::isVisible(tools->GetContainer()));
    EXPECT_TRUE(plat::isVisible(top->GetHandle()));
    EXPECT_TRUE(plat::isVisible(left->GetHandle()));
    EXPECT_FALSE(plat::isVisible(Bar::GetControlBar(Bar::SNAP_RIGHT)->GetHandle()));
    // The status toolbar docks along the bottom.
    Bar* bottom = Bar::GetControlBar(Bar::SNAP_BOTTOM);
    CToolBar* status = CToolBar::GetObjectPtr(ToolbarWindow(kStatusToolbarCommand));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(plat::isVisible(bottom->GetHandle()));
    EXPECT_EQ(status->GetControlBar(), bottom);
    // The main toolbar holds the two status controls; both show in a
    // horizontal bar.
    for (uint32_t id : {kTrackPositionControl, kStatusTextControl}) {
        const plat::WindowId c = Control(main, id);
        ASSERT_NE(c, 0u) << id;
        EXPECT_TRUE(plat::isVisible(c)) << id;
    }
    // The geometry: the top bar spans the client area's width from its top;
    // the left bar starts below it at the left edge and is as high as the
    // toolbox's column needs; the document area is the rest.
    const plat::Rect client = plat::clientRect(frame);
    const plat::Rect tr = InFrame(top->GetHandle());
    EXPECT_EQ(tr.left, 0);
    EXPECT_EQ(tr.top, 0);
    EXPECT_EQ(tr.right, client.right);
    const plat::Rect lr = InFrame(left->GetHandle());
    const plat::Rect br = InFrame(bottom->GetHandle());
    EXPECT_EQ(br.left, 0);
    EXPECT_EQ(br.right, client.right);
    EXPECT_EQ(br.bottom, client.bottom);
    EXPECT_EQ(lr.left, 0);
    EXPECT_EQ(lr.top, tr.bottom);
    EXPECT_EQ(lr.bottom, br.top);
    plat::Rect column;
    tools->GetRect(column, CToolBar::DOCKED_VERTICAL);
    const plat::Rect toolRect = InFrame(tools->GetHandle());
    EXPECT_EQ(toolRect.height(), column.height());
    EXPECT_GE(lr.width(), column.width());
    const plat::Rect mdi = InFrame(aide->GetMDIClient());
    EXPECT_EQ(mdi, (plat::Rect{lr.right, tr.bottom, client.right, br.top}));
    // Every tool button lies whole inside the column, one above the next.
    for (int32_t i = 0; i < kToolboxCount; ++i) {
        const plat::Rect b = InFrame(toolbox->ButtonAt(i));
        EXPECT_GE(b.left, toolRect.left) << i << ": the whole button shows in the column";
        EXPECT_LE(b.right, toolRect.right) << i;
        EXPECT_GE(b.top, toolRect.top) << i;
        EXPECT_LE(b.bottom, toolRect.bottom) << i;
        EXPECT_LE(b.bottom, br.top) << i;
        if (i > 0) {
            EXPECT_GE(b.top, InFrame(toolbox->ButtonAt(i - 1)).bottom) << i;
        }
    }
}

TEST_F(ControlBarsInFrame, HidingTheToolboxHidesTheLeftBarAndTheDocumentAreaGrows) {
    ASSERT_NE(mgr, nullptr);
    Bar* left = Bar::GetControlBar(Bar::SNAP_LEFT);
    const plat::Rect before = InFrame(aide->GetMDIClient());
    EXPECT_GT(before.left, 0);
    mgr->Hide();
    EXPECT_FALSE(plat::isVisible(left->GetHandle()));
    EXPECT_FALSE(plat::isVisible(CToolBar::GetObjectPtr(toolbox->GetToolbar())->GetContainer()))
        << "a docked toolbox does not float out when hidden";
    const plat::Rect hidden = InFrame(aide->GetMDIClient());
    EXPECT_EQ(hidden.left, 0);
    EXPECT_EQ(hidden.top, before.top);
    mgr->Show();
    EXPECT_TRUE(plat::isVisible(left->GetHandle()));
    EXPECT_EQ(InFrame(aide->GetMDIClient()), before);
}

TEST_F(ControlBarsInFrame, TheFrameNamesTheToolboxButtonsInTheirTooltips) {
    ASSERT_NE(toolbox, nullptr);
    ASSERT_NE(CToolBar::GetObjectPtr(toolbox->GetToolbar())->GetTooltip(), 0u);
    const struct {
        int32_t index;
        const char* name;
    } cases[] = {{0, "Pointer (V)"}, {1, "Text (T)"},        {2, "Rectangle (R)"}, {4, "Ellipse (O)"},
                 {9, "Point Pen (B)"},     {17, "Zoom (Z)"},        {20, "Perspective Grid"},
                 {21, "Print Area"}, {22, "Subselect (A)"}, {23, "Hand (H)"}};
    for (const auto& c : cases)
        EXPECT_EQ(TipOf(toolbox->ButtonAt(c.index)), c.name) << c.index;
    // Every button has a name of its own.
    std::vector<std::string> names;
    for (int32_t i = 0; i < kToolboxCount; ++i) {
        const std::string name = TipOf(toolbox->ButtonAt(i));
        EXPECT_FALSE(name.empty()) << i;
        for (const std::string& earlier : names)
            EXPECT_NE(name, earlier) << i;
        names.push_back(name);
    }
    // The status fields have no tooltip text.
    CToolBar* main = CToolBar::GetObjectPtr(MainToolbar());
    EXPECT_EQ(TipOf(Control(main, kStatusTextControl)), "");
}

// Every toolbox and main toolbar button shows its command's icon from the
// table (its text stays its name): the icon's opaque pixels are on the
// button, greyed while the button is disabled.
TEST_F(ControlBarsInFrame, TheToolboxAndMainToolbarButtonsShowTheirCommandsIcons) {
    ASSERT_NE(toolbox, nullptr);
    CToolBar* main = CToolBar::GetObjectPtr(MainToolbar());
    ASSERT_NE(main, nullptr);
    std::vector<plat::WindowId> buttons;
    for (int32_t i = 0; i < kToolboxCount; ++i)
        buttons.push_back(toolbox->ButtonAt(i));
    for (uint32_t id : {293u, 294u, 295u, 301u, 259u, 260u, 305u, 342u, 304u})
        buttons.push_back(Control(main, id));
    for (plat::WindowId button : buttons) {
        ASSERT_NE(button, 0u);
        const auto id = int32_t(plat::windowLong(button, plat::GWL_ID) & 0xFFFF);
        SCOPED_TRACE(id);
        const auto icon = plat::IconId(plat::send(button, plat::Ev::Control, plat::BM_GETIMAGE, plat::IMAGE_ICON, 0));
        ASSERT_NE(icon, 0u) << "every toolbox and main toolbar command has an icon";
        const std::string name = CommandIconName(id);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(plat::themeIconName(icon), name);
        EXPECT_FALSE(plat::text(button).empty()) << "the text stays the button's name";
        const plat::Bitmap image = plat::iconImage(icon);
        ASSERT_EQ(image.width(), 16);
        plat::send(button, plat::Ev::MouseLeave, 0, 0, 0);
        plat::send(button, plat::Ev::Paint, 0, 0, 0);
        const bool pressed = plat::windowLong(button, plat::GWL_USERDATA) != 0;
        const plat::Bitmap shown = plat::themeIconImage(
            name, 16, plat::isEnabled(button) ? plat::IconMode::Normal : plat::IconMode::Disabled);
        const plat::Rect c = plat::clientRect(button);
        const plat::Point at{(c.width() - 16) / 2 + (pressed ? 1 : 0), (c.height() - 16) / 2 + (pressed ? 1 : 0)};
        // The icon blended over the button's face (its pressed face while
        // its tool is chosen).
        const plat::Color under = plat::sysColor(pressed ? plat::COLOR_BTNHIGHLIGHT : plat::COLOR_BTNFACE);
        auto dc = plat::DC::window(button);
        int drawn = 0, same = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const unsigned a = shown.row(y)[size_t(x) * 4 + 3];
                if (a < 64)
                    continue;
                const plat::Color f = shown.pixel(x, y), got = dc->getPixel({at.x + x, at.y + y});
                auto mix = [a](unsigned fg, unsigned bg) { return int((fg * a + bg * (255 - a) + 127) / 255); };
                ++drawn;
                same += std::abs(int(plat::redOf(got)) - mix(plat::redOf(f), plat::redOf(under))) <= 2 &&
                        std::abs(int(plat::greenOf(got)) - mix(plat::greenOf(f), plat::greenOf(under))) <= 2 &&
                        std::abs(int(plat::blueOf(got)) - mix(plat::blueOf(f), plat::blueOf(under))) <= 2;
            }
        EXPECT_GT(drawn, 8) << name;
        EXPECT_GE(same * 10, drawn * 9) << name << ": the icon's pixels are on the button";
    }
}

TEST_F(ControlBarsInFrame, TheChosenToolsButtonIsDrawnPressedAndAClickChoosesTheRectangle) {
    ASSERT_NE(toolbox, nullptr);
    // The tool buttons work on a document: without one they are disabled.
    EXPECT_FALSE(plat::isEnabled(toolbox->ButtonAt(2)));
    aide->NewDocument();
    ASSERT_TRUE(plat::isEnabled(toolbox->ButtonAt(2)));
    const plat::Color shadow = plat::sysColor(plat::COLOR_BTNSHADOW), face = plat::sysColor(plat::COLOR_BTNFACE),
                      highlight = plat::sysColor(plat::COLOR_BTNHIGHLIGHT);
    const plat::WindowId rect = toolbox->ButtonAt(2), pointer = toolbox->ButtonAt(0);
    const plat::Rect r = plat::clientRect(rect);
    // A click on the rectangle's button, as the user gives it.
    plat::send(rect, plat::Ev::MouseMove, 0, 0, plat::makeLparam(r.width() / 2, r.height() / 2));
    EXPECT_EQ(TopEdge(rect), highlight) << "raised under the pointer";
    plat::send(rect, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON,
               plat::makeLparam(r.width() / 2, r.height() / 2));
    plat::send(rect, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(r.width() / 2, r.height() / 2));
    EXPECT_EQ(mgr->GetChosenTool(), GetToolOfClass(classid::kRectTool));
    EXPECT_EQ(ToolboxShownIndex(), 2);
    EXPECT_EQ(plat::windowLong(rect, plat::GWL_USERDATA), 1);
    plat::send(rect, plat::Ev::MouseLeave, 0, 0, 0);
    plat::send(rect, plat::Ev::Paint, 0, 0, 0);
    EXPECT_EQ(TopEdge(rect), shadow) << "pressed while chosen, also with the pointer away";
    plat::send(pointer, plat::Ev::Paint, 0, 0, 0);
    EXPECT_EQ(TopEdge(pointer), face);
    // Choosing the pointer moves the pressed button.
    mgr->SelectToolByIndex(0);
    EXPECT_EQ(plat::windowLong(rect, plat::GWL_USERDATA), 0);
    EXPECT_EQ(plat::windowLong(pointer, plat::GWL_USERDATA), 1);
    plat::send(rect, plat::Ev::Paint, 0, 0, 0);
    plat::send(pointer, plat::Ev::Paint, 0, 0, 0);
    EXPECT_EQ(TopEdge(rect), face);
    EXPECT_EQ(TopEdge(pointer), shadow);
}

// The status line and the position reach the controls of the docked main
// toolbar (three levels below the frame).
TEST_F(ControlBarsInFrame, StatusTextsReachTheDockedStatusControls) {
    CToolBar* main = CToolBar::GetObjectPtr(MainToolbar());
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->GetControlBar(), Bar::GetControlBar(Bar::SNAP_TOP));
    SetToolbarStatusText("Drag to draw\na rectangle");
    EXPECT_EQ(plat::text(Control(main, kStatusTextControl)), "Drag to draw a rectangle");
    SetToolbarControlText(kTrackPositionControl, "X: 12  Y: 40");
    EXPECT_EQ(plat::text(Control(main, kTrackPositionControl)), "X: 12  Y: 40");
    const std::string longLine(400, 'w');
    SetToolbarStatusText(longLine);
    EXPECT_EQ(plat::text(Control(main, kStatusTextControl)).size(), kMaxStatusText);
    // A second call makes no second toolbar.
    const size_t toolbars = CToolBar::Registry().size();
    EXPECT_EQ(CreateMainToolbar(frame), MainToolbar());
    EXPECT_EQ(CToolBar::Registry().size(), toolbars);
}

}  // namespace
}  // namespace iw
