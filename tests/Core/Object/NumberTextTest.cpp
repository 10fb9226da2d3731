/*
 * Pins how 16.16 fixed-point numbers become text and back, and how the string helpers escape,
 * insert, compare and fill templates. Many tests loop over a table of inputs and expected results,
 * with fixed values given as raw integers, such as 0x18000 for 1.5. Output meant for a stream is
 * collected in a MemoryTestStream and compared as one text. The escape mode, the locale services
 * and the attribute lookup are set through global functions and affect the calls after them, so
 * the order within a test matters.
 */
#include "Core/Object/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Locale.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Object/UnitHandler.h"
#include "StreamTestSupport.h"

namespace iw {
namespace {

using testing::MemoryTestStream;

class NumberTextTest : public testing::FreshRuntimeTest {};

// Builds the string from the returned end pointer rather than from the terminator, so a wrong
// return value shows up as a wrong text.
std::string Decimal(Fixed v) {
    char buffer[kFixedDecimalBytes];
    char* end = FixedToDecimal(buffer, v);
    EXPECT_EQ(*end, '\0');
    return std::string(buffer, end);
}

TEST_F(NumberTextTest, FixedToDecimalCases) {
    struct Case {
        Fixed v;
        const char* text;
    };
    // Four decimals are kept and trailing zeros dropped: 3/65536 is 0.000046 and rounds to 0,
    // 7/65536 is 0.000107 and gives 0.0001. 0x7FFFFFFF is 32767.99998, whose rounding carries into
    // the whole part.
    const std::vector<Case> cases = {
        {0x18000, "1.5"}, {3, "0"}, {7, "0.0001"}, {-0x24000, "-2.25"}, {0x7FFF8000, "32767.5"},
        {0, "0"}, {kFixedOne, "1"}, {-kFixedOne, "-1"}, {6554, "0.1"}, {0x7FFFFFFF, "32768"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decimal(c.v), c.text) << c.v;
    // Each number is followed by a space, so the pair takes 7 characters and the returned pointer
    // stands on the terminator.
    char pair[2 * kFixedDecimalBytes];
    char* end = FormatNumberPair(pair, 0x18000, -kFixedOne);
    EXPECT_EQ(std::string(pair), "1.5 -1 ");
    EXPECT_EQ(end, pair + 7);
}

TEST_F(NumberTextTest, FixedToDecimalStaysWithinATenThousandth) {
    std::mt19937 random(7);
    // The bounds are -32767 and 32767 in fixed point. Rounding to four decimals is off by at most
    // 0.00005, within the limit checked below.
    std::uniform_int_distribution<int32_t> any(-0x7FFF0000, 0x7FFF0000);
    for (int i = 0; i < 20000; ++i) {
        const Fixed v = any(random);
        const std::string text = Decimal(v);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_LE(std::fabs(back - v / 65536.0), 0.0001) << v << " " << text;
    }
}

TEST_F(NumberTextTest, TextsOfNumbers) {
    EXPECT_EQ(FixedToText(2 * kFixedOne), "2");
    // FixedToText keeps more digits than FixedToDecimal, which turns the same 6554 into 0.1.
    EXPECT_EQ(FixedToText(6554), "0.100006");
    EXPECT_EQ(FixedToText(-0x18000), "-1.5");
    EXPECT_EQ(DoubleToText(0.25), "0.25");
    EXPECT_EQ(FractionToText(65535), "1");
    EXPECT_EQ(FractionToText(32768), "0.5");
    EXPECT_EQ(FixedToPercent(65535), 100);
    EXPECT_EQ(FixedToPercent(32768), 50);
    EXPECT_EQ(ClampToUShort(-5), 0);
    EXPECT_EQ(ClampToUShort(70000), 65535);
    FixedMatrix m{};
    MtxSetValues(m, kFixedOne, 0, 0, kFixedOne, 0x18000, -2 * kFixedOne);
    EXPECT_EQ(MatrixToText(m), "[1 0 0 1 1.5 -2]");
    MtxSetFloatValues(m, 0.5, 0, 0, 2, 3, 4);
    EXPECT_EQ(MatrixToText(m), "[0.5 0 0 2 3 4]");
    const Fixed four[4] = {0, kFixedOne, 0x18000, -kFixedOne};
    EXPECT_EQ(FormatFourInUnits(four), "0 1 1.5 -1 ");
    // 18 is one pica of 12 and 6 left over. Without a handler, FormatUnits answers "0" whatever
    // the value.
    EXPECT_EQ(FormatInUnits(18 * kFixedOne, kUnitPicas), "1P6");
    EXPECT_EQ(FormatUnits(kFixedOne, nullptr), "0");
}

TEST_F(NumberTextTest, SquareRootAndRatios) {
    for (const double x : {0.0, 1.0, 2.0, 4.0, 9.0, 0.25, 100.0, 30000.0, 32767.0}) {
        const Fixed root = FixedSqrt(DoubleToFixed(x));
        EXPECT_NEAR(FixedToDouble(root), std::sqrt(x), 1.0 / 256) << x;
        // A negative input gives the root of its magnitude: -4 gives 2, like 4.
        EXPECT_EQ(FixedSqrt(DoubleToFixed(-x)), root) << x;
    }
    struct Case {
        double x;
        int32_t n, d;
        bool ok;
    };
    // From 1 upward in magnitude the denominator is 65536 and n is x * 65536 (2.5 gives 163840).
    // For 0.1 the numerator is 65536 and d grows to 65536 / 0.1. Infinity fails and sets both to
    // 0.
    const std::vector<Case> cases = {
        {2.5, 163840, 65536, true}, {0.1, 65536, 655360, true}, {-3, -196608, 65536, true}, {std::numeric_limits<double>::infinity(), 0, 0, false},
    };
    for (const Case& c : cases) {
        int32_t n = -1, d = -1;
        EXPECT_EQ(DoubleToRatio(c.x, &n, &d), c.ok) << c.x;
        EXPECT_EQ(n, c.n) << c.x;
        EXPECT_EQ(d, c.d) << c.x;
    }
}

TEST_F(NumberTextTest, TextToValueOfFieldTexts) {
    struct Case {
        const char* text;
        bool ok;
        double value;
        int32_t used;
    };
    // Comma and point both serve as decimal separator. Reading stops at a unit, so "7pt" uses one
    // character, but a second separator or a misplaced sign fails the whole text.
    const std::vector<Case> cases = {
        {"-1,5", true, -1.5, 4},    {"1.5", true, 1.5, 3},       {"12", true, 12, 2},
        {"+3.25", true, 3.25, 5},   {"0.1", true, 0.1, 3},       {"7pt", true, 7, 1},
        {"1.2.3", false, 0, 0},     {"5-", false, 0, 0},         {"1,2,3", false, 0, 0},
        {"--1", false, 0, 0},       {"", false, 0, 0},           {"32767", true, 32767, 5},
        {"2.0000001", true, 2, 9},
    };
    for (const Case& c : cases) {
        // Preset to values no case expects, so a failing parse is seen to write 0 to both.
        // 99/65536 is about 0.0015, well outside the tolerance.
        Fixed v = 99;
        int32_t used = -1;
        EXPECT_EQ(TextToValue(c.text, &v, &used), c.ok) << c.text;
        EXPECT_NEAR(FixedToDouble(v), c.value, 1.0 / 65536) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    Fixed v = 0;
    // Out of range fails but still stores the nearest limit; the negative one is -2147483647, not
    // the smallest int32_t.
    EXPECT_FALSE(TextToValue("40000", &v));
    EXPECT_EQ(v, 2147483647);
    EXPECT_FALSE(TextToValue("-40000", &v));
    EXPECT_EQ(v, -2147483647);
}

TEST_F(NumberTextTest, SumExpressions) {
    struct Case {
        const char* text;
        double value;
    };
    // Products bind before sums: 12.5 + 6 - 2 is 16.5. Equal operators run left to right, so 6/4/3
    // is 0.5. Division by zero keeps the dividend, blanks inside a number vanish, and a letter
    // ends the reading, so "4 x 5" is 4.
    const std::vector<Case> cases = {
        {"12.5 + 3*2 - 8/4", 16.5}, {"10/0", 10}, {"letters", 0}, {"", 0}, {"-2*3", -6},
        {"1 2", 12}, {"6/4/3", 0.5}, {"4 x 5", 4},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(EvalSumExpression(c.text), c.value) << c.text;
}

TEST_F(NumberTextTest, PostScriptEscapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Bytes without a short escape become three octal digits: 0xC8 is 310, a tab 011. The trailing
    // carriage return is dropped, which counts as a change for NeedsPSEscaping too.
    const std::vector<Case> cases = {
        {"(a)", "\\(a\\)"},
        {std::string("x\xC8y"), "x\\310y"},
        {"a/b\\c", "a\\/b\\\\c"},
        {"tab\there^", "tab\\011here\\136"},
        {"line\r", "line"},
        {"plain text", "plain text"},
    };
    // Taken by value because EscapePSString rewrites its argument; NeedsPSEscaping has to see the
    // text before that.
    for (Case c : cases) {
        EXPECT_EQ(NeedsPSEscaping(c.in), c.in != c.out) << c.in;
        EscapePSString(c.in);
        EXPECT_EQ(c.in, c.out);
    }
    SetIllustratorEscapeMode(true);
    std::string slash = "a/b";
    EscapePSString(slash);
    EXPECT_EQ(slash, "a/b");
    // The mode stays on until it is switched off, and would change how later texts are escaped.
    SetIllustratorEscapeMode(false);
    // The conversion stops where the text would pass 255 characters.
    std::string full = std::string(251, 'a') + "(b)";
    EscapePSString(full);
    EXPECT_EQ(full, std::string(251, 'a') + "\\(b)");
    EXPECT_EQ(full.size(), 255u);
    std::string unchanged = std::string(252, 'a') + "(b)";
    EscapePSString(unchanged);
    EXPECT_EQ(unchanged, std::string(252, 'a') + "(b)");
}

TEST_F(NumberTextTest, InsertTextKeeps255Characters) {
    std::string text = "hello world";
    InsertTextAt("big ", text, 6);
    EXPECT_EQ(text, "hello big world");
    // 250 + 10 would be 260, so the last five old characters fall off and the inserted text stays
    // whole.
    std::string long250(250, 'x');
    InsertTextAt("0123456789", long250, 100);
    EXPECT_EQ(long250.size(), 255u);
    EXPECT_EQ(long250.substr(100, 10), "0123456789");
    std::string near(254, 'x');
    InsertTextAt("abcd", near, 10);
    EXPECT_EQ(near.size(), 255u);
    EXPECT_EQ(near.substr(10, 4), "abcd");
    // Only five places remain from position 250 on, so the inserted text itself is cut and the old
    // tail is lost.
    std::string late(254, 'x');
    InsertTextAt("0123456789", late, 250);
    EXPECT_EQ(late, std::string(250, 'x') + "01234");
    std::string untouched = "abc";
    // A position beyond the 255 limit does nothing, while one merely past the end of the text
    // appends.
    InsertTextAt("z", untouched, 259);
    EXPECT_EQ(untouched, "abc");
    InsertTextAt("z", untouched, 100);
    EXPECT_EQ(untouched, "abcz");
}

TEST_F(NumberTextTest, NamesCompareWithOrWithoutCase) {
    EXPECT_EQ(CompareNames("Name", "name", false), 0);
    // With case, 'N' (0x4E) sorts before 'n' (0x6E).
    EXPECT_EQ(CompareNames("Name", "name", true), -1);
    EXPECT_EQ(CompareNames("ab", "abc", false), -1);
    EXPECT_EQ(CompareNames("\xE9", "z", false), 1);  // unsigned bytes
    char reversed[] = "abc";
    ReverseChars(reversed, 3);
    EXPECT_STREQ(reversed, "cba");
    char newline[3];
    CopyNewline(newline);
    EXPECT_STREQ(newline, "\r\n");
}

TEST_F(NumberTextTest, DecimalSeparatorOfTheLocale) {
    std::string text = "1.5 2.25";
    ToLocaleDecimalPoint(text);
    EXPECT_EQ(text, "1.5 2.25");  // the C locale uses "."
    LocaleServices german;
    german.decimalSeparator = ',';
    // Takes effect for the conversions that follow, so the same text now gets commas.
    SetLocaleServices(german);
    ToLocaleDecimalPoint(text);
    EXPECT_EQ(text, "1,5 2,25");
    ToCDecimalPoint(text);
    EXPECT_EQ(text, "1.5 2.25");
    OPtr<UnitHandler> handler = NewUnitHandler();
    EXPECT_EQ(handler->FormatValue(0x18000, true), "1,5");
    EXPECT_EQ(FormatUnits(0x18000, handler.get()), "1.5");  // file texts keep "."
    std::string typed = "2,5";
    Fixed v = 0;
    int32_t overflow = 9;
    EXPECT_EQ(ParseInUnits(typed, &v, handler.get(), &overflow), 0x28000);
    EXPECT_EQ(overflow, 0);
}

TEST_F(NumberTextTest, CaretTemplatesAndStrings) {
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    // ^x becomes "1" and ^y the empty answer; the last caret has no letter after it and is written
    // as it stands.
    WriteCaretTemplate(stream.get(), "a^xb^yc^", [](char c, void*) { return std::string(c == 'x' ? "1" : ""); },
                       nullptr);
    EXPECT_EQ(stream->Text(), "a1bc^");
    stream = new MemoryTestStream();
    WriteCaretTemplate(stream.get(), "a^xb", nullptr, nullptr);
    EXPECT_EQ(stream->Text(), "a^xb");
    stream = new MemoryTestStream();
    WriteCaretTemplateDirect(stream.get(), "^q!", [](char c, MStream* s, void*) { s->WriteBytes(1, &c); }, nullptr);
    EXPECT_EQ(stream->Text(), "q!");
    stream = new MemoryTestStream();
    // 600 characters show that WriteMString does not cut at 255.
    OPtr<MString> s = NewMString(std::string(600, 'm'));
    WriteMString(stream.get(), s.get());
    EXPECT_EQ(stream->Text(), std::string(600, 'm'));
}

TEST_F(NumberTextTest, NoteCommentsComeFromTheElementsNote) {
    // Static because the lookup lambda captures nothing and could not use an automatic variable.
    // It reads the current note at each call, so assigning a new one is enough to change the
    // answer.
    static OPtr<UString> note;
    note = NewUString("checked by hand");
    SetElementAttributeLookup([](Object*, std::string_view name) -> Object* {
        return name == "note" ? note.get() : nullptr;
    });
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    OPtr<MString> element = NewMString("an element");
    WriteNoteComment(stream.get(), element.get());
    EXPECT_EQ(stream->Text(), "%checked by hand\r\n");
    note = NewUString(std::string(300, 'n').c_str());
    stream = new MemoryTestStream();
    WriteNoteComment(stream.get(), element.get());
    // The limit of 255 covers the note's characters alone; the percent sign and the line end come
    // on top, 258 bytes in all.
    std::string expected(1, '%');
    expected.append(255, 'n');
    expected += "\r\n";
    EXPECT_EQ(stream->Text(), expected);
    // From here the lookup answers null, and an element without a note writes nothing, not even
    // the percent sign.
    note.reset();
    stream = new MemoryTestStream();
    WriteNoteComment(stream.get(), element.get());
    EXPECT_EQ(stream->Text(), "");
}

}  // namespace
}  // namespace iw
