// The print dialog's colour-management dialog run headless: the kind
// combo shows the kind's controls, OK stores the choices, Cancel puts back
// every colour preference that changed while it was open (also those a
// nested dialog stored) and refreshes the colour-dependent fills once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Paint/ColorManagement.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Shell/ColorManagementPage.h"
#include "Win/Shell/PrefsSheet.h"
#include "Win/Shell/PrefsStandIns.h"
#include "Win/Shell/PrintColorDialog.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;

// Each test opens the real modal dialog through Run, which plays queued acts against it from
// inside its own message loop. Acts reach the window through Dialog, change controls as a user
// would, and end by posting the closing button. ColourPrefs takes snapshots before and after, so
// whole sets of preferences can be compared. The configuration folder is a scratch one, set before
// the base fixture starts and dropped after it has stopped.
class PrintColorDialogTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart, and the remove_all
        // clears what an earlier process with the same id may have left.
        scratch_ = fs::temp_directory_path() / ("iw-print-colour-" + std::to_string(::getpid()));
        fs::remove_all(scratch_);
        fs::create_directories(scratch_ / "config");
        ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
        LanguageFrameworkTest::SetUp();
    }
    void TearDown() override {
        LanguageFrameworkTest::TearDown();
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(scratch_);
    }
    // The title must match exactly, so this depends on the dialog's English text. It gives 0 while
    // no such dialog is visible.
    static plat::WindowId Dialog() {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Print Colour Management")
                return w;
        return 0;
    }
    // Setting the selection by message does not by itself tell the dialog, so the change
    // notification is sent by hand afterwards, as a user's pick would cause.
    static void Choose(uint32_t id, int index) {
        const plat::WindowId d = Dialog();
        plat::sendDlgItem(d, id, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(index), 0);
        plat::send(d, plat::Ev::Command, id, plat::makeWparam(id, plat::CBN_SELCHANGE), intptr_t(plat::dlgItem(d, id)));
    }
    // Values come in the order of the name list, so two snapshots compare index by index.
    static std::vector<std::string> ColourPrefs() {
        size_t count = 0;
        const char* const* names = iw::PrintColorPrefNames(&count);
        std::vector<std::string> values;
        for (size_t i = 0; i < count; ++i)
            values.push_back(iw::PrefText(names[i]));
        return values;
    }
    // Each act waits until the dialog is up. The last one must post a command that closes it,
    // since RunPrintColorDialog returns only then.
    intptr_t Run(std::vector<std::function<void()>> acts) {
        std::vector<DialogStep> steps;
        for (auto& act : acts)
            steps.push_back({[] { return Dialog() != 0; }, act});
        intptr_t answer = 0;
        EXPECT_TRUE(RunDialogScript("PrintColorDialogTestDriver", std::move(steps), [&] {
            plat::testing::ExpectModalRuns driven;
            answer = iw::RunPrintColorDialog(0);
        }));
        return answer;
    }

    fs::path scratch_;
};

TEST_F(PrintColorDialogTest, OkStoresTheChoicesAndCancelPutsEveryColourPreferenceBack) {
    for (const intptr_t button : {intptr_t(plat::IDOK), intptr_t(plat::IDCANCEL)}) {
        SCOPED_TRACE(button == plat::IDOK ? "OK" : "Cancel");
        iw::SetPrefByName("ColorManage", "0");
        // The OK pass leaves the preference and the mode at 1, so both are set back before the
        // Cancel pass.
        iw::CmSetMode(0);
        iw::SetPrefByName("CMSpotColor", "No");
        iw::SetPrefByName("CMIntent", "0");
        const std::vector<std::string> before = ColourPrefs();
        const int refreshes = iw::TileProcRefreshCount();
        // Both start as the opposite of what is expected, so an act that never ran fails the
        // checks.
        bool setupShownOnOpen = true, setupShownAfter = false;
        const intptr_t answer = Run({[&] {
            setupShownOnOpen = plat::isVisible(plat::dlgItem(Dialog(), 115));
            Choose(iw::kCmKindCombo, 1);
            setupShownAfter = plat::isVisible(plat::dlgItem(Dialog(), 115));
            plat::checkDlgButton(Dialog(), 124, plat::BST_CHECKED);
            // What the profiles dialog stores on its OK while this one is open.
            iw::StorePref("CMIntent", "2");
            // Posted, not sent, so the act returns before the dialog handles the button.
            plat::post(Dialog(), plat::Ev::Command, uint32_t(button), uintptr_t(button), 0);
        }});
        EXPECT_EQ(answer, button);
        EXPECT_FALSE(setupShownOnOpen) << "kind 0 shows no colour setup button";
        EXPECT_TRUE(setupShownAfter) << "kind 1 shows the colour setup button";
        if (button == plat::IDOK) {
            EXPECT_EQ(iw::PrefText("ColorManage"), "1");
            EXPECT_EQ(iw::CmGetMode(), 1);
            EXPECT_EQ(iw::PrefText("CMSpotColor"), "Yes");
            EXPECT_EQ(iw::PrefText("CMIntent"), "2");
            // Several preferences changed, yet the count rises by one only.
            EXPECT_EQ(iw::TileProcRefreshCount(), refreshes + 1);
        } else {
            EXPECT_EQ(ColourPrefs(), before);
            EXPECT_EQ(iw::CmGetMode(), 0);
            EXPECT_EQ(iw::TileProcRefreshCount(), refreshes + 1) << "what was tried is taken back";
        }
        EXPECT_EQ(Dialog(), 0u);
    }
}

TEST_F(PrintColorDialogTest, CancelWithNothingChangedRefreshesNothing) {
    iw::SetPrefByName("ColorManage", "0");
    const std::vector<std::string> before = ColourPrefs();
    const int refreshes = iw::TileProcRefreshCount();
    EXPECT_EQ(Run({[] { plat::post(Dialog(), plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL, 0); }}),
              plat::IDCANCEL);
    EXPECT_EQ(ColourPrefs(), before);
    EXPECT_EQ(iw::TileProcRefreshCount(), refreshes);
}

}  // namespace
}  // namespace fwtest
