// The character-group walk as a plug-in drives it: groups of at most 64
// characters of one line and style, leading special spaces as an offset,
// hidden hyphens, tab leaders, scales in the matrix or apart, and the
// positions checked against the PostScript writer's own run enumeration of
// the same block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "CallbackHostFixture.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Db/Element.h"
#include "Core/Object/MList.h"
#include "Core/Object/CharSet.h"
#include "Core/Mutant/CallbackText.h"
#include "Core/Object/MName.h"
#include "Core/Object/UString.h"
#include "Core/Props/VMpObj.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/KVXFont.h"
#include "support/ExternalTool.h"
#include "support/TextColumns.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/LineTable.h"
#include "text/content/TabTable.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"
#include "text/lines/LineRuns.h"

namespace iw::mutant_test {
namespace {

using testlit::F;

// A copy of what the record says about one group. The walk passes the same record to the next
// call, so a test that compares groups with each other needs the values of each one saved, the
// text included.
struct Group {
    std::string text;
    int32_t length = 0;
    Fixed startX = 0, startY = 0, penX = 0;
    Fixed pointSize = 0, horizontalScale = 0;
    FixedMatrix matrix = kIdentityMatrix;
    int32_t lineIndex = 0;
    bool fontChanged = false, sizeChanged = false, startChanged = false, matrixChanged = false;
};

class CallbackCharGroups : public CallbackHostFixture {
protected:
    // Composes the column before returning, so its lines exist when a walk begins. A test that
    // applies tags afterwards has to call Recompose again, or the lines would still be those of
    // the untagged text.
    TextFormatter* Block(std::u16string_view chars, Fixed size = F(12), Fixed width = F(300)) {
        TextFormatter* block = test::AddTextColumn(doc_.get(), layer_, chars, size,
                                                   FixedRect{F(0), F(0), width, F(300)}, "Liberation Sans");
        block->Recompose(-1, 0);
        return block;
    }
    void Init(CharGroupRec* r) {
        // The fill makes unwritten bytes visible: a field expected to be 0 or 1 can pass only if
        // the initialiser wrote it. A failed ASSERT here leaves Init alone and does not stop the
        // calling test.
        std::memset(r, 0xAB, sizeof *r);
        ASSERT_EQ(iw60_->vtbl->IWIInitCharGroupRec(iw60_, r), 1);
    }
    // Every group of the block, with the options the record is given.
    std::vector<Group> Walk(TextFormatter* block, void (*options)(CharGroupRec&) = nullptr) {
        // The order is fixed: the initialiser overwrites the record, so the options must come
        // after it, and they must be in place before the element is set and the first group is
        // asked for.
        CharGroupRec r;
        Init(&r);
        if (options)
            options(r);
        EXPECT_EQ(iw60_->vtbl->IWICharGroupSetElem(iw60_, &r, Handle(block)), 1);
        std::vector<Group> out;
        // The call answers 1 for each group and 0 at the end. The size check stops a walk that
        // would never end, at about a thousand groups.
        while (iw60_->vtbl->IWITextElemGetNextCharGroup(iw60_, &r) == 1 && out.size() < 1000) {
            Group g;
            g.length = r.length;
            // Built up to the first zero byte, while length is stored beside it as the record
            // reports it. The two can differ: a group for an inline graphic has length 1 and an
            // empty text.
            g.text = r.text ? std::string(r.text) : std::string();
            g.startX = r.startX;
            g.startY = r.startY;
            g.penX = r.penX;
            g.pointSize = r.pointSize;
            g.horizontalScale = r.horizontalScale;
            // The record uses the plug-in interface's matrix type and the tests the program's own.
            // Copying the bytes relies on both having the same layout.
            std::memcpy(&g.matrix, &r.textMatrix, sizeof g.matrix);
            g.lineIndex = r.lineIndex;
            g.fontChanged = r.fontChanged;
            g.sizeChanged = r.sizeChanged;
            g.startChanged = r.startChanged;
            g.matrixChanged = r.matrixChanged;
            out.push_back(g);
        }
        EXPECT_EQ(r.length, 0) << "after the last line";
        // A finished walk stays finished: a further call on the same record answers 0 again and
        // does not start over.
        EXPECT_EQ(iw60_->vtbl->IWITextElemGetNextCharGroup(iw60_, &r), 0) << "and again";
        return out;
    }
};

// The record's layout and what the initialiser writes.
TEST_F(CallbackCharGroups, InitialiserWritesTheStartOfAWalk) {
    CharGroupRec r;
    Init(&r);
    // Some parts of the record are checked by byte offset, because a plug-in depends on the layout
    // as well as on the field names. Moving a field would break these checks even if the code
    // still compiled.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    int32_t word = 0;
    std::memcpy(&word, bytes + 0, 4);
    EXPECT_EQ(word, kFixedOne) << "unit scale";
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.lineIndex, 0);
    EXPECT_EQ(r.length, 0);
    EXPECT_EQ(r.font, nullptr);
    EXPECT_EQ(r.horizontalScale, kFixedOne);
    EXPECT_EQ(r.verticalScale, kFixedOne);
    // These two pointers lead into the record itself. A record copied by value would therefore
    // still point at the kerning fields of the one it was copied from.
    EXPECT_EQ(r.kernAmountPtr, &r.kernAmount);
    EXPECT_EQ(r.kernPositionPtr, &r.kernPosition);
    EXPECT_EQ(r.textMatrix.flags & 0x400, 0x400) << "identity";
    EXPECT_EQ(r.charAttrs.pointSize, F(24)) << "the character record's defaults";
    EXPECT_EQ(r.paraAttrs.wordSpaceOpt, kFixedOne);
    // The line's part of the record begins at byte 124, so this loop covers bytes 168 to 199 of
    // the whole record, which are bytes 44 to 75 of the line.
    for (size_t i = 124 + 44; i < 124 + 76; ++i)
        EXPECT_EQ(bytes[i], 0) << "line " << i - 124;
    EXPECT_EQ(r.line.lineFlags, 0);
    EXPECT_EQ(bytes[124 + 82], 1) << "the line's second kind byte";
    EXPECT_EQ(r.line.hasMatrix, 0);
    for (size_t i = 1006; i <= 1026; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // Sixteen option bytes start switched on, so a plug-in turns an option off by writing 0 after
    // the initialiser has run. The byte that follows them starts at 0.
    for (size_t i = 1029; i <= 1044; ++i)
        EXPECT_EQ(bytes[i], 1) << "option " << i;
    EXPECT_EQ(bytes[1045], 0);
    EXPECT_EQ(iw60_->vtbl->IWIInitCharGroupRec(iw60_, nullptr), 0);
    // The reserved slots have fixed answers, and they are not all the same: this one gives 1 for a
    // null argument, the next two give 0.
    EXPECT_EQ(iw60_->vtbl->IWIReservedSlot4(iw60_, nullptr), 1);
    EXPECT_EQ(iw60_->vtbl->IWIReservedSlot5(iw60_, nullptr), 0);
    EXPECT_EQ(iw60_->vtbl->IWIReservedSlot6(iw60_, nullptr, nullptr), 0);
}

TEST_F(CallbackCharGroups, ARunOf100IsTwoGroupsOf64And36) {
    // At 6 points a hundred letters take less than 600 points, so they stay on one line of the
    // 1000 point column. The split into 64 and 36 then comes from the group limit and not from a
    // line break.
    TextFormatter* block = Block(std::u16string(100, u'x'), F(6), F(1000));
    const std::vector<Group> groups = Walk(block);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].length, 64);
    EXPECT_EQ(groups[0].text, std::string(64, 'x'));
    EXPECT_EQ(groups[1].length, 36);
    EXPECT_TRUE(groups[0].fontChanged && groups[0].sizeChanged);
    EXPECT_FALSE(groups[1].fontChanged || groups[1].sizeChanged) << "the same font";
    // Compared exactly, without a tolerance: the pen where one group ends is the start of the
    // next, so a plug-in can set the second without moving. That is why startChanged is false for
    // it.
    EXPECT_EQ(groups[1].startX, groups[0].penX) << "the second continues the first";
    EXPECT_FALSE(groups[1].startChanged);
    EXPECT_EQ(groups[0].pointSize, F(6));
}

// Leading special spaces move the start; a soft hyphen inside a line is
// not shown.
TEST_F(CallbackCharGroups, SpecialSpacesAndHiddenHyphens) {
    // The three blocks have the same size and column, so the plain one serves as the reference for
    // where the text starts without a leading space.
    TextFormatter* plain = Block(u"abc");
    TextFormatter* em = Block(u"\u2003abc");
    TextFormatter* hyphen = Block(u"ab\u00ADcd");
    const std::vector<Group> a = Walk(plain);
    const std::vector<Group> b = Walk(em);
    const std::vector<Group> c = Walk(hyphen);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(b[0].text, "abc") << "the em space is not a character of the group";
    // An em space is as wide as the point size, here 12 points. The tolerance of 2 is in
    // fixed-point units, that is 2/65536 of a point.
    EXPECT_NEAR(b[0].startX - a[0].startX, F(12), 2) << "one point size to the right";
    EXPECT_EQ(c[0].text, "abcd");
    // The hidden hyphen is left out of the length as well as the text: five characters in the
    // block, four in the group.
    EXPECT_EQ(c[0].length, 4);
}

// A soft hyphen that ends the line is shown there; one inside is not.
TEST_F(CallbackCharGroups, ASoftHyphenEndingALineIsShown) {
    const std::vector<Group> groups = Walk(Block(u"ab\u00ADcd\u00AD"));
    ASSERT_EQ(groups.size(), 1u);
    // Both soft hyphens are in the text, but the one between b and c is missing from the group and
    // the last one appears as the single byte 0xAD.
    EXPECT_EQ(groups[0].text, "abcd\xAD");
}

// A dot leader: the dots that fill the tab, after "Contents" and before
// "7" at the stop.
TEST_F(CallbackCharGroups, ADotLeaderIsAGroupOfDotsFillingTheTab) {
    TextFormatter* block = Block(u"Contents\t7", F(24), F(400));
    OPtr<VDict> para(NewTagSet());
    OPtr<TabTable> tabs(NewTabTable({TabTable::Stop{0, F(200)}}));
    PutTagObject(para.get(), tag::kTabTable, tabs.get());
    OPtr<UString> marks(NewUString("."));
    PutTagObject(para.get(), tag::kTabMarks, marks.get());
    // ApplyTags takes a start and a count. The ten characters are the eight of the word, the tab
    // and the 7, so the stop and the leader apply to the whole paragraph.
    block->GetText()->ApplyTags(0, 10, para.get(), nullptr, false);
    block->Recompose(-1, 0);
    const std::vector<Group> groups = Walk(block);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].text, "Contents");
    ASSERT_FALSE(groups[1].text.empty());
    EXPECT_EQ(groups[1].text.find_first_not_of('.'), std::string::npos) << groups[1].text;
    EXPECT_EQ(groups[2].text, "7");
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, F(24)));
    // Measured in the same font and size as the block, so the leader's length can be worked out in
    // whole dots.
    const Fixed dot = font->MeasureText(1, ".");
    EXPECT_GE(groups[1].startX, groups[0].penX) << "after the word";
    EXPECT_LE(groups[1].penX, groups[2].startX) << "before the stop";
    EXPECT_LT(groups[2].startX - groups[1].penX, dot) << "filled to within one dot";
    // The width of the group divided by the width of one dot gives the number of dots. Adding half
    // a dot first rounds to the nearest count, so a few units lost in the pen position do not make
    // it one too low.
    EXPECT_EQ(int32_t(groups[1].text.size()), (groups[1].penX - groups[1].startX + dot / 2) / dot);
}

// The horizontal scale in the matrix, or apart with an unscaled matrix.
TEST_F(CallbackCharGroups, HorizontalScaleFoldedOrApart) {
    TextFormatter* block = Block(u"wide words");
    OPtr<VDict> tags(NewTagSet());
    PutTagFixed(tags.get(), tag::kHorizontalScale, F(0.5));
    block->GetText()->ApplyTags(0, 10, nullptr, tags.get(), false);
    block->Recompose(-1, 0);
    // The option is on after the initialiser, so the plain walk below reports the scale apart.
    // Writing 0 here folds it into the matrix instead.
    const std::vector<Group> folded =
        Walk(block, [](CharGroupRec& r) { r.separateHorizontalScale = 0; });
    const std::vector<Group> apart = Walk(block);
    ASSERT_EQ(folded.size(), 1u);
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_EQ(folded[0].matrix.a, F(0.5));
    EXPECT_EQ(folded[0].matrix.d, kFixedOne);
    EXPECT_TRUE(folded[0].matrixChanged);
    EXPECT_EQ(folded[0].horizontalScale, kFixedOne) << "not reported apart";
    EXPECT_EQ(apart[0].matrix.a, kFixedOne);
    EXPECT_EQ(apart[0].horizontalScale, F(0.5));
    // Either way the start lands on one place on the page.
    EXPECT_NEAR(FixedMul(folded[0].startX, F(0.5)), apart[0].startX, 2);
}

// Group positions against the PostScript writer's chunks of the same
// block: same characters, same start on the same baseline, line by line.
TEST_F(CallbackCharGroups, PositionsMatchTheWritersRunEnumeration) {
    TextFormatter* block = Block(
        u"The quick brown fox jumps over the lazy dog and keeps running\rwhile a second paragraph follows it "
        u"over several lines of justified text",
        F(11), F(180));
    OPtr<VDict> para(NewTagSet());
    PutTagInt(para.get(), tag::kAlignment, 3);
    // The first paragraph has 61 characters and its return is at index 61, so the 20 characters
    // from index 60 reach into both paragraphs.
    block->GetText()->ApplyTags(60, 20, para.get(), nullptr, false);
    block->Recompose(-1, 0);
    struct Chunk {
        std::string text;
        Fixed x, y;
    };
    std::vector<Chunk> chunks;
    auto* textBlock = ObjectCast<TextBlock>(block);
    ASSERT_NE(textBlock, nullptr);
    // The list travels through the user pointer, since the callback captures nothing. It gets one
    // chunk for each run the enumeration reports, in the order reported.
    textBlock->EnumerateGlyphRuns(
        [](const LineRunRecord& r, void* user) {
            Chunk c{std::string(), r.x, r.y};
            // Each character is narrowed to one byte, which loses nothing here because the text is
            // plain ASCII.
            for (int32_t i = 0; i < r.count; ++i)
                c.text.push_back(char(r.characters[i]));
            static_cast<std::vector<Chunk>*>(user)->push_back(c);
        },
        0, &chunks);
    const std::vector<Group> groups = Walk(block);
    ASSERT_GT(groups.size(), 3u);
    // The loop below pairs groups and chunks by index, so the counts must agree before it starts.
    // A group split differently from the writer's run would fail here first.
    ASSERT_EQ(groups.size(), chunks.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(groups[i].text, chunks[i].text);
        // The horizontal start may differ by 2 fixed-point units of rounding; the baseline has to
        // match exactly.
        EXPECT_NEAR(groups[i].startX, chunks[i].x, 2);
        EXPECT_EQ(groups[i].startY, chunks[i].y);
    }
}

// The characters of the groups in walk order against Ghostscript's text
// extraction of the block's printed PostScript: the same characters in the
// same order (white space aside), the leader's dots among them.
TEST_F(CallbackCharGroups, TheWalkReadsAsGhostscriptReadsThePrintedBlock) {
    TextFormatter* block = Block(u"Contents\t7\rThe second paragraph runs over two lines of the block", F(14),
                                 F(260));
    OPtr<VDict> para(NewTagSet());
    OPtr<TabTable> tabs(NewTabTable({TabTable::Stop{0, F(200)}}));
    PutTagObject(para.get(), tag::kTabTable, tabs.get());
    OPtr<UString> marks(NewUString("."));
    PutTagObject(para.get(), tag::kTabMarks, marks.get());
    // Five characters are tagged and the tab at index 8 lies outside them, yet the leader is
    // expected below: paragraph tags work on the whole paragraph that the range touches.
    block->GetText()->ApplyTags(0, 5, para.get(), nullptr, false);
    OPtr<VDict> big(NewTagSet());
    OPtr<KVXFont> bold(NewKVXFont(MNameIntern("Liberation Serif"), 1, F(20)));
    PutTagObject(big.get(), tag::kFont, bold.get());
    // The first paragraph and its return fill indexes 0 to 10, so the six characters from index 15
    // are the word \"second\". The change of font and size in the middle of a line splits it into
    // several groups.
    block->GetText()->ApplyTags(15, 6, nullptr, big.get(), false);
    block->Recompose(-1, 0);
    auto* textBlock = ObjectCast<TextBlock>(block);
    ASSERT_NE(textBlock, nullptr);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    // The usage is collected first, since WriteResources has to know what the block needs, and the
    // resources must stand in the output before the text that uses them.
    textBlock->CollectPSUsage(emitter.get(), nullptr, 0);
    emitter->WriteResources();
    textBlock->WritePS(emitter.get());
    // The block's output is not a page by itself. The header makes it a PostScript program and
    // showpage makes the device write the page out.
    const std::string page = "%!PS\n" + emitter->GetOutput() + "showpage\n";
    const auto extracted = test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- -", page);
    ASSERT_TRUE(extracted);
    // txtwrite writes the spaces inside a line as no-break spaces.
    const auto squeeze = [](std::string t) {
        // The no-break space is two bytes in UTF-8, which a byte-by-byte isspace test would not
        // reliably recognise, so it is turned into a plain space before the filter runs.
        for (size_t at = t.find("\xC2\xA0"); at != std::string::npos; at = t.find("\xC2\xA0"))
            t.replace(at, 2, " ");
        std::string out;
        for (char c : t)
            if (!std::isspace(static_cast<unsigned char>(c)))
                out.push_back(c);
        return out;
    };
    std::string walked;
    const std::vector<Group> groups = Walk(block);
    for (const Group& g : groups)
        walked += g.text;
    // White space is dropped on both sides because the extraction sets spaces and line ends by
    // position, while the walk gives the block's own characters. Order and spelling still have to
    // match.
    EXPECT_EQ(squeeze(walked), squeeze(*extracted)) << *extracted;
    EXPECT_NE(walked.find("Contents...."), std::string::npos) << "the leader follows the word: " << walked;
}

// A character carrying an inline graphic is a group of its own with the
// graphic's handle and a matrix that places it at the pen, scaled from its
// height divisor to the point size; manual kerning starts a group that
// reports it.
TEST_F(CallbackCharGroups, InlineGraphicsAndManualKerning) {
    TextFormatter* block = Block(u"abcdef");
    Path* box = Box(0, 0, 10, 10);
    OPtr<VMpObj> record(NewVMpObj());
    PutTagObject(record.get(), tag::kInlineGraphic, box);
    PutTagFixed(record.get(), tag::kGraphicSize, F(14));
    PutTagFixed(record.get(), tag::kGraphicLeftRunaround, F(1));
    PutTagFixed(record.get(), tag::kGraphicHeightDivisor, F(6));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kInlineGraphic, record.get());
    // The graphic goes on the one character at index 1, the b, which is why the groups below go
    // from \"a\" to \"cd\".
    block->GetText()->ApplyTags(1, 1, nullptr, tags.get(), false);
    // Index 4 is the e. The value is a fraction of the point size, so 0.25 at 12 points is
    // reported as 3 points.
    block->GetText()->SetKernAt(4, F(0.25));
    block->Recompose(-1, 0);
    CharGroupRec r;
    Init(&r);
    iw60_->vtbl->IWICharGroupSetElem(iw60_, &r, Handle(block));
    // The groups in walk order. The b has become a group of length 1 with an empty text, and
    // \"cdef\" is split in two although its style does not change, because the kerning before e
    // must begin a group.
    struct Expected {
        const char* text;
        int32_t length;
        bool graphic;
        bool kern;
    } expected[] = {{"a", 1, false, false}, {"", 1, true, false}, {"cd", 2, false, false}, {"ef", 2, false, true}};
    Fixed graphicPen = 0;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text);
        ASSERT_EQ(iw60_->vtbl->IWITextElemGetNextCharGroup(iw60_, &r), 1);
        EXPECT_EQ(r.length, e.length);
        EXPECT_STREQ(r.text, e.text);
        EXPECT_EQ(r.hasInlineGraphic, e.graphic ? 1 : 0);
        EXPECT_EQ(r.hasKern, e.kern ? 1 : 0);
        if (e.graphic) {
            EXPECT_EQ(Resolved(static_cast<::ElemHandle>(r.inlineGraphic)), box);
            PexFixedMatrix m;
            std::memcpy(&m, &r.textMatrix, sizeof m);
            // The matrix scales the graphic from the divisor to the point size: 12 / 6 = 2 on both
            // axes. The inset of 1 point is added to the start unscaled.
            EXPECT_EQ(m.a, F(2)) << "12 points over a divisor of 6";
            EXPECT_EQ(m.d, F(2));
            EXPECT_EQ(m.tx, r.startX + F(1)) << "at the pen, past the left inset";
            graphicPen = r.penX;
        }
        if (e.kern) {
            EXPECT_EQ(r.kernPosition, 4) << "the kerning before e";
            EXPECT_EQ(r.kernAmount, F(3)) << "a quarter of 12 points";
            // The pointer set by the initialiser still leads to the record's own field after
            // several groups, so a plug-in may read the amount through either.
            EXPECT_EQ(*r.kernAmountPtr, r.kernAmount);
        }
        if (std::string(e.text) == "cd") {
            // The text after the graphic starts where the graphic's pen ended, so the graphic
            // takes up room in the line as a character does.
            EXPECT_EQ(r.startX, graphicPen) << "the graphic's advance";
        }
    }
    EXPECT_EQ(iw60_->vtbl->IWITextElemGetNextCharGroup(iw60_, &r), 0);
}

// In the right-to-left edition an Arabic font's group comes reversed
// (shown from the right); a Western run keeps its order.
TEST_F(CallbackCharGroups, AnArabicFontsGroupIsReversedInTheRightToLeftEdition) {
    // The edition is a setting of the whole process. The destructor puts it back even when an
    // ASSERT returns from the test early; otherwise later tests would run in the wrong edition.
    struct Edition {
        Edition() { SetRightToLeftEdition(true); }
        ~Edition() { SetRightToLeftEdition(false); }
    } rightToLeft;
    TextFormatter* block = Block(u"abc def");
    OPtr<KVXFont> arabic(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(12)));
    PutTagInt(arabic.get(), tag::kFontCharset, 178);
    // The test depends on the charset tag making the font count as Arabic. Without this check, a
    // font that did not would show up below as a puzzling missing \"cba\".
    ASSERT_TRUE(arabic->IsArabic());
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, arabic.get());
    block->GetText()->ApplyTags(0, 3, nullptr, tags.get(), false);
    block->Recompose(-1, 0);
    std::vector<std::string> texts;
    for (const Group& g : Walk(block))
        texts.push_back(g.text);
    // The groups are searched by text and not by index, so the test does not fix where the space
    // ends up or in what order the two runs are walked.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "cba"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "def"), texts.end());
}

// A segment that is the tab alone (a line starting with a tab) has its
// leader from the tab itself to the stop, as the writers set it.
TEST_F(CallbackCharGroups, ALeaderOfATabAloneStartsAtTheTab) {
    TextFormatter* block = Block(u"\t7", F(24), F(400));
    OPtr<VDict> para(NewTagSet());
    OPtr<TabTable> tabs(NewTabTable({TabTable::Stop{0, F(200)}}));
    PutTagObject(para.get(), tag::kTabTable, tabs.get());
    OPtr<UString> marks(NewUString("."));
    PutTagObject(para.get(), tag::kTabMarks, marks.get());
    block->GetText()->ApplyTags(0, 2, para.get(), nullptr, false);
    block->Recompose(-1, 0);
    LineDesc tab, stop;
    // The tab splits the line into two segments: entry 0 holds the tab alone, which the count of 1
    // confirms, and entry 1 holds the 7.
    block->Lines()->GetLine(0, &tab);
    block->Lines()->GetLine(1, &stop);
    ASSERT_EQ(tab.count, 1);
    // The gap is taken from the text block itself, which makes the expected dot count independent
    // of the walk being tested.
    const Fixed gap = static_cast<TextBlock*>(block)->TabGap(block->Lines(), 0, block->Lines()->GetCount(), nullptr);
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, F(24)));
    const Fixed dot = font->MeasureText(1, ".");
    const std::vector<Group> groups = Walk(block);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].text.find_first_not_of('.'), std::string::npos) << groups[0].text;
    // Whole dots only: a gap of 100 with dots of 7 would take 14 of them and leave 2 units empty.
    // The remainder is always smaller than one dot, as the check on penX below requires.
    EXPECT_EQ(int32_t(groups[0].text.size()), gap / dot);
    EXPECT_GE(groups[0].startX, tab.x);
    EXPECT_LE(groups[0].penX, tab.x + gap + 2);
    EXPECT_LT(tab.x + gap - groups[0].penX, dot);
    EXPECT_EQ(groups[1].text, "7");
}

// The right-to-left edition sets a tab's leader by the paragraph's
// direction: in a right-to-left block the word's segment stands right of
// the stop's, and the dots fill the gap to its left, from the stop's
// segment to the word, as the writers place them; a left-to-right block of
// that edition keeps them after the word.
TEST_F(CallbackCharGroups, ARightToLeftParagraphsLeaderFillsTheGapToItsLeft) {
    struct Edition {
        Edition() { SetRightToLeftEdition(true); }
        ~Edition() { SetRightToLeftEdition(false); }
    } rightToLeft;
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, F(24)));
    const Fixed dot = font->MeasureText(1, ".");
    // Both directions run in the same edition, which shows that the side of the leader follows the
    // paragraph's direction and not the edition alone.
    for (const bool rtlBlock : {true, false}) {
        SCOPED_TRACE(rtlBlock ? "right to left" : "left to right");
        TextFormatter* block = Block(u"Contents\t7", F(24), F(400));
        // Set before Recompose, because the direction decides where the two segments of the line
        // are placed.
        PutTagBool(block, tag::kRightToLeft, rtlBlock);
        OPtr<VDict> para(NewTagSet());
        OPtr<TabTable> tabs(NewTabTable({TabTable::Stop{0, F(200)}}));
        PutTagObject(para.get(), tag::kTabTable, tabs.get());
        OPtr<UString> marks(NewUString("."));
        PutTagObject(para.get(), tag::kTabMarks, marks.get());
        block->GetText()->ApplyTags(0, 10, para.get(), nullptr, false);
        block->Recompose(-1, 0);
        LineTable* lines = block->Lines();
        ASSERT_GE(lines->CountLines(), 2);
        LineDesc word, stop;
        lines->GetLine(0, &word);
        lines->GetLine(1, &stop);
        ASSERT_EQ(word.y, stop.y) << "two segments of one line";
        // Comparing with rtlBlock covers both passes in one line: the stop's segment must be on
        // the left in the right-to-left pass and must not be in the other.
        EXPECT_EQ(stop.x < word.x, rtlBlock) << "the stop's segment stands on the paragraph's side";
        const Fixed gap = static_cast<TextBlock*>(block)->TabGap(lines, 0, lines->GetCount(), nullptr);
        // A gap narrower than one dot would hold no leader, and the search below would then find
        // nothing for a reason that has nothing to do with direction.
        ASSERT_GT(gap, dot);
        const std::vector<Group> groups = Walk(block);
        // Found by its content, a group made of dots alone, since its place in the walk need not
        // be the same for both directions.
        const auto leader = std::find_if(groups.begin(), groups.end(), [](const Group& g) {
            return !g.text.empty() && g.text.find_first_not_of('.') == std::string::npos;
        });
        ASSERT_NE(leader, groups.end());
        // The gap the writers fill: left of the word in a right-to-left
        // paragraph, after it otherwise.
        const Fixed from = rtlBlock ? word.x - gap : word.x + word.width;
        // With a word at 120 that is 80 wide and a gap of 40, the leader must lie between 80 and
        // 120 right to left, and between 200 and 240 left to right.
        const Fixed to = rtlBlock ? word.x : word.x + word.width + gap;
        EXPECT_GE(leader->startX, from - 2);
        EXPECT_LE(leader->penX, to + 2);
        EXPECT_LT(to - leader->penX, dot) << "filled to within one dot of the gap's end";
        EXPECT_EQ(int32_t(leader->text.size()), gap / dot);
    }
}

// In the Japanese edition a double-byte character of a double-byte font is
// its two bytes; a group still holds at most 64 characters.
TEST_F(CallbackCharGroups, DoubleByteCharactersAreTwoBytesEach) {
    struct Edition {
        Edition() { SetEditionCode(1); }
        ~Edition() { SetEditionCode(0); }
    } japanese;
    std::u16string chars;
    // The codes run through eight even values, 0x82A0 to 0x82AE, and repeat. The lead byte is the
    // same throughout, so the trail byte alone tells neighbouring characters apart.
    for (int i = 0; i < 100; ++i)
        chars.push_back(char16_t(0x82A0 + (i % 8) * 2));  // hiragana, lead 0x82
    TextFormatter* block = Block(chars, F(6), F(1000));
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("IPAexGothic"), 0, F(6)));
    // The charset tag goes on the font before the font is applied to the text, so the block is
    // recomposed with it in place.
    PutTagInt(font.get(), tag::kFontCharset, 128);
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    block->GetText()->ApplyTags(0, 100, nullptr, tags.get(), false);
    block->Recompose(-1, 0);
    const std::vector<Group> groups = Walk(block);
    ASSERT_EQ(groups.size(), 2u);
    // The limit counts characters while length counts bytes: 64 characters give 128, and the
    // remaining 36 give 72.
    EXPECT_EQ(groups[0].length, 128) << "64 characters of two bytes";
    EXPECT_EQ(groups[1].length, 72);
    // The high byte comes first, so the code 0x82A0 appears in the text as 0x82 followed by 0xA0.
    EXPECT_EQ(groups[0].text.substr(0, 4), "\x82\xA0\x82\xA2");
}

// An upright run (a horizontal group inside vertical text) is one group set
// across the line on the turned matrix, its characters together.
TEST_F(CallbackCharGroups, AnUprightRunInVerticalTextIsOneGroupAcrossTheLine) {
    struct Edition {
        Edition() { SetEditionCode(1); }
        ~Edition() { SetEditionCode(0); }
    } japanese;
    std::u16string chars = {char16_t(0x82A0), u'1', u'2', char16_t(0x82A2)};
    TextFormatter* block = Block(chars, F(24), F(300));
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("IPAexGothic"), 0, F(24)));
    PutTagInt(font.get(), tag::kFontCharset, 128);
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    block->GetText()->ApplyTags(0, int32_t(chars.size()), nullptr, tags.get(), false);
    OPtr<VDict> group(NewTagSet());
    PutTagInt(group.get(), tag::kCjkGroupMode, 2);
    // The mode covers the two digits at indexes 1 and 2 and leaves the double-byte characters on
    // either side alone. This range is what makes \"12\" one group in place of two.
    block->GetText()->ApplyTags(1, 2, nullptr, group.get(), false);
    PutTagInt(block, tag::kVertical, 1);
    block->Recompose(-1, 0);
    CharGroupRec r;
    Init(&r);
    ASSERT_EQ(iw60_->vtbl->IWICharGroupSetElem(iw60_, &r, Handle(block)), 1);
    std::vector<std::string> texts;
    std::vector<FixedMatrix> matrices;
    while (iw60_->vtbl->IWITextElemGetNextCharGroup(iw60_, &r) == 1 && texts.size() < 10) {
        // The text is taken by its length in bytes, so a double-byte character comes out as two.
        texts.emplace_back(r.text, size_t(r.length));
        FixedMatrix m;
        std::memcpy(&m, &r.textMatrix, sizeof m);
        matrices.push_back(m);
    }
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "12");
    // The digits use the matrix of the double-byte character before them, so they stand upright
    // and do not lie along the line as other Latin characters in vertical text do.
    EXPECT_TRUE(MtxEqual(matrices[0], matrices[1])) << "set upright, as the double-byte characters";
}

// Vertical text in the Japanese edition: each character is a group of its
// own, a double-byte one standing upright on the turned matrix, a Latin
// one lying along the line. Every group's box, mapped by its matrix, holds
// the middle of the outline the line writer makes of the same glyph (the
// placement drawing and printing give it).
TEST_F(CallbackCharGroups, VerticalTextIsWalkedAlongItsVerticalLines) {
    struct Edition {
        Edition() { SetEditionCode(1); }
        ~Edition() { SetEditionCode(0); }
    } japanese;
    std::u16string chars = {char16_t(0x82A0), char16_t(0x82A2), char16_t(0x82A4), u'a', u'b', char16_t(0x82A6)};
    TextFormatter* block = Block(chars, F(24), F(300));
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("IPAexGothic"), 0, F(24)));
    PutTagInt(font.get(), tag::kFontCharset, 128);
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    block->GetText()->ApplyTags(0, int32_t(chars.size()), nullptr, tags.get(), false);
    PutTagInt(block, tag::kVertical, 1);
    block->Recompose(-1, 0);

    CharGroupRec r;
    Init(&r);
    ASSERT_EQ(iw60_->vtbl->IWICharGroupSetElem(iw60_, &r, Handle(block)), 1);
    // What is kept of each group for the comparison with the outlines: its text, its box after the
    // matrix has been applied, and whether it was a double-byte character.
    struct Walked {
        std::string text;
        FixedRect box;  // on the page
        bool upright;
    };
    std::vector<Walked> walked;
    FixedMatrix uprightMatrix{}, alongMatrix{};
    while (iw60_->vtbl->IWITextElemGetNextCharGroup(iw60_, &r) == 1 && walked.size() < 20) {
        FixedMatrix m;
        std::memcpy(&m, &r.textMatrix, sizeof m);
        // The box before the matrix runs from the start to the pen, and from a fifth of the point
        // size below the baseline to a full point size above it. At 24 points that is 4.8 below
        // and 24 above.
        const FixedPoint corners[4] = {{r.startX, r.startY - r.pointSize / 5},
                                       {r.penX, r.startY - r.pointSize / 5},
                                       {r.startX, r.startY + r.pointSize},
                                       {r.penX, r.startY + r.pointSize}};
        // Starts inside out, with the largest values as minimum and the smallest as maximum, so
        // the first corner sets all four edges.
        FixedRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        // All four corners are mapped because the matrix may turn the box. With a quarter turn,
        // the corner that was lowest on the left is no longer so, and two opposite corners taken
        // in their old roles would give a reversed box.
        for (const FixedPoint& c : corners) {
            const FixedPoint q = MtxTransformPoint(m, c.x, c.y);
            box.x0 = std::min(box.x0, q.x);
            box.y0 = std::min(box.y0, q.y);
            box.x1 = std::max(box.x1, q.x);
            box.y1 = std::max(box.y1, q.y);
        }
        walked.push_back({std::string(r.text, size_t(r.length)), box, r.length == 2});
        (r.length == 2 ? uprightMatrix : alongMatrix) = m;
    }
    // Required before the indexing below: the boxes are matched with the characters and later with
    // the outlines by position.
    ASSERT_EQ(walked.size(), chars.size()) << "one group a character";
    EXPECT_EQ(walked[0].text, "\x82\xA0");
    EXPECT_EQ(walked[3].text, "a");
    EXPECT_EQ(walked[5].text, "\x82\xA6");
    EXPECT_FALSE(MtxEqual(uprightMatrix, alongMatrix)) << "upright glyphs stand on the turned matrix";
    // The glyphs go down the page.
    for (size_t i = 1; i < walked.size(); ++i)
        EXPECT_LT(walked[i].box.y0 + walked[i].box.y1, walked[i - 1].box.y0 + walked[i - 1].box.y1) << i;

    // The line writer's outlines of the same line, on the page.
    OPtr<VDict> release;
    // Declared before the call and kept to the end of the test, so whatever the call leaves in
    // release is still held while LineToPaths uses the defaults.
    VDict* defaults = static_cast<TextBlock*>(block)->GetTextDefaults(&release);
    LineDesc d;
    block->Lines()->GetLine(0, &d);
    FixedMatrix toPage = kIdentityMatrix;
    // Brings the outlines into page space, where the boxes of the walk already are. Without it the
    // two sets could not be compared.
    block->GetMatrix(&toPage, nullptr, true);
    OPtr<MList> sink(NewMList());
    block->GetText()->LineToPaths(d.first, d.count, toPage, 0, defaults, sink.get(), 0, 0, d);
    // One outline for each character, in the same order as the groups, lets index i stand for the
    // same glyph in both lists.
    ASSERT_EQ(sink->Count(), int32_t(chars.size()));
    for (int32_t i = 0; i < sink->Count(); ++i) {
        FixedRect outline{};
        ObjectCast<Element>(sink->At(i))->GetBBox(0, &outline);
        const FixedRect& box = walked[size_t(i)].box;
        // The outline's middle inside the group's box (a kana's vertical
        // form may reach past the advance of its horizontal glyph).
        const Fixed midX = outline.x0 / 2 + outline.x1 / 2, midY = outline.y0 / 2 + outline.y1 / 2;
        // The middle was formed by halving each edge before adding, so the sum cannot overflow. It
        // is tested in place of the whole outline, since a glyph may stick out of its box and
        // still be placed correctly.
        EXPECT_TRUE(midX >= box.x0 && midX <= box.x1 && midY >= box.y0 && midY <= box.y1)
            << i << ": outline " << outline.x0 / 65536.0 << " " << outline.y0 / 65536.0 << " " << outline.x1 / 65536.0
            << " " << outline.y1 / 65536.0 << ", group " << box.x0 / 65536.0 << " " << box.y0 / 65536.0 << " "
            << box.x1 / 65536.0 << " " << box.y1 / 65536.0;
    }
}

// The element's own transform is in the matrix.
TEST_F(CallbackCharGroups, TheElementsMatrixPlacesTheGroups) {
    TextFormatter* block = Block(u"moved");
    FixedMatrix shift;
    MtxSetTranslate(shift, F(50), F(20));
    PexFixedMatrix asked;
    std::memcpy(&asked, &shift, sizeof asked);
    // The matrix is set inside a command, as a plug-in would do it. The command and the plug-in
    // call are both ended before the walk, so the groups are read from the finished change.
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Move"), 1);
    ASSERT_EQ(cb_->vtbl->IWITextSetMatrix(cb_, Handle(block), &asked, 1), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();
    const std::vector<Group> groups = Walk(block);
    ASSERT_EQ(groups.size(), 1u);
    FixedMatrix toPage = kIdentityMatrix;
    block->GetMatrix(&toPage, nullptr, true);
    // Guards the comparison that follows: if the move had failed, both matrices could be the
    // identity and the test would pass without showing anything.
    ASSERT_EQ(toPage.flags & kMtxIdentity, 0) << "the block moved";
    EXPECT_TRUE(MtxEqual(groups[0].matrix, toPage));
    EXPECT_TRUE(groups[0].matrixChanged);
}

TEST_F(CallbackCharGroups, TheMatrixStackRefusesItsSeventeenthEntry) {
    EXPECT_EQ(CharGroupStackPushesForTesting(10), 10);
    // Ten pushes all fit. Of forty, fifteen are accepted, which with entry 0 makes sixteen entries
    // in use, and the rest are refused without disturbing the count.
    EXPECT_EQ(CharGroupStackPushesForTesting(40), 15) << "entry 0 and fifteen pushes";
}

TEST_F(CallbackCharGroups, NotATextEndsTheWalk) {
    CharGroupRec r;
    Init(&r);
    // The answer of this call is left unchecked; what counts is that asking for a group afterwards
    // gives 0 and a length of 0, with no text read from a box.
    iw60_->vtbl->IWICharGroupSetElem(iw60_, &r, Handle(Box(0, 0, 10, 10)));
    EXPECT_EQ(iw60_->vtbl->IWITextElemGetNextCharGroup(iw60_, &r), 0);
    EXPECT_EQ(r.length, 0);
    // The same record is used again without a new initialisation, so a null element must end the
    // walk even after an earlier one has been refused.
    iw60_->vtbl->IWICharGroupSetElem(iw60_, &r, nullptr);
    EXPECT_EQ(iw60_->vtbl->IWITextElemGetNextCharGroup(iw60_, &r), 0);
    EXPECT_EQ(iw60_->vtbl->IWITextElemGetNextCharGroup(iw60_, nullptr), 0);
}

}  // namespace
}  // namespace iw::mutant_test

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Core/Db/CommandStack.h"
#include "Core/Mutant/ModletHost.h"

namespace iw::mutant_test {
namespace {

using testlit::F;
namespace fs = std::filesystem;

// Takes over Block and Walk from the character-group fixture, so the plug-in's boxes can be
// checked against groups read in the same way.
class CallbackOutlineGlyphs : public CallbackCharGroups {};

// The sample plug-in's "Outline Glyphs" through the real loader: one
// rectangle per group, from the group's start to its pen over its line, in
// one command that one undo takes back.
TEST_F(CallbackOutlineGlyphs, APlugInBoxesEveryGroupInOneCommand) {
    // The interfaces come from the host that is about to stop, so they are released first and set
    // to null, leaving no pointer to it behind. The one needed later is asked for again after the
    // restart.
    for (::IPexUnknown** i : {reinterpret_cast<::IPexUnknown**>(&iw60_), reinterpret_cast<::IPexUnknown**>(&iw80_),
                              reinterpret_cast<::IPexUnknown**>(&iw90_)}) {
        (*i)->vtbl->Release(*i);
        *i = nullptr;
    }
    // The host is stopped and started again because the plug-in is copied into its folder below,
    // and the full start has to find it there.
    StopModletHost(true);
    // Static, so the hook can reach the list without capturing it. It would keep its entries if
    // the test were repeated in the same process, hence the clear.
    static std::vector<std::pair<std::string, ::IPexDictionary*>> entries;
    entries.clear();
    ModletShellHooks hooks;
    hooks.prepareMenus = [] { return std::string(); };
    hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                           ModletItemRecord* out) {
        entries.emplace_back(std::string(category) + "/" + name, entry);
        // The entry has already been added when the id is formed, so the first item gets 1001 and
        // no two items share an id.
        out->commandId = uint16_t(1000 + entries.size());
    };
    SetModletShellHooks(hooks);
    // A non-empty environment variable names the folder. Otherwise it is found from the test
    // program: /build/bin/tests leads to /build/testplugins.
    const char* env = std::getenv("IW_TEST_PLUGINS");
    const fs::path plugins = env && *env ? fs::path(env)
                                         : fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins";
    fs::copy_file(plugins / "shout_text.m32", root_ / "plugins" / "shout_text.m32");
    const fs::path marker = root_ / "marker";
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    StartModletHost(kModletStartFull);
    cb_ = GetHostIwCallbackObject();
    void* made = nullptr;
    // The restarted host is asked anew for its callback object and this interface, as Walk works
    // through iw60_.
    ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw60Callback, &made), 0);
    iw60_ = static_cast<::IPexIw60Callback*>(made);
    ::IPexDictionary* item = nullptr;
    std::vector<std::string> names;
    for (const auto& [path, entry] : entries) {
        names.push_back(path);
        if (path == "Sample Edits/Outline Glyphs")
            item = entry;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_NE(std::find(names.begin(), names.end(), "Sample Edits/Shout"), names.end()) << "both items";
    TextFormatter* block = Block(u"Boxes around\rthe glyph groups of two paragraphs", F(14), F(200));
    // Walked before the plug-in runs, to have the expected groups ready. The call is then ended,
    // so the plug-in starts with nothing left over from the test's own use of the callbacks.
    const std::vector<Group> groups = Walk(block);
    CbkEndPluginCall();
    ASSERT_GT(groups.size(), 2u);
    // The count before the run does two jobs: it marks where the new boxes begin in the layer, and
    // it is the value that the undo must bring back.
    const int32_t before = layer_->GetCount();
    // The block is selected and the selection recorded before the item runs, since the block is
    // what the item is meant to work on.
    test::SelectElements(doc_.get(), {block});
    doc_->SnapshotSelection(false, false);
    RunModletItem(item, false);
    ::unsetenv("IW_SAMPLE_MARKER");
    // The plug-in reports through the marker file how many groups it outlined, so its own count
    // can be compared with the walk made here.
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "outlined " + std::to_string(groups.size()));
    ASSERT_EQ(layer_->GetCount() - before, int32_t(groups.size()));
    // Each box starts at its group's start and ends at its pen.
    std::vector<Fixed> lefts, rights;
    // New elements are taken from the end of the layer, starting at the old count, so the text
    // block and anything else already there are left out.
    for (int32_t i = before; i < layer_->GetCount(); ++i) {
        Element* box = layer_->GetElem(int16_t(i));
        ASSERT_NE(box, nullptr);
        FixedRect r{};
        box->GetBBox(0, &r);
        lefts.push_back(r.x0);
        rights.push_back(r.x1);
    }
    // A group passes if some box has its left edge, and some box its right edge, within one point
    // of the expected place. The order of the boxes therefore does not matter, and a small
    // widening of their bounds is allowed.
    for (const Group& g : groups) {
        const auto near = [](const std::vector<Fixed>& v, Fixed x) {
            return std::any_of(v.begin(), v.end(), [x](Fixed y) { return std::abs(y - x) <= F(1); });
        };
        EXPECT_TRUE(near(lefts, g.startX)) << g.text;
        EXPECT_TRUE(near(rights, g.penX)) << g.text;
    }
    // The command on top of the stack carries the item's name, and the single undo after it must
    // remove all the boxes together. A command for each box would leave the others in the layer.
    EXPECT_EQ(doc_->GetCommandStack()->Top()->GetName(), MNameIntern("Outline Glyphs"));
    Undo();
    EXPECT_EQ(layer_->GetCount(), before);
}

}  // namespace
}  // namespace iw::mutant_test
