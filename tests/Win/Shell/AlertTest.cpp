// The alert's button sets (the table as test data), the alert run on the
// offscreen platform (buttons, default, Escape, results), the suppressible
// warning, and the error texts assembled from the string lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "tests/support/FrameworkSupport.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Core/Resources/ErrorTexts.h"
#include "Win/Framework/UISettings.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/settings.h"

namespace {

using namespace iw;

// Calls a function on a plat timer while a modal run goes on (its loop
// delivers the timer).
class Poller {
public:
    // The window procedure captures nothing and finds its object through the window property, so
    // the poller must stay at one address while its window lives. The property is set before the
    // timer is started, and a timer message that finds no property ticks nothing.
    explicit Poller(std::function<void()> tick) : tick_(std::move(tick)) {
        plat::WindowClass cls;
        cls.name = "AlertTestPoller";
        cls.proc = [](plat::Event& e) -> intptr_t {
            if (e.kind == plat::Ev::Timer)
                if (auto* self = reinterpret_cast<Poller*>(plat::prop(e.window, "Poller")))
                    self->tick_();
            return plat::defaultProc(e);
        };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "AlertTestPoller";
        spec.style = plat::WS_POPUP;
        spec.rect = {0, 0, 10, 10};
        window_ = plat::create(spec);
        plat::setProp(window_, "Poller", reinterpret_cast<intptr_t>(this));
        plat::setTimer(window_, 1, 5);
    }
    // The window is destroyed in the destructor's body, while tick_ still exists, because members
    // are released only after the body has run.
    ~Poller() { plat::destroy(window_); }

private:
    std::function<void()> tick_;
    plat::WindowId window_ = 0;
    plat::testing::ExpectModalRuns expected_;
};

// Every set in the order of the flag bits (texts are items of list 20804).
TEST(AlertButtons, EachFlagChoosesItsSet) {
    // Each row holds three {item, result} pairs, for the first to the third button, and {0, 0} is
    // a button without text. With 0x1000 the first has none, the second shows item 1 ("Yes") and
    // answers 6, and the third shows item 2 ("No") and answers 7.
    const struct {
        uint32_t flags;
        AlertButtonSet set;
    } cases[] = {
        {0x200, {{{0, 0}, {3, 1}, {4, 2}}}},
        {0x400, {{{0, 0}, {10, 4}, {4, 2}}}},
        {0x800, {{{9, 3}, {10, 4}, {4, 2}}}},
        {0x1000, {{{0, 0}, {1, 6}, {2, 7}}}},
        {0x2000, {{{1, 6}, {2, 7}, {4, 2}}}},
        {0x80000, {{{16, 6}, {15, 7}, {4, 2}}}},
        {0x100000, {{{0, 0}, {4, 2}, {17, 6}}}},
        {0x4000, {{{5, 6}, {6, 7}, {4, 2}}}},
        {0x8000, {{{8, 7}, {3, 6}, {4, 2}}}},
        {0x10000, {{{0, 0}, {3, 2}, {12, 6}}}},
        {0x20000, {{{0, 0}, {13, 6}, {4, 2}}}},
        {0x40000, {{{0, 0}, {14, 6}, {4, 7}}}},
        {0x200000, {{{18, 6}, {19, 7}, {4, 2}}}},
        {0x400000, {{{20, 6}, {21, 7}, {4, 2}}}},
        {0x800000, {{{0, 0}, {22, 6}, {23, 7}}}},
        {0, {{{0, 0}, {3, 1}, {0, 0}}}},
        {0x1000000, {{{24, 6}, {25, 7}, {4, 2}}}},
        {0x1000 | 0x200, {{{0, 0}, {3, 1}, {4, 2}}}},  // the earlier row wins
        {0x1000000 | 0x4000, {{{5, 6}, {6, 7}, {4, 2}}}},
    };
    for (const auto& c : cases) {
        const AlertButtonSet set = AlertButtonSetFor(c.flags);
        for (int i = 0; i < 3; ++i) {
            // The flags are printed in hexadecimal so that a failing row can be found in the table
            // as it is written there.
            EXPECT_EQ(set[i].item, c.set[i].item) << std::hex << c.flags << " button " << i;
            EXPECT_EQ(set[i].result, c.set[i].result) << std::hex << c.flags << " button " << i;
        }
    }
}

TEST(AlertButtons, DefaultAndIcon) {
    // The result is a button index counted from 0. 0x40 asks for the third button and 0x10 for the
    // first, but a button whose item is 0 cannot be the default: 0x10 with the set of 0x1000 moves
    // on to index 1.
    EXPECT_EQ(AlertDefaultButton(0x40 | 0x2000, AlertButtonSetFor(0x2000)), 2);
    EXPECT_EQ(AlertDefaultButton(0x10 | 0x2000, AlertButtonSetFor(0x2000)), 0);
    EXPECT_EQ(AlertDefaultButton(0x10 | 0x1000, AlertButtonSetFor(0x1000)), 1) << "the first has no text";
    EXPECT_EQ(AlertDefaultButton(0x40, AlertButtonSetFor(0)), 1) << "the third has no text";
    // With several icon flags set, 0x2 comes before 0x8 and 0x8 before 0x4. With none of them the
    // information icon is used.
    EXPECT_EQ(AlertIconFor(0x2 | 0x8), plat::IDI_QUESTION);
    EXPECT_EQ(AlertIconFor(0x8 | 0x4), plat::IDI_ERROR);
    EXPECT_EQ(AlertIconFor(0x4), plat::IDI_WARNING);
    EXPECT_EQ(AlertIconFor(0), plat::IDI_INFORMATION);
}

// Items of a string list count from 1, and a number in front of a text sets its item, so "Damaged
// data." is item 5 of list 20805. Absent items matter too: list 20804 ends at item 4, and the test
// of missing texts relies on items 15 and 16 not existing.
constexpr char kAlertModule[] = R"(
accelerators accel
  key "Q" 303 VIRTKEY CONTROL
end
dialog 20305 "Alert" rect 0 0 260 82 font "MS Shell Dlg" 8 style WS_POPUP|WS_CAPTION|DS_MODALFRAME
  control 101 STATIC "" rect 10 10 20 20 style WS_CHILD|WS_VISIBLE|SS_ICON
  control 102 STATIC "" rect 40 10 210 44 style WS_CHILD|WS_VISIBLE|SS_LEFT
  control 103 BUTTON "" rect 46 60 60 14 style WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_PUSHBUTTON
  control 104 BUTTON "" rect 116 60 60 14 style WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_PUSHBUTTON
  control 105 BUTTON "" rect 186 60 60 14 style WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_PUSHBUTTON
end
dialog 25068 "" rect 0 0 240 84 font "MS Shell Dlg" 8 style WS_POPUP|WS_CAPTION|DS_MODALFRAME
  control 1002 STATIC "" rect 10 10 20 20 style WS_CHILD|WS_VISIBLE|SS_ICON
  control 1003 STATIC "" rect 40 10 190 20 style WS_CHILD|WS_VISIBLE|SS_LEFT
  control 1001 BUTTON "Do not show again" rect 40 46 120 12 style WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_AUTOCHECKBOX
  control 1000 BUTTON "OK" rect 174 62 56 14 style WS_CHILD|WS_VISIBLE|WS_TABSTOP|BS_DEFPUSHBUTTON
end
stringlist 20804
  "Yes"
  "No"
  "OK"
  "Cancel"
end
stringlist 25410
  "Title"
  "A message long enough to need several lines in the narrow text field of the warning: %s and more words to wrap."
end
stringlist 9887
  "software\\Test\\Settings"
  "software\\Test\\Warnings"
end
stringlist 9888
  " Position"
end
stringlist 20805
  "Unknown error."
  5 "Damaged data."
  54 "^0"
  1000 "Message of 999."
end
stringlist 20807
  8 "Out of memory."
end
stringlist 20810
  16 "System error."
end
stringlist 20806
  "the operation"
  7 "open %s"
end
stringlist 20811
  "system context"
  2 "write %s"
end
stringlist 20803
  "On \"%s\": %s"
  "Failed: %s"
  "Could not %s. %s"
  "Only: %s"
end
stringlist 20802
  7 "Warning five 100%% of %s"
end
stringlist 20809
  3 "Warning 1002 %s"
end
stringlist 20801
  "Continue?"
  3 "Replace \"%s\"?"
end
)";

class AlertRunTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's settings.
        config_ = std::filesystem::temp_directory_path() / ("iw-alert-" + std::to_string(getpid()));
        std::filesystem::create_directories(config_);
        // The variable is set before the settings are reset, so that settings used from here on
        // belong to the test's directory and not to the user's.
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        plat::resetSettings();
        auto module = std::make_unique<plat::Module>();
        std::string error;
        // A parse error ends SetUp here, before the module is handed over, and gtest then skips
        // the test body but still runs TearDown.
        ASSERT_TRUE(module->parse(kAlertModule, "alert-test.iwr", {}, &error)) << error;
        SetLanguageModule(std::move(module));
        FrameworkTest::SetUp();
        InstallLanguageStrings();
    }
    void TearDown() override {
        // The framework goes down first, while the module it was set up with is still installed.
        FrameworkTest::TearDown();
        SetLanguageModule(nullptr);
        plat::resetSettings();
        std::error_code ec;
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not fail the test.
        std::filesystem::remove_all(config_, ec);
    }
    // Runs the alert; `act` runs once it is open and answers nothing.
    int32_t RunAlert(const char* text, uint32_t flags, std::function<void(plat::WindowId)> act) {
        // The timer may tick again after the alert has been handled, so acted is set before the
        // call and holds act to a single run. act has to post something that ends the alert, since
        // ShowAlertDialog returns only after its modal run.
        bool acted = false;
        Poller poll([&] {
            if (acted || !GetOpenAlert())
                return;
            acted = true;
            act(GetOpenAlert());
        });
        return ShowAlertDialog(text, flags, frame);
    }
    static void PressKey(plat::WindowId w, uint32_t vk) {
        // The key is posted, not sent, so it waits in the queue until act has returned and the
        // alert's own loop takes it.
        plat::post(w, plat::Ev::KeyDown, vk, vk, 1);
    }

    std::filesystem::path config_;
};

TEST_F(AlertRunTest, QuestionButtonsAnswerTheirResults) {
    bool checked = false;
    const int32_t result = RunAlert("Really?", 0x2 | 0x1000, [&](plat::WindowId alert) {
        // The set of 0x1000 has no text for the first button, so that one is hidden. The other two
        // carry their results as control ids, which is why "Yes" is looked up as 6 and "No" as 7.
        EXPECT_FALSE((plat::style(plat::dlgItem(alert, kAlertFirstButton)) & plat::WS_VISIBLE));
        EXPECT_EQ(plat::text(plat::dlgItem(alert, 6)), "Yes");
        EXPECT_EQ(plat::text(plat::dlgItem(alert, 7)), "No");
        EXPECT_EQ(plat::dlgItemText(alert, kAlertTextItem), "Really?");
        checked = true;
        plat::post(alert, plat::Ev::Command, 7, 7, intptr_t(plat::dlgItem(alert, 7)));
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(GetOpenAlert(), 0u);
}

TEST_F(AlertRunTest, PlainAlertHasOneOkButton) {
    // 0x4 chooses only an icon, so the set for no button flag applies: a single OK in the middle,
    // with result 1.
    const int32_t result = RunAlert("Note", 0x4, [&](plat::WindowId alert) {
        EXPECT_EQ(plat::text(plat::dlgItem(alert, 1)), "OK");
        EXPECT_FALSE((plat::style(plat::dlgItem(alert, 105)) & plat::WS_VISIBLE));
        EXPECT_EQ(plat::focus(), plat::dlgItem(alert, 1)) << "the only button is the default";
        PressKey(plat::focus(), plat::VK_RETURN);
    });
    EXPECT_EQ(result, 1);
}

TEST_F(AlertRunTest, ThirdButtonDefaultAndEscapeCancels) {
    const int32_t result = RunAlert("Save?", 0x40 | 0x2000 | 0x4, [&](plat::WindowId alert) {
        EXPECT_EQ(plat::focus(), plat::dlgItem(alert, 2)) << "button 105 (Cancel) is the default";
        // Under 0x2000 the third button carries id 2, and Escape ends the alert with that same
        // result.
        PressKey(plat::focus(), plat::VK_ESCAPE);
    });
    EXPECT_EQ(result, 2);
}

TEST_F(AlertRunTest, MissingTextsEndUnshown) {
    // No poller runs in this test, so nothing could answer an alert. Each of these calls has to
    // return without opening one.
    EXPECT_EQ(ShowAlertDialog("x", 0x80000, 0), 2) << "items 16 and 15 do not exist";
    EXPECT_EQ(ShowAlertDialog("", 4, 0), 0);
    EXPECT_EQ(ShowAlertDialog("x", 0, 0), 0);
}

TEST_F(AlertRunTest, WarningCheckBoxSuppressesThatPair) {
    // Each number is padded to five digits, 12 to 00012 and 345 to 00345, and the two are joined.
    EXPECT_EQ(WarningPairName(12, 345), "0001200345");
    EXPECT_TRUE(IsWarningShown(1, 2));
    int shown = 0;
    std::string message;
    Poller poll([&] {
        const plat::WindowId w = GetOpenWarning();
        // The count doubles as the guard that lets the poller answer one dialog and ignore later
        // ticks.
        if (!w || shown)
            return;
        ++shown;
        message = plat::dlgItemText(w, kWarningTextItem);
        // The box is checked at once while OK is only posted, so the check is in place when the
        // dialog handles OK.
        plat::checkDlgButton(w, kWarningCheckItem, plat::BST_CHECKED);
        plat::post(w, plat::Ev::Command, kWarningOkItem, kWarningOkItem, 0);
    });
    RunWarningDialog(1, 2, "ARG");
    EXPECT_EQ(shown, 1);
    EXPECT_NE(message.find(": ARG and more"), std::string::npos) << message;
    EXPECT_FALSE(IsWarningShown(1, 2));
    EXPECT_TRUE(IsWarningShown(1, 3)) << "only that pair";
    // The poller still runs but answers only the first dialog, so this call has to come back
    // without opening a second one.
    RunWarningDialog(1, 2, "");  // suppressed: returns at once
    EXPECT_EQ(shown, 1);
    // The key is item 2 of list 9887 and the value is named by the padded pair. Its presence is
    // what counts; the content is not compared.
    auto key = plat::RegKey::open(plat::Root::CurrentUser, "software\\Test\\Warnings");
    std::string value;
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->stringValue("0000100002", value));
}

TEST_F(AlertRunTest, ErrorTextsComeFromTheirLists) {
    // Code 4 reads item 5 of list 20805 and 999 reads item 1000, one above the code. 1000 and 77
    // find no item there and fall back to item 1.
    const struct {
        int32_t code;
        const char* expected;
    } messages[] = {
        {-108, "Out of memory."}, {-1100, "Out of memory."}, {29905, "System error."}, {999, "Message of 999."},
        {1000, "Unknown error."}, {4, "Damaged data."},   {77, "Unknown error."},    {2015, "System error."},
    };
    for (const auto& m : messages)
        EXPECT_EQ(GetErrorText(m.code), m.expected) << m.code;
    // 105 reads item 7 of list 20806 and 2001 reads item 2 of list 20811, both with the %s still
    // unfilled. 150 has no item of its own and gets item 1.
    EXPECT_EQ(GetContextText(105), "open %s");
    EXPECT_EQ(GetContextText(2001), "write %s");
    EXPECT_EQ(GetContextText(150), "the operation");
    EXPECT_EQ(ErrorAlertText(4, 113, "ignored"), "Only: Damaged data.");
    // The context is filled first, "open %s" becoming "open a.iw", and then goes with the error
    // text into item 3 of list 20803. Context 0 uses item 1 with a name and item 2 without one.
    EXPECT_EQ(ErrorAlertText(4, 105, "a.iw"), "Could not open a.iw. Damaged data.");
    EXPECT_EQ(ErrorAlertText(4, 105, nullptr), "Could not the operation. Damaged data.")
        << "a context that names a file, without one, falls back to the general context";
    EXPECT_EQ(ErrorAlertText(4, 150, nullptr), "Could not the operation. Damaged data.");
    EXPECT_EQ(ErrorAlertText(4, 0, "a.iw"), "On \"a.iw\": Damaged data.");
    EXPECT_EQ(ErrorAlertText(4, 0, nullptr), "Failed: Damaged data.");
    EXPECT_EQ(ErrorAlertText(53, 0, "whole %s text"), "whole %s text") << "item 54: the caller's text";
    // Without an argument the template is not filled at all, so even "%%" stays doubled. With one,
    // both "%s" and "%%" are replaced.
    EXPECT_EQ(WarningText(5, ""), "Warning five 100%% of %s") << "an empty argument leaves the text";
    EXPECT_EQ(WarningText(5, "it"), "Warning five 100% of it");
    EXPECT_EQ(WarningText(1002, "x"), "Warning 1002 x");
}

TEST(TemplateFill, FillsOnlyPercentSAndPercentPercent) {
    EXPECT_EQ(FillMessageTemplate("%s and %s", {"a", "b"}), "a and b");
    // The unknown conversions are copied as they are and use up no argument, so "ok" is still
    // there for the %s at the end.
    EXPECT_EQ(FillMessageTemplate("%d %x %n %s", {"ok"}), "%d %x %n ok") << "no printf conversions";
    EXPECT_EQ(FillMessageTemplate("%s %s", {"only"}), "only ") << "missing arguments are empty";
    EXPECT_EQ(FillMessageTemplate("50%%", {}), "50%");
    // The template is read once from left to right, and inserted text is not scanned again.
    EXPECT_EQ(FillMessageTemplate("%s", {"%s%%"}), "%s%%") << "arguments are not re-read";
    EXPECT_EQ(FillMessageTemplate("end %", {}), "end %");
    const std::string longArg(5000, 'x');
    EXPECT_EQ(FillMessageTemplate("<%s>", {longArg}).size(), 5002u) << "no fixed buffers";
    EXPECT_EQ(NextStatusAnimation(""), "*");
    // The text grows by one star per call up to 100 stars, and the call after that starts over.
    EXPECT_EQ(NextStatusAnimation(std::string(99, '*')).size(), 100u);
    EXPECT_EQ(NextStatusAnimation(std::string(100, '*')), "");
}

}  // namespace
