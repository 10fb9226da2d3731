/*
 * Turns 16.16 values, doubles, fractions and matrices into text, parses typed numbers back,
 * escapes PostScript strings and expands caret templates. Numbers are built with "."; the locale's
 * separator comes in only around the unit handler, where FormatUnits converts its result to "."
 * and ParseInUnits converts the input the other way. The escape mode and the attribute lookup are
 * the only state kept between calls. Both live in the Runtime and must be set before
 * EscapePSString or WriteNoteComment can use them.
 */
#include "Core/Object/NumberText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Locale.h"
#include "Core/Object/MStream.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/UnitHandler.h"

namespace iw {

namespace {

struct NumberTextState : RuntimeState {
    bool illustratorEscapes = false;
    AttributeLookup attributeLookup = nullptr;
};

NumberTextState& TheNumberTextState() {
    return Runtime::Get().State<NumberTextState>();
}

// ASCII digits only; unlike std::isdigit it ignores the C locale and accepts negative char values.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

void ReplaceAll(std::string& text, char from, char to) {
    if (from != to)
        std::replace(text.begin(), text.end(), from, to);
}

std::string Decimals(double v, int decimals) {
    // The largest double has 309 digits before the point, so with the 4 or 6 decimals asked for
    // here the text fits. to_chars writes no NUL, hence the end pointer below.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "0";
    return std::string(text, result.ptr);
}

// Writes the whole text or raises the stream's error.
void WriteText(MStream* stream, std::string_view text) {
    if (!text.empty())
        stream->WriteBytes(static_cast<int32_t>(text.size()), text.data());
}

}  // namespace

void ToCDecimalPoint(std::string& text) {
    ReplaceAll(text, GetLocaleDecimalSeparator(), '.');
}

void ToLocaleDecimalPoint(std::string& text) {
    ReplaceAll(text, '.', GetLocaleDecimalSeparator());
}

void InsertTextAt(std::string_view s, std::string& text, size_t pos) {
    if (pos > 258)
        return;
    const std::string old = text.substr(0, 259);
    pos = std::min(pos, old.size());
    text = old.substr(0, pos);
    const std::string_view tail = std::string_view(old).substr(pos);
    if (text.size() + s.size() < 256) {
        text.append(s);
        // With 250 characters, pos 100 and 20 to insert, the text reaches 120 and the tail of 150
        // is cut to 135.
        if (text.size() + tail.size() < 256)
            text.append(tail);
        else
            text.append(tail.substr(0, kMaxShortText - text.size()));
    } else if (text.size() < kMaxShortText) {
        text.append(s.substr(0, kMaxShortText - text.size()));
    }
}

int32_t ClampToUShort(int32_t v) {
    return std::clamp(v, 0, 65535);
}

std::string DoubleToText(double v) {
    std::string text = Decimals(v, 6);
    StripTrailingZeros(text);
    return text;
}

std::string FixedToText(Fixed v) {
    return DoubleToText(FixedToDouble(v));
}

std::string FractionToText(uint16_t fraction) {
    std::string text = Decimals(UFracToDouble(fraction), 4);
    StripTrailingZeros(text);
    return text;
}

char* FixedToDecimal(char* buffer, Fixed v) {
    char* out = buffer;
    uint32_t w = static_cast<uint32_t>(v);
    if (v < 0) {
        *out++ = '-';
        w = 0u - w;
    }
    // Added before the split so that a carry reaches the whole part: 0xFFFD raw becomes 0x10000
    // and prints "1".
    w += 3;
    uint32_t f = w & 0xFFFF;
    // Up to 6 all four digits would be 0 (6 runs 62, 627, 6276, 62768, below 65536), so no point
    // is written; 7 ends at 72768 and gives "0.0001".
    if (f <= 6)
        f = 0;
    const uint32_t n = (w >> 16) & 0xFFFF;
    char digits[6];
    int count = 0;
    uint32_t m = n;
    do {
        digits[count++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    while (count > 0)
        *out++ = digits[--count];
    if (f != 0) {
        static constexpr uint32_t kRounding[4] = {2, 7, 6, 8};
        char* point = out;
        *out++ = '.';
        uint32_t x = f;
        for (uint32_t add : kRounding) {
            // The bits above 16 are the digit, the low 16 the remainder. For 0.5, f is 32771 and x
            // 327712: digit 5, remainder 32, then three zeros that are trimmed below.
            x = 10 * (x & 0xFFFF) + add;
            *out++ = static_cast<char>('0' + (x >> 16));
        }
        while (out > point + 1 && out[-1] == '0')
            --out;
        if (out == point + 1)
            out = point;
    }
    *out = '\0';
    return out;
}

char* FormatNumberPair(char* buffer, Fixed a, Fixed b) {
    char* out = FixedToDecimal(buffer, a);
    *out++ = ' ';
    out = FixedToDecimal(out, b);
    *out++ = ' ';
    *out = '\0';
    return out;
}

int32_t FixedToPercent(uint16_t fraction) {
    return FixedMulShort(static_cast<Fixed>(fraction), 100);
}

Fixed FixedSqrt(Fixed v) {
    uint32_t b = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    int shift = 0;
    // Each division by 4 halves the root, which the final shift makes good. The limit 0x3FFF0000
    // keeps the root below 32768, so the 16-bit cast loses nothing.
    while (b > 1073676288u) {
        b >>= 2;
        ++shift;
    }
    const uint32_t root = static_cast<uint16_t>(LongSqrt(b));
    // The root of a raw value is short by a factor of 256, hence the 8: 4.0 is raw 262144, its
    // root 512, and 512 << 8 is 131072, or 2.0.
    return static_cast<Fixed>(root << (shift + 8));
}

// Scales n and d by the same factor in each step, so the ratio holds until the final rounding. It
// is not reduced: 0.5 gives 32768 / 65536.
bool DoubleToRatio(double x, int32_t* numerator, int32_t* denominator) {
    double n = x * 65536.0;
    double d = 65536.0;
    *numerator = 0;
    *denominator = 0;
    // An infinite n would keep the halving loop running for ever.
    if (!std::isfinite(n))
        return false;
    while (std::fabs(n) > 2147483647.0) {
        n /= 2;
        d /= 2;
    }
    // Gains decimals while there is room: 0.1 goes from 6553.6 / 65536 to 65536 / 655360. The
    // bound is a tenth of 2147483647, so one more step still fits.
    while (std::fabs(n) < 214748364.7 && std::fabs(d) < 214748364.7 && n != std::trunc(n)) {
        n *= 10;
        d *= 10;
    }
    const double rn = std::round(n);  // halves away from zero
    const double rd = std::round(d);
    if (rn > 2147483647.0 || rn < -2147483648.0 || rd > 2147483647.0 || rd < -2147483648.0)
        return false;
    *numerator = static_cast<int32_t>(rn);
    *denominator = static_cast<int32_t>(rd);
    return true;
}

std::string FormatUnits(Fixed v, const UnitHandler* handler) {
    if (!handler)
        return "0";
    std::string text = handler->FormatValue(v, true);
    ToCDecimalPoint(text);
    return text;
}

std::string FormatInUnits(Fixed v, int16_t unit) {
    OPtr<UnitHandler> handler = NewUnitHandler();
    handler->SetUnits(unit);
    return FormatUnits(v, handler.get());
}

std::string FormatFourInUnits(const Fixed values[4]) {
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += FormatInUnits(values[i], kUnitPoints) + " ";
    return text;
}

std::string MatrixToText(const FixedMatrix& m) {
    const bool isFloat = (m.flags & kMtxFloat) != 0;
    std::string text = "[";
    const int32_t values[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            text += ' ';
        text += isFloat ? DoubleToText(MtxBitsFloat(values[i])) : FixedToText(values[i]);
    }
    return text + "]";
}

void ReverseChars(char* buffer, size_t length) {
    std::reverse(buffer, buffer + length);
}

void CopyNewline(char* buffer) {
    // Three bytes, because the literal's NUL is copied too; buffer needs room for it.
    std::memcpy(buffer, "\r\n", 3);
}

namespace {

// Leaves out control bytes, "(", ")", "/", "\", "^" and everything from 127 up. The parameter is
// unsigned because a plain char can be negative for high bytes.
bool IsPSSafe(unsigned char c) {
    return (c >= 32 && c <= 39) || (c >= 42 && c <= 46) || (c >= 48 && c <= 91) || c == 93 || (c >= 95 && c <= 126);
}

}  // namespace

bool NeedsPSEscaping(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return !IsPSSafe(static_cast<unsigned char>(c)); });
}

void SetIllustratorEscapeMode(bool on) {
    TheNumberTextState().illustratorEscapes = on;
}

bool IsIllustratorEscapeMode() {
    return TheNumberTextState().illustratorEscapes;
}

void EscapePSString(std::string& text) {
    if (text.size() > kMaxShortText)
        text.resize(kMaxShortText);
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    const bool keepSlash = IsIllustratorEscapeMode();
    std::string out;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The characters still to come need at least one place each. Counting them with the escape
        // keeps the whole at 255 or less, so the append after the loop cannot pass the limit.
        const size_t rest = text.size() - i - 1;
        if (c < 32 || c == '^' || c >= 127) {
            if (out.size() + 4 + rest > kMaxShortText)
                break;
            out += '\\';
            // All three octal digits are written, so a digit that follows in the text is not taken
            // into the escape: byte 233 becomes \351.
            out += static_cast<char>('0' + (c >> 6));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        } else if (c == '(' || c == ')' || c == '\\' || (c == '/' && !keepSlash)) {
            if (out.size() + 2 + rest > kMaxShortText)
                break;
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out.append(text, i, std::string::npos);
    text = std::move(out);
}

bool TextToValue(std::string_view text, Fixed* value, int32_t* charsUsed) {
    const auto refuse = [&](Fixed v) {
        *value = v;
        if (charsUsed)
            *charsUsed = 0;
        return false;
    };
    // The run of number characters, checked as a whole first.
    size_t end = 0;
    // A sign counts 1 in front and 2 elsewhere, so one test refuses both doubled and misplaced
    // signs. One "." and one "," together pass: "1.5,3" yields 1.5 with 3 characters used.
    int points = 0, commas = 0, minus = 0, plus = 0;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (c == '.')
            ++points;
        else if (c == ',')
            ++commas;
        else if (c == '-')
            minus += end == 0 ? 1 : 2;
        else if (c == '+')
            plus += end == 0 ? 1 : 2;
        else if (!IsDigit(c))
            break;
    }
    if (points > 1 || commas > 1 || minus > 1 || plus > 1)
        return refuse(0);

    size_t at = 0;
    bool negative = false;
    int16_t whole = 0;
    for (; at < end && text[at] != '.' && text[at] != ','; ++at) {
        const char c = text[at];
        if (c == '-') {
            negative = true;
            continue;
        }
        if (c == '+')
            continue;
        // Beyond 3276 another digit cannot fit 16 bits. 3276 itself followed by 8 or 9 wraps
        // negative and is caught after the multiplication.
        if (whole > 3276)
            return refuse(negative ? -2147483647 : 2147483647);
        whole = static_cast<int16_t>(whole * 10 + (c - '0'));
        if (whole < 0)
            return refuse(negative ? -2147483647 : 2147483647);
    }
    uint32_t result = static_cast<uint32_t>(whole) << 16;
    if (at < end) {
        ++at;  // the decimal mark
        uint32_t fraction = 0;
        uint32_t scale = 1;
        for (; at < end && IsDigit(text[at]); ++at) {
            // Six fraction digits count; further ones are skipped but still included in charsUsed.
            if (scale < 1000000) {
                scale *= 10;
                fraction = fraction * 10 + static_cast<uint32_t>(text[at] - '0');
            }
        }
        uint32_t lastBit = 0;
        // The fraction must fit 15 bits to leave room for the shift by 16. Scale is halved with
        // it: 999999 / 1000000 becomes 31249 / 31250 in five steps.
        while (fraction > 32767) {
            lastBit = fraction & 1;
            fraction >>= 1;
            scale >>= 1;
        }
        // Rounds to the nearest raw unit; lastBit adds back the half lost in the last halving.
        // "0.1" gives (65536 + 5) / 10 = 6554.
        result += ((fraction << 16) + scale / 2 + lastBit * 0x8000) / scale;
    }
    *value = negative ? -static_cast<Fixed>(result) : static_cast<Fixed>(result);
    if (charsUsed)
        *charsUsed = static_cast<int32_t>(at);
    return at > 0;
}

Fixed ParseInUnits(std::string& text, Fixed* value, const UnitHandler* handler, int32_t* overflow) {
    ToLocaleDecimalPoint(text);
    if (!handler) {
        if (overflow)
            *overflow = 0;
        if (value)
            *value = 0;
        return 0;
    }
    return handler->ParseFixed(text, value, 0, overflow);
}

int32_t CompareNames(std::string_view a, std::string_view b, bool caseSensitive) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        // Folding to lower case also moves the characters between "Z" and "a": "_" (95) sorts
        // after "A" with case, but before it without, where "A" counts as 97.
        if (!caseSensitive) {
            if (x >= 'A' && x <= 'Z')
                x = static_cast<unsigned char>(x + 32);
            if (y >= 'A' && y <= 'Z')
                y = static_cast<unsigned char>(y + 32);
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Each round adds one signed term, and a term collects its factors first, which gives "*" and "/"
// their precedence. "12.5 + 3*2 - 8/4" adds 12.5, 6 and -2.
double EvalSumExpression(std::string_view text) {
    size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && text[at] == ' ')
            ++at;
    };
    // The longest run of digits and "." (blanks inside skipped), as a number.
    const auto number = [&] {
        std::string run;
        while (at < text.size() && (IsDigit(text[at]) || text[at] == '.' || text[at] == ' ')) {
            if (text[at] != ' ')
                run += text[at];
            ++at;
        }
        // from_chars leaves v alone when it finds no number, so a missing operand counts as 0. It
        // stops at a second point: "1.2.3" reads as 1.2.
        double v = 0;
        if (!run.empty())
            std::from_chars(run.data(), run.data() + run.size(), v);
        return v;
    };
    double total = 0;
    for (;;) {
        skipBlanks();
        if (at >= text.size())
            break;
        double sign = 1;
        const char c = text[at];
        if (c == '+' || c == '-') {
            sign = c == '-' ? -1 : 1;
            ++at;
        } else if (!IsDigit(c) && c != '.') {
            break;
        }
        double term = number();
        while (at < text.size() && (text[at] == '*' || text[at] == '/')) {
            const char op = text[at++];
            const double right = number();
            if (op == '*')
                term *= right;
            else if (right != 0)
                term /= right;
        }
        total += sign * term;
    }
    return total;
}

namespace {

// Writes text, handing each "^x" (not a "^" at the very end) to replace.
template <class Replace>
void WriteCarets(MStream* stream, std::string_view text, Replace replace) {
    // The first character not yet written. For "a^1b", "a" goes out, replace gets "1" and start
    // lands on "b".
    size_t start = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '^')
            continue;
        WriteText(stream, text.substr(start, i - start));
        replace(text[i + 1]);
        ++i;
        start = i + 1;
    }
    WriteText(stream, text.substr(start));
}

}  // namespace

void WriteCaretTemplate(MStream* stream, std::string_view text, CaretTextProc callback, void* data) {
    if (!callback) {
        WriteText(stream, text);
        return;
    }
    WriteCarets(stream, text, [&](char c) {
        std::string replacement = callback(c, data);
        if (replacement.size() > kMaxShortText)
            replacement.resize(kMaxShortText);
        WriteText(stream, replacement);
    });
}

void WriteCaretTemplateDirect(MStream* stream, std::string_view text, CaretWriteProc callback, void* data) {
    if (!callback) {
        WriteText(stream, text);
        return;
    }
    WriteCarets(stream, text, [&](char c) { callback(c, stream, data); });
}

void WriteMString(MStream* stream, const MString* string) {
    if (string)
        WriteText(stream, string->GetText());
}

void SetElementAttributeLookup(AttributeLookup lookup) {
    TheNumberTextState().attributeLookup = lookup;
}

void WriteNoteComment(MStream* stream, Object* element) {
    const AttributeLookup lookup = TheNumberTextState().attributeLookup;
    // Until a lookup is registered, notes are left out without an error.
    if (!element || !lookup)
        return;
    const auto* note = ObjectCast<UString>(lookup(element, "note"));
    if (!note)
        return;
    std::string text = note->GetString();
    if (text.size() > kMaxShortText)
        text.resize(kMaxShortText);
    WriteText(stream, "%" + text + "\r\n");
}

}  // namespace iw
