// The trace tool's dialogs as the user works them: the options dialog
// opens on the stored settings, keeps the colour count and the width within
// their ranges at the next change, shows the method's controls and stores
// the choices through the tool's options command; Cancel keeps them. The
// wand's dialog reads and writes "WandToolOptions".

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DialogControls.h"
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

// The result doubles as a yes/no: 0 means no such dialog is up yet, so a driver callback can test
// it and simply wait for its next call. The title must match exactly.
plat::WindowId FindDialog(const char* title) {
    for (plat::WindowId w : plat::topLevels())
        if (plat::isDialog(w) && plat::text(w) == title)
            return w;
    return 0;
}

// What a test wants to check inside the dialog has to be gathered in act(), since RunOptions
// returns after the modal run is over; the stored settings are then read after it.
class TraceDialogsTest : public LanguageFrameworkTest {
protected:
    // Opens the options through the tool, hands the dialog to act(), then
    // presses the button.
    void RunOptions(const std::function<void(plat::WindowId)>& act, uint32_t button) {
        // Default hooks replace whatever an earlier test may have set, so each run starts from the
        // same state.
        SetTraceDialogHooksForTesting(TraceDialogHooks{});
        bool shown = false;
        RunWithDialogDriver(
            "TraceOptionsTestDriver",
            [&] {
                if (shown)
                    return;
                if (plat::WindowId w = FindDialog("Trace Tool")) {
                    // Set before act() runs: should the driver be called again while act() is
                    // sending messages, it returns at once instead of working the dialog twice.
                    shown = true;
                    act(w);
                    // Posted rather than sent, so the button is handled after this callback has
                    // returned and not from within it.
                    plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                GetTraceTool()->ShowOptions();
            });
        // Without this check a dialog that did not open would pass unnoticed, because act() and
        // its button press would just be skipped.
        EXPECT_TRUE(shown);
    }
};

// Sent synchronously, so the dialog has dealt with the notification by the time this returns and
// the caller can read the controls on the next line. The note travels in 16 bits, packed with the
// control's id.
void Command(plat::WindowId w, uint32_t id, uint32_t note) {
    plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, uint16_t(note)), intptr_t(plat::dlgItem(w, id)));
}

// The selection is set first and reported second, so a handler that reads the combo box on the
// notification finds the new index.
void Select(plat::WindowId w, uint32_t id, int32_t index) {
    SetDlgComboSel(w, id, index);
    Command(w, id, plat::CBN_SELCHANGE);
}

bool Shown(plat::WindowId w, uint32_t id) {
    return plat::isVisible(plat::dlgItem(w, id));
}

TEST_F(TraceDialogsTest, ColoursAndWidthAreKeptInRangeAtTheNextChange) {
    // The rows cover both ends of each range, 2 to 256 for colours and 2 to 10 for the width, plus
    // one value inside that must pass unchanged.
    const struct {
        uint32_t typedInto;
        const char* typed;
        const char* shownAfter;  // once another control reports a change
        const char* key;
        int32_t stored;
    } cases[] = {
        {kTraceColorsItem, "1", "2", "TraceNumColors", 2},
        {kTraceColorsItem, "300", "256", "TraceNumColors", 256},
        {kTraceColorsItem, "8", "8", "TraceNumColors", 8},
        {kTraceWidthItem, "12", "10", "TraceNumPoint", 10},
        {kTraceWidthItem, "1.5", "2", "TraceNumPoint", 2},
        {kTraceWidthItem, "1", "2", "TraceNumPoint", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        RegisterPrefs();
        std::string before, after;
        RunOptions(
            [&](plat::WindowId w) {
                plat::setDlgItemText(w, c.typedInto, c.typed);
                Command(w, c.typedInto, plat::EN_CHANGE);
                before = plat::dlgItemText(w, c.typedInto);
                // A click reported by a different control is what brings the correction: "300" is
                // still in the field when before is read, and "256" when after is read.
                Command(w, kTraceUniformItem, plat::BN_CLICKED);
                after = plat::dlgItemText(w, c.typedInto);
            },
            plat::IDOK);
        EXPECT_EQ(before, c.typed) << "its own notification leaves it";
        EXPECT_EQ(after, c.shownAfter);
        EXPECT_EQ(GetPrefInteger(c.key), c.stored);
    }
}

TEST_F(TraceDialogsTest, TheMethodChoosesTheControlsAndOKStoresTheChoices) {
    RegisterPrefs();
    // The starting values differ from all the expected ones, so a field that act() does not fill
    // in fails its check.
    struct Seen {
        std::string colours;
        int32_t method = -1, resolution = -1;
        bool outlineShows = false, centreShows = false, bothShows = false;
    } seen;
    RunOptions(
        [&](plat::WindowId w) {
            seen.colours = plat::dlgItemText(w, kTraceColorsItem);
            seen.method = GetDlgComboSel(w, kTraceMethodItem);
            seen.resolution = GetDlgComboSel(w, kTraceResolutionItem);
            // Each method has one control of its own: areas for 0, uniform for 1, width for 2.
            // Testing that the other two are hidden catches a control left over from the previous
            // method.
            seen.outlineShows = Shown(w, kTraceAreasItem) && !Shown(w, kTraceUniformItem) && !Shown(w, kTraceWidthItem);
            Select(w, kTraceMethodItem, 1);
            seen.centreShows = Shown(w, kTraceUniformItem) && !Shown(w, kTraceAreasItem) && !Shown(w, kTraceWidthItem);
            Select(w, kTraceMethodItem, 2);
            seen.bothShows = Shown(w, kTraceWidthItem) && !Shown(w, kTraceUniformItem) && !Shown(w, kTraceAreasItem);
            Select(w, kTraceGreysItem, 1);
            Select(w, kTraceLayersItem, 2);
            Select(w, kTraceColorModeItem, 1);
            // Beyond the range on purpose: the stored tolerance is expected to be 255.
            plat::setDlgItemText(w, kTraceLevelItem, "300");
            Command(w, kTraceLevelItem, plat::EN_CHANGE);
            // A scroll message identifies its control by the window handle, here the item numbered
            // one above the noise item.
            plat::send(w, plat::Ev::HScroll, plat::SB_PAGEDOWN, plat::makeWparam(plat::SB_PAGEDOWN, 0),
                       intptr_t(plat::dlgItem(w, kTraceNoiseItem + 1)));
        },
        plat::IDOK);
    EXPECT_EQ(seen.colours, "16");
    EXPECT_EQ(seen.method, 0);
    EXPECT_EQ(seen.resolution, 1);
    EXPECT_TRUE(seen.outlineShows);
    EXPECT_TRUE(seen.centreShows);
    EXPECT_TRUE(seen.bothShows);
    EXPECT_EQ(GetPrefInteger("TracePath"), 2);
    // Checked as on or off, without tying the test to the particular nonzero value stored.
    EXPECT_NE(GetPrefInteger("TraceColors"), 0);
    EXPECT_EQ(GetPrefInteger("TraceLayer"), 2);
    EXPECT_NE(GetPrefInteger("TraceColorMode"), 0);
    EXPECT_EQ(GetPrefInteger("WandToolTolerance"), 255);
    EXPECT_EQ(GetPrefInteger("TraceIgnore"), 7) << "noise 5 and a page of 2";
    // Cancel keeps everything.
    RunOptions([&](plat::WindowId w) { Select(w, kTraceMethodItem, 0); }, plat::IDCANCEL);
    // Method 0 was picked before Cancel, so the 2 still stored shows that a selection alone does
    // not write the setting.
    EXPECT_EQ(GetPrefInteger("TracePath"), 2);
}

TEST_F(TraceDialogsTest, TheWandDialogReadsAndWritesItsKey) {
    // The "5" row shows a value other than 1 read as checked and written back as "1" on OK. For
    // the Cancel rows the final check compares with stored, not with after.
    const struct {
        const char* stored;
        uint32_t button;
        bool convertShown;
        const char* after;
    } cases[] = {{"5", plat::IDOK, true, "1"},
                 {"0", plat::IDOK, false, "0"},
                 {"0", plat::IDCANCEL, false, "0"},
                 {"1", plat::IDCANCEL, true, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.button == plat::IDOK ? " OK" : " Cancel"));
        SetPrefByName("WandToolOptions", c.stored);
        bool shown = false, convert = false;
        bool answered = false;
        RunWithDialogDriver(
            "WandOptionsTestDriver",
            [&] {
                if (shown)
                    return;
                if (plat::WindowId w = FindDialog("Trace Selection")) {
                    shown = true;
                    convert = plat::isDlgButtonChecked(w, kWandConvertItem) == plat::BST_CHECKED;
                    plat::post(w, plat::Ev::Command, c.button, c.button, intptr_t(plat::dlgItem(w, c.button)));
                }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                answered = RunWandOptions();
            });
        EXPECT_TRUE(shown);
        EXPECT_EQ(convert, c.convertShown);
        EXPECT_EQ(answered, c.button == plat::IDOK);
        MString* value = GetPrefValue("WandToolOptions");
        // A missing value reads as an empty string, which matches no row, so it fails the
        // comparison rather than dereferencing null.
        EXPECT_EQ(value ? value->GetString() : std::string(), c.button == plat::IDOK ? c.after : c.stored);
    }
}

}  // namespace
}  // namespace fwtest::trace_dialogs_test
