#pragma once
// Text building for the import filters and the plain-text reader: a text
// column with an importer's alignment, characters appended before the final
// paragraph end, tags, fonts and effects put on ranges, attributes given as
// codes of the older interchange interface, columns linked into one story,
// a column fitted to its composed lines, and fonts found from the names
// files carry. Ranges are start and length in text positions.

#include <cstdint>
#include <string_view>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "Core/Object/Tag.h"

namespace iw {

class KVXFont;
class Object;
class TString;
class TextColumn;
struct FixedMatrix;

// The paragraph alignment (tag 5603) of an importer's alignment kind: 0 -> 0,
// 1 -> 2, 2 -> 1, 3 -> 3, 4 -> 0, kinds 5 to 9 the same for vertical text;
// -1 for any other.
int32_t AlignFromImportKind(int32_t kind);
// The style of a font-name suffix ("Plain" and "Roman" 0, "Bold" 1,
// "Italic" and "Oblique" 2, "BoldItalic" and "BoldOblique" 3); -1 for an
// unknown one.
int32_t StyleFromSuffix(std::string_view suffix);

// Whether the last column made was of a vertical kind (kind above 4).
bool ImportVertical();

// A new text column of an empty text in the default family, plain, 12 pt,
// its paragraph alignment from the kind: 32000 pt high, the width in whole
// points, at (x, y), columns and gutter. Not inserted anywhere.
TextColumn* MakeImportTextColumn(int32_t kind, Object* context, int32_t width, Fixed x, Fixed y, int32_t columns,
                                 Fixed gutter);
// The characters inserted before the final paragraph end with the format of
// the text's last character; 8-bit characters are bytes, others 16-bit
// units. Answers the position where they went.
int32_t AppendImportText(TextColumn* column, const void* characters, int32_t count, bool eightBit);
// One tag on a range: as paragraph tags for a paragraph tag, else as
// character tags.
void PutTagOnRange(TextColumn* column, int32_t start, int32_t length, TagId id, const TagValue& value);
// The font (5825) on a range: by PostScript name through FontFromName, else
// the family with the style's low two bits.
void SetFontOnRange(TextColumn* column, std::string_view name, Fixed size, int32_t style, int32_t start,
                    int32_t length, bool byPostScriptName);
// A text effect (5809) of an importer's kind on a range: 0 inline (6875 the
// parameter's value), 1 shadow, 2 zoom (6876), 4 underline (6849 and 6841
// the two parameter objects, 6860 -2.0, 6868 1.0), 5 strike-through (6841
// the first object, 6860 the value, 6868 1.0), 6 highlight; other kinds
// nothing.
struct ImportEffectParams {
    Object* first = nullptr;
    Object* second = nullptr;
    int32_t value = 0;
};
void SetEffectOnRange(TextColumn* column, int32_t start, int32_t length, int32_t kind,
                      const ImportEffectParams& parameters);
// An attribute code of the older interchange interface from a position to
// the end of the text: 68 a matrix applied to the column (matrix only), 69
// range kerning, 16 leading (-1.0 automatic 120 %, -2.0 none added, other
// negatives ignored, else fixed), 1024 horizontal scale, 512 word spacing
// in points, bit 0x800 baseline shift, bit 0x40 text fill (object). A
// position beyond the text does nothing.
void SetLegacyAttr(TextColumn* column, int32_t code, int32_t position, Fixed value, Object* object = nullptr,
                   const FixedMatrix* matrix = nullptr);
// Links next after previous: the texts joined into one story (the chain's
// text first) when they differ and the next one is not empty, every column
// of the chain given it, and the chain composed front to back.
void LinkImportedColumns(TextColumn* previous, TextColumn* next);
// Composes the column and fits it to its lines: the height (4892) to the
// lowest line plus an eighth of its height (a limit given first and kept
// when the need exceeds it by less than the largest first-line ascent),
// with fitWidth the width (5132) to the widest line, with fitBaseline the
// top moved up by the first line's ascent. Answers that ascent.
Fixed FitImportedBlock(TextColumn* column, bool fitWidth, bool fitBaseline, Fixed limit);
// The installed font a file's font name stands for: the family as named
// with the style; for plain, the name without "MT" or "PSMT" and a style
// suffix after its last "-" read into the style; the font of that
// PostScript name, restyled by suffix when another style is asked for;
// else the family as named. Null when none is made.
OPtr<KVXFont> FontFromName(std::string_view name, Fixed size, int32_t style);
// The font of the tags at the end of the text (5825), or null.
OPtr<KVXFont> FontAtTextEnd(TString* text);

}  // namespace iw
