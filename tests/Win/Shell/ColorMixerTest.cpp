// The colour mixer in the running application on Qt's offscreen platform:
// Window > Colour Mixer opens its sheet; typed fields and slider moves build
// the mixer colour; drops choose the model; the add-colour dialog adds the
// colour to the document's colour list as one step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Panels/ColorMixer.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"

namespace colormixer_test {

using namespace iw;
namespace fs = std::filesystem;

// Starts a new application with scratch settings and one new document for each test, then opens
// the mixer sheet whose window the helpers address. Input goes in as window messages or field
// text, and results are read back two ways: from the controls and from the mixer colour's 16-bit
// channels. Choosing a mode comes before asking for the model sheet, since the window fetched
// afterwards belongs to that mode. Field ids are the matching slider id minus one throughout. The
// conversion test calls the arithmetic directly and needs no sheet.
class ColorMixer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    // The document has to exist before GetCurrentDocMan is read, and command 266 has to run before
    // the mixer window can be fetched. The fatal assertions stop a test from running with a null
    // document or window 0.
    void SetUp() override {
        dir = apptest::MakeScratchSettings("iw-mixer");
        started = apptest::StartFreshApplication();
        aide = started.aide;
        InstallColorControls();
        RegisterStartUpControlClasses();
        plat::show(started.frame, plat::SW_SHOW);
        aide->NewDocument();
        doc = GetCurrentDocMan();
        ASSERT_NE(doc, nullptr);
        // Window > Colour Mixer.
        ASSERT_TRUE(aide->DoCommand(266, nullptr, false, 0));
        main = ColorMixerWindow();
        ASSERT_NE(main, 0u);
    }
    // Clears the colour runner first, because it is set through a global function and a lambda
    // left by one test would otherwise still be installed for the next. The rest undoes SetUp,
    // with the scratch settings removed once the application that used them has closed.
    void TearDown() override {
        SetSystemColorRunnerForTesting(nullptr);
        UnregisterStartUpControlClasses();
        apptest::CloseApplication(started);
        apptest::RemoveScratchSettings(dir);
    }
    // Sends the click notice straight to the sheet and reports nothing back, so callers check
    // GetMixerMode where the outcome matters.
    void Mode(uint32_t button) {
        plat::send(main, plat::Ev::Command, button, plat::makeWparam(button, plat::BN_CLICKED), 0);
    }
    static int32_t Slider(plat::WindowId sheet, uint32_t id) {
        return int32_t(plat::sendDlgItem(sheet, id, plat::Ev::Control, plat::TBM_GETPOS, 0, 0));
    }
    // Setting the text is enough for plain numbers, which the tests expect to take effect at once.
    // Pass leave as true for input that is evaluated on losing focus, such as "50+10".
    static void Type(plat::WindowId sheet, uint32_t field, const char* text, bool leave = false) {
        plat::setDlgItemText(sheet, field, text);
        if (leave)
            plat::send(sheet, plat::Ev::Command, field, plat::makeWparam(field, plat::EN_KILLFOCUS),
                       intptr_t(plat::dlgItem(sheet, field)));
    }
    static Color6* Mixer() { return ObjectCast<Color6>(GetMixerColor()); }
    // The record lives on this stack frame and its address travels in the message, so the drop
    // must be handled before send returns. The position is in screen coordinates, two units inside
    // the target's corner.
    static void Drop(plat::WindowId target, Object* color) {
        const plat::Point at = plat::toScreen(target, {2, 2});
        DropRecord drop{at.x, at.y, color};
        plat::send(target, plat::Ev::User, kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
    }

    fs::path dir;
    apptest::StartedApp started;
    IwAppAide* aide = nullptr;
    DocMan* doc = nullptr;
    plat::WindowId main = 0;
};

TEST_F(ColorMixer, TypedFieldsClampAndBuildTheColour) {
    Mode(kMixerCmykButton);
    ASSERT_EQ(GetMixerMode(), 0);
    plat::WindowId cmyk = MixerModelSheetWindow();
    ASSERT_NE(cmyk, 0u);
    struct Case {
        uint32_t field;
        const char* typed;
        const char* shown;
        int32_t slider;
    };
    // Out-of-range text is rewritten to the nearest limit, 120 to 100 and -4 to 0. A fraction
    // stays in the field, while the whole-number slider rounds it, 12.5 to 13.
    const Case cases[] = {
        {kCyanSlider - 1, "120", "100", 100},
        {kMagentaSlider - 1, "37", "37", 37},
        {kYellowSlider - 1, "-4", "0", 0},
        {kBlackSlider - 1, "12.5", "12.5", 13},
    };
    for (const Case& c : cases) {
        Type(cmyk, c.field, c.typed);
        EXPECT_EQ(plat::dlgItemText(cmyk, c.field), c.shown) << c.typed;
        EXPECT_EQ(Slider(cmyk, c.field + 1), c.slider) << c.typed;
    }
    ASSERT_NE(Mixer(), nullptr);
    uint16_t inks[4];
    Mixer()->GetCMYK(inks);
    // A percentage p is stored as p x 655.35, truncated.
    EXPECT_EQ(inks[0], 65535);
    EXPECT_EQ(inks[1], uint16_t(37 * 655.35));
    EXPECT_EQ(inks[2], 0);
    // The ink follows the rounded slider value, not the typed text: 13 x 655.35 = 8519.55 is
    // stored as 8519, where 12.5 would have given 8191.
    EXPECT_EQ(inks[3], uint16_t(13 * 655.35));
    // RGB: a sum is evaluated when the field is left.
    Mode(kMixerRgbButton);
    ASSERT_EQ(GetMixerMode(), 1);
    plat::WindowId rgb = MixerModelSheetWindow();
    ASSERT_NE(rgb, 0u);
    Type(rgb, kRedSlider - 1, "50+10", true);
    EXPECT_EQ(plat::dlgItemText(rgb, kRedSlider - 1), "60");
    EXPECT_EQ(Slider(rgb, kRedSlider), 60);
    Type(rgb, kGreenSlider - 1, "300");
    EXPECT_EQ(plat::dlgItemText(rgb, kGreenSlider - 1), "255");
    uint16_t channels[3];
    Mixer()->GetRGB(channels);
    // An 8-bit value widens by 257, which maps 255 exactly to 65535; 60 becomes 15420.
    EXPECT_EQ(channels[0], 60 * 257);
    EXPECT_EQ(channels[1], 65535);
    // A slider step writes its field and rebuilds the colour.
    plat::sendDlgItem(rgb, kBlueSlider, plat::Ev::Control, plat::TBM_SETPOS, 1, 128);
    // The notice is sent by hand with the new position and the slider's window, so the sheet
    // handles it as it would a user's move.
    plat::send(rgb, plat::Ev::HScroll, plat::TB_THUMBPOSITION, plat::makeWparam(plat::TB_THUMBPOSITION, 128),
               intptr_t(plat::dlgItem(rgb, kBlueSlider)));
    EXPECT_EQ(plat::dlgItemText(rgb, kBlueSlider - 1), "128");
    Mixer()->GetRGB(channels);
    EXPECT_EQ(channels[2], 128 * 257);
}

TEST_F(ColorMixer, ConversionsOfTheFields) {
    // Truncation shows here: 50 x 655.35 = 32767.5 gives 32767. The reverse conversions return
    // whole units, so 32768 reads as 50 percent.
    EXPECT_EQ(MixerPercentTo16(50), uint16_t(50 * 655.35));
    EXPECT_EQ(MixerPercentTo16(100), 65535);
    EXPECT_EQ(MixerHueTo16(90), uint16_t(90 * 182.04166666666669));
    EXPECT_EQ(MixerHueTo16(360), 65535);
    EXPECT_EQ(MixerPercentOf(32768), 50);
    // The top of the range reads as 360 and does not wrap to 0.
    EXPECT_EQ(MixerDegreesOf(65535), 360);
    EXPECT_EQ(MixerByteOf(128 * 257), 128);
    // HLS round trips in double precision for the primaries and a grey.
    for (const std::array<uint16_t, 3>& c : std::vector<std::array<uint16_t, 3>>{
             {65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {32768, 32768, 32768}, {65535, 32768, 0}}) {
        uint16_t h = 0, l = 0, s = 0, back[3] = {};
        MixerRgbToHls(c.data(), &h, &l, &s);
        MixerHlsToRgb(h, l, s, back);
        // Hue, lightness and saturation are each held in 16 bits between the two conversions, so a
        // channel may come back a unit or two off.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], c[i], 2) << c[0] << " " << c[1] << " " << c[2];
    }
    uint16_t h = 0, l = 0, s = 0;
    const uint16_t red[3] = {65535, 0, 0};
    MixerRgbToHls(red, &h, &l, &s);
    EXPECT_EQ(h, 0);
    // Lightness is the mean of the largest and smallest channel, 65535 / 2 = 32767.5, and is
    // rounded up here, unlike the truncated percentages.
    EXPECT_EQ(l, 32768);
    EXPECT_EQ(s, 65535);
}

TEST_F(ColorMixer, DropsChooseTheModelAndTheWellsKeepTheirColours) {
    // Starting in RGB makes the switch to mode 0 after the cyan drop visible.
    Mode(kMixerRgbButton);
    OPtr<Color6> cyan(NewColor6());
    cyan->SetCMYK(65535, 0, 0, 0);
    plat::WindowId well = plat::dlgItem(main, kMixerWell);
    Drop(well, cyan.get());
    EXPECT_EQ(GetMixerMode(), 0) << "a CMYK colour switches to CMYK";
    ASSERT_NE(Mixer(), nullptr);
    uint16_t inks[4];
    Mixer()->GetCMYK(inks);
    EXPECT_EQ(inks[0], 65535);
    EXPECT_EQ(plat::dlgItemText(MixerModelSheetWindow(), kCyanSlider - 1), "100");
    // The mixer's own colour dropped on its well changes nothing.
    Object* before = GetMixerColor();
    Drop(well, before);
    EXPECT_EQ(GetMixerColor(), before);
    // With "SplitColorWell" the second well keeps its colour.
    SetPrefByName("SplitColorWell", "Yes");
    // Taken before the red drop so that the same object can be looked for afterwards. With the
    // preference back at "No", the blue drop leaves both wells on one object.
    Object* second = GetSecondWellColor();
    ASSERT_NE(second, nullptr);
    OPtr<Color6> red(NewColor6());
    red->SetRGB(65535, 0, 0);
    Drop(well, red.get());
    EXPECT_EQ(GetMixerMode(), 1);
    EXPECT_EQ(GetSecondWellColor(), second);
    SetPrefByName("SplitColorWell", "No");
    OPtr<Color6> blue(NewColor6());
    blue->SetRGB(0, 0, 65535);
    Drop(well, blue.get());
    EXPECT_EQ(GetSecondWellColor(), GetMixerColor());
    // The well shows the mixer colour.
    plat::update(well);
    std::unique_ptr<plat::DC> dc = plat::DC::window(well);
    const plat::Rect r = plat::clientRect(well);
    EXPECT_EQ(dc->getPixel({r.right / 2, r.bottom / 2}), plat::rgb(0, 0, 255));
}

TEST_F(ColorMixer, AHueChangeMovesTheMarkerWithoutRepaintingTheWheel) {
    Mode(kMixerHlsButton);
    ASSERT_EQ(GetMixerMode(), 2);
    plat::WindowId hls = MixerModelSheetWindow();
    ASSERT_NE(hls, 0u);
    plat::update(plat::dlgItem(hls, kMixerWheel));
    // Typing a different value first ensures that the last entry is a change, whatever the field
    // held. Lightness ends at 50 and saturation at 100.
    Type(hls, kLightnessSlider - 1, "45");
    Type(hls, kLightnessSlider - 1, "50");
    Type(hls, kSaturationSlider - 1, "90");
    Type(hls, kSaturationSlider - 1, "100");
    plat::WindowId wheelWindow = plat::dlgItem(hls, kMixerWheel);
    plat::update(wheelWindow);
    // Read after the update above, so that a repaint still pending from the earlier typing is not
    // counted against the hue change.
    const int32_t paints = MixerWheelPaintCount();
    Type(hls, kHueSlider - 1, "120");
    // Forces any pending paint now; without it an unchanged count would prove nothing.
    plat::update(wheelWindow);
    EXPECT_EQ(MixerWheelPaintCount(), paints) << "the hue alone moves the marker";
    uint16_t rgb[3];
    Mixer()->GetRGB(rgb);
    // Hue 120 at half lightness and full saturation is pure green. The bounds allow about one
    // percent for rounding.
    EXPECT_LT(rgb[0], 600);
    EXPECT_GT(rgb[1], 64900);
    EXPECT_LT(rgb[2], 600);
    Type(hls, kLightnessSlider - 1, "40");
    EXPECT_EQ(MixerWheelPaintCount(), paints + 1) << "a new lightness paints the wheel again";
    // A pick on the wheel at its right edge: hue 0, full saturation.
    plat::WindowId wheel = plat::dlgItem(hls, kMixerWheel);
    const plat::Rect c = plat::clientRect(wheel);
    plat::send(wheel, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON,
               plat::makeLparam(c.width() - 1, c.height() / 2));
    plat::send(wheel, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(c.width() - 1, c.height() / 2));
    EXPECT_EQ(plat::dlgItemText(hls, kHueSlider - 1), "0");
    EXPECT_EQ(plat::dlgItemText(hls, kSaturationSlider - 1), "100");
    Mixer()->GetRGB(rgb);
    // At lightness 40 a fully saturated red reaches about 80 percent, so the channels are compared
    // with each other instead of with 65535.
    EXPECT_GT(rgb[0], rgb[1]);
}

TEST_F(ColorMixer, AddingAClashingNameTwiceNumbersIt) {
    auto* list = ObjectCast<MList>(doc->GetValue("ColorList"));
    ASSERT_NE(list, nullptr);
    Mode(kMixerCmykButton);
    plat::WindowId cmyk = MixerModelSheetWindow();
    Type(cmyk, kCyanSlider - 1, "100");
    Type(cmyk, kMagentaSlider - 1, "0");
    Type(cmyk, kYellowSlider - 1, "0");
    Type(cmyk, kBlackSlider - 1, "0");
    // Counts and stack position are compared relative to these, since a new document's list need
    // not be empty.
    const int32_t count = list->Count();
    const int32_t position = doc->GetCommandStack()->GetPosition();
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        plat::send(main, plat::Ev::Command, kMixerAddButton, plat::makeWparam(kMixerAddButton, plat::BN_CLICKED), 0);
        plat::WindowId dialog = OpenAddColorDialog();
        ASSERT_NE(dialog, 0u);
        plat::setDlgItemText(dialog, kAddColorName, "Sea");
        plat::send(dialog, plat::Ev::Command, plat::IDOK, plat::makeWparam(plat::IDOK, 0), 0);
        ASSERT_EQ(list->Count(), count + i + 1);
        // A new colour is expected at the end of the list. Its name is read from the stored
        // object, because the number is added to what was typed.
        auto* added = ObjectCast<Color6>(list->At(list->Count() - 1));
        ASSERT_NE(added, nullptr);
        names.push_back(added->GetNameText());
        uint16_t inks[4];
        added->GetCMYK(inks);
        EXPECT_EQ(inks[0], 65535);
    }
    // The suffix counts up from the typed name, so the third "Sea" becomes "Sea-2" and not
    // "Sea-1-1".
    EXPECT_EQ(names, (std::vector<std::string>{"Sea", "Sea-1", "Sea-2"}));
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position + 3);
    // Three adds moved the stack by three, so one undo takes out just the last colour.
    doc->UndoCommand();
    EXPECT_EQ(list->Count(), count + 2);
}

TEST_F(ColorMixer, TheSystemColourDialogsChoiceBecomesTheMixerColour) {
    // Stands in for the system dialog: the choice goes out through the pointer and true reports
    // that one was made. Green 128 then arrives as 128 x 257 = 32896.
    SetSystemColorRunnerForTesting([](plat::WindowId, uint32_t* color) {
        *color = plat::rgb(0, 128, 255);
        return true;
    });
    plat::send(main, plat::Ev::Command, kMixerSystemButton, plat::makeWparam(kMixerSystemButton, plat::BN_CLICKED), 0);
    ASSERT_NE(Mixer(), nullptr);
    uint16_t rgb[3];
    Mixer()->GetRGB(rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 128 * 257);
    EXPECT_EQ(rgb[2], 65535);
    // Window > Colour Mixer again puts it away; once more brings it back.
    ASSERT_TRUE(aide->DoCommand(266, nullptr, false, 0));
    ASSERT_TRUE(aide->DoCommand(266, nullptr, false, 0));
    EXPECT_NE(ColorMixerWindow(), 0u);
}

}  // namespace colormixer_test
