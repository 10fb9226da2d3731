#pragma once
// Where the glyphs of a vertical line stand (double-byte editions, override
// tag 5187), for the line writers (outlines, PostScript, run records): the
// same placement the screen painter gives them.
//
// A vertical line runs along its own x; the block's line matrix turns it.
// Characters are placed along the line one at a time, each where the line's
// layout puts it (the laid-out width of the characters before it). Along the
// line the run's vertical scale (6060) spreads them, across it the run's
// horizontal scale (5844) sizes them, both by the fit scale.
// - A double-byte character stands upright: it is set on the line matrix
//   turned a quarter turn (UprightMatrix), moved by the font's vertical
//   glyph placement (across by the line's centre offset less half its
//   advance, along four fifths of the size down its cell).
// - A single-byte glyph lies along the line; with direction value 1 (5971)
//   and the centring switch (6090) on it is moved across so that its cell
//   (a fifth of the size below the baseline) has its middle on the line's
//   middle (CentringShift).
// - An upright run (a horizontal group, 5971 = 2) is set across the line on
//   the turned matrix, centred on the line's middle, its baseline four
//   fifths down the cell fitting measured for it (UprightRunAt).
// In the turned space x runs across the line (the line's y) and y against
// the line's x.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

class CharFormat;
class KVXFont;
class Paragraph;
class ParaFormat;
class VDict;
struct LineDesc;

namespace vertical_line {

// The line matrix turned a quarter turn: glyphs set upright on a vertical
// line, their baseline across it.
FixedMatrix UprightMatrix(const FixedMatrix& lineMatrix);

// The line's middle from its baseline (line coordinates run up): half the
// height less the descent, as the block's drawing passes it.
Fixed CentreOffsetOf(const LineDesc& line);

// A run's scales on a vertical line: along (fit x 6060) and across
// (fit x 5844); a missing or zero scale counts as 1.
struct Scales {
    Fixed along = kFixedOne;
    Fixed across = kFixedOne;
};
Scales ScalesOf(const CharFormat& format, Fixed fitScale);

// Whether a character of a run's font stands upright on a vertical line
// (a double-byte character of a double-byte font).
bool StandsUpright(char16_t c, KVXFont* font);

// The pen of an upright double-byte glyph in the turned space: alongX and
// baselineY are the character's place on the line (line coordinates);
// bytes its two bytes.
FixedPoint UprightGlyphPen(KVXFont* font, const char bytes[2], Fixed size, const Scales& scales, Fixed centreOffset,
                           Fixed alongX, Fixed baselineY);

// How far a single-byte glyph lying along the line moves across it to sit
// on the line's middle: 0.2 x cell + centre offset - cell / 2 with cell =
// size x the scale across, for direction value 1 with the centring switch
// on; 0 otherwise.
Fixed CentringShift(const CharFormat& format, Fixed size, Fixed across, Fixed centreOffset);

// An upright run of a vertical line from offset (at most remaining
// characters of the line).
struct UprightRun {
    int32_t consumed = 0;   // characters the run takes from the line (a closing separator too)
    int32_t drawn = 0;      // characters set across (the closing separator left out)
    Fixed along = 0;        // the run's cell along the line
    Fixed kernAfter = 0;    // the kerning after its last character
    Fixed finalAddition = 0;
    Fixed across = 0;       // its extent across the line
    FixedPoint start{0, 0};  // its first glyph's pen in the turned space
};
// False outside a group (nothing to set across). alongX and baselineY: the
// run's place on the line.
bool UprightRunAt(const Paragraph& paragraph, int32_t offset, int32_t remaining, const VDict* overrideTags,
                  const ParaFormat* format, Fixed centreOffset, Fixed alongX, Fixed baselineY, UprightRun* out);

}  // namespace vertical_line
}  // namespace iw
