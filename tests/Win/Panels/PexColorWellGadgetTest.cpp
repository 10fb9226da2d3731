// The colour well as the host's own plug-in dialog gadget: registered under
// "IWColorWell" by the built-in gadget registration, bound to a custom
// gadget item of that name, one well per gadget window, set and read
// through the layer's value events, given dropped colours through the
// layer's screen-point events and let go when its window goes.
#include <gtest/gtest.h>

#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Win/Framework/PexDialogControls.h"
#include "Win/Framework/PexDialogLayer.h"
#include "Win/Panels/ColorWell.h"
#include "Win/Panels/PexDialogPanels.h"
#include "platform/app.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace iw {
namespace pexwell_test {
namespace {

class PexColorWellGadgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        EuiLayer() = EuiLayerState{};
        ASSERT_EQ(EuiInitialize(), 0);
        SetBuiltInGadgetMaker(&MakeBuiltInGadget);
        host = EuiCreateLayerItem(0, 0, kKindModalDialog, {100, 100, 400, 300}, "Host", "", 0);
        plat::show(host, plat::SW_SHOW);
    }
    void TearDown() override {
        if (plat::isWindow(host))
            plat::destroy(host);
        UnregisterBuiltInGadgets();
        EuiShutdown();
        EuiLayer() = EuiLayerState{};
        SetBuiltInGadgetMaker(nullptr);
        plat::testing::resetWindows();
        Runtime::Get().Reset();
    }
    plat::WindowId host = 0;
};

TEST_F(PexColorWellGadgetTest, OneWellPerGadgetWindowThroughTheLayersEvents) {
    EXPECT_EQ(RegisterBuiltInGadgets(), 1);  // the frame and tab gadgets are not built
    ASSERT_TRUE(FindGadgetRecord(EuiLayer().gadgets, "IWColorWell"));
    EXPECT_FALSE(FindGadgetRecord(EuiLayer().gadgets, "TabGroup"));
    const plat::WindowId a = EuiCreateLayerItem(host, 7, kKindCustomGadget, {10, 10, 150, 30}, "", "IWColorWell", 0);
    const plat::WindowId b = EuiCreateLayerItem(host, 8, kKindCustomGadget, {10, 40, 150, 60}, "", "IWColorWell", 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ColorWellLiveCount(), 2);

    OPtr<Color6> red(NewColor6());
    red->SetRGB(65535, 0, 0);
    EUISendMessageImpl(a, kEuiSetValue, kColorWellValueCode, reinterpret_cast<intptr_t>(red.get()));
    Object* got = nullptr;
    EUISendMessageImpl(a, kEuiGetValue, kColorWellValueCode, reinterpret_cast<intptr_t>(&got));
    EXPECT_EQ(got, red.get());
    got = nullptr;
    EUISendMessageImpl(b, kEuiGetValue, kColorWellValueCode, reinterpret_cast<intptr_t>(&got));
    EXPECT_EQ(got, nullptr);  // the other window's well

    // A colour dropped on b's swatch (a screen point in the slot).
    OPtr<Color6> blue(NewColor6());
    blue->SetRGB(0, 0, 65535);
    const plat::Point screen = plat::toScreen(b, {5, 5});
    EUISendMessageImpl(b, kGadgetDrop, EuiPackPoint(screen.x, screen.y), reinterpret_cast<intptr_t>(blue.get()));
    EUISendMessageImpl(b, kEuiGetValue, kColorWellValueCode, reinterpret_cast<intptr_t>(&got));
    EXPECT_EQ(got, blue.get());

    plat::destroy(a);
    EXPECT_EQ(ColorWellLiveCount(), 1);
    plat::destroy(b);
    EXPECT_EQ(ColorWellLiveCount(), 0);
}

TEST_F(PexColorWellGadgetTest, ColourPanelsPassWithoutPanelsOpen) {
    // Nothing is open: the pass enables and disables nothing and does not fail.
    ColorPanelsForPexModal(true);
    ColorPanelsForPexModal(false);
    SUCCEED();
}

}  // namespace
}  // namespace pexwell_test
}  // namespace iw
