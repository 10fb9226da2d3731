// The token reader of the small text formats: blanks, tokens, numbers,
// prefixes and parenthesised groups, with the C library's conversion as the
// oracle for numbers.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Core/Resources/LanguageStrings.h"
#include "support/CommaLocale.h"

namespace iw {
namespace {

// MatchPrefix reports "no match" with npos. Zero cannot serve for that, because an empty prefix
// matches and answers position 0.
constexpr size_t kNone = std::string_view::npos;

TEST(TextTokens, BlanksAreTabLineFeedReturnAndSpaceOnly) {
    // The counter is an int so that it can reach 256 and end the loop. The cast below makes the
    // values from 128 up negative where char is signed, and those must come out as non-blank too.
    for (int c = 0; c < 256; ++c) {
        const bool blank = c == 9 || c == 10 || c == 13 || c == 32;
        EXPECT_EQ(IsBlankChar(static_cast<char>(c)), blank) << c;
    }
    EXPECT_EQ(SkipBlanks(" \t\r\nx y"), 4u);
    EXPECT_EQ(SkipBlanks("   "), 3u) << "all blank: the end";
    EXPECT_EQ(SkipBlanks(""), 0u);
    // The answer is an index into the whole text, not a count of skipped characters: from 2, the
    // blanks at 2 and 3 are passed and 4 comes back.
    EXPECT_EQ(SkipBlanks("ab  c", 2), 4u);
    EXPECT_EQ(SkipBlanks("\v\fx"), 0u) << "vertical tab and form feed are not blank";
}

TEST(TextTokens, NextTokenCopiesARunOfNonBlanks) {
    const struct {
        std::string_view text;
        size_t at;
        const char* token;
        // The position just after the token, with the blank that ended it left unread. The first
        // row stops at 6 and the second starts from that 6, skips the blank and ends at 9.
        size_t next;
    } rows[] = {
        {"  12.5 mm", 0, "12.5", 6},  {"  12.5 mm", 6, "mm", 9}, {"   ", 0, "", 3},
        {"", 0, "", 0},               {"one", 0, "one", 3},      {"a\tb", 0, "a", 1},
        {"a\tb", 1, "b", 3},          {"x\r\ny", 1, "y", 4},     {"%%Title: (a b)", 8, "(a", 11},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        // Every row must overwrite this text, also those without a token, which have to leave an
        // empty string.
        std::string token = "stale";
        EXPECT_EQ(NextToken(row.text, row.at, &token), row.next);
        EXPECT_EQ(token, row.token);
    }
}

TEST(TextTokens, ALongTokenIsCutAt259ButConsumedToItsEnd) {
    const std::string text = " " + std::string(300, 'q') + " tail";
    std::string token;
    const size_t next = NextToken(text, 0, &token);
    EXPECT_EQ(token, std::string(259, 'q'));
    EXPECT_EQ(next, 301u) << "the position is after the whole run";
    // Reading on from 301 proves that the cut part is gone. Had the position stopped at the cut,
    // the remaining 41 letters would come back as the next token.
    NextToken(text, next, &token);
    EXPECT_EQ(token, "tail");
    // Exactly 259 is kept whole.
    NextToken(std::string(259, 'z'), 0, &token);
    EXPECT_EQ(token.size(), 259u);
}

TEST(TextTokens, ReadNextDoubleConvertsInTheCFormAndLeavesAnUnconvertibleValue) {
    const struct {
        std::string_view text;
        bool converts;
        double value;
        // The position follows the token and not the number: "12.5mm" converts to 12.5 and "1,5"
        // to 1.0, yet both are consumed to their last character. A token that does not convert is
        // consumed as well.
        size_t next;
    } rows[] = {
        {" 12.5 mm", true, 12.5, 5}, {"-3", true, -3.0, 2},         {"+4.25", true, 4.25, 5},
        {"1e3", true, 1000.0, 3},    {"12.5mm", true, 12.5, 6},     {"mm", false, 0, 2},
        {"   ", false, 0, 3},        {"1,5", true, 1.0, 3},         {".5", true, 0.5, 2},
        {"1e999", true, HUGE_VAL, 5}, {"-1e999", true, -HUGE_VAL, 6}, {"1e-999", true, 0.0, 6},
        {"+-1", false, 0, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        // No row expects 77, so finding it afterwards means that the reader did not write the
        // value.
        double value = 77.0;
        EXPECT_EQ(ReadNextDouble(row.text, 0, &value), row.next);
        EXPECT_EQ(value, row.converts ? row.value : 77.0);
    }
    double nan = 0;
    ReadNextDouble("nan", 0, &nan);
    // NaN is unequal to itself, so it cannot stand in the table, which compares with equality.
    EXPECT_TRUE(std::isnan(nan));
}

// Seeded numbers in many spellings: the same value as the C library's
// conversion in the C locale, also while the process runs under a locale
// whose decimal separator is a comma.
TEST(TextTokens, NumbersMatchTheCLibraryUnderAnyLocale) {
    // A fixed start value gives the same sequence in each run of a build, so a failing number can
    // be met again.
    uint32_t seed = 0x83A146u;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped.
        return seed >> 8;
    };
    auto check = [&](const char* what) {
        for (int i = 0; i < 300; ++i) {
            char text[64];
            // From -1000000 to 1000000, divided by 1 to 997; the added 1 keeps the divisor from
            // being zero.
            const double v = (static_cast<double>(next() % 2000001) - 1000000.0) / static_cast<double>(1 + next() % 997);
            const char* formats[] = {"%.17g", "%f", "%e", "%.3f", "%g"};
            // The C library writes the text in the C locale.
            {
                // The name is copied because a later setlocale call may overwrite the string that
                // the returned pointer refers to.
                const std::string keep = std::setlocale(LC_NUMERIC, nullptr);
                std::setlocale(LC_NUMERIC, "C");
                std::snprintf(text, sizeof text, formats[next() % 5], v);
                std::setlocale(LC_NUMERIC, keep.c_str());
            }
            double expected = 0;
            {
                const std::string keep = std::setlocale(LC_NUMERIC, nullptr);
                // strtod takes its decimal separator from the current locale. Under a comma locale
                // it would stop at the point and read "12.5" as 12.
                std::setlocale(LC_NUMERIC, "C");
                expected = std::strtod(text, nullptr);
                std::setlocale(LC_NUMERIC, keep.c_str());
            }
            double read = -1;
            const std::string line = std::string("  ") + text + " rest";
            // Two leading blanks plus the number's length, without the blank after it: "  12.5
            // rest" gives 6.
            EXPECT_EQ(ReadNextDouble(line, 0, &read), 2 + std::string(text).size()) << what << text;
            EXPECT_EQ(read, expected) << what << " " << text;
        }
    };
    check("C locale");
    // The scope lasts to the end of the test. Inside check the locale is put back before
    // ReadNextDouble is called, so the reader works under the comma while the text and the
    // expected value are made in the C locale.
    test::CommaLocaleScope comma;
    ASSERT_TRUE(comma.Active()) << comma.Reason();
    check("comma locale");
}

TEST(TextTokens, MatchPrefixAnswersThePositionAfterThePrefix) {
    const std::string_view line = "%%BoundingBox: 0 0 612 792";
    const size_t at = MatchPrefix(line, "%%BoundingBox:");
    // An assertion, since the next line uses the position as an index and npos would be out of
    // range.
    ASSERT_EQ(at, 14u);
    EXPECT_EQ(line[at], ' ') << "the blank after the colon";
    EXPECT_EQ(MatchPrefix(line, "%%BoundingBox: 0 0 612 792 and more"), kNone);
    EXPECT_EQ(MatchPrefix(line, "%%Title:"), kNone);
    EXPECT_EQ(MatchPrefix(line, ""), 0u);
    EXPECT_EQ(MatchPrefix("", "%%"), kNone);
    EXPECT_EQ(MatchPrefix("%%", "%%"), 2u);
}

TEST(TextTokens, CopyParenthesizedTakesTheFirstGroupWithNestedGroupsKept) {
    const struct {
        std::string_view text;
        const char* copied;
        // The position after the closing parenthesis of the group, or the end of the text when the
        // group never closes or none is found. A closing parenthesis met before an opening one
        // also ends the search: "a)b(c)" stops at 2 with nothing copied.
        size_t next;
    } rows[] = {
        {"(abc) x", "abc", 5},
        {"name (a (b) c) rest", "a (b) c", 14},
        {") (later)", "", 1},
        {"(open (inner) never closed", "open (inner) never closed", 26},
        {"no group at all", "", 15},
        {"((x))", "(x)", 5},
        {"()", "", 2},
        {"a)b(c)", "", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        std::string out = "stale";
        EXPECT_EQ(CopyParenthesized(row.text, 0, &out), row.next);
        EXPECT_EQ(out, row.copied);
    }
    std::string out;
    // The same limit as for tokens: 400 characters inside the parentheses, 259 kept.
    CopyParenthesized("(" + std::string(400, 'w') + ")", 0, &out);
    EXPECT_EQ(out.size(), 259u);
}

}  // namespace
}  // namespace iw
