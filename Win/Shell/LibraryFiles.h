#pragma once
// The choosers of library and report files whose commands live in panels
// and commands not built yet, in the names of their owners: the style
// library to import (the styles panel's import), the colour library to
// read (the colour list's command 209), and the saving of the collected
// files' report (Collect for Output). Each runs its file dialog as the
// file dialogs' owner gives it; what the panels then do with the chosen
// file comes with them.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/IWFile.h"

namespace iw {

// Folders of the library dialogs: the style libraries (10) and the colour
// libraries (3).
inline constexpr int32_t kStyleLibraryFolderKind = 10, kColorLibraryFolderKind = 3;
// The filters of the dialogs (item 2 of each list).
inline constexpr int32_t kStyleLibraryFilterList = 25346, kColorLibraryFilterList = 22217,
                         kReportFilterList = 1062;
// The title of the report's save dialog (item of list 22214).
inline constexpr int32_t kCollectReportTitle = 12;
// The texts of Collect for Output: 3 a file that could not be written or
// copied, 4 a disk too full.
inline constexpr int32_t kCollectTextList = 25111;

// Import Styles: the style library file, chosen in the "ImportStyles"
// dialog with its preview, starting in the style library folder; null when
// none was chosen.
OPtr<IWFile> ImportStyleLibraryFile();
// Export Styles: the library file to write, chosen in the "ExportStyles"
// save dialog starting in the style library folder; null when cancelled.
OPtr<IWFile> ExportStyleLibraryFile();
// Import Colors: the colour library file, chosen in the "ImportColors"
// dialog, starting in the colour library folder; null when none was chosen.
OPtr<IWFile> ChooseLibraryFile();
// Saves the report text through the "Collect" dialog (written to a
// temporary file, then renamed into place); the folder of the chosen file
// (ending in "/") becomes *destination. False when cancelled, or after the
// collect error alert (status 2) when the text could not be written.
bool SaveCollectReport(std::string_view text, std::string* destination);
// The collect error alert: item 4 of list 25111 for status 2, item 3
// otherwise.
void ShowCollectError(int32_t status);

}  // namespace iw
