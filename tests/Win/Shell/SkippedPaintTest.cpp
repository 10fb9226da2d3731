// Document windows paint only while the application wants idle updates: a
// paint that comes while an open is in progress (the file dialog up, the
// new window not yet active) is only validated. Such a window is drawn
// again once the open ends, whether it is the active window or not.

#include <gtest/gtest.h>

#include <filesystem>

#include "Core/Object/MList.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/View/IWWindow.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"

namespace iw {
namespace skipped_paint_test {

class SkippedPaint : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        dir = apptest::MakeScratchSettings("iw-skipped-paint");
        started = apptest::StartFreshApplication();
        plat::show(started.frame, plat::SW_SHOW);
        started.aide->ShowDeferredFrame();
    }
    void TearDown() override {
        apptest::CloseApplication(started);
        apptest::RemoveScratchSettings(dir);
    }
    // The window's pending paint is delivered now.
    static void PaintNow(plat::WindowId w) {
        plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), false);
        plat::send(w, plat::Ev::Paint, 0, 0, 0);
    }

    std::filesystem::path dir;
    apptest::StartedApp started;
};

TEST_F(SkippedPaint, AWindowLeftBlankWhileBusyIsDrawnWhenTheOpenEnds) {
    started.aide->NewDocument();
    started.aide->NewDocument();
    MList* windows = DocumentWindowList();
    ASSERT_NE(windows, nullptr);
    ASSERT_EQ(windows->Count(), 2);
    auto* first = ObjectCast<IWWindowAide>(windows->At(0));
    auto* second = ObjectCast<IWWindowAide>(windows->At(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    PaintNow(first->GetHWND());
    PaintNow(second->GetHWND());
    EXPECT_FALSE(first->IsPaintSkipped());
    EXPECT_TRUE(plat::updateRegion(first->GetHWND()).empty());

    // Busy: the paint of the first window only validates it.
    started.aide->SetNeedsIdle(false);
    PaintNow(first->GetHWND());
    EXPECT_TRUE(first->IsPaintSkipped());
    EXPECT_FALSE(second->IsPaintSkipped());
    EXPECT_TRUE(plat::updateRegion(first->GetHWND()).empty()) << "validated, not drawn";
    started.aide->SetNeedsIdle(true);
    RepaintWindowsSkippedWhileBusy();
    EXPECT_FALSE(plat::updateRegion(first->GetHWND()).empty()) << "to be drawn again";
    EXPECT_TRUE(plat::updateRegion(second->GetHWND()).empty()) << "the other window was drawn already";
    plat::send(first->GetHWND(), plat::Ev::Paint, 0, 0, 0);
    EXPECT_FALSE(first->IsPaintSkipped());
    RepaintWindowsSkippedWhileBusy();
    EXPECT_TRUE(plat::updateRegion(first->GetHWND()).empty()) << "drawn: nothing more to do";
}

}  // namespace skipped_paint_test
}  // namespace iw
