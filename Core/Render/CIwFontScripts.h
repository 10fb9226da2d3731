#pragma once
// The right-to-left script routines the face's measuring and drawing use:
// Hebrew points, the characters that keep left-to-right order inside
// right-to-left text, the units a Hebrew or Arabic run is drawn in, and the
// display order of Hebrew text while it is edited right to left. They are
// text composition's routines; the faces below it hold them so that both
// can call them.
//
// Runs of a Hebrew family come in display order (left to right, a point
// before the letter it sits on); runs of an Arabic family come in logical
// order (first character first), and are drawn word by word from their end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace iw {

// The Hebrew points of the Windows Hebrew code page: 192 to 201 (holam
// included), 203, 204, 209 and 210.
bool IsHebrewPoint(uint8_t byte);
// "0" to "9" and $ + - / [ ]: characters that keep left-to-right order.
bool IsLtrNumberChar(uint8_t byte);
// The code of a single glyph of the face that shows the letter carrying the
// point, written to out when there is one (count 1); the Unicode faces here
// have none (their marks are placed on the letter when the pair is shaped),
// so out keeps what the caller put there (255).
void ComposeHebrewPoint(uint8_t letter, uint8_t point, int32_t unused, uint8_t* out, int32_t count);

// Whether the text window is editing right-to-left text: then a Hebrew run
// is put in display order before it is drawn. The text editor sets it.
bool IsEditingRightToLeft();
void SetEditingRightToLeft(bool on);
// A Hebrew run in display order: "(" and ")" exchange places, so do "{" and
// "}", and every run of left-to-right number characters is reversed.
std::string HebrewDisplayOrder(std::string_view bytes);

// One unit of a run: its first byte and length.
struct RunUnit {
    int32_t start = 0;
    int32_t length = 1;
};
// A Hebrew run's units left to right: a run of points with the character
// after it is one unit (points at the end stand alone together), every
// other character one.
std::vector<RunUnit> HebrewUnits(std::string_view bytes);
// A Hebrew run in logical order, its units from its end: a letter with the
// points after it (points at the start stand alone together).
std::vector<RunUnit> HebrewUnitsFromEnd(std::string_view bytes);
// An Arabic run's units in drawing order, from its end: a word is the
// longest stretch ending at the current end without a blank or a number
// character; a blank or a number character alone is a unit of its own.
std::vector<RunUnit> ArabicUnitsFromEnd(std::string_view bytes);

}  // namespace iw
