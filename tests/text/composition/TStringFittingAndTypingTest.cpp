// The styled text around fitting and typing: a selection keeps its visible
// characters when fitting hyphenates its paragraph, a record without a
// paragraph and positions past the end, number runs typed into
// right-to-left text, and the calls a text container makes on the text it
// shows when it is swapped in and out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/AssocTable.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/content/BidiTyping.h"
#include "text/HyphenTable.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"

namespace iw::tstring_fitting_typing_test {
namespace {

constexpr const char* kFixedFamily = "Inkwright Fixed Metric";

Fixed F(double v) { return DoubleToFixed(v); }

class TStringFitting : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        AddFixedMetricFamily(kFixedFamily);
        hyphentest::Install();
    }
    void TearDown() override {
        SetHyphenateWordHook(nullptr);
        Runtime::Get().Reset();
    }

    // Rigid spacing (nothing squeezes or stretches), so that a line short
    // of its width rates 0 and hyphenation is tried.
    static OPtr<TString> Text(const std::u16string& chars, bool hyphenate) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixedFamily), 0, F(10)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        for (TagId id : {tag::kWordSpaceMin, tag::kWordSpaceOpt, tag::kWordSpaceMax, tag::kLetterSpaceMin,
                         tag::kLetterSpaceOpt, tag::kLetterSpaceMax})
            PutTagFixed(tags.get(), id, kFixedOne);
        PutTagInt(tags.get(), tag::kHyphenate, hyphenate ? 1 : 0);
        return OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    }
    static OPtr<TString> Digit(char16_t c) {
        OPtr<VDict> tags(NewTagSet());
        return OPtr<TString>(NewTStringFromWide(tags.get(), &c, 1));
    }
};

TEST_F(TStringFitting, HyphenationKeepsTheSelectionOnItsVisibleCharacters) {
    // "first\r" takes positions 0..5; "aaaa hyphenation" starts at 6 and
    // fitting it into 42.5 points inserts soft hyphens after "hy" and
    // "hyphen" (see the paragraph's own fitting tests).
    struct Case {
        const char* label;
        int32_t start;   // visible
        int32_t length;  // visible
        int32_t storedStartAfter;
        int32_t storedLengthAfter;
    };
    const std::vector<Case> cases = {
        {"after both points", 6 + 12, 4, 6 + 14, 4},
        {"over the second point", 6 + 9, 4, 6 + 10, 5},
        {"before the word", 6, 4, 6, 4},
        {"in an earlier paragraph", 1, 3, 1, 3},
        {"from an earlier paragraph into the word", 2, 20, 2, 22},
    };
    for (const Case& c : cases) {
        OPtr<TString> text = Text(u"first\raaaa hyphenation", true);
        text->SetSelection(c.start, c.length, true);
        char16_t b = 0;
        Fixed a = 0, d = 0;
        EXPECT_EQ(text->FitLine(6, F(42.5), nullptr, &b, &a, &d, true, true), 8) << c.label;
        EXPECT_EQ(b, 173) << c.label;
        EXPECT_EQ(text->Characters(), u"first\raaaa hy\u00ADphen\u00ADation\r") << c.label;
        int32_t s = -1, n = -1;
        ASSERT_TRUE(text->GetSelection(&s, &n)) << c.label;
        EXPECT_EQ(s, c.storedStartAfter) << c.label;
        EXPECT_EQ(n, c.storedLengthAfter) << c.label;
        ASSERT_TRUE(text->GetSelection(&s, &n, true)) << c.label;
        EXPECT_EQ(s, c.start) << c.label;
        EXPECT_EQ(n, c.length) << c.label;
        // The starts follow the longer paragraph.
        EXPECT_EQ(GetTagInt(text.get(), tag::kTextPositions), 6 + 19) << c.label;
    }
    // Without the composer's permission nothing is inserted and nothing moves.
    OPtr<TString> text = Text(u"first\raaaa hyphenation", true);
    text->SetSelection(18, 4, true);
    char16_t b = 0;
    Fixed a = 0, d = 0;
    text->FitLine(6, F(42.5), nullptr, &b, &a, &d, true, false);
    int32_t s = -1, n = -1;
    text->GetSelection(&s, &n);
    EXPECT_EQ(s, 18);
    EXPECT_EQ(n, 4);
}

TEST_F(TStringFitting, SegmentMeasuringKeepsTheSelectionToo) {
    OPtr<TString> text = Text(u"hyphenation", true);
    text->SetSelection(7, 4, true);  // "tion"
    FitContext context;
    context.hyphenate = true;
    Fixed w = 0, t = 0, a = 0, d = 0, nw = 0;
    char16_t b = 0;
    int32_t nc = 0;
    // 20 points hold "hy" and its hyphen; "hyphen" is tried and stays.
    EXPECT_EQ(text->MeasureSegment(0, true, nullptr, &w, &t, &b, &a, &d, F(20), &nc, &nw, true, context), 3);
    EXPECT_EQ(b, 173);
    int32_t s = -1, n = -1;
    text->GetSelection(&s, &n);
    EXPECT_EQ(s, 9);
    EXPECT_EQ(n, 4);
    // Past the end: 13 and nothing measured.
    w = t = a = d = nw = -1;
    nc = -1;
    EXPECT_EQ(text->MeasureSegment(500, true, nullptr, &w, &t, &b, &a, &d, 0, &nc, &nw, false, context), 0);
    EXPECT_EQ(b, 13);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(nc, 0);
    EXPECT_EQ(nw, 0);
}

TEST_F(TStringFitting, ARecordWithoutParagraphAnswersAParagraphEnd) {
    OPtr<TString> text = Text(u"abc", false);
    char16_t b = 0;
    Fixed a = -1, d = -1;
    EXPECT_EQ(text->FitLine(ParagraphRecord(), 0, F(100), nullptr, &b, &a, &d, true, false), 0);
    EXPECT_EQ(b, 13);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(d, 0);
    // The record names the paragraph, its start and index: no search.
    const ParagraphRecord record = text->GetParagraphInfo(0);
    EXPECT_EQ(record.index, 0);
    EXPECT_EQ(text->FitLine(record, 1, F(100), nullptr, &b, &a, &d, true, false), 3);
    EXPECT_EQ(b, 13);
    EXPECT_EQ(text->GetParagraphInfo(1).paragraph, nullptr);
}

TEST_F(TStringFitting, TheComposersQuestionsGoToTheParagraphHoldingThePosition) {
    // "aa bb" 22.5 points at 0..4 (end 5), "cccc dd" 32.5 points at 6..12.
    OPtr<TString> text = Text(u"aa bb\rcccc dd", false);
    EXPECT_EQ(text->MeasureCharsAt(0, 5, nullptr, nullptr, nullptr, nullptr), F(22.5));
    Fixed a = 0, d = 0, after = -1;
    EXPECT_EQ(text->MeasureCharsAt(6, 4, nullptr, &a, &d, &after), F(20));
    EXPECT_EQ(a, F(10));
    EXPECT_EQ(d, F(2));
    EXPECT_EQ(after, 0);
    EXPECT_EQ(text->MeasureCharsAt(100, 4, nullptr, &a, &d, nullptr), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(text->WidestParagraph(nullptr), F(32.5));
    // Rigid spacing: a line that fits rates 100, one that must shrink 0.
    EXPECT_EQ(text->SplitSegment(6, 4, F(20), F(30), nullptr), 100);
    EXPECT_EQ(text->SplitSegment(6, 4, F(20), F(10), nullptr), 0);
    EXPECT_EQ(text->SplitSegment(100, 4, F(20), F(30), nullptr), 0);
    const ParagraphRecord second = text->GetParagraphInfo(1);
    CharFormat format;
    EXPECT_EQ(text->MeasureFrom(second, 11, 2, nullptr, &format), F(10));
    EXPECT_NE(format.Obj(tag::kFont), nullptr);
    // A placed line's width: natural when it is not spread, the width when
    // a justified line is.
    LineDesc line;
    line.first = 0;
    line.count = 6;
    line.width = F(30);
    EXPECT_EQ(text->PlaceLineFrom(line, nullptr), F(22.5));
    PutTagInt(text->ParagraphAt(0)->GetParaTags(), tag::kAlignment, 3);
    line.count = 5;
    EXPECT_NEAR(text->PlaceLineFrom(line, nullptr), F(30), 8);
    line.first = 100;
    EXPECT_EQ(text->PlaceLineFrom(line, nullptr), 0);
    // Line bounds of the record's paragraph; none for an index not in the text.
    LineDesc bounds;
    bounds.first = 6;
    bounds.count = 8;
    bounds.width = F(40);
    text->LineBounds(&bounds, second, nullptr);
    EXPECT_EQ(bounds.boxTop, F(10));
    LineDesc none;
    none.first = 6;
    none.count = 8;
    none.boxTop = 12345;
    ParagraphRecord outside = second;
    outside.index = 7;
    text->LineBounds(&none, outside, nullptr);
    EXPECT_EQ(none.boxTop, 12345);
}

// ---- Number runs typed into right-to-left text

TEST_F(TStringFitting, ANumberTypedUnderAHebrewKeyboardReadsLeftToRight) {
    // Typing as the in-place editor does: each character goes in at the
    // point the text gives; while the run goes on the caret stays at its
    // start, otherwise it follows the character.
    struct Case {
        const char* label;
        bool rightToLeftEdition;
        int32_t layout;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {"Hebrew keyboard", true, kHebrewLayout, u"x321zy\r"},
        {"Arabic keyboard", true, kArabicLayout, u"x321zy\r"},
        {"another keyboard", true, 1033, u"x123zy\r"},
        {"outside the right-to-left edition", false, kHebrewLayout, u"x123zy\r"},
        {"the platform's keyboard (none known on Linux)", true, -1, u"x123zy\r"},
    };
    for (const Case& c : cases) {
        SetRightToLeftEdition(c.rightToLeftEdition);
        OPtr<TString> text = Text(u"xy", false);
        int32_t caret = 1;
        for (char16_t typed : std::u16string(u"123z")) {
            int32_t point = -1;
            EXPECT_EQ(text->BidiInsertPoint(caret, 0, &point, &typed, 1, c.layout), point) << c.label;
            OPtr<TString> digit = Digit(typed);
            digit->DropEmptyLastParagraph();
            text->Replace(point, 0, digit.get(), true);
            caret = text->BidiRunActive() ? point : point + 1;
        }
        EXPECT_EQ(text->Characters(), c.expected) << c.label;
        EXPECT_FALSE(text->BidiRunActive()) << c.label;
    }
    // Deleting a typed digit shortens the run; the flag is the text's.
    SetRightToLeftEdition(true);
    OPtr<TString> text = Text(u"", false);
    const char16_t one = u'1';
    text->BidiInsertPoint(0, 0, nullptr, &one, 1, kHebrewLayout);
    text->BidiInsertPoint(0, 0, nullptr, &one, 1, kHebrewLayout);
    EXPECT_EQ(text->BidiRunLength(), 2);
    text->SetBidiFlag(1);
    text->PopBidiRun();
    EXPECT_EQ(text->BidiRunLength(), 1);
    EXPECT_TRUE(text->BidiRunActive());
    text->ResetBidiRun();
    EXPECT_FALSE(text->BidiRunActive());
    EXPECT_EQ(text->BidiRunLength(), 0);
}

// ---- The containers' swaps

// A container stand-in that counts what its text tells it.
class Container : public Object {
public:
    void UpdateDependent(Object* changed, Object* other, int32_t, void*, int16_t kind) override {
        lastKind = kind;
        if (!changed && other)
            ++arrived;
        if (changed && !other)
            ++left;
    }
    int arrived = 0;
    int left = 0;
    int16_t lastKind = -1;
};

TEST_F(TStringFitting, TwoContainersOfOneTextNotifyOnFirstInAndLastOut) {
    OPtr<TString> text = Text(u"shared", false);
    Container first, second;
    first.Retain();
    second.Retain();
    TextContainerSwappedIn(text.get(), &first, nullptr);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextPlaces), 1);
    EXPECT_EQ(first.arrived, 1);
    EXPECT_EQ(first.lastKind, kTextContainerDependency);
    // The same container in again (a group's hook and its own): still one
    // place; out twice likewise counts once.
    TextContainerSwappedIn(text.get(), &first, nullptr);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextPlaces), 1);
    EXPECT_EQ(first.arrived, 1);
    // The second container in: counted, nobody told again.
    TextContainerSwappedIn(text.get(), &second, nullptr);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextPlaces), 2);
    EXPECT_EQ(first.arrived, 1);
    EXPECT_EQ(second.arrived, 0);
    // Both are dependents of the text.
    int live = 0;
    for (int32_t i = 0; i < text->GetDependents()->Count(); ++i)
        if (text->GetDependents()->EntryAt(i).dependent)
            ++live;
    EXPECT_EQ(live, 2);
    // The first out: counted off, nobody told.
    TextContainerSwappedOut(text.get(), &first, nullptr);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextPlaces), 1);
    TextContainerSwappedOut(text.get(), &first, nullptr);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextPlaces), 1);
    EXPECT_EQ(first.left + second.left, 0);
    // The last out: the text left (the container going is no longer told).
    TextContainerSwappedOut(text.get(), &second, nullptr);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextPlaces), 0);
    EXPECT_EQ(second.left, 0);
    // A dependent that stays (a linked neighbour's table entry, a view) is
    // told of both ends.
    Container watcher;
    watcher.Retain();
    text->AddDependent(&watcher, 0, 0);
    TextContainerSwappedIn(text.get(), &first, nullptr);
    TextContainerSwappedIn(text.get(), &second, nullptr);
    TextContainerSwappedOut(text.get(), &second, nullptr);
    TextContainerSwappedOut(text.get(), &first, nullptr);
    EXPECT_EQ(watcher.arrived, 1);
    EXPECT_EQ(watcher.left, 1);
    text->ForgetDependent(&watcher);
    // Nothing happens without a text or a container.
    TextContainerSwappedIn(nullptr, &first, nullptr);
    TextContainerSwappedIn(text.get(), nullptr, nullptr);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextPlaces), 0);
}

}  // namespace
}  // namespace iw::tstring_fitting_typing_test
