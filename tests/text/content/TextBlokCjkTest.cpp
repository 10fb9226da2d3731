// The character store's double-byte queries in the Japanese edition: line
// break positions under the three kinsoku modes, the class counts that CJK
// justification reads, and class runs. Characters are in their stored form
// (Shift-JIS code units), as the class lookup takes them.

#include "text/content/TextBlok.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/ContainerTestSupport.h"

namespace iw::text_blok_cjk_test {
namespace {

// Stored forms of a few characters and their classes.
constexpr char16_t kA = 0x82A0;       // hiragana a, class 33
constexpr char16_t kI = 0x82A2;       // hiragana i, class 33
constexpr char16_t kU = 0x82A4;
constexpr char16_t kE = 0x82A6;
constexpr char16_t kStop = 0x8142;    // ideographic full stop, class 39
constexpr char16_t kOpen = 0x8175;    // opening corner bracket, class 34
constexpr char16_t kClose = 0x8176;   // closing corner bracket, class 35
constexpr char16_t kRepeat = 0x8158;  // iteration mark, class 36, flags 0x100B
constexpr char16_t kLong = 0x815B;    // prolonged sound, class 47, flags 0x200F
constexpr char16_t kHalfVoiced = 0x80DE;  // half-width voiced mark, flags 0x30
constexpr char16_t kDigit1 = 0x8250;  // double-byte digits
constexpr char16_t kDigit2 = 0x8251;
constexpr char16_t kDot = 0x8145;     // middle dot, class 38

class TextBlokCjkTest : public testing::FreshRuntimeTest {
protected:
    void SetUp() override {
        testing::FreshRuntimeTest::SetUp();
        SetEditionCode(1);
        SetSystemCharset(kCharsetShiftJis);
    }
};

std::vector<int32_t> Breaks(const std::u16string& text, int32_t mode, int32_t maxPositions = 16) {
    OPtr<TextBlok> t(NewTextBlok(text));
    std::vector<int32_t> out(static_cast<size_t>(maxPositions), 999);
    const int32_t n = t->FindCjkBreaks(0, t->Length(), out.data(), maxPositions, mode);
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

struct BreakCase {
    std::u16string text;
    int32_t mode;
    std::vector<int32_t> expected;
    const char* label;
};

TEST_F(TextBlokCjkTest, BreakPositionsFollowTheRules) {
    const BreakCase cases[] = {
        {{kA, kI}, 2, {1, 2}, "between two kana"},
        {{kA, kStop}, 2, {2}, "a full stop never starts a line"},
        {{kOpen, kA}, 2, {2}, "an opening bracket never ends one"},
        {{kA, kClose, kI}, 2, {2, 3}, "after the closing bracket"},
        {u"ab", 2, {0, 2}, "single-byte text: 0 first, no break inside a word"},
        {{u'a', kA}, 2, {0, 1, 3 - 1}, "single-byte then kana"},
        {{kA, u'a'}, 2, {-1, 2}, "a break before a single-byte character is negative"},
        {u"a b", 2, {0, 1, -2, 3}, "spaces"},
        {{kDigit1, kDigit2}, 0, {2}, "no break between digits, whatever the mode"},
        {{u'\t', kA}, 2, {1, 2}, "after a tab"},
        {{kA, kRepeat}, 0, {1, 2}, "mode 0 admits the iteration mark's exceptions"},
        {{kA, kRepeat}, 1, {2}, "mode 1 admits only 0x2000"},
        {{kA, kRepeat}, 2, {2}, "mode 2 admits nothing"},
        {{kA, kLong}, 1, {1, 2}, "the prolonged mark under mode 1"},
        {{kA, kLong}, 3, {2}, "other modes admit nothing"},
        {{kA, kHalfVoiced}, 0, {2}, "a half-width voiced mark never starts a line"},
        {{kA, kI, kU, kE}, 2, {1, 2, 3, 4}, "every gap"},
    };
    for (const BreakCase& c : cases)
        EXPECT_EQ(Breaks(c.text, c.mode), c.expected) << c.label;
}

TEST_F(TextBlokCjkTest, BreakPositionsAreLimitedAndClamped) {
    // The count always comes last, within maxPositions.
    EXPECT_EQ(Breaks({kA, kI, kU, kE}, 2, 3), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(Breaks({kA, kI, kU, kE}, 2, 1), (std::vector<int32_t>{4}));
    EXPECT_TRUE(Breaks({kA}, 2).empty());
    EXPECT_TRUE(Breaks({}, 2).empty());
    OPtr<TextBlok> t(NewTextBlok(std::u16string{kA, kI, kU, kE}));
    int32_t out[8] = {};
    // From offset 2 the range holds two characters; counts past the text
    // are clamped.
    ASSERT_EQ(t->FindCjkBreaks(2, 100, out, 8, 2), 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(t->FindCjkBreaks(4, 2, out, 8, 2), 0);
    EXPECT_EQ(t->FindCjkBreaks(-1, 2, out, 8, 2), 0);
    EXPECT_EQ(t->FindCjkBreaks(0, 4, nullptr, 8, 2), 0);
}

TEST_F(TextBlokCjkTest, PairClassesOfTheTable) {
    // Kana pairs are class 6, kana then single-byte 5, single-byte then
    // kana 5, single-byte pairs 1; middle dots 3; line ends 0.
    struct Case {
        char16_t left, right;
        int32_t pair;
    } cases[] = {
        {kA, kI, 6}, {kA, u'a', 5}, {u'a', kA, 5}, {u'a', u'b', 1}, {kDot, kDot, 3}, {u'\r', kA, 0},
        {0xF005, u'a', 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blok::CjkPairClass(blok::CjkRunClass(c.left), blok::CjkRunClass(c.right)), c.pair)
            << std::hex << int{c.left} << " " << int{c.right};
    // The half-width katakana count as single-byte characters.
    EXPECT_EQ(blok::CjkRunClass(0x80B1), 32);
}

TEST_F(TextBlokCjkTest, ClassCountsForJustification) {
    OPtr<TextBlok> t(NewTextBlok(std::u16string{kA, kI, u'a', 0xAD, u'b', u' ', kDot, kDot, kU}));
    blok::CjkClassCounts counts;
    // [0, 3): pairs a-i (6), i-a (5); the pair across the end (a-b, the
    // soft hyphen skipped) is class 1.
    EXPECT_EQ(t->CountCjkClasses(0, 3, &counts, false), 3);
    EXPECT_EQ(counts.pairs[6], 1);
    EXPECT_EQ(counts.pairs[5], 1);
    EXPECT_EQ(counts.pairs[1], 1);
    EXPECT_EQ(counts.doubleByte, 2);
    EXPECT_EQ(t->CountCjkClasses(0, 3, &counts, true), 2);
    EXPECT_EQ(counts.pairs[1], 0);
    // [3, 9): the soft hyphen, the space, two middle dots (class 3 counted
    // twice), the dot before a kana.
    t->CountCjkClasses(3, 6, &counts, true);
    EXPECT_EQ(counts.softHyphens, 1);
    EXPECT_EQ(counts.spaces, 1);
    EXPECT_EQ(counts.pairs[3], 2);
    EXPECT_EQ(counts.doubleByte, 3);

    SetEditionCode(0);
    EXPECT_EQ(t->CountCjkClasses(0, 9, &counts, false), 0);
    EXPECT_EQ(counts.pairs[6], 0);
    EXPECT_EQ(counts.doubleByte, 0);
}

TEST_F(TextBlokCjkTest, RunsStopWhereThePairClassChanges) {
    OPtr<TextBlok> t(NewTextBlok(std::u16string{kA, kI, kU, u'a', u'b', u'c'}));
    char16_t buffer[8] = {};
    int32_t cls = -1;
    Fixed kern = 1;
    // Kana pairs (6) up to u; u-a is 5.
    EXPECT_EQ(t->GetCharRun(0, buffer, 6, &kern, &cls), 3);
    EXPECT_EQ(cls, 6);
    EXPECT_EQ(kern, 0);
    EXPECT_EQ(t->GetCharRun(2, buffer, 6, &kern, &cls), 2);
    EXPECT_EQ(cls, 5);
    EXPECT_EQ(t->GetCharRun(3, buffer, 6, &kern, &cls), 3);
    EXPECT_EQ(cls, 1);
    EXPECT_EQ(t->GetCharRun(5, buffer, 6, &kern, &cls), 1);
    EXPECT_EQ(cls, 0);
    // Kerning inside a class run cuts it and keeps both.
    t->SetAutoKern(0, 0x1000);
    EXPECT_EQ(t->GetCharRun(0, buffer, 6, &kern, &cls), 1);
    EXPECT_EQ(cls, 6);
    EXPECT_NE(kern, 0);
    // Kerning past the class run's end is not reported with it.
    OPtr<TextBlok> u(NewTextBlok(std::u16string{kA, kI, u'a', u'b', u'c'}));
    u->SetAutoKern(3, 0x1000);
    EXPECT_EQ(u->GetCharRun(0, buffer, 5, &kern, &cls), 2);
    EXPECT_EQ(kern, 0);
    // Without the class asked the run is the kerning's.
    EXPECT_EQ(u->GetCharRun(0, buffer, 5, &kern, nullptr), 4);
    EXPECT_NE(kern, 0);
    // Soft hyphens neither start nor change a class.
    OPtr<TextBlok> s(NewTextBlok(std::u16string{kA, 0xAD, kI, kU}));
    EXPECT_EQ(s->GetCharRun(0, buffer, 4, &kern, &cls), 4);
    EXPECT_EQ(cls, 6);
    // The other double-byte editions answer 7 and cut nothing.
    SetEditionCode(3);
    SetSystemCharset(kCharsetGb2312);
    EXPECT_EQ(t->GetCharRun(1, buffer, 6, nullptr, &cls), 5);
    EXPECT_EQ(cls, 7);
}

TEST_F(TextBlokCjkTest, SeededTextsKeepTheKinsokuRules) {
    // Properties every answer must have, over seeded texts mixing kana,
    // brackets, marks, digits, ASCII and spaces: positions increase, the
    // count comes last, and under mode 2 no line starts with a closing
    // mark or ends with an opening bracket, and no digits are parted.
    const char16_t alphabet[] = {kA, kI, kStop, kOpen, kClose, kRepeat, kLong, kDigit1, kDigit2,
                                 kDot, u'a', u'b', u' ', u'1', u',', u'('};
    std::mt19937 rng(120);
    for (int round = 0; round < 300; ++round) {
        std::u16string text;
        const int length = 2 + static_cast<int>(rng() % 40);
        for (int k = 0; k < length; ++k)
            text += alphabet[rng() % std::size(alphabet)];
        const int32_t maxPositions = 2 + static_cast<int32_t>(rng() % 50);
        const std::vector<int32_t> positions = Breaks(text, 2, maxPositions);
        ASSERT_FALSE(positions.empty());
        ASSERT_LE(static_cast<int32_t>(positions.size()), maxPositions);
        EXPECT_EQ(positions.back(), length);
        int32_t previous = -1;
        for (size_t k = 0; k + 1 < positions.size(); ++k) {
            const int32_t at = positions[k] < 0 ? -positions[k] : positions[k];
            EXPECT_GT(at, previous);
            previous = at;
            if (at == 0)
                continue;
            const char16_t before = text[static_cast<size_t>(at - 1)];
            const char16_t after = text[static_cast<size_t>(at)];
            EXPECT_NE(before, kOpen) << round;
            for (char16_t noStart : {kStop, kClose, kRepeat, kLong, kDot})
                EXPECT_NE(after, noStart) << round;
            EXPECT_FALSE((before == kDigit1 || before == kDigit2) && (after == kDigit1 || after == kDigit2));
            // A negative position is a break before a single-byte character.
            EXPECT_EQ(positions[k] < 0, after < 0x80 && after != u' ') << round;
        }
    }
}

}  // namespace
}  // namespace iw::text_blok_cjk_test
