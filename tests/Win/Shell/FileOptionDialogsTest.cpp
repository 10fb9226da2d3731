// The bitmap export options and the name list, as the user closes them:
// the resolution kept within 72..600 as it opens and on OK, the format the
// list's selection + 1, the second flag only with the first, an untouched
// first flag following "VOBUseAlpha", Cancel changing nothing; the name
// list showing every name and Cancel stopping silently.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Shell/FileOptionDialogs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"

namespace fwtest::file_option_dialogs_test {
namespace {

using namespace iw;

class FileOptionDialogsTest : public LanguageFrameworkTest {
protected:
    void Drive(const char* title, const std::function<void()>& run, const std::function<void(plat::WindowId)>& act,
               uint32_t button) {
        bool shown = false;
        RunWithDialogDriver(
            "FileOptionsTestDriver",
            [&] {
                if (shown)
                    return;
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == title) {
                        shown = true;
                        act(w);
                        plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                        return;
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                run();
            });
        EXPECT_TRUE(shown) << title;
    }
};

TEST_F(FileOptionDialogsTest, BitmapOptionsKeepTheResolutionAndFollowTheAlphaPreference) {
    const struct {
        int16_t stored;
        const char* typed;  // null: leave the field
        bool tickFirst;     // click the first flag
        const char* alphaPref;
        std::string shown;
        int16_t resolution;
        uint8_t first;
    } cases[] = {
        {50, nullptr, false, "Yes", "72", 72, 1},     // opens as 72; untouched flag follows the preference
        {300, "1200", false, "No", "300", 600, 0},    // typed 1200 stored as 600
        {150, "10", true, "No", "150", 72, 1},        // the user ticked the flag: it is taken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        RegisterPrefs();
        SetPrefByName("VOBUseAlpha", c.alphaPref);
        int16_t format = 3, resolution = c.stored;
        uint8_t first = 0, second = 1;
        std::string shown;
        bool secondEnabledBefore = true, secondEnabledAfter = false, optionsShown = true;
        bool answer = false;
        Drive(
            "Bitmap Export Options",
            [&] { answer = RunBitmapSaveOptions(&format, &resolution, &first, &second, nullptr); },
            [&](plat::WindowId w) {
                GetDlgComboText(w, kBitmapResolutionItem, &shown, 260);
                secondEnabledBefore = plat::isEnabled(plat::dlgItem(w, kBitmapSecondFlagItem));
                optionsShown = plat::isVisible(plat::dlgItem(w, kBitmapOptionsItem));
                if (c.typed) {
                    SetDlgComboSel(w, kBitmapResolutionItem, -1);
                    plat::setDlgItemText(w, kBitmapResolutionItem, c.typed);
                }
                if (c.tickFirst) {
                    CheckDlgItem(w, kBitmapFirstFlagItem, true);
                    plat::send(w, plat::Ev::Command, kBitmapFirstFlagItem,
                               plat::makeWparam(kBitmapFirstFlagItem, plat::BN_CLICKED),
                               intptr_t(plat::dlgItem(w, kBitmapFirstFlagItem)));
                    secondEnabledAfter = plat::isEnabled(plat::dlgItem(w, kBitmapSecondFlagItem));
                }
                SetDlgComboSel(w, kBitmapFormatItem, 1);
            },
            plat::IDOK);
        EXPECT_TRUE(answer);
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(secondEnabledBefore) << "the second flag only with the first";
        EXPECT_FALSE(optionsShown) << "no options object";
        if (c.tickFirst) {
            EXPECT_TRUE(secondEnabledAfter);
        }
        EXPECT_EQ(resolution, c.resolution);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(format, 2);
        EXPECT_EQ(second, 1);
    }
    int16_t format = 3, resolution = 150;
    uint8_t first = 0, second = 0;
    bool answer = true;
    Drive(
        "Bitmap Export Options", [&] { answer = RunBitmapSaveOptions(&format, &resolution, &first, &second, nullptr); },
        [&](plat::WindowId w) { CheckDlgItem(w, kBitmapFirstFlagItem, true); }, plat::IDCANCEL);
    EXPECT_FALSE(answer);
    EXPECT_EQ(format, 3);
    EXPECT_EQ(first, 0);
}

TEST_F(FileOptionDialogsTest, TheNameListShowsTheNamesAndCancelStopsSilently) {
    const std::vector<std::string> names = {"Profile A.icc", std::string(300, 'x')};
    int32_t count = 0;
    size_t secondLength = 0;
    intptr_t end = 0;
    Drive(
        "Missing Profiles", [&] { end = ShowNameList(names); },
        [&](plat::WindowId w) {
            const plat::WindowId list = plat::dlgItem(w, kNameListItem);
            count = int32_t(plat::send(list, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0));
            secondLength = size_t(plat::send(list, plat::Ev::Control, plat::LB_GETTEXTLEN, 1, 0));
        },
        plat::IDOK);
    EXPECT_EQ(end, plat::IDOK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(secondLength, 259u);
    int32_t code = -1;
    Drive(
        "Missing Profiles",
        [&] {
            try {
                ShowNameList(names);
            } catch (const ExceptionRec& e) {
                code = e.code();
            }
        },
        [](plat::WindowId) {}, plat::IDCANCEL);
    EXPECT_EQ(code, err::kCancel);
}

}  // namespace
}  // namespace fwtest::file_option_dialogs_test
