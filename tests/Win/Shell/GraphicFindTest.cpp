// Graphic find and replace in the running application on Qt's offscreen
// platform: typed criterion values and ranges (a table), finds over seeded
// documents checked against the generator's own record of what it made,
// scopes and layers, each replace action with its result and one undo
// step that gives the container bytes back, and the find and replace panel
// reached through Edit > Find Graphics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "Core/Object/UString.h"
#include "Core/Command/GraphicFind.h"
#include "Core/Command/GraphicFindCriteria.h"
#include "Core/Command/GraphicReplace.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/Command.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NewBlend.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/MMenu.h"
#include "Win/Panels/GraphicFindPanel.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/base.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "text/content/TEffect.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"
#include "Core/Object/MString.h"
#include "fonts/KVXFont.h"
#include "tests/Core/Object/StreamTestSupport.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DocumentBuilders.h"
#include "tests/support/SplitMix.h"
#include "tests/support/TextColumns.h"

namespace graphicfind_test {

using namespace iw;

// Converts points to Fixed with 16 fraction bits. The cast truncates towards zero, so half a unit
// is added on the side of the sign first, which rounds to nearest for negatives too. F(1.5) is
// 98304 and F(-100) is -6553600.
constexpr Fixed F(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// ---- typed values and ranges (no document needed)

TEST(GraphicFindValues, OperatorsAndRanges) {
    // One row of input text and the result it must give. Rows that fail still name a value and an
    // operator: a text with no number has to leave -1 and kCriterionAbsent, the same state that
    // stands for "no bound" in a range.
    struct Parse {
        const char* label;
        const char* text;
        bool ok;
        Fixed value;
        int16_t op;
    };
    // A leading minus is the subtract operator and not a sign, so "-300" yields 300 with
    // kOpSubtract. Blanks are accepted before the operator and between it and the number, and a
    // comma reads as the decimal point: "1,5" is 1.5.
    const Parse parses[] = {
        {"plain number", "12", true, F(12), kOpEqual},
        {"blanks, >= and 12", "  >= 12", true, F(12), kOpGreaterOrEqual},
        {"only an operator", ">", false, -1, kCriterionAbsent},
        {"operator and blanks", "<=   ", false, -1, kCriterionAbsent},
        {"empty", "", false, -1, kCriterionAbsent},
        {"times", "*2", true, F(2), kOpMultiply},
        {"divided", "/4", true, F(4), kOpDivide},
        {"plus", "+1", true, F(1), kOpAdd},
        {"minus", "-300", true, F(300), kOpSubtract},
        {"less than", "<3", true, F(3), kOpLess},
        {"less or equal", "<=0.5", true, F(0.5), kOpLessOrEqual},
        {"greater", ">100", true, F(100), kOpGreater},
        {"decimal comma", "1,5", true, F(1.5), kOpEqual},
    };
    for (const Parse& c : parses) {
        // Declared inside the loop so that every row starts from a default value. The failing rows
        // check value and op as well, and a result left over from the row before, such as 12 with
        // >=, would be mistaken for output of the failed parse.
        CriterionValue v;
        EXPECT_EQ(ParseCriterionValue(c.text, &v), c.ok) << c.label;
        EXPECT_EQ(v.value, c.value) << c.label;
        EXPECT_EQ(v.op, c.op) << c.label;
    }
    // A long text is cut, never read past its bound.
    CriterionValue longValue;
    // Only success is checked. 4,000 sevens do not fit a Fixed, so the number that comes out is
    // not pinned down here.
    EXPECT_TRUE(ParseCriterionValue(std::string(4000, '7'), &longValue));

    // One use of a typed text as a change: the text is parsed, then its operator is applied to the
    // current value.
    struct Apply {
        const char* label;
        const char* text;
        Fixed current;
        Fixed expected;
    };
    // The operator is applied without bounds, so "-300" on 200 gives -100 here; stopping at 0 or
    // at 288 points is the work of the stroke width change, tested further down. A comparison such
    // as "<3" describes no new value and gives 0.
    const Apply applies[] = {
        {"*2 doubles", "*2", F(200), F(400)},  {"/2 halves", "/2", F(3), F(1.5)},
        {"+1 adds one", "+1", F(5), F(6)},     {"<3 as a value is 0", "<3", F(5), 0},
        {"plain replaces", "7", F(5), F(7)},   {"-300", "-300", F(200), F(-100)},
    };
    for (const Apply& c : applies) {
        CriterionValue v;
        ASSERT_TRUE(ParseCriterionValue(c.text, &v)) << c.label;
        EXPECT_EQ(ApplyValueOperator(c.current, v.value, v.op), c.expected) << c.label;
    }
    // The short form works on whole numbers, not on Fixed values: 10 and 5 are plain integers, and
    // adding gives 15.
    EXPECT_EQ(ApplyShortOperator(10, 5, kOpAdd), 15);
    // Integer division drops the remainder, so 10 divided by 3 is 3.
    EXPECT_EQ(ApplyShortOperator(10, 3, kOpDivide), 3);
    // Division by zero leaves the current value as it was instead of failing, so a typed "/0"
    // changes nothing.
    EXPECT_EQ(ApplyShortOperator(10, 0, kOpDivide), 10);
    EXPECT_EQ(ApplyShortOperator(10, 2, kOpLess), 0);

    // A default CriterionValue is the absent bound. Ranges below use it to leave one side or both
    // sides open.
    const CriterionValue absent;
    auto at = [](Fixed v, int16_t op) { return CriterionValue{v, op}; };
    // One range with one actual value. The range holds the minimum first and the maximum second,
    // and either may be absent.
    struct Range {
        const char* label;
        CriterionRange range;
        Fixed actual;
        bool matches;
    };
    // With both bounds present their operators no longer matter and the test is a closed interval:
    // "> 2" with "< 4" accepts 2 and 4 themselves. With one bound present its operator decides, so
    // "> 2" alone rejects 2. Bounds in the wrong order, minimum 2 and maximum 1, match nothing, as
    // 1.5 is below the minimum.
    const Range ranges[] = {
        {"both absent: everything", {absent, absent}, F(5), true},
        {"> 2 and < 1 select nothing", {at(F(2), kOpGreater), at(F(1), kOpLess)}, F(1.5), false},
        {"both sides: closed interval, low end", {at(F(2), kOpGreater), at(F(4), kOpLess)}, F(2), true},
        {"both sides: closed interval, high end", {at(F(2), kOpGreater), at(F(4), kOpLess)}, F(4), true},
        {"minimum > 2 misses 2", {at(F(2), kOpGreater), absent}, F(2), false},
        {"minimum >= 2 takes 2", {at(F(2), kOpGreaterOrEqual), absent}, F(2), true},
        {"maximum < 3 takes 2.5", {absent, at(F(3), kOpLess)}, F(2.5), true},
        {"maximum <= 3 takes 3", {absent, at(F(3), kOpLessOrEqual)}, F(3), true},
        {"equality", {at(F(3), kOpEqual), absent}, F(3.5), false},
        {"arithmetic operators compare equal", {at(F(3), kOpAdd), absent}, F(3), true},
    };
    for (const Range& c : ranges)
        EXPECT_EQ(MatchValueRange(c.actual, c.range), c.matches) << c.label;
}

// ResolveStyleChoice takes the style the user chose and returns the one to show for the family. It
// remembers the last available choice between calls, so the rows are one sequence: reordering or
// removing a row changes what the later ones must give.
TEST(GraphicFindStyles, UnavailableStylesFallBack) {
    // The remembered choice outlives a test. It is cleared here so that the second row really has
    // nothing chosen before it, and cleared again at the end so that later tests do not inherit
    // bold.
    ResetStyleChoiceForTesting();
    // Plain and italic only (bits 0 and 2).
    const uint8_t plainItalic = 0x5, all = 0xF, boldOnly = 0x2;
    struct Case {
        const char* label;
        uint8_t family;
        int32_t chosen;
        int32_t shown;
    };
    // Bit n of the family byte stands for style n: 0 plain, 1 bold, 2 italic, 3 bold italic. Row
    // four traced: the family is 0x5 and bold needs bit 1, which is clear, so the remembered 2
    // from row three is tried, its bit is set, and 2 is shown. In row two nothing is remembered
    // yet, and the lowest set bit, 0, is taken.
    const Case cases[] = {
        {"any style stays any", plainItalic, -1, -1},
        {"bold missing, nothing chosen before: the first style", plainItalic, 1, 0},
        {"italic is there and becomes the last choice", plainItalic, 2, 2},
        {"bold missing: the last choice, italic", plainItalic, 1, 2},
        {"a family of all four keeps bold", all, 1, 1},
        {"italic missing in a bold-only family, bold chosen last", boldOnly, 2, 1},
        {"plain missing, the last choice (bold) is there", boldOnly, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveStyleChoice(c.family, c.chosen), c.shown) << c.label;
    // The any-family entry and a family that is not there offer all four.
    EXPECT_EQ(FamilyStyleBits(""), 0xF);
    // A name that is not installed gives 0xF and not 0, so no style is refused merely because the
    // family is unknown.
    EXPECT_EQ(FamilyStyleBits("No Such Family At All"), 0xF);
    ResetStyleChoiceForTesting();
}

// A style entry the family lacks is drawn in the grey of disabled text,
// one it has in the text colour; the any-style entry is never grey; a
// selected entry sits on the highlight.
TEST(GraphicFindStyles, MissingStylesAreDrawnDisabled) {
    // Brightness from 0 to 255 in whole numbers, with green weighing most and blue least. One
    // number per colour is enough to rank pixels by their distance from the background.
    auto luminance = [](plat::Color c) { return (plat::redOf(c) * 3 + plat::greenOf(c) * 6 + plat::blueOf(c)) / 10; };
    struct Case {
        const char* label;
        uint8_t family;
        // Entries are one higher than style numbers, because entry 0 is "any style". Entry 2 is
        // bold and is looked up as bit 1, entry 4 is bold italic and is looked up as bit 3.
        int32_t entry;
        bool selected;
        int colorIndex;  // the text's colour
    };
    // The fourth row has no style bits at all and still expects normal text, since entry 0 does
    // not depend on the family. The fifth shows that a missing style stays grey when selected; the
    // highlight then changes the background alone.
    const Case cases[] = {
        {"bold missing", 0x5, 2, false, plat::COLOR_GRAYTEXT},
        {"bold there", 0xF, 2, false, plat::COLOR_WINDOWTEXT},
        {"plain there", 0x5, 1, false, plat::COLOR_WINDOWTEXT},
        {"any style", 0x0, 0, false, plat::COLOR_WINDOWTEXT},
        {"bold italic missing, selected", 0x1, 4, true, plat::COLOR_GRAYTEXT},
        {"italic there, selected", 0x5, 3, true, plat::COLOR_HIGHLIGHTTEXT},
    };
    for (const Case& c : cases) {
        const plat::Bitmap bitmap = plat::Bitmap::create(80, 16, 32);
        auto dc = plat::DC::onBitmap(bitmap);
        plat::DrawItemStruct item;
        item.ctlType = plat::ODT_COMBOBOX;
        item.ctlId = 101;
        item.itemId = c.entry;
        item.itemState = c.selected ? plat::ODS_SELECTED : 0;
        item.dc = dc.get();
        item.rect = plat::Rect{0, 0, 80, 16};
        DrawStyleEntry(item, "WWWW", c.family);
        // item.dc is borrowed from dc, so item must not be used after this reset. The drawing is
        // finished and the bitmap is read from here on.
        dc.reset();
        const plat::Color back = plat::sysColor(c.selected ? plat::COLOR_HIGHLIGHT : plat::COLOR_WINDOW);
        const plat::Color text = plat::sysColor(c.colorIndex);
        // The bottom right corner lies clear of the text, so it shows whether the whole entry
        // rectangle was filled with the background, not just the part behind the letters.
        EXPECT_EQ(bitmap.pixel(79, 15), back) << c.label;
        // The pixel farthest from the background is the text's colour
        // (glyph edges blend towards the background only).
        plat::Color farthest = back;
        // Starts from the background and moves on strict improvement, so a bitmap without any text
        // leaves farthest equal to back and the comparison with the text colour then fails.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 80; ++x)
                if (std::abs(luminance(bitmap.pixel(x, y)) - luminance(back)) >
                    std::abs(luminance(farthest) - luminance(back)))
                    farthest = bitmap.pixel(x, y);
        // Compared by brightness with some slack, because thin letters may have no pixel of
        // exactly the text colour after smoothing.
        EXPECT_NEAR(luminance(farthest), luminance(text), 12) << c.label;
    }
}

// ---- documents

class GraphicFindTest : public apptest::AppDocumentTest {
protected:
    // Every test starts with a fresh document whose colour list holds the three colours. The fatal
    // failure check leaves SetUp when the document could not be opened, before doc is used.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-graphicfind"));
        // Components are 16 bit, with 65535 as full ink, in the order cyan, magenta, yellow,
        // black. Red is therefore full magenta and yellow.
        red = testdoc::SharedCmyk(0, 65535, 65535, 0);
        blue = testdoc::SharedCmyk(65535, 65535, 0, 0);
        green = testdoc::SharedCmyk(65535, 0, 65535, 0);
        MList* colors = doc->AccessBlock()->GetColorList();
        for (Color6* c : {red.get(), blue.get(), green.get()})
            colors->Append(c);
    }

    // Adds a 20 by 20 rectangle, to the default layer unless a parent is given. With a null fill
    // no fill attribute is set at all, which several tests use to get an object without paint. The
    // returned pointer is not an owning one.
    Path* Rect(double x, Color6* fill, Element* parent = nullptr) {
        Path* p = apptest::AddRectPath(doc, x, 100, 20, 20, parent);
        if (fill) {
            OPtr<BasicFill> f(MakeBasicFill(fill));
            p->SetAttr(PropKey(Key::kFill), f.get());
        }
        return p;
    }
    // Sets the stroke attribute, taking the place of a stroke the element has already. The width
    // is given in points.
    void Stroke(Element* e, Color6* color, double width) {
        OPtr<BasicLine> line(MakeBasicLine(color, F(width)));
        e->SetAttr(PropKey(Key::kStroke), line.get());
    }
    // Makes a tint of the base colour; 32768 of 65535 is about half strength. The fixture owns the
    // result through tints, so the pointer stays good for the whole test. The tint is not entered
    // in the document's colour list; a test that needs a listed tint has to append it.
    TintColor6* Tint(Color6* base, uint16_t tint) {
        TintColor6* t = NewTintColor6();
        t->Init(base, tint);
        tints.emplace_back(t);
        return t;
    }
    // The current selection as a set, empty when the document has no selection list. Order and
    // duplicates are lost, so tests that care about an element being reported twice also check the
    // count a find returns.
    std::set<Element*> Selected() {
        std::set<Element*> out;
        if (List* s = doc->GetSelection())
            for (int32_t i = 0; i < s->Count(); ++i)
                out.insert(ObjectCast<Element>(s->At(i)));
        return out;
    }
    // Gives 0 while the document has no command stack yet, so a depth taken before the first
    // command can still be compared with depth + 1 afterwards.
    int32_t UndoDepth() { return doc->GetCommandStack() ? doc->GetCommandStack()->GetPosition() : 0; }
    // The colour object of the element's fill, or null when there is no fill procedure. Tests
    // compare the pointer with red, blue or a tint, so an equal looking copy of a colour would not
    // pass.
    Object* FillColor(Element* e) {
        auto* f = ObjectCast<Procedure>(e->GetAttr(PropKey(Key::kFill)));
        Object* c = nullptr;
        if (f)
            f->AccessColor(&c, 0, true);
        return c;
    }
    // Scope over the whole document. The default mode lets each find replace the selection, so
    // finds can follow one another in a test without clearing it between them.
    FindScope Document(int16_t mode = kFindSelectReplace) {
        return FindScope{nullptr, doc, kFindScopeDocument, mode};
    }

    OPtr<Color6> red, blue, green;
    // Owns the tints handed out as raw pointers by Tint.
    std::vector<OPtr<TintColor6>> tints;
};

// A seeded document of 2,000 rectangles, some grouped, some hidden, with
// fills of three colours and their tints and random stroke widths; every
// find is checked against the list the generator kept.
TEST_F(GraphicFindTest, SeededFindsMatchTheGeneratorsRecord) {
    // What the generator decided for one rectangle, kept apart from the document so that expected
    // results do not come from the code under test. The element pointer is borrowed from the
    // document.
    struct Made {
        Element* e;
        int colour;  // 0 red, 1 blue, 2 green
        bool tint;
        double width;  // 0: no stroke
        bool hidden;
    };
    // The fixed seed makes the same document on every run. Adding, removing or reordering a draw
    // in the loop below gives a different document, though the checks still hold since they are
    // computed from the record.
    test::SplitMix rng(176);
    Color6* colours[3] = {red.get(), blue.get(), green.get()};
    TintColor6* tinted[3] = {Tint(red.get(), 32768), Tint(blue.get(), 32768), Tint(green.get(), 32768)};
    std::vector<Made> made;
    Element* group = nullptr;
    constexpr int kElements = 2000, kPerGroup = 20;
    for (int i = 0; i < kElements; ++i) {
        // A new group starts every 20 rectangles whether or not any of them goes into it. The
        // number of groups is therefore 2000 / 20 = 100 whatever the random numbers are, which the
        // search for groups relies on.
        if (i % kPerGroup == 0) {
            OPtr<Group> g(NewGroup());
            doc->InsertElement(g.get(), doc->GetDefaultLayer(), kAppendIndex);
            group = g.get();
        }
        const int colour = int(rng.Int(0, 2));
        const bool tint = rng.Int(0, 3) == 0;
        // About a third of the rectangles get no stroke; the others get a whole width from 1 to 12
        // points. Widths of 4, 8 and 10 can thus occur and test the edges of the ranges below.
        const double width = rng.Int(0, 2) == 0 ? 0 : double(rng.Int(1, 12));
        Element* parent = rng.Int(0, 2) == 0 ? group : nullptr;
        Path* p = Rect(double(i * 25 % 600), tint ? tinted[colour] : colours[colour], parent);
        // The stroke takes the next colour after the fill's: red gets blue, blue gets green and
        // green, (2 + 1) % 3 = 0, gets red. Fill and stroke colour differ in every rectangle, so a
        // search that mixed up the two would select the wrong ones.
        if (width > 0)
            Stroke(p, colours[(colour + 1) % 3], width);
        const bool hidden = rng.Int(0, 9) == 0;
        if (hidden)
            p->SetHidden(true);
        made.push_back({p, colour, tint, width, hidden});
    }
    // Builds the expected set from a condition on the record. Hidden rectangles are left out for
    // every condition, because a find does not report them; a colour change treats them
    // differently, as the test on changing colours shows.
    auto expect = [&](auto pick) {
        std::set<Element*> want;
        for (const Made& m : made)
            if (!m.hidden && pick(m))
                want.insert(m.e);
        return want;
    };
    // Fill red without tints; with tints.
    FindColor(Document(), red.get(), kFindFillBit, false);
    // Without tints the match is on the colour itself. A rectangle filled with the half tint of
    // red carries another colour object and is left out, although its base is red.
    EXPECT_EQ(Selected(), expect([](const Made& m) { return m.colour == 0 && !m.tint; }));
    const int32_t n = FindColor(Document(), red.get(), kFindFillBit, true);
    EXPECT_EQ(Selected(), expect([](const Made& m) { return m.colour == 0; }));
    // The returned count and the new selection must agree, which also catches an element counted
    // twice.
    EXPECT_EQ(size_t(n), Selected().size());
    // Stroke blue (the strokes are the next colour of the fill's).
    FindColor(Document(), blue.get(), kFindStrokeBit, true);
    // Blue strokes sit on red fills, so the expected set is asked for by fill colour 0 together
    // with a width above 0. Blue fills have green strokes and must not appear.
    EXPECT_EQ(Selected(), expect([](const Made& m) { return m.width > 0 && m.colour == 0; }));
    // Stroke widths from 4 to 8 points, and above 10.
    CriterionValue lo, hi;
    // Plain numbers parse as equality, but with both bounds present the operators are ignored and
    // 4 and 8 form a closed interval. Widths of exactly 4 and 8 are expected.
    ASSERT_TRUE(ParseCriterionValue("4", &lo));
    ASSERT_TRUE(ParseCriterionValue("8", &hi));
    FindStrokeWidth(Document(), CriterionRange{lo, hi});
    EXPECT_EQ(Selected(), expect([](const Made& m) { return m.width >= 4 && m.width <= 8; }));
    ASSERT_TRUE(ParseCriterionValue(">10", &lo));
    // The default second value leaves the maximum open, so the operator of the minimum counts
    // again: 10 is rejected, 11 and 12 are found.
    FindStrokeWidth(Document(), CriterionRange{lo, CriterionValue{}});
    EXPECT_EQ(Selected(), expect([](const Made& m) { return m.width > 10; }));
    // Stroke kinds: none and basic.
    FindStrokeKind(Document(), 0, nullptr);
    // Checked in one direction only. The document also holds groups, which the generator did not
    // record, so the result may contain more than the rectangles without a stroke.
    std::set<Element*> noStroke = expect([](const Made& m) { return m.width == 0; });
    std::set<Element*> found = Selected();
    for (Element* e : noStroke)
        EXPECT_TRUE(found.count(e));
    // Element kind 8 finds the groups only.
    FindElementKind(Document(), 8);
    for (Element* e : Selected())
        EXPECT_EQ(e->GetClassId(), classid::kGroup);
    EXPECT_EQ(Selected().size(), size_t(kElements / kPerGroup));
    // Fill kind 10 and stroke kind 9 find nothing.
    EXPECT_EQ(FindFillKind(Document(), 10, 0), 0);
    EXPECT_EQ(FindStrokeKind(Document(), 9, nullptr), 0);
    // A find that matches nothing in replace mode empties the selection instead of keeping the
    // groups selected before it.
    EXPECT_TRUE(Selected().empty());
}

// Two red rectangles and a blue one are enough to tell the scopes and modes apart: the red pair
// shows what a scope leaves out, the blue one what a mode keeps.
TEST_F(GraphicFindTest, ScopesLayersAndSelectionModes) {
    Path* a = Rect(0, red.get());
    Path* b = Rect(40, red.get());
    Path* c = Rect(80, blue.get());
    // Scope 0 with nothing selected finds nothing and leaves the selection
    // empty.
    apptest::SelectAndPublish(doc, {});
    EXPECT_EQ(FindColor(FindScope{nullptr, doc, kFindScopeSelection, 0}, red.get(), 3, true), 0);
    EXPECT_TRUE(Selected().empty());
    // The selection as scope.
    apptest::SelectAndPublish(doc, {a, c});
    // Of the two red rectangles only a is in the scope. b has the same fill and stays out because
    // it was not selected, and c is dropped from the selection because it does not match.
    FindColor(FindScope{nullptr, doc, kFindScopeSelection, 0}, red.get(), 3, true);
    EXPECT_EQ(Selected(), (std::set<Element*>{a}));
    // Adding (mode 1) and taking out (mode 2).
    apptest::SelectAndPublish(doc, {c});
    // Starting from c alone, adding brings in a and b and keeps c, though c is blue. Removing with
    // the same search then takes a and b out again and leaves c.
    FindColor(Document(kFindSelectAdd), red.get(), 3, true);
    EXPECT_EQ(Selected(), (std::set<Element*>{a, b, c}));
    FindColor(Document(kFindSelectRemove), red.get(), 3, true);
    EXPECT_EQ(Selected(), (std::set<Element*>{c}));
    // A null document does nothing.
    EXPECT_EQ(FindColor(FindScope{nullptr, nullptr, 2, 0}, red.get(), 3, true), 0);
    // Hidden and locked layers are never visited.
    Layer* layer = doc->GetDefaultLayer();
    // The flags are saved whole and only the visible bit is cleared. They are put back before the
    // layer is locked, so each of the two conditions is shown to stop the search by itself.
    const uint16_t flags = layer->GetLayerFlags();
    layer->SetLayerFlags(uint16_t(flags & ~kLayerVisible));
    EXPECT_EQ(FindColor(Document(), red.get(), 3, true), 0);
    layer->SetLayerFlags(flags);
    layer->SetLocked(true);
    EXPECT_EQ(FindColor(Document(), red.get(), 3, true), 0);
    layer->SetLocked(false);
    // With the layer visible and unlocked both red rectangles are found again. This shows that the
    // zeros above came from the layer state and not from a search that had stopped working.
    EXPECT_EQ(FindColor(Document(), red.get(), 3, true), 2);
}

// Both members are red and both match, but they are reported differently: the first child of a
// clip group is its clipping path and stands for the group, while a later child stands for itself.
TEST_F(GraphicFindTest, ClipPathsReportTheirGroupOnce) {
    OPtr<ClipGroup> clip(NewClipGroup());
    doc->InsertElement(clip.get(), doc->GetDefaultLayer(), kAppendIndex);
    Path* clipPath = Rect(0, red.get(), clip.get());
    Path* inside = Rect(5, red.get(), clip.get());
    // The rest of the test depends on this order. If the clipping path were not child 0, the
    // expected selection below would name the wrong element.
    ASSERT_EQ(clip->GetElem(0), clipPath);
    const int32_t n = FindColor(Document(), red.get(), 1, false);
    // The clipping path reports the group; the member inside reports itself.
    EXPECT_EQ(Selected(), (std::set<Element*>{clip.get(), inside}));
    // Two matches, the group for its clipping path and the member inside. The clipping path is not
    // counted in addition to its group.
    EXPECT_EQ(n, 2);
    // Kind 9 finds clip groups; kind 8 does not.
    EXPECT_EQ(FindElementKind(Document(), 9), 1);
    EXPECT_EQ(FindElementKind(Document(), 8), 0);
}

// Covers a plain fill, a tint, a colour that must stay and a hidden element in one change, so that
// a single undo has to bring back all of them.
TEST_F(GraphicFindTest, ChangeColorWithTintsIsOneUndoStep) {
    TintColor6* redHalf = Tint(red.get(), 32768);
    TintColor6* blueHalf = Tint(blue.get(), 32768);
    // Appended to the list so that the change can find an existing half tint of blue. Without a
    // listed tint of that strength it has to make a new one, which NewTintIsNamedFromTheTarget
    // checks.
    doc->AccessBlock()->GetColorList()->Append(blueHalf);
    Path* a = Rect(0, red.get());
    Path* b = Rect(40, redHalf);
    Path* c = Rect(80, green.get());
    Path* hidden = Rect(120, red.get());
    hidden->SetHidden(true);
    // Taken after the whole document is set up and before the change, so the comparison after undo
    // covers exactly the one command.
    const std::vector<uint8_t> before = apptest::DocumentBytes(doc);
    const int32_t depth = UndoDepth();
    // The three changed elements are a, b and hidden. Unlike a find, the change reaches the hidden
    // rectangle; c is green and does not count.
    EXPECT_EQ(ChangeColor(Document(), red.get(), blue.get(), 3, true), 3);
    EXPECT_EQ(FillColor(a), blue.get());
    EXPECT_EQ(FillColor(b), blueHalf);  // the listed tint of blue
    EXPECT_EQ(FillColor(c), green.get());
    EXPECT_EQ(FillColor(hidden), blue.get());
    EXPECT_FALSE(hidden->IsHidden());  // a changed element shows
    EXPECT_EQ(UndoDepth(), depth + 1);
    doc->UndoCommand();
    EXPECT_EQ(FillColor(a), red.get());
    EXPECT_EQ(FillColor(b), redHalf);
    // Undo hides the element again: the document is as it was.
    EXPECT_TRUE(hidden->IsHidden());
    EXPECT_EQ(apptest::DocumentBytes(doc), before);
    // Without tints the tint stays; a colour nobody uses changes nothing
    // and leaves no undo step.
    EXPECT_EQ(ChangeColor(Document(), red.get(), blue.get(), 3, false), 2);
    // With tints excluded the count drops to 2, for a and the hidden rectangle, and b keeps the
    // very same tint object.
    EXPECT_EQ(FillColor(b), redHalf);
    doc->UndoCommand();
    const int32_t depthBefore = UndoDepth();
    OPtr<Color6> unused(testdoc::SharedCmyk(1, 2, 3, 4));
    EXPECT_EQ(ChangeColor(Document(), unused.get(), blue.get(), 3, true), 0);
    // A command must not be pushed when nothing matched, or the user would have an undo step
    // without effect.
    EXPECT_EQ(UndoDepth(), depthBefore);
}

// Here no half tint of blue is listed, so the change has to create one: base blue, the same
// strength as the tint it replaces, and a name made because blue has a name.
TEST_F(GraphicFindTest, NewTintIsNamedFromTheTarget) {
    TintColor6* redHalf = Tint(red.get(), 32768);
    // The name goes on the target colour before the change. The check at the end asks only that
    // the new tint has a name of its own, not how it reads.
    PutTagObject(blue.get(), 801, OPtr<UString>(NewUString("Blue")).get());
    Path* b = Rect(40, redHalf);
    EXPECT_EQ(ChangeColor(Document(), red.get(), blue.get(), 1, true), 1);
    auto* tint = ObjectCast<TintColor6>(FillColor(b));
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->GetBase(), blue.get());
    // The strength comes from the old tint: half red becomes half blue, not full blue.
    EXPECT_EQ(tint->GetOwnTint(), 32768);
    EXPECT_NE(GetTagObject(tint, 801), nullptr);
}

// The typed operator is applied first and the result is then held between 0 and 288 points. 200 *
// 2 = 400 becomes 288, and 200 - 300 = -100 becomes 0.
TEST_F(GraphicFindTest, StrokeWidthsAreBoundedAndUndone) {
    struct Case {
        const char* label;
        double width;
        const char* change;
        Fixed expected;
    };
    const Case cases[] = {
        {"200 *2 stops at 288", 200, "*2", F(288)},
        {"200 -300 stops at 0", 200, "-300", 0},
        {"4 +1", 4, "+1", F(5)},
        {"4 /2", 4, "/2", F(2)},
    };
    for (const Case& c : cases) {
        Path* p = Rect(0, red.get());
        Stroke(p, blue.get(), c.width);
        const std::vector<uint8_t> before = apptest::DocumentBytes(doc);
        CriterionValue v;
        ASSERT_TRUE(ParseCriterionValue(c.change, &v)) << c.label;
        // The default range has both bounds absent and so matches every width. The count of 1
        // relies on this row's rectangle being the only one in the document.
        EXPECT_EQ(ChangeStrokeWidth(Document(), CriterionRange{}, v), 1) << c.label;
        auto* s = ObjectCast<MpObject>(p->GetAttr(PropKey(Key::kStroke)));
        // The stroke has to survive even when its width becomes 0: the row with -300 also expects
        // an attribute to be there, with width 0, rather than a removed stroke.
        ASSERT_NE(s, nullptr) << c.label;
        EXPECT_EQ(s->GetIntProp(PropName(Prop::kWidth), 0), c.expected) << c.label;
        doc->UndoCommand();
        EXPECT_EQ(apptest::DocumentBytes(doc), before) << c.label;
        // Clears the page for the next row, whose change must again count one element. p is not
        // used after this.
        doc->RemoveElement(p, true, true);
    }
}

// Two objects count as empty for different reasons, one for lack of any paint and one for lack of
// a second point. The two that stay have just a stroke or just a fill, which shows that either one
// is enough.
TEST_F(GraphicFindTest, RemoveEmptyAndInvisibleObjects) {
    Path* strokeOnly = Rect(0, nullptr);
    Stroke(strokeOnly, blue.get(), 1);
    Path* invisible = Rect(40, nullptr);
    Path* filled = Rect(80, red.get());
    Path* onePoint = nullptr;
    {
        // New paths are created with this document as the current context. The scope is kept to
        // this block so that the setting ends with the creation.
        CurrentDocContextScope scope(doc);
        onePoint = NewObjectWith<Path>([](Path& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            p.AppendPoint(MakeCornerPoint(F(10), F(10)));
        });
    }
    // Holds the new path for the rest of the test, which goes on using the raw onePoint after the
    // removal.
    OPtr<Path> holdOne(onePoint);
    OPtr<BasicFill> fill(MakeBasicFill(red.get()));
    // The fill matters: without it the path would be removed for having no paint, and the test
    // would say nothing about paths of one point.
    onePoint->SetAttr(PropKey(Key::kFill), fill.get());
    doc->InsertElement(onePoint, doc->GetDefaultLayer(), kAppendIndex);
    Layer* layer = doc->GetDefaultLayer();
    const int16_t count = layer->GetCount();
    const std::vector<uint8_t> before = apptest::DocumentBytes(doc);
    // Removes invisible and onePoint. The layer must lose exactly these two, so the count and the
    // index of each path are both checked; a negative index means the path is no longer a child.
    EXPECT_EQ(RemoveAttributes(Document(), kRemoveEmpty), 2);
    EXPECT_EQ(layer->GetCount(), count - 2);
    EXPECT_GE(layer->IndexOfChild(strokeOnly), 0);
    EXPECT_GE(layer->IndexOfChild(filled), 0);
    EXPECT_LT(layer->IndexOfChild(invisible), 0);
    EXPECT_LT(layer->IndexOfChild(onePoint), 0);
    doc->UndoCommand();
    EXPECT_EQ(layer->GetCount(), count);
    EXPECT_EQ(apptest::DocumentBytes(doc), before);
}

// Rotation and scaling are both measured on the transformed box, with an undo between them so that
// scaling starts from the original rectangle.
TEST_F(GraphicFindTest, RotateAndScaleAboutEachCentre) {
    Path* a = Rect(0, red.get());
    const FixedRect box = apptest::XformedBox(a);
    const std::vector<uint8_t> before = apptest::DocumentBytes(doc);
    EXPECT_EQ(RotateElements(Document(), F(90)), 1);
    const FixedRect turned = apptest::XformedBox(a);
    // The boxes are in Fixed units, so a tolerance of 2 is 2/65536 of a point and allows for
    // rounding in the matrix. A rotation about the page origin would move the centre far beyond
    // it.
    EXPECT_NEAR((turned.x0 + turned.x1) / 2.0, (box.x0 + box.x1) / 2.0, 2);
    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc), before);
    EXPECT_EQ(ScaleElements(Document(), F(2), F(2)), 1);
    const FixedRect scaled = apptest::XformedBox(a);
    // The 20 point rectangle must become 40 points wide, within a hundredth of a point.
    EXPECT_NEAR((scaled.x1 - scaled.x0) / 65536.0, 2 * (box.x1 - box.x0) / 65536.0, 0.01);
    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc), before);
}

// A blend of two unpainted rectangles with 10 steps. It checks that changing the number of steps
// also moves the start and finish percentages, and that undo restores all three.
TEST_F(GraphicFindTest, BlendStepsAndBlendMembersStay) {
    OPtr<NewBlend> blend(NewNewBlend());
    OPtr<MList> keys(NewMList());
    for (double x : {0.0, 200.0}) {
        OPtr<Path> key;
        {
            CurrentDocContextScope scope(doc);
            // Neither fill nor stroke is set on the keys. They would count as empty on their own,
            // which the removal at the end of the test depends on.
            key = NewRectPath(FixedRect{F(x), F(100), F(x + 20), F(120)});
        }
        keys->Append(key.get());
    }
    blend->InitFromList(keys.get(), nullptr);
    blend->SetShortProp(PropName(Prop::kSteps), 0, 10);
    blend->SetIntProp(PropName(Prop::kFinish), 0, 100 * kFixedOne);
    blend->SetupStartPoints(nullptr);
    // Generates the steps from the properties set above, so the bytes saved later describe a
    // complete blend.
    blend->Rebuild();
    doc->InsertElement(blend.get(), doc->GetDefaultLayer(), kAppendIndex);
    const std::vector<uint8_t> before = apptest::DocumentBytes(doc);
    CriterionValue plus;
    ASSERT_TRUE(ParseCriterionValue("+5", &plus));
    // Parsing gives a Fixed, 5 * 65536, while steps are whole numbers. The shift turns it into 5;
    // without it the change would add 327680 steps.
    plus.value >>= 16;
    EXPECT_EQ(ChangeBlendSteps(Document(), plus, 0, CriterionValue{}), 1);
    EXPECT_EQ(blend->GetShortProp(PropName(Prop::kSteps), 0), 15);
    // 15 steps divide the blend into 16 equal parts, so the first step lies at 100 / 16 = 6.25
    // percent and the last at 100 - 6.25 = 93.75 percent.
    const Fixed start = Fixed((100 * kFixedOne) / 16);
    EXPECT_EQ(blend->GetIntProp(PropName(Prop::kStart), 0), start);
    EXPECT_EQ(blend->GetIntProp(PropName(Prop::kFinish), 0), 100 * kFixedOne - start);
    doc->UndoCommand();
    EXPECT_EQ(blend->GetShortProp(PropName(Prop::kSteps), 0), 10);
    EXPECT_EQ(apptest::DocumentBytes(doc), before);
    // The keys have neither fill nor stroke, but inside a blend they stay.
    EXPECT_EQ(RemoveAttributes(Document(), kRemoveEmpty), 0);
}

// The outline comparison ignores size, proportions and rotation: a 10 by 10 pattern has to match
// rectangles of 20 by 20 and 80 by 15 and one turned by 30 degrees, but not a closed path of three
// points.
TEST_F(GraphicFindTest, ShapeSearchFindsRectanglesOfAnySizeOrTurn) {
    OPtr<Path> pattern;
    {
        // The pattern is made with no current document, so it belongs to none and cannot turn up
        // among the results.
        CurrentDocContextScope scope(nullptr);
        pattern = NewRectPath(FixedRect{0, 0, F(10), F(10)});
    }
    Path* small = Rect(0, red.get());
    Path* wide = apptest::AddRectPath(doc, 100, 300, 80, 15);
    Path* turned = apptest::AddRectPath(doc, 300, 300, 30, 30);
    TransformRecord turn;
    MtxSetRotate(turn.matrix, F(30));
    turned->Transform(turn, kPartWhole, 0);
    Path* triangle = nullptr;
    {
        CurrentDocContextScope scope(doc);
        triangle = NewObjectWith<Path>([](Path& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            p.AppendPoint(MakeCornerPoint(F(400), F(400)));
            p.AppendPoint(MakeCornerPoint(F(450), F(400)));
            p.AppendPoint(MakeCornerPoint(F(425), F(450)));
            p.SetClosed(true, true);
        });
    }
    OPtr<Path> holdTriangle(triangle);
    doc->InsertElement(triangle, doc->GetDefaultLayer(), kAppendIndex);
    // The three rectangles match. The triangle is closed and in the same layer, and is left out
    // because of its outline alone.
    EXPECT_EQ(FindGraphic(Document(), pattern.get(), kShapeOutline), 3);
    EXPECT_EQ(Selected(), (std::set<Element*>{small, wide, turned}));
    // No flags, or no pattern, search nothing.
    EXPECT_EQ(FindGraphic(Document(), pattern.get(), 0), 0);
    EXPECT_EQ(FindGraphic(Document(), nullptr, kShapeOutline), 0);
    // With the fill compared too, only the red one.
    OPtr<BasicFill> fill(MakeBasicFill(red.get()));
    // Once the pattern has a red fill, the fill flag narrows the result to small. The other two
    // rectangles match in outline but have no fill.
    pattern->SetAttr(PropKey(Key::kFill), fill.get());
    EXPECT_EQ(FindGraphic(Document(), pattern.get(), kShapeFill | kShapeOutline), 1);
}

// Every rectangle with the pattern's paint (none here) gives way to a copy
// of the replacement in one undo step that gives the document back byte for
// byte; the red one stays. A pattern matching nothing changes nothing and
// leaves no step.
TEST_F(GraphicFindTest, ReplaceGraphicSwapsEachMatchInOneStep) {
    // Both are made outside the document. The triangle is the replacement, and the document
    // receives copies of it.
    OPtr<Path> pattern, triangle;
    {
        CurrentDocContextScope scope(nullptr);
        pattern = NewRectPath(FixedRect{0, 0, F(10), F(10)});
        triangle = NewObjectWith<Path>([](Path& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            p.AppendPoint(MakeCornerPoint(0, 0));
            p.AppendPoint(MakeCornerPoint(F(50), 0));
            p.AppendPoint(MakeCornerPoint(F(25), F(50)));
            p.SetClosed(true, true);
        });
    }
    Rect(0, nullptr);
    apptest::AddRectPath(doc, 100, 300, 80, 15);
    Rect(200, red.get());
    const std::vector<uint8_t> before = apptest::DocumentBytes(doc);
    const int32_t depth = UndoDepth();
    // The triangle is passed as the pattern first, while the page holds rectangles only. Nothing
    // may change, and the undo depth must stay the same.
    EXPECT_EQ(ReplaceGraphic(Document(), triangle.get(), pattern.get(), false), 0) << "no triangle yet";
    EXPECT_EQ(UndoDepth(), depth);
    EXPECT_EQ(ReplaceGraphic(Document(), pattern.get(), triangle.get(), false), 2);
    EXPECT_EQ(UndoDepth(), depth + 1);
    // Each match is swapped one for one, so three elements remain: two triangles and the red
    // rectangle. The two outline searches below confirm the split of 1 and 2.
    EXPECT_EQ(doc->GetDefaultLayer()->GetCount(), 3);
    EXPECT_EQ(FindGraphic(Document(), pattern.get(), kShapeOutline), 1) << "the red one";
    EXPECT_EQ(FindGraphic(Document(), triangle.get(), kShapeOutline), 2);
    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc), before);
}

// Three text columns of 2, 24 and 12 points, the last without characters. The empty one is passed
// over by text searches and is the only one removed as empty.
TEST_F(GraphicFindTest, TextRunsAreFoundAndChangedInOneStep) {
    Layer* layer = doc->GetDefaultLayer();
    TextFormatter* small = test::AddTextColumn(doc, layer, u"Small", F(2), FixedRect{F(0), F(0), F(200), F(100)});
    TextFormatter* big = test::AddTextColumn(doc, layer, u"Big", F(24), FixedRect{F(0), F(200), F(200), F(300)});
    TextFormatter* empty = test::AddTextColumn(doc, layer, u"", F(12), FixedRect{F(0), F(400), F(200), F(500)});
    // Any family, any style, any size: every text with a character.
    EXPECT_EQ(FindText(Document(), "", -1, CriterionRange{}), 2);
    EXPECT_EQ(Selected(), (std::set<Element*>{small, big}));
    // Sizes up to 10 points.
    CriterionValue upTo;
    ASSERT_TRUE(ParseCriterionValue("<=10", &upTo));
    // With the minimum absent the operator of the maximum counts, so sizes up to and including 10
    // match. The 2 point text is found and the 24 point text is not.
    EXPECT_EQ(FindText(Document(), "", -1, CriterionRange{CriterionValue{}, upTo}), 1);
    EXPECT_EQ(Selected(), (std::set<Element*>{small}));
    // A family that is not there.
    EXPECT_EQ(FindText(Document(), "NoSuchFamily", -1, CriterionRange{}), 0);
    // "/4" on the 2-point text gives 1 point at least; one undo step.
    const std::vector<uint8_t> before = apptest::DocumentBytes(doc);
    CriterionValue quarter;
    ASSERT_TRUE(ParseCriterionValue("/4", &quarter));
    // The range limits the change to texts of at most 10 points. 2 / 4 = 0.5 would be below the
    // smallest size and is raised to 1, which the next search confirms by looking for exactly 1
    // point.
    EXPECT_EQ(ChangeText(Document(), "", "", -1, -1, CriterionRange{CriterionValue{}, upTo}, quarter), 1);
    EXPECT_EQ(FindText(Document(), "", -1, CriterionRange{CriterionValue{F(1), kOpEqual}, CriterionValue{}}), 1);
    EXPECT_EQ(Selected(), (std::set<Element*>{small}));
    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc), before);
    // After the undo the size is 2 points again, found by an equality search as well as by the
    // bytes.
    EXPECT_EQ(FindText(Document(), "", -1, CriterionRange{CriterionValue{F(2), kOpEqual}, CriterionValue{}}), 1);
    // Removing empty objects deletes the empty text only.
    EXPECT_EQ(RemoveAttributes(Document(), kRemoveEmpty), 1);
    EXPECT_LT(layer->IndexOfChild(empty), 0);
    EXPECT_GE(layer->IndexOfChild(small), 0);
    doc->UndoCommand();
    EXPECT_GE(layer->IndexOfChild(empty), 0);
}

// A text of one run whose character tags carry the effect.
TextFormatter* EffectText(DocMan* doc, double y, TEffect* effect) {
    // The tag set describes the one run. The font tag is always put in; a null effect leaves the
    // effect tag out, which gives a text with no effect to compare against.
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    if (effect)
        PutTagObject(tags.get(), tag::kTextEffect, effect);
    // The length must match the literal: "Effect" has 6 characters.
    OPtr<TString> text(NewTStringFromWide(tags.get(), u"Effect", 6));
    OPtr<TextFormatter> block;
    Layer* layer = doc->GetDefaultLayer();
    {
        CurrentDocContextScope scope(doc);
        block = NewTextColumn(layer, text.get(), FixedRect{F(0), F(y), F(200), F(y + 50)});
    }
    doc->InsertElement(block.get(), layer, kAppendIndex);
    // Returns a raw pointer although the local owner ends here. That works because the inserted
    // element belongs to the document by now.
    return block.get();
}

OPtr<TEffect> Effect(const char* kind, Color6* first, Color6* second) {
    // Builds an effect by kind name. A null colour leaves its tag out altogether, so an effect
    // with one colour has no second colour tag. The caller receives the owning pointer.
    OPtr<TEffect> effect(NewTEffect(MNameIntern(kind)));
    if (first)
        PutTagObject(effect.get(), tag::kEffectColor, first);
    if (second)
        PutTagObject(effect.get(), tag::kEffectColor2, second);
    return effect;
}

// Text effects by the entries of the effect list (0 any, 1 to 6 the kinds
// by name, 7 a second effect): each finds exactly the texts whose run
// carries it. A colour change of the effect's second colour replaces that
// one and keeps the first, in one undo step that gives the bytes back.
TEST_F(GraphicFindTest, TextEffectsAreFoundAndRecoloured) {
    // The shadow has two colours and the underline one, and all three differ. A text without an
    // effect and a red rectangle are added as elements that no effect search may report.
    OPtr<TEffect> shadow = Effect("ShadowEffect", red.get(), blue.get());
    OPtr<TEffect> underline = Effect("UnderlineEffect", green.get(), nullptr);
    TextFormatter* shadowed = EffectText(doc, 0, shadow.get());
    TextFormatter* underlined = EffectText(doc, 100, underline.get());
    EffectText(doc, 200, nullptr);
    Rect(300, red.get());
    using Found = std::set<Element*>;
    // Expected results by position in the effect list. Positions 1, 2, 4 and 6 are kinds that no
    // text here uses, and 8 lies past the end and must find nothing rather than fail.
    const struct {
        const char* label;
        int16_t effect;
        Found found;
    } cases[] = {
        {"any effect", 0, {shadowed, underlined}},
        {"highlight", 1, {}},
        {"inline", 2, {}},
        {"shadow", 3, {shadowed}},
        {"strikethrough", 4, {}},
        {"underline", 5, {underlined}},
        {"zoom", 6, {}},
        {"a second effect", 7, {}},
        {"past the list", 8, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindTextEffect(Document(), c.effect), int32_t(c.found.size())) << c.label;
        // Rows that expect nothing check the count only; the selection is compared where there is
        // a text to be found.
        if (!c.found.empty()) {
            EXPECT_EQ(Selected(), c.found) << c.label;
        }
    }
    // The effects' colours count as the text's colours.
    EXPECT_EQ(FindColor(Document(), blue.get(), kFindFillBit, false), 1);
    // Blue occurs in this document only as the second colour of the shadow, so the match proves
    // that effect colours are searched along with those of the characters.
    EXPECT_EQ(Selected(), (Found{shadowed}));

    const std::vector<uint8_t> before = apptest::DocumentBytes(doc);
    const int32_t depth = UndoDepth();
    EXPECT_EQ(ChangeColor(Document(), blue.get(), green.get(), kFindFillBit, false), 1);
    EXPECT_EQ(UndoDepth(), depth + 1);
    std::vector<Object*> colors;
    // Reads the two colours back from the changed text. The vector is assigned anew for every run,
    // which is enough because the text has a single run.
    ForEachTextRun(TextOfElement(shadowed), [&](const TextRunAttrs& run) {
        colors = {GetTagObject(run.effect, tag::kEffectColor), GetTagObject(run.effect, tag::kEffectColor2)};
        return true;
    });
    // Stops the test when no run was visited, since the lines below index the vector.
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0], red.get()) << "the first colour stays";
    EXPECT_EQ(colors[1], green.get()) << "the matching second colour changes";
    EXPECT_EQ(FindTextEffect(Document(), 3), 1) << "still a shadow";
    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc), before);
}

// Styles by their place in the document's style list: the elements based
// on the style, not those on another or on none; an index past the list
// finds nothing. Fill and stroke as the selection shows them; point counts
// and open paths.
TEST_F(GraphicFindTest, StylesPaintAndPathShapesAreFound) {
    MList* styles = doc->AccessBlock()->GetStyleList();
    ASSERT_NE(styles, nullptr);
    OPtr<MString> nameA(NewMString("Alpha")), nameB(NewMString("Beta"));
    OPtr<StylePropLst> alpha(NewStylePropLst(nameA.get())), beta(NewStylePropLst(nameB.get()));
    styles->Append(alpha.get());
    styles->Append(beta.get());
    // Indexes are looked up after appending and not assumed to be 0 and 1, because the list may
    // hold styles of its own.
    const int32_t a = styles->IndexOf(alpha.get()), b = styles->IndexOf(beta.get());
    Path* onAlpha = Rect(0, red.get());
    Path* onBeta = Rect(40, blue.get());
    Path* alsoAlpha = Rect(80, blue.get());
    Path* plain = Rect(120, red.get());
    // An element is based on a style when its attribute list has the style as parent. The fills
    // set directly by Rect remain, so alsoAlpha is blue and onAlpha red: the match must go by
    // parent and not by paint.
    onAlpha->GetAttrList()->SetParent(alpha.get());
    alsoAlpha->GetAttrList()->SetParent(alpha.get());
    onBeta->GetAttrList()->SetParent(beta.get());
    using Found = std::set<Element*>;
    EXPECT_EQ(FindStyle(Document(), a), 2);
    EXPECT_EQ(Selected(), (Found{onAlpha, alsoAlpha}));
    EXPECT_EQ(FindStyle(Document(), b), 1);
    EXPECT_EQ(Selected(), (Found{onBeta}));
    // Count() is the first index past the end, and -1 lies before the start. Both must give 0
    // without reading the list out of bounds.
    EXPECT_EQ(FindStyle(Document(), styles->Count()), 0);
    EXPECT_EQ(FindStyle(Document(), -1), 0);

    // Fill and stroke: the fill and stroke the selection shows ("FillProc",
    // "StrokeProc") are the ones compared. Several fills selected
    // ("MultiValued") leave nothing to compare for a fill search, which
    // keeps the selection; fill and stroke then compares the strokes only.
    doc->SetValue("FillProc", plain->GetAttr(PropKey(Key::kFill)));
    // plain has no stroke, so the published stroke is null. In a search that includes strokes this
    // stands for "no stroke", not for "any stroke".
    doc->SetValue("StrokeProc", plain->GetAttr(PropKey(Key::kStroke)));
    EXPECT_EQ(FindFillAndStroke(Document(), kFindFillBit), 2);
    EXPECT_EQ(Selected(), (Found{onAlpha, plain}));
    // Gives one element a stroke so that the stroke comparison below has something to leave out.
    // It is done after the fill search, which does not look at strokes.
    Stroke(onBeta, green.get(), 2);
    doc->SetValue("FillProc", MultiValuedMarker());
    EXPECT_EQ(FindFillAndStroke(Document(), kFindFillBit), 0);
    EXPECT_EQ(Selected(), (Found{onAlpha, plain})) << "kept";
    // The fills are undecided and are skipped, so only the strokes are compared. The three
    // elements without a stroke match whatever their fill, and onBeta drops out because of its
    // green stroke.
    EXPECT_EQ(FindFillAndStroke(Document(), kFindFillBit | kFindStrokeBit), 3) << "the unstroked ones";
    EXPECT_EQ(Selected(), (Found{onAlpha, alsoAlpha, plain}));
    doc->SetValue("FillProc", nullptr);
    doc->SetValue("StrokeProc", nullptr);

    // Point counts and open paths.
    Path* open = nullptr;
    Path* many = nullptr;
    {
        CurrentDocContextScope scope(doc);
        // Three points and no SetClosed, which makes it the one open path of the test.
        open = NewObjectWith<Path>([](Path& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            for (int i = 0; i < 3; ++i)
                p.AppendPoint(MakeCornerPoint(F(300 + 10 * i), F(300)));
        });
        // A closed zigzag of 120 points, going up and down by 5 points, for searches above 100.
        many = NewObjectWith<Path>([](Path& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            for (int i = 0; i < 120; ++i)
                p.AppendPoint(MakeCornerPoint(F(400 + i), F(400 + (i % 2) * 5)));
            p.SetClosed(true, true);
        });
    }
    OPtr<Path> holdOpen(open), holdMany(many);
    doc->InsertElement(open, doc->GetDefaultLayer(), kAppendIndex);
    doc->InsertElement(many, doc->GetDefaultLayer(), kAppendIndex);
    // The four rectangles have four points each, the open path three and the zigzag 120. "<4" and
    // "<=4" therefore differ by exactly the four rectangles.
    const struct {
        const char* text;
        Found found;
    } counts[] = {
        {">100", {many}},
        {"<4", {open}},
        {"4", {onAlpha, onBeta, alsoAlpha, plain}},
        {"<=4", {onAlpha, onBeta, alsoAlpha, plain, open}},
        {">= 500", {}},
    };
    for (const auto& c : counts) {
        CriterionValue v;
        ASSERT_TRUE(ParseCriterionValue(c.text, &v)) << c.text;
        // Point counts are whole numbers while parsing gives a Fixed: "4" arrives as 262144 and
        // becomes 4. Unshifted, "<4" would accept paths of any length used here.
        v.value >>= 16;
        EXPECT_EQ(FindPathsByPointCount(Document(), v), int32_t(c.found.size())) << c.text;
        if (!c.found.empty()) {
            EXPECT_EQ(Selected(), c.found) << c.text;
        }
    }
    EXPECT_EQ(FindOpenPaths(Document()), 1);
    EXPECT_EQ(Selected(), (Found{open}));
}

// ---- the panel

TEST_F(GraphicFindTest, PanelFindsByColourAndReplacesAsOneStep) {
    // Runs the panel as a user would: find red over the document, then replace within the
    // selection the find has left. The second half depends on the first, because Replace starts
    // with the selection as its scope.
    Path* a = Rect(0, red.get());
    Path* b = Rect(40, red.get());
    Path* c = Rect(80, green.get());
    // Edit > Find Graphics has its handler: the menu offers it.
    const MMItem* item = aide->GetMenu()->FindItem(527);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(aide->GetMenu()->ItemHasHandler(527)) << item->GetCommand();
    aide->DoCommand(527, nullptr, false, 1);
    // The panel is reached through its manager, which gives the aide that holds both tabs. Each
    // step is asserted, since the next one uses the pointer.
    auto* manager = ObjectCast<FindMgr>(app->FindPanel(classid::kFindMgr));
    ASSERT_NE(manager, nullptr);
    auto* panel = ObjectCast<FindMgrAide>(manager->PeekAide());
    ASSERT_NE(panel, nullptr);
    // A missing tab gives handle 0, which the assertion below reports, instead of a call through a
    // null pointer.
    plat::WindowId find = panel->GetFindTab() ? panel->GetFindTab()->GetHandle() : 0;
    plat::WindowId replace = panel->GetReplaceTab() ? panel->GetReplaceTab()->GetHandle() : 0;
    ASSERT_TRUE(find && replace);
    // Find starts on the document, Replace on the selection.
    EXPECT_EQ(GetDlgComboSel(find, kFindScopeItem), kFindScopeDocument);
    EXPECT_EQ(GetDlgComboSel(replace, kFindScopeItem), kFindScopeSelection);
    // Find: colour red over the document.
    plat::WindowId well = panel->CurrentSubSheet(true);
    ASSERT_NE(well, 0u);
    // The colour travels as a raw pointer in the message parameter, so red has to stay alive while
    // the message is handled. The fixture holds it.
    plat::sendDlgItem(well, 100, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(red.get()));
    plat::send(find, plat::Ev::Command, kFindRunItem, kFindRunItem, intptr_t(plat::dlgItem(find, kFindRunItem)));
    EXPECT_EQ(Selected(), (std::set<Element*>{a, b}));
    EXPECT_EQ(plat::dlgItemText(find, kFindResultItem), "2 found");
    // Replace red by blue over the selection: one undo step.
    plat::WindowId colours = panel->CurrentSubSheet(false);
    ASSERT_NE(colours, 0u);
    plat::sendDlgItem(colours, 100, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(red.get()));
    plat::sendDlgItem(colours, 101, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(blue.get()));
    const int32_t depth = UndoDepth();
    // Two elements, a and b, are in scope. c is neither selected nor red.
    EXPECT_EQ(panel->RunReplace(), 2);
    EXPECT_EQ(FillColor(a), blue.get());
    EXPECT_EQ(FillColor(b), blue.get());
    EXPECT_EQ(FillColor(c), green.get());
    EXPECT_EQ(plat::dlgItemText(replace, kReplaceResultItem), "2 changed");
    EXPECT_EQ(UndoDepth(), depth + 1);
    doc->UndoCommand();
    EXPECT_EQ(FillColor(a), red.get());
    EXPECT_EQ(FillColor(b), red.get());
}

// The graphic sheets take the clipboard's contents: Edit > Copy of a small
// red square, then the capture buttons. The preview draws the artwork
// scaled into its frame; the find by outline finds the squares of any size,
// with the fill compared too only the red ones (the clipboard's colours
// merged into the document's); the replace, which compares paint and
// outline, swaps each red square for the copied triangle in one undo step
// that gives the bytes back. Without a
// capture nothing is found.
TEST_F(GraphicFindTest, PanelCapturesTheClipboardForGraphicFinds) {
    Path* small = Rect(0, red.get());
    Path* other = Rect(40, red.get());
    // Same outline as the squares, but another size and no paint. It tells a search by outline,
    // which must find it, from one that compares paint, which must not.
    Path* plain = apptest::AddRectPath(doc, 100, 300, 80, 15);
    Path* triangle = nullptr;
    {
        CurrentDocContextScope scope(doc);
        triangle = NewObjectWith<Path>([](Path& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            p.AppendPoint(MakeCornerPoint(F(400), F(400)));
            p.AppendPoint(MakeCornerPoint(F(450), F(400)));
            p.AppendPoint(MakeCornerPoint(F(425), F(450)));
            p.SetClosed(true, true);
        });
    }
    OPtr<Path> holdTriangle(triangle);
    doc->InsertElement(triangle, doc->GetDefaultLayer(), kAppendIndex);
    // Stroked like the squares: fitting the copies scales the stroke back
    // to a width the document shares already.
    for (Element* e : {static_cast<Element*>(small), static_cast<Element*>(other), static_cast<Element*>(triangle)})
        Stroke(e, blue.get(), 1);
    // Selects one element and copies it to the clipboard, then checks that the clipboard holds
    // something. It leaves that element as the selection. An ASSERT inside a lambda ends the
    // lambda and not the test, so a failed copy is reported while the test goes on.
    auto copy = [&](Element* e) {
        OPtr<List> list(NewList(classid::kElement));
        list->Append(e);
        doc->SetSelection(list.get(), false);
        CopySelection(doc, GetCommandName(49), nullptr, nullptr, nullptr);
        ASSERT_NE(ClipboardBlock(PasteBd::Get().GetContents(false, nullptr)), nullptr);
    };
    aide->DoCommand(527, nullptr, false, 1);
    auto* manager = ObjectCast<FindMgr>(app->FindPanel(classid::kFindMgr));
    ASSERT_NE(manager, nullptr);
    auto* panel = ObjectCast<FindMgrAide>(manager->PeekAide());
    ASSERT_NE(panel, nullptr);
    plat::WindowId find = panel->GetFindTab()->GetHandle();
    plat::WindowId replace = panel->GetReplaceTab()->GetHandle();
    // Sets the attribute box and sends the change notice that a user's choice would send. The
    // notice is what makes the tab show another sheet, so the sheet handle must be fetched after
    // this call.
    auto choose = [](plat::WindowId tab, int32_t item) {
        SetDlgComboSel(tab, kFindAttributeItem, item);
        plat::send(tab, plat::Ev::Command, kFindAttributeItem,
                   plat::makeWparam(kFindAttributeItem, plat::CBN_SELCHANGE),
                   intptr_t(plat::dlgItem(tab, kFindAttributeItem)));
    };
    auto click = [](plat::WindowId w, uint32_t id) {
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED), intptr_t(plat::dlgItem(w, id)));
    };
    choose(find, kFindGraphicSheet);
    plat::WindowId sheet = panel->CurrentSubSheet(true);
    ASSERT_NE(sheet, 0u);
    EXPECT_EQ(panel->RunFind(), 0) << "nothing captured";

    copy(small);
    click(sheet, kFindCaptureItem);
    ASSERT_NE(panel->GetFindGraphic(), nullptr);
    // The preview: white inside a black frame, the red square filling the
    // middle.
    {
        // The frame is wider than it is high, so the height limits the square: it can be at most
        // 40 wide, centred from x = 10 to 50. Hence the pixel at (8, 20) must still be white while
        // (30, 20) is red.
        const plat::Bitmap bitmap = plat::Bitmap::create(60, 40, 32);
        auto dc = plat::DC::onBitmap(bitmap);
        DrawGraphicPreview(*dc, plat::Rect{0, 0, 60, 40}, panel->GetFindGraphic());
        dc.reset();
        EXPECT_EQ(bitmap.pixel(0, 0), plat::rgb(0, 0, 0)) << "frame";
        EXPECT_EQ(bitmap.pixel(2, 2), plat::rgb(255, 255, 255)) << "margin";
        // Checked by limits rather than an exact value, as the red is converted from ink
        // components for the screen.
        const plat::Color middle = bitmap.pixel(30, 20);
        EXPECT_GT(plat::redOf(middle), 200);
        EXPECT_LT(plat::greenOf(middle), 60);
        EXPECT_EQ(bitmap.pixel(8, 20), plat::rgb(255, 255, 255)) << "a square in a wide frame is centred";
    }
    // Outline only: every rectangle; with the fill: the red ones.
    CheckDlgItem(sheet, 102, false);
    CheckDlgItem(sheet, 103, false);
    plat::send(find, plat::Ev::Command, kFindRunItem, kFindRunItem, intptr_t(plat::dlgItem(find, kFindRunItem)));
    // All rectangles match by outline, plain included in spite of its other proportions. The
    // triangle stays out.
    EXPECT_EQ(Selected(), (std::set<Element*>{small, other, plain}));
    CheckDlgItem(sheet, 102, true);
    EXPECT_EQ(panel->RunFind(), 2);
    EXPECT_EQ(Selected(), (std::set<Element*>{small, other}));

    // Replace: squares by the triangle over the document.
    choose(replace, kReplaceGraphicSheet);
    plat::WindowId graphics = panel->CurrentSubSheet(false);
    ASSERT_NE(graphics, 0u);
    SetDlgComboSel(replace, kFindScopeItem, kFindScopeDocument);
    // The clipboard still holds the square from the first copy, so this capture has to come before
    // the triangle is copied. Swapping the two lines would capture the triangle as both pattern
    // and replacement.
    click(graphics, kCaptureFindItem);
    copy(triangle);
    click(graphics, kCaptureReplacementItem);
    ASSERT_NE(panel->GetReplacementGraphic(), nullptr);
    EXPECT_NE(panel->GetReplacementGraphic(), panel->GetFindGraphic());
    Layer* layer = doc->GetDefaultLayer();
    const int32_t count = layer->GetCount();
    // Taken after both captures and the last copy, so that anything these do to the document is
    // not counted as part of the replace.
    const std::vector<uint8_t> before = apptest::DocumentBytes(doc);
    const int32_t depth = UndoDepth();
    EXPECT_EQ(panel->RunReplace(), 2) << "the red squares: a replace compares paint and outline";
    EXPECT_EQ(UndoDepth(), depth + 1);
    // One copy goes in for each square taken out, so the number of elements stays the same.
    EXPECT_EQ(layer->GetCount(), count);
    EXPECT_LT(layer->IndexOfChild(small), 0);
    EXPECT_GE(layer->IndexOfChild(triangle), 0);
    EXPECT_GE(layer->IndexOfChild(plain), 0);
    int32_t triangles = 0;
    // Adds one for each element with three points: the original triangle plus the two copies make
    // 3.
    for (int16_t i = 0; i < layer->GetCount(); ++i)
        triangles += layer->GetElem(i)->GetPointCount() == 3;
    EXPECT_EQ(triangles, 3);
    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc), before);
}

// The font sheets' style boxes are drawn by the panel; in the editions for
// Japanese, Chinese and Korean they take the size box's item heights.
TEST_F(GraphicFindTest, StyleBoxesAreOwnerDrawnAndFitTheSizeBoxInCjkEditions) {
    const int codePage = plat::codePage();
    // Code page 932 is Japanese. It is set before the panel opens and its font sheets are chosen,
    // because the item heights are fitted while the sheets are set up.
    plat::setCodePage(932);
    aide->DoCommand(527, nullptr, false, 1);
    auto* manager = ObjectCast<FindMgr>(app->FindPanel(classid::kFindMgr));
    ASSERT_NE(manager, nullptr);
    auto* panel = ObjectCast<FindMgrAide>(manager->PeekAide());
    ASSERT_NE(panel, nullptr);
    plat::WindowId find = panel->GetFindTab()->GetHandle();
    plat::WindowId replace = panel->GetReplaceTab()->GetHandle();
    auto choose = [](plat::WindowId tab, int32_t item) {
        SetDlgComboSel(tab, kFindAttributeItem, item);
        plat::send(tab, plat::Ev::Command, kFindAttributeItem,
                   plat::makeWparam(kFindAttributeItem, plat::CBN_SELCHANGE),
                   intptr_t(plat::dlgItem(tab, kFindAttributeItem)));
    };
    // Asks a combo box for an item height. Index 0 means the entries in the list and -1 the
    // selection field, which has a height of its own; both must match the size box.
    auto height = [](plat::WindowId sheet, uint32_t id, intptr_t which) {
        return plat::sendDlgItem(sheet, id, plat::Ev::Control, plat::CB_GETITEMHEIGHT, uintptr_t(which), 0);
    };
    choose(find, 6);
    choose(replace, 2);
    plat::WindowId findFont = panel->CurrentSubSheet(true), replaceFont = panel->CurrentSubSheet(false);
    ASSERT_TRUE(findFont && replaceFont);
    plat::setCodePage(codePage);
    // The Find sheet has one style box and the Replace sheet two. Each is compared with the size
    // box, item 102, on its own sheet.
    for (auto [sheet, id] : {std::pair{findFont, 101u}, std::pair{replaceFont, 101u}, std::pair{replaceFont, 105u}}) {
        EXPECT_NE(plat::style(plat::dlgItem(sheet, id)) & plat::CBS_OWNERDRAWFIXED, 0u) << id;
        EXPECT_EQ(height(sheet, id, 0), height(sheet, 102, 0)) << id;
        EXPECT_EQ(height(sheet, id, -1), height(sheet, 102, -1)) << id;
    }
    // The sheet draws its style entries: the any-family entry offers every
    // style, so bold comes in the text colour.
    const plat::Bitmap bitmap = plat::Bitmap::create(60, 14, 32);
    auto dc = plat::DC::onBitmap(bitmap);
    // A draw request as the system would send it for entry 2, bold, of the Find sheet's style box.
    // item.item holds the box's window, and the sheet has to answer 1 to say that it drew the
    // entry.
    plat::DrawItemStruct item;
    item.ctlType = plat::ODT_COMBOBOX;
    item.ctlId = 101;
    item.itemId = 2;
    item.item = plat::dlgItem(findFont, 101);
    item.dc = dc.get();
    item.rect = plat::Rect{0, 0, 60, 14};
    EXPECT_EQ(plat::send(findFont, plat::Ev::DrawItem, 101, 101, reinterpret_cast<intptr_t>(&item)), 1);
    dc.reset();
    bool drawn = false;
    // Looks for one pixel of exactly the text colour and stops both loops at the first. An entry
    // drawn in grey, or not drawn, would have none.
    for (int32_t x = 0; x < 60 && !drawn; ++x)
        for (int32_t y = 0; y < 14 && !drawn; ++y)
            drawn = bitmap.pixel(x, y) == plat::sysColor(plat::COLOR_WINDOWTEXT);
    EXPECT_TRUE(drawn);
}

// The simplify sheet's tolerance bar steps the amount a point a line and
// ten a page, within 0 to 10, and shows it with at most two decimals.
TEST_F(GraphicFindTest, SimplifyToleranceBarStepsWithinItsRange) {
    aide->DoCommand(527, nullptr, false, 1);
    auto* manager = ObjectCast<FindMgr>(app->FindPanel(classid::kFindMgr));
    ASSERT_NE(manager, nullptr);
    auto* panel = ObjectCast<FindMgrAide>(manager->PeekAide());
    ASSERT_NE(panel, nullptr);
    plat::WindowId replace = panel->GetReplaceTab()->GetHandle();
    // The sheet is chosen through the attribute box, followed by the change notice, as the sub
    // sheet is switched when the notice is handled.
    SetDlgComboSel(replace, kFindAttributeItem, 5);
    plat::send(replace, plat::Ev::Command, kFindAttributeItem, plat::makeWparam(kFindAttributeItem, plat::CBN_SELCHANGE),
               intptr_t(plat::dlgItem(replace, kFindAttributeItem)));
    plat::WindowId sheet = panel->CurrentSubSheet(false);
    ASSERT_NE(sheet, 0u);
    // SB_LINEDOWN and SB_PAGEDOWN raise the amount, SB_LINEUP and SB_PAGEUP lower it, so "up" in a
    // label means a larger number. 3 + 10 = 13 stops at 10, and 9.5 - 10 = -0.5 stops at 0. A
    // fraction is kept when stepping, 2.25 + 1 = 3.25, and whole results show no decimals.
    const struct {
        const char* label;
        const char* start;
        uint32_t request;
        const char* shown;
    } cases[] = {
        {"a line up", "1", plat::SB_LINEDOWN, "2"},
        {"a line down from 0 stays", "0", plat::SB_LINEUP, "0"},
        {"a page up stops at 10", "3", plat::SB_PAGEDOWN, "10"},
        {"a page down from 9.5", "9.5", plat::SB_PAGEUP, "0"},
        {"a line from a fraction", "2.25", plat::SB_LINEDOWN, "3.25"},
    };
    for (const auto& c : cases) {
        // The starting amount is typed into the edit box. The step is taken from that text, so no
        // row depends on where the previous one left the bar.
        plat::setDlgItemText(sheet, 101, c.start);
        plat::send(sheet, plat::Ev::HScroll, c.request, plat::makeWparam(c.request, 0),
                   intptr_t(plat::dlgItem(sheet, 102)));
        EXPECT_EQ(plat::dlgItemText(sheet, 101), c.shown) << c.label;
    }
}

// A well can hold a colour that the document's list does not have, for example after the list
// changes. Refreshing must then keep the look of the colour but drop the object and its name.
TEST_F(GraphicFindTest, PanelWellsFollowTheColourList) {
    aide->DoCommand(527, nullptr, false, 1);
    auto* manager = ObjectCast<FindMgr>(app->FindPanel(classid::kFindMgr));
    ASSERT_NE(manager, nullptr);
    auto* panel = ObjectCast<FindMgrAide>(manager->PeekAide());
    ASSERT_NE(panel, nullptr);
    plat::WindowId sheet = panel->CurrentSubSheet(true);
    ASSERT_NE(sheet, 0u);
    OPtr<Color6> named(testdoc::SharedCmyk(0, 0, 65535, 0));
    // The name is put on a copy, so the object that SharedCmyk returned stays without one.
    named = OPtr<Color6>(static_cast<Color6*>(named->Clone()));
    PutTagObject(named.get(), 801, OPtr<UString>(NewUString("Yellow")).get());
    plat::sendDlgItem(sheet, 100, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(named.get()));
    // The named colour is not in the list: it becomes an unnamed copy.
    panel->RefreshColorWells(doc->AccessBlock()->GetColorList());
    // The well answers with an object pointer as the message result. It must be another object
    // than the one put in, without a name, and with the same full yellow in component 2.
    auto* shown = reinterpret_cast<Object*>(plat::sendDlgItem(sheet, 100, plat::Ev::User, kMsgGetColor, 0, 0));
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, named.get());
    EXPECT_EQ(GetTagObject(shown, 801), nullptr);
    uint16_t cmyk[4] = {};
    ObjectCast<Color6>(shown)->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[2], 65535);
}

// The run button has to follow the document: enabled with one open, disabled after the last is
// closed, enabled again for a new one. The panel stays open throughout, so its state must be
// updated rather than set once at opening.
TEST_F(GraphicFindTest, PanelIsDisabledWithoutADocument) {
    aide->DoCommand(533, nullptr, false, 1);
    auto* manager = ObjectCast<FindMgr>(app->FindPanel(classid::kFindMgr));
    ASSERT_NE(manager, nullptr);
    auto* panel = ObjectCast<FindMgrAide>(manager->PeekAide());
    ASSERT_NE(panel, nullptr);
    plat::WindowId find = panel->GetFindTab()->GetHandle();
    // Checked first, so that the disabled state below is a real change and not how the button
    // started out.
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(find, kFindRunItem)));
    // Closing the only document leaves nothing to search.
    aide->DoCommand(258, nullptr, false, 1);
    EXPECT_EQ(GetCurrentDocMan(), nullptr);
    EXPECT_FALSE(plat::isEnabled(plat::dlgItem(find, kFindRunItem)));
    // Running the find directly must also give 0 with no document, since this call does not go
    // through the disabled button.
    EXPECT_EQ(panel->RunFind(), 0);
    // A new document enables it again.
    aide->NewDocument();
    EXPECT_TRUE(plat::isEnabled(plat::dlgItem(find, kFindRunItem)));
    // The fixture's pointer still named the closed document. It is set to the new one so that
    // whatever uses doc after this test body finds an open document.
    doc = GetCurrentDocMan();
}

}  // namespace graphicfind_test
