#pragma once
// The colour page of the Preferences sheet (index 7, template 30202) and the
// colour setup dialog (template 20106). Changes are collected in working
// colours: nine 16-bit RGB triples (cyan, green, yellow, red, magenta,
// blue, black: the screen calibration in hue order; then the guide and the
// grid colour) with a copy saved when the page opens. They reach the
// preferences only on OK; Cancel puts the saved copy back.

#include <cstdint>
#include <functional>

#include "platform/base.h"
#include "platform/event.h"

namespace iw {

inline constexpr int32_t kColorSetupDialog = 20106;
inline constexpr int32_t kColorPickerTemplate = 20353;
inline constexpr int32_t kColorTitlesList = 20103;
inline constexpr uint32_t kGuideSwatch = 109, kGridSwatch = 110;
inline constexpr uint32_t kFirstCalibrationSwatch = 101;  // 101 + 2i, labelled by 102 + 2i
inline constexpr int32_t kCalibrationColors = 7, kWorkingColors = 9;
inline constexpr int32_t kGuideColor = 7, kGridColor = 8;
inline constexpr const char* kColorSetupPositionKey = "ColorSetup";

struct WorkingColors {
    uint16_t colors[kWorkingColors][3] = {};
    uint16_t saved[kWorkingColors][3] = {};
};
WorkingColors& GetWorkingColors();

// The preference of working colour i ("ColorAdjustCyan" ... "GridColor").
const char* WorkingColorPref(int32_t i);
void LoadWorkingColors();
// The seven calibration colours back from the saved copy.
void RestoreWorkingColors();
// Stores every changed calibration colour, and when any changed copies all
// seven into the saved copy and the process-colour display table; answers
// whether any changed.
bool ApplyColorAdjustments();

// Runs the colour setup dialog with the owner disabled; 1 OK, 2 Cancel.
intptr_t RunColorSetupDialog(plat::WindowId owner);
intptr_t ColorSetupDialogProc(plat::Event& e);

// The colour dialog for a swatch, starting from the working colour (16-bit
// RGB); the chosen 8-bit colour, or *cancelled set when the user cancelled
// or the dialog failed. Every registered window is redrawn afterwards.
plat::Color PickSwatchColor(plat::WindowId owner, bool* cancelled, int32_t swatch, bool calibration);
// Tests answer the colour dialog in its place: the picker gets the
// dialog's name, title and starting colour and answers whether the user
// chose (setting the colour). An empty picker restores the dialog.
using SwatchColorPicker =
    std::function<bool(const char* name, const std::string& title, plat::Color* color)>;
void SetSwatchColorPickerForTest(SwatchColorPicker picker);

}  // namespace iw
