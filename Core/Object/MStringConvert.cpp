/*
 * Converts between string objects and numbers, points, rectangles and flags. Parsing takes a view
 * of the text, empty for a null string, and reads numbers from its front; ReadDouble shortens the
 * view as it goes, so the calls for a point or rectangle must run in the order of the values.
 * Formatting goes through FormatFixed10 for fractional values, with trailing zeros stripped in
 * some forms and kept in others. Results are new strings except for flags, which use the shared
 * names.
 */
#include "Core/Object/MStringConvert.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "Core/Math/FixedMath.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/StartUp.h"

namespace iw {

namespace {

// Skips white space and an optional sign the way scanf does; answers the
// index of the first digit and whether the sign was "-".
size_t SkipSpaceAndSign(std::string_view text, bool* negative) {
    // std::from_chars accepts neither leading white space nor a "+", so both are passed over here.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    *negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        *negative = text[i] == '-';
        ++i;
    }
    return i;
}

// Reads one number the way "%lf" does: white space, an optional sign, then
// the number. Advances text past it; 0 when nothing parses.
double ReadDouble(std::string_view& text) {
    bool negative = false;
    const size_t i = SkipSpaceAndSign(text, &negative);
    double value = 0.0;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // Text that does not parse empties the view, so later reads give 0 too: "3 x 5" reads as 3, 0,
    // 0. A number out of range leaves value at 0.0, but ptr is past it and the next number can
    // still be read.
    if (ec != std::errc() && ec != std::errc::result_out_of_range) {
        text = {};
        return 0.0;
    }
    text.remove_prefix(static_cast<size_t>(ptr - text.data()));
    return negative ? -value : value;
}

// Reads one integer the way "%ld" does; out of range saturates.
int64_t ReadInteger(std::string_view text) {
    bool negative = false;
    const size_t i = SkipSpaceAndSign(text, &negative);
    uint64_t value = 0;
    const char* begin = text.data() + i;
    auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ptr == begin)
        return 0;
    // On overflow from_chars leaves value untouched, so ec must be tested as well. The cap of 2^40
    // lies far outside 32 bits, so SaturateToInt32 still reaches its limits, and it can be negated
    // without overflow.
    if (ec == std::errc::result_out_of_range || value > uint64_t{1} << 40)
        value = uint64_t{1} << 40;
    const auto signedValue = static_cast<int64_t>(value);
    return negative ? -signedValue : signedValue;
}

int32_t SaturateToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
}

std::string_view TextOf(const MString* string) {
    return string ? string->GetText() : std::string_view{};
}

}  // namespace

std::string FormatFixed10(double value) {
    // The largest double has 309 digits before the point; with sign, point and 10 decimals that
    // makes 321 characters, so 400 hold any value.
    char buffer[400];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 10);
    if (ec != std::errc())
        return "0.0000000000";
    return std::string(buffer, ptr);
}

void StripTrailingZeros(std::string& text) {
    // Without a point the zeros are part of the number: "100" must stay, while "2.5000000000"
    // becomes "2.5" and "3.0000000000" becomes "3".
    if (text.find('.') == std::string::npos)
        return;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
}

void StripTrailingZeros(char* text) {
    if (!text)
        return;
    std::string s(text);
    StripTrailingZeros(s);
    // Stripping never lengthens the text, so it fits back in place; the extra byte is the NUL.
    std::memcpy(text, s.c_str(), s.size() + 1);
}

MName* SharedYes() {
    return GetAppKeys().yes;
}

MName* SharedNo() {
    return GetAppKeys().no;
}

bool MStringIsYes(const MString* string) {
    if (!string)
        return false;
    // The shared names are settled by identity; for other strings the first character alone
    // decides, so "yes" and "Yellow" are both true and an empty text is false.
    if (string == SharedYes())
        return true;
    if (string == SharedNo())
        return false;
    const std::string_view text = string->GetText();
    return !text.empty() && (text[0] == 'Y' || text[0] == 'y');
}

MString* MStringFromBool(bool flag) {
    // Hands out the shared name itself without retaining it, so callers get the same object each
    // time and must not edit it.
    return flag ? SharedYes() : SharedNo();
}

double MStringToDouble(const MString* string) {
    std::string_view text = TextOf(string);
    return ReadDouble(text);
}

MString* DoubleToMString(double value) {
    return NewMString(FormatFixed10(value));
}

Fixed MStringToFixed(const MString* string) {
    return DoubleToFixed(MStringToDouble(string));
}

MString* FixedToMString(Fixed value) {
    std::string text = FormatFixed10(FixedToDouble(value));
    StripTrailingZeros(text);
    return NewMString(text);
}

void MStringToFixedPoint(const MString* string, Fixed* x, Fixed* y) {
    std::string_view text = TextOf(string);
    // Two separate statements fix the order, as each call consumes its number. Both are read even
    // if x is null, since y comes second.
    const double vx = ReadDouble(text);
    const double vy = ReadDouble(text);
    if (x)
        *x = DoubleToFixed(vx);
    if (y)
        *y = DoubleToFixed(vy);
}

MString* FixedPointToMString(Fixed x, Fixed y) {
    // Trailing zeros stay here, unlike in FixedToMString: 1 and 2.5 give "1.0000000000
    // 2.5000000000".
    return NewMString(FormatFixed10(FixedToDouble(x)) + " " + FormatFixed10(FixedToDouble(y)));
}

void MStringToFixedRect(const MString* string, Fixed rect[4]) {
    std::string_view text = TextOf(string);
    // All four entries are written; numbers absent from the text count as 0.
    for (int i = 0; i < 4; ++i)
        rect[i] = DoubleToFixed(ReadDouble(text));
}

MString* FixedRectToMString(const Fixed rect[4]) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i)
            text += ' ';
        text += FormatFixed10(FixedToDouble(rect[i]));
    }
    return NewMString(text);
}

void MStringToShorts3(const MString* string, uint16_t out[3]) {
    std::string_view text = TextOf(string);
    for (int i = 0; i < 3; ++i)
        out[i] = DoubleToShort(ReadDouble(text));
}

MString* Shorts3ToMString(const uint16_t values[3]) {
    std::string text;
    for (int i = 0; i < 3; ++i) {
        std::string part = FormatFixed10(UFracToDouble(values[i]));
        // Stripped before joining, because on the joined text only the last number would lose its
        // zeros.
        StripTrailingZeros(part);
        if (i)
            text += ' ';
        text += part;
    }
    return NewMString(text);
}

int32_t MStringToLong(const MString* string) {
    return string ? SaturateToInt32(ReadInteger(string->GetText())) : 0;
}

MString* LongToMString(int32_t value) {
    return NewMString(std::to_string(value));
}

int16_t MStringToShort(const MString* string) {
    if (!string)
        return 0;
    // Saturates to 32 bits, then keeps the low 16: "70000" gives 70000 - 65536 = 4464.
    return static_cast<int16_t>(static_cast<uint16_t>(SaturateToInt32(ReadInteger(string->GetText()))));
}

MString* ShortToMString(int16_t value) {
    return NewMString(std::to_string(value));
}

}  // namespace iw
