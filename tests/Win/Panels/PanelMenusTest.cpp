// Panel option menus: loading from the language module with the shared
// menu-colour brush, popping up the first submenu at the button or at a
// click inside it, and nothing for a disabled button or a click outside.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Win/Panels/PanelMenus.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace {

using namespace iw;

constexpr char kPanelMenuModule[] = R"(
menu 20400
  popup "Options"
    item 901 "&Small Icons"
    item 902 "&Large Icons"
  end
end
)";

// The panel: a dialog-like window with an option button (id 77) at
// (100, 10)-(140, 30) of its client area. It records the pop-ups shown for
// it and closes each one at the next timer.
std::vector<plat::MenuId> gPopups;

class PanelMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        Runtime::Get().Reset();
        auto module = std::make_unique<plat::Module>();
        std::string error;
        ASSERT_TRUE(module->parse(kPanelMenuModule, "panel-menu.iwr", {}, &error)) << error;
        SetLanguageModule(std::move(module));
        plat::WindowClass cls;
        cls.name = "PanelMenuTestPanel";
        cls.proc = [](plat::Event& e) -> intptr_t {
            if (e.kind == plat::Ev::InitMenuPopup) {
                gPopups.push_back(plat::MenuId(e.wparam));
                plat::setTimer(e.window, 1, 20);
            } else if (e.kind == plat::Ev::Timer) {
                plat::killTimer(e.window, 1);
                plat::endMenu();
            }
            return plat::defaultProc(e);
        };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "PanelMenuTestPanel";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.rect = {200, 200, 400, 300};
        panel = plat::create(spec);
        plat::CreateSpec b;
        b.cls = "BUTTON";
        b.style = plat::WS_CHILD | plat::WS_VISIBLE;
        b.parent = panel;
        b.id = 77;
        b.rect = {100, 10, 140, 30};
        button = plat::create(b);
        gPopups.clear();
    }
    void TearDown() override {
        plat::destroy(panel);
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    static uint32_t Packed(int x, int y) { return uint32_t(x) | uint32_t(y) << 16; }
    plat::WindowId panel = 0, button = 0;
    // The panel ends every menu it opens (its timer).
    plat::testing::ExpectModalRuns menusEnded;
};

TEST_F(PanelMenuTest, LoadsTheResourceAndSharesOneBrushWhileInUse) {
    EXPECT_EQ(GetPanelMenuBrush(), nullptr);
    const plat::MenuId a = LoadPanelMenu(panel, 77, 20400);
    ASSERT_NE(a, 0u);
    const plat::MenuId options = plat::subMenu(a, 0);
    ASSERT_NE(options, 0u);
    EXPECT_EQ(plat::menuItemCount(options), 2);
    EXPECT_EQ(plat::menuItemId(options, 1), 902u);
    ASSERT_NE(GetPanelMenuBrush(), nullptr);
    EXPECT_EQ(GetPanelMenuBrush()->color, plat::sysColor(plat::COLOR_MENU));
    const plat::MenuId b = LoadPanelMenu(panel, 77, 20400);
    EXPECT_EQ(PanelMenuUseCount(), 2);
    EXPECT_EQ(LoadPanelMenu(panel, 77, 20999), 0u) << "no such resource";
    FreePanelMenu(0);
    FreePanelMenu(b);
    EXPECT_FALSE(plat::isMenu(b));
    EXPECT_NE(GetPanelMenuBrush(), nullptr) << "one menu still uses it";
    RefreshPanelMenuBrush();
    EXPECT_NE(GetPanelMenuBrush(), nullptr);
    FreePanelMenu(a);
    EXPECT_EQ(PanelMenuUseCount(), 0);
    EXPECT_EQ(GetPanelMenuBrush(), nullptr);
    RefreshPanelMenuBrush();
    EXPECT_EQ(GetPanelMenuBrush(), nullptr) << "nothing to refresh without a menu";
}

TEST_F(PanelMenuTest, PopsUpTheFirstSubmenuOnlyFromAnEnabledButtonOrAClickInsideIt) {
    const plat::MenuId menu = LoadPanelMenu(panel, 77, 20400);
    const plat::MenuId options = plat::subMenu(menu, 0);
    TrackPanelMenu(panel, 77, menu, 0);  // at the button
    TrackPanelMenu(panel, 77, menu, Packed(120, 20));  // a click inside it
    EXPECT_EQ(gPopups, (std::vector<plat::MenuId>{options, options}));
    TrackPanelMenu(panel, 77, menu, Packed(20, 20));  // outside
    TrackPanelMenu(panel, 78, menu, 0);               // no such button
    plat::enable(button, false);
    TrackPanelMenu(panel, 77, menu, 0);
    EXPECT_EQ(gPopups.size(), 2u);
    FreePanelMenu(menu);
}

}  // namespace
