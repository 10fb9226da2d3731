// The envelope dialogs, driven headless through the envelope code that asks
// for them: naming a new preset (a taken name is refused with the alert
// and the dialog stays), and the warning before text goes into an envelope
// (its "do not warn again" box).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Command/EnvelopeCmd.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/EnvelopePresetNew.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/Alerts.h"
#include "Win/Panels/DocumentDialogs.h"
#include "Win/Panels/EnvelopeDialogs.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/FrameworkSupport.h"

namespace fwtest::envelope_dialogs_test {
namespace {

using namespace iw;

class EnvelopeDialogsTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        InstallDocumentDialogs();
        ResetEnvelopeWarnings();
    }
    void TearDown() override {
        SetPresetNameDialog(nullptr);
        SetEnvelopeWarningDialog(nullptr);
        FrameworkTest::TearDown();
        FreeLanguageLibraries();
    }

    static plat::WindowId Find(const std::string& caption) {
        if (GetOpenAlert())
            return 0;
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == caption)
                return w;
        return 0;
    }
    static void Post(plat::WindowId dlg, uint32_t id) {
        plat::post(dlg, plat::Ev::Command, id, id, intptr_t(plat::dlgItem(dlg, id)));
    }

    using Step = DialogStep;
    // Runs the command with a driver that plays the steps on a timer; false
    // when the script did not run to its end.
    static bool RunScript(std::vector<Step> steps, const std::function<void()>& command) {
        return RunDialogScript("EnvelopeDialogsTestDriver", std::move(steps), [&] {
            plat::testing::ExpectModalRuns driven;
            command();
        });
    }

    static OPtr<Envelope> AnEnvelope() {
        OPtr<Envelope> envelope(NewEnvelope());
        envelope->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
        envelope->InitDefaultShape(FixedRect{0, 0, 60 * kFixedOne, 30 * kFixedOne});
        return envelope;
    }
};

// Save as Preset names the preset in the dialog: the proposed name comes
// selected; a taken name shows the alert and the dialog stays open for
// another; Cancel makes nothing.
TEST_F(EnvelopeDialogsTest, ANewPresetIsNamedInItsDialog) {
    EnvelopePreset taken;
    taken.name = "Arch";
    taken.points.resize(4);
    taken.fractions.assign(5, 0);
    taken.corners = {0, 1, 2, 3};
    AddEnvelopePreset(std::make_unique<EnvelopePreset>(taken));
    OPtr<Envelope> envelope = AnEnvelope();
    std::string alert;
    const std::string proposed = EnvelopeText(2) + "2";
    const bool ran = RunScript(
        {
            {[] { return Find("New Envelope Preset") != 0; },
             [&] {
                 const plat::WindowId dlg = Find("New Envelope Preset");
                 EXPECT_EQ(plat::dlgItemText(dlg, kPresetNameItem), proposed);
                 plat::setDlgItemText(dlg, kPresetNameItem, "Arch");
                 Post(dlg, plat::IDOK);
             }},
            {[] { return GetOpenAlert() != 0; },
             [&] {
                 const plat::WindowId open = GetOpenAlert();
                 alert = plat::text(plat::dlgItem(open, 102));
                 Post(open, 1);
             }},
            {[] { return Find("New Envelope Preset") != 0; },
             [&] {
                 const plat::WindowId dlg = Find("New Envelope Preset");
                 plat::setDlgItemText(dlg, kPresetNameItem, "Mine");
                 Post(dlg, plat::IDOK);
             }},
        },
        [&] { NewEnvelopePreset(envelope.get()); });
    ASSERT_TRUE(ran);
    EXPECT_NE(alert.find("exists"), std::string::npos) << alert;
    EXPECT_TRUE(EnvelopePresetNameExists("Mine"));
    EXPECT_EQ(EnvelopePresetUserCount(), 2);
    const EnvelopePreset* made = GetEnvelopePreset(-1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "Mine");
    EXPECT_EQ(made->points.size(), 8u) << "the envelope's outline";
    EXPECT_EQ(made->corners, envelope->GetCorners());

    ASSERT_TRUE(RunScript({{[] { return Find("New Envelope Preset") != 0; },
                            [] { Post(Find("New Envelope Preset"), plat::IDCANCEL); }}},
                          [&] { NewEnvelopePreset(envelope.get()); }));
    EXPECT_EQ(EnvelopePresetUserCount(), 2) << "cancelled";
}

// The text warning shows its text; OK passes, Cancel stops; with the box
// checked it is not shown again (its preference turns to no).
TEST_F(EnvelopeDialogsTest, TheTextWarningAsksOnceAndCanBeSwitchedOff) {
    struct Case {
        const char* label;
        uint32_t button;
        bool check;
        bool answer;
        const char* pref;
    };
    const Case cases[] = {
        {"OK", plat::IDOK, false, true, "Yes"},
        {"Cancel", plat::IDCANCEL, false, false, "Yes"},
        {"OK, not again", plat::IDOK, true, true, "No"},
    };
    for (const Case& c : cases) {
        SetPrefByName("WarnTextInEnvelope", "Yes");
        ResetEnvelopeWarnings();
        std::string shown;
        bool answer = !c.answer;
        ASSERT_TRUE(RunScript({{[] { return Find("Envelope") != 0; },
                                [&] {
                                    const plat::WindowId dlg = Find("Envelope");
                                    shown = plat::dlgItemText(dlg, kEnvelopeWarningTextItem);
                                    if (c.check)
                                        plat::checkDlgButton(dlg, kEnvelopeDontWarnItem, plat::BST_CHECKED);
                                    Post(dlg, c.button);
                                }}},
                              [&] { answer = ConfirmEnvelopeWarning(1); }))
            << c.label;
        EXPECT_EQ(shown, EnvelopeText(4)) << c.label;
        EXPECT_EQ(answer, c.answer) << c.label;
        EXPECT_EQ(GetPrefValue("WarnTextInEnvelope")->GetText(), c.pref) << c.label;
        // Offered once a run: the second time passes without a dialog.
        EXPECT_TRUE(ConfirmEnvelopeWarning(1)) << c.label;
    }
}

}  // namespace
}  // namespace fwtest::envelope_dialogs_test
