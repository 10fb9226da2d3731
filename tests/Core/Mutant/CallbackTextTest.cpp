// The text operations of the callback interface against the document
// model: the story walk, characters in 8-bit and 16-bit form read and
// replaced (one undo step), paragraphs, inline graphics, the editing state,
// composed lines, matrices, auto-expansion, new columns, and a C99 plug-in
// that upper-cases the selected texts through the walk.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <filesystem>
#include <string>

#include "CallbackHostFixture.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/Group.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Props/VMpObj.h"
#include "fonts/KVXFont.h"
#include "support/TextColumns.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw::mutant_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;

// The soft hyphen, U+00AD. It takes a place in the stored text but none in the visible positions
// the callbacks count, so stored and visible indices drift apart by one after each of them.
constexpr char16_t kShy = 173;

class CallbackText : public CallbackHostFixture {
protected:
    // The stored text ends in a paragraph end that the caller does not pass: Block(u"Other") holds
    // "Other\r". Tests that need several blocks give different left edges, such as 600 and 900, to
    // keep them apart.
    TextFormatter* Block(std::u16string_view chars, double left = 0, double width = 200) {
        return test::AddTextColumn(doc_.get(), layer_, chars, F(12),
                                   FixedRect{F(left), F(0), F(left + width), F(300)});
    }
    // Two blocks showing one text, as a chain does.
    std::pair<TextFormatter*, TextFormatter*> Chain(std::u16string_view chars) {
        TextFormatter* first = Block(chars);
        OPtr<TextFormatter> second;
        {
            // Only the creation of the second column runs inside the document context; the
            // insertion below is done after the scope has closed.
            CurrentDocContextScope scope(doc_.get());
            // The column is built on the first block's own text object, not on a copy of its
            // characters, and this sharing is what makes the two blocks one story.
            second = NewTextColumn(layer_, first->GetText(), FixedRect{F(300), F(0), F(500), F(300)});
        }
        doc_->InsertElement(second.get(), layer_, kAppendIndex);
        // The local OPtr ends here, so the raw pointer is good only as long as the inserted column
        // stays in the document.
        return {first, second.get()};
    }
    void Select(std::initializer_list<Element*> elements) {
        test::SelectElements(doc_.get(), elements);
        doc_->SnapshotSelection(false, false);
    }
    static std::u16string Text(const TextFormatter* block) { return block->GetText()->Characters(); }
    // Size counts the terminator too, so RunChars(4, 6) can return at most three characters. The
    // buffer is larger than the size told to the callback and is filled with '#', so a missing
    // terminator shows up at index n. A size of 0 still gets a real buffer.
    std::string RunChars(int32_t size, int32_t position) {
        std::string buffer(size_t(std::max(size, 1)) + 8, '#');
        const int32_t n = cb_->vtbl->IWITextGetRunChars(cb_, buffer.data(), size, position);
        EXPECT_EQ(buffer[size_t(std::max(n, 0))], '\0');
        return buffer.substr(0, size_t(std::max(n, 0)));
    }
};

// The expected 8-bit read of count visible characters from a visible
// position: soft hyphens are stepped over in the counting but copied inside
// the range, each paragraph end is CR LF, the whole cut at count bytes.
std::string ExpectedChars(const std::u16string& all, int32_t position, int32_t count) {
    size_t raw = 0;
    // Stops just behind the last visible character before the position. For "ab", a soft hyphen
    // and "cd" with position 2, raw ends at 2, on the soft hyphen, and the next loop moves it to
    // 3, the 'c'.
    for (int32_t seen = 0; raw < all.size() && seen < position; ++raw)
        if (all[raw] != kShy)
            ++seen;
    // A soft hyphen right at the position comes before the character it
    // names.
    while (raw < all.size() && all[raw] == kShy)
        ++raw;
    std::string out;
    int32_t visible = 0;
    // Two limits hold at once: visible characters are bounded by the loop, bytes by the checks
    // inside. With count 3, "a\rb" gives "a\r\n": the paragraph end costs one visible character
    // but two bytes, and 'b' no longer fits.
    for (size_t i = raw; i < all.size() && visible < count; ++i) {
        const char16_t c = all[i];
        if (c != kShy)
            ++visible;
        if (c == 13) {
            // The pair goes in whole or not at all. With count 2, "a\rb" gives just "a", because 1
            // + 2 bytes would pass the limit.
            if (int32_t(out.size()) + 2 <= count)
                out += "\r\n";
            continue;
        }
        if (int32_t(out.size()) + 1 > count)
            break;
        // One stored character becomes one byte by keeping its low 8 bits. That is exact for the
        // characters the tests feed in, which are all below 256, such as 0xE9.
        out += char(uint8_t(c));
    }
    return out;
}

// The walk goes from begin through one NextRun per story to end. The run and paragraph reads refer
// to the story NextRun last stopped at, with visible positions counted from that story's start.
TEST_F(CallbackText, TheStoryWalkFindsEachTextOnceAndReadsRunsAndParagraphs) {
    auto [first, second] = Chain(u"Hel\u00ADlo world\rSecond one");
    TextFormatter* other = Block(u"Other", 600);
    Select({first, second, other});
    EXPECT_EQ(cb_->vtbl->IWITextGetRunChars(cb_, nullptr, 0, 0), 0) << "no walk";
    ASSERT_EQ(cb_->vtbl->IWITextBeginTraverse(cb_, 1), 1);
    EXPECT_EQ(RunChars(64, 0), "") << "before the first story there is none";
    // Linked blocks share one story: two stories, visible lengths without
    // the soft hyphen (21 characters with two paragraph ends).
    EXPECT_EQ(cb_->vtbl->IWITextNextRun(cb_), 11 + 1 + 10 + 1);
    EXPECT_EQ(RunChars(64, 0), "Hel\xADlo world") << "the style run to its paragraph end";
    EXPECT_EQ(RunChars(64, 11), "\r") << "at the paragraph end: one CR";
    EXPECT_EQ(RunChars(1, 3), "") << "room for the terminator only";
    // Visible position 6 is the 'w', although it is stored at index 7 behind the soft hyphen. Size
    // 4 leaves room for three characters and the terminator.
    EXPECT_EQ(RunChars(4, 6), "wor");
    {
        char buffer[64];
        // Position 12 is the 'S': 11 visible characters and one paragraph end come before it. The
        // paragraph read writes its end as CR LF, hence 10 + 2 = 12 bytes, where the run read
        // above gave a single CR.
        EXPECT_EQ(cb_->vtbl->IWITextGetParaChars(cb_, buffer, sizeof buffer, 12), 12);
        EXPECT_STREQ(buffer, "Second one\r\n");
    }
    // Five letters and the paragraph end the model adds.
    EXPECT_EQ(cb_->vtbl->IWITextNextRun(cb_), 6);
    EXPECT_EQ(RunChars(64, 0), "Other");
    EXPECT_EQ(cb_->vtbl->IWITextNextRun(cb_), 0) << "after the last story";
    EXPECT_EQ(cb_->vtbl->IWITextNextRun(cb_), 0);
    // A second begin without an end is reported and starts afresh.
    SinkTexts().clear();
    ASSERT_EQ(cb_->vtbl->IWITextBeginTraverse(cb_, 0), 1);
    EXPECT_TRUE(Said("TITraverseBegin twice without TITraverseEnd call."));
    cb_->vtbl->IWITextEndTraverse(cb_);
    // A walk left open is ended at the end of the call, with a message.
    ASSERT_EQ(cb_->vtbl->IWITextBeginTraverse(cb_, 1), 1);
    // Emptied after the begin, so the message looked for below can only come from ending the call.
    SinkTexts().clear();
    CbkEndPluginCall();
    EXPECT_TRUE(Said("IWITextEndTraverse call expected after IWITextBeginTraverse call."));
    EXPECT_EQ(cb_->vtbl->IWITextNextRun(cb_), 0);
    // Nothing textual selected: no story.
    Path* box = Box(0, 0, 10, 10);
    Select({box});
    EXPECT_EQ(cb_->vtbl->IWITextBeginTraverse(cb_, 1), 0);
}

TEST_F(CallbackText, ReplacingARunGoesInOneCommandAndUndoes) {
    TextFormatter* block = Block(u"alpha beta\rgamma");
    Select({block});
    ASSERT_EQ(cb_->vtbl->IWITextBeginTraverse(cb_, 1), 1);
    ASSERT_GT(cb_->vtbl->IWITextNextRun(cb_), 0);
    // A story is current, yet the replacement answers 0 because text may be changed only between
    // IWIBeginCommand and IWIEndCommand. The next check makes sure that nothing was written before
    // the refusal.
    EXPECT_EQ(cb_->vtbl->IWITextReplaceRun(cb_, 0, 5, "ALPHA"), 0) << "no open command";
    EXPECT_EQ(Text(block), u"alpha beta\rgamma\r");
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Shout"), 1);
    EXPECT_EQ(cb_->vtbl->IWITextReplaceRun(cb_, 0, 5, "ALPHA"), 1);
    // "ALPHA beta" and its paragraph end fill positions 0 to 10, so "gamma" starts at 11. The
    // offset still holds after the first replacement because that one put five characters in place
    // of five.
    EXPECT_EQ(cb_->vtbl->IWITextReplaceRun(cb_, 11, 5, "GAMMA\r\nDELTA"), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    cb_->vtbl->IWITextEndTraverse(cb_);
    EXPECT_EQ(Text(block), u"ALPHA beta\rGAMMA\rDELTA\r") << "CR LF is one paragraph end";
    int32_t start = 0, length = 0;
    EXPECT_FALSE(block->GetText()->GetSelection(&start, &length)) << "the story's selection is cleared";
    EXPECT_EQ(doc_->GetCommandStack()->Top()->GetName(), MNameIntern("Shout"));
    // Both replacements were made inside the one command, so a single undo has to bring back both
    // words.
    Undo();
    EXPECT_EQ(Text(block), u"alpha beta\rgamma\r");
    EXPECT_FALSE(block->GetText()->GetSelection(&start, &length)) << "undo leaves no range selected";
    doc_->RedoCommand();
    EXPECT_EQ(Text(block), u"ALPHA beta\rGAMMA\rDELTA\r");
    EXPECT_FALSE(block->GetText()->GetSelection(&start, &length));
}

// Seeded texts with soft hyphens and paragraph ends, read at seeded ranges
// in 8-bit and 16-bit form against the characters the model holds.
TEST_F(CallbackText, CharactersReadBackAsTheModelHoldsThem) {
    // A fixed seed gives the same texts and ranges on each run, so a failure can be repeated from
    // the round, position and count in the trace.
    std::mt19937 random(159);
    const char16_t alphabet[] = {u'a', u'b', u'Z', u' ', u'\u00E9', kShy, 13};
    for (int round = 0; round < 12; ++round) {
        std::u16string chars;
        // Eleven short texts of 1 to 200 characters, then one of 3000, far longer than the largest
        // count of 300.
        const int length = round == 11 ? 3000 : 1 + int(random() % 200);
        for (int i = 0; i < length; ++i) {
            char16_t c = alphabet[random() % std::size(alphabet)];
            // A soft hyphen at the start of the text, after another one or after a paragraph end
            // is turned into 'x'. Those left in the chosen characters thus each follow an ordinary
            // visible character.
            if (c == kShy && (chars.empty() || chars.back() == kShy || chars.back() == 13))
                c = u'x';
            chars.push_back(c);
        }
        TextFormatter* block = Block(chars);
        const std::u16string all = Text(block);
        ::ElemHandle h = Handle(block);
        for (int k = 0; k < 20; ++k) {
            // The range is 0 to size + 1, so some reads start at the end of the text or past it.
            // As the size counts soft hyphens and positions do not, the end is reached even sooner
            // in texts that hold them.
            const int32_t position = int32_t(random() % (all.size() + 2));
            const int32_t count = 1 + int32_t(random() % 300);
            SCOPED_TRACE("round " + std::to_string(round) + " at " + std::to_string(position) + " count " +
                         std::to_string(count));
            // Four spare bytes of '#' lie behind the count given to the callback. IWITextGetChars
            // writes no terminator, so the byte at index n must still be '#'.
            std::string buffer(size_t(count) + 4, '#');
            const int32_t n = cb_->vtbl->IWITextGetChars(cb_, h, position, buffer.data(), count);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, count);
            EXPECT_EQ(buffer[size_t(n)], '#') << "nothing past the bytes written";
            const std::string expected = ExpectedChars(all, position, count);
            // Just the n bytes returned are compared, as a read may end before the model's cut. A
            // read longer than the expected text fails, since the expected side then comes out
            // shorter.
            EXPECT_EQ(buffer.substr(0, size_t(n)), expected.substr(0, size_t(n)));
            // 16-bit: the same characters, paragraph ends as CR LF.
            std::vector<uint16_t> units(size_t(count) + 4, 0xFFFF);
            // The count limits 16-bit units here, and CR LF takes two of them. The fill value
            // 0xFFFF is not in the alphabet, so an untouched unit can be told from a written one.
            const int32_t u = cb_->vtbl->IWITextGetUnicodeChars(cb_, h, position, units.data(), count);
            ASSERT_LE(u, count);
            EXPECT_EQ(units[size_t(u)], 0xFFFF);
            std::string narrowed;
            for (int32_t i = 0; i < u; ++i)
                narrowed += char(uint8_t(units[size_t(i)]));
            // The two reads may stop at different places, so the comparison covers the part both
            // of them returned.
            EXPECT_EQ(narrowed.substr(0, size_t(std::min(n, u))), expected.substr(0, size_t(std::min(n, u))));
        }
        // Each round works on a block of its own. Neither the pointer nor the handle from this
        // round is used after the removal.
        doc_->RemoveElement(block, false, false);
    }
}

TEST_F(CallbackText, PuttingCharactersReplacesDeletesAndRefusesTooLongTexts) {
    TextFormatter* block = Block(u"one two\u00AD three\rfour");
    ::ElemHandle h = Handle(block);
    EXPECT_EQ(cb_->vtbl->IWITextPutChars(cb_, h, 0, 3, "ONE", 3), 0) << "no open command";
    // The cases build on each other: each expected text is the result of that case and those
    // before it. Position -5 is taken as 0, and a count of 0 inserts. Once ">" is in, " three"
    // fills visible positions 8 to 13 and is deleted by an empty text; "four" then starts at 9,
    // behind the paragraph end at 8.
    struct Case {
        int32_t position, count;
        const char* chars;
        std::u16string expected;
    } cases[] = {
        {0, 3, "ONE", u"ONE two\u00AD three\rfour\r"},
        {-5, 0, ">", u">ONE two\u00AD three\rfour\r"},
        // Visible position 9 is past "two" and its soft hyphen.
        {8, 6, "", u">ONE two\u00AD\rfour\r"},
        {9, 4, "\xE9t\xE9\r\nx", u">ONE two\u00AD\r\u00E9t\u00E9\rx\r"},
    };
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Put"), 1);
    for (const Case& c : cases) {
        EXPECT_EQ(cb_->vtbl->IWITextPutChars(cb_, h, c.position, c.count, c.chars, int32_t(std::strlen(c.chars))), 1);
        EXPECT_EQ(Text(block), c.expected) << c.position;
    }
    // Past 32000 characters: error 30 inside, the text unchanged.
    const std::string huge(32100, 'h');
    SinkTexts().clear();
    EXPECT_EQ(cb_->vtbl->IWITextPutChars(cb_, h, 0, 0, huge.data(), int32_t(huge.size())), 0);
    // Takes back the four replacements that succeeded as well, not only the refused one, so the
    // text is again what the block was created with.
    cb_->vtbl->IWIAbortCommand(cb_);
    // Handles last until the call ends, which is why the block's handle is fetched again before
    // the next command.
    CbkEndPluginCall();
    EXPECT_EQ(Text(block), u"one two\u00AD three\rfour\r") << "the aborted command put everything back";
    // 16-bit characters, one command, one undo.
    h = Handle(block);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Put"), 1);
    const uint16_t wide[] = {0x41, 0x20AC, 13, 10, 0x42};
    // Five units replace the three visible characters of "one" but become four stored ones, as 13,
    // 10 is a single paragraph end. The following space, from the old text, then stands at index
    // 4.
    EXPECT_EQ(cb_->vtbl->IWITextPutUnicodeChars(cb_, h, 0, 3, wide, 5), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    const std::u16string text = Text(block);
    // The euro sign need not be stored under its Unicode value, so the expected character goes
    // through the same conversion. The 16-bit read below has to return 0x20AC again.
    EXPECT_EQ(text.substr(0, 2), u"A" + std::u16string(1, UnicodeToStoredChar(0x20AC)));
    EXPECT_EQ(text.substr(2, 3), u"\rB ");
    uint16_t back[8] = {};
    // Four stored characters come back as five units, because the paragraph end is written as 13,
    // 10.
    EXPECT_EQ(cb_->vtbl->IWITextGetUnicodeChars(cb_, h, 0, back, 5), 5);
    EXPECT_EQ(back[1], 0x20AC);
    EXPECT_EQ(back[2], 13);
    EXPECT_EQ(back[3], 10);
    Undo();
    EXPECT_EQ(Text(block), u"one two\u00AD three\rfour\r");
}

TEST_F(CallbackText, ParagraphsAndInlineGraphics) {
    TextFormatter* block = Block(u"first\rse\u00ADcond\rthird");
    Path* box = Box(0, 0, 10, 10);
    ::ElemHandle h = Handle(block);
    EXPECT_EQ(cb_->vtbl->IWITextGetParaCount(cb_, h), 3);
    EXPECT_EQ(cb_->vtbl->IWITextGetParaCount(cb_, Handle(box)), 0);
    // Starts and lengths are visible counts. The second paragraph has seven stored characters
    // before its end but six visible ones, so its length is 6 + 1 = 7 and the third starts at 6 +
    // 7 = 13.
    struct Case {
        int32_t index, start, length;
    } cases[] = {{0, 0, 6}, {1, 6, 7}, {2, 13, 6}};
    for (const Case& c : cases) {
        int32_t start = -1, length = -1;
        EXPECT_EQ(cb_->vtbl->IWITextGetParaRange(cb_, h, c.index, &start, &length), 1);
        EXPECT_EQ(start, c.start) << c.index;
        EXPECT_EQ(length, c.length) << c.index << ": visible, with the paragraph end";
    }
    int32_t start = -1, length = -1;
    cb_->vtbl->IWITextGetParaRange(cb_, Handle(box), 0, &start, &length);
    EXPECT_EQ(start, -1) << "nothing written for a non-text element";

    ::ElemHandle graphic = Handle(box);
    // The outputs start at 7, and the handle starts as the box's, so the values checked below must
    // have been written by the call. A plain character is still answered with 1, with no graphic
    // and a size of one.
    int32_t advance = 7, left = 7, right = 7, size = 7;
    EXPECT_EQ(cb_->vtbl->IWITextGetGraphicInfo(cb_, h, 2, &graphic, &advance, &left, &right, &size), 1);
    EXPECT_EQ(graphic, nullptr);
    EXPECT_EQ(advance, 0);
    EXPECT_EQ(size, F(1));
    // A character holding a graphic record answers the record.
    OPtr<VMpObj> record(NewVMpObj());
    PutTagObject(record.get(), tag::kInlineGraphic, box);
    PutTagFixed(record.get(), tag::kGraphicSize, F(14));
    PutTagFixed(record.get(), tag::kGraphicLeftRunaround, F(1));
    PutTagFixed(record.get(), tag::kGraphicRightRunaround, F(2));
    PutTagFixed(record.get(), tag::kGraphicHeightDivisor, F(13));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kInlineGraphic, record.get());
    // ApplyTags works on stored positions and the callback on visible ones. Character 1 lies
    // before the soft hyphen, so both counts name the same character here.
    block->GetText()->ApplyTags(1, 1, nullptr, tags.get(), false);
    EXPECT_EQ(cb_->vtbl->IWITextGetGraphicInfo(cb_, h, 1, &graphic, &advance, &left, &right, &size), 1);
    EXPECT_EQ(Resolved(graphic), box);
    EXPECT_EQ(advance, F(14));
    EXPECT_EQ(left, F(1));
    EXPECT_EQ(right, F(2));
    EXPECT_EQ(size, F(13));
}

// An inline graphic set from a 30 x 15 box: flags 0 keep it where it is
// with the given advance; flags 2 put it at a left margin of size/20 with
// an advance of size/10 more than its width, size being its height times
// 4/3; bit 2 raises nothing here (the size is below the font's).
TEST_F(CallbackText, AnInlineGraphicTakesItsRecordAndUndoes) {
    // Visible position 2 is the 'c', which is stored at index 3 behind the soft hyphen.
    TextFormatter* block = Block(u"ab\u00ADcd");
    Path* box = Box(10, 20, 40, 35);
    const std::u16string before = Text(block);
    // 0x15555 is 4/3 in 16.16 fixed point, so a height of 15 gives a size of 20, less a tiny
    // rounding. The flags 2 case then expects an advance of about 2 + 30 = 32 and a left edge of
    // about 1.
    const Fixed size = FixedMul(F(15), 0x15555);
    // The given width of 7 becomes the advance with flags 0 but is passed over with flags 2. Flags
    // 1 with a width of 0 puts the graphic at 0 and uses its own width of 30 as the advance.
    struct Case {
        int32_t flags, width;
        Fixed advance, groupLeft;
    } cases[] = {{0, F(7), F(7), F(10)}, {2, F(7), size / 10 + F(30), size / 20}, {1, 0, F(30), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ::ElemHandle h = Handle(block);
        ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Graphic"), 1);
        EXPECT_EQ(cb_->vtbl->IWITextSetGraphicInfo(cb_, h, 2, Handle(box), c.flags, c.width, F(1), F(2), 0), 1);
        cb_->vtbl->IWIEndCommand(cb_);
        EXPECT_EQ(Text(block), before) << "the character itself stays";
        ::ElemHandle graphic = nullptr;
        int32_t advance = 0, left = 0, right = 0, got = 0;
        h = Handle(block);
        ASSERT_EQ(cb_->vtbl->IWITextGetGraphicInfo(cb_, h, 2, &graphic, &advance, &left, &right, &got), 1);
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(advance, c.advance);
        EXPECT_EQ(left, F(1));
        EXPECT_EQ(right, F(2));
        EXPECT_EQ(got, size);
        auto* group = ObjectCast<Element>(Resolved(graphic));
        ASSERT_NE(group, nullptr);
        FixedRect r{};
        group->GetBBox(0, &r);
        // The tolerance of 2 is in raw fixed-point units, not in points, so it allows for rounding
        // and nothing more.
        EXPECT_NEAR(std::min(r.x0, r.x1), c.groupLeft, 2);
        // The record holds a group, and the group's first element must not be the box itself, or
        // later edits to the box would reach into the text.
        EXPECT_NE(group->GetElem(0), box) << "a copy of the graphic";
        // Each case is undone before the next, so each one sets its graphic on a character that
        // has none.
        Undo();
        h = Handle(block);
        cb_->vtbl->IWITextGetGraphicInfo(cb_, h, 2, &graphic, &advance, &left, &right, &got);
        EXPECT_EQ(graphic, nullptr) << "undone";
        CbkEndPluginCall();
    }
    EXPECT_EQ(cb_->vtbl->IWITextSetGraphicInfo(cb_, Handle(block), 2, nullptr, 0, 0, 0, 0, 0), 0);
}

TEST_F(CallbackText, TheEditingStateIsTheFirstSelectedTextWithASelection) {
    TextFormatter* block = Block(u"ab\u00ADcdef");
    Path* box = Box(0, 0, 10, 10);
    int32_t start = 5, length = 5;
    Select({box});
    EXPECT_EQ(cb_->vtbl->IWITextGetSelection(cb_, &start, &length), nullptr);
    // With no text being edited both outputs are still written, replacing the 5s: start becomes -1
    // and length 0.
    EXPECT_EQ(start, -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(cb_->vtbl->IWITextEditMode(cb_), 0);
    Select({block});
    EXPECT_EQ(cb_->vtbl->IWITextEditMode(cb_), 0) << "a block selected whole is not being edited";
    // SetSelection takes stored positions. Index 4 is the 'd', with the soft hyphen at index 2
    // before it, so the callback reports visible position 3.
    block->GetText()->SetSelection(4, 2);
    ::ElemHandle edited = cb_->vtbl->IWITextGetSelection(cb_, &start, &length);
    EXPECT_EQ(Resolved(edited), block);
    EXPECT_EQ(start, 3) << "visible positions";
    EXPECT_EQ(length, 2);
    EXPECT_EQ(cb_->vtbl->IWITextEditMode(cb_), 1);
    // Without an editing view the view's operations answer 0.
    EXPECT_EQ(cb_->vtbl->IWITextCenterSelection(cb_), 0);
}

TEST_F(CallbackText, LinesMatricesAutoExpansionAndFlow) {
    // The width of 60 forces the text onto several lines; with a single line the check that lines
    // follow each other would prove little.
    TextFormatter* block = Block(u"one two three four five six seven eight nine ten", 0, 60);
    // The lines are composed first, as the line table read below describes the composed block.
    block->Recompose(-1, 0);
    ::ElemHandle h = Handle(block);
    LineTable* lines = block->Lines();
    ASSERT_NE(lines, nullptr);
    const int32_t count = cb_->vtbl->IWITextGetLineCount(cb_, h);
    EXPECT_EQ(count, lines->CountLines());
    ASSERT_GT(count, 1);
    // Running sum of the characters in the lines so far. Each line must start where the one before
    // ended, and after the last line the sum must equal the text's whole length, so no character
    // is skipped or counted twice.
    int32_t characters = 0;
    for (int32_t i = 0; i < count; ++i) {
        PexTextLine line{};
        ASSERT_EQ(cb_->vtbl->IWITextGetLine(cb_, h, i, &line), 1);
        LineDesc desc;
        lines->GetLine(i, &desc);
        EXPECT_EQ(line.x, desc.x);
        EXPECT_EQ(line.baseline, desc.y);
        EXPECT_EQ(line.width, desc.width);
        EXPECT_EQ(line.firstChar, characters) << "lines follow each other";
        EXPECT_EQ(line.lineValueB, desc.height);
        EXPECT_EQ(line.lineFlags, desc.flags);
        EXPECT_EQ(line.hasMatrix, 0);
        EXPECT_EQ(line.matrix.a, F(1));
        characters += line.charCount;
    }
    EXPECT_EQ(characters, block->GetText()->PositionCount());
    PexTextLine past{};
    past.x = 99;
    // The index equal to the count is the first invalid one. The call answers 0 but still fills
    // the record with defaults, so the 99 put in x is replaced by 0 and the matrix becomes the
    // identity.
    EXPECT_EQ(cb_->vtbl->IWITextGetLine(cb_, h, count, &past), 0);
    EXPECT_EQ(past.x, 0);
    EXPECT_EQ(past.matrix.a, F(1));
    EXPECT_EQ(past.matrix.d, F(1));
    EXPECT_EQ(past.lineValueB, F(1));

    PexFixedMatrix m{};
    ASSERT_EQ(cb_->vtbl->IWITextGetMatrix(cb_, h, &m, 0), 1);
    EXPECT_EQ(m.a, F(1));
    EXPECT_EQ(cb_->vtbl->IWITextGetMatrix(cb_, nullptr, &m, 0), 0);

    // Both flags clear, no alignment in the defaults: only 5195 and the
    // recompose flag change.
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Expand"), 1);
    Object* defaultsBefore = GetTagObject(block, 5009);
    EXPECT_EQ(cb_->vtbl->IWITextSetAutoExpand(cb_, h, 0, 0), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    EXPECT_EQ(GetTagInt(block, tag::kAutoExpand), 0);
    EXPECT_EQ(GetTagObject(block, 5009), defaultsBefore);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Expand"), 1);
    EXPECT_EQ(cb_->vtbl->IWITextSetAutoExpand(cb_, h, 1, 1), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    // Both flags together are stored as 3, and both clear as 0.
    EXPECT_EQ(GetTagInt(block, tag::kAutoExpand), 3);
    // Takes back just the second command, so the value returns to the 0 stored by the first.
    Undo();
    EXPECT_EQ(GetTagInt(block, tag::kAutoExpand), 0);
    EXPECT_EQ(cb_->vtbl->IWITextSetAutoExpand(cb_, Handle(Box(0, 0, 1, 1)), 1, 0), 0);
    EXPECT_EQ(cb_->vtbl->IWITextDoFlow(cb_, h), 1);
    EXPECT_EQ(cb_->vtbl->IWIGetCurrentDoc(cb_), doc_.get());
}

TEST_F(CallbackText, ANewColumnIsThePlugInsUntilTheCallEnds) {
    const PexFixedPoint at{F(10), F(20)};
    ::ElemHandle h = cb_->vtbl->IWITextNewColumn(cb_, &at, F(100), 0, "Made\r\nby a plug-in", 18);
    ASSERT_NE(h, nullptr);
    auto* made = ObjectCast<TextFormatter>(Resolved(h));
    ASSERT_NE(made, nullptr);
    // The 18 bytes passed in include CR LF, which is stored as one paragraph end; the closing
    // paragraph end is added by the model.
    EXPECT_EQ(made->GetText()->Characters(), u"Made\rby a plug-in\r");
    EXPECT_EQ(made->GetParent(), nullptr) << "not inserted";
    EXPECT_TRUE(GetTagBool(made, tag::kRecompose));
    // The zeroed buffer supplies the terminator for the string comparison, since the read writes
    // four characters and nothing more.
    char buffer[8] = {};
    EXPECT_EQ(cb_->vtbl->IWITextGetChars(cb_, h, 0, buffer, 4), 4);
    EXPECT_STREQ(buffer, "Made");
    // The column belongs to no document, so nothing may use the made pointer after this.
    CbkEndPluginCall();
    EXPECT_EQ(CbkFindHandle(h), nullptr) << "released with its handle at the end of the call";
}

TEST_F(CallbackText, TextOnAndInPathsAndTheMatrixSetAbsoluteOrFromThePage) {
    Path* box = Box(0, 0, 100, 50);
    // A group is an element but none of the kinds accepted as a path, so it serves first for the
    // refusal and its message, and later as the moved parent.
    OPtr<Group> group(NewGroup());
    doc_->InsertElement(group.get(), layer_, kAppendIndex);
    SinkTexts().clear();
    EXPECT_EQ(cb_->vtbl->IWITextNewPath(cb_, Handle(group.get()), "x", 1), nullptr);
    EXPECT_TRUE(Said("IWITextNewPath: The pathP must be a rectangle, oval or a path.\n"));
    for (const bool inside : {false, true}) {
        ::ElemHandle h = inside ? cb_->vtbl->IWITextNewInPath(cb_, Handle(box), "Inside", 6)
                                : cb_->vtbl->IWITextNewPath(cb_, Handle(box), "Along", 5);
        ASSERT_NE(h, nullptr) << inside;
        Element* made = Resolved(h);
        EXPECT_TRUE(made->IsKindOf(inside ? classid::kTextInPath : classid::kTFOnPath));
        EXPECT_EQ(made->GetParent(), nullptr);
        EXPECT_EQ(box->GetParent(), layer_) << "the path itself stays where it is";
    }

    // A block inside a group moved 100 points right.
    TextFormatter* block = Block(u"moved");
    // Keeps the block alive between its removal from the layer and its insertion into the group.
    OPtr<TextFormatter> held(block);
    doc_->RemoveElement(block, false, false);
    FixedMatrix shift;
    MtxSetTranslate(shift, F(100), 0);
    group->SetOwnTransform(&shift);
    doc_->InsertElement(block, group.get(), kAppendIndex);
    ::ElemHandle h = Handle(block);
    FixedMatrix wanted;
    MtxSetTranslate(wanted, F(150), F(20));
    PexFixedMatrix pex;
    // Copied byte for byte, so the plug-in matrix and the internal one must keep the same layout.
    std::memcpy(&pex, &wanted, sizeof pex);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Matrix"), 1);
    EXPECT_EQ(cb_->vtbl->IWITextSetMatrix(cb_, h, &pex, 1), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    EXPECT_EQ(block->BlockMatrix().tx, F(150)) << "absolute: the own transform is the matrix";
    h = Handle(block);
    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Matrix"), 1);
    // With a last argument of 0 the matrix is meant relative to the page. The group already moves
    // its content by 100, so the block's own shift becomes 150 - 100 = 50, while ty stays 20.
    EXPECT_EQ(cb_->vtbl->IWITextSetMatrix(cb_, h, &pex, 0), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    EXPECT_EQ(block->BlockMatrix().tx, F(50)) << "from the page: the group's move taken off";
    EXPECT_EQ(block->BlockMatrix().ty, F(20));
    PexFixedMatrix read{};
    h = Handle(block);
    // Reading uses the flag as setting does: 0 gives 50 + 100 = 150 with the group's move, 1 gives
    // the block's own 50.
    ASSERT_EQ(cb_->vtbl->IWITextGetMatrix(cb_, h, &read, 0), 1);
    EXPECT_EQ(read.tx, F(150)) << "to the page, parents included";
    ASSERT_EQ(cb_->vtbl->IWITextGetMatrix(cb_, h, &read, 1), 1);
    EXPECT_EQ(read.tx, F(50)) << "its own only";
    // Only the second command is undone, which leaves the 150 set by the first.
    Undo();
    EXPECT_EQ(block->BlockMatrix().tx, F(150));
}

// Fonts by family and style or by PostScript name (subset tags and
// generated-name marks taken off), their names, text widths against the
// font service's own measure, and sameness regardless of size.
TEST_F(CallbackText, FontsAreFoundNamedMeasuredAndCompared) {
    // Fills one of the two name fields and leaves the other empty, with byPsName telling the host
    // which to read. At most 255 bytes of the name are copied.
    auto request = [](const char* name, bool byPs, int16_t style) {
        PexFontRequest r{};
        std::strncpy(byPs ? r.psName : r.familyName, name, 255);
        r.style = style;
        r.byPsName = byPs ? 1 : 0;
        return r;
    };
    // "ABCDEF+" and "Gen_" are dropped from the front, and "Gen Liberation Serif012" loses its
    // prefix and its digits. The style must come back as it was asked for, whatever was removed
    // from the name.
    struct Case {
        const char* name;
        bool byPs;
        int16_t style;
        const char* family;
    } cases[] = {
        {"Liberation Sans", false, 0, "Liberation Sans"},
        {"ABCDEF+Liberation Sans", false, 1, "Liberation Sans"},
        {"Gen_Liberation Sans", false, 2, "Liberation Sans"},
        {"Gen Liberation Serif012", false, 0, "Liberation Serif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PexFontRequest r = request(c.name, c.byPs, c.style);
        void* font = iw60_->vtbl->IWIFindFont(iw60_, &r, F(12));
        ASSERT_NE(font, nullptr);
        char name[PEX_FONT_NAME_MAX + 8];
        int32_t style = -1;
        ASSERT_EQ(iw60_->vtbl->IWIGetFontNameFace(iw60_, font, name, &style), 1);
        EXPECT_STREQ(name, c.family);
        EXPECT_EQ(style, c.style);
    }
    const PexFontRequest sans = request("Liberation Sans", false, 0);
    void* ten = iw60_->vtbl->IWIFindFont(iw60_, &sans, F(10));
    void* twelve = iw60_->vtbl->IWIFindFont(iw60_, &sans, F(12));
    const PexFontRequest bold = request("Liberation Sans", false, 1);
    void* boldFont = iw60_->vtbl->IWIFindFont(iw60_, &bold, F(12));
    int32_t same = 7;
    ASSERT_EQ(iw60_->vtbl->IWIFontIsSame(iw60_, ten, twelve, &same), 1);
    EXPECT_EQ(same, 1) << "sizes are not compared";
    ASSERT_EQ(iw60_->vtbl->IWIFontIsSame(iw60_, ten, boldFont, &same), 1);
    EXPECT_EQ(same, 0);
    int32_t width[2] = {-1, -1};
    ASSERT_EQ(iw60_->vtbl->IWIGetTextWidth(iw60_, twelve, "Hello", width, 5), 1);
    // Same family, style and size as the font named twelve, so the two widths must agree exactly.
    // The lower bound of 20 below keeps two zero widths from passing as equal.
    OPtr<KVXFont> service(NewKVXFont(MNameIntern("Liberation Sans"), 0, F(12)));
    EXPECT_EQ(width[0], service->MeasureText(5, "Hello"));
    EXPECT_GT(width[0], F(20));
    EXPECT_EQ(width[1], 0);
    // Objects that are not fonts.
    SinkTexts().clear();
    EXPECT_EQ(iw60_->vtbl->IWIFontIsSame(iw60_, nullptr, twelve, &same), 0);
    EXPECT_EQ(same, 0);
    EXPECT_TRUE(Said("IWIFontIsSame: NULL object\n"));
    Path* box = Box(0, 0, 1, 1);
    EXPECT_EQ(iw60_->vtbl->IWIGetTextWidth(iw60_, box, "x", width, 1), 0);
    EXPECT_TRUE(Said("IWIGetTextWidth: object is not a font\n"));
    // The address of a plain int is not an object at all. The call has to notice this and answer 0
    // with a message.
    int made = 0;
    EXPECT_EQ(iw60_->vtbl->IWIGetFontNameFace(iw60_, &made, nullptr, nullptr), 0);
    EXPECT_TRUE(Said("IWIGetFontNameFace: invalid object (expecting font object)\n"));
    // A long family name is cut at 259 characters and its terminator.
    const std::string longName(300, 'L');
    const PexFontRequest longRequest = request(longName.c_str(), false, 0);
    // The checks run only if a font is returned for this unknown family; a null answer is accepted
    // too.
    if (void* font = iw60_->vtbl->IWIFindFont(iw60_, &longRequest, F(12))) {
        std::string buffer(PEX_FONT_NAME_MAX + 16, '#');
        ASSERT_EQ(iw60_->vtbl->IWIGetFontNameFace(iw60_, font, buffer.data(), nullptr), 1);
        EXPECT_LE(std::strlen(buffer.c_str()), size_t(PEX_FONT_NAME_MAX - 1));
        EXPECT_EQ(buffer[PEX_FONT_NAME_MAX], '#');
    }
}

// A C plug-in upper-cases every selected story through the walk in one
// command; one undo restores the texts.
TEST_F(CallbackText, APlugInUpperCasesTheSelectedStories) {
    // The companion interfaces go with the host they came from.
    for (::IPexUnknown** i : {reinterpret_cast<::IPexUnknown**>(&iw60_), reinterpret_cast<::IPexUnknown**>(&iw80_),
                              reinterpret_cast<::IPexUnknown**>(&iw90_)}) {
        (*i)->vtbl->Release(*i);
        *i = nullptr;
    }
    StopModletHost(true);
    // Static, so the menu hook can reach the list without capturing it and the list outlives the
    // test body. It is cleared because an earlier run in the same process may have filled it.
    static std::vector<std::pair<std::string, ::IPexDictionary*>> entries;
    entries.clear();
    ModletShellHooks hooks;
    hooks.prepareMenus = [] { return std::string(); };
    // Stands in for the shell's menus: each item is kept under "category/name" for the search
    // below and gets its own command id, starting at 1001.
    hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                           ModletItemRecord* out) {
        entries.emplace_back(std::string(category) + "/" + name, entry);
        out->commandId = uint16_t(1000 + entries.size());
    };
    SetModletShellHooks(hooks);
    // IW_TEST_PLUGINS names the plug-in folder if it is set and not empty. Otherwise it is
    // testplugins beside the folder holding the test program: for /b/bin/tests that is
    // /b/testplugins.
    const char* env = std::getenv("IW_TEST_PLUGINS");
    const fs::path plugins = env && *env ? fs::path(env)
                                         : fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins";
    fs::copy_file(plugins / "upper_case_text.m32", root_ / "plugins" / "upper_case_text.m32");
    const fs::path marker = root_ / "marker";
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    // The hooks, the copied plug-in and the marker variable all have to be in place before the
    // host starts, because the menu item is collected during the start.
    StartModletHost(kModletStartFull);
    // The old pointer came from the host stopped above, so the callback object is fetched again
    // from the new one.
    cb_ = GetHostIwCallbackObject();
    ::IPexDictionary* item = nullptr;
    for (const auto& [path, entry] : entries)
        if (path == "Sample Edits/Upper Case Text")
            item = entry;
    ASSERT_NE(item, nullptr);
    std::u16string longText;
    // Forty pieces of 14 characters make 560, so the first story is much longer than the others.
    for (int i = 0; i < 40; ++i)
        longText += u"word number " + std::u16string(1, char16_t(u'a' + i % 26)) + u" ";
    auto [first, second] = Chain(u"Hello there\rlinked blocks " + longText);
    TextFormatter* other = Block(u"caf\u00E9 au lait", 600);
    TextFormatter* untouched = Block(u"not selected", 900);
    Select({first, second, other});
    RunModletItem(item, false);
    ::unsetenv("IW_SAMPLE_MARKER");
    std::ifstream in(marker);
    std::string line;
    std::getline(in, line);
    const int32_t firstLength = first->GetText()->PositionCount();
    // The plug-in writes its totals to the marker file. The linked blocks count as one story, and
    // the 13 is "café au lait" with its paragraph end. Upper-casing keeps the length, so it can be
    // measured after the run.
    EXPECT_EQ(line, "stories 2 chars " + std::to_string(firstLength + 13));
    std::u16string upper = u"HELLO THERE\rLINKED BLOCKS ";
    for (char16_t c : longText)
        upper += c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    EXPECT_EQ(Text(first), upper + u"\r");
    EXPECT_EQ(Text(other), u"CAF\u00E9 AU LAIT\r") << "toupper leaves bytes above 127 alone in the C locale";
    EXPECT_EQ(Text(untouched), u"not selected\r");
    EXPECT_EQ(doc_->GetCommandStack()->Top()->GetName(), MNameIntern("Upper Case Text"));
    Undo();
    EXPECT_EQ(Text(first), u"Hello there\rlinked blocks " + longText + u"\r");
    EXPECT_EQ(Text(other), u"caf\u00E9 au lait\r");
}

// 16-bit reads in the right-to-left edition: the bytes of the
// right-to-left fonts come back in logical order, their digits and
// punctuation as the characters they show; paragraph ends stay CR LF; the
// Western edition reads the same text as stored.
TEST_F(CallbackText, RightToLeftReadsComeBackInLogicalOrder) {
    // Visual order: a letter, the visual digit 1 (0xB1), the visual "[" (0xFE).
    TextFormatter* block = Block(u"\uF1E0\uF1B1\uF1FE\rx");
    block->Recompose(-1, 0);
    uint16_t buffer[16] = {};
    const int32_t western = cb_->vtbl->IWITextGetUnicodeChars(cb_, Handle(block), 0, buffer, 16);
    // Three characters, CR LF, 'x' and the closing CR LF: 3 + 2 + 1 + 2 = 8 units.
    ASSERT_EQ(western, 8);
    EXPECT_EQ(buffer[1], StoredCharToUnicode(u'\uF1B1')) << "as stored";
    EXPECT_EQ(buffer[3], 13);
    EXPECT_EQ(buffer[4], 10);
    // The destructor switches the edition back even when a failed ASSERT leaves the test early, so
    // the setting cannot leak into later tests.
    struct Edition {
        Edition() { SetRightToLeftEdition(true); }
        ~Edition() { SetRightToLeftEdition(false); }
    } rightToLeft;
    // Clears the units of the first read, so none of them can pass for a result of the second.
    std::memset(buffer, 0, sizeof buffer);
    // The read stops at the end of the visual run holding the position (the
    // line's letters, not its end), reversed.
    ASSERT_EQ(cb_->vtbl->IWITextGetUnicodeChars(cb_, Handle(block), 0, buffer, 16), 3);
    // The stored order is letter, digit, bracket; the logical order is the reverse. The visual
    // codes 0xB1 and 0xFE are also turned into the plain '1' and '['.
    EXPECT_EQ(buffer[0], u'[');
    EXPECT_EQ(buffer[1], u'1');
    EXPECT_EQ(buffer[2], StoredCharToUnicode(u'\uF1E0'));
    // A range without right-to-left bytes keeps its order.
    EXPECT_EQ(cb_->vtbl->IWITextGetUnicodeChars(cb_, Handle(block), 4, buffer, 16), 1);
    // Position 4 is the 'x', behind three letters and the paragraph end. This read also stops
    // before the end of the line, so it returns one unit.
    EXPECT_EQ(buffer[0], u'x');
}

// A PDF import plug-in in the right-to-left edition builds its
// right-to-left blocks from their start: while the registry reads a file
// named as a PDF file, every position in such a block is 0. Blocks without
// the direction, other files and the other editions read where asked.
TEST_F(CallbackText, PositionsInRightToLeftBlocksResetWhileAPdfFileIsImported) {
    // The object's address in the name keeps the folder apart from those of other tests running at
    // the same time.
    const fs::path folder = fs::temp_directory_path() / ("iw-pdfrtl-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(folder);
    // Position 4 of "abc def" is the 'd', so "def" means the position was used as given and "abc"
    // that it was reset to 0. The reset needs the edition, the block's direction and the file name
    // together. Of the spellings tried, ".pdf" and ".PDF" count, while ".Pdf" and ".pdf.bak" do
    // not.
    struct Case {
        const char* name;
        bool edition, blockRightToLeft;
        const char* chars;  // three characters read from visible position 4
    } cases[] = {
        {"art.pdf", true, true, "abc"},   {"ART.PDF", true, true, "abc"},  {"art.Pdf", true, true, "def"},
        {"art.pdf", true, false, "def"},  {"art.txt", true, true, "def"},  {"art.pdf", false, true, "def"},
        {"art.pdf.bak", true, true, "def"},
    };
    TextFormatter* block = Block(u"abc def");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.edition ? " rtl edition" : "") + (c.blockRightToLeft ? " rtl block" : ""));
        SetRightToLeftEdition(c.edition);
        PutTagBool(block, tag::kRightToLeft, c.blockRightToLeft);
        const ElemHandle h = Handle(block);
        std::string inside;
        // A new type name for each case, so a reader registered by an earlier case, which refers
        // to that round's ended locals, is not found again.
        MName* type = MNameIntern(("DataTypePdfRtl" + std::to_string(n++)).c_str());
        RegisterReader(classid::kReader, type, [&](MFile*, MStream&, bool) -> OPtr<Object> {
            char buffer[8] = {};
            // The read runs while the arguments are worked out, so the buffer is filled before
            // assign copies from it. A negative answer is treated as an empty text.
            inside.assign(buffer, size_t(std::max(cb_->vtbl->IWITextGetChars(cb_, h, 4, buffer, 3), 0)));
            // A null result declines the file, so the lookup finds no reader; the test needs only
            // what the callback returned in the meantime.
            return nullptr;
        });
        const std::string path = (folder / c.name).string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before MFile is created on it.
        std::ofstream(path, std::ios::binary) << "%PDF-1.4";
        OPtr<MFile> file(NewMFile(path, nullptr));
        EXPECT_FALSE(FindReaderForFile(classid::kReader, type, file.get(), false));
        EXPECT_EQ(inside, c.chars);
        // The import state must end with the lookup, even though no reader took the file;
        // otherwise the read below would still start at 0.
        EXPECT_FALSE(ImportingPdfRtl());
        // Outside the import the position is the one asked for.
        char after[8] = {};
        EXPECT_EQ(cb_->vtbl->IWITextGetChars(cb_, h, 4, after, 3), 3);
        EXPECT_STREQ(after, "def");
    }
    // The last case leaves the right-to-left edition switched on, so it is switched off here for
    // the tests that follow.
    SetRightToLeftEdition(false);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace iw::mutant_test
