// A text column's outline walk (paragraph rules, column and row rules, the
// frame), the cells of its selection feedback and of the rubber band of a
// drag, the snapped move, the turn to vertical text and back, the
// right-to-left edition's flow and the observers told after the deferred
// update. Text is set in the fixed-metric face: 12-point characters advance
// 6 points.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ActionManager.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawEnv.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontTestSupport.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::column_outline_test {
namespace {

using testlit::F;

constexpr const char* kFixedFace = "Inkwright Fixed Metric";

struct Segment {
    double x0, y0, x1, y1;
};

// Collects the walk: two-point segments, and whether a closed outline of
// four corners came last.
class SegmentSink : public OutlineSink {
public:
    void MoveTo(Fixed x, Fixed y) override {
        pending[0] = FixedToDouble(x);
        pending[1] = FixedToDouble(y);
        points = 1;
    }
    void LineTo(Fixed x, Fixed y) override {
        if (points == 1)
            segments.push_back({pending[0], pending[1], FixedToDouble(x), FixedToDouble(y)});
        ++points;
    }
    void CurveTo(Fixed, Fixed, Fixed, Fixed, Fixed, Fixed) override { ++curves; }
    void ClosePath() override {
        closedWith = points;
        ++closes;
    }
    std::vector<Segment> segments;
    double pending[2] = {0, 0};
    int points = 0, closedWith = 0, closes = 0, curves = 0;
};

// Records lines and closed outlines in page points.
class EdgeRecorder final : public DrawEnv {
public:
    void DrawHandle(int16_t, Fixed, Fixed) override { ++handles; }
    void FramePolygon(const FixedPoint* p, int32_t count) override {
        std::vector<FixedPoint> outline(p, p + count);
        outlines.push_back(outline);
    }
    void FramePath(Element*, const FixedMatrix*, int32_t) override {}
    void DrawLine(FixedPoint from, FixedPoint to) override {
        lines.push_back({FixedToDouble(from.x), FixedToDouble(from.y), FixedToDouble(to.x), FixedToDouble(to.y)});
    }
    std::vector<Segment> lines;
    std::vector<std::vector<FixedPoint>> outlines;
    int handles = 0;
};

class ColumnOutline : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        AddFixedMetricFamily(kFixedFace);
    }
    void TearDown() override { Runtime::Get().Reset(); }

    OPtr<TString> Text(const std::u16string& chars, int32_t alignment = 0, int32_t rule = 0, Fixed ruleLength = 0) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixedFace), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, alignment);
        if (rule) {
            PutTagInt(tags.get(), tag::kRuleFlags, rule);
            PutTagFixed(tags.get(), tag::kRuleLength, ruleLength);
        }
        return OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    }
    // Columns of 100 x 50 points with 18-point gutters, top left (0, 100).
    OPtr<TextColumn> Grid(TString* text, int32_t columns, int32_t rows) {
        OPtr<TextColumn> b(NewTextColumn(nullptr, text, F(50), F(100), F(18), columns, 0, F(100)));
        PutTagInt(b.get(), tag::kRows, rows);
        PutTagFixed(b.get(), tag::kColumnHeight, F(50));
        PutTagFixed(b.get(), tag::kRowGutter, F(10));
        PutTagFixed(b.get(), tag::kColumnHeight, F(50));
        return b;
    }
    static SegmentSink Walk(TextColumn* b) {
        SegmentSink sink;
        b->PathForAll(nullptr, sink);
        return sink;
    }
};

bool Same(const Segment& a, const Segment& b) {
    return std::abs(a.x0 - b.x0) < 1e-3 && std::abs(a.y0 - b.y0) < 1e-3 && std::abs(a.x1 - b.x1) < 1e-3 &&
           std::abs(a.y1 - b.y1) < 1e-3;
}

TEST_F(ColumnOutline, GridRulesComeBeforeTheFrame) {
    OPtr<TString> text = Text(u"");
    OPtr<TextColumn> b = Grid(text.get(), 2, 2);
    // 2 x 2 cells of 100 x 50, gutters 18 across and 10 down, insets 4 left
    // and 6 bottom: frame 4 + 218 wide, 110 + 6 high.
    PutTagFixed(b.get(), tag::kInsetLeft, F(4));
    PutTagFixed(b.get(), tag::kRowWidth, F(100));
    PutTagFixed(b.get(), tag::kInsetBottom, F(6));
    PutTagFixed(b.get(), tag::kColumnHeight, F(50));
    struct Case {
        const char* label;
        int32_t columnRule, rowRule;
        std::vector<Segment> expected;
    };
    const Case cases[] = {
        {"no rules", 0, 0, {}},
        // x = 4 + 100 + 9; each row from its top down by the cell height.
        {"between the columns", 1, 0, {{113, 100, 113, 50}, {113, 40, 113, -10}}},
        // The first from the frame top, each on over the row gutter, the
        // last over the bottom inset.
        {"columns, across gutters and insets", 3, 0, {{113, 100, 113, 40}, {113, 40, 113, -16}}},
        // y = 100 - 50 - 5; each column from its left over the cell width.
        {"between the rows", 0, 1, {{4, 45, 104, 45}, {122, 45, 222, 45}}},
        {"rows, across gutters and insets", 0, 3, {{0, 45, 122, 45}, {122, 45, 222, 45}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PutTagInt(b.get(), tag::kColumnRule, c.columnRule);
        PutTagInt(b.get(), tag::kRowRule, c.rowRule);
        const SegmentSink sink = Walk(b.get());
        // The rules, then the frame from its top right corner: a move, three
        // lines and a close.
        ASSERT_EQ(sink.segments.size(), c.expected.size() + 1);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_TRUE(Same(sink.segments[i], c.expected[i]))
                << i << ": " << sink.segments[i].x0 << "," << sink.segments[i].y0 << " " << sink.segments[i].x1
                << "," << sink.segments[i].y1;
        EXPECT_EQ(sink.closes, 1);
        EXPECT_EQ(sink.closedWith, 4);
        EXPECT_TRUE(Same(sink.segments.back(), Segment{222, 100, 0, 100}));
    }
    // Rules suppressed (21234); outline suppressed (21226).
    PutTagInt(b.get(), tag::kColumnRule, 1);
    PutTagInt(b.get(), tag::kRowRule, 0);
    PutTagBool(b.get(), tag::kRulesOff, true);
    EXPECT_EQ(Walk(b.get()).segments.size(), 1u);
    PutTagBool(b.get(), tag::kRulesOff, false);
    PutTagBool(b.get(), tag::kBorderless, true);
    const SegmentSink ruleOnly = Walk(b.get());
    EXPECT_EQ(ruleOnly.segments.size(), 2u);
    EXPECT_EQ(ruleOnly.closes, 0);
    EXPECT_FALSE(b->IsClosed());
}

TEST_F(ColumnOutline, ARuleCrossingARunaroundObjectIsCutAroundIt) {
    OPtr<TString> text = Text(u"");
    OPtr<TextColumn> b = Grid(text.get(), 2, 1);
    PutTagInt(b.get(), tag::kColumnRule, 1);
    // A square over the rule at x = 109 from y 70 to 80, standoff 5.
    OPtr<Path> square(NewRectPath(FixedRect{F(100), F(70), F(120), F(80)}));
    OPtr<VMpObj> record(NewObject<VMpObj>());
    for (TagId id : {6972, 6980, 6988, 6964})
        PutTagFixed(record.get(), id, F(5));
    PutTagObject(square.get(), tag::kRunaround, record.get());
    AddWrapObject(b.get(), square.get());
    const SegmentSink sink = Walk(b.get());
    ASSERT_EQ(sink.segments.size(), 3u);  // two pieces of the rule, then the frame
    EXPECT_TRUE(Same(sink.segments[0], Segment{109, 100, 109, 85}) || Same(sink.segments[1], Segment{109, 100, 109, 85}));
    EXPECT_TRUE(Same(sink.segments[0], Segment{109, 65, 109, 50}) || Same(sink.segments[1], Segment{109, 65, 109, 50}));
}

TEST_F(ColumnOutline, ParagraphRulesFollowTheLineAndTheAlignment) {
    struct Case {
        const char* label;
        int32_t alignment, flags;
        Fixed length;
        double x0, x1;
    };
    // "abcd" is 24 points wide; the column 100.
    const Case cases[] = {
        {"as wide as the text, left", 0, 1, 0, 0, 24},
        {"half, right aligned: ends at the line's right end", 1, 1, kFixedHalf, 88, 100},
        {"half, centred", 2, 1, kFixedHalf, 44, 56},
        {"as wide as the column", 0, 3, 0, 0, 100},
        {"half the column, in the middle", 0, 7, kFixedHalf, 25, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<TString> text = Text(u"abcd", c.alignment, c.flags, c.length);
        OPtr<TextColumn> b = Grid(text.get(), 1, 1);
        b->Recompose(-1, 0);
        ASSERT_NE(b->Lines(), nullptr);
        ASSERT_GE(b->Lines()->CountLines(), 1);
        LineDesc d;
        b->Lines()->GetLine(0, &d);
        const double y = FixedToDouble(d.y - d.descent);
        const SegmentSink sink = Walk(b.get());
        ASSERT_EQ(sink.segments.size(), 2u);
        EXPECT_NEAR(sink.segments[0].x0, c.x0, 0.01);
        EXPECT_NEAR(sink.segments[0].x1, c.x1, 0.01);
        EXPECT_NEAR(sink.segments[0].y0, y, 0.01);
        EXPECT_NEAR(sink.segments[0].y1, y, 0.01);
        // A selection in the text hides the paragraph rules.
        text->SetSelection(0, 1);
        EXPECT_EQ(Walk(b.get()).segments.size(), 1u);
    }
}

TEST_F(ColumnOutline, SelectionAndDragFeedbackDrawTheCells) {
    OPtr<TString> text = Text(u"");
    OPtr<TextColumn> b = Grid(text.get(), 2, 1);
    // Selection: the handles and the cells' edges off the frame (the inner
    // edges at 100 and 118).
    EdgeRecorder selection;
    FixedRect box{};
    b->CollectHandles(&box, &selection);
    EXPECT_GT(selection.handles, 0);
    ASSERT_EQ(selection.lines.size(), 2u);
    EXPECT_TRUE(Same(selection.lines[0], Segment{100, 100, 100, 50}));
    EXPECT_TRUE(Same(selection.lines[1], Segment{118, 50, 118, 100}));

    // A constrained move by (30, 8): the frame drawn 30 to the right.
    EdgeRecorder move;
    TransformRecord r;
    MtxSetTranslate(r.matrix, F(30), F(8));
    b->DrawPartDrag(-1, 8, r, &move, false);
    ASSERT_EQ(move.outlines.size(), 1u);
    EXPECT_EQ(move.outlines[0][0], (FixedPoint{F(30), F(100)}));
    EXPECT_EQ(move.outlines[0][2], (FixedPoint{F(248), F(50)}));

    // The right edge dragged 20: the frame 20 wider, each cell 10 wider.
    EdgeRecorder drag;
    MtxSetTranslate(r.matrix, F(20), F(7));
    b->DrawPartDrag(8, 0, r, &drag, false);
    ASSERT_EQ(drag.outlines.size(), 1u);
    EXPECT_EQ(drag.outlines[0][2], (FixedPoint{F(238), F(50)}));
    ASSERT_EQ(drag.lines.size(), 2u);
    EXPECT_TRUE(Same(drag.lines[0], Segment{110, 100, 110, 50}));
    EXPECT_TRUE(Same(drag.lines[1], Segment{128, 50, 128, 100}));
    // Nothing changed on the block.
    EXPECT_EQ(GetTagFixed(b.get(), tag::kRowWidth), F(100));
}

TEST_F(ColumnOutline, AConstrainedMoveIsSnappedAndRecordedInTheBlockTransform) {
    OPtr<TString> text = Text(u"ab");
    OPtr<TextColumn> b = Grid(text.get(), 1, 1);
    TransformRecord r;
    MtxSetTranslate(r.matrix, F(30), F(8));
    b->Transform(r, -1, 8);
    const FixedMatrix m = b->BlockMatrix();
    EXPECT_EQ(MtxTransformPoint(m, 0, 0), (FixedPoint{F(30), 0}));
    EXPECT_EQ(GetTagFixed(b.get(), tag::kOriginX), 0);  // a move never folds
    // Unconstrained, the move is taken as it is.
    b->Transform(r, -1, 0);
    EXPECT_EQ(MtxTransformPoint(b->BlockMatrix(), 0, 0), (FixedPoint{F(60), F(8)}));
}

TEST_F(ColumnOutline, VerticalTextTransposesTheGridAndComesBack) {
    OPtr<TString> text = Text(u"ab");
    OPtr<TextColumn> b = Grid(text.get(), 2, 1);
    PutTagFixed(b.get(), tag::kInsetLeft, F(1));
    PutTagFixed(b.get(), tag::kInsetTop, F(2));
    PutTagFixed(b.get(), tag::kInsetRight, F(3));
    PutTagFixed(b.get(), tag::kInsetBottom, F(4));
    PutTagFixed(b.get(), tag::kRowWidth, F(100));
    PutTagFixed(b.get(), tag::kColumnHeight, F(50));
    const TagId ids[] = {tag::kColumns, tag::kRows, tag::kRowWidth, tag::kColumnHeight, tag::kColumnGutter,
                         tag::kRowGutter, tag::kInsetLeft, tag::kInsetTop, tag::kInsetRight, tag::kInsetBottom};
    std::vector<int32_t> before;
    for (TagId id : ids)
        before.push_back(GetTagInt(b.get(), id));
    FixedRect frame{};
    b->GetTextBounds(&frame, false);
    // A last edit on record: the turn replaces it by a change of the whole text.
    PutTagInt(text.get(), tag::kTextEditStart, 1);
    PutTagInt(text.get(), tag::kTextInserted, 1);
    PutTagInt(text.get(), tag::kTextRemoved, 1);
    PutTagInt(b.get(), tag::kVertical, 1);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextEditStart), -1);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextInserted), 32000);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextRemoved), 0);
    EXPECT_EQ(GetTagInt(b.get(), tag::kRows), 2);
    EXPECT_EQ(GetTagInt(b.get(), tag::kColumns), 1);
    EXPECT_EQ(GetTagFixed(b.get(), tag::kRowWidth), F(50));
    EXPECT_EQ(GetTagFixed(b.get(), tag::kColumnHeight), F(100));
    EXPECT_EQ(GetTagFixed(b.get(), tag::kInsetBottom), F(1));  // the old left
    EXPECT_EQ(GetTagFixed(b.get(), tag::kInsetLeft), F(2));    // the old top
    // The frame is transposed, and the turned frame stands where the old
    // one stood.
    FixedRect turned{};
    b->GetTextBounds(&turned, false);
    EXPECT_EQ(turned.x1 - turned.x0, frame.y1 - frame.y0);
    EXPECT_EQ(turned.y1 - turned.y0, frame.x1 - frame.x0);
    FixedPoint corners[4];
    MtxTransformRect(b->BlockMatrix(), turned.x0, turned.y0, turned.x1, turned.y1, corners);
    Fixed x0 = INT32_MAX, y1 = INT32_MIN;
    for (const FixedPoint& p : corners) {
        x0 = std::min(x0, p.x);
        y1 = std::max(y1, p.y);
    }
    EXPECT_EQ(x0, frame.x0);
    EXPECT_EQ(y1, frame.y1);
    // The lines run down the page: the block's x axis points down.
    const FixedPoint axis = MtxTransformDelta(b->BlockMatrix(), F(1), 0);
    EXPECT_EQ(axis, (FixedPoint{0, F(-1)}));
    // Bit 2 stores without turning; 0 turns back to the same grid.
    PutTagInt(b.get(), tag::kVertical, 3);
    EXPECT_EQ(GetTagInt(b.get(), tag::kVertical), 1);
    EXPECT_EQ(GetTagInt(b.get(), tag::kRows), 2);
    PutTagInt(b.get(), tag::kVertical, 0);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(GetTagInt(b.get(), ids[i]), before[i]) << ids[i];
    EXPECT_TRUE(MtxEqual(b->BlockMatrix(), kIdentityMatrix));
}

TEST_F(ColumnOutline, TheRightToLeftEditionFillsTheColumnsFromTheRight) {
    SetRightToLeftEdition(true);
    std::u16string words;
    for (int i = 0; i < 60; ++i)
        words += u"ab ";
    OPtr<TString> text = Text(words);
    OPtr<TextColumn> b(NewTextColumn(nullptr, text.get(), F(30), F(100), F(18), 2, 0, F(100)));
    EXPECT_TRUE(GetTagBool(b.get(), tag::kRightToLeft));
    EXPECT_TRUE(GetTagBool(b.get(), tag::kReversedFlow));
    b->Recompose(-1, 0);
    ASSERT_GE(b->Lines()->CountLines(), 1);
    LineDesc first;
    b->Lines()->GetLine(0, &first);
    EXPECT_GE(first.x, F(118));  // the first line stands in the right column
    SetRightToLeftEdition(false);
    OPtr<TextColumn> plain(NewTextColumn(nullptr, text.get(), F(30), F(100), F(18), 2, 0, F(100)));
    EXPECT_FALSE(HasTag(plain.get(), tag::kReversedFlow));
}

// Observers of the document (master pages, symbol editing) hear that a
// block recomposed by the deferred update changed.
class Heard : public IItemChanges {
public:
    void ItemAdded(Object*) override {}
    void ItemRemoved(Object*) override {}
    void ItemChanged(Object* item) override { changed.push_back(item); }
    std::vector<Object*> changed;
};

TEST_F(ColumnOutline, TheDeferredUpdateTellsTheDocumentsObservers) {
    DocMan doc;
    Heard heard;
    OPtr<ItemChangesAction> action(NewObject<ItemChangesAction>(&heard));
    doc.Register(action.get());
    OPtr<TString> text = Text(u"ab cd");
    OPtr<TextColumn> b;
    {
        CurrentDocContextScope scope(&doc);
        b = Grid(text.get(), 1, 1);
    }
    doc.InsertElement(b.get(), doc.GetDefaultLayer(), kAppendIndex);
    heard.changed.clear();
    // Nothing pending: nothing recomposed, nobody told.
    b->RemoveTag(tag::kRecompose);
    b->ChangedInPlace(&doc);
    EXPECT_TRUE(heard.changed.empty());
    PutTagBool(b.get(), tag::kRecompose, true);
    b->ChangedInPlace(&doc);
    ASSERT_EQ(heard.changed.size(), 1u);
    EXPECT_EQ(heard.changed[0], b.get());
    EXPECT_FALSE(HasTag(b.get(), tag::kRecompose));
    doc.Unregister(action.get());
    doc.RemoveElement(b.get(), true, true);
}

}  // namespace
}  // namespace iw::column_outline_test
