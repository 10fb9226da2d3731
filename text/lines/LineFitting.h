#pragma once
// The records of line fitting and line placement, and the spacing helpers
// both use. A paragraph fits one line at a time (Paragraph::FitLine): it
// measures segments (a word with the break character that ends it), rates
// candidate lines against the paragraph's word and letter spacing limits,
// and may hyphenate the word that overflows. Placement (Paragraph::PlaceLine)
// then aligns the fitted characters and spreads the surplus width.
//
// Widths are 16.16 points; 655 (about 0.01 point) is the tolerance every fit
// test adds to the available width.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Tag.h"

namespace iw {

class KVXFont;
class Object;
class ParaFormat;
class Paragraph;
class VDict;

namespace fit {
// Added to the available width in every fit test.
inline constexpr Fixed kTolerance = 655;
// What MeasureChars answers for a width that left the measurable range.
inline constexpr Fixed kSaturated = 0x40000000;
// Line-ending codes besides the segments' own break characters.
inline constexpr char16_t kSoftHyphen = 173;
inline constexpr char16_t kCutInWord = 0xF001;
}  // namespace fit

// What the styled text knows of a paragraph when it asks for a line.
struct ParagraphRecord {
    Paragraph* paragraph = nullptr;
    int32_t start = 0;               // the paragraph's first position in the text
    Object* hangTable = nullptr;     // object of the paragraph's 5625, or null
    bool hyphenate = false;          // the paragraph's 5610
    const ParaFormat* format = nullptr;  // a ready record, or null
    int32_t index = -1;              // the paragraph's index in the text (-1 unknown)
};

// The record of a paragraph starting at start: its hanging-punctuation
// table (5625) and hyphenation switch (5610), no ready format.
ParagraphRecord ParagraphRecordOf(Paragraph* paragraph, int32_t start);

// The four values fitting hands to segment measurement.
struct FitContext {
    Fixed scale = 0;              // container tag 5756, 0 when absent
    Object* hangTable = nullptr;
    bool hyphenate = false;
    const ParaFormat* format = nullptr;
};

// How a placed line spreads its surplus (or missing) width.
struct Distribution {
    Fixed slack = 0;
    Fixed letter = 0;      // after every character
    Fixed wordSpace = 0;   // on every space, net of the letter addition
    Fixed cjk = 0;         // after every double-byte character
    Fixed classAdditions[4] = {0, 0, 0, 0};  // half-em, quarter-em, eighth-em, widening
    Fixed cjkRemainder = 0;
    Fixed leftHang = 0;
    int32_t justified[2] = {0, 0};
    bool cjkMode = false;
    bool adjusting = false;
};

// What measuring a horizontal group inside vertical text (double-byte
// editions) leaves for line bounds and drawing; all 16.16.
struct GroupMeasure {
    Fixed graphicHeight = 0;      // the largest inline-graphic height met under vertical composition
    Fixed across = 0;             // the last group's extent across the line (its advances)
    Fixed along = 0;              // its extent along the line (largest size x vertical scale)
    Fixed largestAcross = 0;      // the largest extent across of the groups measured into it
    Fixed finalAddition = 0;      // the addition after the last group's last character, or 0
    Fixed bracketAdjustment = 0;  // the last group's opening-bracket adjustment
};

namespace tag {
// Container tag (memory only) set while text on a path composes: the
// Japanese line-start rule then applies only at a paragraph's first
// character.
inline constexpr TagId kPathTextComposing = 21298;
}  // namespace tag

// The advance of one space of the font, cached on the reference in memory
// on first use (KVXFont::CachedSpaceWidth).
Fixed SpaceWidth(KVXFont* font);
// (letter optimum - 1) x space width; in CJK mode (CJK letter optimum - 1)
// x size; 0 when the optimum is exactly 1.
Fixed LetterSpacingAddition(const ParaFormat& format, Fixed spaceWidth, Fixed size, bool cjkMode);
// (word optimum - letter optimum) x space width; 0 when they are equal.
Fixed WordSpacingAddition(const ParaFormat& format, Fixed spaceWidth);
// One part's share of a rest, clamped to [low, high]; the rest keeps what
// the clamped shares did not take.
Fixed ClampShare(Fixed* rest, Fixed low, Fixed high, int32_t parts);
// The addition after a character of a CJK pair class.
Fixed ClassAddition(const Distribution& distribution, int32_t pairClass);

// The paragraph holding the single soft hyphen that hyphenation inserts;
// made on first use and kept in the process state until it is reset (and
// released at exit).
Paragraph* SoftHyphenParagraph();

}  // namespace iw
