#pragma once
// The painters of composed lines on screen: the pieces that line rendering
// (Paragraph::RenderLine), the tab gap (Paragraph::DrawTabLeader), the effect
// renderer (Paragraph::RenderEffectRuns) and the edit-time redraw
// (Paragraph::RedrawLine) share.
//
// Every glyph chunk leaves through a GlyphOutput: the port's text drawing in
// the program, a recorder in the tests (the port's text calls do not pass
// through the tests' DrawPort). Pens are kept in line coordinates by the
// painters and put through the line matrix for every chunk, so a chunk's
// start is where the spacing of its line puts it, whatever the face's own
// advance of the chunk before.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Color6;
class KVXFont;
class Object;

// How a chunk is painted.
enum class GlyphPaint : uint8_t {
    kFill,     // the port's text drawing (filled glyphs)
    kStroke,   // the glyph outlines stroked
    kDevice,   // the edit-time redraw: straight to the device with explicit spacing
};

// One chunk of glyph codes as a painter hands it on.
struct GlyphChunk {
    std::string bytes;          // one byte per glyph (two for a double-byte one)
    KVXFont* font = nullptr;    // the run's font (or the Symbol fallback)
    FixedMatrix glyphMatrix{};  // the line matrix's linear part with (hs, vs) in front
    FixedPoint penLine{0, 0};   // the chunk's origin in line coordinates
    FixedPoint pen{0, 0};       // the same through the line matrix
    Fixed letterAdd = 0;        // after every glyph, line units
    Fixed wordAdd = 0;          // after every space, on top, line units
    FixedPoint letterDelta{0, 0};  // letterAdd through the line matrix's linear part
    FixedPoint wordDelta{0, 0};
    Fixed hs = kFixedOne, vs = kFixedOne;
    GlyphPaint paint = GlyphPaint::kFill;
    uint16_t rgb[3] = {0, 0, 0};  // the colour painted
    Fixed lineWidth = 0;          // strokes
    bool opaque = false;          // device output over a white box
    FixedRect box{};              // device output: the box it is clipped to
    // A vertical line's vertical forms: the glyphs of the font's face file
    // painted in place of the bytes' glyphs (one per character of bytes), each
    // advancing by its entry of glyphAdvances (fractions of the em). Empty
    // for the other chunks.
    std::vector<uint32_t> glyphs;
    std::vector<Fixed> glyphAdvances;
};

class GlyphOutput {
public:
    virtual ~GlyphOutput() = default;
    virtual void Paint(const GlyphChunk& chunk) = 0;
};

// The output chunks go to; null puts back the port's text drawing. Answers
// the previous one.
GlyphOutput* SetGlyphOutput(GlyphOutput* output);
GlyphOutput* CurrentGlyphOutput();

// ---- Shared pieces of the painters

// a + b, saturated: coordinates of odd lines (huge widths, gaps, offsets)
// stay at the ends of the range instead of wrapping.
inline Fixed SatAdd(Fixed a, Fixed b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<Fixed>(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
}
// The most copies of a leader one gap paints.
inline constexpr int32_t kMaxLeaderCopies = 32768;

// Set while the effect renderer finishes a line that began with plain runs:
// the next line layout done for drawing then ignores hanging punctuation.
bool EffectContinuation();
void SetEffectContinuation(bool on);

// The shared 20 % black (CMYK 0, 0, 0, 0x3333) that replaces near-white text
// and leaders while editing; made on first use, kept for the program's life.
Color6* EditingGreyColor();
// The shared RGB black of text without fill under a colour-changing lens.
Color6* LensBlackColor();
// The shared 50 % grey of shadows.
Color6* ShadowGreyColor();

// Whether a colour or a paint object gives a display colour above 0xCCCC in
// every component for the drawing mode (near white on a white page).
bool IsNearWhite(Object* paint, int16_t mode);
// The display colour of a paint (a Color6, or the colour a fill or stroke
// gives); black when there is none. Answers whether a colour was found.
bool PaintColorRGB(Object* paint, int16_t mode, uint16_t out[3]);
// Sets the port colour from a colour for a drawing mode, or black (grey 0)
// when there is none.
void SetTextColour(Object* colour, int16_t mode);

// The advance of the leading white space of a buffer: space and U+F1A0 add
// spaceWidth, U+2002 em / 2, U+2003 em, U+2009 em / 10; each of them also
// letterSpace (scaled) and spaceAdd (unscaled); tab, 11, 13 and U+2028 are
// covered without advance. stopAtSpace ends the walk at a space (and at
// U+F1A0 in the Middle-East edition); tabsToSpaces turns tabs into spaces in
// the buffer. out receives the advance along x (through the matrix's linear
// part when one is given). Answers the characters covered.
int32_t MeasureSpaceRun(char16_t* chars, int32_t count, Fixed em, Fixed spaceWidth, Fixed letterSpace,
                        Fixed spaceAdd, Fixed scale, bool stopAtSpace, bool tabsToSpaces,
                        const FixedMatrix* matrix, FixedPoint* out);
// A soft hyphen (173) or the mark 31 that is not the last character.
bool IsHiddenHyphen(char16_t ch, int32_t index, int32_t remaining);
// The linear part of matrix (translation 0) with a scaling (sx, sy) in front.
FixedMatrix BuildGlyphMatrix(const FixedMatrix& matrix, Fixed sx, Fixed sy);
// The Symbol-font code of a character of 255 or more that only the Symbol
// font shows; 0 for the others.
uint8_t SymbolFallbackCode(char16_t ch);
// Paints an effect bar (underline, strikethrough, highlight) from (x, y)
// over width, in line coordinates.
void DrawEffectLine(Object* effect, Fixed x, Fixed y, Fixed width, int16_t drawMode, const FixedMatrix& lineMatrix);

// Counts the port frames a painter pushes and pops those still open when it
// leaves, also by an error.
class PortFrames {
public:
    PortFrames() = default;
    ~PortFrames();
    PortFrames(const PortFrames&) = delete;
    PortFrames& operator=(const PortFrames&) = delete;
    void Push();
    void Pop();
    int Open() const { return open_; }

private:
    int open_ = 0;
};

}  // namespace iw
