// Paragraph editing: runs applied, merged and removed, replacing with and
// without format (kerning inside and at the seams), splitting, appending,
// pair kerning from the font's pairs (checked against fontTools) with soft
// hyphens between, case changes, initialisation and the record.

#include "text/lines/Paragraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "fonts/FontTestSupport.h"
#include "fonts/KVXFont.h"
#include "support/ContainerBytes.h"
#include "text/content/TabTable.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"

namespace iw::paragraph_test {
namespace {

// PairKerningFollowsTheFontsPairs reads its expected pairs from the oracle for
// fonttest::kLiberationSans, so this family must stay the face that the oracle reads.
constexpr const char* kFamily = "Liberation Sans";

// Tags builds a character tag set around a fresh font and a numbered marker, Para turns text plus
// such a set into a paragraph, and Starts and Marker read the result back. A test can therefore
// state a run layout as a list of start offsets and a format as one small number. The runtime is
// reset on both sides of each test, so no test sees another's objects.
class ParagraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
    }
    void TearDown() override { Runtime::Get().Reset(); }

    static OPtr<KVXFont> Font(double size = 12) {
        return OPtr<KVXFont>(NewKVXFont(MNameIntern(kFamily), 0, DoubleToFixed(size)));
    }
    // Character tags: the font and a baseline shift (5788) as a marker.
    static OPtr<VDict> Tags(int32_t marker, double size = 12) {
        OPtr<VDict> t(NewTagSet());
        OPtr<KVXFont> f = Font(size);
        PutTagObject(t.get(), tag::kFont, f.get());
        PutTagFixed(t.get(), 5788, marker * kFixedOne);
        return t;
    }
    // Alignment goes into the same set as the font and the marker. Sorting paragraph tags from
    // character tags is left to NewParagraphFromChars, which the first test checks.
    static OPtr<Paragraph> Para(const std::u16string& text, int32_t marker = 0) {
        OPtr<VDict> t = Tags(marker);
        PutTagInt(t.get(), tag::kAlignment, 1);
        return OPtr<Paragraph>(NewParagraphFromChars(t.get(), text.data(), static_cast<int32_t>(text.size())));
    }
    // Run starts are 16-bit offsets. A run reaches to the next start, so this list describes the
    // whole layout.
    static std::vector<int16_t> Starts(const Paragraph& p) {
        std::vector<int16_t> out;
        for (const Paragraph::Run& r : p.Runs())
            out.push_back(r.start);
        return out;
    }
    static Fixed Marker(const Paragraph& p, int32_t offset) { return GetTagFixed(p.CharTagsAt(offset), 5788); }
};

// One mixed tag set goes in and must come out divided: alignment on the paragraph only, the font
// on the single run only. Tab marks and the decimal character are not in the input, so the
// paragraph has to supply them itself.
TEST_F(ParagraphTest, InitSetsTabsMarksAndOneRun) {
    OPtr<VDict> t(NewTagSet());
    OPtr<TabTable> tabs(NewTabTable({TabTable::Stop{}, TabTable::Stop{}}));
    PutTagObject(t.get(), tag::kTabTable, tabs.get());
    OPtr<KVXFont> f = Font();
    PutTagObject(t.get(), tag::kFont, f.get());
    PutTagInt(t.get(), tag::kAlignment, 2);
    OPtr<Paragraph> p(NewParagraphFromChars(t.get(), u"abc", 3));
    ASSERT_NE(p->GetParaTags(), nullptr);
    auto* marks = ObjectCast<UString>(GetTagObject(p->GetParaTags(), tag::kTabMarks));
    ASSERT_NE(marks, nullptr);
    // One mark is kept for each explicit stop, so the string's length must follow the table's
    // count.
    EXPECT_EQ(marks->GetLength(), tabs->ExplicitCount());
    EXPECT_EQ(GetTagInt(p->GetParaTags(), tag::kDecimalChar), '.');
    EXPECT_EQ(GetTagInt(p->GetParaTags(), tag::kAlignment), 2);
    EXPECT_FALSE(HasTag(p->GetParaTags(), tag::kFont));
    ASSERT_EQ(p->Runs().size(), 1u);
    EXPECT_TRUE(HasTag(p->Runs()[0].tags.get(), tag::kFont));
    EXPECT_FALSE(HasTag(p->Runs()[0].tags.get(), tag::kAlignment));
    // There is one run but at least five elements, so the element count is not the run count at
    // this point. After a write the two agree, as RecordHoldsOnlyTheRuns checks.
    EXPECT_GE(p->GetElemCount(), 5);
    // Without tags: only the store.
    OPtr<Paragraph> bare(NewParagraphFromChars(nullptr, u"x", 1));
    EXPECT_EQ(bare->Length(), 1);
    EXPECT_TRUE(bare->Runs().empty());
}

TEST_F(ParagraphTest, ApplyingTagsSplitsMergesAndRemovesRuns) {
    OPtr<Paragraph> p = Para(u"abcdefghij");
    OPtr<VDict> one = Tags(1);
    // The arguments are a start and a length: offsets 3 to 6 take marker 1, and a third run at 7
    // resumes the old format for the rest.
    p->ApplyCharTags(one.get(), 3, 4, false);
    EXPECT_EQ(Starts(*p), (std::vector<int16_t>{0, 3, 7}));
    EXPECT_EQ(Marker(*p, 5), kFixedOne);
    // Exactly one run's range: merged into it, the count unchanged.
    OPtr<VDict> two = Tags(2);
    p->ApplyCharTags(two.get(), 3, 4, false);
    EXPECT_EQ(Starts(*p), (std::vector<int16_t>{0, 3, 7}));
    EXPECT_EQ(Marker(*p, 3), 2 * kFixedOne);
    // Tags equal to the neighbour's: the runs merge.
    OPtr<VDict> zero = Tags(0);
    // Marker 0 now matches the runs on both sides, so all three collapse into one. The set's font
    // is a different object from the neighbours' font, so the comparison goes by value.
    p->ApplyCharTags(zero.get(), 3, 4, false);
    EXPECT_EQ(Starts(*p), (std::vector<int16_t>{0}));
    // Deleting all characters of a run removes it; the first stays at 0.
    p->ApplyCharTags(one.get(), 0, 2, false);
    // The layout is now marker 1 on offsets 0 and 1, marker 2 on 2 and 3, and marker 0 from 4 on.
    p->ApplyCharTags(two.get(), 2, 2, false);
    EXPECT_EQ(Starts(*p), (std::vector<int16_t>{0, 2, 4}));
    // A null source deletes. The run at 0 loses both its characters and goes, and the later starts
    // 2 and 4 move down by two to 0 and 2.
    p->ReplaceText(0, 2, nullptr, false);
    EXPECT_EQ(Starts(*p), (std::vector<int16_t>{0, 2}));
    EXPECT_EQ(Marker(*p, 0), 2 * kFixedOne);
    p->ReplaceText(0, 2, nullptr, false);
    EXPECT_EQ(Starts(*p), (std::vector<int16_t>{0}));
    EXPECT_EQ(Marker(*p, 0), 0);
    EXPECT_EQ(p->Chars(), u"efghij");
}

// Seeded random ranges: after each application the runs hold their
// invariants and every character carries the marker last applied over it.
TEST_F(ParagraphTest, RandomRangesKeepTheRunInvariants) {
    // The fixed seed makes a failing step repeat with the same ranges, and the step number is in
    // the messages.
    std::mt19937 rng(1210);
    OPtr<Paragraph> p = Para(std::u16string(200, u'x'));
    // The model holds one marker per character and knows nothing of runs, so it checks the result
    // independently of how the ranges were split or merged.
    std::vector<int32_t> model(200, 0);
    std::vector<OPtr<VDict>> sets;
    for (int m = 0; m < 4; ++m)
        sets.push_back(Tags(m));
    for (int step = 0; step < 150; ++step) {
        const int32_t at = static_cast<int32_t>(rng() % 200);
        const int32_t n = 1 + static_cast<int32_t>(rng() % 30);
        const int32_t m = static_cast<int32_t>(rng() % 4);
        p->ApplyCharTags(sets[static_cast<size_t>(m)].get(), at, n, false);
        // A range may run past the end, and the paragraph must clip it as the model does: at 190
        // with length 30, only offsets 190 to 199 change.
        for (int32_t i = at; i < std::min(200, at + n); ++i)
            model[static_cast<size_t>(i)] = m;
        const auto& runs = p->Runs();
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs[0].start, 0);
        // Strictly rising starts rule out empty and duplicate runs, and differing neighbours rule
        // out a merge that was missed.
        for (size_t r = 1; r < runs.size(); ++r) {
            EXPECT_LT(runs[r - 1].start, runs[r].start);
            EXPECT_FALSE(SameTags(runs[r - 1].tags.get(), runs[r].tags.get())) << step;
        }
        for (int32_t i = 0; i < 200; ++i)
            ASSERT_EQ(Marker(*p, i), model[static_cast<size_t>(i)] * kFixedOne) << step << " at " << i;
    }
}

TEST_F(ParagraphTest, PairKerningFollowsTheFontsPairs) {
    const fonttest::Oracle o = fonttest::ReadOracle(fonttest::kLiberationSans, "AV To LT Ta Wa");
    ASSERT_FALSE(o.kern.empty());
    OPtr<Paragraph> p = Para(u"AVToLTTaWa");
    TextBlok* t = p->GetText();
    const std::u16string& chars = p->Chars();
    // Kerning is stored by the position of the left character of a pair, so the last character has
    // no pair to check.
    for (int32_t i = 0; i + 1 < p->Length(); ++i) {
        const auto it = o.kern.find({chars[static_cast<size_t>(i)], chars[static_cast<size_t>(i + 1)]});
        const int64_t units = it == o.kern.end() ? 0 : it->second;
        // Stored in thousandths of an em: the file's units over its units
        // per em.
        const int32_t thousandths = static_cast<int32_t>(std::lround(double(units) * 1000 / o.upem));
        // This stays zero when there is no entry, so a missing entry and an entry of zero count as
        // the same.
        int32_t stored = 0;
        for (const blok::KernEntry& e : t->KernEntries())
            if (e.position == i)
                stored = e.automatic;
        EXPECT_EQ(stored, thousandths) << char(chars[static_cast<size_t>(i)]) << char(chars[static_cast<size_t>(i + 1)]);
    }
    // A firmly negative pair keeps the loop above from being satisfied by zeros throughout.
    EXPECT_LT(t->KernAfter(0), 0);  // AV
}

TEST_F(ParagraphTest, SoftHyphenPassesThePairAcross) {
    OPtr<Paragraph> plain = Para(u"AV");
    const Fixed av = plain->GetText()->KernAfter(0);
    ASSERT_LT(av, 0);
    // The hex escape ends before V only because V is not a hex digit; a letter from A to F in its
    // place would be read as part of the escape.
    OPtr<Paragraph> p = Para(u"A\xADV");
    TextBlok* t = p->GetText();
    // The amount sits after the hyphen, next to the V, and nothing is stored between A and the
    // hyphen.
    EXPECT_EQ(t->KernAfter(0), 0);
    EXPECT_EQ(t->KernAfter(1), av);
    char16_t buffer[4];
    Fixed kern = 0;
    // Reading from offset 0 must look past the hyphen and report the A V amount, although the
    // kerning stored directly after A is zero.
    EXPECT_EQ(p->GetChars(0, buffer, 4, &kern), 2);
    EXPECT_EQ(kern, av);
}

TEST_F(ParagraphTest, ReplacingWithFormatKeepsInnerKerningAndClearsTheSeams) {
    OPtr<Paragraph> source = Para(u"AVAV", 3);
    // Kerning before offset 2 is the same gap as kerning after offset 1. Both manual amounts are
    // set before inner0 is read, so inner0 already includes the -0.3.
    source->SetManualKernBefore(2, DoubleToFixed(0.2));  // after the first V
    source->SetManualKernBefore(1, DoubleToFixed(-0.3));
    const Fixed inner0 = source->GetText()->KernAfter(0);
    const Fixed inner2 = source->GetText()->KernAfter(2);
    OPtr<Paragraph> p = Para(u"WAVE");
    // The middle AV of WAVE gives way to AVAV, so source offset i lands at i + 1. The seams are
    // the gaps after 0 (W and A) and after 4 (V and E).
    p->ReplaceText(1, 2, source.get(), true);
    EXPECT_EQ(p->Chars(), u"WAVAVE");
    TextBlok* t = p->GetText();
    EXPECT_EQ(t->KernAfter(0), 0);  // seam before
    EXPECT_EQ(t->KernAfter(4), 0);  // seam after
    EXPECT_EQ(t->KernAfter(1), inner0);
    // The manual 0.2 em is held as 200 thousandths, which is 13107 in 16.16 fixed point once the
    // fraction is dropped. No automatic amount is added to it.
    EXPECT_EQ(t->KernAfter(2), static_cast<Fixed>(200 * 65536 / 1000));
    EXPECT_EQ(t->KernAfter(3), inner2);
    EXPECT_EQ(Marker(*p, 2), 3 * kFixedOne);
    EXPECT_EQ(Marker(*p, 0), 0);
    EXPECT_EQ(Marker(*p, 5), 0);
    // Without format: the text's own tags, pair kerning recomputed.
    OPtr<Paragraph> q = Para(u"WxE");
    q->ReplaceText(1, 1, source.get(), false);
    EXPECT_EQ(q->Chars(), u"WAVAVE");
    EXPECT_EQ(Starts(*q), (std::vector<int16_t>{0}));
    // In the source this gap carried the manual -0.3. Without format that is left behind, and the
    // gap holds only the plain A V pair.
    EXPECT_EQ(q->GetText()->KernAfter(1), Para(u"AV")->GetText()->KernAfter(0));
}

TEST_F(ParagraphTest, SplittingAndAppending) {
    OPtr<Paragraph> p = Para(u"abcdef", 1);
    OPtr<VDict> two = Tags(2);
    p->ApplyCharTags(two.get(), 3, 3, false);
    // The paragraph end keeps the format it had.
    ASSERT_EQ(Starts(*p), (std::vector<int16_t>{0, 3, 6}));
    struct Case {
        int32_t at;
        const char16_t* first;
        const char16_t* second;
        Fixed firstMarker, secondMarker;
    };
    // An empty half still has a run and a format. Splitting at 6 gives the empty second half
    // marker 1 from the end run, not marker 2 from the letter f, and a negative offset acts as 0.
    for (const Case& c : std::vector<Case>{{0, u"", u"abcdef", kFixedOne, kFixedOne},
                                           {3, u"abc", u"def", kFixedOne, 2 * kFixedOne},
                                           {6, u"abcdef", u"", kFixedOne, kFixedOne},
                                           {-4, u"", u"abcdef", kFixedOne, kFixedOne}}) {
        OPtr<Paragraph> a(static_cast<Paragraph*>(p->Clone()));
        // The paragraph keeps the part before the offset and hands back the rest as a new one.
        OPtr<Paragraph> b(a->SplitAt(c.at));
        EXPECT_EQ(a->Chars(), c.first) << c.at;
        EXPECT_EQ(b->Chars(), c.second) << c.at;
        EXPECT_EQ(Marker(*a, 0), c.firstMarker) << c.at;
        EXPECT_EQ(Marker(*b, 0), c.secondMarker) << c.at;
        EXPECT_EQ(a->Runs()[0].start, 0);
        EXPECT_EQ(b->Runs()[0].start, 0);
        a->Append(*b);
        EXPECT_EQ(a->Chars(), u"abcdef") << c.at;
        // Joining the halves must restore the original runs, with no extra boundary left at the
        // split point.
        EXPECT_EQ(Starts(*a), Starts(*p)) << c.at;
    }
    // The clone is independent of its source.
    OPtr<Paragraph> copy(static_cast<Paragraph*>(p->Clone()));
    EXPECT_NE(copy->GetText(), p->GetText());
    EXPECT_NE(copy->Runs()[0].tags.get(), p->Runs()[0].tags.get());
    copy->ReplaceText(0, 6, nullptr, false);
    EXPECT_EQ(p->Chars(), u"abcdef");
}

TEST_F(ParagraphTest, SmallCapitalsGetTheSmallerSize) {
    OPtr<Paragraph> p = Para(u"Hello World");
    // Letters typed in lower case become capitals at 70 percent, while the typed capitals H and W
    // keep the full size. This splits the text into runs by font size: 12 points, then 8.4.
    p->ChangeCase(0, 11, blok::kSmallCaps, 70);
    EXPECT_EQ(p->Chars(), u"HELLO WORLD");
    auto sizeAt = [&](int32_t i) { return ObjectCast<KVXFont>(GetTagObject(p->CharTagsAt(i), tag::kFont))->GetSize(); };
    EXPECT_EQ(sizeAt(0), DoubleToFixed(12));
    EXPECT_EQ(sizeAt(1), static_cast<Fixed>(int64_t(DoubleToFixed(12)) * 70 / 100));
    EXPECT_EQ(sizeAt(6), DoubleToFixed(12));
    EXPECT_EQ(sizeAt(7), sizeAt(1));
    // The text itself was rewritten to capitals, so lowering it also lowers H and W; the earlier
    // case is not remembered.
    p->ChangeCase(0, 11, blok::kLower);
    EXPECT_EQ(p->Chars(), u"hello world");
}

TEST_F(ParagraphTest, CharacterFormatQueries) {
    OPtr<Paragraph> p = Para(u"abcdefgh", 1);
    OPtr<VDict> two = Tags(2);
    // Offsets 0 and 1 have marker 1, offsets 2 to 4 have marker 2, and the rest have marker 1
    // again.
    p->ApplyCharTags(two.get(), 2, 3, false);
    CharFormat f;
    EXPECT_EQ(p->GetCharFormatAt(0, nullptr, &f), 2);
    EXPECT_EQ(f.FixedOf(5788), kFixedOne);
    EXPECT_EQ(p->GetCharFormatAt(3, nullptr, &f), 2);
    EXPECT_EQ(f.FixedOf(5788), 2 * kFixedOne);
    EXPECT_EQ(p->GetCharFormatAt(6, nullptr, &f), 2);
    // An offset before the start is accepted and gives the same result as offset 0.
    EXPECT_EQ(p->GetCharFormatAt(-3, nullptr, &f), 2);
    // The container's tags lie over the run's.
    OPtr<VDict> container(NewTagSet());
    PutTagFixed(container.get(), 5844, kFixedOne / 2);
    // The run has no 5844, so the container's value shows. The container has no 5788, so the run's
    // marker stays.
    p->GetCharFormatAt(3, container.get(), &f);
    EXPECT_EQ(f.FixedOf(5844), kFixedOne / 2);
    EXPECT_EQ(f.FixedOf(5788), 2 * kFixedOne);
    CharFormat summary;
    EXPECT_EQ(p->GetCharFormat(0, 2, &summary), 2);
    EXPECT_FALSE(summary.IsMixed(5788));
    CharFormat wide;
    p->GetCharFormat(1, 3, &wide);
    EXPECT_TRUE(wide.IsMixed(5788));
    // The range crosses two runs whose fonts are separate objects with equal values, which does
    // not count as mixed.
    EXPECT_FALSE(wide.IsMixed(tag::kFont));
    ParaFormat para;
    EXPECT_EQ(p->GetParaFormatRecord(nullptr, &para), p->GetText());
    EXPECT_EQ(para.Int(tag::kAlignment), 1);
}

TEST_F(ParagraphTest, ReplacingATagValueEverywhere) {
    OPtr<Paragraph> p = Para(u"AVAV", 1);
    OPtr<VDict> two = Tags(2);
    p->ApplyCharTags(two.get(), 2, 2, false);
    OPtr<KVXFont> big = Font(24);
    Object* old = GetTagObject(p->CharTagsAt(0), tag::kFont);
    ASSERT_NE(old, nullptr);
    // The run's tags give up this font during the replacement, so keep holds it until the call is
    // done.
    OPtr<Object> keep(old);
    p->ReplaceTagValue(old, big.get());
    EXPECT_EQ(GetTagObject(p->CharTagsAt(0), tag::kFont), big.get());
    // This run's font equals the old one in value but is another object, so the replacement goes
    // by identity and leaves it alone.
    EXPECT_NE(GetTagObject(p->CharTagsAt(2), tag::kFont), big.get());
    EXPECT_EQ(p->CacheCount(), 0);
    // Kerning stays in thousandths of an em: the pair's amount is unchanged.
    EXPECT_EQ(p->GetText()->KernAfter(0), Para(u"AV")->GetText()->KernAfter(0));
}

// Cached segments are never written: the record holds the runs alone.
TEST_F(ParagraphTest, RecordHoldsOnlyTheRuns) {
    OPtr<Paragraph> p = Para(u"abcdef", 1);
    OPtr<VDict> two = Tags(2);
    p->ApplyCharTags(two.get(), 2, 2, false);
    p->CacheSegment(Paragraph::CachedSegment{0, 3, 1, kFixedOne, 0, 0, 0});
    ASSERT_EQ(p->CacheCount(), 1);
    OPtr<MList> root = NewMList();
    // Eight strings go first, so the paragraph is element 8 of the list, the index used when
    // reading back.
    for (int i = 0; i < 8; ++i)
        root->Append(NewMString("s"));
    root->Append(p.get());
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    // Writing empties the live paragraph's cache too, and its element count drops to the three
    // runs.
    EXPECT_EQ(p->CacheCount(), 0);
    EXPECT_EQ(p->GetElemCount(), 3);
    testing::Bytes head;
    head.U16(3).U16(3).U16(0);  // element count, run count, cache count
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), head.data.begin(), head.data.end()), bytes.end());
    OPtr<Object> back = testing::ReadContainer("KVX5", bytes);
    auto* read = ObjectCast<Paragraph>(static_cast<MList*>(back.get())->At(8));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Chars(), u"abcdef");
    EXPECT_EQ(Starts(*read), (std::vector<int16_t>{0, 2, 4}));
    EXPECT_TRUE(HasTag(read->GetParaTags(), tag::kTabMarks));
    // Read back, the same bytes.
    EXPECT_EQ(testing::WriteContainer("KVX5", back.get()), bytes);
}

// A paragraph whose tags lack the tab marks (as the styled text makes them)
// reads back without gaining them: its document saves the same bytes.
TEST_F(ParagraphTest, ReadingKeepsTheParagraphTagsAsStored) {
    OPtr<VDict> paraTags(NewTagSet());
    PutTagInt(paraTags.get(), tag::kAlignment, 2);
    OPtr<VDict> run = Tags(1);
    // NewParagraph takes finished paragraph tags and runs as they are, unlike
    // NewParagraphFromChars, which adds the tab marks.
    OPtr<Paragraph> p(NewParagraph(u"abc", paraTags.get(), {Paragraph::Run{0, run}}));
    OPtr<MList> root = NewMList();
    for (int i = 0; i < 8; ++i)
        root->Append(NewMString("s"));
    root->Append(p.get());
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    OPtr<Object> back = testing::ReadContainer("KVX5", bytes);
    auto* read = ObjectCast<Paragraph>(static_cast<MList*>(back.get())->At(8));
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(HasTag(read->GetParaTags(), tag::kTabMarks));
    EXPECT_EQ(testing::WriteContainer("KVX5", back.get()), bytes);
}

}  // namespace
}  // namespace iw::paragraph_test
