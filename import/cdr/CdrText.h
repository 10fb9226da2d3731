#pragma once
// CorelDRAW text: the geometry record of artistic text (object type 3) and
// paragraph text (object type 5) becomes a text column through the
// document-building interface, with its runs of font, size and style from
// the text-style and font tables and its spacing, leading, kerning and
// baseline shifts as tags.

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

class DBIF;
class Object;

namespace cdr {

class CdrBuf;
struct CdrContext;

inline constexpr int16_t kCdrArtisticText = 3;
inline constexpr int16_t kCdrParagraphText = 5;
// The bytes of the text header and of one character's attribute block.
inline constexpr size_t kCdrTextHeaderBytes = 132, kCdrCharAttrBytes = 13;

// A 16.16 value with its fraction rounded to tenths.
Fixed CdrRoundTenths(Fixed x);

// What a text style gives a run.
struct CdrRunFont {
    std::string name;
    Fixed size = 0;     // points, tenths
    int32_t style = 0;  // 0 plain, 1 bold, 2 italic, 3 bold italic
    Fixed shift = 0;    // baseline shift of super- and subscript
};
// The font of style number n. A style number beyond the table, or an entry
// the table never defined, falls back to the default style and then to a
// 12-point style; a style without style bits keeps the style already in
// *out. kCdrNoStyles without a text-style table, kCdrNoFonts without a font
// table; *out is unchanged then.
void CdrStyleFont(const CdrContext& context, int32_t n, int32_t defaultStyle, CdrRunFont* out);
// The value scaled against the matrix's lengths along x and y: vertical,
// value / |M(0, 1)|; else value |M(0, 1)| / |M(1, 0)|. A matrix that
// collapses either axis leaves the value as it is.
Fixed CdrScaleForMatrix(const FixedMatrix& matrix, bool vertical, Fixed value);

// The column width in whole points (0 to 32000) and the gutter of a text:
// paragraph text divides its frame (in the file's unit) among its columns
// under the matrix's x scale; artistic text is one wide column.
void CdrColumnMetrics(int16_t frameWidth, int16_t columns, int16_t gutter, const FixedMatrix& matrix,
                      bool paragraphText, int32_t* width, Fixed* gutterOut);

// The installed family a file's font name stands for: the name when it is
// installed, else the family fontconfig substitutes for it in the style or
// its metric-compatible alias, else the name as it stands (the font layer
// then binds the default font and keeps the name).
std::string CdrInstalledFamily(const std::string& name, int32_t style);

// Reads the text record and leaves the text column on top of the stack.
// kCdrBadLength when the record claims more characters than it holds;
// 0 when a baseline shift overflows.
void CdrReadText(CdrBuf& b, DBIF* dbif, CdrContext* context, int16_t objectType, const FixedMatrix& matrix);
// The kept fill and stroke (either null) become the whole text's paint.
void CdrTextFillStroke(DBIF* dbif, Object* fill, Object* stroke);

}  // namespace cdr
}  // namespace iw
