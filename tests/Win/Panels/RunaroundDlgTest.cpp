// The run-around dialog driven headless through its controls: the choice
// shows or hides the standoff fields, OK reads every field back (hidden
// ones too) and Cancel leaves the caller's values alone.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Core/Resources/LanguageLibraries.h"
#include "Win/Panels/RunaroundDlg.h"
#include "Win/View/RunaroundDialog.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/FrameworkSupport.h"

namespace fwtest {
namespace {

using iw::Fixed;
// One point as a fixed-point number with 16 fraction bits: 12 * kPt is 786432, which the dialog's
// field shows as 12.
constexpr Fixed kPt = 65536;

// Keeps the language libraries loaded around each test; they are freed last, after the base class
// has shut down.
class RunaroundDlgTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without its resources.
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
    }
    void TearDown() override {
        // The runner outlasts a single test, and the last test here expects to start with none
        // installed.
        iw::SetRunaroundDialogRunner(nullptr);
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }
    static plat::WindowId Dialog() {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Run-around")
                return w;
        return 0;
    }
    // Sent, not posted: the dialog has handled the button when this returns, so the fields can be
    // checked straight away.
    static void Command(plat::WindowId dlg, uint32_t id) {
        plat::send(dlg, plat::Ev::Command, id, uintptr_t(id), intptr_t(plat::dlgItem(dlg, id)));
    }
    // Reads each field's own visible bit. A mixture leaves all false and any true, which fails the
    // comparison; otherwise both agree and either is the answer.
    static bool FieldsShown(plat::WindowId dlg) {
        bool all = true, any = false;
        for (uint32_t id : iw::kRunaroundFields) {
            const bool shown = (plat::style(plat::dlgItem(dlg, id)) & plat::WS_VISIBLE) != 0;
            all = all && shown;
            any = any || shown;
        }
        EXPECT_EQ(all, any) << "the fields show and hide together";
        return all;
    }
};

TEST_F(RunaroundDlgTest, TheChoiceShowsTheFieldsOkReadsThemCancelKeepsTheValues) {
    struct Case {
        const char* label;
        bool on;
        std::vector<uint32_t> clicks;  // choice buttons pressed in turn
        const char* typed;             // into the third value's field (105), or null
        uint32_t end;                  // OK or Cancel
        bool shownAtStart, answer, onAfter;
        std::array<Fixed, 4> after;
    };
    // The second and fourth values differ from the rest, so exchanging them with a neighbour would
    // be noticed.
    const std::array<Fixed, 4> start{12 * kPt, 6 * kPt, 12 * kPt, 3 * kPt};
    // The first case changes just the third value, from 12 to 20 points. The third case types 40,
    // but Cancel must discard both that and the switch to off.
    const Case cases[] = {
        {"switched on, a standoff typed", false, {iw::kRunaroundOnItem}, "20", plat::IDOK, false, true, true,
         {12 * kPt, 6 * kPt, 20 * kPt, 3 * kPt}},
        {"off: OK keeps the hidden values", false, {}, nullptr, plat::IDOK, false, true, false, start},
        {"switched off, then Cancel", true, {iw::kRunaroundOffItem}, "40", plat::IDCANCEL, true, false, true, start},
        {"off and on again", true, {iw::kRunaroundOffItem, iw::kRunaroundOnItem}, nullptr, plat::IDOK, true, true,
         true, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        bool on = c.on;
        std::array<Fixed, 4> values = start;
        // Starts as the opposite of the expected answer, so a dialog that never returned one
        // cannot pass.
        bool answer = !c.answer;
        plat::WindowId dlg = 0;
        const bool ran = RunDialogScript(
            "RunaroundDlgTestDriver",
            {{[&] { return (dlg = Dialog()) != 0; },
              [&] {
                  EXPECT_EQ(FieldsShown(dlg), c.shownAtStart);
                  EXPECT_EQ(plat::isDlgButtonChecked(dlg, iw::kRunaroundOnItem) == plat::BST_CHECKED, c.on);
                  // Checked in every case, so the fields must be filled from the caller's values
                  // even when they start hidden.
                  EXPECT_EQ(plat::dlgItemText(dlg, 103), "12");
                  for (uint32_t id : c.clicks) {
                      Command(dlg, id);
                      // Checked after each button in turn, so the off and on again case proves the
                      // hidden state in between as well as the final one.
                      EXPECT_EQ(FieldsShown(dlg), id == iw::kRunaroundOnItem);
                  }
                  if (c.typed)
                      plat::setDlgItemText(dlg, 105, c.typed);
                  Command(dlg, c.end);
              }}},
            [&] {
                plat::testing::ExpectModalRuns driven;
                // The switch and the four values are passed by address and changed in place when
                // OK is pressed.
                answer = iw::RunRunaroundDlg(&on, values.data(), nullptr);
            });
        EXPECT_TRUE(ran);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(on, c.onAfter);
        EXPECT_EQ(values, c.after);
    }
}

// Installed as the view's runner, the text wrap command finds a dialog.
TEST_F(RunaroundDlgTest, InstalledItIsTheViewsDialog) {
    EXPECT_FALSE(iw::HasRunaroundDialogRunner());
    iw::SetRunaroundDialogRunner(&iw::RunRunaroundDlg);
    EXPECT_TRUE(iw::HasRunaroundDialogRunner());
    bool on = true;
    std::array<Fixed, 4> values{};
    const bool ran = RunDialogScript("RunaroundDlgTestDriver",
                                     {{[&] { return Dialog() != 0; }, [&] { Command(Dialog(), plat::IDCANCEL); }}},
                                     [&] {
                                         plat::testing::ExpectModalRuns driven;
                                         // Goes through the view's entry point, not the dialog
                                         // function directly, so finding a window to cancel proves
                                         // that the installed runner was called.
                                         EXPECT_FALSE(iw::RunRunaroundDialog(&on, values.data(), nullptr));
                                     });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(on);
}

}  // namespace
}  // namespace fwtest
