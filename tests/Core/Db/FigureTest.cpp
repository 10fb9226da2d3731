/*
 * Checks how a path's fill, stroke, arrowheads and contents decide what is painted, which part a
 * point hits, how far the bounds reach, and what recolouring or transforming changes. Tests build
 * a small path, attach shared fill and stroke objects as attributes, call one operation and
 * compare the outcome with hand-computed numbers. The drawing tests read a log of port operations
 * that builds up over successive draws, so it has to be cleared before a second draw is counted.
 * Accessors taking a bool read into the argument when it is true and store from it when it is
 * false.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/Figure.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/MString.h"
#include "Core/Db/AssocCmd.h"
#include "ElemTestUtil.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"

namespace iw {
namespace {

using test::ElementTest;
using test::F;
using test::R;

class FigureTest : public test::PortTest {
protected:
    int Count(const std::string& line) const { return port.Count(line); }
};

TEST_F(FigureTest, AnOpenPathWithoutFillOpenIsStrokedOnly) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}, {10, 10}}));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    OPtr<BasicLine> stroke(test::Stroke(2));
    test::SetFill(p.get(), fill.get());
    test::SetStroke(p.get(), stroke.get());
    DrawInfo info;
    p->Draw(info);
    // Both fill operators are summed, so a fill painted under either winding rule would fail here.
    EXPECT_EQ(Count("fill") + Count("eofill"), 0);
    EXPECT_EQ(Count("stroke"), 1);
    // Filled although open: the fill paints too.
    uint16_t flags = p->GetPathFlags() | kPathFillOpen;
    // The new flag was or'ed into the path's current flags because this call stores the whole
    // word; passing the bare flag would drop the others.
    p->PointKindAccess(&flags, false);
    port.ClearLog();
    p->Draw(info);
    EXPECT_EQ(Count("fill"), 1);
    EXPECT_EQ(Count("stroke"), 1);
}

TEST_F(FigureTest, UsesColorDropsTheFillOfAnOpenPath) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}}));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    test::SetFill(p.get(), fill.get());
    // This query has a side effect: on an open path that is not marked as filled, it removes the
    // fill and reports its colour as unused, even though the colour asked about is that fill's
    // own.
    EXPECT_FALSE(p->UsesColor(fill->GetColor(), 0, false, nullptr));
    EXPECT_EQ(p->GetAttr(PropKey(Key::kFill)), nullptr);
}

TEST_F(FigureTest, KeylineAndGuideFigures) {
    OPtr<Path> p(test::RectPath(0, 0, 10, 10));
    OPtr<BasicFill> fill(test::Fill(0, 65535, 0, 0));
    test::SetFill(p.get(), fill.get());
    p->SetKeyline(true);
    DrawInfo info;
    p->Draw(info);
    EXPECT_EQ(Count("gray 0"), 1);
    EXPECT_EQ(Count("linewidth 0"), 1);
    // The magenta fill is still attached; keyline mode skips it and strokes the outline in black
    // at width 0.
    EXPECT_EQ(Count("fill"), 0);
    EXPECT_EQ(Count("stroke"), 1);
    // A guide figure too small at this zoom is not drawn.
    OPtr<Path> guide(test::RectPath(0, 0, 10, 10));
    guide->SetFlags(kElemGuide);
    OPtr<MString> scale(NewMString("0.5"));
    guide->SetAttr(PropKey(Key::kGuideFigScale), scale.get());
    port.ClearLog();
    // The scale attribute is a string, here 0.5. With the same 10-unit square, a pixel size of 2
    // draws nothing and one of 0.25 draws the guide.
    info.pixelSize = F(2);
    guide->Draw(info);
    EXPECT_TRUE(port.Log().empty());
    info.pixelSize = F(0.25);
    guide->Draw(info);
    EXPECT_EQ(Count("rgb 0 65535 65535"), 1);  // the guide colour
    EXPECT_EQ(Count("stroke"), 1);
}

TEST_F(FigureTest, ArrowheadsOnlyOnOpenPaths) {
    OPtr<ArrowPath> shared(test::Arrowhead({{0, -2}, {4, 0}, {0, 2}}));
    OPtr<BasicLine> sharedStroke(test::StrokeWith(1, 0, shared.get()));
    OPtr<Path> open(test::Polyline({{0, 0}, {10, 0}}));
    test::SetStroke(open.get(), sharedStroke.get());
    DrawInfo info;
    open->Draw(info);
    EXPECT_EQ(Count("eofill"), 1);  // the arrowhead, filled with the stroke's colour
    OPtr<Path> closed(test::RectPath(0, 0, 10, 10));
    test::SetStroke(closed.get(), sharedStroke.get());
    port.ClearLog();
    closed->Draw(info);
    // Neither path has a fill attribute, so a fill operator in the log could come from an
    // arrowhead alone.
    EXPECT_EQ(Count("eofill") + Count("fill"), 0);
}

// Codes: 0 is a miss, 1 the outline, 2 the fill, 3 the stroke, 4 the contents. Mode 0 ignores
// fills, and mode 3 counts the inside of an unfilled path as a fill hit.
TEST_F(FigureTest, HitCodes) {
    OPtr<Path> p(test::RectPath(0, 0, 100, 100));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    OPtr<BasicLine> stroke(test::Stroke(4));
    struct Case {
        const char* label;
        bool withFill, withStroke, withContents;
        double x, y;
        int16_t mode;
        int16_t code;
    };
    // The stroke is 4 wide and reaches 2 to either side of the edge, so x = 1 lies on both fill
    // and stroke, and the stroke wins. In the contents case (50, 50) is outside the contents' own
    // 10 to 20 square: being inside the containing figure is enough for code 4.
    const Case cases[] = {
        {"inside the fill", true, false, false, 50, 50, 2, 2},
        {"on the stroke", true, true, false, 1, 50, 2, 3},
        {"outside", true, true, false, 200, 50, 2, 0},
        {"outline only", false, false, false, 0, 50, 2, 1},
        {"outline view ignores the fill", true, false, false, 50, 50, 0, 0},
        {"contents inside", false, false, true, 50, 50, 2, 4},
        {"unfilled inside, mode 3", false, false, false, 50, 50, 3, 2},
    };
    // One path serves all cases, so each attribute is set or cleared with null every time;
    // otherwise a fill or contents would leak into the next case.
    for (const Case& c : cases) {
        test::SetFill(p.get(), c.withFill ? fill.get() : nullptr);
        test::SetStroke(p.get(), c.withStroke ? stroke.get() : nullptr);
        OPtr<Path> contents(c.withContents ? test::RectPath(10, 10, 20, 20) : nullptr);
        p->SetAttr(PropKey(Key::kContents), contents.get());
        HitRequest request = MakeHitRequest(F(c.x), F(c.y), F(1), c.mode);
        EXPECT_EQ(p->HitsPoint(request), c.code) << c.label;
    }
}

TEST_F(FigureTest, StrokedBoundsWithMiterJoinsAndCaps) {
    OPtr<Path> rect(test::RectPath(0, 0, 100, 50));
    OPtr<BasicLine> stroke(test::Stroke(4));
    test::SetStroke(rect.get(), stroke.get());
    FixedRect b;
    rect->GetBBoxXformed(true, nullptr, &b);
    // Half the width of 4 is added on each side: 0 - 2, 100 + 2 and 50 + 2. With the first
    // argument false the stroke is left out and x0 is 0 again.
    EXPECT_EQ(b.x0, F(-2));
    EXPECT_EQ(b.y0, F(-2));
    EXPECT_EQ(b.x1, F(102));
    EXPECT_EQ(b.y1, F(52));
    rect->GetBBoxXformed(false, nullptr, &b);
    EXPECT_EQ(b.x0, 0);
    // A sharp corner reaches out to its miter point: two segments meeting
    // at 60 degrees, width 2, miter length 1 / sin(30) = 2.
    OPtr<Path> corner(test::Polyline({{0, 0}, {10, 0}, {5, 8.660254}}));
    OPtr<BasicLine> thin(test::Stroke(2));
    test::SetStroke(corner.get(), thin.get());
    corner->GetBBoxXformed(true, nullptr, &b);
    // The miter point lies 2 from (10, 0) along the outward bisector, 30 degrees off the x axis,
    // so it adds 2 cos(30) = 1.732 to x.
    EXPECT_NEAR(FixedToDouble(b.x1), 10 + std::sqrt(3.0), 0.01);
    // Square caps add half a width beyond the ends.
    OPtr<Path> line(test::Polyline({{0, 0}, {10, 10}}));
    OPtr<BasicLine> sharedSquare(test::StrokeWith(4, 2));
    test::SetStroke(line.get(), sharedSquare.get());
    line->GetBBoxXformed(true, nullptr, &b);
    // Each 2 contributes 2 / sqrt(2) = 1.414 to x, giving 10 + 2.828.
    const double reach = 10 + std::sqrt(2.0) * 2;  // 2 along the diagonal and 2 across it
    EXPECT_NEAR(FixedToDouble(b.x1), reach, 0.01);
}

TEST_F(FigureTest, DropColorMode7ChangesFillAndStroke) {
    OPtr<Path> p(test::RectPath(0, 0, 10, 10));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    OPtr<BasicLine> stroke(test::Stroke(1));
    test::SetFill(p.get(), fill.get());
    test::SetStroke(p.get(), stroke.get());
    OPtr<Color6> red(test::Cmyk(0, 65535, 65535, 0));
    p->DropColor(nullptr, red.get(), F(5), F(5), 7);
    Object* fillColor = nullptr;
    Object* strokeColor = nullptr;
    // Index 1 selects the fill and 0 the stroke. The comparisons below are by pointer: both must
    // hold the dropped colour object itself.
    p->AccessColor(1, &fillColor, true);
    p->AccessColor(0, &strokeColor, true);
    EXPECT_EQ(fillColor, red.get());
    EXPECT_EQ(strokeColor, red.get());
    // Through a command: the copy changes, the figure does not.
    OPtr<Path> q(test::RectPath(0, 0, 10, 10));
    OPtr<AssocCmd> cmd(NewAssocCmd(nullptr));
    q->DropColor(cmd.get(), red.get(), 0, 0, 2);
    q->AccessColor(1, &fillColor, true);
    // The variable still holds red from the first half, so null shows that the accessor overwrites
    // it for a figure without a fill.
    EXPECT_EQ(fillColor, nullptr);
    EXPECT_EQ(cmd->Count(), 1);
}

TEST_F(FigureTest, ColourAtAPointOfAFlatBox) {
    OPtr<Path> line(test::Polyline({{0, 5}, {10, 5}}));
    OPtr<BasicLine> stroke(test::Stroke(1, 32768));
    test::SetStroke(line.get(), stroke.get());
    // The line's box has no height, so a vertical fraction would divide by zero; the middle, 0.5,
    // is returned even for y = 100. Horizontally 5 / 10 gives 0.5.
    EXPECT_EQ(RelativePosition(line.get(), F(5), F(100)), (FixedPoint{F(0.5), F(0.5)}));
    EXPECT_EQ(line->GetColorAt(F(3), F(5), 0), stroke->GetColor());
    EXPECT_EQ(line->GetColorAt(F(3), F(5), 1), nullptr);
}

TEST_F(FigureTest, TransformsCarryFillsStrokesAndContents) {
    OPtr<Path> p(test::RectPath(0, 0, 10, 10));
    OPtr<BasicLine> stroke(test::Stroke(2));
    OPtr<Path> contents(test::RectPath(2, 2, 4, 4));
    test::SetStroke(p.get(), stroke.get());
    p->SetAttr(PropKey(Key::kContents), contents.get());
    TransformRecord t;
    MtxSetScale(t.matrix, F(2), F(2));
    // These options extend the doubling to the stroke width, 2 to 4, and to the contents, whose
    // right edge goes from 4 to 8.
    t.options = kXformStrokes | kXformContents;
    p->Transform(t, kPartWhole, 0);
    auto* scaled = ObjectCast<BasicLine>(p->GetAttr(PropKey(Key::kStroke)));
    EXPECT_EQ(scaled->GetWidth(), F(4));
    auto* moved = ObjectCast<Path>(p->GetAttr(PropKey(Key::kContents)));
    // Transforming replaces the contents attribute with a new object instead of editing the old
    // one, so pointers fetched earlier do not see the change and the attribute must be read again.
    ASSERT_NE(moved, contents.get());
    FixedRect b;
    moved->GetBBoxXformed(false, nullptr, &b);
    EXPECT_EQ(b.x1, F(8));
    contents->GetBBoxXformed(false, nullptr, &b);
    EXPECT_EQ(b.x1, F(4));  // the old contents are untouched
}

TEST_F(FigureTest, FlatnessProperty) {
    OPtr<Path> p(test::RectPath(0, 0, 1, 1));
    p->SetShortProp(PropName(Prop::kFlatness), 0, 3);
    EXPECT_EQ(p->GetShortProp(PropName(Prop::kFlatness), 0), 3);
    int16_t f = 0;
    p->AccessFlatness(&f, true);
    EXPECT_EQ(f, 3);
    TagValue v;
    p->GetTag(18018, &v);
    EXPECT_EQ(v.AsInt(), 1);
}

TEST_F(FigureTest, NearestOutlinePoint) {
    OPtr<Path> p(test::RectPath(0, 0, 10, 10));
    HitRequest request = MakeHitRequest(0, 0, F(1));
    FixedPoint point{F(5), F(-2)};
    Element* found = nullptr;
    // The point is 2 below the edge y = 0: a reach of 1 misses it and a reach of 3 finds it. It is
    // both input and output, and success moves it onto the outline at (5, 0).
    EXPECT_FALSE(p->NearestOutlinePoint(request, F(1), &point, &found));
    EXPECT_TRUE(p->NearestOutlinePoint(request, F(3), &point, &found));
    EXPECT_EQ(point, (FixedPoint{F(5), 0}));
    EXPECT_EQ(found, p.get());
}

}  // namespace
}  // namespace iw
