#pragma once
// Naming of colours (automatic names from the colour values, unique names
// with a counter), adding a colour to the current document's colour list,
// the builder that changes a document colour, and the RTF reader's colour
// table, which shares the conversions.

#include <cstdint>
#include <string>

#include "Core/Object/Memory.h"

namespace iw {

class Color6;
class Command;
class DocMan;
class MList;
class Object;
class UString;

// The RGB and CMYK name templates (items of string list 20163).
inline constexpr int32_t kColorNameList = 20163;
inline constexpr int32_t kCmykNameItem = 33;
inline constexpr int32_t kRgbNameItem = 34;

// A new name for the colour: a clone of its suggested name (tag 857) when
// it has one; for a tint "%d%c " (percentage, '%') and the base's name; for
// an RGB-only colour the RGB template with 0..255 values; otherwise the
// CMYK template with ink percentages; each followed by the suffix. A name
// another colour of the list (other than the keeper) carries is made
// unique. Count 0 (the caller keeps it).
UString* MakeColorName(MList* list, Color6* color, const std::string& suffix, Color6* keeper);
// The first "%s-%d" (text, 1, 2, ...) that no colour of the list carries.
UString* MakeUniqueColorName(MList* list, const std::string& text);
// The first colour of the list with that name (null-safe), or null.
Color6* FindColorByName(MList* list, Object* name);
// A colour of the list named "<name>-n" of the same spot kind, or a clone
// carrying the first free such name; null for an unnamed colour.
Color6* FindColorVariant(MList* list, Color6* color);
// The component as 0..255: v x 255 / 65535 rounded, halves down.
int32_t ColorByteOf(uint16_t v);

// The colour-well side of the colour list.
class ColorWell {
public:
    // Adds a spot or process copy of the colour, named by the text (or an
    // automatic name; a name in use is made unique) to the end of the
    // current document's colour list through an AddColorsCmd; the copy, or
    // null without a current document and colour list or on an error.
    static Color6* AddToColorList(Color6* color, const char* name, bool spot);
};

// A ColorCmd that gives the existing colour of the document the new
// values, keeping its name; null when nothing is to be done.
Command* BuildModifyColorCommand(DocMan* document, MList* list, Color6* existing, Color6* values, bool allowRename);
// Builds the command and has the document run it.
void ModifyDocumentColor(DocMan* document, MList* list, Color6* existing, Color6* values, bool allowRename);

// The RTF reader's colour table: 4-byte entries, red, green, blue first.
Handle NewRtfColorTable();
void AddRtfColor(Handle table, uint8_t red, uint8_t green, uint8_t blue);
// C = 65535 - 257 R, M, Y alike, K = min(C, M, Y) taken out of the three;
// an index past the entries gives black (0, 0, 0, 65535).
void GetRtfColorCMYK(Handle table, int32_t index, uint16_t out[4]);
void FreeRtfColorTable(Handle table);

// The colour list of the current document (board key "ColorList"), or null.
MList* CurrentDocColorList();

}  // namespace iw
