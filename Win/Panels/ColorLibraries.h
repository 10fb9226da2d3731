#pragma once
// The colour list's exchange with colour libraries through the
// colour-library module (Core/Paint/HueshelfLoader.h): the panel menu's
// library items, importing a library's colours into a document, turning
// the module's 90-byte colour records into colours and colours into
// records for an export. Without the module every request ends in warning
// -1 and the document stays as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base.h"

namespace iw {

class DocMan;
class MList;

inline constexpr int32_t kMaxLibraryMenuItems = 24;
inline constexpr size_t kLibraryColorRecordBytes = 90;
// The name field of a colour record: 32 characters and a terminator.
inline constexpr size_t kLibraryColorNameOffset = 26, kLibraryColorNameField = 33;
// The name a six-ink record "HEX ..." takes instead of its prefix.
inline constexpr char kSixInkLibraryPrefix[] = "PANTONE HEXACHROME ";

// Whether the module is there.
bool HueshelfAvailable();
// The panel menu's library items: 209 and 210 grey without the module;
// else a separator and one item (50000 + i) per library, at most 24.
void AppendLibraryMenu(plat::MenuId menu);
// The display names the menu shows (at most 24; empty without the module).
std::vector<std::string> LibraryDisplayNames();
// Imports a library (index 0 to 23 of the folder's list, or -1 for the
// file in folder) into the document's colour list as one undoable step.
// False with warning -1 without the module, a file name or on a failure.
bool LoadLibraryColorsForDocument(DocMan* document, int32_t index, const std::string& folder,
                                  const std::string& file);
// New colours from `count` records of a block of `bytes` bytes, appended
// to `out`, skipping records without valid values and names already in
// `present` (or among those added). -1 when the block is shorter than the
// records it claims (nothing added); else the number of records read.
int32_t ConvertLibraryRecords(const uint8_t* block, size_t bytes, int32_t count, MList* present, MList* out);
// Writes the colours (normal inks, not kind-5 spots, without six inks) to a
// new library through the module; warning -1 without it or on a failure.
bool ExportDocumentColors(DocMan* document, MList* colors);
// The records of the colours for an export (six-ink colours are left out).
std::vector<uint8_t> BuildExportRecords(MList* colors, int32_t* count);

}  // namespace iw
