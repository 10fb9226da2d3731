/*
 * Checks the conversions between the program's 16-bit characters and Roman, Windows-1252,
 * Shift-JIS, Hangul, GB2312 and Big5 bytes, along with lead-byte, path and edition helpers. The
 * edition, system charset and prepared tables are shared state behind free functions, so the
 * fixture resets the Runtime around each test and Edition switches it as a unit. The two full
 * single-byte tests compare 256 bytes with tables read from data files, then overlay the program's
 * own codes. The other tests use small case tables or walk the double-byte code range. A 16-bit
 * value may hold Unicode, a double-byte code or a private character, and which of these applies
 * depends on the function and the edition.
 */
#include "Core/Object/CharSet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"

namespace iw {
namespace {

class CharSetTest : public ::testing::Test {
protected:
    // Resetting before as well as after means a test starts from the default edition even if
    // something outside this fixture changed the Runtime. Several tests count on that default and
    // never call Edition.
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }

    // Both settings are in place before the tables are prepared. The charset alone is enough for
    // IsLeadByte, as LeadBytes shows, but the conversions to single bytes are tested with all
    // three steps done.
    static void Edition(int code, int charset) {
        SetEditionCode(code);
        SetSystemCharset(charset);
        PrepareDbcsTables();
    }
};

// Reads "BB UUUU" lines written by tests/data/charset/make_codec_tables.py
// from Python's codecs; -1 where the codec has no character.
std::vector<int> ReadCodecTable(const char* name) {
    // If the file cannot be opened the read loop never runs and the table stays at -1. No char16_t
    // equals -1, so the Roman test then fails instead of passing on no data. The byte text is used
    // directly as an index and must lie in 00..FF.
    std::ifstream in(std::string(IW_TEST_DATA_DIR) + "/charset/" + name);
    std::vector<int> table(256, -1);
    std::string byteText, charText;
    while (in >> byteText >> charText)
        table[static_cast<size_t>(std::stoi(byteText, nullptr, 16))] = charText == "-" ? -1 : std::stoi(charText, nullptr, 16);
    return table;
}

// Goes through the array form with a count of one, so the case table exercises WCharsToBytes;
// WCharToByte has its own test.
uint8_t ToAnsi(char16_t c) {
    uint8_t b = 0;
    WCharsToBytes(&c, &b, 1);
    return b;
}

TEST_F(CharSetTest, MacRomanFollowsTheCodecExceptForTheProgramsOwnCodes) {
    const std::vector<int> codec = ReadCodecTable("mac_roman.txt");
    // An entry here wins over the codec table. For byte 0xBD the codec gives U+03A9 but the
    // program gives U+2126, which is why U+03A9 finds no Roman byte in MacRomanReverseCases.
    const std::map<int, char16_t> own = {
        {0x04, 0x00B2}, {0x05, 0x00B3}, {0x06, 0x00B9}, {0x0A, 0x00BC}, {0x0B, 0x00BD}, {0x11, 0x2318},
        {0x12, 0x2713}, {0x13, 0x25C6}, {0xBD, 0x2126}, {0xDE, 0xF003}, {0xDF, 0xF004}, {0xF0, 0xFDFF},
    };
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        char16_t c = 0;
        RomanBytesToWChars(&byte, &c, 1);
        auto it = own.find(b);
        const int expected = it != own.end() ? it->second : codec[static_cast<size_t>(b)];
        EXPECT_EQ(c, expected) << "byte " << b;
        // Every byte except the control codes taken over above comes back.
        uint8_t back = 0;
        WCharsToRomanBytes(&c, &back, 1);
        // Byte 0x1F decodes to 0x001F, the program's soft hyphen code, and that encodes as the
        // hyphen 0x2D, so it cannot come back as itself.
        if (b != 0x1F) {
            EXPECT_EQ(back, byte) << "byte " << b;
        }
    }
}

TEST_F(CharSetTest, MacRomanReverseCases) {
    struct Case {
        char16_t ch;
        uint8_t byte;
        const char* label;
    };
    // These characters are mostly ones that no Roman byte decodes to, so the round trip above does
    // not reach them. Some fall to a near equivalent, a private character gives its low byte
    // (0xF1C4 to 0xC4), and the rest become the bullet 0xA5.
    const Case cases[] = {
        {0xF003, 0xDE, "fi ligature"},     {0x2002, 0x20, "en space"},       {0x2011, 0xD0, "non-breaking hyphen"},
        {0x2028, 0x0D, "line separator"},  {0x000B, 0x0D, "line break code"}, {0x001F, 0x2D, "soft hyphen code"},
        {0x0080, 0xA5, "no Roman byte"},   {0x03A9, 0xA5, "capital omega"},  {0x4E00, 0xA5, "ideograph"},
        {0xF1C4, 0xC4, "private char"},
    };
    for (const Case& c : cases) {
        uint8_t b = 0;
        WCharsToRomanBytes(&c.ch, &b, 1);
        EXPECT_EQ(b, c.byte) << c.label;
    }
}

// Without a double-byte edition both 0x0080 and 0x0004 have no Roman byte and give 0xA5; byte 0x04
// itself stands for U+00B2. After Edition the fallback for 0x0080 and for characters above 0xFF
// becomes 0x2A, while 0x0004 keeps the bullet.
TEST_F(CharSetTest, DoubleByteTablesTurnTheBulletIntoAStar) {
    const char16_t upper = 0x0080;
    const char16_t lower = 0x0004;
    uint8_t b = 0;
    Edition(1, kCharsetShiftJis);
    WCharsToRomanBytes(&upper, &b, 1);
    EXPECT_EQ(b, 0x2A);
    WCharsToRomanBytes(&lower, &b, 1);
    EXPECT_EQ(b, 0xA5);  // only the upper half is changed
    const char16_t ideograph = 0x4E00;
    WCharsToRomanBytes(&ideograph, &b, 1);
    EXPECT_EQ(b, 0x2A);
}

TEST_F(CharSetTest, AnsiBytesFollowWindows1252WithThePrivateExceptions) {
    const std::vector<int> codec = ReadCodecTable("cp1252.txt");
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        char16_t c = 0;
        BytesToWChars(&byte, &c, 1);
        int expected = codec[static_cast<size_t>(b)];
        // Bytes the codec leaves undefined become private characters that keep the byte in their
        // low half, for example 0x81 to 0xF181. 0x8E and 0x9E are defined in the codec, yet the
        // program treats them the same way, so they must be named here.
        if (expected < 0 || b == 0x8E || b == 0x9E)
            expected = 0xF100 | b;
        if (b == 0xA0)
            expected = 0x20;
        // 0x1F is the soft hyphen code that the encoders write as 0x2D, so byte 0xAD does not
        // survive a round trip.
        if (b == 0xAD)
            expected = 0x1F;
        EXPECT_EQ(c, expected) << "byte " << b;
    }
}

TEST_F(CharSetTest, WCharsToBytesCases) {
    struct Case {
        char16_t ch;
        uint8_t single;  // single-byte edition
        uint8_t rtl;     // right-to-left edition
        uint8_t dbcs;    // double-byte edition
        const char* label;
    };
    // A character with no byte falls to 0x95 in the first two columns and to 0x2A in the third.
    // The real bullet U+2022 tells a mapping from a fallback: it keeps 0x95 in the double-byte
    // edition and gives 0xA5 in the right-to-left one, where unmapped characters still give 0x95.
    const Case cases[] = {
        {0x2014, 0x97, 0x97, 0x97, "em dash"},      {0x4E00, 0x95, 0x95, 0x2A, "ideograph"},
        {0xF1A3, 0xA3, 0x23, 0xA3, "private A3"},   {0x001F, 0x2D, 0x2D, 0x2D, "soft hyphen"},
        {0x00E9, 0xE9, 0xE9, 0xE9, "e acute"},      {0x00A2, 0xA2, 0x22, 0xA2, "cent"},
        {0x0131, 0x95, 0xF5, 0x2A, "dotless i"},    {0x20AC, 0x80, 0x95, 0x80, "euro"},
        {0x2260, 0x95, 0x2D, 0x2A, "not equal"},    {0x2122, 0x99, 0x2A, 0x99, "trade mark"},
        {0xF004, 0x9D, 0x9D, 0x9D, "fl ligature"},  {0x0085, 0x95, 0x95, 0x2A, "C1 control"},
        {0x2022, 0x95, 0xA5, 0x95, "bullet"},       {0x2028, 0x0D, 0x0D, 0x0D, "line separator"},
    };
    for (const Case& c : cases) {
        // The previous case left the double-byte edition set, so the single-byte column needs a
        // fresh Runtime. The second reset below likewise clears the right-to-left setting before
        // the double-byte column is checked.
        Runtime::Get().Reset();
        EXPECT_EQ(ToAnsi(c.ch), c.single) << c.label;
        SetRightToLeftEdition(true);
        EXPECT_EQ(ToAnsi(c.ch), c.rtl) << c.label << " (right-to-left)";
        Runtime::Get().Reset();
        Edition(1, kCharsetShiftJis);
        EXPECT_EQ(ToAnsi(c.ch), c.dbcs) << c.label << " (double-byte)";
    }
}

TEST_F(CharSetTest, WCharToByteStarsDoubleByteCharacters) {
    Edition(1, kCharsetShiftJis);
    // 0x88EA is a Shift-JIS code held in one char16_t, not a Unicode character. Its two bytes
    // cannot fit the single result, hence the star.
    EXPECT_EQ(WCharToByte(0x88EA), 0x2A);
    EXPECT_EQ(WCharToByte(0xF003), 0x9A);
    EXPECT_EQ(WCharToByte(u'A'), 'A');
}

// The private range starts at 0xF100 by default and at 0xFF00 in a double-byte edition. A private
// character made before the edition changes is no longer recognised afterwards, so 0xF141 passes
// in one mode and fails in the other.
TEST_F(CharSetTest, PrivateCharactersDependOnTheMode) {
    EXPECT_EQ(MakePrivateChar(0x41), 0xF141);
    EXPECT_TRUE(IsPrivateChar(0xF1FF));
    EXPECT_FALSE(IsPrivateChar(0xFF41));
    Edition(4, kCharsetHangul);
    EXPECT_EQ(MakePrivateChar(0x41), 0xFF41);
    EXPECT_TRUE(IsPrivateChar(0xFF41));
    EXPECT_FALSE(IsPrivateChar(0xF141));
}

TEST_F(CharSetTest, MultiByteToWChars) {
    // "A", the two bytes of a Shift-JIS ideograph, a half-width katakana, a
    // backslash (yen in Shift-JIS) and a lone lead byte at the end.
    const std::string text = "A\x88\xEA\xB1\x5C\x88";
    // No edition is set: the charset argument decides. The six bytes give five characters: 0x88
    // and 0xEA join as 0x88EA, 0xB1 is no lead byte and becomes 0x8000 | 0xB1, and the last 0x88
    // has no trail byte, so it gives 0.
    EXPECT_EQ(MultiByteToWChars(text, kCharsetShiftJis), (std::u16string{u'A', 0x88EA, 0x80B1, 0x00A5, 0}));
    // Hangul: bytes 0x80..0xDF alone give 0; the backslash stays.
    const std::string hangul = "\xB0\xA1\x5C\xB0";
    EXPECT_EQ(MultiByteToWChars(hangul, kCharsetHangul), (std::u16string{0xB0A1, 0x5C, 0}));
}

TEST_F(CharSetTest, WCharToMultiByte) {
    struct Case {
        char16_t ch;
        int charset;
        bool two;
        uint8_t b0, b1;
        const char* label;
    };
    const Case cases[] = {
        {0x88EA, kCharsetShiftJis, true, 0x88, 0xEA, "ideograph"},
        {0x80B1, kCharsetShiftJis, false, 0xB1, 0, "half-width katakana"},
        {0x2018, kCharsetShiftJis, true, 0x81, 0x65, "left quote"},
        {0x2026, kCharsetShiftJis, false, 0xFF, 0, "ellipsis"},
        {0x2026, kCharsetBig5, false, 0x2A, 0, "ellipsis in Big5"},
        {0x2026, kCharsetHangul, true, 0xA1, 0xAD, "ellipsis in Hangul"},
        {0x00A5, kCharsetShiftJis, false, 0x5C, 0, "yen"},
        {0x00E9, kCharsetShiftJis, false, 0x2A, 0, "e acute"},
        {0x005C, kCharsetBig5, false, 0x5C, 0, "backslash"},
        {0xFF41, kCharsetGb2312, false, 0x41, 0, "private char"},
    };
    // The edition stays Japanese for every row while the charset argument varies, so the ellipsis
    // rows show the argument choosing the bytes. A double-byte edition also puts the private range
    // at 0xFF00, where the last row's 0xFF41 lies.
    Edition(1, kCharsetShiftJis);
    for (const Case& c : cases) {
        uint8_t out[2] = {0, 0};
        EXPECT_EQ(WCharToMultiByte(c.ch, out, c.charset), c.two) << c.label;
        EXPECT_EQ(out[0], c.b0) << c.label;
        // The return value says whether two bytes were written. For a one-byte result the test
        // makes no demand on out[1].
        if (c.two) {
            EXPECT_EQ(out[1], c.b1) << c.label;
        }
    }
}

// The charset is passed in, so no edition is needed. A character without a special form gives the
// star 0x2A, whereas DashToDbcs returns a character that is not a dash unchanged.
TEST_F(CharSetTest, SpecialAndDashAndVerticalForms) {
    EXPECT_EQ(DbcsCharForSpecial(0x2122, kCharsetShiftJis), 0x002A);
    EXPECT_EQ(DbcsCharForSpecial(0x2126, kCharsetBig5), 0xA35B);
    EXPECT_EQ(DbcsCharForSpecial(0x2126, kCharsetGb2312), 0xA6B8);
    EXPECT_EQ(DbcsCharForSpecial(0x25CA, kCharsetHangul), 0xA1F3);
    EXPECT_EQ(DbcsCharForSpecial(0x2126, kCharsetAnsi), 0x2A);
    EXPECT_EQ(DbcsCharForSpecial(0x4E00, kCharsetShiftJis), 0x2A);
    EXPECT_EQ(DashToDbcs(0x2013, kCharsetShiftJis), 0x815D);
    EXPECT_EQ(DashToDbcs(0x2014, kCharsetHangul), 0xA1AA);
    EXPECT_EQ(DashToDbcs(0x2013, kCharsetGb2312), 0xA1A5);
    EXPECT_EQ(DashToDbcs(0x2014, kCharsetBig5), 0xA158);
    EXPECT_EQ(DashToDbcs(u'-', kCharsetBig5), u'-');
    // The vertical forms tested lie 0x6A00 above the plain codes: 0xEB41 - 0x6A00 = 0x8141 and
    // 0xEDFE - 0x6A00 = 0x83FE. 0xEE00 is past them and comes back as it was.
    EXPECT_EQ(VerticalToDbcs(0xEB41), 0x8141);
    EXPECT_EQ(VerticalToDbcs(0xEDFE), 0x83FE);
    EXPECT_EQ(VerticalToDbcs(0xEE00), 0xEE00);
}

// Both calls work in place and keep the length. Storing moves 0xE040 down by 0x4000 to 0xA040 and
// 0xFF41 to 0xF141, leaves plain 0x0041 alone, and the second call undoes it exactly.
TEST_F(CharSetTest, PrivateAndStoredFormsOfTheOldestDocuments) {
    Edition(1, kCharsetShiftJis);
    std::u16string text = {0xE040, 0xFF41, 0x0041};
    PrivateToStored(text.data(), text.size());
    EXPECT_EQ(text, (std::u16string{0xA040, 0xF141, 0x0041}));
    StoredToPrivate(text.data(), text.size());
    EXPECT_EQ(text, (std::u16string{0xE040, 0xFF41, 0x0041}));
}

// An index of 0 means the Symbol font is not used for the character, whether because another font
// shows it or because Symbol lacks it.
TEST_F(CharSetTest, SymbolFontIndex) {
    EXPECT_EQ(SymbolCharIndex(0x03B1), 0x61);  // alpha: not in the code page
    EXPECT_EQ(SymbolCharIndex(0x2200), 0x22);
    EXPECT_EQ(SymbolCharIndex(0x2014), 0);     // the code page shows it
    EXPECT_EQ(SymbolCharIndex(0x00E9), 0);     // below 256
    EXPECT_EQ(SymbolCharIndex(0x4E00), 0);     // not in the Symbol font
    EXPECT_EQ(SymbolByteToWChar(0x5E), 0x22A5);
    EXPECT_EQ(SymbolByteToWChar(0x40), 0x2245);
}

TEST_F(CharSetTest, CodePagesAgreeWithTheCodecs) {
    // Pairs taken from Python's codecs (cp932, cp949, gb2312, big5).
    struct Case {
        int charset;
        char16_t unicode;
        uint16_t code;
    };
    const Case cases[] = {
        {kCharsetShiftJis, 0x4E00, 0x88EA}, {kCharsetShiftJis, 0x4E2D, 0x9286}, {kCharsetShiftJis, 0x3042, 0x82A0},
        {kCharsetShiftJis, 0x3001, 0x8141}, {kCharsetShiftJis, 0x2252, 0x81E0}, {kCharsetHangul, 0x4E00, 0xECE9},
        {kCharsetHangul, 0xAC00, 0xB0A1},   {kCharsetHangul, 0x3042, 0xAAA2},   {kCharsetGb2312, 0x4E00, 0xD2BB},
        {kCharsetGb2312, 0x4E2D, 0xD6D0},   {kCharsetGb2312, 0x3001, 0xA1A2},   {kCharsetBig5, 0x4E00, 0xA440},
        {kCharsetBig5, 0x4E2D, 0xA4A4},     {kCharsetBig5, 0x3001, 0xA142},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnicodeToCodePage(c.charset, c.unicode), c.code) << c.charset << " U+" << std::hex << int{c.unicode};
        EXPECT_EQ(CodePageToUnicode(c.charset, c.code), c.unicode) << c.charset << " " << std::hex << c.code;
    }
    // A vendor duplicate decodes but is not the encoder's choice.
    EXPECT_EQ(CodePageToUnicode(kCharsetShiftJis, 0x8790), 0x2252);
    EXPECT_EQ(UnicodeToCodePage(kCharsetAnsi, 0x4E00), 0);
    EXPECT_EQ(CodePageToUnicode(kCharsetShiftJis, 0x8140 - 1), 0);
}

// Codes are compared after decoding again, not directly, because of vendor duplicates: 0x8790
// gives U+2252, which encodes as 0x81E0, and that decodes to U+2252 once more.
TEST_F(CharSetTest, EveryMappedCodeRoundTrips) {
    for (int charset : {kCharsetShiftJis, kCharsetHangul, kCharsetGb2312, kCharsetBig5}) {
        int mapped = 0;
        for (int code = 0x8100; code <= 0xFEFF; ++code) {
            const char16_t u = CodePageToUnicode(charset, static_cast<uint16_t>(code));
            if (!u)
                continue;
            ++mapped;
            EXPECT_TRUE(IsDbcsLeadByteEx(charset, static_cast<uint8_t>(code >> 8))) << charset << " " << code;
            const uint16_t back = UnicodeToCodePage(charset, u);
            ASSERT_NE(back, 0) << charset << " " << code;
            EXPECT_EQ(CodePageToUnicode(charset, back), u) << charset << " " << code;
        }
        // Unmapped codes are skipped in the loop, so an empty table would pass every check there.
        // This lower bound makes it fail.
        EXPECT_GT(mapped, 7000) << charset;
    }
}

TEST_F(CharSetTest, LeadBytes) {
    EXPECT_TRUE(IsDbcsLeadByteEx(kCharsetShiftJis, 0x81));
    EXPECT_TRUE(IsDbcsLeadByteEx(kCharsetShiftJis, 0xFC));
    EXPECT_FALSE(IsDbcsLeadByteEx(kCharsetShiftJis, 0xA1));  // half-width katakana
    EXPECT_FALSE(IsDbcsLeadByteEx(kCharsetShiftJis, 0xFD));
    EXPECT_TRUE(IsDbcsLeadByteEx(kCharsetBig5, 0xFE));
    EXPECT_FALSE(IsDbcsLeadByteEx(kCharsetHangul, 0x80));
    EXPECT_FALSE(IsDbcsLeadByteEx(kCharsetAnsi, 0x88));
    // IsLeadByte takes no charset and follows the system charset, so the same byte 0x88 changes
    // its answer once Shift-JIS is set.
    EXPECT_FALSE(IsLeadByte(0x88));
    SetSystemCharset(kCharsetShiftJis);
    EXPECT_TRUE(IsLeadByte(0x88));
}

TEST_F(CharSetTest, UnicodeBoundaryFollowsTheEdition) {
    struct Case {
        int edition;
        int charset;
        std::string bytes;
    };
    const Case cases[] = {
        {0, kCharsetAnsi, "\x95"},
        {1, kCharsetShiftJis, "\x88\xEA"},
        {2, kCharsetBig5, "\xA4\x40"},
        {3, kCharsetGb2312, "\xD2\xBB"},
        {4, kCharsetHangul, "\xEC\xE9"},
    };
    for (const Case& c : cases) {
        Runtime::Get().Reset();
        Edition(c.edition, c.charset);
        EXPECT_EQ(UnicodeToEditionBytes(u"\u4E00"), c.bytes) << "edition " << c.edition;
        // Even edition 0, whose byte form loses the ideograph to 0x95, must bring U+4E00 back from
        // its stored character. The stored form therefore cannot be built from the edition bytes
        // there.
        EXPECT_EQ(StoredCharToUnicode(UnicodeToStoredChar(0x4E00)), 0x4E00) << "edition " << c.edition;
    }
    Runtime::Get().Reset();
    Edition(1, kCharsetShiftJis);
    EXPECT_EQ(UnicodeToStoredChar(0xFF71), 0x80B1);  // half-width katakana
    EXPECT_EQ(StoredCharToUnicode(0x80B1), 0xFF71);
    EXPECT_EQ(UnicodeToStoredChar(0x2014), 0x815C);  // the em dash the code page lacks
    EXPECT_EQ(UnicodeToEditionBytes(u"A\u2014"), "A\x81\x5C");
}

// AppendBackslash returns whether it added one: a path that already ends in a backslash and an
// empty path are both left alone.
TEST_F(CharSetTest, PathHelpers) {
    std::string path = "C:\\";
    EXPECT_FALSE(AppendBackslash(path));
    std::string empty;
    EXPECT_FALSE(AppendBackslash(empty));
    std::string dir = "C:\\dir";
    EXPECT_TRUE(AppendBackslash(dir));
    EXPECT_EQ(dir, "C:\\dir\\");
    // In the Japanese edition 0x95 0x5C is one character whose trail byte is
    // a backslash byte: the path still needs its own backslash.
    Edition(1, kCharsetShiftJis);
    std::string japanese = "C:\\\x95\x5C";
    EXPECT_TRUE(AppendBackslash(japanese));
    EXPECT_EQ(japanese, "C:\\\x95\x5C\\");
    const char* text = "a\\b\x95\x5C";
    // The last 0x5C, at index 4, is the trail byte of 0x95 0x5C, so the search must settle on the
    // real backslash at index 1. A plain byte search from the end would stop too early.
    EXPECT_EQ(StrRChrDbcs(text, '\\'), text + 1);
    EXPECT_TRUE(IsBackslashAt("a\\b", 1));
    EXPECT_FALSE(IsBackslashAt("\x95\x5C", 1));
    EXPECT_FALSE(IsBackslashAt("ab", 1));
    EXPECT_TRUE(IsWhiteSpace(9));
    EXPECT_FALSE(IsWhiteSpace(11));
    // Starting from 5 makes the stub's write of 0 visible.
    intptr_t out = 5;
    EXPECT_EQ(CharInfoStub(1, u'x', 2, &out), u'x');
    EXPECT_EQ(out, 0);
}

TEST_F(CharSetTest, EditionCodeOutsideRangeCountsAsNone) {
    SetEditionCode(7);
    EXPECT_EQ(GetEditionCode(), 0);
    // No charset is set and no tables are prepared, so the double-byte mode seen here comes from
    // the edition code alone. Code 3 is double-byte without being Japanese.
    SetEditionCode(3);
    EXPECT_TRUE(IsDoubleByteMode());
    EXPECT_FALSE(IsJapaneseEdition());
}

}  // namespace
}  // namespace iw
