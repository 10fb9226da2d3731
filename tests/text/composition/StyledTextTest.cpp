// The styled text's model: construction, positions and their paragraphs,
// visible selections over soft hyphens, the file record without a
// selection, the placement count of the dependency protocol and the
// operations that forward a position to its paragraph. Positions are
// checked against a plain scan of the characters.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Props/AssocTable.h"
#include "fonts/KVXFont.h"
#include "support/ContainerBytes.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"

namespace iw::styled_text_test {
namespace {

constexpr char16_t kShy = 173;

class StyledText : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }

    static TString* Text(const std::u16string& chars) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, 12 * kFixedOne));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 1);
        return NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size()));
    }

    static std::vector<std::u16string> Paragraphs(const TString& text) {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < text.Count(); ++i)
            out.push_back(text.ParagraphAt(i)->Chars());
        return out;
    }

    // Seeded text of words, soft hyphens inside words and paragraph breaks.
    static std::u16string Generated(std::mt19937& rng, int32_t length, bool softHyphens) {
        std::u16string s;
        std::uniform_int_distribution<int> pick(0, 19);
        while (static_cast<int32_t>(s.size()) < length) {
            const int k = pick(rng);
            if (k == 0)
                s.push_back(13);
            else if (k <= 3)
                s.push_back(u' ');
            else if (k == 4 && softHyphens && !s.empty() && s.back() >= u'a')
                s.push_back(kShy);
            else
                s.push_back(static_cast<char16_t>(u'a' + k));
        }
        return s;
    }
};

TEST_F(StyledText, BuildersSplitAtParagraphBreaks) {
    struct Case {
        std::u16string chars;
        std::vector<std::u16string> paragraphs;
        int32_t positions;
    };
    const Case cases[] = {
        {u"", {u""}, 1},
        {u"ab", {u"ab"}, 3},
        {u"ab\r", {u"ab", u""}, 4},
        {u"\r", {u"", u""}, 2},
        {u"ab\x0B", {u"ab\x0B", u""}, 5},
        {u"a\x0B" u"b", {u"a\x0B" u"b"}, 4},
        {u"ab\r\rcd", {u"ab", u"", u"cd"}, 7},
    };
    for (const Case& c : cases) {
        OPtr<TString> text(Text(c.chars));
        EXPECT_EQ(Paragraphs(*text), c.paragraphs) << c.positions;
        EXPECT_EQ(GetTagInt(text.get(), tag::kTextPositions), c.positions);
        int32_t s = -1, n = -1;
        EXPECT_FALSE(text->GetSelection(&s, &n));
        EXPECT_EQ(s, 0);
        EXPECT_EQ(n, c.positions);
    }
    // The 8-bit builder takes Latin-1 bytes; nothing it is given fails it
    // but a text past the limit, which answers null.
    OPtr<TString> latin(NewTStringFromText(nullptr, "caf\xE9\r", 5));
    ASSERT_TRUE(latin);
    EXPECT_EQ(Paragraphs(*latin), (std::vector<std::u16string>{u"caf\u00E9", u""}));
    const std::string big(TString::kMaxPositions, 'x');
    EXPECT_EQ(NewTStringFromText(nullptr, big.data(), static_cast<int32_t>(big.size())), nullptr);
}

// Every position of seeded texts against a scan of the characters: the
// paragraph, the offset, the clamped position, and PositionOf back.
TEST_F(StyledText, PositionsMatchAScanOfTheCharacters) {
    std::mt19937 rng(9501);
    for (int round = 0; round < 12; ++round) {
        const std::u16string chars = round == 0 ? u"ab\rcde\r\rf" : Generated(rng, 40 + round * 97, false);
        OPtr<TString> text(Text(chars));
        const std::u16string all = chars + u'\r';
        ASSERT_TRUE(text->Characters() == all);
        const auto total = static_cast<int32_t>(all.size());
        ASSERT_EQ(text->PositionCount(), total);
        int32_t para = 0, offset = 0, start = 0;
        for (int32_t pos = 0; pos < total; ++pos) {
            int32_t index = -1, off = -1, clamped = -1;
            Paragraph* p = text->FindParagraph(pos, &index, &off, &clamped);
            ASSERT_EQ(p, text->ParagraphAt(para)) << pos;
            EXPECT_EQ(index, para);
            EXPECT_EQ(off, offset);
            EXPECT_EQ(clamped, pos);
            EXPECT_EQ(text->PositionOf(para, offset), pos);
            EXPECT_EQ(text->ParagraphStart(para), start);
            if (all[static_cast<size_t>(pos)] == 13) {
                ++para;
                offset = 0;
                start = pos + 1;
            } else {
                ++offset;
            }
        }
        // Past the end: null, the last paragraph, its length, its end.
        const int32_t lastLength = text->ParagraphAt(text->Count() - 1)->Length();
        for (int32_t past : {total, total + 1, total + 50000}) {
            int32_t index = -1, off = -1, clamped = -1;
            EXPECT_EQ(text->FindParagraph(past, &index, &off, &clamped), nullptr);
            EXPECT_EQ(index, text->Count() - 1);
            EXPECT_EQ(off, lastLength);
            EXPECT_EQ(clamped, total - 1);
        }
        EXPECT_EQ(text->PositionOf(text->Count(), 0), total);
        EXPECT_EQ(text->PositionOf(text->Count() + 7, 3), total);
        EXPECT_EQ(text->PositionOf(-1, 5), 0);
        // An offset is limited to the paragraph's length + 1.
        EXPECT_EQ(text->PositionOf(0, TString::kParagraphEnd), text->ParagraphAt(0)->Length() + 1);
    }
}

// A clone shares its paragraphs; an edit of one rebuilds its starts and
// the other still finds its own (the owner check of the search).
TEST_F(StyledText, ClonesSharingParagraphsFindTheirOwnStarts) {
    OPtr<TString> text(Text(u"one\rtwo\rthree\rfour"));
    OPtr<TString> copy(static_cast<TString*>(text->Clone()));
    copy->Replace(0, 0, OPtr<TString>(Text(u"0\r")).get());
    ASSERT_TRUE(copy->Characters() == u"0\rone\rtwo\rthree\rfour\r");
    for (int32_t pos : {0, 4, 8, 12, 18}) {
        int32_t index = -1, off = -1;
        ASSERT_NE(text->FindParagraph(pos, &index, &off), nullptr);
        EXPECT_EQ(text->Characters()[static_cast<size_t>(pos)],
                  (text->ParagraphAt(index)->Chars() + u'\r')[static_cast<size_t>(off)]);
        int32_t cindex = -1, coff = -1;
        ASSERT_NE(copy->FindParagraph(pos + 2, &cindex, &coff), nullptr);
        EXPECT_EQ(cindex, index + 1);
        EXPECT_EQ(coff, off);
    }
}

// The text's own last paragraph keeps an old start while the shared first
// one was given a start by the other text: the text still rebuilds.
TEST_F(StyledText, StartsStayRightWhenTheOtherTextRebuildsTheSharedOnes) {
    OPtr<TString> text(Text(u"one\rtwo\rthree"));
    OPtr<TString> copy(static_cast<TString*>(text->Clone()));
    OPtr<TString> x(Text(u"x"));
    text->Replace(10, 0, x.get());  // the last paragraph becomes its own
    ASSERT_EQ(text->PositionCount(), 15);
    text->Replace(5, 0, OPtr<TString>(Text(u"longer")).get());  // a middle one grows
    EXPECT_EQ(copy->PositionCount(), 14);  // rebuilds the shared ones
    EXPECT_EQ(text->PositionCount(), 21);
    int32_t index = -1, offset = -1;
    ASSERT_NE(text->FindParagraph(20, &index, &offset), nullptr);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(offset, 6);
    EXPECT_TRUE(text->Characters() == u"one\rtlongerwo\rthxree\r");
}

TEST_F(StyledText, VisibleSelectionsSkipSoftHyphens) {
    OPtr<TString> text(Text(std::u16string{u'a', kShy, u'b'}));
    text->SetSelection(0, 2, true);
    int32_t s = -1, n = -1;
    ASSERT_TRUE(text->GetSelection(&s, &n));
    EXPECT_EQ(s, 0);
    EXPECT_EQ(n, 3);
    ASSERT_TRUE(text->GetSelection(&s, &n, true));
    EXPECT_EQ(s, 0);
    EXPECT_EQ(n, 2);
    // A soft hyphen directly at the start is stepped over.
    text->SetSelection(1, 1, true);
    text->GetSelection(&s, &n);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(text->CountSoftHyphens(0, 4), 1);
    EXPECT_EQ(text->CountSoftHyphens(0, 0), 0);

    // Seeded texts: a visible selection maps to the stored range a scan
    // gives, and reads back as given.
    std::mt19937 rng(1733);
    for (int round = 0; round < 8; ++round) {
        const std::u16string all = Generated(rng, 300, true) + u'\r';
        OPtr<TString> t(Text(all.substr(0, all.size() - 1)));
        std::vector<int32_t> visible;  // stored index of every visible position
        for (size_t k = 0; k < all.size(); ++k)
            if (all[k] != kShy)
                visible.push_back(static_cast<int32_t>(k));
        std::uniform_int_distribution<int32_t> at(0, static_cast<int32_t>(visible.size()) - 1);
        for (int k = 0; k < 40; ++k) {
            const int32_t v = at(rng);
            const int32_t len = std::uniform_int_distribution<int32_t>(
                0, static_cast<int32_t>(visible.size()) - 1 - v)(rng);
            t->SetSelection(v, len, true);
            int32_t rs = -1, rn = -1;
            ASSERT_TRUE(t->GetSelection(&rs, &rn));
            const int32_t storedStart = visible[static_cast<size_t>(v)];
            const int32_t storedEnd = len == 0 ? storedStart : visible[static_cast<size_t>(v + len - 1)] + 1;
            EXPECT_EQ(rs, storedStart) << v << " " << len;
            EXPECT_EQ(rn, storedEnd - storedStart) << v << " " << len;
            int32_t vs = -1, vn = -1;
            t->GetSelection(&vs, &vn, true);
            EXPECT_EQ(vs, v);
            EXPECT_EQ(vn, len);
        }
    }
}

// A paragraph refitted with a soft hyphen inserted before the selection
// keeps the same visible characters selected.
TEST_F(StyledText, SelectionFollowsSoftHyphensInsertedByRefitting) {
    OPtr<TString> text(Text(u"hyphenation works"));
    text->SetSelection(8, 4, true);  // "tion"
    int32_t startCount = -1, endCount = -1;
    text->SelectionInParagraph(0, &startCount, &endCount);
    EXPECT_EQ(startCount, 0);
    EXPECT_EQ(endCount, 0);
    // What hyphenation does to the paragraph: soft hyphens at hy-phen-a.
    Paragraph* p = text->ParagraphAt(0);
    OPtr<TString> one(Text(std::u16string(1, kShy)));
    p->ReplaceText(6, 0, one->ParagraphAt(0), false);
    p->ReplaceText(2, 0, one->ParagraphAt(0), false);
    ASSERT_TRUE(text->Characters() == u"hy\u00ADphen\u00ADation works\r");
    EXPECT_EQ(text->ShiftSelectionAfterEdit(0, startCount, endCount), 2);
    int32_t s = -1, n = -1;
    text->GetSelection(&s, &n);
    EXPECT_EQ(s, 10);
    EXPECT_EQ(n, 4);
    text->GetSelection(&s, &n, true);
    EXPECT_EQ(s, 8);
    EXPECT_EQ(n, 4);
}

TEST_F(StyledText, ATextReadBackHasNoSelection) {
    OPtr<TString> text(Text(u"first\rsecond"));
    text->SetSelection(2, 6);
    // A document's root list holds its eight header entries first.
    OPtr<MList> root = NewMList();
    for (int i = 0; i < 8; ++i)
        root->Append(NewMString("s"));
    root->Append(text.get());
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    // Writing leaves the text's own selection as it was.
    int32_t s = -1, n = -1;
    EXPECT_TRUE(text->GetSelection(&s, &n));
    EXPECT_EQ(s, 2);
    OPtr<Object> back = testing::ReadContainer("KVX5", bytes);
    auto* list = ObjectCast<MList>(back.get());
    ASSERT_NE(list, nullptr);
    auto* read = ObjectCast<TString>(list->At(8));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->Characters() == u"first\rsecond\r");
    EXPECT_FALSE(read->GetSelection(&s, &n));
    EXPECT_EQ(n, 13);
    EXPECT_EQ(read->FindParagraph(6, nullptr, nullptr), read->ParagraphAt(1));
}

// A dependent that counts what it is told.
class Watcher : public Object {
public:
    void UpdateDependent(Object* changed, Object* other, int32_t, void*, int16_t) override {
        if (!changed && other)
            ++arrived;
        if (changed && !other)
            ++left;
    }
    int arrived = 0;
    int left = 0;
};

TEST_F(StyledText, OnlyTheFirstPlacementAndTheLastRemovalNotify) {
    OPtr<TString> text(Text(u"shared"));
    Watcher watching;
    watching.Retain();
    Watcher* watcher = &watching;
    text->AddDependent(watcher, 0, 0);
    struct Step {
        bool in;
        int32_t places;
        int arrived;
        int left;
    };
    // Two containers show the text, then both let it go.
    const Step steps[] = {{true, 1, 1, 0}, {true, 2, 1, 0}, {false, 1, 1, 0}, {false, 0, 1, 1}, {true, 1, 2, 1}};
    for (const Step& step : steps) {
        step.in ? text->SwappedIn(nullptr) : text->SwappedOut(nullptr);
        EXPECT_EQ(GetTagInt(text.get(), tag::kTextPlaces), step.places);
        EXPECT_EQ(watcher->arrived, step.arrived);
        EXPECT_EQ(watcher->left, step.left);
    }
    text->ForgetDependent(watcher);
    text->SwappedOut(nullptr);
    EXPECT_EQ(watcher->left, 1);
}

TEST_F(StyledText, ForwardedQuestionsGoToTheParagraphHoldingThePosition) {
    OPtr<TString> text(Text(u"one two\rx\x0By\rlast word"));
    // Words: positions of the whole text.
    int32_t s = -1, n = -1;
    ASSERT_TRUE(text->WordAt(18, &s, &n, nullptr));
    EXPECT_EQ(s, 17);
    EXPECT_EQ(n, 4);
    EXPECT_FALSE(text->WordAt(500, &s, &n, nullptr));
    // The distance to the next line break in the paragraph.
    EXPECT_EQ(text->NextBreakAfter(8, 11), 1);
    EXPECT_EQ(text->NextBreakAfter(0, 11), -1);
    EXPECT_EQ(text->NextBreakAfter(500, 11), -1);
    EXPECT_TRUE(text->HasBreakAt(500, 1));
    char16_t buffer[8] = {};
    EXPECT_EQ(text->CharsAt(4, buffer, 8, nullptr), 3);
    EXPECT_TRUE(std::u16string(buffer, 3) == u"two");
    EXPECT_EQ(text->CharsAt(500, buffer, 8, nullptr), 0);
    // A run that reaches the paragraph end counts the end too.
    EXPECT_EQ(text->CharsToRunEnd(4), 4);
    EXPECT_EQ(text->CharsToRunEnd(500), 0);
    int32_t count = -1;
    EXPECT_EQ(text->RunTagsCopyAt(500, &count), nullptr);
    EXPECT_EQ(count, 0);
    OPtr<VDict> run(text->RunTagsCopyAt(1, &count));
    ASSERT_TRUE(run);
    EXPECT_NE(run.get(), text->CharTagsAt(1));
    EXPECT_TRUE(SameTags(run.get(), text->CharTagsAt(1)));
    // Smart quotes on the text's own copy of the paragraph only.
    OPtr<TString> quoted(Text(u"say \"hi\"\rno"));
    OPtr<TString> copy(static_cast<TString*>(quoted->Clone()));
    EXPECT_TRUE(copy->SmartenQuotes(4, 4));
    EXPECT_TRUE(copy->Characters() == u"say \u201Chi\u201D\rno\r");
    EXPECT_TRUE(quoted->Characters() == u"say \"hi\"\rno\r");
    EXPECT_FALSE(copy->SmartenQuotes(9, 2));
    EXPECT_FALSE(copy->SmartenQuotes(500, 2));
}

TEST_F(StyledText, ParagraphRecordsAndRunLengths) {
    OPtr<TString> text(Text(u"one\rtwo two\rend"));
    struct Case {
        int32_t index, position;
        int32_t start, length, found;
    };
    const Case cases[] = {
        {0, 0, 0, 4, 0}, {1, 0, 4, 8, 1}, {-1, 9, 4, 8, 1}, {-1, 12, 12, 4, 2}, {7, 0, 12, 4, 2}, {-1, 900, 12, 4, 2},
    };
    for (const Case& c : cases) {
        TString::ParagraphInfo info;
        ASSERT_TRUE(text->GetParagraphInfo(c.index, c.position, &info));
        EXPECT_EQ(info.start, c.start) << c.index << "," << c.position;
        EXPECT_EQ(info.length, c.length) << c.index << "," << c.position;
        EXPECT_EQ(info.index, c.found) << c.index << "," << c.position;
        EXPECT_EQ(info.paragraph, text->ParagraphAt(c.found));
        EXPECT_EQ(info.tags, text->ParagraphAt(c.found)->GetTags());
    }
    // To the run's end (the paragraph end counted), nothing at the text's end.
    EXPECT_EQ(text->RunLengthAt(5, 1, nullptr), 7);
    EXPECT_EQ(text->RunLengthAt(15, 1, nullptr), 0);
    EXPECT_EQ(text->RunLengthAt(16, 1, nullptr), 0);
    // A paragraph tag at the selection start, else at the position.
    TagValue v;
    text->ParaTagValueAt(tag::kAlignment, &v, 14);
    EXPECT_EQ(v.AsInt(), 1);
}

// A command exchanges the text in the document with its edited copy: the
// selection goes over with the paragraphs.
TEST_F(StyledText, AnExchangeCarriesTheSelectionAndPositions) {
    OPtr<TString> text(Text(u"abc\rdef"));
    OPtr<TString> copy(static_cast<TString*>(text->Clone()));
    text->SetSelection(1, 1);
    copy->Replace(0, 0, OPtr<TString>(Text(u"long\rer ")).get());
    copy->SetSelection(9, 3);
    int32_t s = -1, n = -1;
    ASSERT_TRUE(text->GetSelection(&s, &n));  // cached
    text->Swap(*copy);
    ASSERT_TRUE(text->GetSelection(&s, &n));
    EXPECT_EQ(s, 9);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(text->PositionCount(), 16);
    ASSERT_TRUE(copy->GetSelection(&s, &n));
    EXPECT_EQ(s, 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(copy->PositionCount(), 8);
}

}  // namespace
}  // namespace iw::styled_text_test
