// The cursor-distance dialog as the user closes it: the two distances are
// read in the document's unit and stored, clamped, as point texts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/DialogDriver.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/View/ViewDialogs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace fwtest::cursor_distance_dialog_test {
namespace {

using namespace iw;

class CursorDistanceDialogTest : public LanguageFrameworkTest {
protected:
    struct Seen {
        std::string plain, shifted;
        bool shown = false;
    };

    // Opens the dialog over the document, notes what it shows, types the
    // two texts and presses OK.
    Seen TypeAndAccept(DocMan* doc, const char* plain, const char* shifted) {
        Seen seen;
        RunWithDialogDriver(
            "CursorDistanceDialogTestDriver",
            [&] {
                if (seen.shown)
                    return;
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::text(w) == "Cursor Distance") {
                        seen.shown = true;
                        seen.plain = plat::dlgItemText(w, 3);
                        seen.shifted = plat::dlgItemText(w, 4);
                        plat::setDlgItemText(w, 3, plain);
                        plat::setDlgItemText(w, 4, shifted);
                        plat::post(w, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(w, plat::IDOK)));
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                EXPECT_EQ(RunCursorDistanceDialog(doc), plat::IDOK);
            });
        EXPECT_TRUE(seen.shown) << "the dialog showed";
        return seen;
    }
};

TEST_F(CursorDistanceDialogTest, OkReadsBothFieldsInTheDocumentsUnit) {
    DocMan doc;
    OPtr<UnitHandler> mm(NewUnitHandler());
    mm->SetUnits(kUnitMillimetres);
    doc.SetValue("Units", mm.get());
    // The unit's definition: 25.4 mm to 72 points.
    const double tenMillimetres = 10 * 72 / 25.4;
    struct Case {
        const char* plain;
        const char* shifted;
        double plainPoints, shiftedPoints;
    } cases[] = {
        {"10", "1in", tenMillimetres, 72},
        {"1000", "", 864, 0},      // clamped to 864 points; an empty field is 0
        {"abc", "-3", 0, 0},       // unreadable is 0; below the range is 0
        {"99999", "2+3", 864, (2 + 3) * 72 / 25.4},  // beyond what the unit reads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plain) + " / " + c.shifted);
        TypeAndAccept(&doc, c.plain, c.shifted);
        Fixed plain = 0, shifted = 0;
        ReadCursorDistances(&plain, &shifted);
        EXPECT_NEAR(FixedToDouble(plain), c.plainPoints, 0.0002);
        EXPECT_NEAR(FixedToDouble(shifted), c.shiftedPoints, 0.0002);
    }
    // It opens on the stored distances, shown in the document's unit.
    const Seen seen = TypeAndAccept(&doc, "1", "1");
    // The last OK stored 864 points (304.8 mm) and 5 mm.
    EXPECT_EQ(seen.plain.rfind("304.8", 0), 0u) << seen.plain;
    EXPECT_EQ(seen.shifted.rfind("5", 0), 0u) << seen.shifted;
    doc.SetValue("Units", nullptr);
}

}  // namespace
}  // namespace fwtest::cursor_distance_dialog_test
