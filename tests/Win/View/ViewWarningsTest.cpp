// The view's two warnings as the user answers them: the launch-and-edit
// warning goes on with OK and stops with Cancel, the lens warning shows once
// a run; a ticked box turns either off.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/DialogDriver.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/View/ViewDialogs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace fwtest::view_warnings_test {
namespace {

using namespace iw;

class ViewWarningsTest : public LanguageFrameworkTest {
protected:
    struct Seen {
        std::string title;
        bool hasCancel = false;
        int shown = 0;
    };

    // Runs the call with a driver that, once the dialog titled `title`
    // shows, ticks the box when asked and presses the button.
    Seen Answer(const char* title, bool tick, uint32_t button, const std::function<void()>& call) {
        Seen seen;
        RunWithDialogDriver(
            "ViewWarningsTestDriver",
            [&] {
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == title) {
                        ++seen.shown;
                        seen.title = plat::text(w);
                        seen.hasCancel = plat::dlgItem(w, plat::IDCANCEL) != 0;
                        if (tick)
                            plat::checkDlgButton(w, kDoNotWarnAgainBox, plat::BST_CHECKED);
                        plat::send(w, plat::Ev::Command, button, plat::makeWparam(button, 0),
                                   intptr_t(plat::dlgItem(w, button)));
                    }
            },
            call);
        return seen;
    }
};

TEST_F(ViewWarningsTest, LaunchAndEditGoesOnWithOkAndATickedBoxTurnsItOff) {
    struct Case {
        const char* label;
        bool tick;
        uint32_t button;
        bool goesOn;
        bool stillOn;
    } cases[] = {
        {"OK", false, plat::IDOK, true, true},
        {"Cancel, even with the box ticked", true, plat::IDCANCEL, false, true},
        {"OK with the box ticked", true, plat::IDOK, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetPrefByName("WarnBeforeLaunchAndEdit", "Yes");
        bool result = !c.goesOn;
        const Seen seen = Answer("Launch and Edit", c.tick, c.button, [&] {
            plat::testing::ExpectModalRuns driven;
            result = WarnBeforeLaunchAndEdit();
        });
        EXPECT_EQ(seen.shown, 1);
        EXPECT_TRUE(seen.hasCancel);
        EXPECT_EQ(result, c.goesOn);
        EXPECT_EQ(GetPrefBool("WarnBeforeLaunchAndEdit"), c.stillOn);
    }
}

TEST_F(ViewWarningsTest, TheLensWarningShowsOnceARunAndNotWhenTurnedOff) {
    SetPrefByName("WarnSpotColorUnderLens", "Yes");
    Seen seen = Answer("Lens", false, plat::IDOK, [] {
        plat::testing::ExpectModalRuns driven;
        WarnSpotColorUnderLens();
    });
    EXPECT_EQ(seen.shown, 1);
    EXPECT_FALSE(seen.hasCancel) << "OK only";
    EXPECT_TRUE(GetPrefBool("WarnSpotColorUnderLens"));
    // Later in the same run: nothing shows (an unexpected dialog would fail
    // the test).
    WarnSpotColorUnderLens();
    EXPECT_TRUE(GetPrefBool("WarnSpotColorUnderLens"));
}

TEST_F(ViewWarningsTest, TheLensWarningWithTheBoxTickedTurnsItselfOff) {
    // The framework's set-up starts a fresh runtime: a new run of the program.
    SetPrefByName("WarnSpotColorUnderLens", "Yes");
    const Seen seen = Answer("Lens", true, plat::IDOK, [] {
        plat::testing::ExpectModalRuns driven;
        WarnSpotColorUnderLens();
    });
    EXPECT_EQ(seen.shown, 1);
    EXPECT_FALSE(GetPrefBool("WarnSpotColorUnderLens"));
    SetPrefByName("WarnSpotColorUnderLens", "No");
    WarnSpotColorUnderLens();  // off: nothing shows
}

}  // namespace
}  // namespace fwtest::view_warnings_test
