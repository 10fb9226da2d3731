// The option dialog frame: an error raised inside a procedure is reported
// and the dialog stays open; scroll steps, whole-number fields and the
// preference forms the dialogs share.
#include <gtest/gtest.h>

#include <string>

#include "Core/Db/EditHelpers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"

namespace fwtest::option_dialog_frame_test {
namespace {

using namespace iw;

// A preference that is not there reads as an empty string, so a comparison with the expected text
// fails cleanly instead of using a null pointer.
std::string Pref(const char* name) {
    MString* value = GetPrefValue(name);
    return value ? value->GetString() : std::string();
}

class OptionDialogFrameTest : public LanguageFrameworkTest {};

TEST_F(OptionDialogFrameTest, AnErrorInsideTheProcedureIsPostedAndTheDialogStaysOpen) {
    // Errors left by earlier tests would upset the count of exactly one at the end.
    ClearPendingErrors();
    // The rectangle tool's template serves as any option dialog: its
    // procedure raises on the first field change, then Cancel ends it.
    bool raised = false, stillOpen = false, shown = false;
    RunWithDialogDriver(
        "OptionFrameTestDriver",
        [&] {
            // The driver can be called again while the dialog is up, and the notification must go
            // out once, or a second error would be posted.
            if (shown)
                return;
            for (plat::WindowId w : plat::topLevels())
                if (plat::isDialog(w) && plat::text(w) == "Rectangle") {
                    shown = true;
                    // The notification is sent, not posted, so the answer is at hand and the
                    // dialog's state can be checked right after the error.
                    const intptr_t answer = plat::send(w, plat::Ev::Command, 101,
                                                       plat::makeWparam(101, plat::EN_CHANGE),
                                                       intptr_t(plat::dlgItem(w, 101)));
                    raised = answer == 0;
                    stillOpen = plat::isWindow(w) && plat::isVisible(w);
                    // Cancel is posted, so the dialog handles it after the driver has returned and
                    // not in the middle of this call.
                    plat::post(w, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL, 0);
                }
        },
        [&] {
            plat::testing::ExpectModalRuns driven;
            // This call runs the dialog and returns when it ends, so the checks on the open dialog
            // have to be made by the driver above.
            const intptr_t end = RunOptionDialog(20260, 0, [](plat::Event& e) -> intptr_t {
                if (e.kind == plat::Ev::InitDialog) {
                    OpenOptionDialog(e.window, "FrameTestDlg");
                    return 1;
                }
                if (IsNotification(e, 101, plat::EN_CHANGE))
                    Raise(err::kBadData, 7);
                return OptionDialogRest(e, "FrameTestDlg");
            });
            EXPECT_EQ(end, kOptionDialogCancel);
        });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(raised);
    EXPECT_TRUE(stillOpen);
    // The code and the word given to Raise must arrive unchanged in the pending list.
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, err::kBadData);
    EXPECT_EQ(PendingErrorAt(0).word, 7);
    ClearPendingErrors();
}

TEST(OptionDialogFrameSteps, ScrollRequestsMoveThePosition) {
    // The position starts at 10 with a line step of 1 and a page step of 5, so a page down gives
    // 15. The thumb value counts for the two thumb requests and is ignored otherwise: the end of
    // scrolling keeps 10 although the thumb says 99.
    const struct {
        uint32_t request;
        int32_t thumb, want;
    } cases[] = {
        {plat::SB_LINEUP, 0, 9},          {plat::SB_LINEDOWN, 0, 11},        {plat::SB_PAGEUP, 0, 5},
        {plat::SB_PAGEDOWN, 0, 15},       {plat::SB_THUMBTRACK, 42, 42},     {plat::SB_THUMBPOSITION, 3, 3},
        {plat::SB_ENDSCROLL, 99, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepScrollPos(10, c.request, c.thumb, 1, 5), c.want) << c.request;
}

TEST(OptionDialogFrameSteps, MeasuredStepsFollowTheUnit) {
    // Positions are in points whatever the unit, and the unit sets the size of the step. From 20,
    // a line down in inches adds 4.5, a sixteenth of 72 points, and a page down adds 36, half an
    // inch.
    const Fixed one = kFixedOne;
    const struct {
        int16_t unit;
        uint32_t request;
        Fixed want;
    } cases[] = {
        {kUnitPoints, plat::SB_LINEDOWN, 21 * one},       {kUnitInches, plat::SB_LINEDOWN, 20 * one + one * 9 / 2},
        {kUnitDecimalInches, plat::SB_LINEUP, 20 * one - 47186}, {kUnitPicas, plat::SB_PAGEDOWN, 32 * one},
        {kUnitInches, plat::SB_PAGEDOWN, 56 * one},       {kUnitMillimetres, plat::SB_PAGEUP, 10 * one},
        {kUnitPoints, plat::SB_PAGEDOWN, 72 * one},  // clamped to the field's maximum
    };
    for (const auto& c : cases) {
        // The case that expects the maximum starts at 70, close enough for a page step to pass 72
        // and be held there. The others start at 20.
        const Fixed from = c.want == 72 * one ? 70 * one : 20 * one;
        EXPECT_EQ(ScrollStepInUnits(from, c.unit, c.request, 0, 0, 72 * one), c.want) << c.unit << " " << c.request;
    }
}

TEST_F(OptionDialogFrameTest, PreferenceFormsAreTheSharedOnes) {
    // The value is stored as text, with a fraction just where there is one: two and a half becomes
    // 2.5, while 72 has no decimal point.
    WritePrefFixed("FrameTestFixed", kFixedOne * 5 / 2);
    EXPECT_EQ(Pref("FrameTestFixed"), "2.5");
    WritePrefFixed("FrameTestFixed", 72 * kFixedOne);
    EXPECT_EQ(Pref("FrameTestFixed"), "72");
    // The fallback differs from the stored value, so the answer can only have come from the text
    // written before.
    EXPECT_EQ(ReadPrefFixed("FrameTestFixed", 0), 72 * kFixedOne);
    WritePrefShort("FrameTestShort", -3);
    EXPECT_EQ(Pref("FrameTestShort"), "-3");
    EXPECT_EQ(ReadPrefShort("FrameTestShort", 0), -3);
    WritePrefYes("FrameTestYes", true);
    EXPECT_EQ(Pref("FrameTestYes"), "Yes");
    EXPECT_TRUE(ReadPrefYes("FrameTestYes", false));
    EXPECT_TRUE(ReadPrefYes("FrameTestMissing", true)) << "a missing key gives the fallback";
    EXPECT_EQ(ReadPrefShort("FrameTestMissing", 12), 12);
}

// The guard that finds the flag clear sets it and counts as entered. One that finds it set has not
// entered and must leave it alone when it goes, or a third notification could get in while the
// outer one is still at work.
TEST(OptionDialogFrameGuard, ANestedNotificationIsNotEntered) {
    bool flag = false;
    ReentryGuard outer(flag);
    EXPECT_TRUE(outer.Entered());
    {
        ReentryGuard inner(flag);
        EXPECT_FALSE(inner.Entered());
    }
    EXPECT_TRUE(flag) << "the inner guard leaves the outer's flag";
}

}  // namespace
}  // namespace fwtest::option_dialog_frame_test
