// Table-driven option dialogs run on a real dialog template: what the
// controls show as the dialog opens, what OK writes back, the bad-entry
// error, a callback's error ending the dialog, and the parameter texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Resources/ErrorTexts.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/BoundDialogs.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {
namespace {

constexpr char kTemplate[] = R"IWR(
dialog 900 "Options" rect 0 0 200 160 style WS_POPUP|DS_MODALFRAME
  control 300 BUTTON "Mixed" rect 5 5 80 10 style BS_AUTOCHECKBOX|WS_TABSTOP
  control 301 BUTTON "On" rect 5 17 80 10 style BS_AUTOCHECKBOX|WS_TABSTOP
  control 200 BUTTON "A" rect 5 30 40 10 style BS_AUTORADIOBUTTON
  control 201 BUTTON "B" rect 5 42 40 10 style BS_AUTORADIOBUTTON
  control 202 BUTTON "C" rect 5 54 40 10 style BS_AUTORADIOBUTTON
  control 203 BUTTON "D" rect 5 66 40 10 style BS_AUTORADIOBUTTON
  control 400 STATIC "Size of ^0 in ^3 (^9)" rect 90 5 100 10
  control 500 EDIT "" rect 90 20 60 12 style ES_AUTOHSCROLL|WS_BORDER|WS_TABSTOP
  control 501 EDIT "" rect 90 35 60 12 style ES_AUTOHSCROLL|WS_BORDER|WS_TABSTOP
  control 502 BUTTON "Go" rect 90 50 40 12 style BS_PUSHBUTTON
  control 1 BUTTON "OK" rect 90 140 40 14 style BS_DEFPUSHBUTTON
  control 2 BUTTON "Cancel" rect 140 140 40 14 style BS_PUSHBUTTON
end
)IWR";

class BoundDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        auto module = std::make_unique<plat::Module>();
        std::string error;
        const char* root = std::getenv("IW_SOURCE_DIR");
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(module->load(std::string(root) + "/resources/lang/English", &error)) << error;
        ASSERT_TRUE(module->parse(kTemplate, "bound-test.iwr", {}, &error)) << error;
        SetLanguageModule(std::move(module));
        InstallLanguageStrings();
        ResetDialogBindings(plat::IDOK, plat::IDCANCEL);
    }
    void TearDown() override {
        FreeDialogBindings();
        plat::testing::resetWindows();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    // The shown bound dialog (titled "Options"), or 0.
    static plat::WindowId Shown() {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isVisible(w) && plat::text(w) == "Options")
                return w;
        return 0;
    }
    // Runs step on the dialog once it shows; a step answering false is run
    // again later.
    static void WhenShown(std::function<bool(plat::WindowId)> step) {
        plat::testing::repeatUntil([step] {
            const plat::WindowId d = Shown();
            return d && step(d);
        });
    }
    static void Press(plat::WindowId dialog, uint32_t id, uint32_t notification = 0) {
        plat::send(dialog, plat::Ev::Command, id, (uintptr_t(notification) << 16) | id,
                   intptr_t(plat::dlgItem(dialog, id)));
    }
};

TEST_F(BoundDialogsTest, ControlsOpenFromTheirBindingsAndOkWritesBack) {
    OPtr<UnitHandler> units = NewObject<UnitHandler>();
    units->Init(classid::kUnitHandler);
    units->SetUnits(kUnitMillimetres);
    SetDialogParamText("the page", "", "", units.get());
    const int32_t mixed = AddDialogBinding(300, kBindCheckBox | kBindHasValue, 258, 0, 0);
    const int32_t on = AddDialogBinding(301, kBindCheckBox | kBindHasValue, kBindCheckOn, 0, 0);
    const int32_t radio = AddDialogBinding(200, kBindRadioGroup | kBindHasValue, 201, 200, 203);
    AddDialogBinding(400, kBindParamText, 0, 0, 0);
    const int32_t count = AddDialogBinding(500, kBindInteger | kBindHasValue | kBindHasRange, 12, 1, 99);
    const int32_t name = AddDialogBinding(501, kBindText | kBindHasValue | kBindLimitText, 0, 0, 0, {}, "first");
    SetDialogFocusItem(501);

    struct Seen {
        uint32_t mixed = 0, on = 0, radioB = 0;
        std::string label, count, name;
    };
    auto seen = std::make_shared<Seen>();
    WhenShown([seen](plat::WindowId d) {
        seen->mixed = plat::isDlgButtonChecked(d, 300);
        seen->on = plat::isDlgButtonChecked(d, 301);
        seen->radioB = plat::isDlgButtonChecked(d, 201);
        seen->label = plat::dlgItemText(d, 400);
        seen->count = plat::dlgItemText(d, 500);
        seen->name = plat::dlgItemText(d, 501);
        // The user: radio D, then C; 42 items; a new name.
        plat::checkRadioButton(d, 200, 203, 203);
        plat::checkDlgButton(d, 202, plat::BST_CHECKED);
        plat::setDlgItemText(d, 500, "42");
        plat::setDlgItemText(d, 501, "second");
        Press(d, plat::IDOK);
        return true;
    });
    EXPECT_TRUE(RunBoundDialog(900));
    EXPECT_EQ(seen->mixed, plat::BST_INDETERMINATE) << "258: indeterminate";
    EXPECT_EQ(seen->on, plat::BST_CHECKED);
    EXPECT_EQ(seen->radioB, plat::BST_CHECKED);
    EXPECT_EQ(seen->label, "Size of the page in millimeters (^9)");
    EXPECT_EQ(seen->count, "12");
    EXPECT_EQ(seen->name, "first");
    EXPECT_EQ(GetDialogBinding(radio)->value, 203) << "the last id of the range whose button is on";
    EXPECT_EQ(GetDialogBinding(count)->value, 42);
    EXPECT_EQ(GetDialogBinding(name)->text, "second");
    EXPECT_EQ(GetDialogBinding(on)->value, 1);
    EXPECT_EQ(GetDialogBinding(mixed)->value, 0);
}

TEST_F(BoundDialogsTest, ABadEntryShowsError2013AndKeepsTheDialogOpen) {
    const int32_t count = AddDialogBinding(500, kBindInteger | kBindHasValue | kBindHasRange, 12, 1, 99);
    struct Run {
        int step = 0;
        std::string alert;
        bool selected = false;
        bool focused = false;
    };
    auto run = std::make_shared<Run>();
    plat::testing::repeatUntil([run] {
        if (plat::WindowId alert = GetOpenAlert()) {
            run->alert = plat::dlgItemText(alert, kAlertTextItem);
            plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(alert, plat::IDOK)));
            return false;
        }
        const plat::WindowId d = Shown();
        if (!d)
            return false;
        if (run->step == 0) {
            plat::setDlgItemText(d, 500, "120");  // past the range
            run->step = 1;
            plat::post(d, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(d, plat::IDOK)));
            return false;
        }
        if (run->step == 1 && !run->alert.empty()) {
            const intptr_t sel = plat::sendDlgItem(d, 500, plat::Ev::Control, plat::EM_GETSEL, 0, 0);
            run->selected = plat::loWord(uintptr_t(sel)) == 0 && plat::hiWord(uintptr_t(sel)) == 3;
            run->focused = plat::focus() == plat::dlgItem(d, 500);
            plat::setDlgItemText(d, 500, "7");
            run->step = 2;
            plat::post(d, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(d, plat::IDOK)));
            return true;
        }
        return false;
    });
    EXPECT_TRUE(RunBoundDialog(900));
    EXPECT_FALSE(run->alert.empty()) << "error 2013 was shown";
    EXPECT_EQ(run->alert, ErrorAlertText(kBadEntryError, 0, nullptr));
    EXPECT_TRUE(run->selected) << "the entry's text selected";
    EXPECT_TRUE(run->focused);
    EXPECT_EQ(GetDialogBinding(count)->value, 7);
}

TEST_F(BoundDialogsTest, ACallbacksErrorEndsTheDialogWithItsPlace) {
    AddDialogBinding(502, kBindCallbackOnly, 0, 0, 0);
    AddDialogBinding(301, kBindCheckBox | kBindHasValue, kBindCheckOff, 0, 0,
                     [](plat::WindowId, int32_t, plat::Event*) -> intptr_t { Raise(-39); });
    WhenShown([](plat::WindowId d) {
        Press(d, 502);  // callback only: nothing
        Press(d, 301, 0);
        return true;
    });
    EXPECT_EQ(RunBoundDialogResult(900), kFailedInCommand);

    // The validation callback's error: 13; its false keeps the dialog open.
    struct Count {
        int calls = 0;
    };
    auto count = std::make_shared<Count>();
    WhenShown([](plat::WindowId d) {
        Press(d, plat::IDOK);
        Press(d, plat::IDOK);
        return true;
    });
    EXPECT_EQ(RunBoundDialogResult(900,
                                   [count](plat::WindowId) -> bool {
                                       if (++count->calls == 1)
                                           return false;
                                       Raise(-39);
                                   }),
              kFailedInValidation);
    EXPECT_EQ(count->calls, 2);

    // Cancel: false.
    WhenShown([](plat::WindowId d) {
        Press(d, plat::IDCANCEL);
        return true;
    });
    EXPECT_EQ(RunBoundDialogResult(900), 0);
}

TEST_F(BoundDialogsTest, RegistrationRulesAndTexts) {
    // A kind outside 1-12 with a value becomes an integer; a range on
    // another kind outside 4-12 too.
    EXPECT_EQ(GetDialogBinding(AddDialogBinding(10, 0x1000 | 13, 5, 0, 0))->flags, 1);
    EXPECT_EQ(GetDialogBinding(AddDialogBinding(11, kBindFixed | kBindHasRange, 0, 1, 2))->minimum, 1);
    const RadioGroupRecord record{300, 4};
    const DialogBinding* group =
        GetDialogBinding(AddDialogBinding(12, kBindRadioGroup | kBindHasValue, reinterpret_cast<intptr_t>(&record), 0, 0));
    EXPECT_EQ(group->minimum, 300) << "the record's range";
    EXPECT_EQ(group->maximum, 303);
    EXPECT_EQ(GetDialogBinding(AddDialogBinding(13, kBindParamText | kBindHasValue, 99, 0, 0))->value, 0)
        << "kind 6 ignores the value";
    EXPECT_EQ(DialogBindingCount(), 4);

    // Parameter texts of any length, and replacement results longer than
    // any fixed buffer.
    const std::string longText(600, 'x');
    SetDialogParamText(longText, "B", "", nullptr);
    EXPECT_EQ(ApplyParamText("^0^1^2^3|"), longText + "B" + "points|");
    EXPECT_EQ(ReplaceAllInText("a^0a^0", "^0", "123"), "a123a123");
    EXPECT_EQ(ReplaceAllInText("abc", "", "x"), "abc");

    // A missing template raises -108.
    try {
        RunBoundDialog(901);
        FAIL() << "no exception";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
    }
    FreeDialogBindings();
    EXPECT_EQ(DialogBindingCount(), 0);
}

}  // namespace
}  // namespace iw
