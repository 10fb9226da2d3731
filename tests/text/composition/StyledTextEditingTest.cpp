// Editing a styled text: replacement with the formats of joins and splits,
// the length limit, tags and kerning over a range, ruler edits of tabs and
// indents, case changes and the text read out. Seeded edit sequences are
// checked against a plain string of the characters and paragraph breaks.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"

namespace iw::styled_text_editing_test {
namespace {

constexpr Fixed Pt(int v) {
    return v * kFixedOne;
}

class StyledTextEditing : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }

    // A text whose paragraphs all have the alignment given and whose
    // characters are in a font of the size given.
    static TString* Text(const std::u16string& chars, int32_t alignment = 0, int size = 12) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, Pt(size)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, alignment);
        return NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size()));
    }

    // Paragraph i gets alignment i + 1 so that formats can be told apart.
    static TString* Numbered(const std::u16string& chars) {
        TString* text = Text(chars);
        for (int32_t i = 0; i < text->Count(); ++i) {
            const TagValue v = TagValue::Int(i + 1);
            text->PutParaTag(tag::kAlignment, &v, text->ParagraphStart(i), 0);
        }
        return text;
    }

    static std::vector<int32_t> Alignments(const TString& text) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < text.Count(); ++i)
            out.push_back(GetTagInt(text.ParagraphAt(i)->GetTags(), tag::kAlignment));
        return out;
    }

    static std::u16string Chars(const TString& text) { return text.Characters(); }

    static int32_t FontSizeAt(const TString& text, int32_t position) {
        auto* font = ObjectCast<KVXFont>(GetTagObject(text.CharTagsAt(position), tag::kFont));
        return font ? font->GetSize() / kFixedOne : 0;
    }
};

TEST_F(StyledTextEditing, TheWholeTextByASourceWithKeepIsThatSource) {
    OPtr<TString> text(Numbered(u"old one\rold two"));
    OPtr<TString> source(Text(u"alpha\rbeta\rgamma", 7, 20));
    text->Replace(0, text->PositionCount() - 1, source.get(), true);
    EXPECT_TRUE(Chars(*text) == u"alpha\rbeta\rgamma\r");
    EXPECT_EQ(Alignments(*text), (std::vector<int32_t>{7, 7, 7}));
    EXPECT_TRUE(text->SameContent(*source));
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextEditStart), 0);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextInserted), 16);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextRemoved), 15);
}

// Deletions across a paragraph end: which paragraph's format the joined
// paragraph keeps. Text "abc" (1), "def" (2), "ghi" (3).
TEST_F(StyledTextEditing, JoinsKeepTheFormatThePartsComeFrom) {
    struct Case {
        int32_t position;
        int32_t length;
        std::u16string chars;
        std::vector<int32_t> alignments;
    };
    const Case cases[] = {
        {1, 4, u"aef\rghi\r", {1, 3}},    // inside 0 into 1: paragraph 0's
        {0, 5, u"ef\rghi\r", {2, 3}},     // from 0's first character: 1's
        {3, 1, u"abcdef\rghi\r", {1, 3}},  // only the end of 0
        {0, 4, u"def\rghi\r", {2, 3}},    // all of 0 with its end
        {2, 7, u"abhi\r", {1}},           // over a whole paragraph
        {0, 7, u"\rghi\r", {1, 3}},       // all of 0 and 1's characters: no tail
        {5, 6, u"abc\rd\r", {1, 2}},
        {9, 3, u"abc\rdef\rg\r", {1, 2, 3}},  // the final end stays
    };
    for (const Case& c : cases) {
        OPtr<TString> text(Numbered(u"abc\rdef\rghi"));
        text->Replace(c.position, c.length, nullptr);
        EXPECT_TRUE(Chars(*text) == c.chars) << c.position << "," << c.length;
        EXPECT_EQ(Alignments(*text), c.alignments) << c.position << "," << c.length;
    }
    // A source without paragraphs deletes, also over the whole text.
    OPtr<TString> text(Numbered(u"abc\rdef"));
    OPtr<TString> nothing(NewObject<TString>());
    text->Replace(1, 4, nothing.get(), true);
    EXPECT_TRUE(Chars(*text) == u"aef\r");
    text->Replace(0, 3, nothing.get(), true);
    EXPECT_TRUE(Chars(*text) == u"\r");
}

// Inserting a two-paragraph source "XY" (format 8, size 20) + 13 + "Z"
// (format 9) into "abcd" (format 1, size 12).
TEST_F(StyledTextEditing, InsertedParagraphsSplitTheParagraph) {
    struct Case {
        int32_t position;
        int32_t length;
        bool keep;
        std::u16string chars;
        std::vector<int32_t> alignments;
        int32_t sizeOfX;
    };
    const Case cases[] = {
        {2, 0, true, u"abXY\rZcd\r", {1, 9}, 20},   // first part C's, last source's
        {2, 0, false, u"abXY\rZcd\r", {1, 1}, 12},  // all in the place's format
        {1, 2, true, u"aXY\rZd\r", {1, 9}, 20},
        {0, 0, true, u"XY\rZabcd\r", {8, 9}, 20},   // at the very start: the source's first
        {4, 0, true, u"abcdXY\rZ\r", {1, 9}, 20},   // at the end: no tail
    };
    for (const Case& c : cases) {
        OPtr<TString> text(Text(u"abcd", 1));
        OPtr<TString> source(Text(u"XY\rZ", 8, 20));
        const TagValue nine = TagValue::Int(9);
        source->PutParaTag(tag::kAlignment, &nine, 3, 0);
        ASSERT_EQ(Alignments(*source), (std::vector<int32_t>{8, 9}));
        text->Replace(c.position, c.length, source.get(), c.keep);
        EXPECT_TRUE(Chars(*text) == c.chars) << c.position << " keep " << c.keep;
        EXPECT_EQ(Alignments(*text), c.alignments) << c.position << " keep " << c.keep;
        EXPECT_EQ(FontSizeAt(*text, static_cast<int32_t>(c.chars.find(u'X'))), c.sizeOfX) << c.position;
        EXPECT_EQ(FontSizeAt(*text, 0), c.position == 0 && c.keep ? 20 : 12);
    }
    // The source's last paragraph empty: what follows keeps the split
    // paragraph's format.
    OPtr<TString> text(Text(u"abcd", 1));
    OPtr<TString> source(Text(u"XY\r", 8));
    text->Replace(2, 0, source.get(), true);
    EXPECT_TRUE(Chars(*text) == u"abXY\rcd\r");
    EXPECT_EQ(Alignments(*text), (std::vector<int32_t>{1, 1}));
    // Put over everything up to the end, a source ending in a break leaves
    // no empty paragraph behind it.
    OPtr<TString> last(Text(u"keep\rabcd", 1));
    last->Replace(5, 4, source.get(), true);
    EXPECT_TRUE(Chars(*last) == u"keep\rXY\r");
}

TEST_F(StyledTextEditing, TheLengthLimitRefusesWithoutChanging) {
    struct Case {
        int32_t textLength;  // characters of the edited text
        int32_t position;
        int32_t removed;
        int32_t insertedLength;  // -1: a deletion
        bool raises;
    };
    const Case cases[] = {
        {31999, 0, 0, 1, false},      // 32001 positions
        {31999, 0, 0, 2, true},       // 32002
        {32000, 5, 1, 1, false},      // replacing keeps the count
        {32000, 5, 1, 2, true},
        {32000, 0, 0, 0, false},      // an empty source adds nothing
        {32000, 100, 200, -1, false},  // deleting never raises
        {16000, 0, 0, 16000, false},
        {16000, 0, 0, 16001, true},
    };
    for (const Case& c : cases) {
        OPtr<TString> text(Text(std::u16string(static_cast<size_t>(c.textLength), u'x')));
        OPtr<TString> before(static_cast<TString*>(text->Clone()));
        OPtr<TString> source;
        if (c.insertedLength >= 0)
            source = OPtr<TString>(Text(std::u16string(static_cast<size_t>(c.insertedLength), u'y')));
        int32_t code = 1;
        try {
            text->Replace(c.position, c.removed, source.get());
        } catch (const ExceptionRec& e) {
            code = e.code();
        }
        if (c.raises) {
            EXPECT_EQ(code, TString::kTooLong) << c.textLength << " + " << c.insertedLength;
            EXPECT_TRUE(text->SameContent(*before));
        } else {
            EXPECT_EQ(code, 1) << c.textLength << " + " << c.insertedLength;
            const int32_t expected = c.textLength + 1 - c.removed + std::max(c.insertedLength, 0);
            EXPECT_EQ(text->PositionCount(), expected);
        }
    }
    // Paragraph breaks count as positions as characters do.
    OPtr<TString> text(Text(std::u16string(32000, u'x')));
    OPtr<TString> breaks(Text(u"\r"));  // two empty paragraphs: one position more
    EXPECT_THROW(text->Replace(0, 0, breaks.get()), ExceptionRec);
    EXPECT_EQ(text->Count(), 1);
}

// Random edits of seeded texts against a plain string.
TEST_F(StyledTextEditing, SeededEditSequencesMatchAPlainString) {
    std::mt19937 rng(95102);
    auto randomText = [&](int32_t maxLength) {
        std::u16string s;
        const int32_t n = std::uniform_int_distribution<int32_t>(0, maxLength)(rng);
        for (int32_t k = 0; k < n; ++k) {
            const int r = std::uniform_int_distribution<int>(0, 9)(rng);
            s.push_back(r == 0 ? u'\r' : (r == 1 ? u' ' : static_cast<char16_t>(u'a' + r)));
        }
        return s;
    };
    for (int round = 0; round < 6; ++round) {
        std::u16string model = randomText(60) + u'\r';
        OPtr<TString> text(Text(model.substr(0, model.size() - 1)));
        for (int step = 0; step < 150; ++step) {
            const auto total = static_cast<int32_t>(model.size());
            const int32_t at = std::uniform_int_distribution<int32_t>(0, total - 1)(rng);
            const int32_t length = std::uniform_int_distribution<int32_t>(0, std::min(total - 1 - at, 12))(rng);
            const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
            const bool keep = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
            std::u16string inserted;
            OPtr<TString> source;
            if (kind != 0) {
                inserted = randomText(kind == 1 ? 3 : 15);
                source = OPtr<TString>(Text(inserted, 2, 10 + step % 5));
            }
            text->Replace(at, length, source.get(), keep);
            std::u16string expected = model;
            expected.replace(static_cast<size_t>(at), static_cast<size_t>(length), inserted);
            // Put over everything up to the end (not the whole text with
            // keep), a source whose last paragraph comes out empty leaves
            // no empty paragraph behind.
            bool dropsLast = false;
            if (source && length > 0 && at + length == total - 1 && !(keep && at == 0)) {
                const auto breaksIn = [](const std::u16string& s, size_t from, size_t to) {
                    return static_cast<int32_t>(std::count(s.begin() + static_cast<ptrdiff_t>(from),
                                                           s.begin() + static_cast<ptrdiff_t>(to), u'\r'));
                };
                const int32_t i = breaksIn(model, 0, static_cast<size_t>(at));
                const int32_t j = breaksIn(model, 0, static_cast<size_t>(at + length));
                const int32_t breaks = breaksIn(inserted, 0, inserted.size());
                const size_t paraStart = model.rfind(u'\r', static_cast<size_t>(std::max(at - 1, 0)));
                const int32_t a = at == 0 ? 0
                                          : (paraStart == std::u16string::npos || static_cast<int32_t>(paraStart) >= at
                                                 ? at
                                                 : at - static_cast<int32_t>(paraStart) - 1);
                bool lastEmpty = false;
                if (breaks > 0)
                    lastEmpty = inserted.back() == u'\r';
                else if (i < j)
                    lastEmpty = inserted.empty() && a == 0;
                dropsLast = (breaks > 0 || i < j) && i + breaks > 0 && lastEmpty;
            }
            if (dropsLast)
                expected.pop_back();
            ASSERT_TRUE(Chars(*text) == expected) << "round " << round << " step " << step;
            model = expected;
            ASSERT_EQ(text->PositionCount(), static_cast<int32_t>(model.size()));
            // Every paragraph's start against the string.
            int32_t start = 0;
            for (int32_t i = 0; i < text->Count(); ++i) {
                ASSERT_EQ(text->ParagraphStart(i), start);
                int32_t index = -1, offset = -1;
                ASSERT_EQ(text->FindParagraph(start, &index, &offset), text->ParagraphAt(i));
                ASSERT_EQ(offset, 0);
                start += text->ParagraphAt(i)->Length() + 1;
            }
        }
    }
}

TEST_F(StyledTextEditing, TagsOverARangeAndKerningAtTheCaret) {
    OPtr<TString> text(Text(u"abcd\refgh\rijkl"));
    OPtr<TString> before(static_cast<TString*>(text->Clone()));
    // Length 0 with character tags: only the manual kerning before the caret.
    OPtr<VDict> kern(NewTagSet());
    PutTagFixed(kern.get(), tag::kRangeKern, kFixedOne / 10);  // a tenth of an em
    OPtr<VDict> para(NewTagSet());
    PutTagInt(para.get(), tag::kAlignment, 3);
    text->ApplyTags(7, 0, para.get(), kern.get(), false);
    auto manualAfter = [](const TString& t, int32_t para, int32_t position) {
        for (const blok::KernEntry& e : t.ParagraphAt(para)->GetText()->KernEntries())
            if (e.position == position)
                return static_cast<int32_t>(e.manual);
        return 0;
    };
    EXPECT_EQ(manualAfter(*text, 1, 1), 100);
    EXPECT_EQ(Alignments(*text), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(Chars(*text) == Chars(*before));
    EXPECT_EQ(manualAfter(*before, 1, 1), 0) << "the shared paragraph is untouched";
    // A range over two paragraphs: paragraph tags on both, character tags
    // on the characters inside only.
    OPtr<VDict> big(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, Pt(30)));
    PutTagObject(big.get(), tag::kFont, font.get());
    text->ApplyTags(2, 5, para.get(), big.get(), false);
    EXPECT_EQ(Alignments(*text), (std::vector<int32_t>{3, 3, 0}));
    // The end of the first paragraph keeps its format.
    const int32_t sizes[] = {12, 12, 30, 30, 12, 30, 30, 12, 12};
    for (int32_t p = 0; p < 9; ++p)
        EXPECT_EQ(FontSizeAt(*text, p), sizes[p]) << p;
    EXPECT_EQ(Alignments(*before), (std::vector<int32_t>{0, 0, 0}));
}

// Tab stops at 36 ('.'), 72 ('-') and 144 ('_') points.
TEST_F(StyledTextEditing, TabLeadersMoveWithTheirStops) {
    struct Case {
        Fixed from;
        Fixed to;
        int32_t leader;  // 0: none given
        std::vector<Fixed> stops;
        std::u16string leaders;
    };
    const Fixed none = TabTable::kNoPosition;
    const Case cases[] = {
        {Pt(72), Pt(108), 0, {Pt(36), Pt(108), Pt(144)}, u".-_"},
        {Pt(72), Pt(200), 0, {Pt(36), Pt(144), Pt(200)}, u"._-"},
        {Pt(144), Pt(10), 0, {Pt(10), Pt(36), Pt(72)}, u"_.-"},
        {Pt(72), none, 0, {Pt(36), Pt(144)}, u"._"},
        {none, Pt(100), u'=', {Pt(36), Pt(72), Pt(100), Pt(144)}, u".-=_"},
        {none, Pt(100), 0, {Pt(36), Pt(72), Pt(100), Pt(144)}, u".-\xFFFF_"},
        {Pt(72), Pt(108), u'*', {Pt(36), Pt(108), Pt(144)}, u".*_"},
        {none, Pt(72), u'=', {Pt(36), Pt(72), Pt(144)}, u".-_"},  // a stop already there
    };
    for (const Case& c : cases) {
        OPtr<TString> text(Text(u"first\rsecond"));
        for (int32_t i = 0; i < text->Count(); ++i) {
            VDict* tags = text->ParagraphAt(i)->GetTags();
            OPtr<TabTable> table(NewTabTable({{1, Pt(36)}, {2, Pt(72)}, {1, Pt(144)}}));
            PutTagObject(tags, tag::kTabTable, table.get());
            OPtr<UString> marks(NewUString());
            marks->SetChars(u".-_");
            PutTagObject(tags, tag::kTabMarks, marks.get());
        }
        text->SetSelection(2, 5);  // both paragraphs
        OPtr<TString> before(static_cast<TString*>(text->Clone()));
        text->EditRulerHere(2, 5, 2, c.from, c.to, 2, c.leader);
        for (int32_t i = 0; i < 2; ++i) {
            VDict* tags = text->ParagraphAt(i)->GetTags();
            auto* table = ObjectCast<TabTable>(GetTagObject(tags, tag::kTabTable));
            ASSERT_NE(table, nullptr);
            std::vector<Fixed> positions;
            for (const TabTable::Stop& s : table->Stops())
                positions.push_back(s.position);
            EXPECT_EQ(positions, c.stops) << c.from << "->" << c.to;
            auto* marks = ObjectCast<UString>(GetTagObject(tags, tag::kTabMarks));
            ASSERT_NE(marks, nullptr);
            EXPECT_TRUE(std::u16string(marks->GetWText()) == c.leaders) << c.from << "->" << c.to << " " << i;
        }
        EXPECT_EQ(GetTagInt(text.get(), tag::kTextRulerEdit), 1);
        // The copy that shared the paragraphs keeps its own stops.
        auto* old = ObjectCast<TabTable>(GetTagObject(before->ParagraphAt(0)->GetTags(), tag::kTabTable));
        EXPECT_EQ(old->ExplicitCount(), 3);
        int32_t kind = -1, leader = -1;
        if (c.to != none) {
            EXPECT_TRUE(text->TabAt(c.to, &kind, &leader));
            EXPECT_EQ(kind, c.from == none && c.to == Pt(72) ? 2 : 2);
        }
        EXPECT_FALSE(text->TabAt(Pt(1), &kind, &leader));
        EXPECT_EQ(kind, 0);
    }
}

TEST_F(StyledTextEditing, IndentMarkers) {
    struct Case {
        int32_t operation;
        Fixed from;
        Fixed to;
        Fixed first, left, right;  // after the edit
    };
    // Before: first-line -30, left 10, right 5.
    const Case cases[] = {
        {ruler_op::kLeftIndent, Pt(10), Pt(20), Pt(-20), Pt(20), Pt(5)},
        {ruler_op::kLeftIndentAlone, Pt(10), Pt(50), Pt(-30), Pt(50), Pt(5)},
        {ruler_op::kFirstIndent, 0, Pt(4), Pt(-6), Pt(10), Pt(5)},
        {ruler_op::kRightIndent, Pt(300), Pt(290), Pt(-30), Pt(10), Pt(15)},
        {5, Pt(1), Pt(2), Pt(-30), Pt(10), Pt(5)},
    };
    for (const Case& c : cases) {
        OPtr<TString> text(Text(u"one\rtwo\rthree"));
        for (int32_t i = 0; i < text->Count(); ++i) {
            VDict* tags = text->ParagraphAt(i)->GetTags();
            PutTagFixed(tags, tag::kFirstIndent, Pt(-30));
            PutTagFixed(tags, tag::kLeftIndent, Pt(10));
            PutTagFixed(tags, tag::kRightIndent, Pt(5));
        }
        text->SetSelection(1, 4);  // paragraphs 0 and 1
        text->EditRulerHere(1, 4, c.operation, c.from, c.to, 0, 0);
        for (int32_t i = 0; i < 3; ++i) {
            VDict* tags = text->ParagraphAt(i)->GetTags();
            const bool edited = i < 2;
            EXPECT_EQ(GetTagFixed(tags, tag::kFirstIndent), edited ? c.first : Pt(-30)) << c.operation << " " << i;
            EXPECT_EQ(GetTagFixed(tags, tag::kLeftIndent), edited ? c.left : Pt(10)) << c.operation << " " << i;
            EXPECT_EQ(GetTagFixed(tags, tag::kRightIndent), edited ? c.right : Pt(5)) << c.operation << " " << i;
        }
    }
    // The smallest positive right indent comes off every paragraph.
    OPtr<TString> text(Text(u"a\rb"));
    const TagValue eight = TagValue::Int(Pt(8));
    const TagValue three = TagValue::Int(Pt(3));
    text->PutParaTag(tag::kRightIndent, &eight, 0, 0);
    text->PutParaTag(tag::kRightIndent, &three, 2, 0);
    OPtr<TString> shared(static_cast<TString*>(text->Clone()));
    EXPECT_EQ(text->TakeCommonRightIndent(), Pt(3));
    EXPECT_EQ(GetTagFixed(text->ParagraphAt(0)->GetTags(), tag::kRightIndent), Pt(5));
    EXPECT_EQ(GetTagFixed(text->ParagraphAt(1)->GetTags(), tag::kRightIndent), 0);
    EXPECT_EQ(text->TakeCommonRightIndent(), 0);
    EXPECT_EQ(GetTagFixed(shared->ParagraphAt(0)->GetTags(), tag::kRightIndent), Pt(8)) << "a copy keeps its own";
}

TEST_F(StyledTextEditing, TextReadOut) {
    OPtr<TString> text(Text(std::u16string(u"caf\u00E9 hy") + char16_t{173} + u"phen\rsecond\r"));
    // 16-bit: paragraphs joined by 13, no soft hyphens, no last 13.
    EXPECT_TRUE(text->GetTextHandle16() == u"caf\u00E9 hyphen\rsecond\r");
    // 8-bit: "\r\n" between paragraphs.
    EXPECT_EQ(text->GetTextHandle8(false, false), std::string("caf\xE9 hy\xADphen\r\nsecond\r\n"));
    std::string terminated = "caf\xE9 hy\xADphen\r\r\nsecond\r\r\n";
    terminated.push_back('\0');
    EXPECT_EQ(text->GetTextHandle8(true, true), terminated);
    struct Case {
        int32_t position, count, room;
        std::string bytes;
    };
    const Case cases[] = {
        {10, 4, 10, std::string("en\r\ns")},
        {10, 4, 3, std::string("ens")},  // no room for the break: it is left out
        {0, 4, 10, std::string("caf\xE9")},
        {19, 5, 10, std::string("\r\n\r\n")},
    };
    for (const Case& c : cases) {
        char buffer[32] = {};
        const int32_t n = text->GetText8(buffer, c.position, c.count, c.room);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.bytes) << c.position;
    }
    EXPECT_EQ(text->GetText8(nullptr, 10, 4, 0), 5) << "counting only";
    char16_t wide[8] = {};
    EXPECT_EQ(text->GetText16(wide, 17, 8), 4);
    EXPECT_TRUE(std::u16string(wide, 4) == u"nd\r\r");
}

TEST_F(StyledTextEditing, CaseChangesKeepTheParagraphs) {
    OPtr<TString> text(Numbered(u"first words\rsecond WORDS\rthird"));
    text->ChangeCase(6, 10, 1);
    EXPECT_TRUE(Chars(*text) == u"first WORDS\rSECOnd WORDS\rthird\r");
    EXPECT_EQ(Alignments(*text), (std::vector<int32_t>{1, 2, 3}));
    text->ChangeCase(0, 100, 2);
    EXPECT_TRUE(Chars(*text) == u"first words\rsecond words\rthird\r");
    EXPECT_EQ(text->Count(), 3);
    // Letters past Latin-1 follow the character store's case table, and a
    // copy sharing the paragraphs keeps its case.
    OPtr<TString> latin(Text(u"\u0151\u010D \u0142\rz"));
    OPtr<TString> copy(static_cast<TString*>(latin->Clone()));
    copy->ChangeCase(0, 6, 1);
    EXPECT_TRUE(Chars(*copy) == u"\u0150\u010C \u0141\rZ\r");
    EXPECT_TRUE(Chars(*latin) == u"\u0151\u010D \u0142\rz\r");
    // A range ending at a paragraph's start leaves that paragraph alone.
    copy->ChangeCase(0, 5, 2);
    EXPECT_TRUE(Chars(*copy) == u"\u0151\u010D \u0142\rZ\r");
}

TEST_F(StyledTextEditing, StylesOfParagraphs) {
    OPtr<TString> text(Text(u"a\rb"));
    OPtr<VDict> style(NewTagSet());
    OPtr<VDict> owner(NewTagSet());
    PutTagObject(owner.get(), tag::kStyleName, style.get());
    EXPECT_FALSE(text->UsesStyle(owner.get()));
    PutTagObject(text->ParagraphAt(1)->GetTags(), tag::kStyleName, style.get());
    EXPECT_TRUE(text->UsesStyle(owner.get()));
    OPtr<VDict> other(NewTagSet());
    OPtr<TString> copy(static_cast<TString*>(text->Clone()));
    copy->ReplaceStyle(owner.get(), style.get(), other.get());
    EXPECT_EQ(GetTagObject(copy->ParagraphAt(1)->GetTags(), tag::kStyleName), other.get());
    EXPECT_EQ(GetTagObject(text->ParagraphAt(1)->GetTags(), tag::kStyleName), style.get());
}

// A new definition of a style reaches the paragraphs naming it (by an
// equal name object, as a text read back from a file holds): values still
// at the old definition's take the new ones, values of their own stay, a
// font keeps its own size and takes the new family. The text the copy was
// made from is left alone.
TEST_F(StyledTextEditing, ANewStyleDefinitionReplacesTheValuesStillAtTheOldOnes) {
    OPtr<TString> text(Text(u"a\rb\rc"));
    OPtr<UString> name(NewUString("Body"));
    OPtr<UString> readBack(NewUString("Body"));
    OPtr<KVXFont> serif12(NewKVXFont(MNameIntern("Serif"), 0, Pt(12)));
    OPtr<KVXFont> serif18(NewKVXFont(MNameIntern("Serif"), 0, Pt(18)));
    OPtr<KVXFont> sans24(NewKVXFont(MNameIntern("Sans"), 0, Pt(24)));
    OPtr<VDict> oldSet(NewTagSet()), newSet(NewTagSet());
    for (VDict* set : {oldSet.get(), newSet.get()})
        PutTagObject(set, tag::kStyleName, name.get());
    PutTagObject(oldSet.get(), tag::kFont, serif12.get());
    PutTagFixed(oldSet.get(), tag::kLeading, 0);
    PutTagObject(newSet.get(), tag::kFont, sans24.get());
    PutTagFixed(newSet.get(), tag::kLeading, Pt(30));
    // Attributes the old definition left undefined become the style's.
    PutTagFixed(newSet.get(), tag::kBaselineShift, Pt(3));
    PutTagInt(newSet.get(), tag::kAlignment, 2);
    // Paragraphs 0 and 1 use the style, 1 with a size and leading of its
    // own; paragraph 2 uses none.
    for (int32_t p : {0, 1}) {
        const TagValue v = TagValue::Obj(p == 0 ? name.get() : readBack.get());
        text->PutParaTag(tag::kStyleName, &v, text->ParagraphStart(p), 0);
    }
    for (int32_t p = 0; p < 3; ++p) {
        OPtr<VDict> run(NewTagSet());
        PutTagObject(run.get(), tag::kFont, p == 1 ? serif18.get() : serif12.get());
        PutTagFixed(run.get(), tag::kLeading, p == 1 ? Pt(5) : 0);
        text->ParagraphAt(p)->SetRunTagsAt(run.get(), 0, true);
    }
    EXPECT_TRUE(text->UsesStyle(oldSet.get()));
    OPtr<TString> copy(static_cast<TString*>(text->Clone()));
    copy->ReplaceStyle(oldSet.get(), oldSet.get(), newSet.get());
    auto runAt = [](TString* t, int32_t p) { return t->CharTagsAt(t->ParagraphStart(p)); };
    auto fontAt = [&](TString* t, int32_t p) { return ObjectCast<KVXFont>(GetTagObject(runAt(t, p), tag::kFont)); };
    auto leadingAt = [&](TString* t, int32_t p) { return GetTagFixed(runAt(t, p), tag::kLeading); };
    ASSERT_NE(fontAt(copy.get(), 0), nullptr);
    EXPECT_EQ(fontAt(copy.get(), 0)->GetFamilyText(), "Sans");
    EXPECT_EQ(fontAt(copy.get(), 0)->GetSize(), Pt(24));
    EXPECT_EQ(leadingAt(copy.get(), 0), Pt(30));
    EXPECT_EQ(fontAt(copy.get(), 1)->GetFamilyText(), "Sans") << "the family follows";
    EXPECT_EQ(fontAt(copy.get(), 1)->GetSize(), Pt(18)) << "its own size stays";
    EXPECT_EQ(leadingAt(copy.get(), 1), Pt(5)) << "its own leading stays";
    for (int32_t p : {0, 1}) {
        EXPECT_EQ(GetTagFixed(runAt(copy.get(), p), tag::kBaselineShift), Pt(3)) << "added to the runs " << p;
        EXPECT_FALSE(HasTag(copy->ParagraphAt(p)->GetTags(), tag::kBaselineShift)) << p;
        EXPECT_EQ(GetTagInt(copy->ParagraphAt(p)->GetTags(), tag::kAlignment), 2) << "added to the paragraph " << p;
        EXPECT_FALSE(HasTag(runAt(copy.get(), p), tag::kAlignment)) << p;
    }
    EXPECT_FALSE(HasTag(runAt(copy.get(), 2), tag::kBaselineShift));
    EXPECT_EQ(fontAt(copy.get(), 2)->GetSize(), Pt(12)) << "a paragraph of no style";
    EXPECT_EQ(fontAt(copy.get(), 2)->GetFamilyText(), "Serif");
    EXPECT_EQ(fontAt(text.get(), 0)->GetSize(), Pt(12)) << "the original";
    EXPECT_EQ(leadingAt(text.get(), 0), 0);
}

// Restyling records the edit the composers recompose: the range inside one
// paragraph, the whole paragraph when nothing applied, nothing over
// several paragraphs.
TEST_F(StyledTextEditing, RestylingRecordsWhatItChanged) {
    const TagCallback bigger = [](VDict* run, Object*) -> VDict* {
        VDict* made = CloneTags(run);
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, Pt(40)));
        PutTagObject(made, tag::kFont, font.get());
        return made;
    };
    struct Case {
        int32_t position, length;
        bool answer;
        int32_t start, inserted, removed;
    };
    const Case cases[] = {
        {1, 2, true, 1, 2, 2},     // inside paragraph 0
        {5, 0, true, 4, 5, 5},     // nothing to apply: all of paragraph 1
        {2, 5, false, 7, 1, 0},    // over two paragraphs: the record stays
    };
    for (const Case& c : cases) {
        OPtr<TString> text(Text(u"abc\rdefg"));
        const TagValue seven = TagValue::Int(7), one = TagValue::Int(1), none = TagValue::Int(0);
        text->PutTag(tag::kTextEditStart, &seven);
        text->PutTag(tag::kTextInserted, &one);
        text->PutTag(tag::kTextRemoved, &none);
        const bool answer = text->RestyleRange(c.position, c.length, nullptr, 0, nullptr, bigger);
        EXPECT_EQ(answer, c.answer) << c.position;
        EXPECT_EQ(GetTagInt(text.get(), tag::kTextEditStart), c.start) << c.position;
        EXPECT_EQ(GetTagInt(text.get(), tag::kTextInserted), c.inserted) << c.position;
        EXPECT_EQ(GetTagInt(text.get(), tag::kTextRemoved), c.removed) << c.position;
        for (int32_t p = 0; p < 8; ++p) {
            // The end of a paragraph with characters reads its last one's.
            const int32_t q = p == 3 ? 2 : p;
            const bool inside = q >= c.position && q < c.position + c.length;
            EXPECT_EQ(FontSizeAt(*text, p), inside ? 40 : 12) << c.position << " at " << p;
        }
    }
}

// The ruler shows the first selected paragraph's settings and whether the
// selected ones differ; a selection ending at a paragraph's start does not
// reach into it.
TEST_F(StyledTextEditing, RulerSettingsOfTheSelectedParagraphs) {
    struct Case {
        int32_t start, length;
        bool mixed;
    };
    const Case cases[] = {{0, 4, false}, {0, 5, true}, {1, 2, false}, {2, 6, true}, {4, 0, false}};
    for (const Case& c : cases) {
        OPtr<TString> text(Text(u"abc\rdef"));
        const TagValue left = TagValue::Int(Pt(9));
        text->PutParaTag(tag::kLeftIndent, &left, 4, 0);
        ASSERT_EQ(GetTagFixed(text->ParagraphAt(0)->GetTags(), tag::kLeftIndent), 0);
        text->SetSelection(c.start, c.length);
        bool mixed = !c.mixed;
        OPtr<VDict> tags(text->GetRulerParagraphTags(&mixed));
        ASSERT_TRUE(tags);
        EXPECT_EQ(mixed, c.mixed) << c.start << "," << c.length;
        EXPECT_EQ(GetTagFixed(tags.get(), tag::kLeftIndent), c.start >= 4 ? Pt(9) : 0);
    }
    // After a ruler edit over both paragraphs each holds its own copy of
    // the same stops: not mixed.
    OPtr<TString> text(Text(u"abc\rdef"));
    text->SetSelection(1, 5);
    text->EditRulerHere(1, 5, 1, TabTable::kNoPosition, Pt(50), 1, 0);
    ASSERT_NE(GetTagObject(text->ParagraphAt(0)->GetTags(), tag::kTabTable),
              GetTagObject(text->ParagraphAt(1)->GetTags(), tag::kTabTable));
    bool mixed = true;
    OPtr<VDict> tags(text->GetRulerParagraphTags(&mixed));
    EXPECT_FALSE(mixed);
    EXPECT_TRUE(text->SameParaFormat(0, 1));
    text->EditRulerHere(5, 0, 1, TabTable::kNoPosition, Pt(80), 1, 0);
    EXPECT_FALSE(text->SameParaFormat(0, 1));
}

// A caret reads the format of the character before it (typing goes on in
// it) and the manual kerning before it; at a paragraph's start the run
// there.
TEST_F(StyledTextEditing, TheCaretReadsTheCharacterBeforeIt) {
    OPtr<TString> text(Text(u"abcdef\rgh"));
    OPtr<VDict> big(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, Pt(30)));
    PutTagObject(big.get(), tag::kFont, font.get());
    text->ApplyTags(3, 3, nullptr, big.get(), false);  // "def" at 30
    text->SetKernAt(2, kFixedOne / 5);                  // between b and c
    struct Case {
        int32_t position;
        int32_t size;
        Fixed kern;
    };
    const Case cases[] = {
        {0, 12, 0}, {2, 12, kFixedOne / 5}, {3, 12, 0}, {4, 30, 0}, {6, 30, 0}, {7, 12, 0}, {8, 12, 0},
    };
    for (const Case& c : cases) {
        OPtr<VDict> tags(text->GetRangeTags(c.position, 0));
        auto* f = ObjectCast<KVXFont>(GetTagObject(tags.get(), tag::kFont));
        ASSERT_NE(f, nullptr) << c.position;
        EXPECT_EQ(f->GetSize(), Pt(c.size)) << c.position;
        if (c.position > 0 && c.position != 7) {
            EXPECT_NEAR(GetTagFixed(tags.get(), tag::kRangeKern), c.kern, 70) << c.position;
        }
    }
    // A range reads what its characters share.
    OPtr<VDict> mixed(text->GetRangeTags(2, 2));
    EXPECT_EQ(GetTagObject(mixed.get(), tag::kFont), nullptr);
}

// Paragraph edits reach the paragraphs of the position given, wherever the
// text's selection stands (a style applied to a paragraph the caret is not
// in, a ruler of another paragraph).
TEST_F(StyledTextEditing, ParagraphTagsGoToTheGivenPositionNotTheSelection) {
    // Paragraphs "ab", "", "cd", "ef": starts 0, 3, 4, 7.
    struct Case {
        int32_t selStart, selLength;  // -1: no selection
        int32_t position, count;
        std::vector<int32_t> alignments;
    };
    const Case cases[] = {
        {0, 0, 4, 0, {1, 2, 9, 4}},    // caret in the first, the third named
        {0, 2, 7, 2, {1, 2, 3, 9}},    // a range elsewhere
        {7, 1, 0, 3, {9, 2, 3, 4}},    // the first paragraph with its end
        {-1, 0, 3, 1, {1, 9, 3, 4}},   // the empty paragraph alone
        {0, 0, 1, 4, {9, 9, 9, 4}},    // over three paragraphs
        {4, 0, 9, 0, {1, 2, 3, 9}},    // the final paragraph end
    };
    for (const Case& c : cases) {
        OPtr<TString> text(Numbered(u"ab\r\rcd\ref"));
        if (c.selStart >= 0)
            text->SetSelection(c.selStart, c.selLength);
        const TagValue nine = TagValue::Int(9);
        text->PutParaTag(tag::kAlignment, &nine, c.position, c.count);
        EXPECT_EQ(Alignments(*text), c.alignments) << "PutParaTag at " << c.position << " sel " << c.selStart;
        OPtr<TString> other(Numbered(u"ab\r\rcd\ref"));
        if (c.selStart >= 0)
            other->SetSelection(c.selStart, c.selLength);
        OPtr<VDict> para(NewTagSet());
        PutTagInt(para.get(), tag::kAlignment, 9);
        other->ApplyTags(c.position, std::max(c.count, 1), para.get(), nullptr, false);
        EXPECT_EQ(Alignments(*other), c.alignments) << "ApplyTags at " << c.position << " sel " << c.selStart;
        int32_t s = -2, n = -2;
        if (c.selStart >= 0) {
            ASSERT_TRUE(other->GetSelection(&s, &n));
            EXPECT_EQ(s, c.selStart);
            EXPECT_EQ(n, c.selLength);
        }
    }
}

}  // namespace
}  // namespace iw::styled_text_editing_test
