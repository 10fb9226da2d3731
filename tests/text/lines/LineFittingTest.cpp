// Line fitting on the fixed-metric face (every character 0.5 em, a space
// 0.25 em, so widths are exact): whole segments within the tolerance,
// overflow, cutting inside a word, no-break pairs, tabs, soft hyphens and
// discretionary marks, hyphenation inserting soft hyphens at the table's
// points (checked against pyphen), the line rating, the segment cache, the
// measurement's saturation, and 10,000 seeded paragraphs against a naive
// greedy breaker.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontTestSupport.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/HyphenTable.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"

namespace iw::line_fitting_test {
namespace {

constexpr const char* kFixedFamily = "Inkwright Fixed Metric";

Fixed F(double v) { return DoubleToFixed(v); }

class LineFittingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        AddFixedMetricFamily(kFixedFamily);
        hyphentest::Install();
        container_ = OPtr<VDict>(NewTagSet());
        PutTagFixed(container_.get(), tag::kTextScale, kFixedOne);
    }
    void TearDown() override {
        SetHyphenateWordHook(nullptr);
        container_.reset();
        Runtime::Get().Reset();
    }

    static OPtr<KVXFont> Font(double size) {
        return OPtr<KVXFont>(NewKVXFont(MNameIntern(kFixedFamily), 0, F(size)));
    }
    // Paragraph tags with the font; rigid spacing sets every minimum,
    // optimum and maximum to 1.0 (nothing can be squeezed or stretched).
    static OPtr<VDict> Tags(double size, bool rigid, bool hyphenate = false) {
        OPtr<VDict> t(NewTagSet());
        OPtr<KVXFont> f = Font(size);
        PutTagObject(t.get(), tag::kFont, f.get());
        if (rigid)
            for (TagId id : {tag::kWordSpaceMin, tag::kWordSpaceOpt, tag::kWordSpaceMax, tag::kLetterSpaceMin,
                             tag::kLetterSpaceOpt, tag::kLetterSpaceMax})
                PutTagFixed(t.get(), id, kFixedOne);
        PutTagInt(t.get(), tag::kHyphenate, hyphenate ? 1 : 0);
        return t;
    }
    static OPtr<Paragraph> Para(const std::u16string& text, VDict* tags) {
        return OPtr<Paragraph>(NewParagraphFromChars(tags, text.data(), static_cast<int32_t>(text.size())));
    }
    static ParagraphRecord Record(Paragraph* p) {
        ParagraphRecord r;
        r.paragraph = p;
        r.hyphenate = GetTagInt(p->GetParaTags(), tag::kHyphenate) != 0;
        r.hangTable = GetTagObject(p->GetParaTags(), tag::kHangingPunctuation);
        return r;
    }
    struct Fit {
        int32_t count = 0;
        char16_t breakChar = 0;
        Fixed ascent = 0, descent = 0;
    };
    Fit FitAt(Paragraph* p, int32_t offset, Fixed width, bool allowCut = true, bool hyphenationAllowed = false) {
        Fit f;
        f.count = p->FitLine(offset, width, container_.get(), &f.breakChar, &f.ascent, &f.descent, allowCut,
                             hyphenationAllowed, Record(p));
        return f;
    }

    OPtr<VDict> container_;
};

// The table of fitting cases at 10 points: characters 5, spaces 2.5.
TEST_F(LineFittingTest, LinesTakeWholeSegmentsWithinTheTolerance) {
    struct Case {
        const char* label;
        std::u16string text;
        Fixed width;
        bool allowCut;
        bool noBreak;  // the whole paragraph carries no-break
        int32_t count;
        char16_t breakChar;
    };
    // "aaaa bbbb" is 42.5 points without the trailing space.
    const std::vector<Case> cases = {
        {"fills the width exactly", u"aaaa bbbb cccc", F(42.5), true, false, 10, 32},
        {"passes it by 654 units", u"aaaa bbbb cccc", F(42.5) - 654, true, false, 10, 32},
        {"passes it by 655 units", u"aaaa bbbb cccc", F(42.5) - 655, true, false, 5, 32},
        {"the whole paragraph", u"aaaa bbbb", F(100), true, false, 10, 13},
        {"a trailing space before the paragraph end", u"ab ", F(100), true, false, 4, 13},
        {"a word wider than the line is cut", u"abcdefghij", F(23), true, false, 4, 0xF001},
        {"its first character alone too wide", u"abcdefghij", F(3), true, false, 1, 0xF001},
        {"without cutting nothing fits", u"abcdefghij", F(23), false, false, 0, 0},
        {"a no-break pair cut backs up after the space", u"abc def", F(27), true, true, 4, 32},
        {"a tab ends the fitted piece", u"ab\tcd", F(100), true, false, 3, 9},
        {"a line break ends the line", u"ab\vcd", F(100), true, false, 3, 11},
        {"a width of -655 fits nothing", u"abc", -655, true, false, 0, 0},
        {"a width of -1000 points fits nothing", u"abc", F(-1000), true, false, 0, 0},
    };
    for (const Case& c : cases) {
        OPtr<VDict> tags = Tags(10, true);
        if (c.noBreak)
            PutTagInt(tags.get(), tag::kNoBreak, 1);
        OPtr<Paragraph> p = Para(c.text, tags.get());
        const Fit f = FitAt(p.get(), 0, c.width, c.allowCut);
        EXPECT_EQ(f.count, c.count) << c.label;
        EXPECT_EQ(f.breakChar, c.breakChar) << c.label;
        if (c.width <= -655) {
            EXPECT_EQ(f.ascent, 0) << c.label;
            EXPECT_EQ(f.descent, 0) << c.label;
        } else {
            EXPECT_EQ(f.ascent, F(10)) << c.label;
            EXPECT_EQ(f.descent, F(2)) << c.label;
        }
    }
}

TEST_F(LineFittingTest, SegmentsMeasureTheirTrailingParts) {
    struct Case {
        const char* label;
        std::u16string text;
        bool hyphenationAllowed;
        int32_t count;
        char16_t breakChar;
        Fixed width, trailing;
    };
    const std::vector<Case> cases = {
        {"a word and its space", u"abc def", false, 4, 32, F(15), F(2.5)},
        {"a tab has no trailing width", u"ab\tcd", false, 3, 9, F(10), 0},
        {"the paragraph's last word", u"abc", false, 4, 13, F(15), 0},
        {"a soft hyphen never ends a segment", u"ab\u00ADcd ef", false, 6, 32, F(20), F(2.5)},
        // A discretionary mark ends the segment only with hyphenation
        // allowed and the paragraph's hyphenation off; the segment shows the
        // hyphen and takes its width back when the line goes on.
        {"a mark is a break", u"ab\x1F" u"cd ef", true, 3, 173, F(15), F(-5)},
        {"a mark without permission joins the word", u"ab\x1F" u"cd ef", false, 6, 32, F(20), F(2.5)},
    };
    for (const Case& c : cases) {
        OPtr<VDict> tags = Tags(10, true);
        OPtr<Paragraph> p = Para(c.text, tags.get());
        Fixed w = 0, t = 0, a = 0, d = 0, nw = 0;
        char16_t b = 0;
        int32_t nc = 0;
        FitContext context;
        context.scale = kFixedOne;
        const int32_t n = p->MeasureSegment(0, true, container_.get(), &w, &t, &b, &a, &d, 0, &nc, &nw,
                                            c.hyphenationAllowed, context);
        EXPECT_EQ(n, c.count) << c.label;
        EXPECT_EQ(b, c.breakChar) << c.label;
        EXPECT_EQ(w, c.width) << c.label;
        EXPECT_EQ(t, c.trailing) << c.label;
    }
    // A mid-line segment ending at a mark adds its width less the hyphen's.
    OPtr<VDict> tags = Tags(10, true);
    OPtr<Paragraph> p = Para(u"xy ab\x1F" u"cd ef", tags.get());
    const Fit f = FitAt(p.get(), 0, F(100), true, true);
    EXPECT_EQ(f.count, 12);
    Fixed w = 0, t = 0;
    char16_t b = 0;
    FitContext context;
    p->MeasureSegment(3, false, container_.get(), &w, &t, &b, nullptr, nullptr, 0, nullptr, nullptr, true, context);
    EXPECT_EQ(w + t, F(10));
}

TEST_F(LineFittingTest, AnEmptyLastLineTakesTheHeightOfTheCharacterBefore) {
    OPtr<VDict> tags = Tags(10, true);
    OPtr<Paragraph> p = Para(u"ab", tags.get());
    OPtr<VDict> big = Tags(20, true);
    p->ApplyCharTags(big.get(), 1, 1, false);
    const Fit f = FitAt(p.get(), 2, F(100));
    EXPECT_EQ(f.count, 1);
    EXPECT_EQ(f.breakChar, 13);
    EXPECT_EQ(f.ascent, F(20));
    EXPECT_EQ(f.descent, F(4));
}

TEST_F(LineFittingTest, HyphenationInsertsSoftHyphensAtTheTriedPoints) {
    // "aaaa " takes 22.5 points; 20 more hold "hy" and its hyphen (15) but
    // not "hyphen" and its hyphen (35).
    OPtr<VDict> tags = Tags(10, true, true);
    OPtr<Paragraph> p = Para(u"aaaa hyphenation", tags.get());
    const Fit f = FitAt(p.get(), 0, F(42.5), true, true);
    EXPECT_EQ(f.count, 8);
    EXPECT_EQ(f.breakChar, 173);
    EXPECT_EQ(p->Chars(), u"aaaa hy\u00ADphen\u00ADation");
    // Fitting again finds the points it made and inserts nothing.
    const Fit again = FitAt(p.get(), 0, F(42.5), true, true);
    EXPECT_EQ(again.count, 8);
    EXPECT_EQ(again.breakChar, 173);
    EXPECT_EQ(p->Chars(), u"aaaa hy\u00ADphen\u00ADation");
    // Without the composer's permission, or with the paragraph's hyphenation
    // off, nothing is inserted and the line keeps its last segment's break.
    for (bool paragraphOn : {true, false}) {
        OPtr<VDict> t = Tags(10, true, paragraphOn);
        OPtr<Paragraph> q = Para(u"aaaa hyphenation", t.get());
        const Fit g = FitAt(q.get(), 0, F(42.5), true, paragraphOn ? false : true);
        EXPECT_EQ(g.count, 5) << paragraphOn;
        EXPECT_EQ(g.breakChar, 32) << paragraphOn;
        EXPECT_EQ(q->Chars(), u"aaaa hyphenation") << paragraphOn;
    }
    // A word of no-hyphenation is not broken.
    OPtr<VDict> t = Tags(10, true, true);
    PutTagInt(t.get(), tag::kNoHyphenate, 1);
    OPtr<Paragraph> q = Para(u"aaaa hyphenation", t.get());
    const Fit g = FitAt(q.get(), 0, F(42.5), true, true);
    EXPECT_EQ(g.count, 5);
    EXPECT_EQ(q->Chars(), u"aaaa hyphenation");
}

TEST_F(LineFittingTest, TheTestDictionaryAgreesWithPyphen) {
    std::string words;
    for (const hyphentest::Word& w : hyphentest::Table())
        words += std::string(" ") + w.text;
    const std::string command = "/usr/bin/python3 -c \"import sys, pyphen\n"
                                "d = pyphen.Pyphen(lang='en_US')\n"
                                "for w in sys.argv[1:]: print(w, *d.positions(w))\"" + words;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    size_t checked = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        std::vector<int> points;
        for (int p = 0; in >> p;)
            points.push_back(p);
        for (const hyphentest::Word& w : hyphentest::Table())
            if (word == w.text) {
                EXPECT_EQ(points, w.positions) << word;
                ++checked;
            }
    }
    ::pclose(pipe);
    EXPECT_EQ(checked, hyphentest::Table().size());
}

TEST_F(LineFittingTest, TheRatingFollowsTheSpacingLimits) {
    struct Case {
        const char* label;
        std::u16string text;
        Fixed slack;
        int32_t rating;
    };
    // Default limits: words 0.8 / 1.0 / 1.5, letters 0.9 / 1.0 / 1.1 of a
    // 2.5-point space.
    const std::vector<Case> cases = {
        {"exactly optimal", u"aa bb", 0, 100},
        {"word spacing above the maximum", u"aa bb", F(3), 0},
        {"letter spacing below the minimum", u"abcde", F(-1.5), 0},
        {"letter spacing above the maximum", u"abcde", F(1.5), 0},
    };
    for (const Case& c : cases) {
        OPtr<VDict> tags = Tags(10, false);
        OPtr<Paragraph> p = Para(c.text, tags.get());
        const Fixed used = F(5) * static_cast<int32_t>(c.text.size()) - (c.text.find(u' ') != std::u16string::npos ? F(2.5) : 0);
        EXPECT_EQ(p->SplitSegment(0, static_cast<int32_t>(c.text.size()), used, used + c.slack, container_.get(),
                                  Record(p.get())),
                  c.rating)
            << c.label;
    }
    // Between the limits the rating lies strictly between 0 and 100 and
    // falls as the stretch grows.
    OPtr<VDict> tags = Tags(10, false);
    OPtr<Paragraph> p = Para(u"abcde", tags.get());
    int32_t previous = 101;
    for (double slack : {0.1, 0.3, 0.6, 0.9}) {
        const int32_t r = p->SplitSegment(0, 5, F(25), F(25 + slack), container_.get(), Record(p.get()));
        EXPECT_GT(r, 0) << slack;
        EXPECT_LT(r, previous) << slack;
        previous = r;
    }
}

// The double-byte editions rate a line by the mean of its deviations, each
// a fraction of its range; a line without slack rates 0.
TEST_F(LineFittingTest, TheDoubleByteEditionsRateByTheMeanDeviation) {
    Runtime::Get().editionCode = 1;
    struct Case {
        const char* label;
        bool rigid;
        int32_t count;
        double slack;
        int32_t rating;
    };
    // "abcde": a slack of 0.5 spreads 0.125 over four gaps, 0.05 of a
    // 2.5-point space, half the letter range; the mean of 0.5, 0 and 0 takes
    // 16 off.
    const std::vector<Case> cases = {
        {"no characters", false, 0, 1, 0},
        {"no slack", false, 5, 0, 0},
        {"nothing to squeeze", true, 5, 1, 100},
        {"half the letter range", false, 5, 0.5, 84},
        {"past the letter maximum", false, 5, 1.5, 0},
        {"below the letter minimum", false, 5, -1.5, 0},
    };
    for (const Case& c : cases) {
        OPtr<VDict> tags = Tags(10, c.rigid);
        OPtr<Paragraph> p = Para(u"abcde", tags.get());
        EXPECT_EQ(p->SplitSegment(0, c.count, F(25), F(25 + c.slack), container_.get(), Record(p.get())), c.rating)
            << c.label;
    }
}

// In the double-byte editions a word wider than the line breaks at a break
// position of the CJK rules and reports 173, where the other editions cut
// it (0xF001). Hiragana in their stored form, 5 points each here.
TEST_F(LineFittingTest, DoubleByteTextBreaksAtTheCjkBreakPositions) {
    const std::u16string hiragana = {0x82A0, 0x82A2, 0x82A4, 0x82A6, 0x82A0, 0x82A2, 0x82A4, 0x82A6};
    for (int edition : {0, 1}) {
        Runtime::Get().editionCode = edition;
        Runtime::Get().systemCharset = edition ? 128 : 0;
        OPtr<VDict> tags = Tags(10, false);
        OPtr<Paragraph> p = Para(hiragana, tags.get());
        const Fit f = FitAt(p.get(), 0, F(22), true, false);
        EXPECT_EQ(f.count, 4) << edition;
        EXPECT_EQ(f.breakChar, edition ? 173 : 0xF001) << edition;
        EXPECT_EQ(p->Length(), 8) << "nothing inserted";
    }
}

TEST_F(LineFittingTest, AWordIsSqueezedInWhenTheLineWithoutItRatesLow) {
    // Default spacing: without "bbbb" the line would need word spacing far
    // above the maximum; with it the spaces shrink a little.
    OPtr<VDict> tags = Tags(10, false);
    OPtr<Paragraph> p = Para(u"aaaa bbbb cccc", tags.get());
    const Fit f = FitAt(p.get(), 0, F(42));
    EXPECT_EQ(f.count, 10);
    EXPECT_EQ(f.breakChar, 32);
}

TEST_F(LineFittingTest, TheSegmentCacheNeedsTheContainerScale) {
    OPtr<VDict> tags = Tags(10, true);
    std::u16string text;
    for (int i = 0; i < 60; ++i)
        text += u"word" + std::u16string(1, char16_t(u'a' + i % 26)) + u" ";
    OPtr<Paragraph> cached = Para(text, tags.get());
    OPtr<Paragraph> plain = Para(text, tags.get());
    OPtr<VDict> noScale(NewTagSet());
    for (int pass = 0; pass < 2; ++pass) {
        int32_t a = 0, b = 0;
        while (a <= cached->Length() && b <= plain->Length()) {
            char16_t ba = 0, bb = 0;
            Fixed aa = 0, ad = 0, pa = 0, pd = 0;
            const int32_t na = cached->FitLine(a, F(61), container_.get(), &ba, &aa, &ad, true, false,
                                               Record(cached.get()));
            const int32_t nb = plain->FitLine(b, F(61), noScale.get(), &bb, &pa, &pd, true, false,
                                              Record(plain.get()));
            ASSERT_EQ(na, nb) << pass << " at " << a;
            ASSERT_EQ(ba, bb);
            ASSERT_EQ(aa, pa);
            ASSERT_GT(na, 0);
            a += na;
            b += nb;
        }
    }
    EXPECT_GT(cached->CacheCount(), 50);
    EXPECT_EQ(plain->CacheCount(), 0);
    // Records stay ordered by start.
    for (size_t i = 1; i < cached->Cache().size(); ++i)
        EXPECT_LT(cached->Cache()[i - 1].start, cached->Cache()[i].start);
    // An edit of the text empties the cache.
    cached->ReplaceText(0, 1, nullptr, false);
    EXPECT_EQ(cached->CacheCount(), 0);
}

TEST_F(LineFittingTest, MeasuringSaturatesAt16384Points) {
    struct Case {
        double size;
        int32_t count;
        Fixed width;
    };
    const std::vector<Case> cases = {
        {10, 3276, F(16380)},                       // whole points below the limit
        {10, 3277, fit::kSaturated},                // 16385 points
        {200, 163, F(16300)},                       // chunks of 81 characters
        {200, 164, fit::kSaturated},
        {0.5, 3000, F(750)},                        // chunks of 128 characters
    };
    for (const Case& c : cases) {
        OPtr<VDict> tags = Tags(c.size, true);
        const std::u16string text(static_cast<size_t>(c.count), u'm');
        OPtr<Paragraph> p = Para(text, tags.get());
        EXPECT_EQ(p->MeasureChars(0, c.count, container_.get(), nullptr, nullptr, nullptr, nullptr), c.width)
            << c.size << " " << c.count;
    }
    // A word wider than 16384 points is never rated or hyphenated: alone on
    // the line it is cut.
    OPtr<VDict> tags = Tags(10, false, true);
    OPtr<Paragraph> p = Para(std::u16string(3300, u'm'), tags.get());
    const Fit f = FitAt(p.get(), 0, F(100), true, true);
    EXPECT_EQ(f.count, 20);
    EXPECT_EQ(f.breakChar, 0xF001);
}

TEST_F(LineFittingTest, HangingPunctuationMeasuresOutsideTheLine) {
    OPtr<VDict> tags = Tags(10, true);
    OPtr<VDict> hanging(NewHangingPunctuation());
    PutTagFixed(hanging.get(), tag::kHangingAmount, kFixedOne / 2);
    PutTagObject(tags.get(), tag::kHangingPunctuation, hanging.get());
    OPtr<Paragraph> p = Para(u"\"ab.", tags.get());
    EXPECT_EQ(p->HangAmount(hanging.get(), container_.get(), 0, nullptr), F(2.5));
    EXPECT_EQ(p->HangAmount(hanging.get(), container_.get(), 1, nullptr), 0);
    EXPECT_EQ(p->HangAmount(hanging.get(), container_.get(), 3, nullptr), F(2.5));
    Fixed w = 0, t = 0;
    char16_t b = 0;
    FitContext context;
    context.hangTable = hanging.get();
    p->MeasureSegment(0, true, container_.get(), &w, &t, &b, nullptr, nullptr, 0, nullptr, nullptr, false, context);
    EXPECT_EQ(w, F(20 - 5));
    EXPECT_EQ(t, F(2.5));
}

// The additions MeasureChars makes, computed by hand on the fixed face at
// 10 points (characters 5, space 2.5): tracking, letter and word spacing,
// the special spaces, horizontal and text scale, manual kerning.
TEST_F(LineFittingTest, MeasuredWidthsTakeTheSpacingAdditions) {
    struct Case {
        const char* label;
        std::u16string text;
        TagId id;
        Fixed value;
        Fixed width;
        Fixed lastAddition;
    };
    const std::vector<Case> cases = {
        {"plain", u"ab cd", 0, 0, F(22.5), 0},
        {"tracking 0.1 em after every character", u"ab cd", tag::kRangeKern, F(0.1), F(27.5), F(1)},
        {"letter spacing 1.2 adds a fifth of a space", u"abcd", tag::kLetterSpaceOpt, F(1.2), F(22), F(0.5)},
        {"word spacing 2 doubles the space", u"ab cd", tag::kWordSpaceOpt, F(2), F(25), 0},
        {"horizontal scale 0.5", u"ab cd", tag::kHorizontalScale, F(0.5), F(11.25), 0},
        {"text scale 2", u"ab cd", tag::kTextScale, F(2), F(45), 0},
        {"an en space is half the size", u"ab\u2002cd", 0, 0, F(25), 0},
        {"an em space the size", u"ab\u2003cd", 0, 0, F(30), 0},
        {"a thin space a tenth of it", u"ab\u2009cd", 0, 0, F(21), 0},
        {"a tab adds nothing", u"ab\tcd", 0, 0, F(20), 0},
        {"a soft hyphen inside adds nothing", u"ab\u00ADcd", 0, 0, F(20), 0},
    };
    for (const Case& c : cases) {
        OPtr<VDict> tags = Tags(10, false);
        if (c.id)
            PutTagFixed(tags.get(), c.id, c.value);
        OPtr<Paragraph> p = Para(c.text, tags.get());
        Fixed a = 0, d = 0, last = 0;
        const Fixed w = p->MeasureChars(0, static_cast<int32_t>(c.text.size()), nullptr, &a, &d, &last, nullptr);
        EXPECT_NEAR(w, c.width, 32) << c.label;  // 0.1 is 6554 units
        EXPECT_NEAR(last, c.lastAddition, 8) << c.label;
        const Fixed scale = c.id == tag::kTextScale ? c.value : kFixedOne;
        EXPECT_EQ(a, FixedMul(F(10), scale)) << c.label;
        EXPECT_EQ(d, FixedMul(F(2), scale)) << c.label;
    }
    // Manual kerning of -100 thousandths after "a" takes 1 point off.
    OPtr<VDict> tags = Tags(10, false);
    OPtr<Paragraph> p = Para(u"abc", tags.get());
    p->SetManualKernBefore(1, -F(0.1));
    Fixed last = 0;
    // (Thousandths of an em: -0.1 is -6554 units of the em.)
    EXPECT_NEAR(p->MeasureChars(0, 3, nullptr, nullptr, nullptr, &last, nullptr), F(14), 8);
    EXPECT_NEAR(p->MeasureChars(0, 1, nullptr, nullptr, nullptr, &last, nullptr), F(4), 8);
    EXPECT_NEAR(last, -F(1), 8);
}

// FitCharsInWidth against a brute-force count over seeded widths, words
// short (linear search) and long (bisection first).
TEST_F(LineFittingTest, CharactersInAWidthMatchABruteForceCount) {
    std::mt19937 rng(211);
    OPtr<VDict> tags = Tags(10, false);
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % 60);
        std::u16string text;
        for (int32_t k = 0; k < n; ++k)
            text += (rng() % 6 == 0) ? u' ' : static_cast<char16_t>(u'a' + rng() % 26);
        OPtr<Paragraph> p = Para(text, tags.get());
        const Fixed width = static_cast<Fixed>(rng() % (F(320)));
        int32_t expected = 0;
        for (int32_t k = n; k >= 1; --k)
            if (p->MeasureChars(0, k, nullptr, nullptr, nullptr, nullptr, nullptr) <= width) {
                expected = k;
                break;
            }
        if (width < kFixedOne)
            expected = 0;
        EXPECT_EQ(p->FitCharsInWidth(0, n, nullptr, width, nullptr), expected) << trial;
    }
}

// DejaVu Sans measures as its file says: the unscaled hmtx advances (read
// by fontTools) times the size over the units per em, exact in 16.16 at 10
// and 12 points, for every printable code and for seeded strings.
TEST_F(LineFittingTest, DejaVuSansMeasuresItsHmtxAdvances) {
    const fonttest::Oracle o = fonttest::ReadOracle(fonttest::kDejaVuSans);
    ASSERT_EQ(o.upem, 2048);
    std::mt19937 rng(1012);
    std::vector<std::string> samples;
    for (int c = 32; c < 127; ++c)
        samples.push_back(std::string(1, static_cast<char>(c)));
    for (int i = 0; i < 200; ++i) {
        std::string s;
        const int n = 1 + static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k)
            s += static_cast<char>(32 + rng() % 95);
        samples.push_back(s);
    }
    for (int size : {10, 12}) {
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, size * kFixedOne));
        ASSERT_EQ(font->GetFamilyText(), "DejaVu Sans");
        for (const std::string& s : samples) {
            int64_t units = 0;
            for (unsigned char c : s)
                units += o.advances.at(c);
            const int64_t expected = units * size * 65536 / o.upem;
            ASSERT_EQ(font->MeasureText(static_cast<int16_t>(s.size()), s.data()), expected) << size << " '" << s << "'";
        }
        EXPECT_EQ(SpaceWidth(font.get()), int64_t(o.advances.at(32)) * size * 65536 / o.upem);
        // Cached on the reference, and not carried to a copy of another size.
        EXPECT_EQ(font->CachedSpaceWidth(), SpaceWidth(font.get()));
        EXPECT_FALSE(HasTag(font.get(), 22004)) << "nothing in the dictionary";
        OPtr<KVXFont> other(KVXFont::WithSize(font.get(), 2 * size * kFixedOne));
        EXPECT_EQ(other->CachedSpaceWidth(), 0);
        EXPECT_EQ(SpaceWidth(other.get()), int64_t(o.advances.at(32)) * 2 * size * 65536 / o.upem);
    }
}

// A naive greedy breaker on the fixed face: words of single-spaced
// lowercase letters, a word taken while the line without its trailing space
// stays below width + 655, a word alone wider than the line cut where its
// characters fit (at least one).
std::vector<int32_t> GreedyBreaks(const std::vector<int32_t>& words, Fixed width, Fixed size) {
    const int64_t ch = size / 2, sp = size / 4, limit = int64_t(width) + 655;
    std::vector<int32_t> out;
    size_t i = 0;
    int32_t cutDone = 0;  // characters of word i already on earlier lines
    while (i < words.size()) {
        int64_t used = 0;
        int32_t count = 0;
        while (i < words.size()) {
            const int32_t len = words[i] - cutDone;
            const int64_t w = ch * len;
            if (used + w >= limit)
                break;
            const bool last = i + 1 == words.size();
            count += len + 1;  // the space, or the paragraph end
            used += w + (last ? 0 : sp);
            cutDone = 0;
            ++i;
            if (used >= limit)
                break;
        }
        if (count == 0) {
            const int32_t len = words[i] - cutDone;
            int32_t k = 0;
            while (k < len && ch * (k + 1) <= width)
                ++k;
            k = std::max(k, 1);
            count = k;
            cutDone += k;
        }
        out.push_back(count);
    }
    return out;
}

TEST_F(LineFittingTest, SeededParagraphsBreakAsAGreedyBreakerWithoutHyphenation) {
    std::mt19937 rng(0x95F17);
    OPtr<VDict> tags = Tags(10, true, false);
    for (int trial = 0; trial < 10000; ++trial) {
        const int wordCount = 1 + static_cast<int>(rng() % 12);
        std::vector<int32_t> words;
        std::u16string text;
        for (int w = 0; w < wordCount; ++w) {
            const int32_t len = 1 + static_cast<int32_t>(rng() % 14);
            words.push_back(len);
            if (w)
                text += u' ';
            for (int32_t k = 0; k < len; ++k)
                text += static_cast<char16_t>(u'a' + rng() % 26);
        }
        // Widths in 1/64 point from 3 to 120 points, and now and then one
        // that a line of words meets exactly.
        Fixed width = F(3) + static_cast<Fixed>(rng() % (117 * 64)) * 1024;
        if (trial % 7 == 0 && wordCount > 1)
            width = F(5) * (words[0] + words[1]) + F(2.5);
        OPtr<Paragraph> p = Para(text, tags.get());
        const std::vector<int32_t> expected = GreedyBreaks(words, width, F(10));
        std::vector<int32_t> got;
        for (int32_t at = 0; at <= p->Length() && got.size() < 400;) {
            char16_t b = 0;
            Fixed a = 0, d = 0;
            const int32_t n = p->FitLine(at, width, container_.get(), &b, &a, &d, true, false, Record(p.get()));
            if (n <= 0)
                break;
            got.push_back(n);
            at += n;
        }
        ASSERT_EQ(got, expected) << "trial " << trial << " width " << FixedToDouble(width);
    }
}

}  // namespace
}  // namespace iw::line_fitting_test
