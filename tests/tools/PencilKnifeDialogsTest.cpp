// The option dialogs of the pencil, the knife and the freeform tool as the
// user works them: each opens on the stored preferences, keeps typed values
// within their ranges, writes them on OK (and the tool reads them at its
// next press), and writes nothing on Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DialogControls.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"
#include "tools/FreeTool.h"
#include "tools/InkwrightTool.h"
#include "tools/KnifeTool.h"

namespace fwtest::pencil_knife_dialogs_test {
namespace {

using namespace iw;

// A null value turns into an empty string, so a key with no value fails its comparison with a
// readable mismatch instead of crashing the test.
std::string Pref(const char* name) {
    MString* value = GetPrefValue(name);
    return value ? value->GetString() : std::string();
}

// The title must match exactly and the window must be a dialog; with no such window the result is
// 0, which Drive takes as not open yet.
plat::WindowId FindDialog(const char* title) {
    for (plat::WindowId w : plat::topLevels())
        if (plat::isDialog(w) && plat::text(w) == title)
            return w;
    return 0;
}

bool Checked(plat::WindowId w, uint32_t id) {
    return plat::isDlgButtonChecked(w, id) == plat::BST_CHECKED;
}

bool Shown(plat::WindowId w, uint32_t id) {
    return plat::isVisible(plat::dlgItem(w, id));
}

// The box is set to checked before the command goes out, so a handler that reads the button finds
// the new state. This only turns a box on: a second call leaves it checked. Clearing one needs
// checkDlgButton with BST_UNCHECKED, as the pencil modes test does for the dots.
void Click(plat::WindowId w, uint32_t id) {
    plat::checkDlgButton(w, id, plat::BST_CHECKED);
    plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED), intptr_t(plat::dlgItem(w, id)));
}

// first and last bound the group's ids. Checking id clears the others of the group, and the
// command that follows lets the dialog show and hide the controls of the chosen mode.
void Radio(plat::WindowId w, uint32_t first, uint32_t last, uint32_t id) {
    plat::checkRadioButton(w, first, last, id);
    plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED), intptr_t(plat::dlgItem(w, id)));
}

// Types the text into the field as a user would (the field has the focus).
void Type(plat::WindowId w, uint32_t id, const std::string& text) {
    plat::setFocus(plat::dlgItem(w, id));
    plat::setDlgItemText(w, id, text);
    // The send returns only after the dialog has handled the change, so a caller may read the
    // field or its bar straight afterwards and find the corrected value.
    plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, plat::EN_CHANGE), intptr_t(plat::dlgItem(w, id)));
}

// The request goes in the low word and the thumb position in the high word, as a scroll message
// packs them. The position is cut to 16 bits and matters only for the thumb requests; line and
// page steps leave it at 0.
void Scroll(plat::WindowId w, uint32_t bar, uint32_t request, int32_t thumb = 0) {
    plat::send(w, plat::Ev::HScroll, request, plat::makeWparam(request, uint16_t(thumb)),
               intptr_t(plat::dlgItem(w, bar)));
}

int32_t BarPos(plat::WindowId w, uint32_t bar) {
    plat::ScrollInfo info;
    // The mask tells the query which members to fill in, and without the position flag pos would
    // not be asked for.
    info.mask = plat::SIF_POS;
    plat::scrollInfo(plat::dlgItem(w, bar), plat::SB_CTL, info);
    return info.pos;
}

// Each test passes Drive the call that opens a modal dialog. That call blocks until the dialog
// closes, so the work on the controls has to happen in a driver callback while it runs. What the
// callback sees is copied to locals of the test and checked once Drive has returned.
class OptionDialogsTest : public LanguageFrameworkTest {
protected:
    // Opens the dialog with run(), hands it to act(), then presses button;
    // run's answer.
    intptr_t Drive(const char* title, const std::function<intptr_t()>& run,
                   const std::function<void(plat::WindowId)>& act, uint32_t button) {
        bool shown = false;
        // No button has this value, so an answer that was not filled in cannot pass for OK or
        // Cancel.
        intptr_t answer = -1;
        RunWithDialogDriver(
            "OptionDialogsTestDriver",
            [&] {
                // The driver may call back again while the dialog is still up; act and the closing
                // button must happen once only.
                if (shown)
                    return;
                if (plat::WindowId w = FindDialog(title)) {
                    // Set before act, because act sends messages to the dialog, and a callback
                    // arriving during them would otherwise start act a second time.
                    shown = true;
                    act(w);
                    // Posted, not sent: the button is handled after this callback has returned, so
                    // the dialog does not close underneath act.
                    plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                }
            },
            [&] {
                // Lives exactly as long as run(), so the modal loop is expected there and nowhere
                // else in the test.
                plat::testing::ExpectModalRuns driven;
                answer = run();
            });
        // If no dialog with this title came up, act did not run and the caller's locals still hold
        // their starting values. This names the title as the cause beside the failures that
        // follow.
        EXPECT_TRUE(shown) << title;
        return answer;
    }
};

// ---- pencil ----

TEST_F(OptionDialogsTest, PencilValuesAreKeptInRangeAndOrdered) {
    // The first four strings are typed, the last four are what OK must store. Widths are held to
    // 0..72 and precision to 1..10, and a minimum above the maximum is exchanged with it: 20 and
    // 10 are stored as 10 and 20.
    const struct {
        const char* label;
        const char* minTyped;
        const char* maxTyped;
        const char* nibTyped;
        const char* precisionTyped;
        const char* minStored;
        const char* maxStored;
        const char* nibStored;
        const char* precisionStored;
    } cases[] = {
        {"minimum above maximum", "20", "10", "16", "5", "10", "20", "16", "5"},
        {"too wide and negative", "-3", "100", "100", "5", "0", "72", "72", "5"},
        {"precision below range", "0", "16", "8", "0", "0", "16", "8", "1"},
        {"precision above range", "0", "16", "8", "15", "0", "16", "8", "10"},
        {"fractions", "0.5", "12.25", "2.75", "7", "0.5", "12.25", "2.75", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RegisterPrefs();
        std::string precisionShown;
        EXPECT_EQ(Drive(
                      "Pencil Tool", [] { return RunPencilOptions(); },
                      [&](plat::WindowId w) {
                          // The width fields are hidden in plain mode, so the variable mode is
                          // chosen before anything is typed. It also accounts for the Yes and No
                          // expected of the two mode preferences below.
                          Radio(w, kPencilPlainItem, kPencilCalligraphicItem, kPencilVariableItem);
                          Type(w, kPencilMinWidthItem, c.minTyped);
                          Type(w, kPencilMaxWidthItem, c.maxTyped);
                          Type(w, kPencilNibWidthItem, c.nibTyped);
                          Type(w, kPencilPrecisionItem, c.precisionTyped);
                          // Read while the dialog is still open, to show that precision is
                          // corrected on the change itself and not only at OK: 15 already reads 10
                          // here.
                          precisionShown = plat::dlgItemText(w, kPencilPrecisionItem);
                      },
                      plat::IDOK),
                  plat::IDOK);
        EXPECT_EQ(precisionShown, c.precisionStored) << "the field is rewritten as it is typed";
        EXPECT_EQ(Pref("IWToolMinWidth"), c.minStored);
        EXPECT_EQ(Pref("IWToolMaxWidth"), c.maxStored);
        EXPECT_EQ(Pref("IWToolCalligraphicWidth"), c.nibStored);
        EXPECT_EQ(Pref("IWToolPrecision"), c.precisionStored);
        EXPECT_EQ(Pref("IWToolVariableWidth"), "Yes");
        EXPECT_EQ(Pref("IWToolCalligraphic"), "No");
        // The pencil reads what was stored at its next press.
        EXPECT_EQ(ReadPencilOptions().precision, std::stoi(c.precisionStored));
    }
}

TEST_F(OptionDialogsTest, PencilModesShowTheirControlsAndAreStored) {
    RegisterPrefs();
    SetPrefByName("IWToolCalligraphic", "Yes");
    SetPrefByName("IWToolVariableWidth", "Yes");
    SetPrefByName("IWToolConnectDots", "No");
    SetPrefByName("IWToolCalligraphicAngle", "30");
    struct Seen {
        // Every flag starts at the value its check rejects, so an act that did not run cannot
        // pass. That is why nibShown alone starts true.
        bool calligraphic = false, variableNib = false, minShown = false, maxShown = false, nibShown = true;
        bool dots = false;
        std::string angle;
        bool plainHidesAll = false, variableHidesAngle = false;
    } seen;
    Drive(
        "Pencil Tool", [] { return RunPencilOptions(); },
        [&](plat::WindowId w) {
            seen.calligraphic = Checked(w, kPencilCalligraphicItem);
            seen.variableNib = Checked(w, kPencilVariableNibItem);
            seen.minShown = Shown(w, kPencilMinWidthItem);
            seen.maxShown = Shown(w, kPencilMaxWidthItem);
            seen.nibShown = Shown(w, kPencilNibWidthItem);
            seen.dots = Checked(w, kPencilDotsItem);
            seen.angle = plat::dlgItemText(w, 2201);
            Radio(w, kPencilPlainItem, kPencilCalligraphicItem, kPencilPlainItem);
            seen.plainHidesAll = !Shown(w, 106) && !Shown(w, 2201) && !Shown(w, kPencilMinWidthItem) &&
                                 !Shown(w, kPencilNibWidthItem) && !Shown(w, kPencilSimplifyItem);
            Radio(w, kPencilPlainItem, kPencilCalligraphicItem, kPencilVariableItem);
            seen.variableHidesAngle = !Shown(w, 2201) && !Shown(w, 2202) && Shown(w, kPencilMinWidthItem) &&
                                      !Shown(w, kPencilFixedNibItem);
            // The mode and nib in force when OK is pressed decide what is stored. Ending on
            // calligraphic with the fixed nib must give calligraphic Yes and variable width No,
            // although variable width was Yes at the start.
            Radio(w, kPencilPlainItem, kPencilCalligraphicItem, kPencilCalligraphicItem);
            Radio(w, kPencilFixedNibItem, kPencilVariableNibItem, kPencilFixedNibItem);
            plat::checkDlgButton(w, kPencilDotsItem, plat::BST_UNCHECKED);
            // 400 is one full turn and 40 degrees, so 400 - 360 = 40 is stored.
            plat::setDlgItemText(w, 2201, "400");
        },
        plat::IDOK);
    EXPECT_TRUE(seen.calligraphic);
    EXPECT_TRUE(seen.variableNib);
    EXPECT_TRUE(seen.minShown && seen.maxShown);
    EXPECT_FALSE(seen.nibShown) << "the fixed width hides in variable calligraphic mode";
    EXPECT_TRUE(seen.dots) << "checked when the dots are not connected";
    EXPECT_EQ(seen.angle, "30");
    EXPECT_TRUE(seen.plainHidesAll);
    EXPECT_TRUE(seen.variableHidesAngle);
    EXPECT_EQ(Pref("IWToolCalligraphic"), "Yes");
    EXPECT_EQ(Pref("IWToolVariableWidth"), "No");
    // The box has the opposite sense to the preference: it was checked for No, and unchecking it
    // stores Yes.
    EXPECT_EQ(Pref("IWToolConnectDots"), "Yes");
    EXPECT_EQ(Pref("IWToolCalligraphicAngle"), "40") << "normalised into 0..360";
}

TEST_F(OptionDialogsTest, PencilCancelWritesNothingAndBarsStepTheFields) {
    RegisterPrefs();
    // One step below the upper limit, so the first line step reaches 10 and the second has to be
    // held there.
    SetPrefByName("IWToolPrecision", "9");
    int32_t precisionAfterTwoLines = 0;
    std::string maxAfterPage, maxAfterThumb;
    int32_t maxBar = -1;
    EXPECT_EQ(Drive(
                  "Pencil Tool", [] { return RunPencilOptions(); },
                  [&](plat::WindowId w) {
                      Radio(w, kPencilPlainItem, kPencilCalligraphicItem, kPencilVariableItem);
                      // A field's scroll bar has the field's id plus one; the tests for the other
                      // two dialogs rely on the same numbering.
                      Scroll(w, kPencilPrecisionItem + 1, plat::SB_LINEDOWN);
                      Scroll(w, kPencilPrecisionItem + 1, plat::SB_LINEDOWN);  // stays at 10
                      bool ok = false;
                      precisionAfterTwoLines = plat::dlgItemInt(w, kPencilPrecisionItem, &ok, true);
                      Scroll(w, kPencilMaxWidthItem + 1, plat::SB_PAGEDOWN);  // 16 + 10 points
                      maxAfterPage = plat::dlgItemText(w, kPencilMaxWidthItem);
                      // The thumb position is the width in points, so 70 must appear unchanged
                      // both in the field and as the bar's position.
                      Scroll(w, kPencilMaxWidthItem + 1, plat::SB_THUMBTRACK, 70);
                      maxAfterThumb = plat::dlgItemText(w, kPencilMaxWidthItem);
                      maxBar = BarPos(w, kPencilMaxWidthItem + 1);
                  },
                  plat::IDCANCEL),
              plat::IDCANCEL);
    EXPECT_EQ(precisionAfterTwoLines, 10);
    EXPECT_EQ(maxAfterPage, "26");
    EXPECT_EQ(maxAfterThumb, "70");
    EXPECT_EQ(maxBar, 70);
    EXPECT_EQ(Pref("IWToolPrecision"), "9");
    EXPECT_EQ(Pref("IWToolVariableWidth"), "No");
    // The text as registered, with its decimal, is still there, although the field read 26 and
    // then 70 before Cancel.
    EXPECT_EQ(Pref("IWToolMaxWidth"), "16.0");
}

// ---- knife ----

TEST_F(OptionDialogsTest, KnifeStoresItsOptionsWithTheWidthKeptWithin72Points) {
    // The bar holds whole points while the preference keeps the fraction: 12.5 is stored as typed
    // but puts the bar at 13. Values outside 0..72 move to the nearer limit, and the bar with
    // them.
    const struct {
        const char* typed;
        const char* stored;
        int32_t bar;
    } cases[] = {{"80", "72", 72}, {"12.5", "12.5", 13}, {"-4", "0", 0}, {"0", "0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Registering again restores the defaults. The case before stored KnifeIsClosed as Yes,
        // yet the closed box must open unchecked in this one.
        RegisterPrefs();
        bool fit = false, freehand = false, closed = true;
        int32_t bar = -1;
        Drive(
            "Knife Tool", [] { return RunKnifeOptions(); },
            [&](plat::WindowId w) {
                fit = Checked(w, kKnifeFitItem);
                freehand = Checked(w, kKnifeFreehandItem);
                closed = Checked(w, kKnifeClosedItem);
                Type(w, kKnifeWidthItem, c.typed);
                bar = BarPos(w, kKnifeWidthItem + 1);
                Radio(w, kKnifeFreehandItem, kKnifeStraightItem, kKnifeStraightItem);
                Click(w, kKnifeClosedItem);
            },
            plat::IDOK);
        EXPECT_TRUE(fit);
        EXPECT_TRUE(freehand);
        EXPECT_FALSE(closed);
        EXPECT_EQ(bar, c.bar);
        EXPECT_EQ(Pref("KnifeWidth"), c.stored);
        EXPECT_EQ(Pref("KnifeIsIW"), "No");
        EXPECT_EQ(Pref("KnifeIsClosed"), "Yes");
        // The fit box is only looked at, so its default must come through OK unchanged.
        EXPECT_EQ(Pref("KnifeFit"), "Yes");
        // The same preferences read through the tool's own reader: KnifeIsIW set to No has to
        // arrive as freeDrawn false.
        const KnifeOptions o = ReadKnifeOptions();
        EXPECT_FALSE(o.freeDrawn);
        EXPECT_TRUE(o.closed);
    }
    RegisterPrefs();
    Drive(
        "Knife Tool", [] { return RunKnifeOptions(); }, [&](plat::WindowId w) { Type(w, kKnifeWidthItem, "30"); },
        plat::IDCANCEL);
    EXPECT_EQ(Pref("KnifeWidth"), "0");
}

// ---- freeform ----

TEST_F(OptionDialogsTest, FreeformFieldsAreKeptInRangeAsTheyAreTyped) {
    // Strength is held to 1..100, the size stops at 1000, this precision at 10, and the length
    // does not go below 1. The last row is within range and must stay as typed.
    const struct {
        uint32_t item;
        const char* key;
        const char* typed;
        const char* shown;
    } cases[] = {
        {kFreeStrengthItem, "FreeToolStrength", "0", "1"},   {kFreeStrengthItem, "FreeToolStrength", "250", "100"},
        {kFreeSizePItem, "FreeToolSizeP", "5000", "1000"},   {kFreePrecGItem, "FreeToolPrecG", "11", "10"},
        {kFreeLengthItem, "FreeToolLength", "-3", "1"},      {kFreePrecPItem, "FreeToolPrecP", "7", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.typed);
        RegisterPrefs();
        std::string shown;
        int32_t bar = -1;
        Drive(
            "Freeform Tool", [] { return RunFreeformOptions(); },
            [&](plat::WindowId w) {
                // The strength field is hidden when the dialog opens in its push-pull mode, but it
                // still takes text, corrects it and is stored, so no mode is chosen first.
                Type(w, c.item, c.typed);
                shown = plat::dlgItemText(w, c.item);
                bar = BarPos(w, c.item + 1);
            },
            plat::IDOK);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(bar, std::stoi(c.shown));
        EXPECT_EQ(Pref(c.key), c.shown);
    }
}

TEST_F(OptionDialogsTest, FreeformModesAndBendChooseTheControlsAndBothModesAreWritten) {
    RegisterPrefs();
    struct Seen {
        bool pushShown = false, smudgeHidden = false, smudgeShown = false, pushHidden = false;
        bool lengthEnabledFirst = false, lengthDisabledAfterBend = false;
    } seen;
    Drive(
        "Freeform Tool", [] { return RunFreeformOptions(); },
        [&](plat::WindowId w) {
            seen.pushShown = Shown(w, kFreeLengthItem) && Shown(w, kFreeSizePItem) && Shown(w, kFreeBendItem);
            seen.smudgeHidden = !Shown(w, kFreeSizeGItem) && !Shown(w, kFreeStrengthItem);
            seen.lengthEnabledFirst = plat::isEnabled(plat::dlgItem(w, kFreeLengthItem));
            // Typed before the bend choice disables the field, so that the stored 300 shows a
            // disabled field's value is kept.
            Type(w, kFreeLengthItem, "300");
            SetDlgComboSel(w, kFreeBendItem, 1);
            // Selecting the entry is followed by the notification a user's choice would cause, on
            // which the dialog enables or disables the length and its bar.
            plat::send(w, plat::Ev::Command, kFreeBendItem, plat::makeWparam(kFreeBendItem, plat::CBN_SELCHANGE),
                       intptr_t(plat::dlgItem(w, kFreeBendItem)));
            seen.lengthDisabledAfterBend = !plat::isEnabled(plat::dlgItem(w, kFreeLengthItem)) &&
                                           !plat::isEnabled(plat::dlgItem(w, kFreeLengthItem + 1));
            Radio(w, kFreePushPullItem, kFreeSmudgeItem, kFreeSmudgeItem);
            seen.smudgeShown = Shown(w, kFreeSizeGItem) && Shown(w, kFreeStrengthItem) && Shown(w, 128);
            seen.pushHidden = !Shown(w, kFreeLengthItem) && !Shown(w, kFreeSizePItem) && !Shown(w, 130);
            // Together with the length typed in the other mode, this shows that OK writes the
            // values of both modes, whichever is showing.
            Type(w, kFreeStrengthItem, "70");
            Click(w, kFreeStrengthPresItem);
        },
        plat::IDOK);
    EXPECT_TRUE(seen.pushShown);
    EXPECT_TRUE(seen.smudgeHidden);
    EXPECT_TRUE(seen.lengthEnabledFirst);
    EXPECT_TRUE(seen.lengthDisabledAfterBend);
    EXPECT_TRUE(seen.smudgeShown);
    EXPECT_TRUE(seen.pushHidden);
    EXPECT_EQ(Pref("FreeToolBend"), "1");
    EXPECT_EQ(Pref("FreeToolLength"), "300") << "a disabled length is still written";
    EXPECT_EQ(Pref("FreeToolStrength"), "70");
    EXPECT_EQ(Pref("FreeToolPushPull"), "No");
    EXPECT_EQ(Pref("FreeToolStrengthPres"), "Yes");
    EXPECT_EQ(Pref("FreeToolSizePresP"), "Yes");
    // Cancel: nothing changes.
    Drive(
        "Freeform Tool", [] { return RunFreeformOptions(); }, [&](plat::WindowId w) { Type(w, kFreeStrengthItem, "5"); },
        plat::IDCANCEL);
    // The preferences were not registered again before the second run, so the 70 stored by the
    // first must survive the 5 typed and cancelled.
    EXPECT_EQ(Pref("FreeToolStrength"), "70");
}

}  // namespace
}  // namespace fwtest::pencil_knife_dialogs_test
