// Line placement on the fixed-metric face (characters 5 points, spaces 2.5
// at 10 points): the flush zone of a justified paragraph's last line, ragged
// justification, overfull lines compressed, trailing spaces, alignment
// offsets, hanging punctuation, the widths of placed lines, and the CJK
// share helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"

namespace iw::line_placement_test {
namespace {

constexpr const char* kFixedFamily = "Inkwright Fixed Metric";

Fixed F(double v) { return DoubleToFixed(v); }

class LinePlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        AddFixedMetricFamily(kFixedFamily);
    }
    void TearDown() override { Runtime::Get().Reset(); }

    static OPtr<Paragraph> Para(const std::u16string& text, int32_t alignment, double ragged = 0) {
        OPtr<VDict> t(NewTagSet());
        OPtr<KVXFont> f(NewKVXFont(MNameIntern(kFixedFamily), 0, F(10)));
        PutTagObject(t.get(), tag::kFont, f.get());
        PutTagInt(t.get(), tag::kAlignment, alignment);
        if (ragged > 0)
            PutTagFixed(t.get(), tag::kRaggedWidth, F(ragged));
        return OPtr<Paragraph>(NewParagraphFromChars(t.get(), text.data(), static_cast<int32_t>(text.size())));
    }
    struct Placed {
        int32_t count = 0;
        Fixed x = 0;
        Fixed measured = 0;
        Distribution dist;
    };
    static Placed Place(Paragraph* p, int32_t count, Fixed width, Fixed x = 0) {
        ParaFormat format;
        p->GetParaFormatRecord(nullptr, &format);
        Placed out;
        out.x = x;
        out.count = p->PlaceLine(0, count, format, nullptr, width, &out.x, &out.dist, &out.measured);
        return out;
    }
    // The width the placed line occupies up to its last character.
    static Fixed Occupied(Paragraph* p, const Placed& placed) {
        Distribution d = placed.dist;
        d.slack = 0;
        return p->JustifiedWidth(0, placed.count, nullptr, d, false, true);
    }
};

TEST_F(LinePlacementTest, AlignmentAndJustificationOfOneLine) {
    struct Case {
        const char* label;
        std::u16string text;
        int32_t alignment;
        double ragged;
        bool lastLine;  // the line holds the paragraph end
        Fixed width;
        Fixed x;         // after placement, from 0
        bool adjusting;
        Fixed occupied;  // the placed line's width
    };
    const std::u16string a14(14, u'a'), a16(16, u'a');
    const std::vector<Case> cases = {
        {"a justified last line under the flush zone is set left", a14, 3, 0, true, F(100), 0, false, F(70)},
        {"one at 80 % is justified", a16, 3, 0, true, F(100), 0, true, F(100)},
        {"a justified line that is not the last", a14, 3, 0, false, F(100), 0, true, F(100)},
        {"ragged 0.3 stretches a short line to 30 %", u"aaaa", 0, 0.3, false, F(100), 0, true, F(30)},
        {"and leaves a longer one alone", std::u16string(10, u'a'), 0, 0.3, false, F(100), 0, false, F(50)},
        {"an overfull left-aligned line is compressed", std::u16string(22, u'a'), 0, 0, false, F(100), 0, true,
         F(100)},
        {"a left-aligned line that fits is not spread", u"aaaa", 0, 0, false, F(100), 0, false, F(20)},
        {"a centred line with slack 10 moves 5", std::u16string(18, u'a'), 2, 0, false, F(100), F(5), false, F(90)},
        {"a right-aligned line moves by its slack", u"aaaa", 1, 0, false, F(100), F(80), false, F(20)},
        {"trailing spaces do not align", u"aaaa   ", 1, 0, false, F(100), F(80), false, F(20)},
        {"nor receive additions", u"aa aa   ", 3, 0, false, F(100), 0, true, F(100)},
    };
    for (const Case& c : cases) {
        OPtr<Paragraph> p = Para(c.text, c.alignment, c.ragged);
        const int32_t count = static_cast<int32_t>(c.text.size()) + (c.lastLine ? 1 : 0);
        const Placed placed = Place(p.get(), count, c.width);
        EXPECT_EQ(placed.x, c.x) << c.label;
        EXPECT_EQ(placed.dist.adjusting, c.adjusting) << c.label;
        EXPECT_NEAR(Occupied(p.get(), placed), c.occupied, 64) << c.label;
        // The characters that take part leave out the trailing spaces.
        size_t kept = c.text.size();
        while (kept > 0 && c.text[kept - 1] == u' ')
            --kept;
        EXPECT_EQ(placed.count, static_cast<int32_t>(kept)) << c.label;
        EXPECT_EQ(placed.measured, F(5) * static_cast<int32_t>(std::count(c.text.begin(), c.text.begin() + kept, u'a')) +
                                       F(2.5) * static_cast<int32_t>(std::count(c.text.begin(), c.text.begin() + kept, u' ')))
            << c.label;
    }
}

TEST_F(LinePlacementTest, TheSpreadGoesToSpacesBeforeLetters) {
    // "aa aa" justified in 32.5 points: 10 points of slack. The word range
    // (0.5) is five times the letter range (0.1): D = 1 + 3 x 0.2 = 1.6, the
    // space takes 10 / 1.6 and each of the three letter gaps a third of the
    // rest.
    OPtr<Paragraph> p = Para(u"aa aa", 3);
    const Placed placed = Place(p.get(), 5, F(32.5));
    EXPECT_EQ(placed.dist.slack, F(10));
    const Fixed space = FixedDiv(F(10), F(1.6));
    const Fixed letter = (F(10) - space) / 3;
    EXPECT_NEAR(placed.dist.letter, letter, 32);  // 0.1 is 0x1999
    EXPECT_NEAR(placed.dist.wordSpace, space - letter, 32);
    EXPECT_NEAR(Occupied(p.get(), placed), F(32.5), 8);
}

TEST_F(LinePlacementTest, HangingPunctuationOnBothEnds) {
    OPtr<Paragraph> p = Para(u"\"aaaa.", 0);
    OPtr<VDict> hanging(NewHangingPunctuation());
    PutTagFixed(hanging.get(), tag::kHangingAmount, kFixedOne / 2);
    PutTagObject(p->GetParaTags(), tag::kHangingPunctuation, hanging.get());
    const Placed placed = Place(p.get(), 6, F(100), F(20));
    // Each mark hangs half its 5 points.
    EXPECT_EQ(placed.x, F(20) - F(2.5));
    EXPECT_EQ(placed.dist.leftHang, F(2.5));
    EXPECT_EQ(placed.dist.slack, F(100) - (F(30) - F(5)));
    // A line starting at a soft hyphen does not hang it.
    Fixed left = 0, right = 0;
    OPtr<Paragraph> q = Para(u"\u00ADaa.", 0);
    q->LineHangs(hanging.get(), nullptr, 0, 4, &left, &right, nullptr);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, F(2.5));
}

TEST_F(LinePlacementTest, SharesAreClampedAndClassAdditionsFollowThePairClass) {
    struct Share {
        Fixed rest, low, high;
        int32_t parts;
        Fixed share, restAfter;
    };
    const std::vector<Share> shares = {
        {F(10), F(-1), F(1), 4, F(1), F(6)},      // above the range
        {F(-10), F(-1), F(1), 4, F(-1), F(-6)},   // below it
        {F(2), F(-1), F(1), 4, F(0.5), 0},        // inside: all taken
        {F(2), F(-1), F(1), 0, 0, F(2)},          // no parts
    };
    for (const Share& s : shares) {
        Fixed rest = s.rest;
        EXPECT_EQ(ClampShare(&rest, s.low, s.high, s.parts), s.share);
        EXPECT_EQ(rest, s.restAfter);
    }
    Distribution d;
    d.letter = 1;
    d.classAdditions[0] = 10;
    d.classAdditions[1] = 20;
    d.classAdditions[2] = 30;
    d.classAdditions[3] = 40;
    d.cjkRemainder = 5;
    EXPECT_EQ(ClassAddition(d, 4), 1) << "outside the CJK mode the letter addition";
    d.cjkMode = true;
    const std::vector<std::pair<int32_t, Fixed>> classes = {{1, 6}, {2, 25}, {3, 45}, {4, 15}, {5, 35}, {6, 45}, {0, 5}};
    for (const auto& [cls, add] : classes)
        EXPECT_EQ(ClassAddition(d, cls), add) << cls;
}

// The Japanese edition's spread: word spaces first within their range, then
// the pair classes, then the letters within theirs, the rest shared by the
// character gaps.
TEST_F(LinePlacementTest, TheJapaneseSpreadClampsEachStep) {
    Runtime::Get().editionCode = 1;
    OPtr<Paragraph> p = Para(u"aa bb", 3);
    blok::CjkClassCounts counts;
    p->GetText()->CountCjkClasses(0, 5, &counts, true);
    ASSERT_EQ(counts.spaces, 1);
    // Letter pairs (class 1) take the letter addition; no other class here.
    for (int k = 2; k <= 6; ++k)
        ASSERT_EQ(counts.pairs[k], 0) << k;
    ParaFormat format;
    p->GetParaFormatRecord(nullptr, &format);
    struct Case {
        Fixed slack, wordSpace, letter, remainder;
    };
    // Space 2.5: words take -0.5 .. 1.25, letters -0.25 .. 0.25 over 4 gaps.
    const std::vector<Case> cases = {
        {F(10), F(1.25), F(0.25), (F(10) - F(1.25) - 4 * F(0.25)) / 4},
        {F(1), F(1), 0, 0},
        {F(-3), F(-0.5), F(-0.25), (F(-3) + F(0.5) + 4 * F(0.25)) / 4},
    };
    for (const Case& c : cases) {
        Distribution d;
        p->DistributeCjkSlack(0, 5, c.slack, format, &d, nullptr);
        EXPECT_TRUE(d.cjkMode);
        EXPECT_NEAR(d.wordSpace, c.wordSpace, 16) << FixedToDouble(c.slack);
        EXPECT_NEAR(d.letter, c.letter, 16) << FixedToDouble(c.slack);
        EXPECT_NEAR(d.cjkRemainder, c.remainder, 16) << FixedToDouble(c.slack);
        EXPECT_EQ(d.adjusting, c.slack != 0);
    }
}

// The ink box of composed lines on the fixed face at 10 points: its font
// box is 1.0 em up (the larger of 0.8 and 1.0), 0.25 em down (the larger of
// 0.2 and 0.25) and 0.1 em to the left, which the box adds on both sides.
TEST_F(LinePlacementTest, LineBoundsTakeTheFontBoxAndTheShift) {
    struct Case {
        const char* label;
        std::u16string text;
        int32_t alignment;
        double shift;
        int16_t count;
        double left, bottom, right, top;
    };
    const std::vector<Case> cases = {
        {"a left-aligned line", u"aaaa", 0, 0, 4, 9, 97.5, 111, 110},
        {"a baseline shift raises the top", u"aaaa", 0, 3, 4, 9, 100, 111, 113},
        {"a lowered run lowers the bottom", u"aaaa", 0, -3, 4, 9, 94.5, 111, 107.5},
        {"an overfull line is compressed to the width", std::u16string(30, u'a'), 0, 0, 30, 9, 97.5, 111, 110},
        {"no characters: the origin", u"aaaa", 0, 0, 0, 10, 100, 10, 100},
    };
    for (const Case& c : cases) {
        OPtr<Paragraph> p = Para(c.text, c.alignment);
        if (c.shift != 0)
            for (const Paragraph::Run& r : p->Runs())
                PutTagFixed(r.tags.get(), tag::kBaselineShift, F(c.shift));
        LineDesc line;
        line.x = F(10);
        line.y = F(100);
        line.width = F(100);
        line.first = 0;
        line.count = c.count;
        ParagraphRecord record;
        record.paragraph = p.get();
        p->LineBounds(&line, nullptr, record);
        EXPECT_NEAR(line.boxLeft, F(c.left), 8) << c.label;
        EXPECT_NEAR(line.boxBottom, F(c.bottom), 8) << c.label;
        EXPECT_NEAR(line.boxRight, F(c.right), 8) << c.label;
        EXPECT_NEAR(line.boxTop, F(c.top), 8) << c.label;
    }
}

}  // namespace
}  // namespace iw::line_placement_test
