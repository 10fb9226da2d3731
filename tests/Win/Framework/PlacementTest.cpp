// Placement preferences of floating windows: what is stored when a window
// moves, shows or zips, with tracking on and off, and how a stored
// placement is applied.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/WindowPlacementPrefs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {
namespace placementtest {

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

constexpr int32_t kPanel = classid::kIWRulerView;

class WindowPlacement : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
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
    void TearDown() override {
        plat::testing::resetWindows();
        Runtime::Get().Reset();
        SetLanguageModule(nullptr);
    }
    void Zip(bool on) {
        uint32_t style = plat::style(panel);
        plat::setWindowLong(panel, plat::GWL_STYLE, on ? style | kZippedStyleBit : style & ~kZippedStyleBit);
    }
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
    StoreWindowPlacement(kPanel, panel, kPlacementState, false);
    EXPECT_EQ(Pref("IWRulerViewState"), "Yes") << "not zipped";
}

TEST_F(WindowPlacement, AZippedWindowMovedKeepsItsUnzippedSize) {
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    Zip(true);
    plat::setPos(panel, 0, {100, 120, 300, 140}, plat::SWP_NOZORDER);
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    EXPECT_EQ(Pref("IWRulerViewRect"), "120 100 270 300") << "new corner, old size";
    StoreWindowPlacement(kPanel, panel, kPlacementState, false);
    EXPECT_EQ(Pref("IWRulerViewState"), "No");
    SetPrefByName("RememberZipPanelPos", "Yes");
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    EXPECT_EQ(Pref("IWRulerViewAltRect"), "120 100 140 300");
    EXPECT_EQ(Pref("IWRulerViewRect"), "120 100 270 300");
}

TEST_F(WindowPlacement, WithoutTrackingOnlyTheSizeIsKept) {
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    SetPlacementTracking(false);
    plat::setPos(panel, 0, {10, 20, 110, 70}, plat::SWP_NOZORDER);
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    EXPECT_EQ(Pref("IWRulerViewRect"), "60 50 110 150") << "stored corner, new size";
    StoreWindowPlacement(kPanel, panel, kPlacementOpen, true);
    EXPECT_EQ(Pref("IWRulerViewOpen"), "<none>");
    Zip(true);
    StoreWindowPlacement(kPanel, panel, kPlacementRect, false);
    EXPECT_EQ(Pref("IWRulerViewRect"), "60 50 110 150") << "a zipped window stores nothing";
    SetPlacementTracking(true);
}

TEST_F(WindowPlacement, ApplyingMovesToTheStoredCornerKeepingTheSize) {
    EXPECT_FALSE(ApplyWindowPlacement(kPanel, panel, kPlacementRect)) << "nothing stored: centred";
    SetPrefByName("IWRulerViewRect", "30 40 90 100");
    SetPrefByName("IWRulerViewState", "Yes");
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
    SetPrefByName("IWRulerViewAltRect", (std::to_string(screen.cy + 50) + " " + std::to_string(screen.cx + 50) + " 0 0"));
    EXPECT_TRUE(ApplyWindowPlacement(kPanel, panel, kPlacementRect));
    EXPECT_LT(plat::windowRect(panel).right, screen.cx + 1);
    SetPrefByName("IWRulerViewOpen", "Yes");
    EXPECT_TRUE(ApplyWindowPlacement(kPanel, panel, kPlacementOpen));
    EXPECT_TRUE(plat::isVisible(panel));
    SetPrefByName("IWRulerViewState", "Yes");
    EXPECT_TRUE(ApplyWindowPlacement(kPanel, panel, kPlacementState));
}

// A stored rectangle is four whole numbers; a damaged one (hand-edited,
// cut short, out of range) reads as absent, so the window keeps its default
// placement, and the rectangle asked for is left as it was.
TEST_F(WindowPlacement, ADamagedRectangleReadsAsAbsent) {
    struct Case {
        const char* text;
        bool read;
        plat::Rect rect;  // left, top, right, bottom
    };
    const Case cases[] = {
        {"30 40 90 100", true, {40, 30, 100, 90}},
        {"  -30\t+40 90 100 \n", true, {40, -30, 100, 90}},
        {"-2147483648 0 2147483647 1", true, {0, INT32_MIN, 1, INT32_MAX}},
        {"", false, {}},
        {"30 40 90", false, {}},
        {"30 40 90 x100", false, {}},
        {"30 40 90 100 7", false, {}},
        {"30 40 90 100junk", false, {}},
        {"30,40,90,100", false, {}},
        {"30 40 90-100", false, {}},
        {"30 40 90 1.5", false, {}},
        {"2147483648 40 90 100", false, {}},
        {"30 40 90 -2147483649", false, {}},
        {"99999999999999999999 1 2 3", false, {}},
        {"30 40 90 ++100", false, {}},
        {"30 40 90 +-100", false, {}},
        {"0 0 0 0", false, {}},
    };
    const plat::Rect untouched{1, 2, 3, 4};
    for (const Case& c : cases) {
        SetPrefByName("IWRulerViewRect", c.text);
        plat::Rect rect = untouched;
        EXPECT_EQ(ReadWindowPlacementPref(kPanel, kPlacementRect, &rect), c.read) << '"' << c.text << '"';
        EXPECT_EQ(rect, c.read ? c.rect : untouched) << '"' << c.text << '"';
    }
    // Applied, a damaged rectangle leaves the window centred as when none is
    // stored.
    SetPrefByName("IWRulerViewState", "Yes");
    SetPrefByName("IWRulerViewRect", "2147483648 40 90 100");
    EXPECT_FALSE(ApplyWindowPlacement(kPanel, panel, kPlacementRect));
    const plat::Rect centred = plat::windowRect(panel);
    SetPrefByName("IWRulerViewRect", "");
    EXPECT_FALSE(ApplyWindowPlacement(kPanel, panel, kPlacementRect));
    EXPECT_EQ(plat::windowRect(panel), centred);
    // Corners at the ends of the range are read, and are off the screen.
    for (const char* far : {"-2147483648 -2147483648 0 0", "2147483647 2147483647 0 0"}) {
        SetPrefByName("IWRulerViewRect", far);
        EXPECT_TRUE(ApplyWindowPlacement(kPanel, panel, kPlacementRect)) << far;
        EXPECT_EQ(plat::windowRect(panel), centred) << far;
    }
}

}  // namespace placementtest
}  // namespace iw
