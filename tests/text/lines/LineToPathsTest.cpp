// Composed lines as outline paths. Glyph boxes, advances and contour counts
// are fontTools' reading of Liberation Sans (hmtx, glyf), scaled from its
// 2048-unit em; the line's layout places them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/ElemPHandle.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/lines/GlyphPaths.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextBlok.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextColumn.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::line_to_paths_test {
namespace {

// fontTools: advance, xMin, yMax and contours of Liberation Sans glyphs.
struct GlyphFacts {
    char16_t c;
    // All in font units; contours counts the closed curves, so the o has two, its outside and its
    // hole.
    int advance, xMin, yMax, contours;
};
// Facts returns the first row for an unknown character. The w has a negative xMin: its box starts
// left of the pen.
const GlyphFacts kFacts[] = {
    {u'H', 1479, 168, 1409, 1}, {u'e', 1139, 87, 1102, 2}, {u'l', 455, 138, 1484, 1}, {u'o', 1139, 86, 1102, 2},
    {u' ', 569, 0, 0, 0},       {u'w', 1479, -3, 1082, 1}, {u'r', 682, 136, 1102, 1},  {u'd', 1139, 86, 1484, 2},
    {u'.', 569, 187, 219, 1},   {0xAD, 682, 91, 624, 1},
};
// An unknown character fails the test but still yields a valid row, so the caller's loop can go on
// and report the rest.
const GlyphFacts& Facts(char16_t c) {
    for (const GlyphFacts& f : kFacts)
        if (f.c == c)
            return f;
    ADD_FAILURE() << "no facts for " << int(c);
    return kFacts[0];
}

// Bounds in points as read back from a finished element; contours is 0 when the element gives no
// path.
struct Box {
    double x0, y0, x1, y1;
    int contours;
};

class LineToPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        // Made after the reset, so the list belongs to the fresh runtime.
        sink = NewMList();
    }
    // The list goes first, while the runtime its elements were made in still stands. The poll hook
    // and the abort state are cleared here because the abort case leaves both set.
    void TearDown() override {
        sink.reset();
        SetUserAbortPollHook(nullptr);
        ResetUserAbort();
        Runtime::Get().Reset();
    }
    // The tags in extra join the font in one set, so a scale, a fill or an inline graphic applies
    // to the whole text.
    static OPtr<Paragraph> Para(const std::u16string& text, double size, VDict* extra = nullptr) {
        OPtr<VDict> t(NewTagSet());
        OPtr<KVXFont> f(NewKVXFont(MNameIntern("Liberation Sans"), 0, DoubleToFixed(size)));
        PutTagObject(t.get(), tag::kFont, f.get());
        if (extra)
            MergeTags(t.get(), extra);
        return OPtr<Paragraph>(NewParagraphFromChars(t.get(), text.data(), int32_t(text.size())));
    }
    // Callers also pass the count to LineToPaths itself, and keep the two equal except where they
    // test a count of 0 or less.
    static LineDesc Line(int16_t count, double width = 2000) {
        LineDesc line;
        line.width = DoubleToFixed(width);
        line.count = count;
        line.height = 120 * kFixedOne;
        line.descent = 20 * kFixedOne;
        return line;
    }
    // Entries follow the order of the sink, so index k is the k-th element made, not the k-th
    // character: spaces take no entry. The cast needs the sink to hold nothing but elements.
    std::vector<Box> Boxes() const {
        std::vector<Box> out;
        for (int32_t i = 0; i < sink->Count(); ++i) {
            auto* e = static_cast<Element*>(sink->At(i));
            FixedRect r{};
            e->GetBBoxXformed(false, nullptr, &r);
            // The handle is made for this count alone and freed in the same pass, also when no
            // contours were counted.
            PHandle* ph = ElemToPHandle(e, nullptr);
            int32_t open = 0, closed = 0;
            const int32_t n = ph ? PHandleCountContours(ph, &open, &closed) : 0;
            PHandleFree(ph);
            out.push_back({FixedToDouble(r.x0), FixedToDouble(r.y0), FixedToDouble(r.x1), FixedToDouble(r.y1), n});
        }
        return out;
    }
    // Receives the outlines. Cases put a new list here to count only their own elements.
    OPtr<MList> sink;
};

TEST_F(LineToPathsTest, GlyphsArePlacedAsFontToolsAdvancesThroughTheLineMatrix) {
    // Each case: the line matrix, the run's horizontal scale; every glyph's
    // box left and top is the matrix applied to (pen + xMin, yMax), the pen
    // the sum of the advances before it times the scale.
    struct Case {
        const char* label;
        // The matrix has no skew: a and d scale, tx and ty move. The horizontal scale goes into
        // the run's tags instead and must leave heights as they are.
        double a, d, tx, ty;
        double hscale;
    };
    const Case cases[] = {
        {"identity", 1, 1, 0, 0, 1},
        {"moved and halved", 0.5, 0.5, 50, 300, 1},
        {"run at 50 % width", 1, 1, 0, 0, 0.5},
    };
    const std::u16string text = u"Hello world";
    for (const Case& c : cases) {
        sink = NewMList();
        OPtr<VDict> extra(NewTagSet());
        PutTagFixed(extra.get(), tag::kHorizontalScale, DoubleToFixed(c.hscale));
        OPtr<Paragraph> p = Para(text, 100, extra.get());
        FixedMatrix m{};
        MtxSetFloatValues(m, c.a, 0, 0, c.d, c.tx, c.ty);
        MtxNormalize(m);
        p->LineToPaths(0, int16_t(text.size()), m, 0, nullptr, sink.get(), 0, 0, Line(int16_t(text.size())));
        const std::vector<Box> boxes = Boxes();
        // Eleven characters less the space. The check stops the test here, as the loop below
        // indexes boxes without a bound.
        ASSERT_EQ(boxes.size(), 10u) << c.label << ": one element per glyph, none for the space";
        double pen = 0;
        size_t k = 0;
        for (char16_t ch : text) {
            const GlyphFacts& g = Facts(ch);
            if (ch != u' ') {
                // For the e in the halved case the pen is at 72.22 and xMin adds 4.25, so the left
                // edge is 50 + 0.5 * 76.46 = 88.23. The top is 300 + 0.5 * 53.81 = 326.90.
                const double x0 = c.tx + c.a * (pen + g.xMin * 100.0 / 2048 * c.hscale);
                const double y1 = c.ty + c.d * (g.yMax * 100.0 / 2048);
                EXPECT_NEAR(boxes[k].x0, x0, 0.02) << c.label << " glyph " << k;
                EXPECT_NEAR(boxes[k].y1, y1, 0.02) << c.label << " glyph " << k;
                EXPECT_EQ(boxes[k].contours, g.contours) << c.label << " glyph " << k;
                ++k;
            }
            // The pen moves for the space too, by 27.78 points at full width, while k does not;
            // otherwise the second word would be checked too far left.
            pen += g.advance * 100.0 / 2048 * c.hscale;
        }
    }
}

TEST_F(LineToPathsTest, CountsSoftHyphensKernsChunksAndLeaders) {
    const double s = 100.0 / 2048;  // points per font unit at 100 points
    {
        SCOPED_TRACE("a count of 0 or less makes nothing");
        OPtr<Paragraph> p = Para(u"Hello", 100);
        // The line itself says 5 characters in both calls, so it is the count argument that stops
        // the work.
        p->LineToPaths(0, 0, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(5));
        p->LineToPaths(0, -1, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(5));
        EXPECT_EQ(sink->Count(), 0);
    }
    {
        SCOPED_TRACE("a soft hyphen inside the line makes nothing, at its end a hyphen");
        OPtr<Paragraph> inside = Para(u"He\u00ADllo", 100);
        // Six characters, five elements: only the soft hyphen is left out.
        inside->LineToPaths(0, 6, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(6));
        EXPECT_EQ(sink->Count(), 5);
        sink = NewMList();
        OPtr<Paragraph> atEnd = Para(u"Hell\u00AD", 100);
        // The same character is now the fifth of five, and ending the line is what makes it
        // visible.
        atEnd->LineToPaths(0, 5, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(5, 300));
        const std::vector<Box> b = Boxes();
        ASSERT_EQ(b.size(), 5u);
        // Four advances and the hyphen's own xMin: 3619 units, or 176.71 points.
        EXPECT_NEAR(b[4].x0, (1479 + 1139 + 455 + 455 + 91) * s, 0.02);
        EXPECT_NEAR(b[4].y1, 624 * s, 0.02) << "the hyphen's top";
    }
    {
        SCOPED_TRACE("a manual kern moves every following glyph once");
        sink = NewMList();
        OPtr<Paragraph> p = Para(u"Hello", 100);
        // Index 1 names the gap before the e. A tenth of the em at 100 points is 10 points.
        p->SetManualKernBefore(1, kFixedOne / 10);  // a tenth of the em after the H
        p->LineToPaths(0, 5, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(5));
        const std::vector<Box> b = Boxes();
        ASSERT_EQ(b.size(), 5u);
        EXPECT_NEAR(b[0].x0, 168 * s, 0.02);
        EXPECT_NEAR(b[1].x0, 1479 * s + 10 + 87 * s, 0.02);
        // Three glyphs after the kerned one, the o is still only 10 points further right, so the
        // kern is not added again for each glyph.
        EXPECT_NEAR(b[4].x0, (1479 + 1139 + 455 + 455) * s + 10 + 86 * s, 0.02);
    }
    {
        SCOPED_TRACE("130 characters: chunks of 128 placed as one run");
        sink = NewMList();
        const std::u16string ls(130, u'l');
        OPtr<Paragraph> p = Para(ls, 10);
        p->LineToPaths(0, 130, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(130));
        const std::vector<Box> b = Boxes();
        ASSERT_EQ(b.size(), 130u);
        // Besides the two ends, the checks take the last glyph of the first chunk and the first of
        // the second. Glyph 128 must start at (128 * 455 + 138) * 10 / 2048 = 285.05, as if there
        // were no break.
        for (size_t k : {size_t(0), size_t(127), size_t(128), size_t(129)})
            EXPECT_NEAR(b[k].x0, (double(k) * 455 + 138) * 10.0 / 2048, 0.02) << k;
    }
    {
        SCOPED_TRACE("a leader of 10 points with a 3-point unit: three copies after 1 point");
        sink = NewMList();
        // This comes to about 10.8 points. The unit must be a round 3 points so that the rest in a
        // 10-point leader is exactly 1.
        const double size = 3.0 * 2048 / 569;  // the full stop advances 3 points
        OPtr<Paragraph> p = Para(u"\t", size);
        p->LineToPaths(0, 1, kIdentityMatrix, 0, nullptr, sink.get(), 10 * kFixedOne, u'.', Line(1));
        const std::vector<Box> b = Boxes();
        ASSERT_EQ(b.size(), 3u) << "only the leader";
        // The rest goes before the copies, so their pens are at 1, 4 and 7 and the last one ends
        // flush at 10. Each box starts another 0.99 points in, the xMin of the full stop.
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(b[k].x0, 1 + 3.0 * double(k) + 187 * size / 2048, 0.02) << k;
    }
}

TEST_F(LineToPathsTest, PaintAndAbort) {
    {
        SCOPED_TRACE("a run without paint gets black ink; a white overprinting fill knocks out");
        OPtr<Paragraph> plain = Para(u"H", 100);
        plain->LineToPaths(0, 1, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(1));
        ASSERT_EQ(sink->Count(), 1);
        auto* fill = ObjectCast<BasicFill>(static_cast<Element*>(sink->At(0))->GetFill());
        ASSERT_NE(fill, nullptr);
        // Filled with ones, so the zeros checked below must have been written by the call.
        uint16_t cmyk[4] = {1, 1, 1, 1};
        ASSERT_NE(ObjectCast<Color6>(fill->GetColor()), nullptr);
        ObjectCast<Color6>(fill->GetColor())->GetCMYK(cmyk);
        EXPECT_EQ(cmyk[0] + cmyk[1] + cmyk[2], 0);
        // Components run over the full 16 bits, so 65535 is solid black.
        EXPECT_EQ(cmyk[3], 65535);

        OPtr<Color6> white(NewColor6());
        white->SetCMYK(0, 0, 0, 0);
        OPtr<VDict> extra(NewTagSet());
        // The fill is made with overprint on. White ink that overprints would leave what lies
        // below it visible, so the outline's fill must have it off.
        PutTagObject(extra.get(), tag::kTextFill, MakeBasicFill(InternColor(white.get()), true));
        OPtr<Paragraph> knocked = Para(u"H", 100, extra.get());
        sink = NewMList();
        knocked->LineToPaths(0, 1, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(1));
        ASSERT_EQ(sink->Count(), 1);
        auto* whiteFill = ObjectCast<BasicFill>(static_cast<Element*>(sink->At(0))->GetFill());
        ASSERT_NE(whiteFill, nullptr);
        EXPECT_FALSE(whiteFill->Overprints());
    }
    {
        SCOPED_TRACE("a failing outline is tried twice, then skipped with the pen advancing");
        // Static, so that the lambda below reaches it without a capture; set to 0 again because a
        // static keeps its value if the test is repeated in one process.
        static int tries = 0;
        tries = 0;
        // Only the e fails. The other characters go on to the usual outline function, so their
        // elements are real.
        SetCharToPathsHook([](KVXFont* font, uint16_t code) -> Object* {
            if (code == u'e') {
                ++tries;
                throw ExceptionRec(-108);
            }
            return GlyphOutlinePaths(font, code);
        });
        OPtr<Paragraph> p = Para(u"Hel", 100);
        sink = NewMList();
        p->LineToPaths(0, 3, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(3));
        // The usual function is put back before the checks, since a failed ASSERT would leave the
        // test at once.
        SetCharToPathsHook(GlyphOutlinePaths);
        const std::vector<Box> b = Boxes();
        EXPECT_EQ(tries, 2);
        ASSERT_EQ(b.size(), 2u);
        // The pen still counts the e: (1479 + 1139 + 138) units are 134.57 points. Without its
        // advance the l would start at 78.96.
        EXPECT_NEAR(b[1].x0, (1479 + 1139 + 138) * 100.0 / 2048, 0.02) << "the l after the skipped e";
    }
    {
        SCOPED_TRACE("an inline graphic: a copy of its artwork at size / scale factor");
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, 100 * kFixedOne));
        OPtr<Object> art(font->CharToPathsBound(u'H'));
        art->Release();
        OPtr<VDict> holder(NewTagSet());
        PutTagObject(holder.get(), tag::kInlineGraphic, art.get());
        PutTagFixed(holder.get(), tag::kGraphicSize, 72 * kFixedOne);
        PutTagFixed(holder.get(), tag::kGraphicHeightDivisor, 200 * kFixedOne);  // at half size
        OPtr<VDict> extra(NewTagSet());
        // The same tag is used on two levels: in the holder it names the artwork, in the run's
        // tags it names the holder with its sizes.
        PutTagObject(extra.get(), tag::kInlineGraphic, holder.get());
        // U+FFFC is the object replacement character, which stands in the text for the graphic.
        OPtr<Paragraph> p = Para(u"\uFFFC", 100, extra.get());
        sink = NewMList();
        p->LineToPaths(0, 1, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(1));
        const std::vector<Box> b = Boxes();
        ASSERT_EQ(b.size(), 1u);
        // Half of the glyph's own box: the left edge at 4.10 instead of 8.20, the top at 34.40
        // instead of 68.80.
        EXPECT_NEAR(b[0].x0, 168 * 100.0 / 2048 / 2, 0.02);
        EXPECT_NEAR(b[0].y1, 1409 * 100.0 / 2048 / 2, 0.02);
        EXPECT_NE(sink->At(0), art.get()) << "a copy";
    }
    {
        SCOPED_TRACE("right-to-left edition: a line with a run without a font makes nothing");
        // Left empty on purpose: the run has text but no font to draw it with.
        OPtr<VDict> noFont(NewTagSet());
        const std::u16string text = u"abc";
        OPtr<Paragraph> p(NewParagraphFromChars(noFont.get(), text.data(), 3));
        SetRightToLeftEdition(true);
        sink = NewMList();
        p->LineToPaths(0, 3, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(3));
        // The edition setting is global to the later cases, so it is switched back before the
        // check.
        SetRightToLeftEdition(false);
        EXPECT_EQ(sink->Count(), 0);
    }
    {
        SCOPED_TRACE("an abort throws 0 and leaves what was made");
        sink = NewMList();
        static int polls = 0;
        polls = 0;
        // The hook says yes from the third poll on. Two glyphs are finished before that, which is
        // the count expected below.
        SetUserAbortPollHook([] { return ++polls >= 3; });
        OPtr<Paragraph> p = Para(u"Hello", 100);
        // The expected code is 0, so the start value must differ: a call that returned without
        // throwing would leave -1.
        int32_t code = -1;
        try {
            p->LineToPaths(0, 5, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(5));
        } catch (const ExceptionRec& e) {
            code = e.code();
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(sink->Count(), 2);
    }
}

// An inline graphic's outline copy shares nothing the outline changes with
// the graphic: a group's members are copies (the source keeps its size), a
// text block inside holds a text of its own.
TEST_F(LineToPathsTest, AnInlineGraphicsCopyHasPrivateMembersAndText) {
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, 100 * kFixedOne));
    OPtr<Group> group(NewGroup());
    OPtr<Object> glyph(font->CharToPathsBound(u'H'));
    glyph->Release();
    // The glyph goes in at 0 and the text block at 1; the checks on the copy find them by these
    // positions.
    group->InsertElem(static_cast<Element*>(glyph.get()), 0);
    OPtr<VDict> textTags(NewTagSet());
    PutTagObject(textTags.get(), tag::kFont, font.get());
    OPtr<TString> words(NewTStringFromWide(textTags.get(), u"inside", 6));
    OPtr<TextFormatter> block(NewTextColumn(nullptr, words.get(), FixedRect{0, 0, 200 * kFixedOne, 100 * kFixedOne}));
    group->InsertElem(block.get(), 1);
    // Taken before the line is converted, as the reference for the source's size afterwards.
    FixedRect before{};
    static_cast<Element*>(glyph.get())->GetBBoxXformed(false, nullptr, &before);

    OPtr<VDict> holder(NewTagSet());
    PutTagObject(holder.get(), tag::kInlineGraphic, group.get());
    PutTagFixed(holder.get(), tag::kGraphicSize, 72 * kFixedOne);
    // The same sizes as in the inline graphic case of PaintAndAbort, so the copy is halved. Were
    // the glyph shared with the copy, its left edge would drop from 8.20 to 4.10.
    PutTagFixed(holder.get(), tag::kGraphicHeightDivisor, 200 * kFixedOne);
    OPtr<VDict> extra(NewTagSet());
    PutTagObject(extra.get(), tag::kInlineGraphic, holder.get());
    OPtr<Paragraph> p = Para(u"\uFFFC", 100, extra.get());
    sink = NewMList();
    p->LineToPaths(0, 1, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(1));
    ASSERT_EQ(sink->Count(), 1);
    // The graphic arrives as one element that is still a list, not as loose members.
    auto* copy = ObjectCast<ElemList>(sink->At(0));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetElems()->Count(), 2);
    EXPECT_NE(copy->GetElems()->At(0), glyph.get());
    FixedRect after{};
    static_cast<Element*>(glyph.get())->GetBBoxXformed(false, nullptr, &after);
    EXPECT_EQ(after.x0, before.x0) << "the source's member is not scaled";
    EXPECT_EQ(after.x1, before.x1);
    EXPECT_EQ(after.y1, before.y1);
    auto* copiedBlock = ObjectCast<TextFormatter>(copy->GetElems()->At(1));
    ASSERT_NE(copiedBlock, nullptr);
    EXPECT_NE(copiedBlock, block.get());
    ASSERT_NE(copiedBlock->GetText(), nullptr);
    EXPECT_NE(copiedBlock->GetText(), words.get()) << "a text of its own";
    // Both sides are checked: the copy must not point at the source's text, and the source must
    // not have been given the new one.
    EXPECT_EQ(block->GetText(), words.get()) << "the source keeps its text";
}

// A character only the Symbol font has is drawn in the family "Symbol" at
// the run's size with its Symbol code; the next character is the run's
// font again.
TEST_F(LineToPathsTest, SymbolFallbackAtTheRunsSize) {
    struct Call {
        std::string family;
        Fixed size;
        uint16_t code;
    };
    // Static for the same reason as the counter in PaintAndAbort, and cleared so that a repeated
    // test starts with no calls.
    static std::vector<Call> calls;
    calls.clear();
    SetCharToPathsHook([](KVXFont* font, uint16_t code) -> Object* {
        // Each request is noted and then carried out, so the list shows the font chosen per
        // character while the sink still gets its three elements.
        calls.push_back({font->GetFamilyText(), font->GetSize(), code});
        return GlyphOutlinePaths(font, code);
    });
    OPtr<Paragraph> p = Para(u"a\u03B1b", 30);  // alpha has no 8-bit code of its own
    p->LineToPaths(0, 3, kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, Line(3));
    // Put back before the first ASSERT, which may end the test.
    SetCharToPathsHook(GlyphOutlinePaths);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].family, "Liberation Sans");
    EXPECT_EQ(calls[1].family, "Symbol");
    EXPECT_EQ(calls[1].code, 0x61) << "alpha in the Symbol encoding";
    EXPECT_EQ(calls[2].family, "Liberation Sans");
    // The b keeps its own code, so the switch to the Symbol encoding covers the alpha alone.
    EXPECT_EQ(calls[2].code, u'b');
    // The fallback font is a different object, and it must take over the run's 30 points.
    for (const Call& c : calls)
        EXPECT_EQ(c.size, 30 * kFixedOne);
    EXPECT_EQ(sink->Count(), 3);
}

// A text block converted to paths gets the line writer's outlines: every
// glyph painted (black ink for a run without paint), none for spaces.
TEST_F(LineToPathsTest, AConvertedBlocksGlyphsArePainted) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, 24 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    // Seven characters in two paragraphs: a, b, c, d and e draw something, the space and the
    // return do not.
    OPtr<TString> words(NewTStringFromWide(tags.get(), u"ab c\rde", 7));
    OPtr<TextFormatter> block(NewTextColumn(nullptr, words.get(), FixedRect{0, 0, 300 * kFixedOne, 200 * kFixedOne}));
    // The column is held as a TextFormatter, and the conversion is called through TextBlock, so
    // the cast has to succeed first.
    auto* composed = ObjectCast<TextBlock>(block.get());
    ASSERT_NE(composed, nullptr);
    OPtr<List> list(composed->ConvertToPaths());
    ASSERT_TRUE(list);
    // The glyphs: the leaves below the groups.
    std::vector<Element*> pending;
    for (int32_t i = 0; i < list->Count(); ++i)
        pending.push_back(static_cast<Element*>(list->At(i)));
    int glyphs = 0;
    // A stack in place of recursion: a group is taken off and its members are put on, to whatever
    // depth groups nest. Glyphs come out in reverse order, which does not matter for a count and a
    // check per glyph.
    while (!pending.empty()) {
        Element* e = pending.back();
        pending.pop_back();
        if (e->IsKindOf(classid::kGroup)) {
            for (int16_t k = 0; k < e->GetCount(); ++k)
                pending.push_back(e->GetElem(k));
            continue;
        }
        // Only elements that are not groups get here, so the fill is asked of the outline itself
        // and not of a group around it.
        ++glyphs;
        EXPECT_NE(e->GetFill(), nullptr) << "glyph " << glyphs;
    }
    EXPECT_EQ(glyphs, 5);
}

}  // namespace
}  // namespace iw::line_to_paths_test
