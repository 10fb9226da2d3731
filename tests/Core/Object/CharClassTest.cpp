/*
 * Checks how characters are sorted into layout classes and how the classes of two neighbours lead
 * to the space between them. GetCharClass gives a class and flags for one character,
 * ClassPairValue turns two classes into a code, and CharSpacing works out an amount for a pair of
 * characters, with BracketAdjust giving the correction on either side of one character. The
 * answers depend on the edition and character set kept in the shared Runtime, so tests choose
 * these before they call anything, and the fixture resets them before and after each test.
 */
#include "Core/Object/CharClass.h"

#include <gtest/gtest.h>

#include "Core/Object/CharSet.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

class CharClassTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
    static void Japanese() {
        SetEditionCode(1);
        SetSystemCharset(kCharsetShiftJis);
    }
};

struct ClassCase {
    char16_t ch;
    bool ordinary;
    int32_t cls;
    uint16_t flags;
    const char* label;
};

void Check(const ClassCase& c) {
    // Starts with all bits set, so that an expected 0 shows that GetCharClass really wrote the
    // flags.
    uint16_t flags = 0xFFFF;
    // Compares just the low byte, which holds the class; higher bits of the result are not checked
    // here.
    EXPECT_EQ(GetCharClass(c.ch, c.ordinary, &flags) & 0xFF, c.cls) << c.label;
    EXPECT_EQ(flags, c.flags) << c.label;
}

TEST_F(CharClassTest, OutsideTheJapaneseEdition) {
    const ClassCase cases[] = {
        {u'(', false, 0x22, 0, "paren"},       {u')', false, 0x23, 0, "close paren"},
        {u'\\', false, 0x22, 0, "backslash"},  {u'%', false, 0x2A, 0, "percent"},
        {u'?', false, 0x25, 0, "question"},    {u';', false, 0x26, 0, "semicolon"},
        {u'A', false, 0x20, 0, "letter"},      {9, false, 2, 0, "tab"},
        {13, false, 1, 0, "return"},           {0x2028, false, 1, 0, "line separator"},
        {0x2003, false, 0x2C, 0, "em space"},  {0xF005, false, 3, 0, "break mark"},
        {0xA1A1, false, 0x21, 0, "double-byte under a single-byte set"},
    };
    for (const ClassCase& c : cases)
        Check(c);
}

TEST_F(CharClassTest, ChineseAndKoreanCharacterSets) {
    // The same code changes class with the character set alone: 0xA1A1 is 0x21 under the
    // single-byte set above and 0x22 under Big5.
    SetSystemCharset(kCharsetBig5);
    Check({0xA1A1, false, 0x22, 0, "Big5 A1A1"});
    Check({0xA1A2, false, 0x23, 0, "Big5 A1A2"});
    Check({0xA161, false, 0x22, 0, "Big5 A161"});
    Check({0xA163, false, 0x21, 0, "Big5 A163"});
    Check({0xA14B, false, 0x24, 0, "Big5 A14B"});
    SetSystemCharset(kCharsetGb2312);
    Check({0xA3B5, false, 0x29, 0, "GB fullwidth digit"});
    Check({0xA1AE, false, 0x22, 0, "GB A1AE"});
    Check({0xA1AF, false, 0x23, 0, "GB A1AF"});
    Check({0xA141, false, 0x21, 0, "GB in the Big5 range"});
    SetSystemCharset(kCharsetHangul);
    Check({0xA3DC, false, 0x28, 0, "Hangul A3DC"});
    Check({0xA1CB, false, 0x2A, 0, "Hangul A1CB"});
}

TEST_F(CharClassTest, InTheJapaneseEdition) {
    Japanese();
    // The Japanese edition changes even plain ASCII: the opening parenthesis is 0x20 here and 0x22
    // outside it. The ordinary argument matters too, as it turns the comma 0x8143 from 0x23 into
    // 0x21.
    const ClassCase cases[] = {
        {u'(', false, 0x20, 0, "paren"},
        {u' ', false, 0x2C, 0, "space"},
        {0x8143, false, 0x23, 0, "comma"},
        {0x8143, true, 0x21, 0, "comma, ordinary"},
        {0x829F, false, 0x24, 0x200B, "small a"},
        {0x82A0, false, 0x21, 0, "a"},
        {0x8340, false, 0x24, 0x200B, "small katakana a"},
        {0x80B0, false, 0x2F, 0x201F, "half-width prolonged mark"},
        {0x80A1, false, 0x27, 0x0010, "half-width full stop"},
        {0x80DE, false, 0x24, 0x0030, "half-width voiced mark"},
        {0x815C, false, 0x28, 0x200B, "dash"},
        {0x8145, false, 0x26, 0x100B, "middle dot"},
        {0x8160, false, 0x29, 0x1009, "wave dash"},
        {0x8169, false, 0x22, 0, "opening bracket"},
        {0x816A, false, 0x23, 0, "closing bracket"},
        {0x8193, false, 0x2A, 0x200F, "percent"},
        {0x87A0, false, 0x2A, 0x100B, "unit"},
        {0x8741, false, 0x29, 0, "circled number"},
        {0x88EA, false, 0x21, 0, "ideograph"},
        {0xF005, false, 3, 0, "break mark"},
    };
    for (const ClassCase& c : cases)
        Check(c);
}

TEST_F(CharClassTest, ClassPairs) {
    // Classes below 0x20 on either side give 0; the break mark, 3, is the exception.
    EXPECT_EQ(ClassPairValue(0x1F, 0x21), 0);
    EXPECT_EQ(ClassPairValue(0x21, 2), 0);
    EXPECT_EQ(ClassPairValue(3, 0x20), 1);  // the break mark counts as 0x20
    EXPECT_EQ(ClassPairValue(0x20, 0x21), 5);
    EXPECT_EQ(ClassPairValue(0x26, 0x26), 3);
    EXPECT_EQ(ClassPairValue(0x2F, 0x2F), 6);
}

TEST_F(CharClassTest, Spacing) {
    DbcsSpacing settings;
    settings.apply = 1;
    EXPECT_EQ(CharSpacing(u'A', 0x88EA, settings), 0);  // not the Japanese edition
    SetEditionCode(4);
    SetSystemCharset(kCharsetHangul);
    EXPECT_EQ(CharSpacing(u'A', 0xB0A1, settings), 0);  // Korean edition
    Runtime::Get().Reset();
    Japanese();
    EXPECT_EQ(CharSpacing(u'A', 0x88EA, settings), 0x4000);
    // The amount is the same whichever side the single-byte character is on.
    EXPECT_EQ(CharSpacing(0x88EA, u'A', settings), 0x4000);
    EXPECT_EQ(CharSpacing(u'A', 0xF005, settings), 0);
    EXPECT_EQ(CharSpacing(9, 0x88EA, settings), 0);
    // A half-width katakana counts as single-byte: none between it and 'A'.
    EXPECT_EQ(CharSpacing(0x80B1, u'A', settings), 0);
    // Custom amount for kind-1 pairs (single/double-byte): a quarter em.
    settings.modeB = 1;
    settings.customB = 0x4000;
    EXPECT_EQ(CharSpacing(u'A', 0x88EA, settings), 0x4000);
    // Twice the amount the pair had without a custom setting, which shows that customB is what
    // gets used.
    settings.customB = 0x8000;
    EXPECT_EQ(CharSpacing(u'A', 0x88EA, settings), 0x8000);
    // Closing bracket then ideograph: code 1 (half em) minus the bracket's
    // after-adjustment (half em) gives 0.
    DbcsSpacing plain;
    plain.apply = 1;
    EXPECT_EQ(CharSpacing(0x816A, 0x88EA, plain), 0);
    plain.apply = 0;
    // With apply at 0 there is no spacing, even for a pair that gave 0x4000 above.
    EXPECT_EQ(CharSpacing(u'A', 0x88EA, plain), 0);
}

TEST_F(CharClassTest, BracketAdjustments) {
    // Starting from -1 shows that both results are written, even when they are 0.
    int32_t before = -1;
    int32_t after = -1;
    BracketAdjust(0x8169, 0x22, &before, &after);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 0);  // not the Japanese edition
    Japanese();
    BracketAdjust(0x8169, 0x22, &before, &after);
    EXPECT_EQ(before, 2048);
    EXPECT_EQ(after, 0);
    // The middle dot is adjusted equally on both sides, 1024 + 1024, which adds up to the 2048 the
    // opening bracket has on its leading side alone.
    BracketAdjust(0x8145, 0x26, &before, &after);
    EXPECT_EQ(before, 1024);
    EXPECT_EQ(after, 1024);
    // The class passed is the one used for 0x8169, so it is the character code that rules the
    // adjustment out.
    BracketAdjust(u'(', 0x22, &before, &after);
    EXPECT_EQ(before, 0);  // below 256
}

}  // namespace
}  // namespace iw
