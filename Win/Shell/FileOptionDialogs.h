#pragma once
// Two small dialogs of file handling: the options of a bitmap export through
// the format-translation components (template 23710), which the
// preferences' export page opens, and the list of names the user confirms
// or refuses (template 20384), which the document's link check shows for
// missing colour profiles. InstallFileOptionDialogs installs both at
// start-up.

#include <cstdint>
#include <string>
#include <vector>

namespace iw {

class Object;

inline constexpr int32_t kBitmapSaveOptionsDialog = 23710, kNameListDialog = 20384;
inline constexpr int32_t kBitmapResolutionList = 23710, kBitmapFormatList = 23711;
// Resolution (editable), format choice, the two flags, the options button;
// the name list's list box.
inline constexpr uint32_t kBitmapResolutionItem = 101, kBitmapFormatItem = 102, kBitmapFirstFlagItem = 103,
                          kBitmapSecondFlagItem = 104, kBitmapOptionsItem = 105, kNameListItem = 101;
inline constexpr int16_t kMinBitmapResolution = 72, kMaxBitmapResolution = 600;

// The bitmap export options over the active window: the resolution is kept
// within 72..600 (also as it opens), the format choice is the list's
// selection + 1; an untouched first flag takes the present "VOBUseAlpha".
// On OK the four values are written back and the answer is true; Cancel
// changes nothing. The options object, when given, shows its own options
// through button 105 (no component offers them yet).
bool RunBitmapSaveOptions(int16_t* format, int16_t* resolution, uint8_t* firstFlag, uint8_t* secondFlag,
                          Object* optionsObject);

// The names (each at most 259 characters) in a list over the main window;
// the end code for OK. Cancel raises ExceptionRec 0 (a silent stop).
intptr_t ShowNameList(const std::vector<std::string>& names);

void InstallFileOptionDialogs();

}  // namespace iw
