// Fonts on fontconfig and FreeType, described and measured the Windows way:
// LogFont and TextMetrics mirror LOGFONTA and TEXTMETRICA field for field.
// Cell heights come from the OS/2 table's usWinAscent and usWinDescent, so
// that they equal what Windows computes for the same font file.
#pragma once

#include "platform/base.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr size_t kMaxFaceNameBytes = 31;  // LF_FACESIZE - 1

struct LogFont {
  int32_t height = 0;       // < 0: character (em) height; > 0: cell height; 0: default
  int32_t width = 0;        // average character width; 0: the font's own
  int32_t escapement = 0;   // text direction, tenths of a degree anticlockwise
  int32_t orientation = 0;
  int32_t weight = 0;       // FW_ weights; 0 is FW_NORMAL
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;      // ANSI_CHARSET, SYMBOL_CHARSET ...
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;      // NONANTIALIASED_QUALITY turns smoothing off
  uint8_t pitchAndFamily = 0;
  std::string faceName;     // code-page text, at most 31 bytes
};

struct TextMetrics {
  int32_t height = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = 0;
  int32_t overhang = 0;
  int32_t digitizedAspectX = 96;
  int32_t digitizedAspectY = 96;
  uint8_t firstChar = 0;
  uint8_t lastChar = 0;
  uint8_t defaultChar = 0;
  uint8_t breakChar = 0;
  uint8_t italic = 0;
  uint8_t underlined = 0;
  uint8_t struckOut = 0;
  uint8_t pitchAndFamily = 0;  // a set TMPF_FIXED_PITCH means variable pitch
  uint8_t charSet = 0;
};

// A realised font: the LogFont asked for and the face file that serves it.
// A handle; copies share the face.
struct KerningPair;
struct GlyphOutline;
struct ShapedGlyph;

class Font {
 public:
  Font() = default;
  bool empty() const { return !d_; }
  const LogFont& logFont() const;
  // The face actually used ("DejaVu Sans"), its file and the em size in pixels.
  std::string familyName() const;
  std::string fileName() const;
  int32_t emPixels() const;
  TextMetrics metrics() const;
  // Advance of one code-page character (one or two bytes) in pixels.
  int32_t advance(uint32_t code) const;

  // The advances of the 256 single-byte codes of the process code page in
  // pixels, from the font's horizontal metrics scaled to its em without
  // hinting and rounded; -1 for a code the face has no glyph for.
  std::array<int32_t, 256> codeAdvances() const;
  // The same codes' advances in font units, neither scaled nor hinted (a
  // TrueType face's 'hmtx' advances), and the face's units per em; -1 for a
  // code without a glyph. A face that is not scalable answers -1 for every
  // code and 0 units per em.
  std::array<int32_t, 256> designAdvances(int32_t* unitsPerEm) const;
  // GetKerningPairs: the kerning of every pair of single-byte codes (32 to
  // 255) in pixels, rounded; pairs of amount 0 are left out. Read from the
  // legacy 'kern' table when the face has one, else from the GPOS pair
  // adjustments of its "kern" feature (through HarfBuzz).
  enum class KernSource { Automatic, KernTable, Gpos };
  std::vector<KerningPair> kerningPairs(KernSource source = KernSource::Automatic) const;
  // GetGlyphOutline with GGO_NATIVE: the outline of one code-page character
  // at the font's em size in pixels, y up from the baseline, as the face
  // stores it (quadratic pieces for TrueType, cubic ones for CFF and Type 1).
  // False, and an empty outline, when the face has no glyph for the code
  // or cannot load it.
  bool glyphOutline(uint32_t code, GlyphOutline* out) const;
  // The same outline as GetGlyphOutline's GGO_NATIVE buffer: per contour a
  // TTPOLYGONHEADER (byte size of the contour's records, type 24, start
  // point) followed by TTPOLYCURVE records (type 1 line or 2 quadratic
  // spline, point count, points); points are POINTFX, 16.16 pixels, all
  // little-endian. Cubic pieces are split into quadratic records. With a
  // null buffer the size needed is answered; otherwise at most size bytes
  // are written (a buffer too small writes nothing and answers -1). -1 when
  // the face has no outline for the code; 0 for a glyph without contours.
  int32_t nativeOutline(uint32_t code, uint8_t* buffer, uint32_t size) const;
  // The face's PostScript name (what a PostScript printer driver reports for
  // the face); empty when the face has none.
  std::string postScriptName() const;
  // TMPF_TRUETYPE: the face has TrueType (quadratic, 'glyf') outlines.
  bool isTrueType() const;
  // TMPF_VECTOR: the face is scalable.
  bool isVector() const;
  // GetOutlineTextMetrics' otmItalicAngle: the face's own italic angle in
  // tenths of a degree (negative for a face leaning right), from its 'post'
  // table or its Type 1 font information. False, and 0, for a face that is
  // not scalable: it has no outline metrics.
  bool italicAngle(int32_t* tenths) const;
  // The file's format: 1 TrueType or OpenType, 3 Type 1, 0 other.
  int fileKind() const;

  // Right-to-left faces: a font asked for with HEBREW_CHARSET or
  // ARABIC_CHARSET reads its bytes in code page 1255 or 1256 (whatever the
  // process code page), for widths, kerning, outlines and text output alike.
  bool rightToLeft() const;
  // The code-page text in logical order (first character first) shaped by
  // HarfBuzz as right-to-left text of the font's script: Arabic letters take
  // their contextual forms and ligatures, Hebrew points sit on their
  // letters. The glyphs come in display order, left to right; advances and
  // offsets are pixels at the font's size, unrounded, y up. Fonts of other
  // character sets are shaped left to right. Empty for an empty font.
  std::vector<ShapedGlyph> shape(std::string_view bytes) const;
  // The sum of the shaped advances, rounded: the width text output gives
  // the run.
  int32_t shapedWidth(std::string_view bytes) const;
  // glyphOutline of a glyph of the face by its index (a shaped glyph).
  bool glyphOutlineOfGlyph(uint32_t glyph, GlyphOutline* out) const;

  // East-Asian vertical lines. The glyph of a Unicode character in the face
  // (its character map); 0 when the face has none.
  uint32_t glyphOfChar(uint32_t unicode) const;
  // The glyph a vertical line shows for a Unicode character when the face
  // has a vertical form of it: the glyph the face's vertical substitutions
  // ('vert', else 'vrt2') put for the character's glyph, else the glyph of
  // the character's vertical presentation form (U+FE10-FE19, U+FE30-FE48)
  // when the face has it. 0 when the character keeps its horizontal glyph
  // (or the face lacks it). Draw it by index (DC::glyphOut,
  // glyphOutlineOfGlyph), upright, where the horizontal glyph would stand.
  uint32_t verticalGlyph(uint32_t unicode) const;

  struct Data;
  explicit Font(std::shared_ptr<Data> d) : d_(std::move(d)) {}
  const std::shared_ptr<Data>& data() const { return d_; }

 private:
  std::shared_ptr<Data> d_;
};

// CreateFontIndirect: fontconfig picks the closest installed face; there is
// always one (an empty Font only when no font is installed at all).
Font createFont(const LogFont& logFont);
// The stock fonts (SYSTEM_FONT, DEFAULT_GUI_FONT, ANSI_VAR_FONT).
Font stockFont(int which);

// EnumFontFamiliesEx: every family (or the named one) that covers the
// charset (DEFAULT_CHARSET: all), once per family, with a LogFont and
// TextMetrics at its default size and the font type (TRUETYPE_FONTTYPE for
// scalable faces). Stops when the callback answers false.
using FontEnumFn = std::function<bool(const LogFont&, const TextMetrics&, uint32_t fontType)>;
void enumFonts(uint8_t charSet, std::string_view face, const FontEnumFn& callback);

struct KerningPair {
  uint16_t first = 0;   // code-page byte
  uint16_t second = 0;
  int32_t amount = 0;   // pixels at the font's size
};

// One glyph of a shaped run: the face's glyph index, the byte of the run
// its cluster starts at, its advance and its offset from the pen (pixels,
// y up).
struct ShapedGlyph {
  uint32_t glyph = 0;
  uint32_t cluster = 0;
  double advance = 0;
  double xOffset = 0, yOffset = 0;
};

// One outline as its contours: each contour starts at its first point and
// is closed; a Line piece goes to its one point, a Conic piece through its
// control point to its end point, a Cubic piece through two controls.
struct GlyphOutline {
  struct Point {
    double x = 0, y = 0;
  };
  enum class Kind : uint8_t { Line, Conic, Cubic };
  struct Piece {
    Kind kind = Kind::Line;
    std::array<Point, 3> points{};  // Line: [0]; Conic: [0] control, [1] end; Cubic: [0], [1] controls, [2] end
  };
  struct Contour {
    Point start;
    std::vector<Piece> pieces;
  };
  std::vector<Contour> contours;
  double advance = 0;  // pixels
};

// The styles of one family: index 0 plain, 1 bold, 2 italic, 3 bold italic.
// A style face is the face of the family's width nearest to normal whose
// weight is nearest 400 (plain, italic) or 700 (bold styles) among the faces
// of its slant and weight class (up to 550 plain, above it bold); a style
// without such a face is absent (empty file).
struct FontStyleFace {
  std::string file;
  int32_t index = 0;
  int32_t weight = 400;  // OpenType weight
  bool italic = false;
  int fileKind = 0;      // as Font::fileKind
};
struct FontFamilyStyles {
  std::string faceName;  // the LogFont face name (code page, at most 31 bytes)
  std::array<FontStyleFace, 4> styles;
  uint16_t styleMask = 0;  // bit i: style i exists
  uint8_t charSet = 0;     // ANSI_CHARSET, or SYMBOL_CHARSET for a symbol face
  uint32_t fontType = 0;   // TRUETYPE_FONTTYPE when the plain (else first) style has TrueType outlines, else 0
  // The right-to-left sets the plain (else first) style face also covers:
  // HEBREW_CHARSET when it has the Hebrew letters, ARABIC_CHARSET the Arabic.
  std::vector<uint8_t> rightToLeftSets;
  // The East-Asian double-byte sets it covers: SHIFTJIS_CHARSET with kana
  // and kanji, CHINESEBIG5_CHARSET with traditional, GB2312_CHARSET with
  // simplified Chinese characters, HANGEUL_CHARSET with Hangul syllables.
  std::vector<uint8_t> doubleByteSets;
};
// Every installed family of scalable faces, in fontconfig's family names
// (a face listed under several names belongs to each of them), in byte
// order of their face names. Names beginning with '@' are never listed. A
// face named in several languages is listed once: by its names in the
// user's language (LC_ALL, LC_MESSAGES, LANG), else by its English ones,
// and only by names the process code page holds.
std::vector<FontFamilyStyles> fontFamilies();
// The styles of one family by its face name, or by another name of its
// faces (the English name of a face listed in the user's language; the
// answer's faceName is the listed one); false when no such family.
bool fontFamily(std::string_view faceName, FontFamilyStyles* out);
// The installed family that fontconfig substitutes for faceName as a
// metric-compatible alias ("Liberation Sans" for "Arial"): its face name,
// or empty when fontconfig names none that is installed.
std::string metricCompatibleFamily(std::string_view faceName);
// The installed family fontconfig substitutes for a missing faceName in a
// style (0 plain, 1 bold, 2 italic, 3 bold italic): the family FcFontMatch
// gives for the name in that style when the configuration binds it to the
// name as an alias ("Liberation Serif" for "Times New Roman", "Nimbus Mono
// PS" for "Courier"), by its face name as fontFamilies lists it; empty when
// fontconfig falls back to a generic family only ("serif" for "Garamond")
// or names nothing installed.
std::string substituteFamily(std::string_view faceName, int style);
// A realised font of one style face (as createFont realises a match).
Font createFontFromFace(const FontStyleFace& face, const LogFont& logFont);

// The font file of a family and style (0 to 3): 1 for a TrueType or
// OpenType file, 3 for a Type 1 file, 0 and an empty path when there is no
// such family or style (one fontconfig lookup, in place of the registry's
// font lists).
int findFontFile(std::string_view faceName, int style, std::string* path);

// Whether the installed fonts changed since the last call (fontconfig's
// configuration is out of date); when they did, fontconfig rescans and the
// family lists are made again. The platform checks it when the application
// is activated and sends FontChange to every top-level window.
bool fontsChanged();

// Registers a font file that comes with the program (the text window's
// marker font) for this run: fontconfig, and with it the family lists, and
// Qt's font database, which the controls draw with, both see it; it stays
// registered when fontconfig rescans. False when fontconfig refuses the
// file (missing, not a font).
bool addApplicationFont(const std::string& path);

}  // namespace plat
