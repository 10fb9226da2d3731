// The option dialogs of the rectangle and pointer tools as the user closes
// them: the corner radius typed (or moved by the scroll bar) is stored,
// clamped to 0..100 points; the contact check box is stored; Cancel keeps
// both preferences.

#include <gtest/gtest.h>

#include <string>

#include "Core/Props/Prefs.h"
#include "Core/Object/MString.h"
#include "tests/support/DialogDriver.h"
#include "tools/ToolOptionDialogs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace fwtest::tool_option_dialogs_test {
namespace {

using namespace iw;

// A preference without a value reads as an empty text, so a failed comparison prints instead of
// following a null pointer.
std::string Pref(const char* name) {
    MString* value = GetPrefValue(name);
    return value ? value->GetString() : std::string();
}

// Gives 0 while no such dialog is open. The drivers use this as "not yet" and simply look again
// when they are next called.
plat::WindowId FindDialog(const char* title) {
    for (plat::WindowId w : plat::topLevels())
        if (plat::isDialog(w) && plat::text(w) == title)
            return w;
    return 0;
}

// The mask limits the query to the position, and SB_CTL says that the window asked is itself the
// scroll bar and not a window with bars at its edge.
int32_t BarPosition(plat::WindowId dialog) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    plat::scrollInfo(plat::dlgItem(dialog, kCornerRadiusBar), plat::SB_CTL, info);
    return info.pos;
}

class ToolOptionDialogsTest : public LanguageFrameworkTest {
protected:
    // What the driver saw while the dialog was open. The bar runs from 0 to 100, so -1 marks a
    // position that was never read.
    struct Seen {
        std::string field;
        int32_t bar = -1, barAfterTyping = -1;
        bool shown = false;
        bool checked = false;
    };

    // Opens the rectangle dialog, notes what it shows, types the text (a
    // change notice follows, as typing sends one) and ends with the button.
    Seen RunRectangle(const char* typed, uint32_t button, intptr_t expected) {
        Seen seen;
        RunWithDialogDriver(
            "RectangleOptionsTestDriver",
            [&] {
                // The driver may be called again before the dialog has closed; without this check
                // it would type and press the button a second time.
                if (seen.shown)
                    return;
                if (plat::WindowId w = FindDialog("Rectangle")) {
                    seen.shown = true;
                    // The field and the bar are read before anything is typed, so they show what
                    // the dialog opened with.
                    seen.field = plat::dlgItemText(w, kCornerRadiusItem);
                    seen.bar = BarPosition(w);
                    plat::setDlgItemText(w, kCornerRadiusItem, typed);
                    // Sent and not posted: the dialog has dealt with the change by the time the
                    // bar is read again.
                    plat::send(w, plat::Ev::Command, kCornerRadiusItem,
                               plat::makeWparam(kCornerRadiusItem, plat::EN_CHANGE),
                               intptr_t(plat::dlgItem(w, kCornerRadiusItem)));
                    seen.barAfterTyping = BarPosition(w);
                    plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                // The dialog's result is the id of the button that closed it, so the callers pass
                // the same id as button and as expected.
                EXPECT_EQ(RunRectangleOptions(), expected);
            });
        EXPECT_TRUE(seen.shown) << "the dialog showed";
        return seen;
    }

    // Serves both tools, whose dialogs use the same check box id. The returned checked is the
    // state on opening, before tick is applied.
    Seen RunPointer(bool tick, uint32_t button, bool lasso = false) {
        Seen seen;
        const char* title = lasso ? "Lasso Tool" : "Pointer Tool";
        RunWithDialogDriver(
            "PointerOptionsTestDriver",
            [&] {
                if (seen.shown)
                    return;
                if (plat::WindowId w = FindDialog(title)) {
                    seen.shown = true;
                    seen.checked = plat::isDlgButtonChecked(w, kContactSensitiveItem) == plat::BST_CHECKED;
                    plat::checkDlgButton(w, kContactSensitiveItem, tick ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                    plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                if (lasso)
                    RunLassoOptions(nullptr);
                else
                    RunPointerOptions(nullptr);
            });
        EXPECT_TRUE(seen.shown) << "the dialog showed";
        return seen;
    }
};

TEST_F(ToolOptionDialogsTest, TheRectangleDialogStoresTheRadiusClampedAndCancelKeepsIt) {
    const struct {
        const char* typed;
        double stored;
        int32_t bar;
    } cases[] = {
        {"12.5", 12.5, 13}, {"150", 100, 100}, {"-4", 0, 0}, {"abc", 0, 0}, {"0", 0, 0}, {"7.25", 7.25, 7},
    };
    // Nothing is reset between the cases: each OK overwrites the radius before it, and the 7.25 of
    // the last case is what the Cancel check below starts from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        RunRectangle(c.typed, plat::IDOK, plat::IDOK);
        // The stored text goes through a fixed-point value here, hence the small tolerance; the
        // text itself is compared exactly on the next line. Typing "150" must store 100, not 150
        // that is only clamped on reading.
        EXPECT_NEAR(FixedToDouble(ReadCornerRoundness()), c.stored, 1e-4);
        EXPECT_EQ(std::stod(Pref("RectangleCornerRoundness")), c.stored) << "a point text";
    }
    // It opens on the stored radius with the bar beside it; typing moves
    // the bar; Cancel changes nothing.
    const Seen seen = RunRectangle("42", plat::IDCANCEL, plat::IDCANCEL);
    // Only the beginning is compared, so the field may show something after the number.
    EXPECT_EQ(seen.field.rfind("7.25", 0), 0u) << seen.field;
    // The bar has whole steps, so 7.25 sits at 7.
    EXPECT_EQ(seen.bar, 7);
    EXPECT_EQ(seen.barAfterTyping, 42);
    // The typed 42 had already moved the bar, yet Cancel must leave the stored value alone.
    EXPECT_NEAR(FixedToDouble(ReadCornerRoundness()), 7.25, 1e-4);
}

TEST_F(ToolOptionDialogsTest, ThePointerDialogStoresTheContactSwitch) {
    SetPrefByName("PointerContactSensitive", "No");
    // The state seen on each opening proves the store before it: "No" opens unticked, and after OK
    // with a tick the next dialog opens ticked. The Cancel run clears the box first, so it would
    // show up if it were stored.
    Seen seen = RunPointer(true, plat::IDOK);
    EXPECT_FALSE(seen.checked);
    EXPECT_EQ(Pref("PointerContactSensitive"), "Yes");
    seen = RunPointer(false, plat::IDCANCEL);
    EXPECT_TRUE(seen.checked);
    EXPECT_EQ(Pref("PointerContactSensitive"), "Yes") << "Cancel keeps it";
    RunPointer(false, plat::IDOK);
    EXPECT_EQ(Pref("PointerContactSensitive"), "No");
}

TEST_F(ToolOptionDialogsTest, TheLassoDialogStoresItsOwnContactSwitch) {
    // Both switches start at "No", so a lasso dialog writing to the pointer's preference would be
    // caught.
    SetPrefByName("PointerContactSensitive", "No");
    SetPrefByName("LassoContactSensitive", "No");
    Seen seen = RunPointer(true, plat::IDOK, true);
    EXPECT_FALSE(seen.checked);
    EXPECT_EQ(Pref("LassoContactSensitive"), "Yes");
    EXPECT_EQ(Pref("PointerContactSensitive"), "No") << "the pointer keeps its own";
    seen = RunPointer(false, plat::IDCANCEL, true);
    EXPECT_TRUE(seen.checked);
    EXPECT_EQ(Pref("LassoContactSensitive"), "Yes");
}

TEST_F(ToolOptionDialogsTest, AnUnreadableStoredRadiusReadsAsZero) {
    // Text that is no number gives 0, while a number out of range is clamped: 1e9 becomes 100 and
    // -5 becomes 0. "nan" needs care of its own, since it compares false with both limits and can
    // slip through a plain clamp.
    for (const char* text : {"", "x", "nan", "1e9", "-5"}) {
        SCOPED_TRACE(text);
        SetPrefByName("RectangleCornerRoundness", text);
        const double want = std::string(text) == "1e9" ? 100 : 0;
        EXPECT_EQ(FixedToDouble(ReadCornerRoundness()), want);
    }
}

}  // namespace
}  // namespace fwtest::tool_option_dialogs_test
