#pragma once
// Three small dialogs of file handling: the file an embedded graphic is
// extracted into (the links dialog's write out), the options of a bitmap
// export through the format-translation components (template 23710), which
// the preferences' export page opens, and the list of names the user
// confirms or refuses (template 20384), which the document's link check
// shows for missing colour profiles. InstallFileOptionDialogs installs all
// three at start-up.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Object/IWFile.h"

namespace iw {

class Element;
class Object;

// The extract dialog's title (item 11 of list 22214) and the filter lists
// (item 2 of each) of the image types and of placed EPS.
inline constexpr int32_t kExtractTitleItem = 11;
inline constexpr int32_t kExtractTIFFFilters = 1064, kExtractEPSFilters = 1065, kExtractLRGFilters = 1066,
                         kExtractPNGFilters = 1067;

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
// changes nothing. The options object, when given (the exporting writer),
// shows button 105, which asks it for its own options (Writer::ShowOptions).
bool RunBitmapSaveOptions(int16_t* format, int16_t* resolution, uint8_t* firstFlag, uint8_t* secondFlag,
                          Object* optionsObject);

// The names (each at most 259 characters) in a list over the main window;
// the end code for OK. Cancel raises ExceptionRec 0 (a silent stop).
intptr_t ShowNameList(const std::vector<std::string>& names);

// The file the embedded data of a placed graphic is extracted into, chosen
// in the save dialog "Extract" with the graphic's original file name (the
// part after its last "\\", "/" or ":") proposed. A name chosen without a
// dot gets the data type's extension. Null for a linked graphic (nothing to
// extract), for an element that is neither a placed image nor placed EPS,
// and when the user cancels; nothing is written here.
OPtr<IWFile> AskExtractFile(Element* graphic);
// The filter of a data type's description: the description as it is when
// it holds a "|", else the description, "|", the text between its last "("
// and the following ")", and "|" ("" stays "").
std::string ExtractFilterFromDescription(std::string_view description);

void InstallFileOptionDialogs();

class VobWrite;
// A format translator's export options: the bitmap options dialog with the
// writer behind button 105 (its component's own settings). OK stores
// "VOBOverSampling", "VOBResolution" and "VOBUseAlpha"; a changed
// background alpha is stored too and the drawing refreshed.
void RunVobWriterOptions(VobWrite* writer);

}  // namespace iw
