#pragma once
// Values kept as MString text, the form in which preferences and several
// document properties store flags and numbers. Numbers are written with "."
// whatever the locale (std::to_chars) and read with std::from_chars after
// leading white space and an optional sign. A null string reads as the
// neutral value; text that is not a number reads as 0.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/Fileable.h"

namespace iw {

class MString;
class MName;

// The shared "Yes" and "No" names (interned at start-up, see StartUp.h).
MName* SharedYes();
MName* SharedNo();

// True for the shared Yes object; false for the shared No object and null;
// otherwise true when the text begins with "Y" or "y".
bool MStringIsYes(const MString* string);
// The shared Yes or No object (not retained).
MString* MStringFromBool(bool flag);

double MStringToDouble(const MString* string);
MString* DoubleToMString(double value);                 // "%.10f"
Fixed MStringToFixed(const MString* string);
MString* FixedToMString(Fixed value);                   // "%.10f", trailing zeros stripped
void MStringToFixedPoint(const MString* string, Fixed* x, Fixed* y);
MString* FixedPointToMString(Fixed x, Fixed y);         // "%.10f %.10f"
// Rectangles as x0, y0, x1, y1.
void MStringToFixedRect(const MString* string, Fixed rect[4]);
MString* FixedRectToMString(const Fixed rect[4]);       // four "%.10f"
// Three unsigned 16-bit fractions (0.0 .. 1.0 as 0 .. 65535), such as colours.
void MStringToShorts3(const MString* string, uint16_t out[3]);
MString* Shorts3ToMString(const uint16_t values[3]);    // each stripped, space-separated
int32_t MStringToLong(const MString* string);
MString* LongToMString(int32_t value);
int16_t MStringToShort(const MString* string);          // the low 16 bits of the number read
MString* ShortToMString(int16_t value);

// Removes trailing "0" characters and then a trailing "."; texts without a
// point are left as they are (there the zeros are significant).
void StripTrailingZeros(std::string& text);
void StripTrailingZeros(char* text);

// The text forms used above, for callers that format into their own text.
std::string FormatFixed10(double value);  // "%.10f" with "."

}  // namespace iw
