// The text column block: its grid and how it stays consistent when a tag
// changes, creation sized to the text, snap points, the first-line leading
// mode, copies of linked blocks and the chain repair of the deferred update,
// the column composition (flow order, copyfit bounds, balancing, vertical
// spreading, auto-expand, re-entrance) and lines flowing around run-around
// shapes. Text is set in the fixed-metric face: 12-point characters
// advance 6 points, lines are 14.4 points high.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "tests/Core/Db/ElemTestUtil.h"
#include "Core/Db/Xform.h"
#include "Core/Object/CharSet.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/VMpObj.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontTestSupport.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/lines/Paragraph.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::text_column_test {
namespace {

using testlit::F;

constexpr const char* kFixedFace = "Inkwright Fixed Metric";

class TextColumnTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        AddFixedMetricFamily(kFixedFace);
    }
    void TearDown() override { Runtime::Get().Reset(); }

    static OPtr<VDict> Tags() {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixedFace), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        for (TagId id : {tag::kWordSpaceMin, tag::kWordSpaceOpt, tag::kWordSpaceMax, tag::kLetterSpaceMin,
                         tag::kLetterSpaceOpt, tag::kLetterSpaceMax})
            PutTagFixed(tags.get(), id, kFixedOne);
        return tags;
    }
    OPtr<TString> Text(const std::u16string& chars) {
        tags_ = Tags();
        return OPtr<TString>(NewTStringFromWide(tags_.get(), chars.data(), static_cast<int32_t>(chars.size())));
    }
    // A block of one cell at (0, top 100).
    static OPtr<TextColumn> Block(TString* text, Fixed width, Fixed height) {
        OPtr<TextFormatter> f(NewTextColumn(nullptr, text, FixedRect{0, F(100) - height, width, F(100)}));
        return OPtr<TextColumn>(AsTextColumn(f.get()));
    }
    static std::vector<LineDesc> Lines(TextBlock* block) {
        std::vector<LineDesc> out;
        if (const LineTable* table = block->Lines())
            for (int32_t i = 0; i < table->CountLines(); ++i) {
                LineDesc d;
                table->GetLine(i, &d);
                out.push_back(d);
            }
        return out;
    }
    static Fixed Total(TextColumn* b, TagId id) {
        TagValue v;
        b->GetTag(id, &v);
        return v.AsFixed();
    }
    OPtr<VDict> tags_;
};

TEST_F(TextColumnTest, TheGridKeepsItsTotalWhenCountsGuttersAndInsetsChange) {
    OPtr<TString> text = Text(u"a");
    OPtr<TextColumn> b = Block(text.get(), F(100), F(50));
    // Counts of 0 or less count as one.
    for (int32_t count : {0, -3}) {
        b->TextBlock::PutTag(tag::kColumns, std::make_unique<TagValue>(TagValue::Int(count)).get());
        EXPECT_EQ(Total(b.get(), tag::kTotalWidth), F(100));
        FixedRect r{};
        b->GetTextBounds(&r, false);
        EXPECT_EQ(r.x1 - r.x0, F(100));
    }
    b->TextBlock::PutTag(tag::kColumns, std::make_unique<TagValue>(TagValue::Int(2)).get());
    PutTagFixed(b.get(), tag::kColumnGutter, F(18));  // 2 x 100 + 18: cells of 100 - 9 = 91
    EXPECT_EQ(GetTagFixed(b.get(), tag::kRowWidth), F(91));
    PutTagFixed(b.get(), tag::kRowWidth, F(100));
    // 2 -> 3 columns: (200 + 18 - 36) / 3 = 60.67 points each.
    PutTagInt(b.get(), tag::kColumns, 3);
    EXPECT_NEAR(FixedToDouble(GetTagFixed(b.get(), tag::kRowWidth)), 182.0 / 3, 1e-4);
    const Fixed total = Total(b.get(), tag::kTotalWidth);
    EXPECT_NEAR(FixedToDouble(total), 218.0, 1e-3);
    // A gutter or an inset change keeps the total.
    PutTagFixed(b.get(), tag::kColumnGutter, F(6));
    EXPECT_NEAR(FixedToDouble(Total(b.get(), tag::kTotalWidth)), 218.0, 1e-3);
    PutTagFixed(b.get(), tag::kInsetLeft, F(9));
    EXPECT_NEAR(FixedToDouble(Total(b.get(), tag::kTotalWidth)), 218.0, 1e-3);
    PutTagFixed(b.get(), tag::kRowGutter, F(4));  // one row: the height stays
    EXPECT_EQ(Total(b.get(), tag::kTotalHeight), F(50));
    PutTagFixed(b.get(), tag::kInsetTop, F(10));
    EXPECT_EQ(Total(b.get(), tag::kTotalHeight), F(50));
    // Rows 1 -> 2 with a row gutter of 4: (50 - 10 + 0 - 4) / 2 = 18.
    PutTagInt(b.get(), tag::kRows, 2);
    EXPECT_EQ(GetTagFixed(b.get(), tag::kColumnHeight), F(18));
    // A total within 10 units of the last answered one changes nothing; a
    // total too small for the cells gives 1-point cells.
    const Fixed cell = GetTagFixed(b.get(), tag::kRowWidth);
    PutTagFixed(b.get(), tag::kTotalWidth, Total(b.get(), tag::kTotalWidth) + 9);
    EXPECT_EQ(GetTagFixed(b.get(), tag::kRowWidth), cell);
    PutTagFixed(b.get(), tag::kTotalWidth, F(3));
    EXPECT_EQ(GetTagFixed(b.get(), tag::kRowWidth), F(1));
    EXPECT_FALSE(HasTag(b.get(), tag::kTotalWidth));  // the total itself is not stored
    // The plug-in key names reach their tags.
    EXPECT_EQ(ColumnTagForKey("ColumnGutter"), tag::kColumnGutter);
    EXPECT_EQ(ColumnTagForKey("FirstLineLeadingMode"), tag::kFirstLeadingMode);
    EXPECT_EQ(ColumnTagForKey("Nothing"), 0);
    EXPECT_EQ(ColumnTagForKey(nullptr), 0);
}

TEST_F(TextColumnTest, CreationSizesAOneColumnBlockToItsText) {
    OPtr<TString> text = Text(u"aa bb");
    OPtr<TextColumn> fitted(NewTextColumn(nullptr, text.get(), 0, 0, F(10), 1, F(20), F(300)));
    EXPECT_EQ(fitted->GetClassId(), classid::kTextColumn);
    EXPECT_GT(GetTagFixed(fitted.get(), tag::kRowWidth), F(20));
    EXPECT_LT(GetTagFixed(fitted.get(), tag::kRowWidth), F(40));
    EXPECT_LT(GetTagFixed(fitted.get(), tag::kColumnHeight), F(30));
    EXPECT_EQ(GetTagInt(fitted.get(), tag::kFirstLeadingMode), 3);
    EXPECT_EQ(GetTagFixed(fitted.get(), tag::kLeadingMinimum), kFixedHalf);
    EXPECT_NE(fitted->WrapObjects(), nullptr);
    // Two columns keep width 0.
    OPtr<TextColumn> two(NewTextColumn(nullptr, text.get(), F(100), 0, F(10), 2, 0, F(300)));
    EXPECT_EQ(GetTagFixed(two.get(), tag::kRowWidth), 0);
}

int32_t CountPoint(Fixed x, Fixed y, void* user) {
    auto* seen = static_cast<std::vector<FixedPoint>*>(user);
    seen->push_back(FixedPoint{x, y});
    return seen->size() >= 3 ? 1 : 0;
}

TEST_F(TextColumnTest, SnapPointsAreTheCornersAndTheCentre) {
    OPtr<TString> text = Text(u"a");
    OPtr<TextColumn> b = Block(text.get(), F(100), F(50));
    std::vector<FixedPoint> seen;
    EXPECT_FALSE(b->ForEachSnapPoint(nullptr, true, &CountPoint, &seen));
    EXPECT_TRUE(seen.empty());
    // The walk stops at the first true answer (the third point).
    EXPECT_TRUE(b->ForEachSnapPoint(nullptr, false, &CountPoint, &seen));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (FixedPoint{0, F(100)}));
    EXPECT_EQ(seen[2], (FixedPoint{F(100), F(50)}));
}

TEST_F(TextColumnTest, ANewFirstLineLeadingModeKeepsTheFirstBaseline) {
    OPtr<TString> text = Text(u"aaaa bbbb");
    OPtr<TextColumn> b = Block(text.get(), F(200), F(100));
    b->Recompose(-1, 0);
    const Fixed before = Lines(b.get()).at(0).y;
    // Mode 2 counts the face's ascent in the composer, which the line
    // record does not hold: the modes checked are the other three.
    for (int32_t mode : {0, 1, 3, 1, 0}) {
        SCOPED_TRACE(mode);
        PutTagInt(b.get(), tag::kFirstLeadingMode, mode);
        b->Recompose(-1, 0);
        EXPECT_NEAR(FixedToDouble(Lines(b.get()).at(0).y), FixedToDouble(before), 0.01);
    }
}

TEST_F(TextColumnTest, ColumnsFillInFlowOrder) {
    // Three lines per cell; six lines of text.
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd eeee ffff");
    struct Case {
        const char* name;
        bool columnMajor;
        bool reversed;
        bool rightToLeftEdition;
        std::vector<std::pair<double, double>> cellOfLine;  // x, top of the line's cell
    } cases[] = {
        {"row by row", false, false, false, {{0, 100}, {0, 100}, {0, 100}, {60, 100}, {60, 100}, {60, 100}}},
        {"column by column", true, false, false, {{0, 100}, {0, 100}, {0, 100}, {0, 50}, {0, 50}, {0, 50}}},
        {"columns right to left", false, true, true, {{60, 100}, {60, 100}, {60, 100}, {0, 100}, {0, 100}, {0, 100}}},
        // The reversed order belongs to the right-to-left and East-Asian
        // editions: the Western edition keeps left to right.
        {"the reversed flag in the Western edition", false, true, false,
         {{0, 100}, {0, 100}, {0, 100}, {60, 100}, {60, 100}, {60, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetRightToLeftEdition(c.rightToLeftEdition);
        OPtr<TextColumn> b = Block(text.get(), F(100), F(100));
        PutTagInt(b.get(), tag::kColumns, 2);
        PutTagInt(b.get(), tag::kRows, 2);
        PutTagFixed(b.get(), tag::kRowWidth, F(30));
        PutTagFixed(b.get(), tag::kColumnGutter, F(30));
        PutTagFixed(b.get(), tag::kRowWidth, F(30));
        PutTagFixed(b.get(), tag::kColumnHeight, F(45));
        PutTagFixed(b.get(), tag::kRowGutter, F(5));
        PutTagFixed(b.get(), tag::kColumnHeight, F(45));
        PutTagBool(b.get(), tag::kColumnMajor, c.columnMajor);
        PutTagBool(b.get(), tag::kReversedFlow, c.reversed);
        b->Recompose(-1, 0);
        const std::vector<LineDesc> lines = Lines(b.get());
        ASSERT_EQ(lines.size(), 6u);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].x, DoubleToFixed(c.cellOfLine[i].first)) << i;
            EXPECT_LT(lines[i].y, DoubleToFixed(c.cellOfLine[i].second)) << i;
            EXPECT_GT(lines[i].y, DoubleToFixed(c.cellOfLine[i].second - 45)) << i;
        }
        EXPECT_TRUE(lines[2].flags & lineflag::kColumnLast);
        EXPECT_EQ(GetTagInt(b.get(), tag::kEndChar), text->PositionCount());
        SetRightToLeftEdition(false);
    }
}

TEST_F(TextColumnTest, CopyfitSearchStaysWithinItsBounds) {
    // Two characters fit a 4000-point block at any scale: the search climbs
    // to the cap of 100.0.
    OPtr<TString> text = Text(u"aa");
    OPtr<TextColumn> b = Block(text.get(), F(4000), F(4000));
    PutTagFixed(b.get(), tag::kCopyfitMin, -kFixedOne);
    PutTagFixed(b.get(), tag::kCopyfitMax, F(150));
    PutTagBool(b.get(), tag::kCopyfitPending, true);
    b->Recompose(-1, 0);
    const Fixed found = GetTagFixed(b.get(), tag::kCopyfitFound);
    EXPECT_LE(found, F(100));
    EXPECT_GE(found, F(100) - 32);
    EXPECT_FALSE(GetTagBool(b.get(), tag::kCopyfitPending));
    // A text that fits at no scale ends at the lower bound, 0 and not -1.
    OPtr<TString> lots = Text(std::u16string(400, u'w'));
    OPtr<TextColumn> tight = Block(lots.get(), F(5), F(5));
    PutTagFixed(tight.get(), tag::kCopyfitMin, -kFixedOne);
    PutTagFixed(tight.get(), tag::kCopyfitMax, F(150));
    PutTagBool(tight.get(), tag::kCopyfitPending, true);
    tight->Recompose(-1, 0);
    EXPECT_GE(GetTagFixed(tight.get(), tag::kCopyfitFound), 0);
    EXPECT_LE(GetTagFixed(tight.get(), tag::kCopyfitFound), F(100));
}

TEST_F(TextColumnTest, BalanceSharesTheLinesBetweenTheCells) {
    // Ten lines of 12 points in two cells that hold twenty each.
    std::u16string words;
    for (int i = 0; i < 10; ++i)
        words += u"aaaa ";
    OPtr<TString> text = Text(words);
    OPtr<TextColumn> b = Block(text.get(), F(100), F(400));
    PutTagInt(b.get(), tag::kColumns, 2);
    PutTagFixed(b.get(), tag::kRowWidth, F(30));
    b->Recompose(-1, 0);
    auto firstCellLines = [&] {
        int32_t n = 0;
        for (const LineDesc& d : Lines(b.get())) {
            ++n;
            if (d.flags & lineflag::kColumnLast)
                break;
        }
        return n;
    };
    EXPECT_EQ(firstCellLines(), 10);
    PutTagBool(b.get(), tag::kBalance, true);
    b->Recompose(-1, 0);
    EXPECT_GE(firstCellLines(), 5);
    EXPECT_LE(firstCellLines(), 6);
    EXPECT_EQ(GetTagInt(b.get(), tag::kEndChar), text->PositionCount());
    EXPECT_EQ(GetTagFixed(b.get(), tag::kBalanceLimitOld), GetTagFixed(b.get(), tag::kColumnHeight));
    // Balanced already: a second run leaves the lines as they are.
    const std::vector<LineDesc> balanced = Lines(b.get());
    b->Recompose(-1, 0);
    const std::vector<LineDesc> again = Lines(b.get());
    ASSERT_EQ(again.size(), balanced.size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].y, balanced[i].y);
}

TEST_F(TextColumnTest, ModifyLeadingSpreadsOnlyFullEnoughCells) {
    OPtr<TString> text = Text(u"aaaa\rbbbb\rcccc\rdddd");
    struct Case {
        const char* name;
        Fixed height;
        int32_t autoExpand;
        bool spreads;
    } cases[] = {
        {"four lines in 70 pt: spread to the foot", F(70), 0, true},
        {"four lines in 200 pt: under half full", F(200), 0, false},
        {"following the text's height: not spread", F(70), kExpandHeight, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPtr<TextColumn> plain = Block(text.get(), F(100), c.height);
        PutTagInt(plain.get(), tag::kAutoExpand, c.autoExpand);
        plain->Recompose(-1, 0);
        OPtr<TextColumn> b = Block(text.get(), F(100), c.height);
        PutTagInt(b.get(), tag::kAutoExpand, c.autoExpand);
        PutTagBool(b.get(), tag::kModifyLeading, true);
        b->Recompose(-1, 0);
        const std::vector<LineDesc> a = Lines(plain.get()), s = Lines(b.get());
        ASSERT_EQ(a.size(), s.size());
        ASSERT_EQ(a.size(), 4u);
        EXPECT_EQ(s[0].y, a[0].y);
        if (c.spreads) {
            EXPECT_LT(s[3].y, a[3].y);
            // The last line's bottom reaches the cell's foot.
            EXPECT_NEAR(FixedToDouble(s[3].y - s[3].descent), 100.0 - FixedToDouble(c.height), 0.05);
        } else {
            EXPECT_EQ(s[3].y, a[3].y);
        }
    }
}

TEST_F(TextColumnTest, AutoExpandFollowsTheTextOfOneCellOnly) {
    OPtr<TString> text = Text(u"aaaa bb");
    OPtr<TextColumn> b = Block(text.get(), F(300), F(300));
    PutTagInt(b.get(), tag::kAutoExpand, kExpandWidth | kExpandHeight);
    b->Recompose(-1, 0);
    // 4 x 6 + 3 + 2 x 6 = 39 points of text, 0.02 to spare at least, 0.02 more.
    EXPECT_NEAR(FixedToDouble(GetTagFixed(b.get(), tag::kRowWidth)), 39.04, 0.01);
    EXPECT_LT(GetTagFixed(b.get(), tag::kColumnHeight), F(20));
    EXPECT_EQ(GetTagInt(b.get(), tag::kAutoExpand), kExpandWidth | kExpandHeight);
    // An empty text gets its old width back.
    OPtr<TString> none = Text(u"");
    OPtr<TextColumn> e = Block(none.get(), F(77), F(50));
    PutTagInt(e.get(), tag::kAutoExpand, kExpandWidth);
    e->Recompose(-1, 0);
    EXPECT_EQ(GetTagFixed(e.get(), tag::kRowWidth), F(77));
    // Three columns clear the flags and the justification overrides.
    OPtr<TextColumn> three = Block(text.get(), F(300), F(300));
    PutTagInt(three.get(), tag::kColumns, 3);
    OPtr<VMpObj> defaults(NewObject<VMpObj>());
    PutTagInt(defaults.get(), tag::kAlignment, 3);
    PutTagFixed(defaults.get(), tag::kWordSpaceMax, F(2));
    PutTagObject(three.get(), tag::kBlockAttrs, defaults.get());
    PutTagInt(three.get(), tag::kAutoExpand, kExpandWidth);
    three->Recompose(-1, 0);
    EXPECT_EQ(GetTagInt(three.get(), tag::kAutoExpand), 0);
    EXPECT_FALSE(HasTag(defaults.get(), tag::kAlignment));
    EXPECT_FALSE(HasTag(defaults.get(), tag::kWordSpaceMax));
}

// A block that asks for another recomposition while it composes its lines.
class NestingColumn : public TextColumn {
    IW_CLONEABLE(NestingColumn)
public:
    NestingColumn() = default;
    TextColumn* other = nullptr;
    int32_t nestedLines = -1;
    int32_t ComposeLine(ComposeContext& context, int32_t first, int32_t index, Fixed x, Fixed y, Fixed width,
                        Fixed bottom, bool notInPath, bool firstInColumn, Fixed firstIndent, char16_t* stop,
                        bool hyphenate, const ComposeParagraph& paragraph) override {
        if (other && nestedLines < 0) {
            other->Recompose(-1, 0);
            nestedLines = other->Lines() ? other->Lines()->CountLines() : 0;
        }
        return TextColumn::ComposeLine(context, first, index, x, y, width, bottom, notInPath, firstInColumn,
                                       firstIndent, stop, hyphenate, paragraph);
    }

protected:
    NestingColumn(const NestingColumn& o) = default;
};

TEST_F(TextColumnTest, ARecompositionDuringARecompositionReturnsAtOnce) {
    OPtr<TString> text = Text(u"aaaa bbbb");
    OPtr<TextColumn> other = Block(text.get(), F(200), F(100));
    OPtr<NestingColumn> b(new NestingColumn());
    PutTagObject(b.get(), tag::kText, text.get());
    PutTagFixed(b.get(), tag::kOriginY, F(100));
    PutTagFixed(b.get(), tag::kRowWidth, F(200));
    PutTagFixed(b.get(), tag::kColumnHeight, F(100));
    b->other = other.get();
    b->Recompose(-1, 0);
    EXPECT_EQ(b->nestedLines, 0);
    EXPECT_EQ(Lines(b.get()).size(), 1u);
    // Afterwards the other block composes as usual.
    other->Recompose(-1, 0);
    EXPECT_EQ(Lines(other.get()).size(), 1u);
}

TEST_F(TextColumnTest, ALinkedMiddleBlockCopiesOnlyItsOwnText) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd eeee ffff");
    OPtr<TextColumn> a = Block(text.get(), F(30), F(15));
    OPtr<TextColumn> m = Block(text.get(), F(30), F(15));
    OPtr<TextColumn> c = Block(text.get(), F(30), F(200));
    PutTagObject(a.get(), tag::kNextBlock, m.get());
    PutTagObject(m.get(), tag::kPrevBlock, a.get());
    PutTagObject(m.get(), tag::kNextBlock, c.get());
    PutTagObject(c.get(), tag::kPrevBlock, m.get());
    PutTagInt(m.get(), tag::kFirstChar, 5);
    PutTagInt(m.get(), tag::kEndChar, 10);  // "bbbb " with its space
    OPtr<Object> copy(m->Duplicate(nullptr, nullptr, nullptr, nullptr));
    auto* dup = AsTextColumn(copy.get());
    ASSERT_NE(dup, nullptr);
    EXPECT_TRUE(dup->GetText()->Characters() == u"bbbb\r") << std::string(dup->GetText()->Characters().begin(),
                                                                          dup->GetText()->Characters().end());
    EXPECT_EQ(GetTagObject(dup, tag::kNextBlock), nullptr);
    EXPECT_EQ(GetTagObject(dup, tag::kPrevBlock), nullptr);
    EXPECT_EQ(GetTagInt(dup, tag::kFirstChar), 0);
    // The source keeps its links.
    EXPECT_EQ(GetTagObject(m.get(), tag::kNextBlock), c.get());
    EXPECT_EQ(GetTagObject(m.get(), tag::kPrevBlock), a.get());
    PutTagObject(a.get(), tag::kNextBlock, nullptr);
    PutTagObject(m.get(), tag::kNextBlock, nullptr);
}

// A copy is the block marked to compose again, never its source: an
// unlinked block and the first block of a chain hand over their lines and
// mark the copy; a block starting inside the story composes its copy at
// once. In every case the source's flag and lines stay as they were.
TEST_F(TextColumnTest, ACopyNotTheSourceIsMarkedForComposition) {
    struct Case {
        const char* name;
        bool linkedAfter;    // the block has a next block
        bool linkedBefore;   // the block has a previous block
        int32_t first, end;  // the block's own range of the story
        bool copyMarked;     // the copy waits for a composition
    } cases[] = {
        {"unlinked", false, false, 0, 0, true},
        {"first of a chain", true, false, 0, 10, true},
        {"last of a chain", false, true, 10, 29, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPtr<TString> text = Text(u"aaaa bbbb cccc dddd eeee ffff");
        OPtr<TextColumn> b = Block(text.get(), F(30), F(200));
        OPtr<TextColumn> other = Block(text.get(), F(30), F(200));
        b->Recompose(-1, 0);
        if (c.linkedAfter) {
            PutTagObject(b.get(), tag::kNextBlock, other.get());
            PutTagObject(other.get(), tag::kPrevBlock, b.get());
        }
        if (c.linkedBefore) {
            PutTagObject(b.get(), tag::kPrevBlock, other.get());
            PutTagObject(other.get(), tag::kNextBlock, b.get());
        }
        if (c.linkedAfter || c.linkedBefore) {
            PutTagInt(b.get(), tag::kFirstChar, c.first);
            PutTagInt(b.get(), tag::kEndChar, c.end);
        }
        PutTagBool(b.get(), tag::kRecompose, false);
        const size_t sourceLines = Lines(b.get()).size();
        ASSERT_GT(sourceLines, 0u);
        OPtr<Object> copy(b->Duplicate(nullptr, nullptr, nullptr, nullptr));
        auto* dup = AsTextColumn(copy.get());
        ASSERT_NE(dup, nullptr);
        EXPECT_EQ(GetTagBool(dup, tag::kRecompose), c.copyMarked);
        EXPECT_FALSE(GetTagBool(b.get(), tag::kRecompose)) << "the source is left alone";
        EXPECT_EQ(Lines(b.get()).size(), sourceLines);
        // Composed, the copy shows its own characters.
        dup->Recompose(-1, 0);
        const std::vector<LineDesc> lines = Lines(dup);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().first, 0);
        EXPECT_LE(lines.back().first + lines.back().count, dup->GetText()->PositionCount());
        PutTagObject(b.get(), tag::kNextBlock, nullptr);
        PutTagObject(b.get(), tag::kPrevBlock, nullptr);
        PutTagObject(other.get(), tag::kNextBlock, nullptr);
        PutTagObject(other.get(), tag::kPrevBlock, nullptr);
    }
}

TEST_F(TextColumnTest, TheWrapListFreesThePolygonsAndAsksForComposition) {
    OPtr<TString> text = Text(u"a");
    OPtr<TextColumn> b = Block(text.get(), F(100), F(100));
    OPtr<Path> path(NewRectPath(FixedRect{F(10), F(10), F(20), F(20)}));
    PutTagBool(b.get(), tag::kRecompose, false);
    AddWrapObject(b.get(), path.get());
    AddWrapObject(b.get(), path.get());
    EXPECT_EQ(b->WrapObjects()->Count(), 1);
    EXPECT_TRUE(GetTagBool(b.get(), tag::kRecompose));
    // Without a run-around object the element gives no polygon.
    b->UpdateWrapShape();
    ASSERT_NE(b->WrapShapes(), nullptr);
    EXPECT_TRUE(b->WrapShapes()->empty());
    EXPECT_FALSE(RemoveWrapObject(b.get(), b.get()));
    EXPECT_TRUE(RemoveWrapObject(b.get(), path.get()));
    EXPECT_EQ(b->WrapShapes(), nullptr);
    EXPECT_FALSE(RemoveWrapObject(b.get(), nullptr));
    PutTagBool(b.get(), tag::kRecompose, false);
    ClearWrapObjects(b.get());
    EXPECT_FALSE(GetTagBool(b.get(), tag::kRecompose));  // nothing was on the list
}

// A block beside a run-around element: its standoffs, the two spans.
class WrapFixture : public TextColumnTest {
protected:
    OPtr<Path> Obstacle(const FixedRect& r, Fixed standoff) {
        OPtr<Path> path(NewRectPath(r));
        OPtr<VMpObj> runaround(NewObject<VMpObj>());
        for (TagId id : {6972, 6980, 6988, 6964})
            PutTagFixed(runaround.get(), id, standoff);
        PutTagObject(path.get(), tag::kRunaround, runaround.get());
        return path;
    }
};

TEST_F(WrapFixture, LinesFlowAroundAnObstacleInTwoPiecesOnOneBaseline) {
    std::u16string words;
    for (int i = 0; i < 120; ++i)
        words += u"aa ";
    OPtr<TString> text = Text(words);
    OPtr<TextColumn> b = Block(text.get(), F(300), F(100));
    // A post in the middle from x 120 to 180 over the block's lower part.
    OPtr<Path> post = Obstacle(FixedRect{F(120), F(-50), F(180), F(60)}, F(6));
    AddWrapObject(b.get(), post.get());
    b->Recompose(-1, 0);
    ASSERT_NE(b->WrapShapes(), nullptr);
    ASSERT_EQ(b->WrapShapes()->size(), 1u);
    const std::vector<LineDesc> lines = Lines(b.get());
    bool sawTwoPieces = false;
    int32_t covered = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineDesc& d = lines[i];
        const bool beside = d.y - d.descent < F(66) + F(1);
        if (beside && d.count > 0) {
            // Text keeps 6 points off the post.
            const bool left = d.x < F(120);
            if (left)
                EXPECT_LE(d.x + d.width, F(114) + 1) << i;
            else
                EXPECT_GE(d.x, F(186) - 1) << i;
        }
        if (i + 1 < lines.size() && lines[i + 1].y == d.y && d.count > 0 && lines[i + 1].count > 0) {
            sawTwoPieces = true;
            EXPECT_EQ(d.first + d.count, lines[i + 1].first);
        }
        covered += d.count;
    }
    EXPECT_TRUE(sawTwoPieces);
    // Every character is placed once, in order.
    int32_t expect = 0;
    for (const LineDesc& d : lines) {
        EXPECT_EQ(d.first, expect);
        expect = d.first + d.count;
    }
    EXPECT_EQ(covered, GetTagInt(b.get(), tag::kEndChar));
}

TEST_F(WrapFixture, AFullWidthObstacleLeavesAnEmptyLineAndTheTextGoesOnBelow) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd");
    OPtr<TextColumn> b = Block(text.get(), F(60), F(200));
    // A bar across the whole block where its second line would stand.
    OPtr<Path> bar = Obstacle(FixedRect{F(-10), F(78), F(100), F(80)}, 0);
    AddWrapObject(b.get(), bar.get());
    b->Recompose(-1, 0);
    const std::vector<LineDesc> lines = Lines(b.get());
    bool sawEmpty = false;
    for (const LineDesc& d : lines) {
        if (d.count == 0)
            sawEmpty = true;
        else
            EXPECT_TRUE(d.y - d.descent >= F(80) || d.y - d.descent + d.height <= F(78)) << FixedToDouble(d.y);
    }
    EXPECT_TRUE(sawEmpty);
    EXPECT_EQ(GetTagInt(b.get(), tag::kEndChar), text->PositionCount());
}

// A first line whose band an obstacle reaches into from above tries 10 %
// and then 20 % of its height lower before it gives up its place; an open
// path keeps the text off its hairline.
TEST_F(WrapFixture, AFirstLineUnderAnObstacleMovesDownAndAnOpenPathIsAHairline) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc");
    OPtr<TextColumn> plain = Block(text.get(), F(200), F(100));
    plain->Recompose(-1, 0);
    const LineDesc first = Lines(plain.get()).at(0);
    const double baseline = FixedToDouble(first.y), h = FixedToDouble(first.height);
    struct Case {
        const char* name;
        double reach;  // how far the obstacle reaches below the band's top, in line heights
        double lower;  // how much lower the first line stands, in line heights
    } cases[] = {
        {"clear of the band: in place", -0.02, 0},
        {"into the band by 5 %: 10 % lower", 0.05, 0.1},
        {"into the band by 15 %: 20 % lower", 0.15, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPtr<TextColumn> b = Block(text.get(), F(200), F(100));
        const double bandTop = baseline + 0.75 * h;
        OPtr<Path> bar = Obstacle(FixedRect{F(-10), DoubleToFixed(bandTop - c.reach * h), F(300), F(150)}, 0);
        AddWrapObject(b.get(), bar.get());
        b->Recompose(-1, 0);
        const LineDesc moved = Lines(b.get()).at(0);
        EXPECT_GT(moved.count, 0);
        EXPECT_NEAR(FixedToDouble(moved.y), baseline - c.lower * h, 0.01);
    }
    // A vertical open line through the middle of the block, no standoff.
    std::u16string words;
    for (int i = 0; i < 40; ++i)
        words += u"aa ";
    OPtr<TString> many = Text(words);
    OPtr<TextColumn> b = Block(many.get(), F(200), F(100));
    OPtr<Path> line(test::Polyline({{100, -20}, {100, 120}}));
    OPtr<VMpObj> runaround(NewObject<VMpObj>());
    PutTagObject(line.get(), tag::kRunaround, runaround.get());
    AddWrapObject(b.get(), line.get());
    b->Recompose(-1, 0);
    int32_t pieces = 0;
    for (const LineDesc& d : Lines(b.get())) {
        if (d.count == 0)
            continue;
        ++pieces;
        EXPECT_TRUE(d.x + d.width <= F(100) || d.x >= F(100)) << FixedToDouble(d.x) << " " << FixedToDouble(d.width);
    }
    EXPECT_GT(pieces, 4);
}

// The deferred update unlinks two blocks of a chain whose texts differ on a
// drawing layer; on the guides layer the chain is left as it is.
TEST_F(TextColumnTest, TheDeferredUpdateUnlinksBlocksWithDifferentTexts) {
    for (const bool onGuides : {false, true}) {
        SCOPED_TRACE(onGuides ? "guides layer" : "drawing layer");
        OPtr<Layer> layer(NewLayer(onGuides ? uint16_t(kLayerVisible | kLayerGuides) : uint16_t(kLayerVisible),
                                   MNameIntern("Layer")));
        OPtr<TString> one = Text(u"aaaa bbbb");
        OPtr<TString> two = Text(u"cccc dddd");
        OPtr<TextColumn> a = Block(one.get(), F(30), F(15));
        OPtr<TextColumn> b = Block(two.get(), F(30), F(15));
        layer->InsertElem(a.get(), 0);
        layer->InsertElem(b.get(), 1);
        PutTagObject(a.get(), tag::kNextBlock, b.get());
        PutTagObject(b.get(), tag::kPrevBlock, a.get());
        b->ChangedInPlace(nullptr);
        EXPECT_EQ(GetTagObject(a.get(), tag::kNextBlock) != nullptr, onGuides);
        EXPECT_EQ(GetTagObject(b.get(), tag::kPrevBlock) != nullptr, onGuides);
        EXPECT_TRUE(b->GetText()->Characters().starts_with(u"cccc"));
        PutTagObject(a.get(), tag::kNextBlock, nullptr);
        PutTagObject(b.get(), tag::kPrevBlock, nullptr);
        layer->RemoveElem(a.get());
        layer->RemoveElem(b.get());
    }
}

// Beside a shape a span too narrow for the next word stays empty: no piece
// ends inside a word, and every word is set whole once.
TEST_F(WrapFixture, NarrowSpansBesideAShapeNeverCutAWord) {
    std::u16string words;
    for (int i = 0; i < 40; ++i)
        words += u"abcdefg ";  // 42 points and a space each
    OPtr<TString> text = Text(words);
    OPtr<TextColumn> b = Block(text.get(), F(300), F(300));
    // Spans of 30 points left of the post and of 64 right of it.
    OPtr<Path> post = Obstacle(FixedRect{F(30), F(40), F(236), F(90)}, 0);
    AddWrapObject(b.get(), post.get());
    b->Recompose(-1, 0);
    const std::u16string chars = text->Characters();
    int32_t expect = 0, beside = 0;
    for (const LineDesc& d : Lines(b.get())) {
        EXPECT_EQ(d.first, expect);
        expect = d.first + d.count;
        if (d.count == 0)
            continue;
        const size_t end = static_cast<size_t>(d.first + d.count);
        ASSERT_LE(end, chars.size());
        EXPECT_TRUE(end == chars.size() || chars[end - 1] == u' ' || chars[end] == u' ' || chars[end] == u'\r')
            << "a piece ends inside a word at " << end;
        // The band a piece takes: from its descent to 3/4 of its height.
        if (d.y - d.descent < F(90) && d.y + FixedMul(d.height, 0xC000) > F(40)) {
            ++beside;
            EXPECT_TRUE(d.x >= F(236)) << "only the right span holds a word: " << FixedToDouble(d.x) << " at "
                                        << FixedToDouble(d.y);
        }
    }
    EXPECT_GT(beside, 0);
    EXPECT_EQ(GetTagInt(b.get(), tag::kEndChar), text->PositionCount());
}

// A piece beside an obstacle can hold a larger letter than the line
// measured across the whole width (the space ending the left piece hangs
// past its span, so the right piece starts with the letter the whole line
// had no room for): the line is tried again in the band of the taller
// piece, so a shape reaching into the taller piece's descent narrows its
// span, while one just below it leaves the line as it was.
TEST_F(WrapFixture, ATallerPieceMakesTheLineRetryInItsOwnBand) {
    // Line 1 "bbbbbbbb " fills 50 points; line 2 is "aa", seven spaces
    // (33 points), then a 36-point "C" (18 points) and " dd".
    std::u16string chars = u"bbbbbbbb aa";
    chars += std::u16string(7, u' ');
    const int32_t big = static_cast<int32_t>(chars.size());
    chars += u"C dd";
    OPtr<TString> text = Text(chars);
    OPtr<VDict> large(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixedFace), 0, F(36)));
    PutTagObject(large.get(), tag::kFont, font.get());
    text->ApplyTags(big, 1, nullptr, large.get(), false);
    auto lineTwo = [&](Path* below) {
        OPtr<TextColumn> b = Block(text.get(), F(50), F(200));
        // A post between x 30 and 31 beside the second line only: 30
        // points on its left, 19 on its right.
        OPtr<Path> post = Obstacle(FixedRect{F(30), F(0), F(31), F(84)}, 0);
        AddWrapObject(b.get(), post.get());
        if (below)
            AddWrapObject(b.get(), below);
        b->Recompose(-1, 0);
        std::vector<LineDesc> out;
        const std::vector<LineDesc> lines = Lines(b.get());
        for (const LineDesc& d : lines)
            if (!lines.empty() && d.y != lines[0].y && (out.empty() || d.y == out[0].y))
                out.push_back(d);
        return out;
    };
    const std::vector<LineDesc> plain = lineTwo(nullptr);
    ASSERT_EQ(plain.size(), 2u) << "two pieces on the second baseline";
    ASSERT_EQ(plain[1].first, big) << "the right piece starts with the large letter";
    ASSERT_GT(plain[1].height, plain[0].height + F(1));
    ASSERT_GT(plain[1].descent, plain[0].descent + F(1));
    const Fixed baseline = plain[0].y;
    const Fixed shortDescent = plain[0].descent, tallDescent = plain[1].descent;
    struct Case {
        const char* name;
        Fixed top, bottom;  // of a shape right of x 40
        Fixed pieceEnd;     // where the large letter's piece ends
    } cases[] = {
        {"a shape within the taller piece's descent", baseline - shortDescent - F(1) / 2,
         baseline - tallDescent + F(1) / 2, F(40)},
        {"a shape below the taller piece's descent", baseline - tallDescent - F(1) / 2,
         baseline - tallDescent - F(3), F(50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPtr<Path> shape = Obstacle(FixedRect{F(40), c.bottom, F(90), c.top}, 0);
        const std::vector<LineDesc> pieces = lineTwo(shape.get());
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(pieces[0].first, plain[0].first);
        EXPECT_EQ(pieces[0].count, plain[0].count);
        EXPECT_EQ(pieces[1].first, big);
        EXPECT_EQ(pieces[1].x, plain[1].x);
        EXPECT_EQ(pieces[1].x + pieces[1].width, c.pieceEnd);
        EXPECT_EQ(pieces[1].y, baseline) << "both pieces keep the line's baseline";
    }
}

// A paragraph that keeps at least two lines together and would leave one
// line alone at the top of the second cell pulls a line over from the first
// cell; when that would leave a line alone behind, the whole paragraph
// moves.
TEST_F(TextColumnTest, AParagraphKeepingTwoLinesPullsALineOverOrMovesWhole) {
    struct Case {
        const char* name;
        int32_t cellLines;    // lines a cell holds
        int32_t firstCell;    // lines left in the first cell
    } cases[] = {
        {"four-line cells: one line pulled over", 4, 3},
        {"three-line cells: the paragraph moves whole", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One line "aaaa", then a paragraph of one word a line.
        std::u16string chars = u"aaaa\r";
        const int32_t words = c.cellLines;  // so that exactly one line spills over
        for (int32_t i = 0; i < words; ++i)
            chars += std::u16string(i + 1 < words ? u"bbbb " : u"bbbb");
        OPtr<TString> text = Text(chars);
        PutTagInt(text->ParagraphAt(1)->GetTags(), tag::kKeepLines, 2);
        OPtr<TextColumn> b = Block(text.get(), F(30), DoubleToFixed(14.4 * c.cellLines + 1));
        PutTagInt(b.get(), tag::kColumns, 2);
        PutTagFixed(b.get(), tag::kRowWidth, F(30));
        b->Recompose(-1, 0);
        int32_t first = 0, second = 0;
        bool inSecond = false;
        for (const LineDesc& d : Lines(b.get())) {
            (inSecond ? second : first) += 1;
            if (d.flags & lineflag::kColumnLast)
                inSecond = true;
        }
        EXPECT_EQ(first, c.firstCell);
        EXPECT_EQ(second, c.cellLines + 1 - c.firstCell);
        EXPECT_GE(second, 2);
        EXPECT_EQ(GetTagInt(b.get(), tag::kEndChar), text->PositionCount());
    }
}

// A block whose line composition fails.
class FailingColumn : public TextColumn {
    IW_CLONEABLE(FailingColumn)
public:
    FailingColumn() = default;
    int32_t ComposeLine(ComposeContext&, int32_t, int32_t, Fixed, Fixed, Fixed, Fixed, bool, bool, Fixed, char16_t*,
                        bool, const ComposeParagraph&) override {
        throw ExceptionRec(0, 0);
    }

protected:
    FailingColumn(const FailingColumn& o) = default;
};

// An error while the lines are composed gives the block following its text
// its old size back (not the 4000 points it measures in), takes the
// measuring alignment out of the defaults and passes on; the block can
// compose again afterwards.
TEST_F(TextColumnTest, AnErrorWhileComposingRestoresTheSizesAndPassesOn) {
    OPtr<TString> text = Text(u"aaaa bbbb");
    OPtr<FailingColumn> b(new FailingColumn());
    PutTagObject(b.get(), tag::kText, text.get());
    PutTagFixed(b.get(), tag::kOriginY, F(100));
    PutTagFixed(b.get(), tag::kRowWidth, F(77));
    PutTagFixed(b.get(), tag::kColumnHeight, F(55));
    OPtr<VMpObj> defaults(NewObject<VMpObj>());
    PutTagObject(b.get(), tag::kBlockAttrs, defaults.get());
    PutTagInt(b.get(), tag::kAutoExpand, kExpandWidth | kExpandHeight);
    EXPECT_THROW(b->Recompose(-1, 0), ExceptionRec);
    EXPECT_EQ(GetTagFixed(b.get(), tag::kRowWidth), F(77));
    EXPECT_EQ(GetTagFixed(b.get(), tag::kColumnHeight), F(55));
    EXPECT_FALSE(HasTag(defaults.get(), tag::kAlignment));
    EXPECT_FALSE(b->Recomposing());
    EXPECT_FALSE(RecompositionRunning());
    // Another block composes as usual.
    OPtr<TextColumn> other = Block(text.get(), F(200), F(100));
    other->Recompose(-1, 0);
    EXPECT_EQ(Lines(other.get()).size(), 1u);
}

}  // namespace
}  // namespace iw::text_column_test
namespace iw::text_column_test {
namespace {

// Typed text has no tab table of its own: its tabs go to the default stops
// every 36 points, on the line they were typed in, and a block that follows
// its text widens to hold the tabbed lines.
TEST_F(TextColumnTest, TabsWithoutATabTableGoToTheDefaultStops) {
    OPtr<TString> text = Text(u"Name\tValue\rItem\tPrice\rThird line");
    int32_t index = 0, offset = 0;
    ASSERT_EQ(GetTagObject(text->FindParagraph(0, &index, &offset)->GetTags(), tag::kTabTable), nullptr);
    for (const int32_t expand : {0, kExpandWidth | kExpandHeight}) {
        SCOPED_TRACE(expand);
        OPtr<TextColumn> b = Block(text.get(), F(300), F(300));
        PutTagInt(b.get(), tag::kAutoExpand, expand);
        b->Recompose(-1, 0);
        const std::vector<LineDesc> lines = Lines(b.get());
        ASSERT_EQ(lines.size(), 5u);
        // "Name" and "Value" on one baseline, "Value" from the first stop.
        for (int32_t pair : {0, 2}) {
            const LineDesc& before = lines[size_t(pair)];
            const LineDesc& after = lines[size_t(pair + 1)];
            EXPECT_TRUE(before.flags & lineflag::kTabSegment);
            EXPECT_EQ(after.y, before.y);
            EXPECT_NEAR(FixedToDouble(after.x), 36.0, 0.01);
        }
        EXPECT_LT(lines[2].y, lines[0].y);
        if (expand) {
            // The stop and "Value" (5 x 6 points), the measure's spare.
            EXPECT_NEAR(FixedToDouble(GetTagFixed(b.get(), tag::kRowWidth)), 66.02, 0.01);
        }
    }
}

}  // namespace
}  // namespace iw::text_column_test
