#pragma once
// What the line writers share (outlines, PostScript, run enumeration, hit
// tests): the spacing of one style run, the advance of white space, the
// glyph byte of a character, the Symbol fallback, and the matrices a line
// is placed with.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Math/FixedMath.h"
#include "text/lines/LineFitting.h"
#include "text/content/FormatRecords.h"

namespace iw {

class KVXFont;
class MList;
class OutlineSink;
class PSEmitter;
class Paragraph;
class VDict;
struct LineDesc;

namespace line_output {

// The largest number of characters one pass of the outline writer reads.
inline constexpr int32_t kOutlineChunk = 128;
// The largest number of characters of one PostScript show or one run
// record; kCjkChunk in the double-byte editions.
inline constexpr int32_t kShowChunk = 64;
inline constexpr int32_t kCjkChunk = 31;
int32_t ShowChunk();

// A line laid out for output: the paragraph format with the override tags,
// the placement (start x moved by alignment, the spread of the surplus
// width) and the characters that take part.
struct OutputLine {
    ParaFormat format;
    Distribution dist;
    Fixed penX = 0;       // laid-out start x (line coordinates)
    Fixed penY = 0;       // baseline
    Fixed fitScale = kFixedOne;
    Fixed measured = 0;   // natural width of the laid-out characters
    int32_t laidOut = 0;  // characters that take part
};
// Lays out count characters from offset in width, starting at (x, y).
void PlaceForOutput(const Paragraph& paragraph, int32_t offset, int32_t count, Fixed width, Fixed x, Fixed y,
                    const VDict* overrideTags, OutputLine* out);

// The spacing of one style run inside a placed line.
struct OutputSpacing {
    KVXFont* font = nullptr;  // the run's font (not retained)
    Fixed size = 0;
    Fixed hscale = kFixedOne;  // fit scale x run horizontal scale
    Fixed vscale = kFixedOne;  // fit scale x run vertical scale
    Fixed spaceWidth = 0;
    Fixed letterAdd = 0;  // letter allowance with tracking and effect width
    Fixed wordAdd = 0;
    Fixed shift = 0;      // baseline shift (unscaled)
};
// Fills spacing from a run's format; false without a font.
bool OutputSpacingOf(const CharFormat& format, const OutputLine& line, OutputSpacing* out);

// Whether a character is white space that the writers step over.
bool IsLineWhiteSpace(char16_t c);
// The advance of one white-space character before the horizontal scale:
// the space (and 0xF1A0) its width, 0x2002 half the size, 0x2003 the size,
// 0x2009 a tenth of it, each plus the word and letter allowances; tabs,
// line and paragraph ends advance nothing.
Fixed WhiteSpaceAdvance(char16_t c, const OutputSpacing& spacing);
// The advance in line units of n white-space characters starting at
// chars: the sum times the horizontal scale, plus the line's letter and
// word spreads once per character.
Fixed WhiteSpaceRunAdvance(const char16_t* chars, int32_t n, const OutputSpacing& spacing, const Distribution& dist);

// Soft hyphen (173) and the hidden hyphen (31).
inline bool IsHiddenHyphen(char16_t c) { return c == 173 || c == 31; }
// The 8-bit glyph code of a character (Latin-1 as it is, others through the
// program's conversion).
uint8_t GlyphByte(char16_t c);
// The glyph code of a character in a run's font: in the double-byte
// editions a double-byte character of a double-byte font is its two-byte
// code (lead byte high), with bytes receiving its two bytes; otherwise
// GlyphByte, one byte. Answers the number of bytes (1 or 2).
int32_t GlyphCodeOf(char16_t c, KVXFont* font, uint16_t* code, char bytes[2]);
// The Symbol-font code of a character above 254 that the font cannot show
// and the Symbol font can; 0 otherwise.
uint8_t SymbolFallbackCode(KVXFont* font, char16_t c);
// A new reference (count 0) of the family "Symbol" at size.
KVXFont* NewSymbolFont(Fixed size);

// One character of a right-to-left edition line in visual order from the
// left: its position, its x from the laid-out start (line units) and its
// run's flags.
struct VisualChar {
    int32_t position = 0;
    Fixed x = 0;
    uint8_t rightToLeft = 0;
    uint8_t arabic = 0;
    int32_t runStart = 0;  // the visual run it belongs to
    int32_t runCount = 0;
    // Set by ShapeVisualLine: the shaped glyph (a presentation form above
    // 255, else 0: the character's own byte), and whether the character is
    // drawn by a neighbour's glyph (a lam-alef ligature, a combined point).
    uint16_t shaped = 0;
    uint8_t absorbed = 0;
};
// The laid-out characters of a placed line in visual order: the visual runs
// left to right, a right-to-left run's characters from its last to its
// first (as stored with the stored-order tag 21298 of the override tags).
// Each character stands where the layout puts it: the runs before it in
// visual order, then the characters before it inside its run, each as wide
// as the placed line makes it. False when no visual run can be formed (a
// run without a font).
bool VisualLineOrder(const Paragraph& paragraph, int32_t offset, const OutputLine& placed, const VDict* overrideTags,
                     std::vector<VisualChar>* out);
// Shapes a visual line as the painting does: an Arabic character takes the
// presentation form of its contextual code among its run's 8-bit codes
// (ShapeArabicChar), the alef of a lam-alef pair the ligature with its lam
// absorbed; a Hebrew letter followed in its run by a point takes the
// precomposed glyph of the two (CombineHebrewPoint), the point absorbed.
// chars are the paragraph's characters.
void ShapeVisualLine(const char16_t* chars, int32_t length, std::vector<VisualChar>* line);

// The 8-bit glyph code of a character in a run of the right-to-left
// edition: a Hebrew letter or point its Windows-1255 byte in a Hebrew font.
uint8_t VisualGlyphByte(char16_t c, bool rightToLeft, bool arabic);

// A vertical line of the double-byte editions as outlines (one element a
// glyph, VerticalLine.h's placement) into sink; centreOffset is the line's
// middle from its baseline.
void VerticalLineToPaths(Paragraph& paragraph, int32_t offset, const OutputLine& placed, const FixedMatrix& lineMatrix,
                         const VDict* overrideTags, Fixed centreOffset, MList* sink);
// The glyphs of the upright run at `at` of a vertical line, set across the
// line from alongX; answers the characters the run takes from the line (a
// closing line separator too), 1 outside a group.
int32_t LineToPathsRotatedRun(Paragraph& paragraph, int32_t at, int32_t remaining, const OutputLine& placed,
                              const FixedMatrix& lineMatrix, const VDict* overrideTags, Fixed centreOffset,
                              Fixed alongX, MList* sink);

// A Hebrew point that no combined glyph took in (its advance 0) stands
// over the letter before it in its run: the pen moves forward by the
// advance of the two (point, letter) before the point's glyph and back
// after it. The move before the horizontal scale; 0 for other characters.
Fixed HebrewPointPairAdvance(const char16_t* chars, int32_t length, const VisualChar& v, KVXFont* font);

// A glyph of a pseudo font (the CJK print mode's fonts of up to 85
// collected characters): the character's advance and outline in the font
// reference (made 1000 points high by the font layer), walked into sink.
// Installed as the font layer's pseudo-glyph source by the text's pre-pass.
bool PseudoGlyphOutline(KVXFont* font, char16_t c, bool vertical, OutlineSink& sink, Fixed* advance);

// The line matrix with the line's own transform in front.
FixedMatrix LineMatrixWithTransform(const FixedMatrix& lineMatrix, const LineDesc& line);
// The linear part of a matrix with the scaling (sx, sy) in front.
FixedMatrix ScaledLinearPart(const FixedMatrix& m, Fixed sx, Fixed sy);
// Line ascent: height less descent.
Fixed LineAscent(const LineDesc& line);

}  // namespace line_output
}  // namespace iw
