// The option dialogs of the pencil, the knife and the freeform tool as the
// user closes them: each shows the stored options, OK stores what its check
// boxes and fields say (a field that is no number keeps the stored value,
// the pencil's widths in order), Cancel stores nothing.
#include <gtest/gtest.h>

#include <string>

#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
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

std::string Pref(const char* name) {
    MString* value = GetPrefValue(name);
    return value ? value->GetString() : std::string();
}

plat::WindowId FindDialog(const char* title) {
    for (plat::WindowId w : plat::topLevels())
        if (plat::isDialog(w) && plat::text(w) == title)
            return w;
    return 0;
}

class PencilKnifeDialogsTest : public LanguageFrameworkTest {
protected:
    // Opens the dialog with run(), hands it to act(), then presses button.
    template <class Run, class Act>
    bool Drive(const char* title, Run run, Act act, uint32_t button) {
        bool shown = false;
        bool answer = false;
        RunWithDialogDriver(
            "PencilKnifeDialogsDriver",
            [&] {
                if (shown)
                    return;
                if (plat::WindowId w = FindDialog(title)) {
                    shown = true;
                    act(w);
                    plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                answer = run();
            });
        EXPECT_TRUE(shown) << title;
        return answer;
    }
    static bool Checked(plat::WindowId w, uint32_t id) { return plat::isDlgButtonChecked(w, id) == plat::BST_CHECKED; }
    static void Check(plat::WindowId w, uint32_t id, bool on) {
        plat::checkDlgButton(w, id, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    }
};

TEST_F(PencilKnifeDialogsTest, ThePencilDialogShowsAndStoresItsOptions) {
    RegisterPrefs();
    SetPrefByName("IWToolVariableWidth", "No");
    SetPrefByName("IWToolMaxWidth", "16.0");
    bool showedVariable = true;
    std::string showedPrecision;
    EXPECT_TRUE(Drive(
        "Pencil Tool", [] { return ShowInkwrightToolOptions(); },
        [&](plat::WindowId w) {
            showedVariable = Checked(w, 103);
            showedPrecision = plat::dlgItemText(w, 102);
            Check(w, 103, true);
            plat::setDlgItemText(w, 102, "8");
            plat::setDlgItemText(w, 104, "12");  // larger than the maximum: the two swap
            plat::setDlgItemText(w, 105, "3");
            plat::setDlgItemText(w, 107, "thirty");
            Check(w, 109, true);
        },
        plat::IDOK));
    EXPECT_FALSE(showedVariable);
    EXPECT_EQ(showedPrecision, "5");
    EXPECT_EQ(Pref("IWToolVariableWidth"), "Yes");
    EXPECT_EQ(Pref("IWToolPrecision"), "8");
    EXPECT_EQ(Pref("IWToolMinWidth"), "3.0");
    EXPECT_EQ(Pref("IWToolMaxWidth"), "12.0");
    EXPECT_EQ(Pref("IWToolCalligraphicAngle"), "45.0") << "not a number: kept";
    EXPECT_EQ(Pref("IWToolAutoSimplify"), "Yes");
    // Cancel stores nothing.
    EXPECT_FALSE(Drive(
        "Pencil Tool", [] { return ShowInkwrightToolOptions(); }, [&](plat::WindowId w) { Check(w, 103, false); },
        plat::IDCANCEL));
    EXPECT_EQ(Pref("IWToolVariableWidth"), "Yes");
}

TEST_F(PencilKnifeDialogsTest, TheKnifeDialogShowsAndStoresItsOptions) {
    RegisterPrefs();
    bool freeDrawn = false, closed = true;
    EXPECT_TRUE(Drive(
        "Knife Tool", [] { return ShowKnifeToolOptions(); },
        [&](plat::WindowId w) {
            freeDrawn = Checked(w, 101);
            closed = Checked(w, 104);
            Check(w, 101, false);
            Check(w, 104, true);
            plat::setDlgItemText(w, 103, "0.4");
        },
        plat::IDOK));
    EXPECT_TRUE(freeDrawn);
    EXPECT_FALSE(closed);
    EXPECT_EQ(Pref("KnifeIsIW"), "No");
    EXPECT_EQ(Pref("KnifeIsClosed"), "Yes");
    EXPECT_EQ(Pref("KnifeWidth"), "0.4");
    const KnifeOptions o = ReadKnifeOptions();
    EXPECT_FALSE(o.freeDrawn);
    EXPECT_TRUE(o.closed);
}

TEST_F(PencilKnifeDialogsTest, TheFreeformDialogStoresItsOptions) {
    RegisterPrefs();
    std::string size;
    EXPECT_TRUE(Drive(
        "Freeform Tool", [] { return ShowFreeToolOptions(); },
        [&](plat::WindowId w) {
            size = plat::dlgItemText(w, 104);
            plat::setDlgItemText(w, 104, "80");
            plat::setDlgItemText(w, 108, "500");
            Check(w, 101, false);
        },
        plat::IDOK));
    EXPECT_EQ(size, "50");
    EXPECT_EQ(Pref("FreeToolSizeP"), "80");
    EXPECT_EQ(Pref("FreeToolStrength"), "100") << "clamped";
    EXPECT_EQ(Pref("FreeToolPushPull"), "No");
}

}  // namespace
}  // namespace fwtest::pencil_knife_dialogs_test
