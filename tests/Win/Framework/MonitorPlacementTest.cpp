// Window placement with several monitors: the nearest monitor of a window or
// rectangle, clamping and centring on it, and windows brought back from a
// monitor that went away. The monitors are a test list (plat's override).
#include <gtest/gtest.h>

#include <vector>

#include "Win/Framework/MonitorPlacement.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"
#include "platform/monitor.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace iw {
namespace {

using plat::Rect;

// 1920 by 1080 with a 30-pixel panel at the top, a 1280 by 1024 screen to
// its right with a 40-pixel dock at the bottom.
const plat::Monitor kFirst{{0, 0, 1920, 1080}, {0, 30, 1920, 1080}, true};
// The work area stops at 984, which is 1024 less the 40-pixel dock.
const plat::Monitor kSecond{{1920, 0, 3200, 1024}, {1920, 0, 3200, 984}, false};

// Gives each test the two monitors above, a fresh window list and a plain window class. The
// platform is started once for the suite, before the first SetUp needs it.
class Monitors : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        plat::testing::resetWindows();
        plat::overrideMonitors({kFirst, kSecond});
        plat::WindowClass cls;
        cls.name = "MonitorTestWindow";
        cls.proc = [](plat::Event& e) { return plat::defWindowProc(e); };
        plat::registerClass(cls);
    }
    // An empty list ends the override, so later tests see the display's own screens again.
    void TearDown() override {
        plat::overrideMonitors({});
        plat::testing::resetWindows();
    }
    static plat::WindowId Popup(const Rect& r) {
        plat::CreateSpec spec;
        spec.cls = "MonitorTestWindow";
        spec.style = plat::WS_POPUP;
        spec.rect = r;
        return plat::create(spec);
    }
};

// The monitor that shares the larger part of the rectangle wins, and with no overlap the closest
// one does. For example 1900 to 2100 has 20 columns on the first and 180 on the second, while 1800
// to 1990 has 120 and 70. The case just below the second is 26 pixels under it but 580 to the
// right of the first.
TEST_F(Monitors, TheNearestMonitorOfARectangle) {
    struct Case {
        const char* label;
        Rect rect;
        Rect expected;
    } const cases[] = {
        {"inside the first", {100, 100, 300, 200}, kFirst.rect},
        {"inside the second", {2000, 100, 2200, 200}, kSecond.rect},
        {"more on the second", {1900, 10, 2100, 110}, kSecond.rect},
        {"more on the first", {1800, 10, 1990, 110}, kFirst.rect},
        {"right of everything", {4000, 100, 4100, 200}, kSecond.rect},
        {"just below the second", {2500, 1050, 2600, 1070}, kSecond.rect},
        {"far left", {-900, 500, -800, 600}, kFirst.rect},
        {"below the second's bottom, right of the first", {3000, 1500, 3100, 1600}, kSecond.rect},
        {"an empty rectangle counts as its corner", {2500, 500, 2500, 500}, kSecond.rect},
    };
    const std::vector<plat::Monitor> all = plat::monitors();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0].primary);
    EXPECT_FALSE(all[1].primary);
    for (const Case& c : cases)
        EXPECT_EQ(plat::monitorFromRect(c.rect).rect, c.expected) << c.label;
    EXPECT_EQ(plat::workArea(), kFirst.work) << "the primary monitor's work area";
    EXPECT_EQ(ScreenRect(), kFirst.rect);
}

TEST_F(Monitors, ClampingAndCentringUseTheWindowsMonitor) {
    const plat::WindowId onSecond = Popup({2100, 100, 2300, 200});
    ASSERT_NE(onSecond, 0u);
    EXPECT_EQ(GetWindowMonitorRect(onSecond, false), kSecond.rect);
    EXPECT_EQ(GetWindowMonitorRect(onSecond, true), kSecond.work);
    EXPECT_EQ(GetWindowMonitorRect(0, true), kFirst.work) << "no window: the primary monitor";

    // With a window, its monitor decides; without one, the rectangle's.
    Rect r{3100, 950, 3300, 1050};
    // The rectangle is 200 by 100 and hangs over the right and bottom edges. Its right edge moves
    // to 3200 and its bottom to the work area's 984, which gives left 3000 and top 884.
    ClampRectToMonitor(onSecond, r, true);
    EXPECT_EQ(r, (Rect{3000, 884, 3200, 984}));
    Rect alone{1900, 50, 2100, 150};
    ClampRectToMonitor(0, alone, false);
    EXPECT_EQ(alone, (Rect{1920, 50, 2120, 150})) << "nearest the rectangle: the second";

    Rect c{0, 0, 300, 201};
    // The margins are (1280 - 300) / 2 = 490 and (1024 - 201) / 2 = 411.5, and the half pixel is
    // dropped.
    CenterRectOnMonitor(onSecond, c, false);
    EXPECT_EQ(c, (Rect{1920 + 490, 411, 1920 + 790, 612}));

    // Moving windows keeps their size.
    const plat::WindowId dialog = Popup({10, 10, 310, 211});
    // The work area is 984 high, so the top is (984 - 201) / 2 = 391 after dropping the half. The
    // dialog moves from the first monitor to that of the window it is centred for.
    CenterWindowOnMonitor(onSecond, dialog, true);
    EXPECT_EQ(plat::windowRect(dialog), (Rect{2410, 391, 2710, 592}));
    // Area decides, not width: the first monitor holds 70 by 80 pixels of this window (5600), the
    // second 130 by 24 (3120). So it is pulled back into the first's work area.
    const plat::WindowId hanging = Popup({1850, 1000, 2050, 1100});
    ClampWindowToMonitor(hanging, hanging, true);
    EXPECT_EQ(plat::windowRect(hanging), (Rect{1720, 980, 1920, 1080})) << "more on the first";
    // Now the other window names the monitor, so this one crosses over to it. The full rectangle
    // is used, so the bottom may reach 1024 rather than 984.
    ClampWindowToMonitor(onSecond, hanging, false);
    EXPECT_EQ(plat::windowRect(hanging), (Rect{1920, 924, 2120, 1024}));
    CenterWindowOnMonitor(onSecond, 0, true);  // a dead window: nothing
}

TEST_F(Monitors, AWindowLeftOnARemovedMonitorComesBack) {
    const plat::WindowId panel = Popup({2600, 300, 2800, 500});
    ASSERT_NE(panel, 0u);
    EXPECT_TRUE(IsWindowOnScreen(panel));
    EnsureWindowOnScreen(panel);
    EXPECT_EQ(plat::windowRect(panel), (Rect{2600, 300, 2800, 500})) << "on the second: stays";

    // The panel keeps its coordinates when the list changes, so it now lies wholly outside the one
    // monitor left.
    plat::overrideMonitors({kFirst});
    EXPECT_FALSE(IsWindowOnScreen(panel));
    EnsureWindowOnScreen(panel);
    EXPECT_EQ(plat::windowRect(panel), (Rect{1720, 300, 1920, 500})) << "into the first's work area";
    EXPECT_TRUE(IsWindowOnScreen(panel));

    // The top moves from -400 to 30, the work area's top, and the horizontal place stays as it
    // was.
    const plat::WindowId above = Popup({100, -400, 300, -200});
    EnsureWindowOnScreen(above);
    EXPECT_EQ(plat::windowRect(above), (Rect{100, 30, 300, 230})) << "below the top panel";
    EXPECT_FALSE(IsRectOnScreen({5, 5, 5, 50})) << "an empty rectangle is on no screen";
}

TEST(MonitorPlacementRules, TheOneMonitorCases) {
    plat::overrideMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true}});
    Rect r{1900, 50, 2100, 150};
    ClampRectToMonitor(0, r, false);
    EXPECT_EQ(r, (Rect{1720, 50, 1920, 150}));
    // This one is 2500 wide on a 1920-pixel monitor. Lining up the right edges would put its left
    // at -580, so the left edge has precedence and the size is kept.
    Rect wide{300, 20, 2800, 120};
    ClampRectToMonitor(0, wide, false);
    EXPECT_EQ(wide.left, 0) << "wider than the monitor: its left edge";
    EXPECT_EQ(wide.width(), 2500);
    plat::overrideMonitors({{{0, 0, 1024, 768}, {0, 0, 1024, 768}, true}});
    Rect c{0, 0, 300, 201};
    // The margins are (1024 - 300) / 2 = 362 and (768 - 201) / 2 = 283, again rounded down.
    CenterRectOnMonitor(0, c, true);
    EXPECT_EQ(c, (Rect{362, 283, 662, 484}));
    // There is no fixture here to end the override, so the test does it itself.
    plat::overrideMonitors({});
}

// Without a test list the monitors are the display's screens: here the
// offscreen platform's one screen.
TEST(MonitorPlacementRules, TheDisplaysOwnScreens) {
    ASSERT_TRUE(plat::init(0, nullptr));
    const std::vector<plat::Monitor> all = plat::monitors();
    ASSERT_GE(all.size(), 1u);
    EXPECT_TRUE(all.front().primary);
    EXPECT_EQ(all.front().rect.width(), plat::screenSize().cx);
    EXPECT_EQ(all.front().rect.height(), plat::screenSize().cy);
    EXPECT_EQ(plat::workArea(), all.front().work);
}

// The frame's first place: nine tenths of the work area, centred in it.
TEST(FirstFramePlacement, FillsNineTenthsOfTheWorkAreaCentred) {
    // The size is rounded down first and the rest is halved. In the second case the area is 976
    // high: nine tenths is 878, the remaining 98 gives a margin of 49, and 24 + 49 = 73 is the
    // top. In the third, 1024 gives 921 and a margin of 51.
    const struct {
        plat::Rect area, expected;
    } cases[] = {
        {{0, 0, 1600, 1000}, {80, 50, 1520, 950}},
        {{0, 24, 1600, 1000}, {80, 73, 1520, 951}},     // a desktop panel along the top
        {{1600, 0, 2880, 1024}, {1664, 51, 2816, 972}},  // a second monitor
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const plat::Rect r = FirstFrameRect(c.area);
        EXPECT_EQ(r, c.expected) << c.area.left << "," << c.area.top;
        // The intersection equals the rectangle just when nothing sticks out, and this has to hold
        // for the empty area too.
        EXPECT_EQ(plat::intersect(r, c.area), r) << "inside the work area";
    }
}

}  // namespace
}  // namespace iw
