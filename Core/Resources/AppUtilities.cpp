/*
 * Collects small helpers for resource tables, locale separators, file names, percentages and text.
 * The colour-name table is walked entry by entry with bounds checks, and the locale settings sit
 * in one static object that keeps its defaults until ReadIntlSettings fills it.
 */
#include "Core/Resources/AppUtilities.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include "Core/Object/ByteOrder.h"
#include "platform/resources.h"
#include "platform/settings.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

bool GetNamedValueResource(int32_t n, int16_t* code, std::string* pattern) {
    const std::string* table = FindLanguageResource(plat::ResId(10u), plat::ResId(kColorNamePatternResource));
    if (!table || table->size() < 2 || n < 0)
        return false;
    const std::string_view data(*table);
    if (static_cast<uint32_t>(n) >= LoadLE16(data.data()))
        return false;
    // Entries vary in length, so entry n is found only by stepping over those before it. Each turn
    // checks that the 2-byte code and the terminating NUL lie inside the data; the outputs are
    // written only on success.
    size_t at = 2;
    for (int32_t i = 0;; ++i) {
        if (at + 2 > data.size())
            return false;
        const auto entryCode = static_cast<int16_t>(LoadLE16(data.data() + at));
        at += 2;
        const size_t end = data.find('\0', at);
        if (end == std::string_view::npos)
            return false;
        if (i == n) {
            *code = entryCode;
            *pattern = std::string(data.substr(at, std::min(end - at, kColorNamePatternMax)));
            return true;
        }
        at = end + 1;
    }
}

bool LoadColorNamePattern(int32_t n, int16_t* code, std::string* pattern) {
    return GetNamedValueResource(n, code, pattern);
}

namespace {
IntlSettings& TheIntlSettings() {
    static IntlSettings settings;
    return settings;
}
}  // namespace

char ReadIntlSettings() {
    IntlSettings& s = TheIntlSettings();
    const std::string decimal = plat::profileString("win.ini", "intl", "sDecimal", ".");
    const std::string time = plat::profileString("win.ini", "intl", "sTime", ":");
    s.decimal = decimal.empty() ? '.' : decimal[0];
    s.time = time.empty() ? ':' : time[0];
    std::string quote;
    // A failing string load must not stop the reading of the settings; the backquote then keeps
    // its default.
    try {
        quote = LoadListString(20776, 6);
    } catch (...) {
        quote.clear();
    }
    s.backquote = quote.empty() ? '`' : quote[0];
    return s.decimal;
}

const IntlSettings& GetIntlSettings() { return TheIntlSettings(); }

void ReplaceExtension(std::string& name, std::string_view extension) {
    if (name.empty())
        return;
    const size_t dot = name.rfind('.');
    // A leading dot is part of the name: ".profile" gains the extension, while "a.b.txt" loses
    // only ".txt". The extension is added as given, so it must bring its own dot.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    name += extension;
}

// Adding 32767, half the divisor, rounds to the nearest: 655 gives 98267 / 65535 = 1.
int32_t FractionToPercent(uint16_t fraction) { return int32_t((uint32_t(fraction) * 100 + 32767) / 65535); }

// 50 gives 32767, which FractionToPercent turns back into 50. The 64-bit product keeps large
// percentages from overflowing before the clamp.
uint16_t PercentToFraction(int32_t percent) {
    // percent × 655.35, truncated, in whole numbers: percent × 65535 / 100.
    const int64_t value = int64_t(percent) * 65535 / 100;
    return uint16_t(std::clamp<int64_t>(value, 0, 65535));
}

// The codes mix control characters with Unicode spaces: 160 is the no-break space, 8195 the em
// space.
uint16_t SpecialCharMarker(uint16_t code) {
    switch (code) {
        case 9: return '!';
        case 11: return ')';
        case 13: return '\'';
        case 31: return '-';
        case 32: return '"';
        case 160: return '&';
        case 8194: return '$';
        case 8195: return '%';
        case 8201: return '#';
        case 8232: return '(';
        default: return 0;
    }
}

void UpperCaseN(std::string& text, size_t n) {
    if (text.size() > n)
        text.resize(n);
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
}

// If the time cannot be converted or formatted, the text is left as it was. On success the added
// stamp ends in a blank.
void AppendTimeStamp(std::string& text) {
    const std::time_t now = std::time(nullptr);
    char buffer[32] = {};
    std::tm local{};
    if (!localtime_r(&now, &local) || !std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y\n", &local))
        return;
    for (char* c = buffer; *c; ++c)
        text += *c == '\n' ? ' ' : *c;
}

}  // namespace iw
