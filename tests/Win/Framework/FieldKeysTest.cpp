// Keys a focused text field keeps from the frame's accelerators: Ctrl with
// A, C, V, X or Z in an edit field edits the field; other keys, other
// modifiers and controls that are not text fields leave them to the frame.
#include "tests/support/DialogDriver.h"

#include "Win/Framework/WindowBinding.h"
#include "platform/dialog.h"

namespace fwtest {
namespace {

using plat::Ev;

// Builds a dialog holding one edit field and one push button, then puts a table of focus window,
// key and modifier states to FocusedFieldTakesKey and compares each answer. The fixture creates
// the dialog before the test and destroys it afterwards, so the two window ids looked up in the
// test are live. No key event is sent: focus and modifiers go in as plain arguments.
constexpr uint32_t kKeysField = 101, kKeysButton = 102;

class FieldKeysTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        plat::DlgTemplate t;
        t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION;
        t.dlu = {0, 0, 160, 60};
        t.title = "Fields";
        t.items = {fwtest::DialogChild("EDIT", kKeysField, {5, 5, 100, 17}, plat::ES_AUTOHSCROLL),
                   fwtest::DialogChild("BUTTON", kKeysButton, {5, 25, 60, 39}, plat::BS_PUSHBUTTON)};
        // The procedure answers 1 to InitDialog and 0 to other events. The frame comes from the
        // base fixture, so the base SetUp has to run first.
        dialog = plat::createDialog(t, frame, [](plat::Event& e) -> intptr_t { return e.kind == Ev::InitDialog; }, 0);
        ASSERT_NE(dialog, 0u);
    }
    void TearDown() override {
        // The id is still 0 when SetUp stopped early. The dialog goes before the base TearDown
        // because it was created on the base's frame.
        if (plat::isWindow(dialog))
            plat::destroy(dialog);
        LanguageFrameworkTest::TearDown();
    }

    plat::WindowId dialog = 0;
};

TEST_F(FieldKeysTest, CtrlEditingKeysInATextFieldSkipTheFrame) {
    const plat::WindowId field = plat::dlgItem(dialog, kKeysField), button = plat::dlgItem(dialog, kKeysButton);
    ASSERT_NE(field, 0u);
    ASSERT_NE(button, 0u);
    // Each refused row differs from an accepted one in a single respect (Shift, Alt, the letter,
    // Ctrl or the focus), so a failure points to one condition.
    const struct {
        const char* what;
        plat::WindowId focus;
        uint32_t vk;
        bool ctrl, shift, alt;
        bool taken;
    } rows[] = {
        {"Ctrl+A in the field: select its text", field, 'A', true, false, false, true},
        {"Ctrl+C", field, 'C', true, false, false, true},
        {"Ctrl+V", field, 'V', true, false, false, true},
        {"Ctrl+X", field, 'X', true, false, false, true},
        {"Ctrl+Z", field, 'Z', true, false, false, true},
        {"Ctrl+Shift+Z: the document's redo", field, 'Z', true, true, false, false},
        {"Ctrl+Alt+A", field, 'A', true, false, true, false},
        {"Ctrl+N: a new document", field, 'N', true, false, false, false},
        {"A without Ctrl", field, 'A', false, false, false, false},
        {"Ctrl+A on a button: the document's Select All", button, 'A', true, false, false, false},
        {"no focus", 0, 'A', true, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(iw::FocusedFieldTakesKey(row.focus, row.vk, row.ctrl, row.shift, row.alt), row.taken);
    }
}

}  // namespace
}  // namespace fwtest
