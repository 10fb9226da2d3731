// The dialog-control helpers: the number readers over typed sums (table of
// texts, clamping, whole-text reading), coordinates with their tolerance,
// combo boxes filled from string lists, the resource alert and the HP-GL
// option dialog.
#include "tests/support/DialogDriver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/BoundDialogs.h"
#include "platform/controls.h"
#include "platform/dialog.h"

namespace fwtest {
namespace {

using plat::Ev;

constexpr uint32_t kField = 101, kCombo = 102, kScroll = 103;

// One small dialog with an edit field, a combo box and a scroll bar stands in for the program's
// dialogs. The helpers under test take the dialog and a control id, so a test sets the control's
// state first and then reads it through the helper.
class DialogControlsTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        plat::DlgTemplate t;
        t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION;
        t.dlu = {0, 0, 200, 120};
        t.title = "Fields";
        // Rectangles are left, top, right, bottom in dialog units: the combo box runs from y 25 to
        // 90 with its drop-down part, which leaves the scroll bar its place from 95.
        t.items = {fwtest::DialogChild("EDIT", kField, {5, 5, 100, 17}, plat::ES_AUTOHSCROLL),
                   fwtest::DialogChild("COMBOBOX", kCombo, {5, 25, 100, 90}, plat::CBS_DROPDOWNLIST),
                   fwtest::DialogChild("SCROLLBAR", kScroll, {5, 95, 100, 105}, 0)};
        // The procedure answers nonzero for InitDialog and 0 for other events, so the controls are
        // left to work without help from the dialog.
        dialog = plat::createDialog(t, frame, [](plat::Event& e) -> intptr_t { return e.kind == Ev::InitDialog; }, 0);
        ASSERT_NE(dialog, 0u);
    }
    void TearDown() override {
        // A test may have closed the dialog itself, and a failed SetUp leaves the handle 0. The
        // dialog goes before the base fixture takes down the frame it was created on.
        if (plat::isWindow(dialog))
            plat::destroy(dialog);
        LanguageFrameworkTest::TearDown();
    }
    void Type(const std::string& text) { plat::setDlgItemText(dialog, kField, text); }

    plat::WindowId dialog = 0;
};

TEST_F(DialogControlsTest, TypedSumsReadAsTheirReadersSay) {
    // longOk is also the answer expected from IsDlgItemNumber, so a text too large for 32 bits
    // does not count as a number there although the fixed reader accepts it.
    struct Case {
        const char* text;
        bool longOk;
        int32_t longValue;
        bool fixedOk;
        double fixedValue;
    };
    // A fixed value has 16 bits for its whole part, so 40000 is clamped to 32767 while the long
    // reader keeps it. 3000000000 is above 2147483647: the long reader refuses it and the fixed
    // reader clamps it. The long reader drops a fraction, 2.75 giving 2.
    const Case cases[] = {
        {"10+5-2", true, 13, true, 13.0},
        {"  -0", true, 0, true, 0.0},
        {"0.0", true, 0, true, 0.0},
        {"abc", false, 0, false, 0.0},
        {"", true, 0, true, 0.0},  // blanks only: a zero
        {"40000", true, 40000, true, 32767.0},
        {"-40000", true, -40000, true, -32767.0},
        {"2.75", true, 2, true, 2.75},
        {"3000000000", false, 0, true, 32767.0},
        {"1.5+1.25", true, 2, true, 2.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Type(c.text);
        // The start value differs from the 0 expected after a refusal, which shows that the long
        // reader writes its output even when it answers false.
        int32_t l = -1;
        EXPECT_EQ(iw::GetDlgItemLong(dialog, kField, &l), c.longOk);
        EXPECT_EQ(l, c.longValue);
        EXPECT_EQ(iw::IsDlgItemNumber(dialog, kField), c.longOk);
        // Unlike the long reader, the fixed reader must leave its output alone on failure; 12345
        // is the mark that shows it.
        iw::Fixed f = 12345;
        EXPECT_EQ(iw::ParseDlgItemFixed(dialog, kField, &f), c.fixedOk);
        // Fixed values count in steps of 1/65536, so 2.75 is expected as 2.75 * 65536 = 180224.
        EXPECT_EQ(f, c.fixedOk ? iw::Fixed(c.fixedValue * 65536.0) : 12345);
    }
}

TEST_F(DialogControlsTest, RangedReadersClampBeforeNarrowingAndSayWhenTheyDid) {
    // ok is false for a clamped value as well, yet stored then holds the bound: a false answer
    // does not mean that nothing was written.
    struct Case {
        const char* text;
        int16_t low, high;
        bool ok;
        int16_t stored;
    };
    // The clamp has to come before the cut to 16 bits: -70000 cut first would become -4464, which
    // lies inside the range and would pass as good. 5000000000 does not even fit 32 bits and must
    // still give the upper bound 10.
    for (const Case& c : {Case{"500", 0, 255, false, 255}, Case{"100", 0, 255, true, 100}, Case{"-4", 0, 255, false, 0},
                          Case{"70000", -32768, 32767, false, 32767}, Case{"-70000", -32768, 32767, false, -32768},
                          Case{"5000000000", 0, 10, false, 10}}) {
        SCOPED_TRACE(c.text);
        Type(c.text);
        int16_t v = -1;
        EXPECT_EQ(iw::GetDlgItemShortInRange(dialog, kField, &v, c.low, c.high), c.ok);
        EXPECT_EQ(v, c.stored);
    }
    Type("x");
    // Text that is no number also answers false but stores nothing, so a caller tells this from a
    // clamped value by what its variable holds afterwards.
    int16_t untouched = 7;
    EXPECT_FALSE(iw::GetDlgItemShortInRange(dialog, kField, &untouched, 0, 10));
    EXPECT_EQ(untouched, 7);
    // The 16-bit reader clamps too: 70000 is the largest value, not 4464.
    Type("70000");
    int16_t s = 0;
    // Here clamping still counts as success, in contrast to the ranged reader, which answers false
    // for the same text.
    EXPECT_TRUE(iw::GetDlgItemShort(dialog, kField, &s));
    EXPECT_EQ(s, 32767);
    // The whole text counts, however long.
    Type(std::string(300, ' ') + "5");
    int32_t l = 0;
    EXPECT_TRUE(iw::GetDlgItemLong(dialog, kField, &l));
    // The digit stands behind 300 blanks, so a reader that took a fixed 256 characters would see
    // blanks and answer 0.
    EXPECT_EQ(l, 5);
    iw::Fixed f = 0;
    Type("2.6");
    // With the last argument false the fraction is dropped and not rounded: 2.6 becomes 2.0,
    // stored as 2 << 16 = 131072, and the answer is still true.
    EXPECT_TRUE(iw::GetDlgItemFixedInRange(dialog, kField, &f, 0, 10 << 16, false));
    EXPECT_EQ(f, 2 << 16);
}

TEST_F(DialogControlsTest, AnglesWrapIntoOneTurnAndPercentsBecomeFractions) {
    struct Case {
        const char* text;
        double angle;
        double percent;
    };
    // An angle is brought into 0 up to but not including 360: -30 + 360 = 330, 725 - 720 = 5, and
    // 360 itself is 0. A percentage is divided by 100 without wrapping, 725 giving 7.25.
    // Unreadable text falls back to angle 0 and to 1.0, the whole.
    for (const Case& c : {Case{"-30", 330, -0.3}, Case{"725", 5, 7.25}, Case{"360", 0, 3.6}, Case{"50", 50, 0.5},
                          Case{"abc", 0, 1.0}}) {
        SCOPED_TRACE(c.text);
        Type(c.text);
        // Values such as -0.3 have no exact form in steps of 1/65536, about 0.000015, so the
        // comparison allows a few steps.
        EXPECT_NEAR(iw::GetDlgItemAngle(dialog, kField) / 65536.0, c.angle, 1e-4);
        EXPECT_NEAR(iw::GetDlgItemPercent(dialog, kField) / 65536.0, c.percent, 1e-4);
    }
    struct Format {
        double value;
        int32_t decimals;
        const char* text;
    };
    // The decimals are an upper limit and trailing zeros go, so 1.5 at two places is not "1.50". A
    // value that comes to zero loses its sign as well: -0.004 at two places is "0" and not "-0".
    for (const Format& f : {Format{1.5, 2, "1.5"}, Format{2.0, 4, "2"}, Format{1.23456, 2, "1.23"},
                            Format{-0.004, 2, "0"}, Format{0.25, 0, "0"}}) {
        EXPECT_EQ(iw::FormatFixedDecimals(iw::Fixed(f.value * 65536.0), f.decimals), f.text) << f.value;
    }
    // 3 << 15 is 98304, which is 1.5 * 65536.
    iw::SetDlgItemFixed2(dialog, kField, 3 << 15);
    EXPECT_EQ(plat::dlgItemText(dialog, kField), "1.5");
    iw::SetDlgItemShort(dialog, kField, -12);
    EXPECT_EQ(plat::dlgItemText(dialog, kField), "-12");
}

TEST_F(DialogControlsTest, ACoordinateJustOutsideIsAcceptedFurtherOutClampedAndWrittenBack) {
    iw::OPtr<iw::UnitHandler> units = iw::NewObject<iw::UnitHandler>();
    // The bounds are fixed values too: 100 << 16 stands for 100.0.
    const iw::Fixed low = 0, high = 100 << 16;
    iw::Fixed out = -1;
    // 100.0002 pt is 13/65536 above the bound: within the tolerance.
    Type("100.0002");
    EXPECT_TRUE(iw::GetDlgItemCoordInRange(dialog, kField, &out, units.get(), low, high));
    // An accepted value is stored as typed and not pulled back to the bound, so callers must bear
    // a result slightly beyond it, here up to 15/65536.
    EXPECT_GT(out, high);
    EXPECT_LE(out, high + 15);
    // Put back to a value no accepted coordinate can have, so that a write on refusal would show.
    out = -1;
    Type("100.001");
    // 0.001 is about 65/65536, well past the tolerance. The correction goes to the field, where
    // the user sees it, and not to the caller's variable.
    EXPECT_FALSE(iw::GetDlgItemCoordInRange(dialog, kField, &out, units.get(), low, high));
    EXPECT_EQ(out, -1) << "out unchanged";
    EXPECT_EQ(plat::dlgItemText(dialog, kField), "100") << "the bound written back";
    Type("-3");
    EXPECT_FALSE(iw::GetDlgItemCoordInRange(dialog, kField, &out, units.get(), low, high));
    EXPECT_EQ(plat::dlgItemText(dialog, kField), "0");
    Type("");
    // An empty field reads as a zero coordinate and counts as success, as it does with the number
    // readers.
    EXPECT_TRUE(iw::ParseDlgItemCoord(dialog, kField, &out, units.get()));
    EXPECT_EQ(out, 0);
}

TEST_F(DialogControlsTest, CombosAreFilledOnlyWhenEmpty) {
    const int32_t filled = iw::FillComboWithIds(dialog, kCombo, 20163, false);
    // List 20163 runs 4, 5, 13 ...: item 2 is already missing, so only item 1
    // (empty, data 0) would go in. Use the command names list instead.
    EXPECT_GE(filled, 1);
    // The fill helpers leave a combo box with entries as it is, so it has to be emptied before
    // another list can go in.
    plat::sendDlgItem(dialog, kCombo, Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    // The last argument asks for the first entry to be selected, as the check of the current
    // selection shows.
    const int32_t n = iw::FillComboWithIds(dialog, kCombo, 20100, true);
    ASSERT_GT(n, 2);
    EXPECT_EQ(plat::sendDlgItem(dialog, kCombo, Ev::Control, plat::CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(iw::GetDlgComboItemData(dialog, kCombo), 0) << "item 1 at the top with data 0";
    std::string text;
    ASSERT_TRUE(iw::GetDlgComboText(dialog, kCombo, &text, 260));
    EXPECT_EQ(text, "Move Forward");
    // Data counts from 0 where the list's items count from 1, so data 2 belongs to item 3 at index
    // 2.
    EXPECT_EQ(iw::SelectDlgComboByData(dialog, kCombo, 2), 2);
    // The room of 5 includes the terminating zero, which leaves four characters; a text cut short
    // still answers true.
    EXPECT_TRUE(iw::GetDlgComboText(dialog, kCombo, &text, 5));
    EXPECT_EQ(text, "Elli") << "item 3 (\"Ellipse\"), cut to the room given";
    // A value nobody has: the selection stays, the count comes back.
    EXPECT_EQ(iw::SelectDlgComboByData(dialog, kCombo, 999999), n);
    EXPECT_EQ(iw::GetDlgComboSel(dialog, kCombo), 2);
    // Filled already: the count, nothing added.
    EXPECT_EQ(iw::FillComboWithIds(dialog, kCombo, 20100, false), n);
    // The limit of 3 plays no part while the combo box has entries, so the full count comes back;
    // on the emptied box below the same call stops after three.
    EXPECT_EQ(iw::FillComboFromStrings(dialog, kCombo, 20100, 3), n);
    EXPECT_EQ(plat::sendDlgItem(dialog, kCombo, Ev::Control, plat::CB_GETCOUNT, 0, 0), n);
    plat::sendDlgItem(dialog, kCombo, Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(iw::FillComboFromStrings(dialog, kCombo, 20100, 3), 3);
    plat::sendDlgItem(dialog, kCombo, Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(iw::FillComboWithIndexData(dialog, kCombo, 20100), n);
    // -1 clears the selection and answers -1, whereas an unknown value such as 999999 keeps the
    // selection and answers the count.
    EXPECT_EQ(iw::SelectDlgComboByData(dialog, kCombo, -1), -1);
    EXPECT_EQ(iw::GetDlgComboSel(dialog, kCombo), -1);
}

TEST_F(DialogControlsTest, AMissingAlertResourceSaysSoAndAnswersTwo) {
    // Besides keeping the texts, this list tells the step below that it has already done its work:
    // once it is filled, further calls return at once.
    std::vector<std::string> seen;
    int32_t result = 0;
    RunWithDialogDriver(
        "AlertResourceDriver",
        [&] {
            const plat::WindowId box = plat::activeWindow();
            // The step can be called while no box is up or while the fixture's own dialog is still
            // the active one, so it waits for a different dialog.
            if (!box || box == dialog || !plat::isDialog(box) || !seen.empty())
                return;
            // The title goes in first because the checks below read it as seen[0]; the texts of
            // the child controls follow.
            seen.push_back(plat::text(box));
            for (plat::WindowId c : plat::children(box))
                seen.push_back(plat::text(c));
            // Posting lets this step return before the box handles its OK button and closes.
            plat::post(box, Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, plat::BN_CLICKED), 0);
        },
        [&] {
            plat::testing::ExpectModalRuns expect;
            result = iw::ShowResourceAlert(dialog, kField, 54321);
        });
    EXPECT_EQ(result, 2);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], "Inkwright Error") << "item 25 of list 20163";
    EXPECT_NE(std::find(seen.begin(), seen.end(), "Error, resource not found"), seen.end());
}

TEST_F(DialogControlsTest, AResourceAlertShowsItsMessageAndHandsTheFocusBackWithTheTextSelected) {
    // The English alerts and lists, and an alert resource: flags 0x0101 (the
    // high word 0, then the low word), the message, its end.
    const char* root = std::getenv("IW_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    std::string text;
    // The files are joined into one text with a line break after each, so the last line of one
    // cannot run into the first of the next.
    for (const char* file : {"alerts.iwr", "lists.iwr"}) {
        std::ifstream in(std::string(root) + "/resources/lang/English/" + file);
        std::stringstream all;
        all << in.rdbuf();
        text += all.str() + "\n";
    }
    const std::string message = "Type a number from ^0 to ^1.";
    std::string hex = "00000101";
    // Each byte becomes two hex digits, "T" giving 54. The unsigned type matters: a negative char
    // would be widened to ffffff.. and the buffer of two digits and a zero would keep just "ff".
    for (unsigned char c : message) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    hex += "00";
    text += "data RCDATA 30001 hex <<END\n" + hex + "\nEND\n";
    auto module = std::make_unique<plat::Module>();
    std::string error;
    ASSERT_TRUE(module->parse(text, "alert.iwr", std::string(root) + "/resources/lang/English", &error)) << error;
    // From here on the strings and alerts come from this module, until it is taken out again after
    // the alert has closed.
    iw::SetLanguageModule(std::move(module));
    Type("300");
    // The option dialog's parameter texts fill the message's "^0" and "^1".
    iw::SetDialogParamText("1", "100", "", nullptr);
    std::vector<std::string> seen;
    int32_t result = 0;
    RunWithDialogDriver(
        "ResourceAlertDriver",
        [&] {
            const plat::WindowId box = plat::activeWindow();
            if (!box || box == dialog || !plat::isDialog(box) || !seen.empty())
                return;
            for (plat::WindowId c : plat::children(box))
                seen.push_back(plat::text(c));
            // The click is sent as a button would send it: the control's id with the click code in
            // one parameter, the button's window in the other.
            const plat::WindowId ok = plat::dlgItem(box, 103);
            plat::post(box, Ev::Command, plat::windowLong(ok, plat::GWL_ID),
                       plat::makeWparam(uint32_t(plat::windowLong(ok, plat::GWL_ID)), plat::BN_CLICKED), intptr_t(ok));
        },
        [&] {
            plat::testing::ExpectModalRuns expect;
            result = iw::ShowResourceAlert(dialog, kField, 30001);
        });
    // The module and the parameter texts are shared by the whole program, so both are reset here,
    // or later tests would read them.
    iw::SetLanguageModule(nullptr);
    iw::SetDialogParamText("", "", "", nullptr);
    // 2 is the answer for an alert that has no resource, so any other value shows that the box was
    // built from the data above.
    EXPECT_NE(result, 2);
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::string("Type a number from 1 to 100.")), seen.end())
        << "the parameter texts replace the placeholders";
    EXPECT_EQ(plat::focus(), plat::dlgItem(dialog, kField));
    const intptr_t sel = plat::sendDlgItem(dialog, kField, Ev::Control, plat::EM_GETSEL, 0, 0);
    // EM_GETSEL packs the start of the selection into the low word and its end into the high word;
    // 0 and 3 cover the three characters.
    EXPECT_EQ(plat::loWord(uintptr_t(sel)), 0);
    EXPECT_EQ(plat::hiWord(uintptr_t(sel)), 3) << "all of \"300\" selected";
}

TEST_F(DialogControlsTest, TheHPGLOptionsShowAndStoreThePreference) {
    // shown is the radio button expected to be checked on opening and click the one checked
    // afterwards. 200 goes with "Yes" and 201 with "No"; the last case cancels after a change, so
    // the stored text must stay "Yes".
    struct Case {
        const char* pref;
        uint32_t shown;
        uint32_t click;
        uint32_t button;
        intptr_t result;
        const char* stored;
    };
    for (const Case& c : {Case{"Yes", 200, 201, plat::IDOK, 1, "No"}, Case{"No", 201, 200, plat::IDOK, 1, "Yes"},
                          Case{"Yes", 200, 201, plat::IDCANCEL, 0, "Yes"}}) {
        SCOPED_TRACE(std::string(c.pref) + " " + std::to_string(c.button));
        iw::SetPrefByName("HPLTPref", c.pref);
        // A floating panel, listed as the panels list themselves.
        plat::CreateSpec spec;
        spec.cls = "Static";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.parent = frame;
        spec.rect = {600, 10, 700, 110};
        const plat::WindowId panel = plat::create(spec);
        // The options dialog is expected to disable listed panels as well as the frame, so the
        // panel must be in the list before the dialog runs.
        ASSERT_EQ(iw::RegisterAppDialog(panel), iw::kAppWindowPanel);
        // checkedRight also ends the step's work. With the wrong button shown it stays false, and
        // the expectation after the run fails.
        bool checkedRight = false, framedOff = false;
        intptr_t result = -1;
        RunWithDialogDriver(
            "HPGLDriver",
            [&] {
                const plat::WindowId box = plat::activeWindow();
                if (!box || !plat::dlgItem(box, 200) || checkedRight)
                    return;
                checkedRight = plat::isDlgButtonChecked(box, c.shown) == plat::BST_CHECKED;
                // This can be seen just while the dialog runs, since both windows are enabled
                // again by the time the call returns; hence the check inside the step.
                framedOff = !plat::isEnabled(frame) && !plat::isEnabled(panel);
                plat::checkRadioButton(box, 200, 201, c.click);
                plat::post(box, Ev::Command, c.button, plat::makeWparam(c.button, plat::BN_CLICKED), 0);
            },
            [&] {
                plat::testing::ExpectModalRuns expect;
                result = iw::RunHPGLOptionDialog();
            });
        EXPECT_TRUE(checkedRight);
        EXPECT_TRUE(framedOff);
        EXPECT_EQ(result, c.result);
        iw::MString* value = iw::GetPrefValue("HPLTPref");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value->GetText()), c.stored);
        EXPECT_TRUE(plat::isEnabled(frame));
        EXPECT_TRUE(plat::isEnabled(panel));
        // The panel leaves the list while its handle still names a window, and the next case
        // registers a panel of its own.
        iw::UnregisterAppDialog(panel);
        plat::destroy(panel);
    }
}

TEST_F(DialogControlsTest, TheScrollPositionFollowsAFixedValue) {
    const plat::WindowId bar = plat::dlgItem(dialog, kScroll);
    plat::ScrollInfo range;
    range.mask = plat::SIF_RANGE;
    range.min = 0;
    range.max = 200;
    plat::setScroll(bar, plat::SB_CTL, range, false);
    // The value is 37.5 and the expected position 37: the fraction is dropped and not rounded up.
    iw::SetScrollPosFixed(bar, (37 << 16) + 0x8000);
    plat::ScrollInfo got;
    got.mask = plat::SIF_POS;
    ASSERT_TRUE(plat::scrollInfo(bar, plat::SB_CTL, got));
    EXPECT_EQ(got.pos, 37);
}

}  // namespace
}  // namespace fwtest
