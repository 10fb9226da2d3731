// The document-building interface's text operations: columns and their
// kinds, appended text and the last insertion index, attributes over
// ranges, fitting with the vertical switch, text along a path, linked
// blocks ended over each other and tab tables.

#include "text/DBIFText.h"

#include <gtest/gtest.h>

#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "platform/qt/testing.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TabTable.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw::dbif_text_test {
namespace {

// Drives the DBIF text calls against a fresh document for each test and reads the results back
// from the objects they leave behind. Text goes into the column on top of the interface's stack,
// so a test first makes a column, then appends, sets attributes or fits, and looks at that same
// column through Top() and CharTagAt(). Calls that join two stack entries are checked by the
// stack's depth and by reference counts, refused ones by the error code they throw. The last
// insertion index is read through a function without a DBIF argument and carries over from one
// call to the next. Lengths are 16.16 fixed point, so half a point is 32768.
constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536); }

// Holds one document and one interface per test. The header is the owning pointer; block and dbif
// are raw, block being reached through the header and dbif being given back by hand in TearDown.
class DBIFTextTest : public ::testing::Test {
protected:
    // The runtime is reset and the text services installed before any document object exists, and
    // the interface can only be given the document once the header is made.
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        InstallDBIFTextServices();
        header = NewIWDocHeader();
        block = ObjectCast<Block>(header->GetBlock());
        // Layers are added only when the block has none, so a block that already has them does not
        // get a second set. The linking test relies on a default layer being there.
        if (block->GetLayerList()->Count() == 0)
            block->CreateStandardLayers();
        dbif = DBIFCreate(nullptr);
        dbif->SetDoc(header.get());
    }
    // Undoes SetUp backwards: the interface goes first because it was handed a raw pointer to the
    // header, then the document, then the services, and the runtime last, once the objects made
    // under it are released.
    void TearDown() override {
        DBIFDestroy(dbif);
        header.reset();
        SetDBIFTextServices(DBIFTextServices{});
        Runtime::Get().Reset();
    }
    TextColumn* Top() { return AsTextColumn(dbif->Peek(0, classid::kTextColumn)); }
    // Reads the tags of the one character at the position. Fixed values are compared as their raw
    // 32-bit integers, so this serves for scales and shifts as well as for plain integer tags.
    int32_t CharTagAt(int32_t position, TagId id) {
        OPtr<VDict> tags(Top()->GetText()->GetRangeTags(position, 1));
        return GetTagInt(tags.get(), id);
    }
    OPtr<IWDocHeader> header;
    Block* block = nullptr;
    DBIF* dbif = nullptr;
};

TEST_F(DBIFTextTest, AppendSetsTheLastInsertionIndexThatAttributesStartFrom) {
    DBIFNewTextColumn(*dbif, 0, 0, 0, 200, 1, Pt(18));
    // A column without text already has one position, which is why the checks on characters below
    // compare only the leading part of the string.
    EXPECT_EQ(Top()->GetText()->PositionCount(), 1);
    EXPECT_EQ(DBIFTextAppend(*dbif, 5, "Hello"), 0);
    EXPECT_EQ(DBIFLastInsertionIndex(), 0);
    // The append returns the position its text starts at: "Hello" fills 0 to 4, so " world" starts
    // at 5.
    EXPECT_EQ(DBIFTextAppend(*dbif, 6, " world"), 5);
    EXPECT_EQ(DBIFLastInsertionIndex(), 5);
    EXPECT_EQ(Top()->GetText()->Characters().substr(0, 11), u"Hello world");
    // Bit 15: from the last insertion index to the end.
    DBIFSetTextAttr(*dbif, 0x8000, 1024, Pt(0.5));
    EXPECT_NE(CharTagAt(4, tag::kHorizontalScale), Pt(0.5));
    EXPECT_EQ(CharTagAt(5, tag::kHorizontalScale), Pt(0.5));
    EXPECT_EQ(CharTagAt(10, tag::kHorizontalScale), Pt(0.5));
    // Without it, from start + 1; a position beyond the text or an unknown
    // code does nothing.
    DBIFSetTextAttr(*dbif, 1, 1024, Pt(2));
    // Start 1 means the first position changed is 2, so position 1 must stay as it was.
    EXPECT_NE(CharTagAt(1, tag::kHorizontalScale), Pt(2));
    EXPECT_EQ(CharTagAt(2, tag::kHorizontalScale), Pt(2));
    const std::u16string before = Top()->GetText()->Characters();
    DBIFSetTextAttr(*dbif, 500, 1024, Pt(3));
    DBIFSetTextAttr(*dbif, 0, 3, Pt(3));
    EXPECT_EQ(CharTagAt(2, tag::kHorizontalScale), Pt(2));
    EXPECT_EQ(Top()->GetText()->Characters(), before);
    // A new column resets the index.
    DBIFNewTextColumn(*dbif, 0, 0, 0, 200, 1, Pt(18));
    EXPECT_EQ(DBIFLastInsertionIndex(), 0);
}

TEST_F(DBIFTextTest, RangeAttributesReachTheEnd) {
    DBIFNewTextColumn(*dbif, 0, 0, 0, 300, 1, Pt(18));
    DBIFTextAppend(*dbif, 20, "abcdefghijklmnopqrst");
    OPtr<VDict> tags(NewTagSet());
    PutTagFixed(tags.get(), tag::kBaselineShift, Pt(3));
    // The paragraph tags come first and may be null; the character tags follow. The start is 5 and
    // the length 32000 far exceeds the twenty characters, so the range is cut at the end of the
    // text and 19 is the last position reached.
    DBIFSetTextAttrs(*dbif, nullptr, tags.get(), 5, 32000);
    EXPECT_NE(CharTagAt(4, tag::kBaselineShift), Pt(3));
    for (int32_t i : {5, 12, 19})
        EXPECT_EQ(CharTagAt(i, tag::kBaselineShift), Pt(3)) << i;
}

TEST_F(DBIFTextTest, VerticalKindsMarkFittedBlocksUntilTheNextColumn) {
    DBIFNewTextColumn(*dbif, 0, 0, 6, 200, 1, Pt(18));
    DBIFTextAppend(*dbif, 3, "abc");
    OPtr<VDict> para(Top()->GetText()->GetRangeTags(0, 1));
    // The kind given to the column is not the alignment value stored: kind 6 gives alignment 2 and
    // the vertical switch, kind 2 below gives alignment 1 without it.
    EXPECT_EQ(GetTagInt(para.get(), tag::kAlignment), 2);  // centred
    DBIFFitTextBlock(*dbif, false, false, 0);
    EXPECT_EQ(GetTagInt(Top(), tag::kVertical), 1);
    DBIFNewTextColumn(*dbif, 0, 0, 2, 200, 1, Pt(18));
    DBIFTextAppend(*dbif, 3, "abc");
    OPtr<VDict> right(Top()->GetText()->GetRangeTags(0, 1));
    EXPECT_EQ(GetTagInt(right.get(), tag::kAlignment), 1);  // right
    DBIFFitTextBlock(*dbif, true, false, 0);
    // The switch set by the earlier kind 6 column must not carry over to this one.
    EXPECT_EQ(GetTagInt(Top(), tag::kVertical), 0);
    EXPECT_GT(GetTagFixed(Top(), tag::kColumnHeight), 0);
    EXPECT_LT(GetTagFixed(Top(), tag::kColumnHeight), Pt(32000));
}

TEST_F(DBIFTextTest, TextOnPathReplacesColumnAndPathByOneElement) {
    DBIFNewTextColumn(*dbif, 0, 0, 0, 200, 1, Pt(18));
    DBIFTextAppend(*dbif, 4, "path");
    dbif->NewLine(Pt(0), Pt(0), Pt(100), Pt(0));
    Object* path = dbif->Peek(0, classid::kPath);
    // Keeps the path alive after the call has taken it off the stack, so that its reference count
    // can still be read.
    OPtr<Object> watch(path);
    const int16_t depth = dbif->GetDepth();
    DBIFNewTextOnPath(*dbif, kIdentityMatrix, 0, 0, true);
    // Two entries, column and path, go and one element comes, hence one less.
    EXPECT_EQ(dbif->GetDepth(), depth - 1);
    Object* made = dbif->Peek(0, classid::kElement);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(classid::kTFOnPath));
    EXPECT_TRUE(GetTagBool(made, tag::kTextOnPathSwitch));
    // The element holds a clone: the stack's path is now held only here.
    EXPECT_EQ(watch->GetRefCount(), 1);
    // A path without a column below it is refused.
    dbif->NewRGBColor(0, 0, 0);
    dbif->NewLine(Pt(0), Pt(0), Pt(10), Pt(0));
    try {
        DBIFNewTextOnPath(*dbif, kIdentityMatrix, 0, 0, false);
        // FAIL() leaves the test when nothing was thrown; without it a call that wrongly succeeds
        // would pass unnoticed.
        FAIL();
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -29103);
    }
}

TEST_F(DBIFTextTest, EndingABlockOverABlockLinksThem) {
    Layer* layer = block->GetDefaultLayer();
    DBIFNewTextColumn(*dbif, 0, 0, 0, 200, 1, Pt(18));
    TextColumn* first = Top();
    DBIFTextAppend(*dbif, 5, "first");
    DBIFNewTextColumn(*dbif, 0, 0, 0, 200, 1, Pt(18));
    TextColumn* second = Top();
    DBIFTextAppend(*dbif, 6, "second");
    // Ending the upper column takes the one below it off the stack and into the layer, while the
    // upper one stays on top, still open for text. The second EndElem then places that one too.
    dbif->EndElem(true, false);
    EXPECT_EQ(dbif->GetDepth(), 1);
    EXPECT_EQ(Top(), second);
    EXPECT_GE(layer->IndexOfChild(first), 0);
    EXPECT_EQ(GetTagObject(first, tag::kNextBlock), second);
    EXPECT_EQ(GetTagObject(second, tag::kPrevBlock), first);
    // The pointers are compared: linked blocks share one text object rather than holding equal
    // copies.
    EXPECT_EQ(first->GetText(), second->GetText());
    dbif->EndElem(true, false);
    EXPECT_GE(layer->IndexOfChild(second), 0);
}

TEST_F(DBIFTextTest, TabsTakeThePreviousKindAndWholePoints) {
    OPtr<VDict> tags(NewTagSet());
    // Positions are in thousandths of an inch, 72 points to 1000: 100 is 7.2 points and is stored
    // as 7, 1000 is 72 and 2000 is 144. Kind 7 is unknown, so the second tab repeats the first
    // one's kind 1.
    const DBIFTabEntry entries[] = {{100, 1}, {1000, 7}, {2000, 2}};
    dbif->SetTabs(tags.get(), entries, 3);
    auto* table = ObjectCast<TabTable>(GetTagObject(tags.get(), tag::kTabTable));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->ExplicitCount(), 3);
    const std::pair<int32_t, Fixed> expected[] = {{1, Pt(7)}, {1, Pt(72)}, {2, Pt(144)}};
    for (int32_t i = 0; i < 3; ++i) {
        Fixed position = 0;
        EXPECT_EQ(table->GetTab(i, &position), expected[i].first) << i;
        EXPECT_EQ(position, expected[i].second) << i;
    }
    // A first entry of no known kind is a left tab.
    const DBIFTabEntry odd[] = {{500, 9}};
    dbif->SetTabs(tags.get(), odd, 1);
    // The table is fetched again from the dictionary, as the pointer from before belongs to the
    // earlier SetTabs call.
    table = ObjectCast<TabTable>(GetTagObject(tags.get(), tag::kTabTable));
    Fixed position = 0;
    EXPECT_EQ(table->GetTab(0, &position), 0);
    EXPECT_EQ(position, Pt(36));
}


TEST_F(DBIFTextTest, TextInPathReplacesColumnAndPathByOneElement) {
    DBIFNewTextColumn(*dbif, 0, 0, 0, 200, 1, Pt(18));
    DBIFTextAppend(*dbif, 6, "inside");
    dbif->NewRectangle(FixedRect{Pt(0), Pt(0), Pt(120), Pt(80)}, 0, 0);
    // Holds the rectangle's path past the call, for the count read below.
    OPtr<Object> watch(dbif->Peek(0, classid::kElement));
    const int16_t depth = dbif->GetDepth();
    DBIFNewTextInPath(*dbif, kIdentityMatrix, Pt(12), 0, true);
    EXPECT_EQ(dbif->GetDepth(), depth - 1);
    Object* made = dbif->Peek(0, classid::kElement);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(classid::kTextInPath));
    EXPECT_TRUE(GetTagBool(made, tag::kTextOnPathSwitch));
    // A clone of the path went into the element; the one of the stack is
    // held only here.
    EXPECT_EQ(watch->GetRefCount(), 1);
    // Two columns, a text on top of a column: both refused as the wrong
    // kind, the stack as it was.
    DBIFNewTextColumn(*dbif, 0, 0, 0, 100, 1, Pt(18));
    DBIFNewTextColumn(*dbif, 0, 0, 0, 100, 1, Pt(18));
    const int16_t before = dbif->GetDepth();
    try {
        DBIFNewTextInPath(*dbif, kIdentityMatrix, 0, 1, false);
        FAIL();
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -29103);
    }
    // A refusal must leave both columns on the stack, so the caller can go on from the same depth.
    EXPECT_EQ(dbif->GetDepth(), before);
}

TEST_F(DBIFTextTest, FitTextWidthByTheRightIndentOrTheWidestLine) {
    // Without auto: the width shrinks by the smallest right indent, and
    // stays with none.
    DBIFNewTextColumn(*dbif, 0, 0, 0, 300, 1, Pt(18));
    DBIFTextAppend(*dbif, 5, "Hello");
    DBIFFitTextWidth(*dbif, false);
    EXPECT_EQ(GetTagFixed(Top(), tag::kRowWidth), Pt(300));
    OPtr<VDict> indent(NewTagSet());
    PutTagFixed(indent.get(), tag::kRightIndent, Pt(12));
    DBIFSetTextAttrs(*dbif, indent.get(), nullptr, 0, 32000);
    DBIFFitTextWidth(*dbif, false);
    // 300 points less the 12 point indent leaves 288.
    EXPECT_EQ(GetTagFixed(Top(), tag::kRowWidth), Pt(288));

    // With auto: the widest line's width, the height kept, a
    // recomposition asked for.
    DBIFNewTextColumn(*dbif, 0, 0, 0, 400, 1, Pt(18));
    DBIFTextAppend(*dbif, 3, "abc");
    // Taken before fitting, since only the width may change.
    const Fixed height = GetTagFixed(Top(), tag::kColumnHeight);
    DBIFFitTextWidth(*dbif, true);
    EXPECT_GT(GetTagFixed(Top(), tag::kRowWidth), 0);
    EXPECT_LT(GetTagFixed(Top(), tag::kRowWidth), Pt(400));
    EXPECT_EQ(GetTagFixed(Top(), tag::kColumnHeight), height);
    EXPECT_TRUE(GetTagBool(Top(), tag::kRecompose));
    // A line on top is no text block: the class check's error.
    dbif->NewLine(Pt(0), Pt(0), Pt(1), Pt(1));
    const int16_t depth = dbif->GetDepth();
    try {
        DBIFFitTextWidth(*dbif, true);
        FAIL();
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -29103);
    }
    EXPECT_EQ(dbif->GetDepth(), depth);
}

TEST_F(DBIFTextTest, RangeFontCoversItsRangeOrTheRestOfTheText) {
    DBIFNewTextColumn(*dbif, 0, 0, 0, 300, 1, Pt(18));
    DBIFTextAppend(*dbif, 10, "0123456789");
    // Returns the font object itself, so the checks below compare identity: positions set by one
    // call share one font object.
    auto fontAt = [&](int32_t position) {
        OPtr<VDict> tags(Top()->GetText()->GetRangeTags(position, 1));
        return GetTagObject(tags.get(), tag::kFont);
    };
    Object* before = fontAt(0);
    // Start 2 and length 3 cover positions 2 to 4; the neighbours 1 and 5 must keep the original
    // font.
    DBIFTextSetRangeFont(*dbif, "Courier", Pt(9), 1, 2, 3, true);
    Object* set = fontAt(2);
    ASSERT_NE(set, nullptr);
    EXPECT_NE(set, before);
    EXPECT_EQ(fontAt(4), set);
    EXPECT_EQ(fontAt(1), before);
    EXPECT_EQ(fontAt(5), before);
    // Length 32000: to the end of the text.
    DBIFTextSetRangeFont(*dbif, "Times", Pt(14), 2, 6, 32000, false);
    Object* rest = fontAt(6);
    ASSERT_NE(rest, nullptr);
    EXPECT_NE(rest, before);
    EXPECT_EQ(fontAt(9), rest);
    // Position 5 lies between the two ranges and still has the font it began with.
    EXPECT_EQ(fontAt(5), before);
}

TEST_F(DBIFTextTest, RangeTagsEffectsAndRunaround) {
    DBIFNewTextColumn(*dbif, 0, 0, 0, 300, 1, Pt(18));
    // Kept in a variable because the line drawn later lies over the column, and Top() looks only
    // at the top entry.
    TextColumn* column = Top();
    DBIFTextAppend(*dbif, 10, "0123456789");
    DBIFTextSetRangeTag(*dbif, 2, 3, tag::kBaselineShift, TagValue::Fixed(Pt(4)));
    EXPECT_NE(CharTagAt(1, tag::kBaselineShift), Pt(4));
    EXPECT_EQ(CharTagAt(2, tag::kBaselineShift), Pt(4));
    EXPECT_EQ(CharTagAt(4, tag::kBaselineShift), Pt(4));
    EXPECT_NE(CharTagAt(5, tag::kBaselineShift), Pt(4));
    DBIFTextSetRangeEffect(*dbif, 0, 2, 1, DBIFEffectRecord{});
    EXPECT_NE(GetTagObject(OPtr<VDict>(column->GetText()->GetRangeTags(0, 1)).get(), tag::kTextEffect), nullptr);
    // Styled text keeps the last insertion index.
    OPtr<VDict> tags(NewTagSet());
    PutTagFixed(tags.get(), tag::kHorizontalScale, Pt(0.75));
    const std::u16string more = u"abc";
    DBIFTextAppendStyled(*dbif, more.data(), 3, tags.get(), 99, DBIFEffectRecord{});
    // The styled text went in at position 10, yet the index is still the 0 left by the plain
    // append. Attributes set from the last insertion index would therefore start at the digits.
    EXPECT_EQ(DBIFLastInsertionIndex(), 0);
    EXPECT_EQ(CharTagAt(10, tag::kHorizontalScale), Pt(0.75));
    EXPECT_EQ(column->GetText()->Characters().substr(0, 13), u"0123456789abc");

    dbif->NewLine(Pt(0), Pt(0), Pt(50), Pt(50));
    Object* line = dbif->Peek(0, classid::kElement);
    // Works on the top element, here the line, and on the column passed in: the line gets a record
    // of the four distances, and the column lists the line among its wrap objects.
    DBIFSetRunaround(*dbif, column, Pt(1), Pt(2), Pt(3), Pt(4));
    Object* record = GetTagObject(line, 1633);
    ASSERT_NE(record, nullptr);
    // The tag ids do not rise in argument order: the first distance is under 6972 and the second
    // under 6964.
    EXPECT_EQ(GetTagFixed(record, 6972), Pt(1));
    EXPECT_EQ(GetTagFixed(record, 6964), Pt(2));
    EXPECT_EQ(GetTagFixed(record, 6980), Pt(3));
    EXPECT_EQ(GetTagFixed(record, 6988), Pt(4));
    MList* wraps = column->WrapObjects();
    ASSERT_NE(wraps, nullptr);
    EXPECT_GE(wraps->IndexOf(line), 0);
}

}  // namespace
}  // namespace iw::dbif_text_test
