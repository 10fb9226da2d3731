// Character and paragraph attributes of text as plug-ins read them: the
// records' defaults and layout, a table of character fields set through
// the text's own tags and read back from the run (visible lengths, soft
// hyphens stepped over, at most 255), paragraph fields and the count to
// the paragraph's end, and the colours of fills and strokes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CallbackHostFixture.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/StartUp.h"
#include "fonts/KVXFont.h"
#include "support/TextColumns.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw::mutant_test {
namespace {

using testlit::F;

class CallbackTextAttrs : public CallbackHostFixture {
protected:
    // Text added here is 12-point Liberation Sans, so a case must pick other values (18 points,
    // style 1) for a change to show. The literal passed in has no final paragraph end, but the
    // stored text does, and the run lengths below count it.
    TextFormatter* Block(std::u16string_view chars) {
        return test::AddTextColumn(doc_.get(), layer_, chars, F(12), FixedRect{F(0), F(0), F(300), F(300)},
                                   "Liberation Sans");
    }
    // Positions here are stored ones: a soft hyphen counts. The callbacks take visible positions,
    // which leave soft hyphens out, so after the first soft hyphen the two numberings differ by
    // one. The null third argument means that no paragraph tags are touched.
    static void ApplyChar(TextFormatter* block, int32_t raw, int32_t count, VDict* tags) {
        block->GetText()->ApplyTags(raw, count, nullptr, tags, false);
    }
};

// The records as plug-ins lay them out, and what the two init operations
// write (and leave).
TEST_F(CallbackTextAttrs, InitWritesTheDefaultsAndLeavesTheReadOnlyBytes) {
    TextCharAttrs c;
    // Filling with 0xAB first lets the case tell a byte written as 0 or 1 from a byte never
    // written. A zeroed record would hide a missing write of 0.
    std::memset(&c, 0xAB, sizeof c);
    cb_->vtbl->IWIInitCharAttrs(cb_, &c);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
    EXPECT_EQ(bytes[0], 0) << "empty family";
    EXPECT_EQ(bytes[256], 0xAB) << "the PostScript name is not set";
    EXPECT_EQ(c.fill, nullptr);
    EXPECT_EQ(c.stroke, nullptr);
    int32_t word = 0;
    // Fields are checked by byte offset and not by name, because a compiled plug-in relies on the
    // layout. Moving a member breaks this table even if each named field still holds its default.
    const struct {
        size_t offset;
        int32_t value;
    } words[] = {{528, kFixedOne}, {532, kFixedOne}, {536, 0}, {540, 0}, {544, F(24)}};
    for (const auto& w : words) {
        std::memcpy(&word, bytes + w.offset, 4);
        EXPECT_EQ(word, w.value) << w.offset;
    }
    EXPECT_EQ(c.styleIndex, 0);
    EXPECT_EQ(c.leadingMode, 2);
    // The initialiser turns each of these flags on, so a plug-in that initialises a record and
    // then writes it selects all twelve. Callers wanting one field must clear the flags
    // afterwards, as Blank() does further down.
    for (size_t i = 554; i <= 565; ++i)
        EXPECT_EQ(bytes[i], 1) << "set flag " << i;
    for (size_t i = 566; i <= 569; ++i)
        EXPECT_EQ(bytes[i], 0xAB) << "untouched " << i;

    TextParaAttrs p;
    std::memset(&p, 0xAB, sizeof p);
    cb_->vtbl->IWIInitParaAttrs(cb_, &p);
    // Thirteen consecutive 32-bit fields covering bytes 0 to 51. With kFixedOne as 65536, 98304 is
    // 1.5 and 0xC000 is 0.75; 52428, 58982 and 72089 are 0.8, 0.9 and 1.1 with the fraction of a
    // unit dropped, for instance 0.9 * 65536 = 58982.4.
    const int32_t expected[13] = {0, 0, 0, 0, 0, 52428, kFixedOne, 98304, 58982, kFixedOne, 72089, 0xC000, 0};
    for (int i = 0; i < 13; ++i) {
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(&p) + 4 * i, 4);
        EXPECT_EQ(word, expected[i]) << "field at " << 4 * i;
    }
    EXPECT_EQ(p.alignment, 0);
    EXPECT_EQ(p.paraCount5643, 1);
    EXPECT_EQ(p.paraFlag5610, 0);
    // These ten bytes are the paragraph set flags, also all on after initialising. The later cases
    // that clear ten bytes from setAlignment depend on the flags lying together like this.
    for (size_t i = 58; i <= 67; ++i)
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&p)[i], 1) << i;
}

// Each character field set through the run's own tags is read back from
// the record at a position inside the run; the run's visible length skips
// its soft hyphen; every set flag is cleared.
TEST_F(CallbackTextAttrs, CharacterFieldsComeFromTheRun) {
    // "plain " then a styled run "sty\u00ADled" (7 stored, 6 visible), then "tail".
    TextFormatter* block = Block(u"plain sty\u00ADled tail");
    OPtr<Color6> ink(NewColor6());
    ink->SetCMYK(0, 65535, 0, 0);
    OPtr<BasicFill> fill(MakeBasicFill(ink.get()));
    // Style 1 is bold: the PostScript name read back below is "LiberationSans-Bold", and
    // styleIndex is 1.
    OPtr<KVXFont> bold(NewKVXFont(MNameIntern("Liberation Sans"), 1, F(18)));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kTextFill, fill.get());
    PutTagObject(tags.get(), tag::kFont, bold.get());
    PutTagFixed(tags.get(), tag::kHorizontalScale, F(0.8));
    PutTagFixed(tags.get(), tag::kBaselineShift, F(3));
    PutTagFixed(tags.get(), tag::kRangeKern, F(0.125));
    PutTagInt(tags.get(), tag::kLeadingMode, 1);
    PutTagFixed(tags.get(), tag::kLeading, F(21));
    PutTagInt(tags.get(), tag::kNoBreak, 1);
    // Stored 6 to 12 are s, t, y, the soft hyphen, l, e, d. In visible positions the same run is 6
    // to 11, so the tail starts at stored 13 but visible 12.
    ApplyChar(block, 6, 7, tags.get());
    ::ElemHandle h = Handle(block);
    TextCharAttrs a;
    // The junk fill makes the zero results below meaningful: a null stroke, a hyphenation flag of
    // 0 and the cleared set flags can only come from the call.
    std::memset(&a, 0xAB, sizeof a);
    // Visible position 7 is inside the styled run: 5 visible characters to its end.
    ASSERT_EQ(cb_->vtbl->IWITextGetCharAttrs(cb_, h, 7, &a), 5);
    // Compared by address: the record hands out the very fill object held by the run's tags, not
    // an equal one.
    EXPECT_EQ(a.fill, fill.get());
    EXPECT_EQ(a.stroke, nullptr);
    EXPECT_STREQ(a.fontName, "Liberation Sans");
    EXPECT_STREQ(a.psName, "LiberationSans-Bold");
    EXPECT_EQ(a.pointSize, F(18));
    EXPECT_EQ(a.styleIndex, 1);
    EXPECT_EQ(a.horizontalScale, F(0.8));
    EXPECT_EQ(a.baselineShift, F(3));
    EXPECT_EQ(a.rangeKerning, F(0.125));
    EXPECT_EQ(a.leadingMode, 1);
    EXPECT_EQ(a.leading, F(21));
    EXPECT_EQ(a.keepOnSameLine, 1);
    EXPECT_EQ(a.hyphenationFlag, 0);
    EXPECT_EQ(a.isTrueType, 1);
    EXPECT_EQ(a.isTextFont, 1);
    EXPECT_EQ(a.charsetSupported, 1);
    // The walk treats the flags from setFill to usePsName as one unbroken row of bytes. A member
    // of another kind placed between them, or a flag moved outside, would change what this loop
    // checks.
    for (const uint8_t* f = &a.setFill; f <= &a.usePsName; ++f)
        EXPECT_EQ(*f, 0) << "set flag at " << (f - &a.setFill);
    // The first run: plain, 6 visible characters from 0, 3 from 3; the last
    // counts the paragraph end.
    struct Case {
        // Position and length are both visible. Position 6 starts the styled run and gets its 6
        // visible characters although 7 are stored. Position 12 is the space before "tail": space,
        // four letters and the paragraph end make 6, and from position 16 the last letter and the
        // end make 2.
        int32_t position;
        int32_t length;
        Fixed size;
    } cases[] = {{0, 6, F(12)}, {3, 3, F(12)}, {6, 6, F(18)}, {12, 6, F(12)}, {16, 2, F(12)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(cb_->vtbl->IWITextGetCharAttrs(cb_, h, c.position, &a), c.length);
        EXPECT_EQ(a.pointSize, c.size);
    }
    EXPECT_EQ(cb_->vtbl->IWITextGetCharAttrs(cb_, h, -4, &a), 6) << "a negative position is 0";
    // The record may keep its earlier contents here, so only the answer of 0 tells a plug-in that
    // nothing was read.
    EXPECT_EQ(cb_->vtbl->IWITextGetCharAttrs(cb_, Handle(Box(0, 0, 1, 1)), 0, &a), 0) << "not a text";
}

TEST_F(CallbackTextAttrs, ARunLongerThan255AnswersAtMost255) {
    TextFormatter* block = Block(std::u16string(300, u'x'));
    TextCharAttrs a;
    // 300 letters and the paragraph end form one run of 301, and the answer is cut to 255.
    EXPECT_EQ(cb_->vtbl->IWITextGetCharAttrs(cb_, Handle(block), 0, &a), 255);
    // The limit applies to what is left of the run and not to the run as a whole: 301 - 100 = 201
    // is under 255 and is returned unchanged.
    EXPECT_EQ(cb_->vtbl->IWITextGetCharAttrs(cb_, Handle(block), 100, &a), 201);
}

// Paragraph fields set on the second paragraph are read at any of its
// positions; the count runs to the paragraph's end (its end included),
// visible.
TEST_F(CallbackTextAttrs, ParagraphFieldsAndTheCountToTheParagraphsEnd) {
    // Visible positions: "first" is 0 to 4 with its end at 5, "second" is 6 to 11 with its end at
    // 12, and "last" starts at 13. The soft hyphen is stored at 9, so from there on stored
    // positions are one higher.
    TextFormatter* block = Block(u"first\rsec\u00ADond\rlast");
    OPtr<VDict> para(NewTagSet());
    PutTagInt(para.get(), tag::kAlignment, 2);
    PutTagFixed(para.get(), tag::kLeftIndent, F(4));
    PutTagFixed(para.get(), tag::kFirstIndent, F(-2));
    PutTagFixed(para.get(), tag::kRightIndent, F(6));
    PutTagFixed(para.get(), tag::kSpaceBefore, F(3));
    PutTagFixed(para.get(), tag::kSpaceAfter, F(5));
    PutTagFixed(para.get(), tag::kWordSpaceMin, F(0.7));
    PutTagFixed(para.get(), tag::kWordSpaceMax, F(2));
    PutTagInt(para.get(), tag::kKeepLines, 3);
    PutTagInt(para.get(), tag::kHyphenate, 1);
    // The range covers only three characters of "second", yet paragraph tags belong to the whole
    // paragraph. That is why position 10, outside the range, reads the same alignment below.
    block->GetText()->ApplyTags(6, 3, para.get(), nullptr, false);
    ::ElemHandle h = Handle(block);
    TextParaAttrs p;
    std::memset(&p, 0xAB, sizeof p);
    // The second paragraph holds visible positions 6 to 12 (its end at 12).
    ASSERT_EQ(cb_->vtbl->IWITextGetParaAttrs(cb_, h, 6, &p), 7);
    EXPECT_EQ(p.alignment, 2);
    // The letters in these names do not follow the order of the tags: the left indent is read as
    // indentA, the first-line indent as indentC and the right indent as indentB. The three
    // different values, 4, -2 and 6, catch a swap.
    EXPECT_EQ(p.indentA, F(4));
    EXPECT_EQ(p.indentC, F(-2));
    EXPECT_EQ(p.indentB, F(6));
    EXPECT_EQ(p.spaceBefore, F(3));
    EXPECT_EQ(p.spaceAfter, F(5));
    EXPECT_EQ(p.wordSpaceMin, F(0.7));
    EXPECT_EQ(p.wordSpaceMax, F(2));
    // The count comes from the kKeepLines tag, and the flag on the next line from kHyphenate.
    EXPECT_EQ(p.paraCount5643, 3);
    EXPECT_EQ(p.paraFlag5610, 1);
    for (const uint8_t* f = &p.setAlignment; f <= &p.setParaFlag5618; ++f)
        EXPECT_EQ(*f, 0);
    // From visible 10 the characters n and d and the paragraph end remain, hence 3. From position
    // 2 of the first paragraph, r, s, t and the end give 4.
    EXPECT_EQ(cb_->vtbl->IWITextGetParaAttrs(cb_, h, 10, &p), 3);
    EXPECT_EQ(p.alignment, 2);
    EXPECT_EQ(cb_->vtbl->IWITextGetParaAttrs(cb_, h, 2, &p), 4);
    EXPECT_EQ(p.alignment, 0) << "the first paragraph is left alone";
    EXPECT_EQ(cb_->vtbl->IWITextGetParaAttrs(cb_, Handle(Box(0, 0, 1, 1)), 0, &p), 0);
}

// The fill's colour; a stroke alone gives no fill colour; neither gives
// black; the stroke's colour by the second operation.
TEST_F(CallbackTextAttrs, ColoursOfFillsAndStrokes) {
    TextFormatter* block = Block(u"aaaa bbbb cccc");
    OPtr<Color6> red(NewColor6());
    red->SetCMYK(0, 65535, 65535, 0);
    OPtr<Color6> blue(NewColor6());
    blue->SetCMYK(65535, 65535, 0, 0);
    OPtr<BasicFill> fill(MakeBasicFill(red.get()));
    OPtr<BasicLine> line(MakeBasicLine(blue.get(), F(0.5)));
    OPtr<VDict> strokeOnly(NewTagSet());
    // Each of the three sets names both paint tags, null included, so the result depends on the
    // set and not on the paint a new text starts with.
    PutTagObject(strokeOnly.get(), tag::kTextFill, nullptr);
    PutTagObject(strokeOnly.get(), tag::kTextStroke, line.get());
    OPtr<VDict> none(NewTagSet());
    PutTagObject(none.get(), tag::kTextFill, nullptr);
    PutTagObject(none.get(), tag::kTextStroke, nullptr);
    OPtr<VDict> filled(NewTagSet());
    PutTagObject(filled.get(), tag::kTextFill, fill.get());
    PutTagObject(filled.get(), tag::kTextStroke, nullptr);
    // The ranges are 0 to 4, 5 to 9 and 10 to 13, the first two taking in the space after the
    // word. Asking one position into a run of five therefore gives a count of 4.
    block->GetText()->ApplyTags(0, 5, nullptr, filled.get(), false);
    block->GetText()->ApplyTags(5, 5, nullptr, strokeOnly.get(), false);
    block->GetText()->ApplyTags(10, 4, nullptr, none.get(), false);
    ::ElemHandle h = Handle(block);
    int32_t count = -1;
    EXPECT_EQ(cb_->vtbl->IWITextGetColor(cb_, h, 1, &count), red.get());
    EXPECT_EQ(count, 4);
    EXPECT_EQ(cb_->vtbl->IWITextGetStrokeColor(cb_, h, 1, &count), nullptr);
    // A null colour does not mean that the call was refused. The count of 4 on the next line shows
    // that a run was found; a refusal, as for the box at the end, gives null with a count of 0.
    EXPECT_EQ(cb_->vtbl->IWITextGetColor(cb_, h, 6, &count), nullptr) << "a stroke and no fill";
    EXPECT_EQ(count, 4);
    EXPECT_EQ(cb_->vtbl->IWITextGetStrokeColor(cb_, h, 6, &count), blue.get());
    // With neither paint the answer is a colour object that is not in the text's tags. It is told
    // apart from the stroke-only case, where null is returned.
    void* black = cb_->vtbl->IWITextGetColor(cb_, h, 11, &count);
    ASSERT_NE(black, nullptr) << "neither: the default text colour";
    uint16_t cmyk[4] = {};
    static_cast<Color6*>(black)->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[0], 0);
    EXPECT_EQ(cmyk[1], 0);
    EXPECT_EQ(cmyk[2], 0);
    // Only a lower bound is checked, so the exact amount of black is left open while the other
    // three inks must be exactly 0.
    EXPECT_GT(cmyk[3], 0xFF00);
    // Asking again at another position gives the same address, so a plug-in may compare the
    // default colour by pointer.
    EXPECT_EQ(cb_->vtbl->IWITextGetColor(cb_, h, 12, &count), black) << "made once";
    EXPECT_EQ(cb_->vtbl->IWITextGetColor(cb_, Handle(Box(0, 0, 1, 1)), 0, &count), nullptr);
    // The count is written even when the element is not a text; the 4 left from the earlier calls
    // is replaced by 0.
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace iw::mutant_test

namespace iw::mutant_test {
namespace {

using testlit::F;

class CallbackTextSetAttrs : public CallbackHostFixture {
protected:
    TextFormatter* Block(std::u16string_view chars) {
        return test::AddTextColumn(doc_.get(), layer_, chars, F(12), FixedRect{F(0), F(0), F(300), F(300)},
                                   "Liberation Sans");
    }
    // A record with nothing selected.
    TextCharAttrs Blank() {
        TextCharAttrs a;
        std::memset(&a, 0, sizeof a);
        cb_->vtbl->IWIInitCharAttrs(cb_, &a);
        // This has to follow the initialiser, which turns the flags on. The + 1 takes in usePsName
        // itself, since the difference of the two addresses stops just before it. Left uncleared,
        // a test of one field would write all of them.
        std::memset(&a.setFill, 0, size_t(&a.usePsName - &a.setFill) + 1);
        return a;
    }
    TextCharAttrs Read(TextFormatter* block, int32_t position) {
        TextCharAttrs a;
        // The answer of the read is dropped in this helper, so the record starts at zero: a read
        // that fails gives zeros, not whatever was on the stack.
        std::memset(&a, 0, sizeof a);
        cb_->vtbl->IWITextGetCharAttrs(cb_, Handle(block), position, &a);
        return a;
    }
    int32_t Set(TextFormatter* block, int32_t position, int32_t count, const TextCharAttrs& a) {
        return cb_->vtbl->IWITextSetCharAttrs(cb_, Handle(block), position, count, &a);
    }
};

// One field at a time, set on visible positions 2 to 4 of a text with a
// soft hyphen inside the range, read back there, with the characters
// around it unchanged; one undo puts everything back.
TEST_F(CallbackTextSetAttrs, EachSelectedFieldIsAppliedToTheVisibleRange) {
    // The check must be false for the untouched text as well as true for the changed one, since it
    // is also run just outside the range and after the undo. A value equal to the block's default,
    // such as a size of 12, would make the case fail. The size and style checks also look at each
    // other's field, because both are parts of one font.
    struct Case {
        const char* label;
        void (*select)(TextCharAttrs&);
        bool (*check)(const TextCharAttrs&);
    } cases[] = {
        {"baseline shift", [](TextCharAttrs& a) { a.setBaselineShift = 1, a.baselineShift = F(4); },
         [](const TextCharAttrs& a) { return a.baselineShift == F(4); }},
        {"point size", [](TextCharAttrs& a) { a.setPointSize = 1, a.pointSize = F(18); },
         [](const TextCharAttrs& a) { return a.pointSize == F(18) && a.styleIndex == 0; }},
        {"style", [](TextCharAttrs& a) { a.setStyle = 1, a.styleIndex = 1; },
         [](const TextCharAttrs& a) { return a.styleIndex == 1 && a.pointSize == F(12); }},
        {"family", [](TextCharAttrs& a) { a.setFontName = 1, std::strcpy(a.fontName, "Liberation Serif"); },
         [](const TextCharAttrs& a) { return std::strcmp(a.fontName, "Liberation Serif") == 0; }},
        {"PostScript name",
         [](TextCharAttrs& a) { a.usePsName = 1, std::strcpy(a.psName, "LiberationSerif-Italic"); },
         [](const TextCharAttrs& a) { return std::strcmp(a.fontName, "Liberation Serif") == 0 && a.styleIndex == 2; }},
        {"scale", [](TextCharAttrs& a) { a.setHorizontalScale = 1, a.horizontalScale = F(0.5); },
         [](const TextCharAttrs& a) { return a.horizontalScale == F(0.5); }},
        {"leading", [](TextCharAttrs& a) { a.setLeadingMode = a.setLeading = 1, a.leadingMode = 1, a.leading = F(30); },
         [](const TextCharAttrs& a) { return a.leadingMode == 1 && a.leading == F(30); }},
        {"kerning", [](TextCharAttrs& a) { a.setRangeKerning = 1, a.rangeKerning = F(0.25); },
         [](const TextCharAttrs& a) { return a.rangeKerning == F(0.25); }},
        {"keep together", [](TextCharAttrs& a) { a.setKeepOnSameLine = 1, a.keepOnSameLine = 1; },
         [](const TextCharAttrs& a) { return a.keepOnSameLine == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The soft hyphen is stored at 2, so visible 2 to 4 (c, d, e) are stored 3 to 5. A setter
        // that used the visible numbers as stored ones would hit the soft hyphen, c and d, and the
        // read at visible 4 would fail.
        TextFormatter* block = Block(u"ab\u00ADcdefgh");
        const std::u16string chars = block->GetText()->Characters();
        TextCharAttrs a = Blank();
        c.select(a);
        // The write needs an open command; without one the same call answers 0. Closing the
        // command and ending the plug-in call come before the reads and the undo, so Undo() has
        // one finished step to take back.
        ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Style"), 1);
        ASSERT_EQ(Set(block, 2, 3, a), 1);
        cb_->vtbl->IWIEndCommand(cb_);
        CbkEndPluginCall();
        EXPECT_EQ(block->GetText()->Characters(), chars);
        EXPECT_TRUE(c.check(Read(block, 2)));
        EXPECT_TRUE(c.check(Read(block, 4)));
        EXPECT_FALSE(c.check(Read(block, 1))) << "before the range";
        EXPECT_FALSE(c.check(Read(block, 5))) << "after the range";
        // The record is reused here only as a place to read into. A count of 3 shows that c, d and
        // e share one run that stops at the end of the range.
        EXPECT_EQ(cb_->vtbl->IWITextGetCharAttrs(cb_, Handle(block), 2, &a), 3) << "one run of three";
        Undo();
        EXPECT_FALSE(c.check(Read(block, 2))) << "undone";
        EXPECT_EQ(block->GetText()->Characters(), chars);
    }
}

TEST_F(CallbackTextSetAttrs, RefusalsAndChangesThatChangeNothing) {
    TextFormatter* block = Block(u"abcdefgh");
    TextCharAttrs a = Blank();
    a.setPointSize = 1;
    a.pointSize = F(18);
    // Without an open command: 0, nothing changed, no message.
    SinkTexts().clear();
    // A missing command is a silent refusal, unlike a bad count, which leaves a warning in the
    // sink. The size of 12 read below shows that the text was not changed first.
    EXPECT_EQ(Set(block, 0, 3, a), 0);
    EXPECT_TRUE(SinkTexts().empty());
    EXPECT_EQ(Read(block, 0).pointSize, F(12));
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Style"), 1);
    EXPECT_EQ(Set(block, 0, -1, a), 0);
    EXPECT_TRUE(Said("IWITextSetCharAttrs: Warning - setting 0 or negative number of characters.\n"));
    // The sink is emptied so that the next check cannot be met by the message from the count of
    // -1.
    SinkTexts().clear();
    // The answer and the message are the same as for a negative count. The East Asian character
    // setter further down differs: there a count of 0 answers 1 and gives no warning.
    EXPECT_EQ(Set(block, 0, 0, a), 0) << "0 without range kerning";
    EXPECT_TRUE(Said("IWITextSetCharAttrs: Warning - setting 0 or negative number of characters.\n"));
    // A size within 65/65536 of the run's keeps the very font.
    Object* before = GetTagObject(block->GetText()->CharTagsAt(1), tag::kFont);
    // Fixed values count in units of 1/65536, so 60 is 60/65536 of a point and under the limit of
    // 65. The write still answers 1, although the run keeps its font object.
    a.pointSize = F(12) + 60;
    ASSERT_EQ(Set(block, 0, 3, a), 1);
    EXPECT_EQ(GetTagObject(block->GetText()->CharTagsAt(1), tag::kFont), before);
    // A PostScript name the fonts do not know: the family before "-", the
    // style from the words after it.
    TextCharAttrs ps = Blank();
    // Only the PostScript name is selected. Family and style are not flagged, so both values read
    // back below must come from splitting the name.
    ps.usePsName = 1;
    std::strcpy(ps.psName, "Times-BoldItalic");
    // "Times-BoldItalic" splits into "Times" and "BoldItalic". Bold is 1 and italic is 2 in this
    // numbering, so the two words together give style 3.
    ASSERT_EQ(Set(block, 4, 2, ps), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    const TextCharAttrs times = Read(block, 4);
    EXPECT_STREQ(times.fontName, "Times");
    EXPECT_EQ(times.styleIndex, 3);
}

// A colour set on a range becomes a basic fill, overprinting when its black
// is above 0xFF00; a stroke colour goes on a new basic stroke.
TEST_F(CallbackTextSetAttrs, ColoursSetOnARange) {
    TextFormatter* block = Block(u"abcdefgh");
    OPtr<Color6> black(NewColor6());
    // 0xFF80 lies just above the limit of 0xFF00 and 0x8000 well below it, so the two fills differ
    // in overprinting though both are pure black ink.
    black->SetCMYK(0, 0, 0, 0xFF80);
    OPtr<Color6> grey(NewColor6());
    grey->SetCMYK(0, 0, 0, 0x8000);
    OPtr<Color6> blue(NewColor6());
    blue->SetCMYK(65535, 65535, 0, 0);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Colour"), 1);
    ASSERT_EQ(cb_->vtbl->IWITextSetColor(cb_, Handle(block), 0, 2, black.get()), 1);
    ASSERT_EQ(cb_->vtbl->IWITextSetColor(cb_, Handle(block), 2, 2, grey.get()), 1);
    ASSERT_EQ(cb_->vtbl->IWITextSetStrokeColor(cb_, Handle(block), 4, 2, blue.get()), 1);
    // The command is open and the range is good, so the 0 can only come from the object passed as
    // the colour.
    EXPECT_EQ(cb_->vtbl->IWITextSetColor(cb_, Handle(block), 0, 2, Box(0, 0, 1, 1)), 0) << "not a colour";
    cb_->vtbl->IWIEndCommand(cb_);
    TString* text = block->GetText();
    // The cast gives null for a fill of another type, so the asserts below check the type as well
    // as the presence before anything is called on the pointer.
    auto* first = ObjectCast<BasicFill>(GetTagObject(text->CharTagsAt(0), tag::kTextFill));
    auto* second = ObjectCast<BasicFill>(GetTagObject(text->CharTagsAt(2), tag::kTextFill));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->Overprints());
    EXPECT_FALSE(second->Overprints());
    int32_t count = 0;
    // The new fill refers to the colour object that was passed in, compared by address. The run is
    // 2 long because the grey fill starts at position 2.
    EXPECT_EQ(cb_->vtbl->IWITextGetColor(cb_, Handle(block), 0, &count), black.get());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(cb_->vtbl->IWITextGetStrokeColor(cb_, Handle(block), 4, &count), blue.get());
    // The stroke was set on 4 and 5 only, so 6 is the first position past it.
    EXPECT_EQ(cb_->vtbl->IWITextGetStrokeColor(cb_, Handle(block), 6, &count), nullptr);
}

}  // namespace
}  // namespace iw::mutant_test

namespace iw::mutant_test {
namespace {

using testlit::F;

class CallbackTextSetPara : public CallbackHostFixture {};

// Paragraph attributes on a range that touches the second and third
// paragraphs (the last one included), one undo step; equal spacing values
// are spread in the stored tags and in the plug-in's record.
TEST_F(CallbackTextSetPara, ParagraphsTouchedByTheRangeTakeTheAttributes) {
    TextFormatter* block = test::AddTextColumn(doc_.get(), layer_, u"first\rsec\u00ADond\rlast", F(12),
                                               FixedRect{F(0), F(0), F(300), F(300)}, "Liberation Sans");
    const std::u16string chars = block->GetText()->Characters();
    TextParaAttrs a;
    cb_->vtbl->IWIInitParaAttrs(cb_, &a);
    // The initialiser leaves the ten set flags on; clearing them keeps the record's default
    // indents and spacing from being written along with the three fields chosen next.
    std::memset(&a.setAlignment, 0, 10);
    a.setAlignment = 1;
    a.alignment = 3;
    a.setWordSpacing = 1;
    // One flag, setWordSpacing, covers all three values. They are made equal on purpose, which is
    // the condition for the spreading checked below.
    a.wordSpaceMin = a.wordSpaceOpt = a.wordSpaceMax = kFixedOne;
    a.setParaCount5643 = 1;
    a.paraCount5643 = 4;
    SinkTexts().clear();
    EXPECT_EQ(cb_->vtbl->IWITextSetParaAttrs(cb_, Handle(block), 8, 6, &a), 0) << "no open command";
    EXPECT_TRUE(SinkTexts().empty());
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Paragraphs"), 1);
    // With the command now open, a count of 0 is refused for its own reason, and this time with a
    // warning.
    EXPECT_EQ(cb_->vtbl->IWITextSetParaAttrs(cb_, Handle(block), 8, 0, &a), 0);
    EXPECT_TRUE(Said("IWITextSetParaAttrs: Warning - setting 0 or negative number of characters.\n"));
    // Visible 8 ("c" of "second") for 6: into "last".
    ASSERT_EQ(cb_->vtbl->IWITextSetParaAttrs(cb_, Handle(block), 8, 6, &a), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();
    // The setter writes into the caller's record. A twentieth of 65536 is 3276.8, taken as 3276:
    // the minimum becomes 65536 - 3276 = 62260 and the maximum 65536 + 3276 = 68812, while the
    // optimum stays. A plug-in that uses the record again sends the spread values.
    EXPECT_EQ(a.wordSpaceMin, 62260);
    EXPECT_EQ(a.wordSpaceOpt, kFixedOne);
    EXPECT_EQ(a.wordSpaceMax, 68812);
    EXPECT_EQ(block->GetText()->Characters(), chars);
    TextParaAttrs back;
    // The range 8 to 13 runs from the c of "second" to the l of "last". Position 6 lies before it
    // but in the same paragraph, and 14 lies after it in the last one; both must show the change.
    // Position 2 is in the first paragraph, which the range does not reach.
    struct Case {
        int32_t position;
        int16_t alignment;
    } cases[] = {{2, 0}, {6, 3}, {11, 3}, {14, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_GT(cb_->vtbl->IWITextGetParaAttrs(cb_, Handle(block), c.position, &back), 0);
        EXPECT_EQ(back.alignment, c.alignment);
        if (c.alignment) {
            EXPECT_EQ(back.wordSpaceMin, 62260);
            EXPECT_EQ(back.wordSpaceMax, 68812);
            EXPECT_EQ(back.paraCount5643, 4);
        }
    }
    // Two paragraphs were changed by one command, so a single undo has to restore both.
    Undo();
    for (int32_t p : {6, 14}) {
        ASSERT_GT(cb_->vtbl->IWITextGetParaAttrs(cb_, Handle(block), p, &back), 0);
        EXPECT_EQ(back.alignment, 0) << "undone at " << p;
    }
}

}  // namespace
}  // namespace iw::mutant_test

namespace iw::mutant_test {
namespace {

using testlit::F;

class CallbackTextDefaults : public CallbackHostFixture {};

// The document's current text attributes read into both records, and
// selected values (the font only with style, size and family) merged into
// them.
TEST_F(CallbackTextDefaults, CurrentAttributesAreReadAndMerged) {
    OPtr<VDict> start(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, F(10)));
    PutTagObject(start.get(), tag::kFont, font.get());
    PutTagInt(start.get(), tag::kAlignment, 1);
    // The defaults live in the document under this name as a tag set, so the test can plant them
    // and later look at what the callback stored.
    doc_->SetValue("TextAttrsCur", start.get());
    TextCharAttrs c;
    TextParaAttrs p;
    ASSERT_EQ(cb_->vtbl->IWITextGetDefaultAttrs(cb_, &c, &p), 1);
    EXPECT_STREQ(c.fontName, "Liberation Sans");
    EXPECT_EQ(c.pointSize, F(10));
    EXPECT_EQ(p.alignment, 1);
    // Reading clears the set flags, so writing the same record straight back selects nothing until
    // the plug-in turns a flag on.
    EXPECT_EQ(p.setAlignment, 0);
    // Either record may be left out. With both null the call still answers 1, because the answer
    // tells whether the document has current attributes.
    EXPECT_EQ(cb_->vtbl->IWITextGetDefaultAttrs(cb_, nullptr, nullptr), 1);

    // Only the flags are reset. The values read above stay in the record, which is why the family
    // and size are still there for the later steps.
    std::memset(&c.setFill, 0, size_t(&c.usePsName - &c.setFill) + 1);
    c.setBaselineShift = 1;
    c.baselineShift = F(2);
    c.setPointSize = 1;
    c.pointSize = F(20);  // without style and family: no new font
    std::memset(&p.setAlignment, 0, 10);
    p.setAlignment = 1;
    p.alignment = 2;
    ASSERT_EQ(cb_->vtbl->IWITextSetDefaultAttrs(cb_, &c, &p), 1);
    auto* now = ObjectCast<VDict>(doc_->GetValue("TextAttrsCur"));
    ASSERT_NE(now, nullptr);
    // The address comparison can be relied on because start still holds the first set, so its
    // memory cannot be handed out again for the new one.
    EXPECT_NE(now, start.get()) << "a new set";
    EXPECT_EQ(GetTagFixed(now, tag::kBaselineShift), F(2));
    EXPECT_EQ(GetTagInt(now, tag::kAlignment), 2);
    // A size of 20 was selected, yet the font is the same object as before. A font is one tag
    // holding family, style and size together, and it is replaced only when all three are
    // selected.
    EXPECT_EQ(GetTagObject(now, tag::kFont), font.get());
    // The size flag and the value of 20 are still set from the previous write, so these two flags
    // complete the three that a new font needs.
    c.setStyle = c.setFontName = 1;
    c.styleIndex = 1;
    std::strcpy(c.fontName, "Liberation Serif");
    ASSERT_EQ(cb_->vtbl->IWITextSetDefaultAttrs(cb_, &c, nullptr), 1);
    // The current set is fetched again and not taken from the earlier pointer, since a write puts
    // a new set into the document.
    auto* made = ObjectCast<KVXFont>(GetTagObject(ObjectCast<VDict>(doc_->GetValue("TextAttrsCur")), tag::kFont));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetFamilyText(), "Liberation Serif");
    EXPECT_EQ(made->GetStyle(), 1);
    EXPECT_EQ(made->GetSize(), F(20));
    // Without current attributes both answer 0.
    doc_->SetValue("TextAttrsCur", nullptr);
    EXPECT_EQ(cb_->vtbl->IWITextGetDefaultAttrs(cb_, &c, &p), 0);
    EXPECT_EQ(cb_->vtbl->IWITextSetDefaultAttrs(cb_, &c, &p), 0);
}

}  // namespace
}  // namespace iw::mutant_test

#include "Core/Mutant/CallbackText.h"
#include "Win/View/PluginTextEditing.h"
#include "Win/View/TextWndw.h"

namespace iw::mutant_test {
namespace {

using testlit::F;

class CallbackTextModalDialog : public CallbackHostFixture {};

// While the text editor window is open as the modal text dialog, an
// attribute change goes to the window's selection, not to the element and
// range given.
TEST_F(CallbackTextModalDialog, AttributesGoToTheDialogsSelection) {
    InstallPluginTextEditing();
    // The editing hooks are shared by the whole process. A destructor puts back an empty set even
    // when an assert leaves the test early, and since it is declared before the window, the window
    // is gone by the time it runs.
    struct Uninstall {
        ~Uninstall() { SetPluginTextEditing(PluginTextEditing{}); }
    } uninstall;
    TextFormatter* block = test::AddTextColumn(doc_.get(), layer_, u"abcdefgh", F(12),
                                               FixedRect{F(0), F(0), F(300), F(300)}, "Liberation Sans");
    OPtr<TextWndw> window(NewTextWndw());
    window->Open(doc_.get(), block->GetText(), block, nullptr);
    ASSERT_TRUE(window->IsOpen());
    // The open window is stored as a value of the document. The assert makes sure of this before
    // the write, which would otherwise take the ordinary path to the element.
    ASSERT_EQ(doc_->GetValue("ModalTextDialog"), window.get());
    // Start 5 and length 2, so positions 5 and 6 are selected. The call below names 0 and 2
    // instead, so the two possible targets do not overlap.
    window->SetSelection(5, 2);
    TextCharAttrs a;
    cb_->vtbl->IWIInitCharAttrs(cb_, &a);
    std::memset(&a.setFill, 0, size_t(&a.usePsName - &a.setFill) + 1);
    a.setBaselineShift = 1;
    a.baselineShift = F(6);
    // No command is open here, and the call still answers 1. On the ordinary path the same call
    // would answer 0.
    ASSERT_EQ(cb_->vtbl->IWITextSetCharAttrs(cb_, Handle(block), 0, 2, &a), 1);
    // The window edits a working text of its own. The change has to be looked for there, while the
    // block's text stays at 0 for as long as the window has not handed it over.
    TString* working = window->GetCurrentText();
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(GetTagFixed(working->CharTagsAt(5), tag::kBaselineShift), F(6));
    EXPECT_EQ(GetTagFixed(working->CharTagsAt(6), tag::kBaselineShift), F(6));
    EXPECT_EQ(GetTagFixed(working->CharTagsAt(4), tag::kBaselineShift), 0);
    EXPECT_EQ(GetTagFixed(working->CharTagsAt(0), tag::kBaselineShift), 0) << "the range given is not used";
    EXPECT_EQ(GetTagFixed(block->GetText()->CharTagsAt(0), tag::kBaselineShift), 0) << "the element waits for OK";
    window->Close(false);
}

}  // namespace
}  // namespace iw::mutant_test

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Core/Db/CommandStack.h"

namespace iw::mutant_test {
namespace {

using testlit::F;
namespace fs = std::filesystem;

class CallbackTextShout : public CallbackHostFixture {};

// A C plug-in upper-cases the selected block, sets it bold at 18 points and
// shifts its second paragraph by 4 points, all in one command that one undo
// takes back.
TEST_F(CallbackTextShout, APlugInStylesTheSelectedBlockInOneCommand) {
    // The references the fixture holds are given back before the host that supplied them is
    // stopped. Setting the pointers to null keeps them from being released a second time.
    for (::IPexUnknown** i : {reinterpret_cast<::IPexUnknown**>(&iw60_), reinterpret_cast<::IPexUnknown**>(&iw80_),
                              reinterpret_cast<::IPexUnknown**>(&iw90_)}) {
        (*i)->vtbl->Release(*i);
        *i = nullptr;
    }
    StopModletHost(true);
    // Static, so that the hook below can use it without a capture and it outlives the hooks
    // object. A static also keeps its contents when the case is repeated in one process, hence the
    // clear().
    static std::vector<std::pair<std::string, ::IPexDictionary*>> entries;
    entries.clear();
    ModletShellHooks hooks;
    hooks.prepareMenus = [] { return std::string(); };
    hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                           ModletItemRecord* out) {
        // The entry is added before the number is taken, so the first item gets 1001 and no two
        // items share a number.
        entries.emplace_back(std::string(category) + "/" + name, entry);
        out->commandId = uint16_t(1000 + entries.size());
    };
    // The hooks have to be in place before the host is started again, because the menu items
    // arrive through them while plug-ins are loaded.
    SetModletShellHooks(hooks);
    // An empty variable counts as unset. Otherwise the folder is found from the running program:
    // for /b/tests/run it is /b/testplugins.
    const char* env = std::getenv("IW_TEST_PLUGINS");
    const fs::path plugins = env && *env ? fs::path(env)
                                         : fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins";
    // The copy goes into the plug-in folder before the host starts. copy_file throws if it cannot
    // copy or if the target already exists, so a wrong folder stops the test here.
    fs::copy_file(plugins / "shout_text.m32", root_ / "plugins" / "shout_text.m32");
    const fs::path marker = root_ / "marker";
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    StartModletHost(kModletStartFull);
    // The old pointer belonged to the host that was stopped, so cb_ is taken anew before any call
    // goes through it.
    cb_ = GetHostIwCallbackObject();
    ::IPexDictionary* item = nullptr;
    // The item is looked up by category and name and not by position, so other plug-ins in the
    // folder do not matter. Without a match it stays null and the assert below ends the test.
    for (const auto& [path, entry] : entries)
        if (path == "Sample Edits/Shout")
            item = entry;
    ASSERT_NE(item, nullptr);
    TextFormatter* block = test::AddTextColumn(doc_.get(), layer_, u"quiet words\rsecond line", F(12),
                                               FixedRect{F(0), F(0), F(300), F(300)}, "Liberation Sans");
    // This block is a control: it lies beside the first one, is not selected, and must keep its
    // text.
    TextFormatter* other = test::AddTextColumn(doc_.get(), layer_, u"left alone", F(12),
                                               FixedRect{F(400), F(0), F(600), F(300)}, "Liberation Sans");
    test::SelectElements(doc_.get(), {block});
    doc_->SnapshotSelection(false, false);
    RunModletItem(item, false);
    ::unsetenv("IW_SAMPLE_MARKER");
    // If the plug-in wrote nothing, the file cannot be opened and line stays empty, so the
    // comparison below fails with a readable message.
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "shouted 1");
    // The texts were added without the final paragraph end; it shows up here because the stored
    // characters include it.
    EXPECT_EQ(block->GetText()->Characters(), u"QUIET WORDS\rSECOND LINE\r");
    EXPECT_EQ(other->GetText()->Characters(), u"left alone\r");
    TextCharAttrs a;
    // "quiet words" is 0 to 10 with its end at 11, so the second paragraph starts at 12. Two
    // positions are taken from each paragraph, and only those from 12 on may carry the shift.
    for (int32_t p : {0, 5, 12, 20}) {
        SCOPED_TRACE(p);
        ASSERT_GT(cb_->vtbl->IWITextGetCharAttrs(cb_, Handle(block), p, &a), 0);
        EXPECT_EQ(a.pointSize, F(18));
        EXPECT_EQ(a.styleIndex, 1);
        EXPECT_EQ(a.baselineShift, p >= 12 ? F(4) : 0);
    }
    // The command on top carries the plug-in's name for its work, and the single Undo() after it
    // must bring back the text, the size and the shift together.
    EXPECT_EQ(doc_->GetCommandStack()->Top()->GetName(), MNameIntern("Shout"));
    Undo();
    EXPECT_EQ(block->GetText()->Characters(), u"quiet words\rsecond line\r");
    ASSERT_GT(cb_->vtbl->IWITextGetCharAttrs(cb_, Handle(block), 12, &a), 0);
    EXPECT_EQ(a.pointSize, F(12));
    EXPECT_EQ(a.baselineShift, 0);
}

}  // namespace
}  // namespace iw::mutant_test

namespace iw::mutant_test {
namespace {

// The East Asian records' initialisers: the defaults at the offsets plug-ins
// read, every set flag cleared, and the version word, the version 2 fields
// and the padding left as they were.
TEST_F(CallbackTextAttrs, DbcsInitialisersWriteTheDefaultsAndLeaveTheVersionFields) {
    // The East Asian calls are on an interface of their own, asked for through the main one. The
    // reference obtained here is released at the end of the case.
    void* made = nullptr;
    ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIwDbcsCallback, &made), 0);
    auto* dbcs = static_cast<::IPexIwDbcsCallback*>(made);
    // Copying the four bytes avoids reading an integer through a pointer into a byte array, which
    // need not be aligned for it.
    auto word = [](const void* record, size_t offset) {
        int32_t v = 0;
        std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
        return v;
    };
    constexpr int32_t kUntouched = int32_t(0xABABABABu);

    // One byte more than the record is kept as a guard. If the initialiser wrote past the end, the
    // last 0xAB, here at index 23, would be gone.
    uint8_t c[sizeof(DbcsCharAttrs) + 1];
    std::memset(c, 0xAB, sizeof c);
    dbcs->vtbl->IWIInitDbcsCharAttrs(dbcs, reinterpret_cast<DbcsCharAttrs*>(c));
    EXPECT_EQ(word(c, 0), kUntouched) << "version";
    EXPECT_EQ(word(c, 4), 0) << "charset";
    EXPECT_EQ(word(c, 8), kFixedOne) << "vertical scale";
    EXPECT_EQ(word(c, 12), 1) << "mode 5971";
    EXPECT_EQ(word(c, 16), kUntouched) << "version 2 value";
    EXPECT_EQ(c[20], 0);
    EXPECT_EQ(c[21], 0);
    EXPECT_EQ(c[22], 0xAB) << "version 2 flag";
    EXPECT_EQ(c[23], 0xAB) << "past the record";

    uint8_t p[sizeof(DbcsParaAttrs) + 1];
    std::memset(p, 0xAB, sizeof p);
    dbcs->vtbl->IWIInitDbcsParaAttrs(dbcs, reinterpret_cast<DbcsParaAttrs*>(p));
    // Offsets jump from 20 to 28 because byte 24 is a single flag followed by three bytes of
    // padding, checked separately below. 0xE666 and 0x11999 are 0.9 and 1.1 of 65536, the same
    // values as the 58982 and 72089 in the first paragraph record.
    const struct {
        size_t offset;
        int32_t value;
    } words[] = {{0, kUntouched}, {4, 0xE666}, {8, kFixedOne}, {12, 0x11999}, {16, 0}, {20, 0},
                 {28, 0x8000},    {32, 0x4000}};
    for (const auto& w : words)
        EXPECT_EQ(word(p, w.offset), w.value) << w.offset;
    EXPECT_EQ(p[24], 0) << "flag 5987";
    for (size_t i = 25; i <= 27; ++i)
        EXPECT_EQ(p[i], 0xAB) << "padding " << i;
    for (size_t i = 36; i <= 38; ++i)
        EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(p[39], 0xAB) << "version 2 flag 6074";
    // Here the flags are cleared, the opposite of IWIInitCharAttrs and IWIInitParaAttrs, which
    // turn them on. A plug-in using this record has to select each field it wants written.
    for (size_t i = 40; i <= 48; ++i)
        EXPECT_EQ(p[i], 0) << "set flag " << i;
    EXPECT_EQ(p[49], 0xAB) << "version 2 set flag";
    EXPECT_EQ(p[50], 0xAB) << "past the record";
    // A null record is ignored.
    dbcs->vtbl->IWIInitDbcsCharAttrs(dbcs, nullptr);
    dbcs->vtbl->IWIInitDbcsParaAttrs(dbcs, nullptr);
    dbcs->vtbl->Release(dbcs);
}

// The version 2 initialisers: nothing in the Western edition; in the
// Japanese one the first version's defaults, version 2 and the version 2
// fields cleared.
TEST_F(CallbackTextAttrs, Version2InitialisersWorkOnlyInDoubleByteEditions) {
    // The edition is a setting of the whole process, so it is switched by an object and goes back
    // to "0" even if the assert inside the block returns early.
    struct Edition {
        Edition() { ReadEditionCode("1"); }
        ~Edition() { ReadEditionCode("0"); }
    };
    DbcsCharAttrs c;
    DbcsParaAttrs p;
    std::memset(&c, 0xAB, sizeof c);
    std::memset(&p, 0xAB, sizeof p);
    // The answer is 0 in both editions, so it does not tell whether the record was filled. Only
    // the contents do, which is why the records were filled with 0xAB first.
    EXPECT_EQ(iw80_->vtbl->IWIInitCharAttrs80(iw80_, &c), 0);
    EXPECT_EQ(iw80_->vtbl->IWIInitParaAttrs80(iw80_, &p), 0);
    EXPECT_EQ(c.version, int32_t(0xABABABABu)) << "the Western edition leaves the record";
    EXPECT_EQ(p.cjkSpaceMin, int32_t(0xABABABABu));
    {
        Edition japanese;
        ASSERT_TRUE(IsDoubleByteMode());
        EXPECT_EQ(iw80_->vtbl->IWIInitCharAttrs80(iw80_, &c), 0);
        EXPECT_EQ(iw80_->vtbl->IWIInitParaAttrs80(iw80_, &p), 0);
    }
    EXPECT_EQ(c.version, 2);
    EXPECT_EQ(c.verticalScale, kFixedOne);
    EXPECT_EQ(c.charMode5971, 1);
    EXPECT_EQ(c.charValue6083, 0);
    // The flags are unsigned bytes, so their sum is 0 only when each one of them is 0.
    EXPECT_EQ(c.setVerticalScale + c.setCharMode5971 + c.setCharValue6083, 0);
    EXPECT_EQ(p.version, 2);
    EXPECT_EQ(p.cjkSpaceMax, 0x11999);
    EXPECT_EQ(p.paraValue6052, 0x4000);
    EXPECT_EQ(p.paraFlag6074, 0);
    EXPECT_EQ(p.setParaFlag6074, 0);
    EXPECT_EQ(p.setCjkSpacing, 0);
}

}  // namespace
}  // namespace iw::mutant_test

namespace iw::mutant_test {
namespace {

using testlit::F;

// The East Asian reads and writes, in the edition the case names: the
// values stored as tags of the runs and paragraphs, read back through both
// interfaces, and the refusals.
class CallbackTextDbcs : public CallbackHostFixture {
protected:
    void SetUp() override {
        // The base has to run first, since it provides the cb_ that the next call goes through.
        CallbackHostFixture::SetUp();
        void* made = nullptr;
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIwDbcsCallback, &made), 0);
        dbcs_ = static_cast<::IPexIwDbcsCallback*>(made);
    }
    void TearDown() override {
        // The test framework runs TearDown even when an assert in SetUp failed, and then dbcs_ is
        // still null. The interface is released before the base takes down the rest.
        if (dbcs_)
            dbcs_->vtbl->Release(dbcs_);
        // Cases of this suite switch the edition and leave it so. Putting it back here keeps a
        // later test from running in a double-byte edition.
        ReadEditionCode("0");
        CallbackHostFixture::TearDown();
    }
    TextFormatter* Block(std::u16string_view chars) {
        return test::AddTextColumn(doc_.get(), layer_, chars, F(12), FixedRect{F(0), F(0), F(300), F(300)},
                                   "Liberation Sans");
    }
    // No initialiser is called: a zeroed record has no field selected, and the version is set by
    // hand because it decides whether the version 2 field is considered.
    static DbcsCharAttrs BlankChar(int32_t version) {
        DbcsCharAttrs a;
        std::memset(&a, 0, sizeof a);
        a.version = version;
        return a;
    }
    static DbcsParaAttrs BlankPara(int32_t version) {
        DbcsParaAttrs a;
        std::memset(&a, 0, sizeof a);
        a.version = version;
        return a;
    }
    // Runs one write inside a command of its own.
    template <class F>
    int32_t InCommand(F&& write) {
        // Only EXPECT can be used here, as ASSERT needs a function returning void. The command is
        // closed whatever the write answers, so a refused write does not leave it open for the
        // next case. Inside this template F is the type of the callable and hides the fixed-point
        // helper of the same name.
        EXPECT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "East Asian"), 1);
        const int32_t answer = write();
        cb_->vtbl->IWIEndCommand(cb_);
        CbkEndPluginCall();
        return answer;
    }
    ::IPexIwDbcsCallback* dbcs_ = nullptr;
};

TEST_F(CallbackTextDbcs, CharacterValuesAreStoredReadAndUndone) {
    ReadEditionCode("1");
    // The soft hyphen is stored at 3, between c and d. Visible 1 to 3 are b, c and d, and visible
    // 4, the first character after the range, is stored at 5.
    TextFormatter* block = Block(u"abc\u00ADdefgh");
    DbcsCharAttrs a = BlankChar(1);
    a.setVerticalScale = 1;
    a.verticalScale = F(0.75);
    a.setCharMode5971 = 1;
    a.charMode5971 = 7;  // outside 0..2: stored as 0
    ASSERT_EQ(InCommand([&] { return dbcs_->vtbl->IWITextSetDbcsCharAttrs(dbcs_, Handle(block), 1, 3, &a); }), 1);
    TString* text = block->GetText();
    // Visible 1..3 are stored 1, 2, (the soft hyphen), 4.
    EXPECT_EQ(GetTagFixed(text->CharTagsAt(1), tag::kCjkVerticalScale), F(0.75));
    EXPECT_EQ(GetTagInt(text->CharTagsAt(4), tag::kCjkGroupMode), 0);
    // A value of 0 alone would not prove that the mode was written, so the presence of the tag is
    // checked as well.
    EXPECT_TRUE(HasTag(text->CharTagsAt(4), tag::kCjkGroupMode));
    EXPECT_FALSE(HasTag(text->CharTagsAt(5), tag::kCjkVerticalScale)) << "after the range";
    DbcsCharAttrs out;
    std::memset(&out, 0xAB, sizeof out);
    out.version = 1;
    EXPECT_EQ(dbcs_->vtbl->IWITextGetDbcsCharAttrs(dbcs_, Handle(block), 1, &out), 3) << "visible run length";
    EXPECT_EQ(out.verticalScale, F(0.75));
    EXPECT_EQ(out.charMode5971, 0);
    EXPECT_EQ(out.setVerticalScale + out.setCharMode5971, 0);
    EXPECT_EQ(out.charValue6083, int32_t(0xABABABABu)) << "slot 5 leaves the version 2 value";
    EXPECT_EQ(out.charset, 0) << "a Western font";
    // From visible 5 the letters f, g and h and the paragraph end remain, hence 4.
    EXPECT_EQ(dbcs_->vtbl->IWITextGetDbcsCharAttrs(dbcs_, Handle(block), 5, &out), 4);
    // The missing mode and the rejected one differ: a run without the tag reads as 1, while the 7
    // written above was stored and read as 0.
    EXPECT_EQ(out.charMode5971, 1) << "no mode reads as 1";
    Undo();
    EXPECT_FALSE(HasTag(text->CharTagsAt(1), tag::kCjkVerticalScale)) << "undone";
    EXPECT_EQ(dbcs_->vtbl->IWITextGetDbcsCharAttrs(dbcs_, Handle(Box(0, 0, 1, 1)), 0, &out), 0) << "not a text";
}

TEST_F(CallbackTextDbcs, Version2ValueCountsAndEditions) {
    // Each case differs from the first in the edition, the version or the count, and the last
    // three columns say what must follow. The answer alone is not enough: three cases answer 1,
    // but only one of them stores the value.
    struct Case {
        const char* label;
        const char* edition;
        int32_t version;
        int32_t count;
        int32_t answer;
        bool stored6083;
        bool warned;
    } cases[] = {
        {"version 2 value", "1", 2, 2, 1, true, false},
        {"a version 1 record never sets 6083", "1", 1, 2, 1, false, false},
        {"count 0 applies silently", "1", 2, 0, 1, false, false},
        {"count -1 warns", "1", 2, -1, 0, false, true},
        {"the Western edition does nothing", "0", 2, 2, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReadEditionCode(c.edition);
        TextFormatter* block = Block(u"abcdef");
        DbcsCharAttrs a = BlankChar(c.version);
        a.setCharValue6083 = 1;  // byte 22, set in every case
        // The low 16 bits of 0x11234 are 0x1234. A value that fits in 16 bits would not show the
        // cut.
        a.charValue6083 = 0x11234;  // a 16-bit value: 0x1234 kept
        SinkTexts().clear();
        EXPECT_EQ(InCommand([&] { return iw80_->vtbl->IWITextSetCharAttrs80(iw80_, Handle(block), 1, c.count, &a); }),
                  c.answer);
        EXPECT_EQ(HasTag(block->GetText()->CharTagsAt(1), tag::kCjkField), c.stored6083);
        EXPECT_EQ(Said("IWITextSetCharAttrs: Warning - setting 0 or negative number of characters.\n"), c.warned);
        DbcsCharAttrs out = BlankChar(2);
        // Presetting -1 separates two outcomes: in the Japanese edition a missing value is written
        // as 0, while in the Western edition the record is left alone. The answer is 0 either way.
        out.charValue6083 = -1;
        const int32_t read = iw80_->vtbl->IWITextGetCharAttrs80(iw80_, Handle(block), 1, &out);
        EXPECT_EQ(read, 0);
        if (std::string(c.edition) == "1")
            EXPECT_EQ(out.charValue6083, c.stored6083 ? 0x1234 : 0);
        else
            EXPECT_EQ(out.charValue6083, -1) << "left alone";
    }
}

// Paragraph values: the spacing triple and 5978 in every double-byte
// edition, the Japanese-only values in the Japanese edition, 6074 only from
// a version 2 record there.
TEST_F(CallbackTextDbcs, ParagraphValuesByEdition) {
    const TagId japaneseOnly[] = {tag::kKinsokuMode,     tag::kJapaneseJustify, tag::kJapaneseLineStart,
                                  tag::kJapaneseSwitch1, tag::kJapaneseSwitch2, tag::kJapaneseAmount1,
                                  tag::kJapaneseAmount2};
    struct Case {
        const char* label;
        const char* edition;
        // Chooses the interface: true goes through iw80_ and false through dbcs_. The record is
        // version 2 in all three cases, so the first case shows that the older call does not store
        // 6074 even then.
        bool eighty;
        bool japanese;
        bool flag6074;
    } cases[] = {
        {"Japanese, slot 8", "1", false, true, false},
        {"Japanese, slot 50", "1", true, true, true},
        {"Traditional Chinese, slot 50", "2", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReadEditionCode(c.edition);
        TextFormatter* block = Block(u"first\rsecond\rthird");
        DbcsParaAttrs a = BlankPara(2);
        // Selects all ten fields at once, the version 2 one included, so any tag missing below was
        // left out because of the edition or the interface and not because it was not asked for.
        std::memset(&a.setCjkSpacing, 1, 10);
        a.cjkSpaceMin = F(0.5);
        a.cjkSpaceOpt = F(1);
        a.cjkSpaceMax = F(2);
        a.paraMode5915 = 2;
        a.paraMode5923 = 1;
        a.paraFlag5987 = 9;
        a.paraByte6027 = 3;
        a.paraByte6035 = 4;
        a.paraValue6044 = F(0.125);
        a.paraValue6052 = F(0.375);
        a.paraFlag5978 = 1;
        a.paraFlag6074 = 1;
        const int32_t answer = InCommand([&] {
            return c.eighty ? iw80_->vtbl->IWITextSetParaAttrs80(iw80_, Handle(block), 7, 2, &a)
                            : dbcs_->vtbl->IWITextSetDbcsParaAttrs(dbcs_, Handle(block), 7, 2, &a);
        });
        // The newer call answers 0 even though it writes, so its success can only be judged from
        // the tags checked next.
        EXPECT_EQ(answer, c.eighty ? 0 : 1);
        VDict* second = block->GetText()->ParaTagsAt(7);
        EXPECT_EQ(GetTagFixed(second, tag::kCjkSpaceMin), F(0.5));
        EXPECT_EQ(GetTagFixed(second, tag::kCjkSpaceMax), F(2));
        EXPECT_TRUE(GetTagBool(second, tag::kVerticalRun));
        for (TagId id : japaneseOnly)
            EXPECT_EQ(HasTag(second, id), c.japanese) << id;
        EXPECT_EQ(HasTag(second, tag::kJapaneseFlag), c.flag6074);
        EXPECT_FALSE(HasTag(block->GetText()->ParaTagsAt(0), tag::kCjkSpaceMin)) << "the first paragraph";
        DbcsParaAttrs out = BlankPara(2);
        // A value that neither a stored flag nor a cleared one would produce, so the later
        // comparison proves that the read does not touch this field.
        out.paraFlag6074 = 0x55;
        EXPECT_EQ(dbcs_->vtbl->IWITextGetDbcsParaAttrs(dbcs_, Handle(block), 8, &out), 5) << "to the paragraph's end";
        EXPECT_EQ(out.cjkSpaceOpt, F(1));
        EXPECT_EQ(out.paraFlag5978, 1);
        // The 9 written above comes back as 1: any value other than 0 is kept only as on. In the
        // Chinese edition the tag was not stored, and the field reads 0.
        EXPECT_EQ(out.paraFlag5987, c.japanese ? 1 : 0);
        if (c.japanese) {
            EXPECT_EQ(out.paraValue6052, F(0.375));
        }
        EXPECT_EQ(out.paraFlag6074, 0x55) << "not read";
        for (const uint8_t* f = &out.setCjkSpacing; f <= &out.setParaValue6052; ++f)
            EXPECT_EQ(*f, 0);
        EXPECT_EQ(iw80_->vtbl->IWITextGetParaAttrs80(iw80_, Handle(block), 8, &out), 0);
        SinkTexts().clear();
        // No command is open at this point, and the warning still comes, so the count is judged
        // before the command is.
        EXPECT_EQ(dbcs_->vtbl->IWITextSetDbcsParaAttrs(dbcs_, Handle(block), 0, 0, &a), 0);
        EXPECT_TRUE(Said("IWITextSetParaAttrs: Warning - setting 0 or negative number of characters.\n"));
    }
}

}  // namespace
}  // namespace iw::mutant_test

#include "text/content/ContainerTagIds.h"

namespace iw::mutant_test {
namespace {

using testlit::F;

// The right-to-left edition reads attributes by visual run: in a
// right-to-left block the line's start is its Hebrew run, stored last;
// elsewhere the style run as in the Western edition.
TEST_F(CallbackTextAttrs, TheRightToLeftEditionReadsTheVisualRunAtALineStart) {
    // Declared first, so the edition goes back to left to right after the font and the tags are
    // gone, and also when an assert ends the test early.
    struct Edition {
        Edition() { SetRightToLeftEdition(true); }
        ~Edition() { SetRightToLeftEdition(false); }
    } rightToLeft;
    TextFormatter* block = Block(u"abc def");
    OPtr<KVXFont> hebrew(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(20)));
    PutTagInt(hebrew.get(), tag::kFontCharset, 177);
    // The case rests on the font being right to left; with a font that is not, the last read would
    // find no Hebrew run. The assert fails here with the cause in view.
    ASSERT_TRUE(hebrew->IsRightToLeft());
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, hebrew.get());
    // Stored 4 to 6 are the letters of "def". The letters themselves stay Latin: the run counts as
    // Hebrew through its font alone.
    ApplyChar(block, 4, 3, tags.get());
    TextCharAttrs a;
    // A left-to-right block: the line starts with "abc ".
    block->Recompose(-1, 0);
    ASSERT_GT(cb_->vtbl->IWITextGetCharAttrs(cb_, Handle(block), 0, &a), 0);
    EXPECT_EQ(a.pointSize, F(12));
    PutTagBool(block, tag::kRightToLeft, true);
    // The visual order belongs to the composed lines, so the text is composed again after the
    // block's direction changes and before it is read.
    block->Recompose(-1, 0);
    // Right to left: the first run from the left is the Hebrew word.
    EXPECT_EQ(cb_->vtbl->IWITextGetCharAttrs(cb_, Handle(block), 0, &a), 3);
    EXPECT_EQ(a.pointSize, F(20));
}

}  // namespace
}  // namespace iw::mutant_test
