// The edition rules of fitting and placement on the fixed-metric face
// (every character 0.5 em, a space 0.25 em, so widths are exact): the
// Japanese line-start rule (a full-width opening bracket set half width at
// a line's start), horizontal groups measured as one cell of a vertical
// line and the box of a vertical line holding them, and the right-to-left
// redistribution of a placed line's additions (Arabic tracking to the word
// spaces or the line's position, Hebrew points without letter additions);
// 300 seeded vertical paragraphs against a naive model of their cells.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"

namespace iw::line_edition_rules_test {
namespace {

constexpr const char* kFixedFamily = "Inkwright Fixed Metric";
constexpr char16_t kOpenBracket = 0x8175;   // a full-width opening bracket (Shift-JIS, odd)
constexpr char16_t kCloseBracket = 0x8176;  // its closing partner (even)
constexpr char16_t kKanaA = 0x82A0, kKanaI = 0x82A2;

Fixed F(double v) { return DoubleToFixed(v); }

class LineEditionRules : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        AddFixedMetricFamily(kFixedFamily);
        container_ = OPtr<VDict>(NewTagSet());
        PutTagFixed(container_.get(), tag::kTextScale, kFixedOne);
    }
    void TearDown() override {
        container_.reset();
        Runtime::Get().Reset();
    }

    // A font of the fixed-metric face at size; charset makes it a font of
    // that character set (double-byte, Hebrew, Arabic).
    static OPtr<KVXFont> Font(double size, int32_t charset = 0) {
        OPtr<KVXFont> f(NewKVXFont(MNameIntern(kFixedFamily), 0, F(size)));
        if (charset != 0)
            PutTagInt(f.get(), tag::kFontCharset, charset);
        return f;
    }
    static OPtr<VDict> Tags(double size, int32_t charset = 0) {
        OPtr<VDict> t(NewTagSet());
        OPtr<KVXFont> f = Font(size, charset);
        PutTagObject(t.get(), tag::kFont, f.get());
        return t;
    }
    static OPtr<Paragraph> Para(const std::u16string& text, VDict* tags) {
        return OPtr<Paragraph>(NewParagraphFromChars(tags, text.data(), static_cast<int32_t>(text.size())));
    }
    static ParagraphRecord Record(Paragraph* p) { return ParagraphRecordOf(p, 0); }
    // The Japanese edition with a Shift-JIS system font.
    static void Japanese() {
        SetEditionCode(1);
        SetSystemCharset(kCharsetShiftJis);
    }
    // Paragraph tags of the line-start rule: 5923 (CJK justification) and
    // 5987 = 1.
    static OPtr<VDict> JapaneseTags(double size, int32_t lineStart = 1) {
        OPtr<VDict> t = Tags(size, kCharsetShiftJis);
        PutTagInt(t.get(), tag::kJapaneseJustify, 1);
        PutTagInt(t.get(), tag::kJapaneseLineStart, lineStart);
        return t;
    }
    static void SetCharTag(Paragraph* p, int32_t offset, int32_t count, TagId id, Fixed value, bool fixed) {
        OPtr<VDict> t(NewTagSet());
        if (fixed)
            PutTagFixed(t.get(), id, value);
        else
            PutTagInt(t.get(), id, value);
        p->ApplyCharTags(t.get(), offset, count, false);
    }

    OPtr<VDict> container_;
};

// ---- The Japanese line-start rule

TEST_F(LineEditionRules, AnOpeningBracketAtALineStartIsSetHalfWidth) {
    struct Case {
        const char* label;
        int edition;
        int32_t lineStartTag;  // the paragraph's 5987
        std::u16string text;
        int32_t offset;
        double hscale;
        bool vertical;
        bool pathText;  // the container's 21298
        Fixed amount;
    };
    const std::u16string bracketFirst = {kOpenBracket, kKanaA, kKanaI, kCloseBracket};
    const std::u16string bracketSecond = {kKanaA, kOpenBracket, kKanaI};
    const std::vector<Case> cases = {
        {"an opening bracket: half the size", 1, 1, bracketFirst, 0, 1.0, false, false, F(5)},
        {"a kana: nothing", 1, 1, bracketFirst, 1, 1.0, false, false, 0},
        {"a closing bracket: nothing", 1, 1, bracketFirst, 3, 1.0, false, false, 0},
        {"the paragraph does not ask for it", 1, 0, bracketFirst, 0, 1.0, false, false, 0},
        {"outside the Japanese edition", 0, 1, bracketFirst, 0, 1.0, false, false, 0},
        {"by the horizontal scale", 1, 1, bracketFirst, 0, 0.5, false, false, F(2.5)},
        {"not in vertical text", 1, 1, bracketFirst, 0, 0.5, true, false, F(5)},
        {"inside a paragraph", 1, 1, bracketSecond, 1, 1.0, false, false, F(5)},
        {"but not while text on a path composes", 1, 1, bracketSecond, 1, 1.0, false, true, 0},
        {"a paragraph's first character even then", 1, 1, bracketFirst, 0, 1.0, false, true, F(5)},
    };
    for (const Case& c : cases) {
        SetEditionCode(c.edition);
        SetSystemCharset(c.edition ? kCharsetShiftJis : 0);
        OPtr<VDict> tags = JapaneseTags(10, c.lineStartTag);
        PutTagFixed(tags.get(), tag::kHorizontalScale, F(c.hscale));
        OPtr<Paragraph> p = Para(c.text, tags.get());
        OPtr<VDict> container(NewTagSet());
        if (c.vertical)
            PutTagInt(container.get(), tag::kVertical, 1);
        if (c.pathText)
            PutTagInt(container.get(), tag::kPathTextComposing, 1);
        EXPECT_EQ(p->LineStartAmount(container.get(), c.offset, nullptr), c.amount) << c.label;
    }
}

TEST_F(LineEditionRules, TheLineStartRuleShortensTheFirstSegmentAndIsCachedApart) {
    Japanese();
    OPtr<VDict> tags = JapaneseTags(10);
    // One segment of four full-width characters (40 points: each measured
    // as its two bytes, as painting shows it) and the paragraph end.
    OPtr<Paragraph> p = Para({kOpenBracket, kKanaA, kKanaI, kCloseBracket}, tags.get());
    FitContext context;
    context.scale = kFixedOne;
    const auto measure = [&](bool atLineStart) {
        Fixed w = 0, t = 0, a = 0, d = 0, nw = 0;
        char16_t b = 0;
        int32_t nc = 0;
        const int32_t n =
            p->MeasureSegment(0, atLineStart, container_.get(), &w, &t, &b, &a, &d, 0, &nc, &nw, false, context);
        EXPECT_EQ(n, 5);
        return w;
    };
    // Measured inside a line first: the cached measurement must not answer
    // for the same segment at a line's start.
    EXPECT_EQ(measure(false), F(40));
    EXPECT_EQ(measure(true), F(35));
    EXPECT_EQ(measure(false), F(40));
    EXPECT_EQ(measure(true), F(35));
    // Placement moves the line left by the same amount (no hang table).
    ParaFormat format;
    p->GetParaFormatRecord(container_.get(), &format);
    Fixed x = F(10), measured = 0;
    Distribution dist;
    p->PlaceLine(0, 5, format, container_.get(), F(100), &x, &dist, &measured);
    EXPECT_EQ(x, F(5));
    EXPECT_EQ(dist.leftHang, F(5));
    // With a hang table the rule takes the first character's hang.
    OPtr<VDict> hanging(NewHangingPunctuation());
    PutTagFixed(hanging.get(), tag::kHangingAmount, kFixedOne / 5);
    Fixed left = 0, right = 0;
    p->LineHangs(hanging.get(), container_.get(), 0, 4, &left, &right, &format);
    EXPECT_EQ(left, F(5));
    // Without 5923 the paragraph's first character measures whole.
    PutTagInt(p->GetParaTags(), tag::kJapaneseJustify, 0);
    p->ClearCache();
    EXPECT_EQ(measure(true), F(40));
}

// ---- Horizontal groups inside vertical text

TEST_F(LineEditionRules, AHorizontalGroupIsOneCellOfAVerticalLine) {
    Japanese();
    OPtr<VDict> tags = Tags(10);
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    // "ab" then a group "123" then "cd".
    OPtr<Paragraph> p = Para(u"ab123cd", tags.get());
    SetCharTag(p.get(), 2, 3, tag::kCjkGroupMode, 2, false);
    struct Case {
        const char* label;
        int32_t offset;
        int32_t count;
        int32_t length;
        Fixed along;
        Fixed across;
    };
    const std::vector<Case> cases = {
        {"the whole group", 2, -1, 3, F(10), F(15)},
        {"from inside it", 3, -1, 3, F(10), F(15)},
        {"two characters of it", 2, 2, 2, F(10), F(10)},
        {"outside a group", 0, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        GroupMeasure record;
        Fixed along = -1, kern = -1, depth = 0;
        EXPECT_EQ(p->MeasureGroup(c.offset, c.count, vertical.get(), &along, &kern, &depth, nullptr, &record),
                  c.length)
            << c.label;
        EXPECT_EQ(along, c.along) << c.label;
        EXPECT_EQ(record.across, c.across) << c.label;
        EXPECT_EQ(depth, c.length ? F(2) : 0) << c.label;
        EXPECT_EQ(kern, 0) << c.label;
    }
    // Along the vertical line the group takes one cell: 4 x 5 + 10.
    GroupMeasure record;
    EXPECT_EQ(p->MeasureChars(0, 7, vertical.get(), nullptr, nullptr, nullptr, nullptr, &record), F(30));
    EXPECT_EQ(record.largestAcross, F(15));
    EXPECT_EQ(p->MeasureChars(0, 7, container_.get(), nullptr, nullptr, nullptr, nullptr), F(35));
    // The vertical scale sets the group's extent along the line.
    SetCharTag(p.get(), 2, 3, tag::kCjkVerticalScale, F(0.5), true);
    EXPECT_EQ(p->MeasureChars(0, 7, vertical.get(), nullptr, nullptr, nullptr, nullptr), F(25));
    // Outside the double-byte editions a vertical container has no groups.
    SetEditionCode(0);
    EXPECT_EQ(p->MeasureChars(0, 7, vertical.get(), nullptr, nullptr, nullptr, nullptr), F(35));
    EXPECT_EQ(p->MeasureGroup(2, -1, vertical.get(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(LineEditionRules, AGroupEndsAtALineSeparatorAndMayStartWithAHalfBracket) {
    Japanese();
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    {
        // "1", separator, "22": the part around offset 2 is "22".
        OPtr<VDict> tags = Tags(10);
        OPtr<Paragraph> p = Para(u"a1\u202822b", tags.get());
        SetCharTag(p.get(), 1, 4, tag::kCjkGroupMode, 2, false);
        GroupMeasure record;
        EXPECT_EQ(p->MeasureGroup(1, -1, vertical.get(), nullptr, nullptr, nullptr, nullptr, &record), 2);
        EXPECT_EQ(record.across, F(5));
        EXPECT_EQ(p->MeasureGroup(3, -1, vertical.get(), nullptr, nullptr, nullptr, nullptr, &record), 2);
        EXPECT_EQ(record.across, F(10));
        EXPECT_EQ(record.largestAcross, F(10));
    }
    {
        // A group opening with a full-width bracket under the line-start
        // rule sets it half width; tracking after the last character is
        // the group's final addition, not part of its extent.
        OPtr<VDict> tags = JapaneseTags(10);
        OPtr<Paragraph> p = Para({u'a', kOpenBracket, u'1', u'2', u'b'}, tags.get());
        SetCharTag(p.get(), 1, 3, tag::kCjkGroupMode, 2, false);
        SetCharTag(p.get(), 1, 3, tag::kRangeKern, F(0.1), true);
        GroupMeasure record;
        Fixed along = 0, kern = 0, depth = 0;
        EXPECT_EQ(p->MeasureGroup(1, -1, vertical.get(), &along, &kern, &depth, nullptr, &record), 3);
        const Fixed track = FixedMul(F(0.1), F(10));
        EXPECT_EQ(record.bracketAdjustment, F(5));
        EXPECT_EQ(record.finalAddition, track);
        // The full-width bracket is one em (10), "1" and "2" half an em.
        EXPECT_EQ(record.across, F(20) + 3 * track - F(5) - track);
        // The vertical line counts the group's cell and its final addition.
        EXPECT_EQ(p->MeasureChars(0, 5, vertical.get(), nullptr, nullptr, nullptr, nullptr), F(5 + 10 + 5) + track);
    }
}

TEST_F(LineEditionRules, AVerticalLineIsNotCutInsideAGroup) {
    Japanese();
    OPtr<VDict> tags = Tags(10);
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    OPtr<Paragraph> p = Para(u"ab12345cd", tags.get());
    SetCharTag(p.get(), 2, 5, tag::kCjkGroupMode, 2, false);
    // 12 points fit "ab" and then only the whole group's cell.
    EXPECT_EQ(p->FitCharsInWidth(0, 9, vertical.get(), F(12), nullptr), 2);
    EXPECT_EQ(p->FitCharsInWidth(0, 9, vertical.get(), F(20), nullptr), 7);
    // A horizontal line cuts where the characters still fit.
    EXPECT_EQ(p->FitCharsInWidth(0, 9, container_.get(), F(20), nullptr), 4);
    // Fitting takes the group with its neighbours as one word.
    char16_t b = 0;
    Fixed a = 0, d = 0;
    EXPECT_EQ(p->FitLine(0, F(40), vertical.get(), &b, &a, &d, true, false, Record(p.get())), 10);
}

TEST_F(LineEditionRules, AGroupIsOneWordOfAVerticalLine) {
    Japanese();
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    FitContext context;
    struct Case {
        const char* label;
        std::u16string text;
        bool vertical;
        int32_t count;
        char16_t breakChar;
    };
    // The group is "1", a space or tab, "2" at offsets 2 to 4.
    const std::vector<Case> cases = {
        {"a space inside a group joins", u"ab1 2cd", true, 8, 13},
        {"a tab inside a group goes on as a space", u"ab1\t2cd", true, 8, 13},
        {"horizontal text breaks at the space", u"ab1 2cd", false, 4, 32},
        {"and at the tab", u"ab1\t2cd", false, 4, 9},
    };
    for (const Case& c : cases) {
        OPtr<VDict> tags = Tags(10);
        OPtr<Paragraph> p = Para(c.text, tags.get());
        SetCharTag(p.get(), 2, 3, tag::kCjkGroupMode, 2, false);
        Fixed w = 0, t = 0, a = 0, d = 0, nw = 0;
        char16_t b = 0;
        int32_t nc = 0;
        EXPECT_EQ(p->MeasureSegment(0, true, c.vertical ? vertical.get() : container_.get(), &w, &t, &b, &a, &d, 0,
                                    &nc, &nw, false, context),
                  c.count)
            << c.label;
        EXPECT_EQ(b, c.breakChar) << c.label;
    }
}

TEST_F(LineEditionRules, AnInlineGraphicStandsUprightInVerticalText) {
    Japanese();
    OPtr<VMpObj> graphic(NewVMpObj());
    PutTagFixed(graphic.get(), tag::kGraphicSize, F(2));
    PutTagFixed(graphic.get(), tag::kGraphicAscent, F(8));
    PutTagFixed(graphic.get(), tag::kGraphicVerticalRunaround, F(2));
    PutTagFixed(graphic.get(), tag::kGraphicLeftRunaround, F(3));
    PutTagFixed(graphic.get(), tag::kGraphicRightRunaround, F(1));
    OPtr<VDict> tags = Tags(10);
    OPtr<Paragraph> p = Para(u"ax", tags.get());
    OPtr<VDict> withGraphic(NewTagSet());
    PutTagObject(withGraphic.get(), tag::kInlineGraphic, graphic.get());
    p->ApplyCharTags(withGraphic.get(), 1, 1, false);
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    PutTagFixed(vertical.get(), tag::kTextScale, kFixedOne);
    // Upright: (2 - 10/20) x 10 = 15 points up, no depth of its own; along
    // the line its 5092 and 4876 beside it.
    Fixed a = 0, d = 0;
    GroupMeasure record;
    EXPECT_EQ(p->MeasureChars(0, 2, vertical.get(), &a, &d, nullptr, nullptr, &record), F(5 + 5 + 8 + 2));
    EXPECT_EQ(a, F(15));
    EXPECT_EQ(d, F(2));
    EXPECT_EQ(record.graphicHeight, F(15));
    EXPECT_EQ(p->MeasureChars(0, 2, container_.get(), nullptr, nullptr, nullptr, nullptr), F(5 + 5 + 3 + 1));
    // The line's box reaches the graphic's height.
    LineDesc line;
    line.count = 2;
    line.width = F(100);
    p->LineBounds(&line, vertical.get(), Record(p.get()));
    EXPECT_EQ(line.boxTop, F(15));
    LineDesc flat;
    flat.count = 2;
    flat.width = F(100);
    p->LineBounds(&flat, container_.get(), Record(p.get()));
    EXPECT_EQ(flat.boxTop, F(10));
}

TEST_F(LineEditionRules, AVerticalLineIsCentredOnItsWidestGroup) {
    Japanese();
    OPtr<VDict> tags = Tags(10);
    OPtr<Paragraph> p = Para(u"ab1234cd", tags.get());
    SetCharTag(p.get(), 2, 4, tag::kCjkGroupMode, 2, false);
    LineDesc line;
    line.first = 0;
    line.count = 8;
    line.width = F(100);
    // The fixed-metric face's box: 1.0 em up, 0.25 em down.
    p->LineBounds(&line, container_.get(), Record(p.get()));
    EXPECT_EQ(line.boxTop, F(10));
    EXPECT_EQ(line.boxBottom, -F(2.5));
    // Vertical: the group is 20 points across, more than 12.5, so the box
    // is 20 across with the baseline moved by the old bottom.
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    PutTagFixed(vertical.get(), tag::kTextScale, kFixedOne);
    LineDesc upright;
    upright.first = 0;
    upright.count = 8;
    upright.width = F(100);
    p->LineBounds(&upright, vertical.get(), Record(p.get()));
    EXPECT_EQ(upright.boxBottom, F(2.5) - F(10));
    EXPECT_EQ(upright.boxTop, F(2.5) + F(10));
}

// Seeded paragraphs of letters with group runs (some holding line
// separators) against a naive model of a vertical line: every character
// outside a group one cell of half the size, every non-empty part of a
// group between separators one cell of the whole size, each by the
// vertical scale; and a vertical line never cut inside a group's part.
TEST_F(LineEditionRules, SeededVerticalLinesMatchANaiveCellModel) {
    Japanese();
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    std::mt19937 random(1995);
    for (int round = 0; round < 300; ++round) {
        const int length = 5 + static_cast<int>(random() % 40);
        std::u16string text;
        std::vector<bool> grouped(static_cast<size_t>(length), false);
        for (int i = 0; i < length; ++i)
            text.push_back(static_cast<char16_t>(u'a' + random() % 26));
        // Up to three group runs, separated by at least one plain letter.
        for (int g = 0, at = static_cast<int>(random() % 4); g < 3 && at < length - 1; ++g) {
            const int n = 1 + static_cast<int>(random() % 6);
            const int end = std::min(length, at + n);
            for (int i = at; i < end; ++i) {
                grouped[static_cast<size_t>(i)] = true;
                if (random() % 4 == 0)
                    text[static_cast<size_t>(i)] = 0x2028;
            }
            at = end + 1 + static_cast<int>(random() % 5);
        }
        const double scale = (1 + random() % 3) * 0.5;
        OPtr<VDict> tags = Tags(10);
        PutTagFixed(tags.get(), tag::kCjkVerticalScale, F(scale));
        OPtr<Paragraph> p = Para(text, tags.get());
        for (int i = 0; i < length;) {
            if (!grouped[static_cast<size_t>(i)]) {
                ++i;
                continue;
            }
            int end = i;
            while (end < length && grouped[static_cast<size_t>(end)])
                ++end;
            SetCharTag(p.get(), i, end - i, tag::kCjkGroupMode, 2, false);
            i = end;
        }
        // The naive model.
        int64_t expected = 0;
        std::vector<int> partEnd(static_cast<size_t>(length), -1);  // a grouped character's part end
        for (int i = 0; i < length;) {
            if (!grouped[static_cast<size_t>(i)]) {
                expected += FixedMul(F(5), F(scale));
                ++i;
                continue;
            }
            int end = i;
            while (end < length && grouped[static_cast<size_t>(end)] && text[static_cast<size_t>(end)] != 0x2028)
                ++end;
            if (end > i)
                expected += FixedMul(F(10), F(scale));
            for (int k = i; k < end; ++k)
                partEnd[static_cast<size_t>(k)] = end;
            i = end < length && grouped[static_cast<size_t>(end)] ? end + 1 : end;
        }
        std::ostringstream label;
        label << "round " << round;
        ASSERT_EQ(p->MeasureChars(0, length, vertical.get(), nullptr, nullptr, nullptr, nullptr), expected)
            << label.str();
        const Fixed width = F(2 + random() % 60);
        const int32_t fitted = p->FitCharsInWidth(0, length, vertical.get(), width, nullptr);
        ASSERT_GE(fitted, 0) << label.str();
        if (fitted > 0) {
            const int last = fitted - 1;
            const int end = partEnd[static_cast<size_t>(last)];
            EXPECT_TRUE(end < 0 || fitted == end) << label.str() << " fitted " << fitted;
        }
    }
}

// ---- Right-to-left placement

class RightToLeftPlacement : public LineEditionRules {
protected:
    void SetUp() override {
        LineEditionRules::SetUp();
        SetRightToLeftEdition(true);
        SetMiddleEastScripts(true, true);
    }
    struct Placed {
        int32_t count = 0;
        Fixed x = 0;
        Distribution dist;
    };
    static Placed Place(Paragraph* p, int32_t count, Fixed width, bool rightToLeft) {
        ParaFormat format;
        p->GetParaFormatRecord(nullptr, &format);
        LineDesc line;
        line.first = 0;
        line.count = static_cast<int16_t>(count);
        Placed out;
        Fixed measured = 0;
        out.count = p->PlaceLine(0, count, format, nullptr, width, &out.x, &out.dist, &measured,
                                 rightToLeft ? &line : nullptr);
        return out;
    }
};

TEST_F(RightToLeftPlacement, ArabicLettersGiveTheirAdditionsToTheWordSpaces) {
    OPtr<VDict> tags = Tags(10, kCharsetArabic);
    PutTagInt(tags.get(), tag::kAlignment, 3);
    OPtr<Paragraph> p = Para(u"aaa aaa", tags.get());
    const Placed plain = Place(p.get(), 7, F(50), false);
    ASSERT_NE(plain.dist.letter, 0);
    const Placed rtl = Place(p.get(), 7, F(50), true);
    // Justified with two words: the six letter gaps' additions go to the
    // one space, the letters keep none.
    EXPECT_EQ(rtl.dist.letter, 0);
    EXPECT_EQ(rtl.dist.wordSpace, plain.dist.wordSpace + 6 * plain.dist.letter);
    EXPECT_FALSE(rtl.dist.adjusting);
    EXPECT_EQ(rtl.x, plain.x);
    EXPECT_EQ(rtl.dist.slack, plain.dist.slack);
    // Stretched without justification (ragged width): nothing is added.
    PutTagInt(p->GetParaTags(), tag::kAlignment, 0);
    PutTagFixed(p->GetParaTags(), tag::kRaggedWidth, F(0.9));
    EXPECT_NE(Place(p.get(), 7, F(50), false).dist.letter, 0);
    const Placed ragged = Place(p.get(), 7, F(50), true);
    EXPECT_EQ(ragged.dist.letter, 0);
    EXPECT_EQ(ragged.dist.wordSpace, 0);
    EXPECT_FALSE(ragged.dist.adjusting);
    // Outside the right-to-left edition the description changes nothing.
    SetRightToLeftEdition(false);
    const Placed western = Place(p.get(), 7, F(50), true);
    EXPECT_NE(western.dist.letter, 0);
}

TEST_F(RightToLeftPlacement, ArabicTrackingOfOneWordMovesTheLine) {
    // Four letters with tracking 0.1 em (1 point each): measured 23 points.
    // The tracking of the three inner gaps, 1 point each, moves the line
    // instead of spreading over letters.
    struct Case {
        int32_t alignment;
        Fixed x;
    };
    const std::vector<Case> cases = {{1, F(77) + F(3)}, {2, F(38.5) + F(1.5)}, {0, 0}};
    for (const Case& c : cases) {
        OPtr<VDict> tags = Tags(10, kCharsetArabic);
        PutTagInt(tags.get(), tag::kAlignment, c.alignment);
        PutTagFixed(tags.get(), tag::kRangeKern, F(0.1));
        OPtr<Paragraph> p = Para(u"aaaa", tags.get());
        const Placed rtl = Place(p.get(), 4, F(100), true);
        EXPECT_EQ(rtl.x, c.x) << c.alignment;
        EXPECT_EQ(rtl.dist.wordSpace, 0) << c.alignment;
        EXPECT_EQ(rtl.dist.letter, 0) << c.alignment;
    }
}

TEST_F(RightToLeftPlacement, HebrewPointsAreMeasuredWithoutTracking) {
    // Tracking 0.1 em: one point after every character but the point.
    const std::u16string text = {u'a', MakePrivateChar(0xC0), u'a'};
    const Fixed track = FixedMul(F(0.1), F(10));
    struct Case {
        const char* label;
        bool rightToLeftEdition;
        int32_t charset;
        Fixed width;
    };
    const std::vector<Case> cases = {
        {"a Hebrew font", true, kCharsetHebrew, F(15) + 2 * track},
        {"an Arabic font counts every character", true, kCharsetArabic, F(15) + 3 * track},
        {"a Western font", true, 0, F(15) + 3 * track},
        {"outside the right-to-left edition", false, kCharsetHebrew, F(15) + 3 * track},
    };
    for (const Case& c : cases) {
        SetRightToLeftEdition(c.rightToLeftEdition);
        OPtr<VDict> tags = Tags(10, c.charset);
        PutTagFixed(tags.get(), tag::kRangeKern, F(0.1));
        OPtr<Paragraph> p = Para(text, tags.get());
        EXPECT_EQ(p->MeasureChars(0, 3, nullptr, nullptr, nullptr, nullptr, nullptr), c.width) << c.label;
    }
}

TEST_F(RightToLeftPlacement, HebrewPointsTakeNoLetterAddition) {
    OPtr<VDict> tags = Tags(10, kCharsetHebrew);
    PutTagInt(tags.get(), tag::kAlignment, 3);
    // Two letters, a point (the code page's 0xC0) and two letters.
    const std::u16string text = {u'a', u'a', MakePrivateChar(0xC0), u'a', u'a'};
    OPtr<Paragraph> p = Para(text, tags.get());
    const Placed plain = Place(p.get(), 5, F(40), false);
    ASSERT_NE(plain.dist.letter, 0);
    const Placed rtl = Place(p.get(), 5, F(40), true);
    // Four gaps' additions over the three gaps that are not the point's.
    EXPECT_EQ(rtl.dist.letter, 4 * plain.dist.letter / 3);
    EXPECT_EQ(rtl.dist.wordSpace, plain.dist.wordSpace);
    // A line of only spaces in the description spreads nothing.
    OPtr<Paragraph> blank = Para(u"   ", tags.get());
    EXPECT_EQ(Place(blank.get(), 3, F(40), true).count, 0);
}

}  // namespace
}  // namespace iw::line_edition_rules_test
