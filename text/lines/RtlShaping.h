#pragma once
// Right-to-left lines (the Middle-East edition): the split of a line into
// directional runs in visual order, the per-character map in visual order
// that carets and selections walk, the combination of Hebrew letters with
// their points into precomposed glyphs and the contextual forms of Arabic
// letters.
//
// Characters are shaped as 8-bit codes: Hebrew bytes are Windows-1255,
// Arabic bytes Windows-1256 (the program's 8-bit conversion). Combined
// Hebrew glyphs have the codes 1 to 31, Arabic contextual forms 326 to 495:
// the codes of the edition's own Hebrew and Arabic faces. Those faces do not
// exist here, so PresentationFormOf turns every code into the Unicode
// presentation form an installed font draws (U+FB1D-FB4F, U+FE70-FEFF).

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/Tag.h"

namespace iw {

namespace tag {
// Boolean of a line's override tags: the right-to-left block's characters
// stand in stored order (a right-to-left run's kerning then moves the pen
// before the run, where its stored end is on screen).
inline constexpr TagId kStoredOrderRuns = 21298;
}  // namespace tag

// The most runs a line is split into; the characters after the last of
// them are left out of the ordering.
inline constexpr int32_t kMaxVisualRuns = 512;

// One directional run of a line, in visual order once ordered.
struct VisualRun {
    int32_t start = 0;       // position in the paragraph
    int16_t count = 0;
    uint8_t rightToLeft = 0;  // the run's font is right to left
    uint8_t arabic = 0;       // the run's font is Arabic
};

// One character of the per-character map in visual order.
struct VisualCharEntry {
    int32_t position = 0;
    uint8_t rightToLeft = 0;
    uint8_t arabic = 0;
};

// Logical runs (in stored order) in visual order, left to right. A
// right-to-left paragraph lists them from the last to the first, a group of
// left-to-right runs in its own order; a left-to-right paragraph lists them
// from the first, a group of right-to-left runs reversed, each of the group
// taking the Arabic flag of the group's first run. At most kMaxVisualRuns
// are read.
std::vector<VisualRun> OrderVisualRuns(const std::vector<VisualRun>& logical, bool rightToLeftParagraph);

// The characters of the visual runs in visual order from the paragraph's
// start edge (positions + base), followed by the end entry. The map is
// sized by the runs' characters plus that end entry, so a line of any
// length fits. Answers the number of character entries (the end entry not
// counted); map receives them all.
int32_t BuildVisualCharMap(int32_t base, bool rightToLeftParagraph, const std::vector<VisualRun>& runs,
                           std::vector<VisualCharEntry>* map);

// A Windows-1255 point (sheva to qamats, holam, qubuts, dagesh, shin and sin
// dot) is IsHebrewPoint of Core/Render/CIwFontScripts.h.
// The precomposed glyph of a letter with a point into *out; out is left as
// it was (callers put 255 there) when there is none or size is not 1.
void CombineHebrewPoint(uint8_t letter, uint8_t point, int32_t* out, int32_t size);

// The stored table of bytes after which an Arabic letter does not join
// (kept for callers of the table; shaping uses the letters' own joining,
// which also knows that nothing joins after dal, reh, waw or the alefs).
bool IsArabicNonJoiner(uint8_t byte);
// The code of the form ('s' isolated, 'f' final, 'i' initial, 'm' medial)
// of an Arabic byte; isolated forms and letters without the form keep the
// byte.
int32_t ArabicFormOf(int32_t code, char form);
// The form of the character at position of a run (one of 's', 'f', 'i',
// 'm'), by the letters' joining: it joins the letter before it when that
// one connects forward, and the letter after it when it connects forward
// itself and the next byte is a letter.
char ArabicFormAt(const uint8_t* bytes, int32_t length, int32_t position);
// The contextual code of the character at position into *out; answers the
// characters consumed beyond this one: 1 when it is an alef that makes a
// ligature with the lam before it, else 0. Positions outside the run leave
// out alone and answer 0.
int32_t ShapeArabicChar(int32_t* out, const uint8_t* bytes, int32_t length, int32_t position);
// The contextual codes of a whole run in stored order: a lam-alef pair
// becomes one ligature code.
std::vector<int32_t> ShapeArabicRun(const uint8_t* bytes, int32_t length);
// The two strings whose measured difference is the contextual width of the
// character at position: with doubling a final or medial character is
// preceded by the joiner byte 216, an initial one followed by it and an
// isolated one followed by a space; without doubling the character is
// replaced by 216 (or a space when isolated), and with a pending ligature
// the byte before it is replaced instead.
std::vector<uint8_t> ArabicMeasureString(const uint8_t* bytes, int32_t length, int32_t position, bool doubling,
                                         bool ligaturePending);
// The Windows-1255 byte of a Unicode Hebrew letter (U+05D0-05EA) or point
// (U+05B0-05C2) for a run in a Hebrew font; 0 for other characters (those
// below 256 already are the font's bytes).
uint8_t HebrewByteOf(char16_t ch);
// Digits and $ + - / [ ]: characters that keep reading order inside
// right-to-left text.
bool IsNumberChar(uint8_t byte);

// The Unicode presentation form of a shaped code: combined Hebrew glyphs
// (1-31), Arabic contextual forms and ligatures (326-495) and isolated
// Arabic letters (Windows-1256 bytes); 0 when the code has no single
// presentation form (final kaf with sheva or qamats: the letter and its
// point are drawn instead).
char16_t PresentationFormOf(int32_t code, bool arabic);
// An Arabic run of Windows-1256 bytes as the presentation forms an installed
// font draws, in stored order.
std::u16string ArabicPresentationText(const uint8_t* bytes, int32_t length);

}  // namespace iw
