#pragma once
// Utilities of the application that read resources of the language library.

#include <cstdint>
#include <string>
#include <string_view>

namespace iw {

// Resource id of the colour-name pattern table (RCDATA).
inline constexpr uint32_t kColorNamePatternResource = 20042;
// Longest pattern copied from the table.
inline constexpr size_t kColorNamePatternMax = 260;

// Entry n (from 0) of the colour-name pattern table: a 16-bit entry count,
// then per entry a 16-bit code and a NUL-terminated pattern (little-endian).
// False when n is not below the count, the table is missing or it ends
// before the entry does.
bool GetNamedValueResource(int32_t n, int16_t* code, std::string* pattern);
// The colour-name reading's name for the same table.
bool LoadColorNamePattern(int32_t n, int16_t* code, std::string* pattern);

// Replaces everything from the last "." with the extension, or appends it
// when there is none (a dot that is the first character does not count);
// an empty name stays empty.
void ReplaceExtension(std::string& name, std::string_view extension);
// A 16-bit fraction as a percentage rounded to the nearest (65535: 100), and
// a percentage as a fraction, truncated (100: 65535; clamped to 0 to 65535).
int32_t FractionToPercent(uint16_t fraction);
uint16_t PercentToFraction(int32_t percent);
// The marker-font character that shows an invisible character (tab,
// column break, paragraph end, discretionary hyphen, the spaces, line
// break); 0 for any other.
uint16_t SpecialCharMarker(uint16_t code);
// Cuts the text after n characters and upper-cases it (ASCII letters).
void UpperCaseN(std::string& text, size_t n);
// Appends the local date and time in the C library's ctime form
// ("Wed Dec 30 04:30:45 2026"), its line end turned into a blank.
void AppendTimeStamp(std::string& text);

// The locale's separators, read from the system profile's "intl" section
// ("sDecimal", default "."; "sTime", default ":") by ReadIntlSettings, and
// the localised backquote (the first character of item 6 of list 20776,
// default "`"), which a document view takes for the backquote key.
struct IntlSettings {
    char decimal = '.';
    char time = ':';
    char backquote = '`';
};
// Reads them into the process-wide settings; answers the decimal separator.
char ReadIntlSettings();
const IntlSettings& GetIntlSettings();

// Fixed values of the platform: the platform code of document headers (2),
// the text timing of the text cache and editor (700 ms), whether the link
// and font check runs its additional pass, and the "Post" resource the print
// job adds (251).
inline constexpr int32_t GetPlatformCode() { return 2; }
inline constexpr int32_t GetTextTimingValue() { return 700; }
inline constexpr bool FontCheckPassOn() { return true; }
inline constexpr int32_t GetAddedPostResourceId() { return 251; }

}  // namespace iw
