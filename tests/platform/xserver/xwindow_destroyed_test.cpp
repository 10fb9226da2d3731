// A window whose X window another client destroys (xdotool windowclose) on
// a real X server: Qt never learns of it, so plat closes the window as its
// close box does. A modal dialog lost so ends as by Escape (IDCANCEL) and
// gives its owner back, instead of keeping the owner disabled for good.
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "platform/qt/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/ExternalTool.h"

namespace {

constexpr char kLostDialogModule[] = R"(
dialog 100 "LostDialog" rect 0 0 120 60 font "MS Shell Dlg" 8 style WS_POPUP|WS_CAPTION|WS_SYSMENU|DS_MODALFRAME
  control 1 BUTTON "OK" rect 10 40 40 14 style WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_DEFPUSHBUTTON
end
)";

// What the forced end of a dialog nothing closed answers.
constexpr intptr_t kStillOpen = 77;

TEST(ServerDestroyedWindow, ADialogWhoseWindowAnotherClientDestroysEndsAsByEscape) {
    ASSERT_TRUE(plat::init(0, nullptr));
    if (!iw::test::ToolAvailable("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    plat::Module module;
    std::string error;
    ASSERT_TRUE(module.parse(kLostDialogModule, "lost.iwr", {}, &error)) << error;
    const plat::DlgTemplate* tmpl = module.dialog(plat::ResId(100u));
    ASSERT_NE(tmpl, nullptr);
    plat::WindowClass cls;
    cls.name = "LostDialogOwner";
    cls.proc = [](plat::Event& e) { return plat::defaultProc(e); };
    ASSERT_TRUE(plat::registerClass(cls));
    plat::CreateSpec spec;
    spec.cls = "LostDialogOwner";
    spec.text = "LostDialogOwner";
    spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
    spec.rect = {0, 0, 200, 150};
    const plat::WindowId owner = plat::create(spec);
    ASSERT_NE(owner, 0u);

    // Once the dialog is on the server, another client destroys its window;
    // a dialog still open three seconds later is ended by force.
    bool destroyed = false;
    std::string destroyError;
    auto since = std::chrono::steady_clock::now();
    plat::testing::ExpectModalRuns expect;
    plat::testing::repeatUntil([&] {
        plat::WindowId dialog = 0;
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::text(w) == "LostDialog")
                dialog = w;
        if (!destroyed) {
            const std::optional<std::string> found = iw::test::RunTool("xdotool search --name '^LostDialog$'");
            if (!dialog || !found || found->empty())
                return false;
            const std::string id = found->substr(0, found->find('\n'));
            if (std::system(("xdotool windowclose " + id).c_str()) != 0)
                destroyError = "xdotool windowclose failed";
            destroyed = true;
            since = std::chrono::steady_clock::now();
            return false;
        }
        if (!dialog)
            return true;
        if (std::chrono::steady_clock::now() - since < std::chrono::seconds(3))
            return false;
        plat::endDialog(dialog, kStillOpen);
        return true;
    });
    const intptr_t answer = plat::dialogBox(*tmpl, owner, [](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Command && (e.code == plat::IDOK || e.code == plat::IDCANCEL)) {
            plat::endDialog(e.window, intptr_t(e.code));
            return 1;
        }
        return 0;
    }, 0);
    EXPECT_TRUE(destroyed) << "the dialog reached the server";
    EXPECT_TRUE(destroyError.empty()) << destroyError;
    EXPECT_EQ(answer, plat::IDCANCEL) << "the lost dialog ended as by Escape";
    EXPECT_TRUE(plat::isEnabled(owner)) << "its owner takes input again";
    plat::destroy(owner);
    plat::unregisterClass("LostDialogOwner");
}

}  // namespace
