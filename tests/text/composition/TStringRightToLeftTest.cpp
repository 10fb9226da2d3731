// The text editor window's right-to-left conversions of a styled text: the
// number runs of right-to-left text reversed between the stored order and
// reading order, and characters typed into a Unicode control brought back
// to the stored symbol-range form. Expected characters are written out
// from the conversion rules (0xF100 + the Windows-1255 byte), and a seeded
// round trip checks that opening and committing gives a stored text back
// unchanged.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/composition/TString.h"
#include "text/content/RightToLeftCodes.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw::tstring_rtl_test {
namespace {

Fixed F(double v) { return DoubleToFixed(v); }

// The stored form of a code in a right-to-left font.
constexpr char16_t H(char16_t code) { return static_cast<char16_t>(0xF100 + code); }

struct Piece {
    std::u16string chars;
    bool hebrew = true;
};

class TStringRightToLeft : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        SetRightToLeftEdition(true);
    }
    void TearDown() override {
        SetRightToLeftEdition(false);
        Runtime::Get().Reset();
    }

    static OPtr<VDict> FontTags(int32_t charset) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(12)));
        PutTagInt(font.get(), tag::kFontCharset, charset);
        PutTagObject(tags.get(), tag::kFont, font.get());
        return tags;
    }

    // A text of pieces in a Hebrew font (character set 177) or a Latin one.
    static OPtr<TString> Text(const std::vector<Piece>& pieces) {
        std::u16string all;
        for (const Piece& p : pieces)
            all += p.chars;
        OPtr<VDict> latin = FontTags(0);
        OPtr<TString> text(NewTStringFromWide(latin.get(), all.data(), static_cast<int32_t>(all.size())));
        OPtr<VDict> hebrew = FontTags(177);
        int32_t at = 0;
        for (const Piece& p : pieces) {
            if (p.hebrew && !p.chars.empty())
                text->ApplyTags(at, static_cast<int32_t>(p.chars.size()), nullptr, hebrew.get(), false);
            at += static_cast<int32_t>(p.chars.size());
        }
        return text;
    }
};

// Every character and a 13 after each paragraph.
std::u16string CharsOf(const TString* text) { return text->Characters(); }

TEST_F(TStringRightToLeft, NumberRunsOfRightToLeftTextReverse) {
    struct Case {
        const char* name;
        std::vector<Piece> text;
        std::u16string reversed;
    };
    const char16_t alef = H(0xE0), bet = H(0xE1);
    const Case cases[] = {
        {"digits with a decimal point", {{{alef, u' ', H('1'), H('2'), u'.', H('5')}}},
         {alef, u' ', H('5'), H('.'), H('2'), H('1'), 13}},
        {"comma and colon inside the run", {{{H('1'), H(','), H('2'), H(':'), H('3')}}},
         {H('3'), H(':'), H('2'), H(','), H('1'), 13}},
        {"a separator that no digit follows ends the run", {{{H('1'), H('2'), u'.', alef}}},
         {H('2'), H('1'), u'.', alef, 13}},
        {"two separators in a row end the run", {{{H('1'), u'.', H(','), H('2')}}},
         {H('1'), u'.', H(','), H('2'), 13}},
        {"runs at both ends of the paragraph", {{{H('1'), H('2'), u' ', alef, u' ', H('3'), H('4')}}},
         {H('2'), H('1'), u' ', alef, u' ', H('4'), H('3'), 13}},
        {"a single digit goes to the symbol range", {{{alef, u'7'}}}, {alef, H('7'), 13}},
        {"brackets exchange", {{{H('('), H('1'), H(')'), H('{'), H('}')}}},
         {H(')'), H('1'), H('('), H('}'), H('{'), 13}},
        {"a symbol-range space becomes a plain space", {{{alef, H(' '), bet}}}, {alef, u' ', bet, 13}},
        {"Latin text keeps its numbers", {{u"ab 12 (x)", false}, {{u' ', H('3'), H('4')}}},
         u"ab 12 (x) " + std::u16string{H('4'), H('3'), 13}},
        {"a run stops where the right-to-left font ends", {{{H('1'), H('2')}}, {u"34", false}},
         {H('2'), H('1'), u'3', u'4', 13}},
        {"runs do not cross paragraph ends", {{{H('1'), H('2'), 13, H('3'), H('4')}}},
         {H('2'), H('1'), 13, H('4'), H('3'), 13}},
        {"Unicode digits typed in the control", {{{u'1', u'2', u'3'}}}, {H('3'), u'2', H('1'), 13}},
        {"an empty text", {}, {13}},
    };
    for (const Case& c : cases) {
        OPtr<TString> text = Text(c.text);
        text->ReverseNumberRunsExported();
        EXPECT_EQ(CharsOf(text.get()), c.reversed) << c.name;
    }
}

TEST_F(TStringRightToLeft, TypedCharactersGoBackToTheStoredForm) {
    struct Case {
        const char* name;
        std::vector<Piece> text;
        std::u16string stored;
    };
    const Case cases[] = {
        // Hebrew letters (Windows-1255 0xE0, 0xF9, 0xEA), a digit, a comma.
        {"Hebrew letters, digit and comma", {{u"\u05D0\u05E9\u05DA1,"}},
         {H(0xE0), H(0xF9), H(0xEA), H('1'), H(','), 13}},
        {"word breaks stay plain", {{u"\u05D0 .\t\u05D1"}}, {H(0xE0), u' ', u'.', u'\t', H(0xE1), 13}},
        {"no-break space", {{u"\u00A0"}}, {0xF1A0, 13}},
        {"a stored character keeps its form", {{{H(0xE0), 0xF1A0, H('5')}}}, {H(0xE0), 0xF1A0, H('5'), 13}},
        {"a character Windows-1255 lacks stays", {{u"\u00E9\u05D0"}}, {u'\u00E9', H(0xE0), 13}},
        {"Latin runs are left alone", {{u"a1,", false}, {u"\u05D0"}}, {u'a', u'1', u',', H(0xE0), 13}},
    };
    for (const Case& c : cases) {
        OPtr<TString> text = Text(c.text);
        text->MapRightToLeftSymbols();
        EXPECT_EQ(CharsOf(text.get()), c.stored) << c.name;
    }
}

TEST_F(TStringRightToLeft, OutsideTheRightToLeftEditionNothingChanges) {
    OPtr<TString> text = Text({{{H('1'), H('2'), u'\u05D0', H('(')}}});
    const std::u16string before = CharsOf(text.get());
    SetRightToLeftEdition(false);
    text->ReverseNumberRunsExported();
    text->MapRightToLeftSymbols();
    std::u16string shown = before;
    text->ShowRightToLeftChars(shown);
    EXPECT_EQ(CharsOf(text.get()), before);
    EXPECT_EQ(shown, before);
}

// The control shows the letters a right-to-left font's bytes stand for;
// Latin runs and characters outside the symbol range as they are.
TEST_F(TStringRightToLeft, TheControlShowsTheLettersOfTheCodePage) {
    OPtr<TString> text = Text({{{H(0xE0), H('1'), u'\u05D1', 13}}, {{0xF1E0, u'x'}, false}});
    std::u16string chars = CharsOf(text.get());
    text->ShowRightToLeftChars(chars);
    EXPECT_EQ(chars, (std::u16string{u'\u05D0', u'1', u'\u05D1', 13, 0xF1E0, u'x', 13}));
    EXPECT_EQ(RightToLeftUnicodeOf(0xE0, false), u'\u05D0');
    EXPECT_EQ(RightToLeftUnicodeOf(0xC7, true), u'\u0627');  // Windows-1256 alef
    EXPECT_EQ(RightToLeftCodeOf(u'\u0627', true), 0xC7);
    EXPECT_EQ(RightToLeftCodeOf(u'\u05D0', true), -1);
}

// Opening a stored text in the window and committing it unchanged gives the
// stored text back byte for byte, and the window's form reads the numbers
// left to right: seeded texts of Hebrew letters, digits, separators,
// brackets and spaces in the stored form typing gives them, with Latin runs.
TEST_F(TStringRightToLeft, OpenThenCommitGivesTheStoredTextBack) {
    std::mt19937 random(20270102);
    const std::u16string hebrewAlphabet = {H(0xE0), H(0xE5), H(0xF9), H('0'), H('1'), H('7'), H('9'), u'.', H(','),
                                           H(':'), H('('), H(')'), H('{'), H('}'), u' ', 0xF1A0, H('-'), 13};
    const std::u16string latinAlphabet = u"ab1. (";
    int reordered = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<Piece> pieces;
        const int count = static_cast<int>(random() % 5);
        for (int p = 0; p < count; ++p) {
            Piece piece;
            piece.hebrew = random() % 4 != 0;
            const std::u16string& alphabet = piece.hebrew ? hebrewAlphabet : latinAlphabet;
            const int length = static_cast<int>(random() % 12);
            for (int k = 0; k < length; ++k)
                piece.chars.push_back(alphabet[random() % alphabet.size()]);
            pieces.push_back(piece);
        }
        OPtr<TString> stored = Text(pieces);
        const std::u16string before = CharsOf(stored.get());
        OPtr<TString> window(static_cast<TString*>(stored->Clone()));
        window->ReverseNumberRunsExported();
        EXPECT_EQ(CharsOf(stored.get()), before) << "the stored text changed, round " << round;
        if (CharsOf(window.get()) != before)
            ++reordered;
        OPtr<TString> committed(static_cast<TString*>(window->Clone()));
        committed->ReverseNumberRunsExported();
        committed->MapRightToLeftSymbols();
        ASSERT_EQ(CharsOf(committed.get()), before) << "round " << round;
    }
    EXPECT_GT(reordered, 100) << "most texts read differently in the window";
}

}  // namespace
}  // namespace iw::tstring_rtl_test
