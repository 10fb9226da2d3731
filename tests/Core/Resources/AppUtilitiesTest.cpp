// The application's small utilities: extensions replaced from the last
// dot, fractions and percentages, the invisible-character markers, the
// upper-casing of a cut text and the ctime-form time stamp.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "Core/Resources/AppUtilities.h"
#include "platform/settings.h"

namespace iw {
namespace {

TEST(AppUtilitiesTest, ReplaceExtensionWorksFromTheLastDotButNotTheFirstCharacter) {
    struct Case {
        const char* name;
        const char* result;
    };
    // The search for a dot leaves out index 0. In \".profile\" the only dot is there, so the
    // extension is appended; in \"..\" the second dot is replaced, giving \".\" + \".iw10\". A
    // name ending in a dot does not get a double one.
    const Case cases[] = {
        {"a.b.c", "a.b.iw10"},      {"name", "name.iw10"},   {".profile", ".profile.iw10"},
        {"", ""},                   {"x.", "x.iw10"},        {"..", "..iw10"},
        {"dir.v2/file", "dir.iw10"}, {"a", "a.iw10"},        {"drawing.IW10", "drawing.iw10"},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        ReplaceExtension(name, ".iw10");
        EXPECT_EQ(name, c.result) << c.name;
    }
    // There is no dot here, so all 32768 characters stay and five are added: the length is not
    // limited to a signed 16-bit value.
    std::string longest(32768, 'n');
    ReplaceExtension(longest, ".iw10");
    EXPECT_EQ(longest.size(), 32768u + 5u);
}

TEST(AppUtilitiesTest, FractionsAndPercentagesRoundAsTheyShould) {
    // The full scale is 65535, and the result is rounded to the nearest per cent: 327 is 0.499 per
    // cent and gives 0, 328 is 0.5005 and gives 1. Likewise 65207 stays at 99 while 65208 reaches
    // 100.
    const std::pair<uint16_t, int32_t> toPercent[] = {
        {65535, 100}, {0, 0}, {32767, 50}, {327, 0}, {328, 1}, {655, 1}, {64880, 99}, {65207, 99}, {65208, 100}};
    for (auto [fraction, percent] : toPercent)
        EXPECT_EQ(FractionToPercent(fraction), percent) << fraction;
    // This direction cuts instead of rounding: 50 per cent is 32767.5 and gives 32767, 99 per cent
    // is 64879.65 and gives 64879. Percentages outside 0 to 100 are held at the ends.
    const std::pair<int32_t, uint16_t> toFraction[] = {
        {100, 65535}, {0, 0}, {50, 32767}, {1, 655}, {99, 64879}, {-5, 0}, {250, 65535}};
    for (auto [percent, fraction] : toFraction)
        EXPECT_EQ(PercentToFraction(percent), fraction) << percent;
}

TEST(AppUtilitiesTest, InvisibleCharactersHaveTheirMarkers) {
    // A result of 0 means the character has no marker. That covers ordinary letters, but also 10
    // and 8233, although their neighbours 11 and 8232 have one.
    const std::pair<uint16_t, uint16_t> cases[] = {
        {9, '!'}, {11, ')'}, {13, '\''}, {31, '-'}, {32, '"'}, {160, '&'}, {8194, '$'}, {8195, '%'},
        {8201, '#'}, {8232, '('}, {10, 0}, {'a', 0}, {8233, 0}};
    for (auto [code, marker] : cases)
        EXPECT_EQ(SpecialCharMarker(code), marker) << code;
}

TEST(AppUtilitiesTest, UpperCaseAndTimeStampWorkOnStrings) {
    std::string text = "abc-xyz 09";
    // The count cuts the text as well as limiting the conversion, so everything after the fifth
    // character is lost. A count beyond the end, as with 10 below, neither pads nor fails.
    UpperCaseN(text, 5);
    EXPECT_EQ(text, "ABC-X");
    text = "ab";
    UpperCaseN(text, 10);
    EXPECT_EQ(text, "AB");
    std::string stamped = "Created: ";
    AppendTimeStamp(stamped);
    // The stamp follows the existing text and ends with a space where ctime has a newline.
    EXPECT_TRUE(std::regex_match(stamped, std::regex("Created: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4} ")))
        << stamped;
    EXPECT_EQ(GetAddedPostResourceId(), 251);
    EXPECT_EQ(GetPlatformCode(), 2);
    EXPECT_EQ(GetTextTimingValue(), 700);
}

TEST(AppUtilitiesTest, TheLocaleSeparatorsComeFromTheProfileWithTheirDefaults) {
    // The test processes run in the C locale: "." and ":".
    EXPECT_EQ(ReadIntlSettings(), '.');
    EXPECT_EQ(GetIntlSettings().decimal, '.');
    EXPECT_EQ(GetIntlSettings().time, ':');
    ASSERT_TRUE(plat::writeProfileString("win.ini", "intl", "sDecimal", ","));
    ASSERT_TRUE(plat::writeProfileString("win.ini", "intl", "sTime", "."));
    // The settings are kept between calls: ReadIntlSettings fetches them anew and returns the
    // decimal separator, GetIntlSettings hands out what was last read. The new time separator is
    // therefore checked after this call.
    EXPECT_EQ(ReadIntlSettings(), ',') << "the file's value wins";
    EXPECT_EQ(GetIntlSettings().time, '.');
    // Writing nullopt removes the entries. The read that follows brings the defaults back, so
    // later tests in this process do not see the changed separators.
    ASSERT_TRUE(plat::writeProfileString("win.ini", "intl", "sDecimal", std::nullopt));
    ASSERT_TRUE(plat::writeProfileString("win.ini", "intl", "sTime", std::nullopt));
    EXPECT_EQ(ReadIntlSettings(), '.');
    EXPECT_EQ(GetIntlSettings().backquote, '`') << "without a language library";
}

}  // namespace
}  // namespace iw
