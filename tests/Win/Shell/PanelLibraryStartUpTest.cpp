// The application's start-up hands the panel library its templates, its
// frame and the variable of the active modeless window before any panel;
// the program's tabbed panel is then a library panel owned by the frame.
#include <gtest/gtest.h>

#include "Core/Object/Runtime.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/PanelLibrary.h"
#include "Win/Panels/PanelGroups.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"

namespace {

class PanelLibraryStartUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        started = apptest::StartApplication();
    }
    void TearDown() override {
        apptest::CloseApplication(started);
        iw::kui::ResetState();
    }
    apptest::StartedApp started;
};

TEST_F(PanelLibraryStartUp, TheLibraryKnowsTheTemplatesTheFrameAndTheSlot) {
    EXPECT_EQ(iw::kui::TemplateModule(), iw::GetLanguageModule());
    EXPECT_EQ(iw::kui::IconModule(), iw::GetLanguageModule());
    ASSERT_NE(started.frame, 0u);
    EXPECT_EQ(iw::kui::FrameWindow(), started.frame);
    plat::WindowId before = iw::GetActiveModelessWindow();
    EXPECT_EQ(iw::KUISetCurrentDialog(started.frame), before);
    EXPECT_EQ(iw::GetActiveModelessWindow(), started.frame);
    EXPECT_EQ(iw::KUIGetCurrentDialog(), started.frame);
    iw::KUISetCurrentDialog(before);

    // The tabbed panel's template makes a library panel over the frame.
    auto* panel = new iw::IWKUITabPanel(-1);
    ASSERT_TRUE(panel->Create(iw::kTabbedPanelTemplate, nullptr, 0));
    EXPECT_EQ(iw::AWindow::FromWindow(panel->GetHandle()), panel);
    EXPECT_EQ(plat::owner(panel->GetHandle()), started.frame);
    EXPECT_EQ(plat::className(panel->GetHandle()), "KUIPanel");
    uint32_t st = plat::style(panel->GetHandle());
    EXPECT_NE(st & plat::WS_MINIMIZEBOX, 0u) << "the roll-up button";
    EXPECT_NE(st & plat::WS_THICKFRAME, 0u);
    EXPECT_GE(iw::KUIPanel::m_PanelList.find(panel), 0);
    plat::destroy(panel->GetHandle());
    EXPECT_LT(iw::KUIPanel::m_PanelList.find(panel), 0) << "the object went with its window";
}

}  // namespace
