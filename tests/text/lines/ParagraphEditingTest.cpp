// The paragraph's editing services, and the paragraph's record read back
// from a container: the repairs after reading and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/MpObject.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/base.h"
#include "platform/qt/testing.h"
#include "text/lines/Paragraph.h"
#include "text/content/TabTable.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"

namespace iw::paragraph_editing_test {
namespace {

Fixed Pt(double v) { return DoubleToFixed(v); }

OPtr<Paragraph> EditPara(const std::u16string& text, double size = 12, VDict* extra = nullptr) {
    OPtr<VDict> t(NewTagSet());
    OPtr<KVXFont> f(NewKVXFont(MNameIntern("Liberation Sans"), 0, Pt(size)));
    PutTagObject(t.get(), tag::kFont, f.get());
    if (extra)
        MergeTags(t.get(), extra);
    return OPtr<Paragraph>(NewParagraphFromChars(t.get(), text.data(), int32_t(text.size())));
}

// The transformers of the cases: each answers the tags it changes.
VDict* HalfWidth(VDict*, Object*) {
    VDict* t = NewTagSet();
    PutTagFixed(t, tag::kHorizontalScale, kFixedOne / 2);
    return t;
}
VDict* HyphenationOff(VDict*, Object*) {
    VDict* t = NewTagSet();
    PutTagBool(t, tag::kHyphenate, false);
    return t;
}
VDict* LeadingAsFactor(VDict*, Object*) {
    VDict* t = NewTagSet();
    PutTagInt(t, tag::kLeadingMode, 2);
    return t;
}

// A paint that answers true and counts how often it was asked.
class CountingPaint : public MpObject {
public:
    bool UsesColor(Object*, int32_t, bool, DocMan*) override {
        ++asked;
        return true;
    }
    int asked = 0;
};

class ParagraphEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
    }
    void TearDown() override {
        SetRightToLeftEdition(false);
        Runtime::Get().Reset();
    }
    // The paragraph written in a container and read back.
    // A container's root list starts with its eight document strings.
    static constexpr int32_t kHeld = 8;
    static OPtr<MList> Holder(Object* held) {
        OPtr<MList> root = NewMList();
        for (int i = 0; i < kHeld; ++i)
            root->Append(NewMString("s"));
        root->Append(held);
        return root;
    }
    static OPtr<Paragraph> RoundTrip(Paragraph* p, std::vector<uint8_t>* bytes = nullptr) {
        OPtr<MList> root = Holder(p);
        const std::vector<uint8_t> written = testing::WriteContainer("KVX5", root.get());
        if (bytes)
            *bytes = written;
        OPtr<Object> back = testing::ReadContainer("KVX5", written);
        return OPtr<Paragraph>(ObjectCast<Paragraph>(static_cast<MList*>(back.get())->At(kHeld)));
    }
};

TEST_F(ParagraphEditingTest, TagChangesLeadingHyphensAndKerns) {
    {
        SCOPED_TRACE("a change to an empty paragraph at 0 changes its only run");
        OPtr<Paragraph> p = EditPara(u"");
        ASSERT_EQ(p->Runs().size(), 1u);
        p->ApplyTagChange(0, 0, nullptr, 0, HalfWidth, 1, false);
        ASSERT_EQ(p->Runs().size(), 1u);
        EXPECT_EQ(GetTagFixed(p->Runs()[0].tags.get(), tag::kHorizontalScale), kFixedOne / 2);
    }
    {
        SCOPED_TRACE("hyphenation off removes the soft hyphens");
        OPtr<VDict> on(NewTagSet());
        PutTagBool(on.get(), tag::kHyphenate, true);
        OPtr<Paragraph> p = EditPara(u"hy\u00ADphen\u00ADation", 12, on.get());
        EXPECT_FALSE(p->ApplyTagChange(0, p->Length(), nullptr, 0, HyphenationOff, 2, false));
        EXPECT_EQ(p->Chars(), u"hyphenation");
    }
    {
        SCOPED_TRACE("additive 2 points at 12 points becomes 14 / 12 as a factor");
        OPtr<VDict> additive(NewTagSet());
        PutTagInt(additive.get(), tag::kLeadingMode, 0);
        PutTagFixed(additive.get(), tag::kLeading, Pt(2));
        OPtr<Paragraph> p = EditPara(u"leading", 12, additive.get());
        p->ApplyTagChange(0, p->Length(), nullptr, 0, LeadingAsFactor, 1, false);
        EXPECT_EQ(GetTagInt(p->Runs()[0].tags.get(), tag::kLeadingMode), 2);
        EXPECT_NEAR(FixedToDouble(GetTagFixed(p->Runs()[0].tags.get(), tag::kLeading)), 14.0 / 12, 1e-4);
    }
    {
        SCOPED_TRACE("a change of part of the text splits the runs");
        OPtr<Paragraph> p = EditPara(u"abcdef");
        p->ApplyTagChange(2, 2, nullptr, 0, HalfWidth, 1, false);
        ASSERT_EQ(p->Runs().size(), 3u);
        EXPECT_EQ(p->Runs()[1].start, 2);
        EXPECT_EQ(p->Runs()[2].start, 4);
        EXPECT_EQ(GetTagFixed(p->Runs()[1].tags.get(), tag::kHorizontalScale), kFixedOne / 2);
        EXPECT_NE(GetTagFixed(p->Runs()[2].tags.get(), tag::kHorizontalScale), kFixedOne / 2);
    }
    {
        SCOPED_TRACE("finding characters, counting spaces and soft hyphens, kerns");
        OPtr<Paragraph> p = EditPara(u"a b\u00ADc d");
        EXPECT_EQ(p->FindCharFrom(-1, u'c'), -1);
        EXPECT_EQ(p->FindCharFrom(p->Length(), u'c'), -1);
        EXPECT_EQ(p->FindCharFrom(p->Length() + 5, u'c'), -1);
        EXPECT_EQ(p->FindCharFrom(1, u'c'), 3);
        EXPECT_EQ(p->CountSpaces(0, p->Length(), nullptr, nullptr), 2);
        EXPECT_EQ(p->CountSoftHyphens(0, p->Length()), 1);
        EXPECT_EQ(p->CountSoftHyphens(0, 0), 0);
        p->SetManualKernBefore(2, Pt(0.25));
        EXPECT_EQ(p->KernAt(1), Pt(0.25));
        EXPECT_EQ(p->KernAt(0), 0);
    }
}

TEST_F(ParagraphEditingTest, FontsAndInlineGraphics) {
    OPtr<Paragraph> p = EditPara(u"one two");
    OPtr<VDict> other(NewTagSet());
    OPtr<KVXFont> dejavu(NewKVXFont(MNameIntern("DejaVu Sans"), 0, Pt(30)));
    PutTagObject(other.get(), tag::kFont, dejavu.get());
    p->ApplyCharTags(other.get(), 4, 3, false);
    OPtr<MList> fonts = NewMList();
    p->CollectOrReplaceFonts(fonts.get(), nullptr, nullptr);
    ASSERT_EQ(fonts->Count(), 2);
    // Replacing keeps each run's size.
    OPtr<KVXFont> serif(NewKVXFont(MNameIntern("DejaVu Serif"), 0, Pt(8)));
    p->CollectOrReplaceFonts(nullptr, dejavu.get(), serif.get());
    ASSERT_GE(p->Runs().size(), 2u);
    ASSERT_EQ(p->Runs()[1].start, 4);
    auto* replaced = ObjectCast<KVXFont>(GetTagObject(p->Runs()[1].tags.get(), tag::kFont));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->GetFamilyText(), "DejaVu Serif");
    EXPECT_EQ(replaced->GetSize(), Pt(30));
    EXPECT_EQ(ObjectCast<KVXFont>(GetTagObject(p->Runs().front().tags.get(), tag::kFont))->GetFamilyText(),
              "Liberation Sans");

    // A 30-point high graphic: scale factor 40 points, width its own plus 2.
    OPtr<KVXFont> big(NewKVXFont(MNameIntern("Liberation Sans"), 0, Pt(30 * 2048.0 / 1409)));  // 'H' 30 points high
    OPtr<Object> art(big->CharToPathsBound(u'H'));
    art->Release();
    FixedRect box{};
    static_cast<Element*>(art.get())->GetBBoxXformed(false, nullptr, &box);
    ASSERT_NEAR(FixedToDouble(box.y1 - box.y0), 30, 0.01);
    OPtr<VDict> holder(NewTagSet());
    PutTagObject(holder.get(), tag::kInlineGraphic, art.get());
    OPtr<VDict> withGraphic(NewTagSet());
    PutTagObject(withGraphic.get(), tag::kInlineGraphic, holder.get());
    OPtr<Paragraph> g = EditPara(u"\uFFFC", 12, withGraphic.get());
    g->NormalizeInlineGraphics();
    Object* prepared = GetTagObject(g->Runs()[0].tags.get(), tag::kInlineGraphic);
    EXPECT_NEAR(FixedToDouble(GetTagFixed(prepared, tag::kGraphicHeightDivisor)), 40, 0.01);
    EXPECT_NEAR(FixedToDouble(GetTagFixed(prepared, tag::kGraphicSize)), FixedToDouble(box.x1 - box.x0) + 2, 0.01);
    FixedRect moved{};
    static_cast<Element*>(GetTagObject(prepared, tag::kInlineGraphic))->GetBBoxXformed(false, nullptr, &moved);
    EXPECT_NEAR(FixedToDouble(moved.x0), 0, 0.01);
    EXPECT_NEAR(FixedToDouble(moved.y1), 0, 0.01);
    int walked = 0;
    g->ForEachElement([](Object*, void* user) { ++*static_cast<int*>(user); }, &walked);
    EXPECT_EQ(walked, 1);
}

// Words of the Japanese edition go by the characters' classes: kanji,
// hiragana and katakana words of their own, the prolonged sound mark with
// the kana before it, punctuation one character each, single-byte text by
// the store's words, soft hyphens passed over.
TEST_F(ParagraphEditingTest, JapaneseWordsFollowTheCharacterClasses) {
    SetEditionCode(1);
    struct Case {
        std::u16string text;
        int32_t offset, start, length;
    };
    const std::vector<Case> cases = {
        {u"\u6F22\u5B57\u304B\u306A\u30AB\u30CA", 0, 0, 2},   // kanji, then hiragana, then katakana
        {u"\u6F22\u5B57\u304B\u306A\u30AB\u30CA", 3, 2, 2},
        {u"\u6F22\u5B57\u304B\u306A\u30AB\u30CA", 5, 4, 2},
        {u"\u30AB\u30FC\u30C6\u30F3\u6F22", 0, 0, 4},         // the prolonged sound mark joins the katakana
        {u"\u30AB\u30FC\u30C6\u30F3\u6F22", 1, 0, 4},         // and an offset on it looks left
        {u"\u3042\u3001\u3044", 1, 1, 1},                     // the ideographic comma is a word of its own
        {u"\u3042\u3001\u3044", 0, 0, 1},
        {u"abc\u6F22\u5B57", 1, 0, 3},                        // single-byte words are the store's
        {u"abc\u6F22\u5B57", 4, 3, 2},
        {u"\u6F22\u00AD\u5B57\u304B", 0, 0, 3},               // a soft hyphen is passed over
        {u"\uFF76\uFF80\uFF76\uFF85\u6F22", 2, 0, 4},         // half-width katakana
        {u"\u6F22\u5B57", 9, 0, 2},                           // past the end: the last character's word
        {u"\x82A0\x82A2\x8ABF", 0, 0, 2},                       // the store's Shift-JIS codes: hiragana
        {u"\x82A0\x82A2\x8ABF", 2, 2, 1},                       // then a kanji
    };
    for (const Case& c : cases) {
        OPtr<Paragraph> p = EditPara(c.text);
        int32_t start = -1, length = -1;
        p->WordRangeAt(c.offset, &start, &length, nullptr);
        EXPECT_EQ(start, c.start) << "offset " << c.offset << " of case " << (&c - cases.data());
        EXPECT_EQ(length, c.length) << "offset " << c.offset << " of case " << (&c - cases.data());
    }
    SetEditionCode(0);
}

// Text bytes of the double-byte editions go run by run in the runs'
// character sets: a Shift-JIS run's characters as their two bytes (read
// back by iconv's CP932), a Latin run's as one byte each, soft hyphens
// left out, never more than the capacity and never half a character.
TEST_F(ParagraphEditingTest, DoubleByteTextBytesFollowTheRunsCharacterSets) {
    SetEditionCode(1);
    // "a", hiragana a (0x82A0), kanji 0x8ABF, a soft hyphen, "b" in a
    // Shift-JIS font; then "c" and 0x82A0 in a Latin font.
    const std::u16string text = {u'a', char16_t(0x82A0), char16_t(0x8ABF), char16_t(173), u'b', u'c', char16_t(0x82A0)};
    OPtr<VDict> t(NewTagSet());
    OPtr<KVXFont> jis(NewKVXFont(MNameIntern("DejaVu Sans"), 0, Pt(12)));
    PutTagInt(jis.get(), tag::kFontCharset, 128);
    PutTagObject(t.get(), tag::kFont, jis.get());
    OPtr<Paragraph> p(NewParagraphFromChars(t.get(), text.data(), int32_t(text.size())));
    OPtr<VDict> latin(NewTagSet());
    OPtr<KVXFont> roman(NewKVXFont(MNameIntern("Liberation Sans"), 0, Pt(12)));
    PutTagObject(latin.get(), tag::kFont, roman.get());
    p->SetRunTagsAt(latin.get(), 5, false);

    struct Case {
        int32_t offset, count, capacity;
        std::string bytes;
        int32_t chars;
    };
    const std::vector<Case> cases = {
        {0, 5, 64, "a\x82\xA0\x8A\xBF" "b", 5},
        {0, 7, 64, std::string("a\x82\xA0\x8A\xBF" "bc") + char(WCharToByte(0x82A0)), 7},
        {0, 5, 2, "a", 1},                 // the kanji's two bytes would not fit
        {0, 5, 3, "a\x82\xA0", 2},
        {2, 3, 64, "\x8A\xBF" "b", 3},
        {6, 9, 64, std::string(1, char(WCharToByte(0x82A0))), 1},  // the count is cut at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset * 100 + c.capacity);
        char buffer[64] = {};
        int32_t chars = -1;
        const int32_t n = p->GetTextBytes(buffer, c.offset, c.count, c.capacity, &chars, 0);
        EXPECT_EQ(std::string(buffer, size_t(std::max(n, 0))), c.bytes);
        EXPECT_EQ(chars, c.chars);
        if (c.capacity == 64) {
            EXPECT_EQ(p->GetTextBytes(nullptr, c.offset, c.count, 0, nullptr, 0), n) << "counting";
        }
    }
    // The independent reading of the Shift-JIS run.
    char buffer[16] = {};
    const int32_t n = p->GetTextBytes(buffer, 0, 5, 16, nullptr, 0);
    std::string utf8;
    ASSERT_TRUE(plat::convertText("CP932", "UTF-8", std::string(buffer, size_t(n)), utf8));
    EXPECT_EQ(utf8, "a\u3042\u6F22b");
    SetEditionCode(0);
}

// A download while vertical glyphs are drawn notes a double-byte font's
// vertical variant (the '@' family) beside the font; nothing else does.
TEST_F(ParagraphEditingTest, VerticalGlyphsNoteTheVerticalVariant) {
    struct Case {
        int edition;
        int32_t charset;
        bool download, verticalForms;
        bool variant;
    };
    const std::vector<Case> cases = {
        {1, 128, true, true, true},
        {1, 128, false, true, false},  // no download
        {1, 128, true, false, false},  // horizontal glyphs
        {1, 0, true, true, false},     // a single-byte font
        {0, 128, true, true, false},   // not a double-byte edition
    };
    PortInit();  // the text flags live in the drawing port's frame
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases.data());
        SetEditionCode(c.edition);
        OPtr<VDict> t(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, Pt(12)));
        PutTagInt(font.get(), tag::kFontCharset, c.charset);
        PutTagObject(t.get(), tag::kFont, font.get());
        const std::u16string text = u"ab";
        OPtr<Paragraph> p(NewParagraphFromChars(t.get(), text.data(), 2));
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        PortSetTextFlags(c.verticalForms, c.verticalForms);
        p->NotePSResources(emitter.get(), nullptr, c.download);
        PortSetTextFlags(false, false);
        const std::vector<std::string>& names = emitter->GetFontNames();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front().front() == '@', false);
        const bool noted = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return n == "@" + names.front();
        });
        EXPECT_EQ(noted, c.variant) << names.back();
        EXPECT_EQ(names.size(), c.variant ? 2u : 1u);
    }
    PortShutdown();
    SetEditionCode(0);
}

// In vertical text an upright run is one word (without its closing line
// separator); elsewhere the character classes decide.
TEST_F(ParagraphEditingTest, AnUprightRunInVerticalTextIsOneWord) {
    SetEditionCode(1);
    // Hiragana, then "1", a kanji, "a", a line separator and "b" upright,
    // then hiragana.
    const std::u16string text = {char16_t(0x82A0), u'1', char16_t(0x8ABF), u'a', char16_t(0x2028), u'b',
                                 char16_t(0x82A0)};
    OPtr<Paragraph> p = EditPara(text);
    OPtr<VDict> upright(NewTagSet());
    PutTagInt(upright.get(), tag::kCjkGroupMode, 2);
    p->SetRunTagsAt(upright.get(), 1, true);
    OPtr<VDict> plain(NewTagSet());
    PutTagInt(plain.get(), tag::kCjkGroupMode, 0);
    p->SetRunTagsAt(plain.get(), 6, true);
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    struct Case {
        int32_t offset;
        bool vertical;
        int32_t start, length;
    };
    const std::vector<Case> cases = {
        {2, true, 1, 3},   // "1", the kanji and "a", the separator left out
        {5, true, 5, 1},   // "b" after the separator
        {0, true, 0, 1},   // the hiragana outside the run
        {2, false, 2, 1},  // horizontal: the kanji alone
    };
    for (const Case& c : cases) {
        int32_t start = -1, length = -1;
        p->WordRangeAt(c.offset, &start, &length, c.vertical ? vertical.get() : nullptr);
        EXPECT_EQ(start, c.start) << "case " << (&c - cases.data());
        EXPECT_EQ(length, c.length) << "case " << (&c - cases.data());
    }
    SetEditionCode(0);
}

TEST_F(ParagraphEditingTest, TheColourQueryAsksEveryRun) {
    OPtr<CountingPaint> first(new CountingPaint());
    OPtr<CountingPaint> second(new CountingPaint());
    OPtr<VDict> a(NewTagSet());
    PutTagObject(a.get(), tag::kTextFill, first.get());
    OPtr<Paragraph> p = EditPara(u"two runs", 12, a.get());
    OPtr<VDict> b(NewTagSet());
    PutTagObject(b.get(), tag::kTextStroke, second.get());
    p->ApplyCharTags(b.get(), 4, 4, false);
    EXPECT_TRUE(p->UsesColor(nullptr, 0, true, nullptr));
    EXPECT_GE(first->asked, 1);
    EXPECT_GE(second->asked, 1) << "asked after the first run answered true";
}

TEST_F(ParagraphEditingTest, StoredParagraphsAreCheckedAndRepairedWhenRead) {
    {
        SCOPED_TRACE("the segment cache is not written");
        OPtr<Paragraph> p = EditPara(u"cached text");
        p->CacheSegment(Paragraph::CachedSegment{0, 6, 0, Pt(30), 0, Pt(9), Pt(2)});
        ASSERT_EQ(p->CacheCount(), 1);
        std::vector<uint8_t> bytes;
        OPtr<Paragraph> back = RoundTrip(p.get(), &bytes);
        ASSERT_NE(back.get(), nullptr);
        EXPECT_EQ(back->CacheCount(), 0);
        EXPECT_EQ(back->GetElemCount(), int32_t(back->Runs().size()));
        EXPECT_EQ(back->Chars(), u"cached text");
        std::vector<uint8_t> again;
        RoundTrip(back.get(), &again);
        EXPECT_EQ(again, bytes);
    }
    {
        SCOPED_TRACE("three explicit stops without leader characters get three U+FFFF");
        OPtr<Paragraph> p = EditPara(u"a\tb\tc\td");
        OPtr<TabTable> tabs(NewTabTable());
        for (double at : {36.0, 72.0, 108.0})
            tabs->SetTab(0, Pt(at));
        PutTagObject(p->GetTags(), tag::kTabTable, tabs.get());
        p->GetTags()->RemoveTag(tag::kTabMarks);
        OPtr<Paragraph> back = RoundTrip(p.get());
        ASSERT_NE(back.get(), nullptr);
        auto* marks = ObjectCast<UString>(GetTagObject(back->GetTags(), tag::kTabMarks));
        ASSERT_NE(marks, nullptr);
        EXPECT_EQ(std::u16string(marks->GetWText()), std::u16string(3, char16_t{0xFFFF}));
    }
    {
        SCOPED_TRACE("a paragraph without characters fails the read with 4");
        OPtr<Paragraph> empty(NewObject<Paragraph>());
        OPtr<MList> root = Holder(empty.get());
        const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
        EXPECT_EQ(testing::CodeOf([&] { testing::ReadContainer("KVX5", bytes); }), 4);
    }
    {
        SCOPED_TRACE("a run starting past the characters fails the read with 4");
        OPtr<Paragraph> p = EditPara(u"abcdef");
        OPtr<VDict> narrow(NewTagSet());
        PutTagFixed(narrow.get(), tag::kHorizontalScale, kFixedOne / 2);
        p->ApplyCharTags(narrow.get(), 4, 1, false);
        ASSERT_GE(p->Runs().size(), 2u);
        p->GetText()->ReplaceChars(0, 6, nullptr, 0);  // the store shrinks under the runs
        OPtr<MList> root = Holder(p.get());
        const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
        EXPECT_EQ(testing::CodeOf([&] { testing::ReadContainer("KVX5", bytes); }), 4);
    }
    {
        SCOPED_TRACE("every truncation of a stored paragraph is refused, none crashes");
        OPtr<Paragraph> p = EditPara(u"truncated text");
        std::vector<uint8_t> bytes;
        RoundTrip(p.get(), &bytes);
        for (size_t n = 0; n < bytes.size(); n += 3) {
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
            EXPECT_NE(testing::CodeOf([&] { testing::ReadContainer("KVX5", cut); }), 0) << n;
        }
    }
    {
        SCOPED_TRACE("right-to-left edition: a Hebrew run is recoded from its 8-bit codes");
        OPtr<VDict> hebrew(NewTagSet());
        OPtr<KVXFont> f(NewKVXFont(MNameIntern("DejaVu Sans"), 0, Pt(12)));
        PutTagInt(f.get(), tag::kFontCharset, 177);
        PutTagObject(hebrew.get(), tag::kFont, f.get());
        const std::u16string stored = u"\u00CA\u00E0 .\t\u00F9";
        OPtr<Paragraph> p(NewParagraphFromChars(hebrew.get(), stored.data(), int32_t(stored.size())));
        std::vector<uint8_t> bytes;
        RoundTrip(p.get(), &bytes);
        SetRightToLeftEdition(true);
        SetMiddleEastScripts(true, false);
        OPtr<Object> root = testing::ReadContainer("KVX5", bytes);
        auto* back = ObjectCast<Paragraph>(static_cast<MList*>(root.get())->At(kHeld));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Chars(), u"\uF1A0\uF1E0 .\t\uF1F9");
    }
}

}  // namespace
}  // namespace iw::paragraph_editing_test
