#pragma once
// The data types of files: the keys interned from the language module's
// data-type list, the table of data types with their display names and
// name patterns, the file-type filters the file dialogs show, and the
// recognition of a file's format from its first bytes and its name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Resources/DataTypeKeys.h"

namespace iw {

class MFile;
class MName;
class Object;

// The description of the EPS type when Save As offers it as the document's
// own format.
inline constexpr int32_t kEpsDocumentTypeList = 30050, kEpsDocumentTypeItem = 1;

// One entry of the data-type name table: the key, its display name and its
// name patterns ("*.tif;*.tiff"). Uses say "struct DataTypeName": the
// document model's DataTypeName function (Core/Db/Import.h) hides the type
// wherever both are seen, as in the folder's unity batches.
struct DataTypeName {
    MName* key = nullptr;
    std::string name;
    std::string patterns;
    // A description that is already a whole filter entry ("Name (*.x)|*.x|",
    // as plug-in formats may register theirs) is offered as it stands, with
    // its own patterns; empty otherwise.
    std::string fullEntry;
};
// The known formats registered in the data-type registry: description,
// primary record (the first pattern) and one match record per pattern.
// Run at start-up; a type registered before keeps its entry.
void RegisterKnownDataTypes();
// The table of the registry's types that have patterns, in registration
// order (the known formats registered first when the registry is empty).
const std::vector<struct DataTypeName>& GetDataTypeNameTable();

// The filter text of a file dialog: display text and pattern list, each
// followed by "|". Every mode lists only types with a reader (writer) that
// reads (writes) its format: a type whose registered handlers are all
// stand-ins of formats not built yet is not offered. Every mode sorts its
// types by description in byte order (upper case before lower case), one
// entry per description; a type whose description is a whole entry keeps
// its own patterns, and an entry that does not end in a pattern is left
// out. Modes 1 and 4 list the readable data types and end with the
// all-files entry. Modes 2 and 3 list writable
// types, sorted by display text in byte order, each with one pattern, the
// extension a written file gets (its primary record's pattern, else its
// first): mode 2 (Save As) the native
// document and template and, with epsOption (a document of one page), the
// EPS that carries the document, shown under item 1 of list 30050; mode 3
// (Export) every other writable type. Mode 8 (Change Link) lists the
// readable types a placed graphic can hold (EPS, TIFF, LRG, PNG, BMP),
// sorted by display text in byte order with all their patterns, after two
// opening entries: every placeable pattern at once, its display text
// naming each type's patterns, and all files. Any other mode gives an
// empty filter. The entries are remembered for DataTypeForFilterIndex;
// extensions receives the patterns joined by ";" (mode 8: the placeable
// ones).
void BuildFileTypeFilter(int32_t mode, std::string* filter, std::string* extensions, bool epsOption = false);
// The data type whose patterns hold the pattern ("*" + extension + ";"),
// the first 8 characters significant, case ignored; null when none does.
MName* DataTypeForExtensionPattern(std::string_view pattern);
// The data type of an entry (0-based) of the last built filter and, when
// asked, the first reader (modes 1, 4) or writer (2, 3) registered for it
// that reads (writes) the format
// (none for mode 8); null outside the filter.
MName* DataTypeForFilterIndex(int32_t index, Object** handler);

// "DataTypeUnknown" unless the name's extension is a known pattern.
MName* DataTypeFromExtension(std::string_view fileName);
// The native document magic 1C 01 00 00.
bool IsNativeMagic(const unsigned char bytes[4]);
// The key of the JPEG reader: the last data type of the name table whose
// display name holds "JPEG"; null while no readers are registered.
MName* FindJpegReader();
// The format of a file from its cached key, its first bytes and its name;
// the key is stored back into an IWFile's cache and the Illustrator and
// EPS-document keys are answered as "DataTypeEPS". A file with a
// catch-all key whose content names no format takes the type a plug-in
// reader registered for its extension.
MName* RecogniseFileDataType(MFile* file);

}  // namespace iw
