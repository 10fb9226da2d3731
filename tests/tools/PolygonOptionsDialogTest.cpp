// The polygon tool's options dialog as the user works it: typed sides are
// kept within 3..360 with the bar at most 20, the star switch shows the
// star controls, manual sharpness keeps the automatic value current at the
// moment, a stored sharpness above 1 is written back unchanged, Cancel
// keeps every preference, and the preview draws the shape.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "tests/support/DialogDriver.h"
#include "tools/NGonTool.h"
#include "tools/PolygonOptionsDialog.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace fwtest::polygon_options_test {
namespace {

using namespace iw;

// Works the dialog from inside its own modal call: Run starts RunPolygonOptions under a driver
// that finds the window, performs a test's actions on it and posts the closing button. The tests
// seed preferences by name before Run and read them back after it, since that is where the dialog
// leaves its results. What exists only while the window is up, such as bar positions, visibility
// and preview pixels, has to be read inside the actions. An unset preference reads as an empty
// string here.
std::string Pref(const char* name) {
    MString* value = GetPrefValue(name);
    return value ? value->GetString() : std::string();
}

// Recognises the dialog by its title among the top-level windows, so a changed title makes every
// Run fail. 0 means it is not up yet, and the driver in Run simply looks again at its next call.
plat::WindowId FindDialog() {
    for (plat::WindowId w : plat::topLevels())
        if (plat::isDialog(w) && plat::text(w) == "Polygon Tool")
            return w;
    return 0;
}

// Only the position is asked for through the mask, so the other fields of info are not to be
// relied on.
int32_t Bar(plat::WindowId dialog, uint32_t bar) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    plat::scrollInfo(plat::dlgItem(dialog, bar), plat::SB_CTL, info);
    return info.pos;
}

// Sends the notification a button gives its parent, with the id and BN_CLICKED packed together. It
// is sent, not posted, so the dialog has handled it when Click returns and the next line can check
// the result.
void Click(plat::WindowId w, uint32_t id) {
    plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED), intptr_t(plat::dlgItem(w, id)));
}

// The text is put in place before the change notification, because the handler is to find the new
// text when it reads the field.
void Type(plat::WindowId w, const char* text) {
    plat::setDlgItemText(w, kPolygonSidesItem, text);
    plat::send(w, plat::Ev::Command, kPolygonSidesItem, plat::makeWparam(kPolygonSidesItem, plat::EN_CHANGE),
               intptr_t(plat::dlgItem(w, kPolygonSidesItem)));
}

// The thumb position travels in the upper 16 bits beside the request, and only the thumb request
// in these tests passes one. Line steps leave it at 0.
void ScrollSides(plat::WindowId w, uint32_t request, int32_t thumb = 0) {
    plat::send(w, plat::Ev::HScroll, request, plat::makeWparam(request, uint16_t(thumb)),
               intptr_t(plat::dlgItem(w, kPolygonSidesBar)));
}

// Pixels of the preview that differ from its background colour.
int InkedPixels(plat::WindowId preview) {
    // Has pending painting done first; otherwise the pixels read after a click could still be
    // those of the previous shape.
    plat::update(preview);
    std::unique_ptr<plat::DC> dc = plat::DC::window(preview);
    // -1 tells a missing device context from a blank preview, which gives 0. Both fail the
    // callers' check for more than 20 pixels.
    if (!dc)
        return -1;
    const plat::Rect r = plat::clientRect(preview);
    const plat::Color paper = plat::sysColor(plat::COLOR_WINDOW);
    int inked = 0;
    // The outer three pixels on each side are left out, so that a border drawn there does not
    // count as part of the shape.
    for (int y = r.top + 3; y < r.bottom - 3; ++y)
        for (int x = r.left + 3; x < r.right - 3; ++x) {
            const plat::Color c = dc->getPixel(plat::Point{x, y});
            if (c != paper && c != 0xFFFFFFFF)
                ++inked;
        }
    return inked;
}

class PolygonOptionsDialogTest : public LanguageFrameworkTest {
protected:
    // Opens the dialog, runs the actions on it, then ends it with the
    // button.
    void Run(const std::function<void(plat::WindowId)>& actions, uint32_t button) {
        // Latches at the first sighting of the dialog, as the driver may be called again. It is
        // set before the actions run, so a driver call made during them returns at once instead of
        // repeating them.
        bool shown = false;
        RunWithDialogDriver(
            "PolygonOptionsTestDriver",
            [&] {
                if (shown)
                    return;
                if (plat::WindowId w = FindDialog()) {
                    shown = true;
                    actions(w);
                    // Posted, not sent: the button is handled from the message queue after the
                    // actions have returned, so the dialog does not end while the driver is still
                    // working on it.
                    plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                // The dialog's result is the id of the button that ended it, so a dialog closed in
                // some other way fails here.
                EXPECT_EQ(RunPolygonOptions(), intptr_t(button));
            });
        // Without this check a dialog that never appeared would skip all expectations inside the
        // actions unnoticed.
        EXPECT_TRUE(shown) << "the dialog showed";
    }
};

TEST_F(PolygonOptionsDialogTest, TypedSidesAreKeptInRangeAndTheBarAtMostTwenty) {
    // The field and the bar have separate upper limits: 25 is stored as 25 while the bar stops at
    // 20, and 500 is cut to 360 with the bar again at 20.
    const struct {
        const char* typed;
        const char* stored;
        int32_t bar;
    } cases[] = {{"500", "360", 20}, {"8", "8", 8}, {"1", "3", 3}, {"25", "25", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // No case expects -1, so actions that never ran cannot pass. The position is copied out
        // because the control is gone once Run returns.
        int32_t bar = -1;
        Run(
            [&](plat::WindowId w) {
                Type(w, c.typed);
                bar = Bar(w, kPolygonSidesBar);
            },
            plat::IDOK);
        EXPECT_EQ(Pref("NGonToolNumberOfSides"), c.stored);
        EXPECT_EQ(bar, c.bar);
    }
}

TEST_F(PolygonOptionsDialogTest, TheSidesBarStepsWithinItsRange) {
    SetPrefByName("NGonToolNumberOfSides", "20");
    Run(
        [&](plat::WindowId w) {
            EXPECT_EQ(Bar(w, kPolygonSidesBar), 20);
            ScrollSides(w, plat::SB_LINEDOWN);  // beyond 20: ignored
            EXPECT_EQ(plat::dlgItemText(w, kPolygonSidesItem), "20");
            ScrollSides(w, plat::SB_LINEUP);
            EXPECT_EQ(plat::dlgItemText(w, kPolygonSidesItem), "19");
            // The thumb position is the number of sides itself, so 4 gives "4" with no offset from
            // the minimum of 3.
            ScrollSides(w, plat::SB_THUMBTRACK, 4);
            EXPECT_EQ(plat::dlgItemText(w, kPolygonSidesItem), "4");
            // The dialog's values follow the thumb at once; the preference is checked after OK,
            // below.
            EXPECT_EQ(GetPolygonDialogValues().sides, 4);
        },
        plat::IDOK);
    EXPECT_EQ(Pref("NGonToolNumberOfSides"), "4");
}

TEST_F(PolygonOptionsDialogTest, TheStarSwitchShowsTheStarControlsAndManualKeepsTheAutomaticValue) {
    SetPrefByName("NGonToolNumberOfSides", "5");
    SetPrefByName("NGonToolMakeStars", "No");
    // With -1.0 stored, Automatic is the button found checked once the star controls appear.
    SetPrefByName("NGonToolStarPointSharpness", "-1.0");
    Run(
        [&](plat::WindowId w) {
            EXPECT_FALSE(plat::isVisible(plat::dlgItem(w, kPolygonSharpnessBar)));
            Click(w, kPolygonStarItem);
            EXPECT_TRUE(plat::isVisible(plat::dlgItem(w, kPolygonSharpnessBar)));
            EXPECT_TRUE(plat::isVisible(plat::dlgItem(w, kPolygonStarFrame)));
            EXPECT_EQ(plat::isDlgButtonChecked(w, kPolygonAutomaticItem), uint32_t(plat::BST_CHECKED));
            // The automatic ratio of five points, in thousandths.
            EXPECT_EQ(Bar(w, kPolygonSharpnessBar), 382);
            Click(w, kPolygonManualItem);
            EXPECT_EQ(plat::isDlgButtonChecked(w, kPolygonManualItem), uint32_t(plat::BST_CHECKED));
        },
        plat::IDOK);
    EXPECT_EQ(Pref("NGonToolMakeStars"), "Yes");
    // The stored -1.0 has become a real ratio: for five points cos 72° / cos 36° = 0.309 / 0.809 =
    // 0.382. The tolerance is one step of the bar, which counts in thousandths.
    EXPECT_NEAR(std::stod(Pref("NGonToolStarPointSharpness")), 0.382, 0.001);
    // The tool reads what the dialog stored.
    const PolygonOptions options = ReadPolygonOptions();
    EXPECT_TRUE(options.star);
    EXPECT_EQ(options.sides, 5);
    EXPECT_NEAR(FixedToDouble(options.sharpness), 0.382, 0.001);
}

TEST_F(PolygonOptionsDialogTest, ASharpnessAboveOneShowsAsOneButIsWrittenBackUnchanged) {
    SetPrefByName("NGonToolMakeStars", "Yes");
    SetPrefByName("NGonToolStarPointSharpness", "1.5");
    // The bar ends at 1000, which stands for 1.0. Nothing is touched before OK, so writing the
    // bar's position back would turn 1.5 into 1.0.
    Run([&](plat::WindowId w) { EXPECT_EQ(Bar(w, kPolygonSharpnessBar), 1000); }, plat::IDOK);
    EXPECT_NEAR(std::stod(Pref("NGonToolStarPointSharpness")), 1.5, 1e-4);
}

TEST_F(PolygonOptionsDialogTest, CancelKeepsEveryPreference) {
    SetPrefByName("NGonToolNumberOfSides", "7");
    SetPrefByName("NGonToolMakeStars", "No");
    SetPrefByName("NGonToolStarPointSharpness", "-1.0");
    Run(
        [&](plat::WindowId w) {
            // Each of the three preferences gets a pending change, so one written too early would
            // show after Cancel.
            Type(w, "12");
            Click(w, kPolygonStarItem);
            Click(w, kPolygonManualItem);
        },
        plat::IDCANCEL);
    EXPECT_EQ(Pref("NGonToolNumberOfSides"), "7");
    EXPECT_EQ(Pref("NGonToolMakeStars"), "No");
    EXPECT_EQ(Pref("NGonToolStarPointSharpness"), "-1.0");
}

TEST_F(PolygonOptionsDialogTest, ThePreviewDrawsTheShape) {
    SetPrefByName("NGonToolNumberOfSides", "6");
    SetPrefByName("NGonToolMakeStars", "No");
    int polygon = -1, star = -1;
    Run(
        [&](plat::WindowId w) {
            plat::WindowId preview = plat::dlgItem(w, kPolygonPreviewItem);
            polygon = InkedPixels(preview);
            Click(w, kPolygonStarItem);
            star = InkedPixels(preview);
        },
        plat::IDCANCEL);
    EXPECT_GT(polygon, 20) << "an outline is drawn";
    EXPECT_GT(star, 20);
    // Only the numbers of inked pixels are compared, not where they lie.
    EXPECT_NE(polygon, star) << "the star's outline differs from the hexagon's";
}

}  // namespace
}  // namespace fwtest::polygon_options_test
