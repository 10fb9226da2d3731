// The trace tool's dialogs as the user closes them: the options dialog
// opens on the stored settings and stores what was typed and chosen (with
// the tool's options command), Cancel keeps them; the selection dialog
// answers the chosen action and false for Cancel.

#include <gtest/gtest.h>

#include <string>

#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "tests/support/DialogDriver.h"
#include "tools/TraceJob.h"
#include "tools/TraceTool.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace fwtest::trace_dialogs_test {
namespace {

using namespace iw;

plat::WindowId FindDialog(const char* title) {
    for (plat::WindowId w : plat::topLevels())
        if (plat::isDialog(w) && plat::text(w) == title)
            return w;
    return 0;
}

class TraceDialogsTest : public LanguageFrameworkTest {};

TEST_F(TraceDialogsTest, TheOptionsDialogStoresTheSettingsAndCancelKeepsThem) {
    SetTraceDialogHooksForTesting(TraceDialogHooks{});
    struct Seen {
        bool shown = false;
        int32_t colors = 0;
        bool outline = false, normal = false;
    };
    auto run = [&](uint32_t button) {
        Seen seen;
        RunWithDialogDriver(
            "TraceOptionsTestDriver",
            [&] {
                if (seen.shown)
                    return;
                if (plat::WindowId w = FindDialog("Trace Tool")) {
                    seen.shown = true;
                    bool ok = false;
                    seen.colors = plat::dlgItemInt(w, 101, &ok, false);
                    seen.outline = plat::isDlgButtonChecked(w, 107) == plat::BST_CHECKED;
                    seen.normal = plat::isDlgButtonChecked(w, 114) == plat::BST_CHECKED;
                    plat::setDlgItemText(w, 101, "8");
                    plat::checkRadioButton(w, 107, 110, 108);
                    plat::setDlgItemText(w, 119, "300");
                    plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                GetTraceTool()->ShowOptions();
            });
        EXPECT_TRUE(seen.shown);
        return seen;
    };
    Seen seen = run(plat::IDCANCEL);
    EXPECT_EQ(seen.colors, 16);
    EXPECT_TRUE(seen.outline);
    EXPECT_TRUE(seen.normal);
    EXPECT_EQ(GetPrefInteger("TraceNumColors"), 16);
    EXPECT_EQ(GetPrefInteger("TracePath"), 0);
    run(plat::IDOK);
    EXPECT_EQ(GetPrefInteger("TraceNumColors"), 8);
    EXPECT_EQ(GetPrefInteger("TracePath"), 1);
    EXPECT_EQ(GetPrefInteger("WandToolTolerance"), 255);  // clamped
    seen = run(plat::IDCANCEL);
    EXPECT_EQ(seen.colors, 8);
}

TEST_F(TraceDialogsTest, TheSelectionDialogAnswersTheChosenAction) {
    for (uint32_t button : {plat::IDOK, plat::IDCANCEL}) {
        bool shown = false;
        int16_t action = 0;
        bool answered = true;
        RunWithDialogDriver(
            "WandActionTestDriver",
            [&] {
                if (shown)
                    return;
                if (plat::WindowId w = FindDialog("Trace Selection")) {
                    shown = true;
                    EXPECT_EQ(plat::isDlgButtonChecked(w, kWandTraceInsideItem), plat::BST_CHECKED);
                    plat::checkRadioButton(w, kWandTraceInsideItem, kWandConvertItem, kWandConvertItem);
                    plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                answered = RunWandActionDialog(&action);
            });
        EXPECT_TRUE(shown);
        EXPECT_EQ(answered, button == plat::IDOK);
        EXPECT_EQ(action, button == plat::IDOK ? 1 : 0);
    }
}

}  // namespace
}  // namespace fwtest::trace_dialogs_test
