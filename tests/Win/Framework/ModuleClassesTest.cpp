/*
 * Registers a group of window classes with one call, removes them with another, and checks what
 * exists in between. The fixture first takes away classes that its base class's start-up left
 * registered, so a test begins with none, and puts them back at the end. The envelope combo takes
 * part through two hook functions, which report to the tests through globals. The second test
 * attaches a slider to show that a class still in use outlives the group's removal.
 */
#include <gtest/gtest.h>

#include "tests/support/FrameworkSupport.h"

#include <string>
#include <vector>

#include "Win/Framework/CustomControl.h"
#include "Win/Framework/PopupColorWellControls.h"
#include "Win/Framework/PopupSlider.h"
#include "Win/Framework/WindowCombo.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace module_classes_test {

// The first four names, in this order, are what the start-up test expects to exist when the
// envelope combo registers.
const char* const kModuleClassNames[] = {
    "COLORWEELL", "COLORPIT", "MenuButton", "FontCombo", iw::kPopupSliderClass,
    iw::kPopupColorWellButtonClass, iw::kPopupColorWellWindowClass, iw::kPopupColorWellChipWindowClass,
    iw::kPopupColorWellWrapperClass, iw::kPopupColorSelectorClass, iw::kWindowComboClass,
};

bool Registered(const char* name) {
    plat::WindowClass info;
    return plat::classInfo(name, info);
}

// What the envelope combo's registration saw of the others when it ran.
std::vector<std::string> g_registeredBeforeEnvelope;
int g_envelopeRegisters = 0;
int g_envelopeUnregisters = 0;

// Walks kModuleClassNames at the moment of the call, so the vector follows the array's order: it
// tells which classes exist by now, not which of them came first.
bool RecordEnvelopeRegister() {
    ++g_envelopeRegisters;
    for (const char* name : kModuleClassNames)
        if (Registered(name))
            g_registeredBeforeEnvelope.push_back(name);
    return true;
}

void RecordEnvelopeUnregister() {
    ++g_envelopeUnregisters;
}

// Leaves the classes as the fixture's start-up had them.
class ModuleClassesTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // FontCombo stands for the whole group here, since one call registers or removes it
        // together with the others.
        hadThem = Registered("FontCombo");
        if (hadThem)
            iw::UnregisterModuleClasses();
    }
    void TearDown() override {
        // The hooks go first, so that the removal below does not reach the recorders.
        iw::SetEnvelopeComboClassHooks({});
        if (Registered("FontCombo"))
            iw::UnregisterModuleClasses();
        if (hadThem)
            iw::RegisterModuleClasses();
        FrameworkTest::TearDown();
    }
    bool hadThem = false;
};

TEST_F(ModuleClassesTest, StartUpRegistersEveryClassInOrderAndExitRemovesThem) {
    for (const char* name : kModuleClassNames)
        ASSERT_FALSE(Registered(name)) << name;
    g_registeredBeforeEnvelope.clear();
    g_envelopeRegisters = g_envelopeUnregisters = 0;
    iw::SetEnvelopeComboClassHooks({&RecordEnvelopeRegister, &RecordEnvelopeUnregister});
    iw::RegisterModuleClasses();
    for (const char* name : kModuleClassNames)
        EXPECT_TRUE(Registered(name)) << name;
    EXPECT_EQ(g_envelopeRegisters, 1);
    // The envelope combo comes after the font combo and before the slider.
    EXPECT_EQ(g_registeredBeforeEnvelope,
              (std::vector<std::string>{"COLORWEELL", "COLORPIT", "MenuButton", "FontCombo"}));
    EXPECT_EQ(iw::PopupSliderClassUseCount(), 1);
    EXPECT_EQ(iw::ControlClassUseCount("FontCombo"), 1);
    iw::UnregisterModuleClasses();
    EXPECT_EQ(g_envelopeUnregisters, 1);
    for (const char* name : kModuleClassNames)
        EXPECT_FALSE(Registered(name)) << name;
    EXPECT_EQ(iw::PopupSliderClassUseCount(), 0);
}

TEST_F(ModuleClassesTest, AnAttachedSliderKeepsItsClassPastTheExitRelease) {
    iw::RegisterModuleClasses();
    EXPECT_EQ(iw::PopupSliderClassUseCount(), 1);
    plat::DlgTemplate t;
    t.style = plat::WS_POPUP | plat::WS_CAPTION;
    t.dlu = {0, 0, 200, 140};
    t.title = "Slider";
    // The combo box is the control the slider attaches to, found again by its id 501.
    t.items = {fwtest::DialogChild("COMBOBOX", 501, {5, 5, 80, 60}, plat::CBS_DROPDOWN)};
    const plat::WindowId dialog =
        plat::createDialog(t, frame, [](plat::Event& e) -> intptr_t { return e.kind == plat::Ev::InitDialog; }, 0);
    ASSERT_NE(dialog, 0u);
    {
        iw::PopupSlider slider;
        ASSERT_TRUE(slider.Attach(plat::dlgItem(dialog, 501), 0, 100, 50, 0, 100, false));
        // One use comes from the registration and one from the attached slider. The release below
        // gives back the first, so the class is still there while the slider holds the second.
        EXPECT_EQ(iw::PopupSliderClassUseCount(), 2);
        iw::UnregisterModuleClasses();
        EXPECT_TRUE(Registered(iw::kPopupSliderClass));
        plat::destroy(dialog);
    }
    EXPECT_FALSE(Registered(iw::kPopupSliderClass));
}

}  // namespace module_classes_test
