// Placement preferences of floating windows: what is stored when a window
// moves, shows or zips, with tracking on and off, and how a stored
// placement is applied.
#include <gtest/gtest.h>

#include <memory>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Win/Code/Prefs.h"
#include "Win/Code/WindowPlacementPrefs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "tools/LanguageStrings.h"

namespace iw {
namespace placementtest {

// Stores a window's rectangle, open flag and zip state as preference strings and applies them back
// to the window. The module text supplies the name suffixes, which are joined to the panel class's
// name, as in IWRulerViewRect. Each test starts from a reset runtime, that module and one popup
// panel 200 wide and 150 high. StoreWindowPlacement writes the strings, Pref reads them as text,
// and ApplyWindowPlacement moves the window.
constexpr char kSuffixModule[] = R"(
stringlist 20103
  2 "Inkwright Preferences"
  3 "Inkwright Preferences 10"
  "Rect"
  "Open"
  "State"
  "AltRect"
end
)";

// This class id is what makes the preference names in the tests begin with IWRulerView.
constexpr int32_t kPanel = classid::kIWRulerView;

class WindowPlacement : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    // The language module is set before its strings are installed, and the window class is
    // registered before a panel of that class is created. Platform rectangles run left, top,
    // right, bottom, so the panel's corner is left 50, top 60.
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        auto module = std::make_unique<plat::Module>();
        std::string error;
        ASSERT_TRUE(module->parse(kSuffixModule, "placement-test.iwr", {}, &error)) << error;
        SetLanguageModule(std::move(module));
        InstallLanguageStrings();
        plat::WindowClass cls;
        cls.name = "PlacementTestPanel";
        cls.proc = [](plat::Event& e) { return plat::defWindowProc(e); };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "PlacementTestPanel";
        spec.style = plat::WS_POPUP;
        spec.rect = {50, 60, 250, 210};
        panel = plat::create(spec);
        ASSERT_NE(panel, 0u);
    }
    // The windows go first, while the runtime and the language module are still in place.
    void TearDown() override {
        plat::testing::resetWindows();
        Runtime::Get().Reset();
        SetLanguageModule(nullptr);
    }
    // Only the style bit changes here. The window keeps its size, so a test that needs a low,
    // zipped window sets the rectangle itself.
    void Zip(bool on) {
        uint32_t style = plat::style(panel);
        plat::setWindowLong(panel, plat::GWL_STYLE, on ? style | kZippedStyleBit : style & ~kZippedStyleBit);
    }
    // The marker text keeps a preference that was never stored apart from one stored as an empty
    // string.
    static std::string Pref(const char* name) {
        MString* v = GetPrefValue(name);
        return v ? v->GetString() : std::string("<none>");
    }
    plat::WindowId panel = 0;
};

TEST_F(WindowPlacement, MovesAndSizesAreStoredAsTopLeftBottomRight) {
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    EXPECT_EQ(Pref("IWRulerViewRect"), "60 50 210 250");
    StoreWindowPlacement(kPanel, panel, kPlacementOpen, true);
    EXPECT_EQ(Pref("IWRulerViewOpen"), "Yes");
    StoreWindowPlacement(kPanel, panel, kPlacementOpen, false);
    EXPECT_EQ(Pref("IWRulerViewOpen"), "No");
    // The flag passed is false and still Yes is stored: the state is read from the window's style
    // bit, not from the argument.
    StoreWindowPlacement(kPanel, panel, kPlacementState, false);
    EXPECT_EQ(Pref("IWRulerViewState"), "Yes") << "not zipped";
}

TEST_F(WindowPlacement, AZippedWindowMovedKeepsItsUnzippedSize) {
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    Zip(true);
    // The zipped window is only 20 high. The stored size of 200 by 150 is laid from the new
    // corner: bottom 120 + 150 = 270, right 100 + 200 = 300.
    plat::setPos(panel, 0, {100, 120, 300, 140}, plat::SWP_NOZORDER);
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    EXPECT_EQ(Pref("IWRulerViewRect"), "120 100 270 300") << "new corner, old size";
    StoreWindowPlacement(kPanel, panel, kPlacementState, false);
    EXPECT_EQ(Pref("IWRulerViewState"), "No");
    // With this preference on, the true zipped rectangle, bottom 140, goes to the alternate entry
    // and the normal one is left as it was.
    SetPrefByName("RememberZipPanelPos", "Yes");
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    EXPECT_EQ(Pref("IWRulerViewAltRect"), "120 100 140 300");
    EXPECT_EQ(Pref("IWRulerViewRect"), "120 100 270 300");
}

TEST_F(WindowPlacement, WithoutTrackingOnlyTheSizeIsKept) {
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    SetPlacementTracking(false);
    // The window is now 100 wide and 50 high. From the stored corner, top 60 and left 50, this
    // gives bottom 110 and right 150.
    plat::setPos(panel, 0, {10, 20, 110, 70}, plat::SWP_NOZORDER);
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    EXPECT_EQ(Pref("IWRulerViewRect"), "60 50 110 150") << "stored corner, new size";
    StoreWindowPlacement(kPanel, panel, kPlacementOpen, true);
    EXPECT_EQ(Pref("IWRulerViewOpen"), "<none>");
    Zip(true);
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    EXPECT_EQ(Pref("IWRulerViewRect"), "60 50 110 150") << "a zipped window stores nothing";
    // The checks above do not stop the test when they fail, so this line is still reached and
    // tracking does not stay off for later tests.
    SetPlacementTracking(true);
}

TEST_F(WindowPlacement, ApplyingMovesToTheStoredCornerKeepingTheSize) {
    EXPECT_FALSE(ApplyWindowPlacement(kPanel, panel, kPlacementRect)) << "nothing stored: centred";
    SetPrefByName("IWRulerViewRect", "30 40 90 100");
    SetPrefByName("IWRulerViewState", "Yes");
    // The first call may have moved the panel, so it is put back at a known rectangle. The stored
    // text describes 60 by 60, yet only its corner is used: left 40 and top 30 with the old 200 by
    // 150 give right 240 and bottom 180.
    plat::setPos(panel, 0, {50, 60, 250, 210}, plat::SWP_NOZORDER);
    EXPECT_TRUE(ApplyWindowPlacement(kPanel, panel, kPlacementRect));
    EXPECT_EQ(plat::windowRect(panel), (plat::Rect{40, 30, 240, 180}));
    // Zipped: the alternate rectangle, falling back to the normal one.
    SetPrefByName("IWRulerViewState", "No");
    SetPrefByName("IWRulerViewAltRect", "5 6 25 60");
    EXPECT_TRUE(ApplyWindowPlacement(kPanel, panel, kPlacementRect));
    EXPECT_EQ(plat::windowRect(panel).left, 6);
    EXPECT_EQ(plat::windowRect(panel).top, 5);
    // A corner that would put the window off the screen centres it instead.
    plat::Size screen = plat::screenSize();
    // The text starts with the top, so the height goes first; both coordinates lie 50 beyond the
    // screen.
    SetPrefByName("IWRulerViewAltRect", (std::to_string(screen.cy + 50) + " " + std::to_string(screen.cx + 50) + " 0 0"));
    EXPECT_TRUE(ApplyWindowPlacement(kPanel, panel, kPlacementRect));
    EXPECT_LT(plat::windowRect(panel).right, screen.cx + 1);
    SetPrefByName("IWRulerViewOpen", "Yes");
    EXPECT_TRUE(ApplyWindowPlacement(kPanel, panel, kPlacementOpen));
    EXPECT_TRUE(plat::isVisible(panel));
    SetPrefByName("IWRulerViewState", "Yes");
    EXPECT_TRUE(ApplyWindowPlacement(kPanel, panel, kPlacementState));
}

}  // namespace placementtest
}  // namespace iw
