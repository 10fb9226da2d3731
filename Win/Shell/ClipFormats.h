#pragma once
// The clipboard formats of the program's data types: the five standard
// formats, eight formats registered by the names of string list 20155, and
// the private marker "_Inkwright10Private_" of an ordinary copy. Each
// format has an on-exit (and on-copy) and an on-read preference that says
// whether the clipboard keeps or reads it.

#include <cstdint>

namespace iw {

class MName;

inline constexpr int32_t kClipFormatNameList = 20155;
inline constexpr const char* kPrivateClipFormatName = "_Inkwright10Private_";

// Registers the nine named formats (once; later calls answer at once).
void RegisterClipFormats();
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
// The type's format when it is kept at exit, else 0.
uint32_t ClipFormatIfExitConverted(MName* type);

}  // namespace iw
