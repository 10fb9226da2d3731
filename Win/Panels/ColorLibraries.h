#pragma once
// The colour list's exchange with colour libraries through the
// colour-library module (Core/Paint/HueshelfLoader.h, the module itself in
// hueshelf/): the panel menu's library items and the library choice of the
// replace dialog, importing a library's colours into a document, turning
// the module's 90-byte colour records into colours and colours into
// records for an export, and the conversion callback the module may call.
// Without the module, on a failing request, a missing file name or a
// conversion error every request ends in warning -1 and the document stays
// as it was.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base.h"

namespace iw {

class Color6;
class DocMan;
class MList;

inline constexpr int32_t kMaxLibraryMenuItems = 24;
inline constexpr size_t kLibraryColorRecordBytes = 90;
// The name field of a colour record: 32 characters and a terminator.
inline constexpr size_t kLibraryColorNameOffset = 26, kLibraryColorNameField = 33;
// The name a six-ink record "HEX ..." takes instead of its prefix.
inline constexpr char kSixInkLibraryPrefix[] = "PANTONE HEXACHROME ";
// The longest folder path a library request carries (the module's path
// record holds 124 bytes with the terminator).
inline constexpr size_t kLibraryFolderMax = 123;

// Whether the module is there.
bool HueshelfAvailable();

// One library of a folder as the module lists it.
struct LibraryEntry {
    std::string name;  // display name
    std::string file;  // file name in the folder
};
// The libraries of the folder (all the module lists); false without the
// module, for a folder it cannot take or on a failing request.
bool ListLibraries(const std::string& folder, std::vector<LibraryEntry>* out);
// The display names the menu shows (at most 24; empty without the module).
std::vector<std::string> LibraryDisplayNames();
// The panel menu's library items: 209 and 210 grey without the module;
// else a separator and one item (50000 + i) per library, at most 24, or
// 50024 "no libraries" (list 1060 item 2).
void AppendLibraryMenu(plat::MenuId menu);
// The same names for a drop-down list (combo box) control.
void FillLibraryChoice(plat::WindowId control);

// Reads the colours of a library (index 0 to 23 of the colour-library
// folder's list, or -1 for `file` in `folder`, the colour-library folder
// when empty) into `out`, skipping names in `present`. False without the
// module, a file name, on a failing request or a conversion error (no
// warning shown: the callers show it).
bool ReadLibraryColors(int32_t index, const std::string& folder, const std::string& file, MList* present,
                       MList* out);
// Imports a library into the document's colour list as one undoable step
// (undo name 63). Index 24 is "Other...": the file chooser. False with
// warning -1 on every failure.
bool LoadLibraryColorsForDocument(DocMan* document, int32_t index, const std::string& folder,
                                  const std::string& file);
// New colours from `count` records of a block of `bytes` bytes, appended
// to `out`, skipping records without valid values and names already in
// `present` (or among those added). -1 when the block is shorter than the
// records it claims (nothing added); else the number of records read.
int32_t ConvertLibraryRecords(const uint8_t* block, size_t bytes, int32_t count, MList* present, MList* out);
// The host's conversion callback for the module (message 5: display RGB of
// colour entries, 40: whether a message is supported).
int16_t LibraryConversionCallback(int32_t message, void* parameter, void* result);

// Writes the colours (normal inks, not kind-5 spots, without six inks) to a
// new library of the colour-library folder through the module; warning -1
// without it or on a failure.
bool ExportDocumentColors(DocMan* document, MList* colors);
// The records of the colours for an export (six-ink colours are left out).
std::vector<uint8_t> BuildExportRecords(MList* colors, int32_t* count);

// The library file chooser of command 209 (the shell's open dialog): the
// chosen file's full path, "" when cancelled. Installed by the program's
// start-up; without it command 209 gives warning -1.
using LibraryFileChooser = std::function<std::string()>;
void SetLibraryFileChooser(LibraryFileChooser chooser);
// Command 209: the chooser, then the import of the chosen file.
bool ChooseAndLoadLibraryFile(DocMan* document);

}  // namespace iw
