#pragma once
// The colour mixer: a panel sheet (template 20251) in which the user builds
// a colour in CMYK, RGB or HLS (the nested model sheets 20254, 20253,
// 20252), sees it in well 602 (and the second well 613), drags it out of
// the wells, adds it to the document's colour list (button 30065, the
// add-colour dialog 20275; with Ctrl the colour list's new-colour command)
// or picks it with the system colour dialog (30034). Colours dropped on the
// mixer are shown in it.
//
// The aide ColorMixerSwitcher (460) is its own manager; the mixer colour,
// the model and the remembered components are process-wide, so that they
// outlive the panel. Every change of the mixer colour goes to the open
// tints panel (SetMixerColor, ColorPanels.h).

#include <cstdint>

#include "Win/Framework/DialogAide.h"
#include "platform/gfx.h"

namespace iw {

class Color6;
class MList;

// Templates and controls.
inline constexpr int32_t kMixerTemplate = 20251, kMixerHlsTemplate = 20252, kMixerRgbTemplate = 20253,
                         kMixerCmykTemplate = 20254, kAddColorTemplate = 20275;
inline constexpr uint32_t kMixerWell = 602, kSecondWell = 613;
inline constexpr uint32_t kMixerRgbButton = 30031, kMixerHlsButton = 30032, kMixerCmykButton = 30033,
                          kMixerSystemButton = 30034, kMixerAddButton = 30065;
inline constexpr uint32_t kMixerWheel = 201;
// The sliders of each model (their number fields are the slider's id - 1).
inline constexpr uint32_t kCyanSlider = 502, kMagentaSlider = 504, kYellowSlider = 506, kBlackSlider = 508;
inline constexpr uint32_t kRedSlider = 302, kGreenSlider = 304, kBlueSlider = 306;
inline constexpr uint32_t kHueSlider = 402, kLightnessSlider = 404, kSaturationSlider = 406;
// The add-colour dialog.
inline constexpr uint32_t kAddColorName = 100, kAddColorWell = 101, kAddColorProcess = 200, kAddColorSpot = 201;

// Conversions of the fields (double precision, truncated or rounded as
// the mixer shows them).
uint16_t MixerPercentTo16(double percent);  // p x 655.35, truncated
int32_t MixerPercentOf(uint16_t v);          // v x 100 / 65535, a fraction above 0.5 rounds up
uint16_t MixerHueTo16(double degrees);       // h x 182.04166666666669, truncated
int32_t MixerDegreesOf(uint16_t v);          // v x 360 / 65535, rounded
int32_t MixerByteOf(uint16_t v);             // v x 255 / 65535, rounded
// The HLS model: lightness the mean of the largest and smallest component.
void MixerRgbToHls(const uint16_t rgb[3], uint16_t* hue, uint16_t* lightness, uint16_t* saturation);
void MixerHlsToRgb(uint16_t hue, uint16_t lightness, uint16_t saturation, uint16_t rgb[3]);

class ColorMixerSwitcher : public DialogAide {
    IW_OBJECT_CLASS(ColorMixerSwitcher, classid::kColorMixerSwitcher)
public:
    ColorMixerSwitcher() = default;
    ~ColorMixerSwitcher() override;
    // Loads the main sheet into its group's panel, takes the remembered
    // colour (CMYK 0, 0, 0, 0 the first time) and selects the remembered
    // model.
    VeltoAide* InitAide(int32_t classId) override;
    // The mixer colour.
    Object* GetEditedAttribute() override;
    void Enable(bool flag) override { (void)flag; }
    // The colour (its process copy without a name) becomes the mixer
    // colour; with redraw in HLS mode the wheel is painted again.
    void ShowColor(Object* color, bool redraw);
    // Panel framework's colour hand-over.
    void SetColor(Object* color, bool flag) override { ShowColor(color, flag); }
    intptr_t MainSheetEvent(plat::Event& e);
    intptr_t ModelSheetEvent(plat::Event& e);
};

// The mixer's model: 0 CMYK, 1 RGB, 2 HLS.
int32_t GetMixerMode();
// The model for the button (30031 RGB, 30032 HLS, else CMYK), shown.
void SelectMixerMode(uint32_t button);
// The wells painted again with the mixer colour (and the second colour).
void UpdateColorWells();
// The colour of well 613 (a tint becomes its process copy).
void SetSecondWellColor(Object* color);
Object* GetSecondWellColor();
// Enables or disables the tabbed panel that holds the mixer.
void EnableColorMixer(bool flag);
// The window of the shown model sheet, or 0.
plat::WindowId MixerModelSheetWindow();
// The colour from the shown sheet's sliders.
void MixerColorFromControls(plat::WindowId sheet);
// The shown sheet's fields from the mixer colour.
void ControlsFromMixerColor(plat::WindowId sheet);
// The HLS wheel (4 rings of 24 sectors) at the lightness into the client
// rectangle, with the marker at the hue and saturation.
void DrawMixerWheel(plat::DC& dc, const plat::Rect& client, uint16_t lightness, uint16_t hue, uint16_t saturation);
// Full paints of the HLS wheel since start (the marker alone is not one).
int32_t MixerWheelPaintCount();
// A colour dropped at a screen point of the mixer (as message 32770).
void DropOnMixer(plat::WindowId target, int32_t x, int32_t y, Object* color);
// The add-colour dialog (modeless; returns its window).
plat::WindowId OpenAddColorDialog();
// OK of that dialog: the colour of its well added to the document's colour
// list under the typed name (made unique with "%s-%d"), as one command;
// the colour added, or null.
Color6* AddMixerColorToList(plat::WindowId dialog);
// The system colour dialog seeded with the mixer colour; false when
// cancelled.
bool RunSystemColorDialog(plat::WindowId owner, uint32_t* chosen);
// Test seam: the system colour dialog's answer (null: the real dialog).
using SystemColorRunner = bool (*)(plat::WindowId owner, uint32_t* color);
void SetSystemColorRunnerForTesting(SystemColorRunner runner);

}  // namespace iw
