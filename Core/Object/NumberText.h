#pragma once
// Number and unit texts: 16.16 values, doubles, fractions and matrices as
// text and back, the locale's decimal separator, the small arithmetic that
// numeric fields accept, PostScript string escaping and caret templates.
//
// Numbers meant for files and PostScript are written with "." whatever the
// locale (std::to_chars); texts shown to the user take the locale's
// separator (ToLocaleDecimalPoint), and numeric fields accept both.
// The PostScript and insertion helpers keep texts to 255 characters.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"

namespace iw {

class MStream;
class MString;
class Object;
class UnitHandler;
struct FixedMatrix;

inline constexpr size_t kMaxShortText = 255;
// Room FixedToDecimal needs: sign, five digits, point, four digits, NUL.
inline constexpr size_t kFixedDecimalBytes = 13;

// Every locale separator becomes "." / every "." the locale separator;
// nothing when the separator is ".".
void ToCDecimalPoint(std::string& text);
void ToLocaleDecimalPoint(std::string& text);

// Inserts s into text at pos, keeping the result to 255 characters: the
// tail after pos is cut first, then s. Nothing when pos > 258; a pos beyond
// the text appends.
void InsertTextAt(std::string_view s, std::string& text, size_t pos);

// 0 for negative values, 65535 above it.
int32_t ClampToUShort(int32_t v);

// "%1.6f" with trailing zeros and a bare point removed: 2.0 -> "2",
// 0.1 (6554 raw) -> "0.100006".
std::string FixedToText(Fixed v);
std::string DoubleToText(double v);
// "%1.4f" of the fraction (65535 is 1.0), zeros removed.
std::string FractionToText(uint16_t fraction);
// The fast PostScript form: at most four decimals, the value rounded by 3
// raw units first (0.00005 -> "0", 7 raw -> "0.0001"). Writes into buffer
// (kFixedDecimalBytes) and answers the position of the NUL.
char* FixedToDecimal(char* buffer, Fixed v);
// FixedToDecimal(a), a blank, FixedToDecimal(b), a blank; answers the
// position after the last blank (where the NUL is). buffer: 2 x 13 bytes.
char* FormatNumberPair(char* buffer, Fixed a, Fixed b);
// The fraction times 100, rounded.
int32_t FixedToPercent(uint16_t fraction);
// Square root of |v| as 16.16.
Fixed FixedSqrt(Fixed v);
// A ratio of 32-bit integers for x; false (0/0) outside the 32-bit range.
bool DoubleToRatio(double x, int32_t* numerator, int32_t* denominator);

// FormatValue of the handler (trimmed), with "."; "0" without a handler.
std::string FormatUnits(Fixed v, const UnitHandler* handler);
// The same in a unit code (points 0 .. user unit 8).
std::string FormatInUnits(Fixed v, int16_t unit);
// The four values in points, each followed by a blank.
std::string FormatFourInUnits(const Fixed values[4]);
// "[a b c d tx ty]", float matrices by DoubleToText, fixed ones by
// FixedToText.
std::string MatrixToText(const FixedMatrix& m);

void ReverseChars(char* buffer, size_t length);
// "\r\n".
void CopyNewline(char* buffer);

// True when a byte lies outside the characters a PostScript string takes as
// they are (blank to "'", "*" to ".", "0" to "[", "]", "_" to "~").
bool NeedsPSEscaping(std::string_view text);
// Makes text the body of a PostScript string, at most 255 characters: a
// trailing carriage return goes; control bytes, "^", 127 and bytes from 128
// become "\ooo"; "(", ")", "/" and "\" get a backslash ("/" not while the
// Illustrator writer runs). The conversion stops where the text would
// grow beyond 255.
void EscapePSString(std::string& text);
// The Illustrator writer's mode, in which "/" is left alone.
void SetIllustratorEscapeMode(bool on);
bool IsIllustratorEscapeMode();

// The number parser of numeric fields: "." or "," as the decimal mark, an
// optional leading sign. Refused text (two marks of one kind, a sign not in
// front) answers false with 0; an integer part beyond 32767 saturates
// (2147483647 with its sign) and answers false. charsUsed (when given)
// receives the number of characters used: "-1,5" gives -1.5 and 4.
bool TextToValue(std::string_view text, Fixed* value, int32_t* charsUsed = nullptr);
// ToLocaleDecimalPoint on text, then the handler's ParseFixed with step 0:
// the value, 0 when the text does not parse; overflow -1, 0 or 1.
Fixed ParseInUnits(std::string& text, Fixed* value, const UnitHandler* handler, int32_t* overflow);

// -1, 0 or 1. With caseSensitive the plain byte comparison; without it A to
// Z count as a to z, bytes compared unsigned.
int32_t CompareNames(std::string_view a, std::string_view b, bool caseSensitive);

// A sum of products: "12.5 + 3*2 - 8/4" gives 16.5; a division by 0 is
// skipped; text that is not an expression gives 0.
double EvalSumExpression(std::string_view text);

// Writes the template, replacing each "^x" by the text the callback gives
// for x (a "^" at the very end is written as it is). Without a callback the
// template is written unchanged. Stream errors pass on.
using CaretTextProc = std::string (*)(char c, void* data);
using CaretWriteProc = void (*)(char c, MStream* stream, void* data);
void WriteCaretTemplate(MStream* stream, std::string_view text, CaretTextProc callback, void* data);
// The same; the callback writes to the stream itself.
void WriteCaretTemplateDirect(MStream* stream, std::string_view text, CaretWriteProc callback, void* data);
// The string's characters, without a terminator.
void WriteMString(MStream* stream, const MString* string);
// When the element's "note" attribute is a UString: "%", its text (at most
// 255 bytes in the 8-bit code page) and "\r\n".
void WriteNoteComment(MStream* stream, Object* element);
// The element model answers an element's attribute by name.
using AttributeLookup = Object* (*)(Object* element, std::string_view name);
void SetElementAttributeLookup(AttributeLookup lookup);

}  // namespace iw
