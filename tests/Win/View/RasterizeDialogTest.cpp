// The rasterize dialog as it opens: which resolution and anti-aliasing
// choice it shows for the settings it is given.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/DialogDriver.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Props/Prefs.h"
#include "Win/View/ViewDialogs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace fwtest::rasterize_dialog_test {
namespace {

using namespace iw;

class RasterizeDialogTest : public LanguageFrameworkTest {
protected:
    struct Shown {
        std::string resolution;
        std::string antiAlias;
        bool seen = false;
    };

    // Opens the dialog with the settings, reads the two combo boxes once it
    // shows, and cancels it.
    Shown Open(RasterizeDialogSettings settings) {
        Shown shown;
        RunWithDialogDriver(
            "RasterizeDialogTestDriver",
            [&] {
                if (shown.seen)
                    return;
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::text(w) == "Rasterize") {
                        shown.seen = true;
                        shown.resolution = plat::dlgItemText(w, 101);
                        shown.antiAlias = plat::dlgItemText(w, 102);
                        plat::post(w, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL,
                                   intptr_t(plat::dlgItem(w, plat::IDCANCEL)));
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                EXPECT_FALSE(RunRasterizeDialog(&settings)) << "cancelled";
            });
        EXPECT_TRUE(shown.seen) << "the dialog showed";
        return shown;
    }
};

TEST_F(RasterizeDialogTest, TheSettingsPickTheirChoices) {
    struct Case {
        int32_t resolution, antiAlias;
        const char* resolutionText;
        const char* antiAliasText;
    };
    const Case cases[] = {
        {72, 2, "72", "2 Low"},      // the defaults
        {300, 4, "300", "4 High"},
        {150, 1, "150", "1 None"},
        {123, 0, "123", ""},         // a typed resolution; level 0 selects nothing
        {72, 3, "72", "3 Medium"},
        {72, 5, "72", ""},           // a level without a choice selects nothing
    };
    for (const Case& c : cases) {
        const Shown shown = Open(RasterizeDialogSettings{c.resolution, c.antiAlias});
        EXPECT_EQ(shown.resolution, c.resolutionText) << c.resolution;
        EXPECT_EQ(shown.antiAlias, c.antiAliasText) << c.antiAlias;
    }
}

}  // namespace
}  // namespace fwtest::rasterize_dialog_test
