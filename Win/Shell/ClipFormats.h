#pragma once
// The clipboard formats of the program's data types: the five standard
// formats, eight formats registered by the names of string list 20155, and
// the private marker "_Inkwright10Private_" of an ordinary copy. Each
// format has an on-exit (and on-copy) and an on-read preference that says
// whether the clipboard keeps or reads it.

#include <cstddef>
#include <cstdint>

namespace iw {

class MName;

inline constexpr int32_t kClipFormatNameList = 20155;
inline constexpr const char* kPrivateClipFormatName = "_Inkwright10Private_";

// The longest format name taken from list 20155.
inline constexpr size_t kMaxClipFormatNameChars = 259;

// Registers the nine named formats: items 1, 2, 3, 8, 9, 4 of list 20155,
// the private marker, items 10 and 11, each only while its number is still
// 0 (later calls answer at once).
void RegisterClipFormats();
// Rebuilds the application's preferred order ("PBPrefWriteFormat" when
// write, else "PBPrefReadFormat"): "DataTypeIPTC" first, then the types of
// the fixed order that the available list ("PBElemWriteTypes",
// "PBReadTypes") holds; in the write order only types some built writer
// writes, and the pictures the clipboard draws itself. Nothing when the
// preferred list does not exist.
void BuildClipFormatOrder(bool write);
// The number of a named format: an item of list 20155 (1-4, 8-11), or 0
// for the private marker; 0 before registration and for other items.
uint32_t RegisteredClipFormat(int32_t item);
uint32_t PrivateClipFormat();

// The format of a data type (0 for types without one and for
// "DataTypeIllustrator3"), and the data type read from a format (null for
// formats of no type; EPS with a preview for the EPS format,
// "DataTypeEPS" for the Illustrator one).
uint32_t DataTypeToClipFormat(MName* type);
MName* ClipFormatToDataType(uint32_t format);
// The format's preferences as Yes or No (false for formats of no type; LRG
// is never kept at exit; PNG is kept when the DIB and bitmap are).
bool ExitConvertEnabled(uint32_t format);
bool ReadConvertEnabled(uint32_t format);
// The format a type is copied to and pasted from by name: "DataTypeEPS"
// (what the Illustrator format is rendered and read as) gives the
// Illustrator format, every other type DataTypeToClipFormat.
uint32_t TransferClipFormat(MName* type);
// The type's format when it is kept at exit, else 0.
uint32_t ClipFormatIfExitConverted(MName* type);

}  // namespace iw
