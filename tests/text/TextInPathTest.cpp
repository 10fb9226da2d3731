// Text flowed inside a path: the frame computed from the flattened path,
// the overflow marker under the lowest vertex, vertical text turning the
// path, point edits reshaping the frame, hit testing of the fill and the
// outline, lines that stay inside the shape, and detaching into a path and
// a plain block.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Core/Db/CompositePath.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/composition/LineSpans.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"

namespace iw {
namespace textinpath_test {

constexpr double kPi = 3.14159265358979323846;
constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536); }
double ToPt(Fixed v) { return v / 65536.0; }

OPtr<Path> Polygon(const std::vector<std::pair<double, double>>& points) {
    OPtr<Path> path(NewPath());
    for (const auto& [x, y] : points)
        path->AppendPoint(MakeCornerPoint(Pt(x), Pt(y)));
    path->SetClosed(true, true);
    return path;
}

OPtr<Path> Rect(double x0, double y0, double x1, double y1) {
    return Polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

OPtr<TString> Text(const char* chars) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 10 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    return OPtr<TString>(NewTStringFromText(tags.get(), chars, static_cast<int32_t>(std::strlen(chars))));
}

OPtr<TextInPath> Inside(Element* path, const char* chars = "text", int32_t columns = 1, double gutter = 18) {
    OPtr<TString> text = Text(chars);
    return OPtr<TextInPath>(NewTextInPath(nullptr, path, text.get(), columns, Pt(gutter), nullptr));
}

class TextInPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        PortInit();
    }
    void TearDown() override {
        PortShutdown();
        Runtime::Get().Reset();
    }
};

// The text's own transform (4921) is a copy of the one given, or the
// identity when none is; the path given a transform is kept in the text's
// space, the path without one as it was.
TEST_F(TextInPathTest, OwnTransformIsTheOneGivenOrTheIdentity) {
    OPtr<Path> plain = Rect(10, 40, 110, 140);
    OPtr<TextInPath> t = Inside(plain.get());
    auto* own = ObjectCast<Xform>(GetTagObject(t.get(), tag::kBlockTransform));
    ASSERT_NE(own, nullptr) << "an identity transform without one given";
    const FixedMatrix m = own->GetMatrix();
    EXPECT_EQ((std::vector<int32_t>{m.a, m.b, m.c, m.d, m.tx, m.ty}),
              (std::vector<int32_t>{kFixedOne, 0, 0, kFixedOne, 0, 0}));
    FixedRect box{};
    plain->GetBBox(0, &box);
    EXPECT_EQ(box.x0, Pt(10));

    OPtr<Path> moved = Rect(10, 40, 110, 140);
    FixedMatrix shift = kIdentityMatrix;
    shift.tx = Pt(5);
    OPtr<Xform> given(NewXform(shift));
    OPtr<TString> text = Text("text");
    OPtr<TextInPath> u(NewTextInPath(nullptr, moved.get(), text.get(), 1, Pt(18), given.get()));
    auto* copy = ObjectCast<Xform>(GetTagObject(u.get(), tag::kBlockTransform));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, given.get()) << "a copy of the one given";
    const FixedMatrix n = copy->GetMatrix();
    EXPECT_EQ((std::vector<int32_t>{n.a, n.b, n.c, n.d, n.tx, n.ty}),
              (std::vector<int32_t>{kFixedOne, 0, 0, kFixedOne, Pt(5), 0}));
    moved->GetBBox(0, &box);
    EXPECT_EQ(box.x0, Pt(5)) << "the path in the text's own space";
}

TEST_F(TextInPathTest, FrameFromThePolygonsBoxNeverNegative) {
    struct Case {
        double width, height;
        int32_t columns, rows;
        double gutter, inset;
        double rowWidth, columnHeight;
    };
    const Case cases[] = {
        {300, 200, 3, 1, 18, 0, (300 - 36) / 3.0, 200},
        {300, 200, 1, 2, 18, 5, 290, (200 - 18 - 10) / 2.0},
        {30, 20, 3, 3, 18, 0, 0, 0},   // narrower than the gutters
        {30, 20, 1, 1, 0, 20, 0, 0},   // narrower than the insets
    };
    for (const Case& c : cases) {
        OPtr<Path> path = Rect(10, 40, 10 + c.width, 40 + c.height);
        OPtr<TextInPath> t = Inside(path.get(), "text", c.columns, c.gutter);
        PutTagInt(t.get(), tag::kRows, c.rows);
        for (TagId id : {tag::kPathInsetLeft, tag::kPathInsetRight, tag::kPathInsetTop, tag::kPathInsetBottom})
            PutTagFixed(t.get(), id, Pt(c.inset));
        t->UpdateWrapShape();
        EXPECT_NEAR(ToPt(GetTagFixed(t.get(), tag::kRowWidth)), c.rowWidth, 1e-4) << c.width << " " << c.columns;
        EXPECT_NEAR(ToPt(GetTagFixed(t.get(), tag::kColumnHeight)), c.columnHeight, 1e-4) << c.height;
        EXPECT_EQ(GetTagFixed(t.get(), tag::kOriginX), Pt(10));
        EXPECT_EQ(GetTagFixed(t.get(), tag::kOriginY), Pt(40 + c.height));
        EXPECT_EQ(GetTagFixed(t.get(), tag::kInsetLeft), Pt(c.inset)) << "path insets copied into the frame";
        ASSERT_NE(t->InsideShape(), nullptr);
    }
}

TEST_F(TextInPathTest, MarkerUnderTheLowestVertexTiesToTheLargerXSeparatorsNeverCount) {
    // Two vertices at the lowest y: the marker under the one at x = 80.
    OPtr<Path> flat = Polygon({{0, 50}, {20, 0}, {80, 0}, {100, 60}});
    OPtr<TextInPath> t = Inside(flat.get());
    EXPECT_EQ(t->MarkerAnchor(), (FixedPoint{Pt(80), 0}));
    // Two subpaths: the separator between them never counts as a vertex
    // (it would be the lowest and leftmost of all).
    OPtr<CompositePath> two(NewCompositePath());
    OPtr<Path> a = Rect(0, 10, 50, 60), b = Rect(100, 5, 150, 60);
    two->InsertElem(a.get(), kAppendIndex);
    two->InsertElem(b.get(), kAppendIndex);
    OPtr<TextInPath> t2 = Inside(two.get());
    EXPECT_EQ(t2->MarkerAnchor(), (FixedPoint{Pt(150), Pt(5)}));
    EXPECT_EQ(GetTagFixed(t2.get(), tag::kOriginX), 0);
    EXPECT_EQ(GetTagFixed(t2.get(), tag::kRowWidth), Pt(150));
    EXPECT_EQ(GetTagFixed(t2.get(), tag::kColumnHeight), Pt(55));
    int separators = 0;
    for (const FixedPoint& p : t2->InsideShape()->points)
        separators += IsSubpathSeparator(p);
    EXPECT_EQ(separators, 1);
}

TEST_F(TextInPathTest, VerticalTextTurnsThePathOnceAndBack) {
    OPtr<Path> path = Rect(0, 0, 200, 100);
    OPtr<TextInPath> t = Inside(path.get());
    const auto box = [&] {
        FixedRect r{};
        t->GetPath()->GetBBoxXformed(false, nullptr, &r);
        return r;
    };
    const FixedRect before = box();
    PutTagInt(t.get(), tag::kVertical, 1);
    const FixedRect turned = box();
    EXPECT_EQ(turned.x1 - turned.x0, before.y1 - before.y0);
    EXPECT_EQ(turned.y1 - turned.y0, before.x1 - before.x0);
    PutTagInt(t.get(), tag::kVertical, 1);
    const FixedRect again = box();
    EXPECT_EQ(again.x0, turned.x0) << "1 twice turns once";
    EXPECT_EQ(again.y0, turned.y0);
    EXPECT_EQ(again.x1, turned.x1);
    PutTagInt(t.get(), tag::kVertical, 0);
    const FixedRect back = box();
    EXPECT_EQ(back.x1 - back.x0, before.x1 - before.x0);
    EXPECT_EQ(GetTagInt(t.get(), tag::kVertical), 0);
}

TEST_F(TextInPathTest, OneSelectedPointReshapesAllPointsMoveTheWhole) {
    OPtr<Path> path = Rect(0, 0, 200, 100);
    OPtr<TextInPath> t = Inside(path.get(), "some words to compose inside");
    t->Recompose(-1, 0);
    ASSERT_FALSE(GetTagBool(t.get(), tag::kRecompose));
    TransformRecord move;
    MtxSetTranslate(move.matrix, Pt(50), 0);
    // One point (the top right, index 2) dragged right: a wider frame.
    auto* own = static_cast<Path*>(t->GetPath());
    own->SelectPoint(2, true);
    t->Transform(move, kPartWholeCopy, 0);
    EXPECT_TRUE(GetTagBool(t.get(), tag::kRecompose)) << "recomposition asked for";
    EXPECT_EQ(GetTagFixed(t.get(), tag::kRowWidth), Pt(250));
    t->Recompose(-1, 0);
    // Every point selected: the whole element moves, the frame keeps its
    // size and nothing is recomposed in the path's space.
    for (int16_t i = 0; i < own->GetPointCount(); ++i)
        own->SelectPoint(i, true);
    const Fixed width = GetTagFixed(t.get(), tag::kRowWidth);
    LineDesc first;
    t->Lines()->GetLine(0, &first);
    t->Transform(move, kPartWholeCopy, 0);
    EXPECT_EQ(GetTagFixed(t.get(), tag::kRowWidth), width);
    LineDesc after;
    t->Lines()->GetLine(0, &after);
    EXPECT_EQ(after.first, first.first);
    EXPECT_EQ(after.width, first.width);
}

TEST_F(TextInPathTest, FillHitsAndTheOutlineOnlyWithDisplayBorder) {
    OPtr<Path> path = Rect(0, 0, 100, 100);
    OPtr<TextInPath> t = Inside(path.get());
    struct Case {
        double x, y;
        bool border;
        int16_t hit;
    };
    const Case cases[] = {
        {50, 50, true, 2},   {50, 50, false, 2},  // inside the fill
        {100.4, 50, true, 1},                     // on the outline, outside the fill
        {100.4, 50, false, 0},                    // the same without DisplayBorder
        {130, 50, true, 0},
    };
    for (const Case& c : cases) {
        PutTagBool(t.get(), tag::kDisplayBorder, c.border);
        HitRequest r = MakeHitRequest(Pt(c.x), Pt(c.y), Pt(1));
        EXPECT_EQ(t->HitInterior(r), c.hit) << c.x << "," << c.y << " border " << c.border;
    }
}

// A five-pointed star filled with text: every composed line lies inside the
// star (its ends tested against the polygon independently of the spans),
// including lines that sit in the points only.
TEST_F(TextInPathTest, LinesOfAStarStayInsideItsPoints) {
    std::vector<std::pair<double, double>> star;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 60 : 150;
        const double a = kPi / 2 + kPi * i / 5;
        star.emplace_back(200 + r * std::cos(a), 200 + r * std::sin(a));
    }
    OPtr<Path> path = Polygon(star);
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "word ";
    OPtr<TextInPath> t = Inside(path.get(), words.c_str());
    t->Recompose(-1, 0);
    LineTable* lines = t->Lines();
    ASSERT_NE(lines, nullptr);
    ASSERT_GT(lines->CountLines(), 5);
    const auto inside = [&](double x, double y) {
        bool in = false;
        for (size_t i = 0, j = star.size() - 1; i < star.size(); j = i++) {
            const auto& a = star[i];
            const auto& b = star[j];
            if ((a.second > y) != (b.second > y) &&
                x < (b.first - a.first) * (y - a.second) / (b.second - a.second) + a.first)
                in = !in;
        }
        return in;
    };
    int tested = 0;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        if (d.count <= 0 || d.width <= 0)
            continue;
        ++tested;
        const double y = ToPt(d.y);
        // Slanted edges are sampled on a few scanlines across the line's
        // band: an end may reach up to a point beyond the exact edge.
        EXPECT_TRUE(inside(ToPt(d.x) + 1.0, y)) << "line " << i << " from " << ToPt(d.x) << " at " << y;
        EXPECT_TRUE(inside(ToPt(d.x + d.width) - 1.0, y)) << "line " << i << " to " << ToPt(d.x + d.width);
    }
    EXPECT_GT(tested, 5);
    // Lines high up sit in the top point only: narrower than the point.
    LineDesc topLine;
    lines->GetLine(0, &topLine);
    EXPECT_GT(ToPt(topLine.y), 260);
    EXPECT_LT(ToPt(topLine.width), 40);
}

TEST_F(TextInPathTest, DetachGivesThePathAndAPlainBlockWithTheText) {
    OPtr<Path> path = Rect(0, 0, 300, 20);
    OPtr<TextInPath> t = Inside(path.get(), "detached words");
    t->Recompose(-1, 0);
    TextInPath::Detached made = t->MakeDetached();
    ASSERT_TRUE(made.path);
    ASSERT_TRUE(made.block);
    EXPECT_FALSE(made.block->IsKindOf(classid::kTextInPath));
    EXPECT_EQ(made.block->GetText(), t->GetText());
    EXPECT_EQ(made.block->GetPath(), nullptr);
    FixedRect box{};
    made.path->GetBBoxXformed(false, nullptr, &box);
    EXPECT_EQ(box.x1 - box.x0, Pt(300));
    // The cell: the row width (at least 36 pt) and, the column height being
    // below 24 pt and the box too, 144 pt.
    EXPECT_EQ(GetTagFixed(made.block.get(), tag::kRowWidth), Pt(300));
    EXPECT_EQ(GetTagFixed(made.block.get(), tag::kColumnHeight), Pt(144));
    EXPECT_EQ(GetTagFixed(made.block.get(), tag::kOriginX), 0);
    EXPECT_EQ(GetTagFixed(made.block.get(), tag::kOriginY), Pt(20));
    EXPECT_GT(made.block->Lines()->CountLines(), 0);
}

}  // namespace textinpath_test
}  // namespace iw

namespace iw {
namespace textinpath_test {

// The overflow markers of text inside and along a path clear the outer half
// of the path's stroke, as a block's marker clears its frame's: for each
// stroke width the marker moves down by half of it, and the hit test finds
// it where it is.
TEST_F(TextInPathTest, MarkersClearHalfTheStrokeWidth) {
    OPtr<Path> shape = Rect(0, 0, 100, 80);
    OPtr<TextInPath> inside = Inside(shape.get());
    OPtr<Path> line = Polygon({{0, 0}, {200, 0}});
    line->SetClosed(false, true);
    OPtr<TString> words = Text("abc");
    OPtr<TFOnPath> along(NewTFOnPath(nullptr, line.get(), words.get(), nullptr, 0, 0));
    along->Recompose(-1, 0);
    const Fixed bareInside = inside->PageMarker().y;
    const Fixed bareAlong = along->PageMarkerPoints().overflow.y;
    for (Fixed width : {Pt(1), Pt(4), Pt(10)}) {
        SCOPED_TRACE(ToPt(width));
        OPtr<BasicLine> stroke(NewBasicLine());
        stroke->Set(nullptr, nullptr, width, 0, 0, kDefaultMiterLimit, 0);
        inside->SetAttr(PropKey(Key::kStroke), stroke.get());
        along->SetAttr(PropKey(Key::kStroke), stroke.get());
        EXPECT_EQ(inside->HalfStrokeWidth(), width / 2);
        const FixedPoint a = inside->PageMarker();
        EXPECT_EQ(a.y, bareInside - width / 2);
        EXPECT_EQ(inside->HitTest(a.x, a.y, Pt(0.5), nullptr, nullptr), -3);
        const FixedPoint b = along->PageMarkerPoints().overflow;
        EXPECT_EQ(b.y, bareAlong - width / 2);
        EXPECT_EQ(along->HitTest(b.x, b.y, Pt(0.5), nullptr, nullptr), -3);
    }
}

}  // namespace textinpath_test
}  // namespace iw

namespace iw {
namespace textinpath_test {

// Collects the points of an outline walk.
struct PointsSink : OutlineSink {
    std::vector<FixedPoint> points;
    int closes = 0;
    void MoveTo(Fixed x, Fixed y) override { points.push_back({x, y}); }
    void LineTo(Fixed x, Fixed y) override { points.push_back({x, y}); }
    void CurveTo(Fixed, Fixed, Fixed, Fixed, Fixed x, Fixed y) override { points.push_back({x, y}); }
    void ClosePath() override { ++closes; }
};

TEST_F(TextInPathTest, CopyWithoutSelectedPointsHoldsTheShortenedPath) {
    // None, one and all of the four corners selected: only one selected
    // point gives a copy, a text whose path has the other three.
    const struct {
        std::vector<int16_t> selected;
        bool copied;
    } cases[] = {{{}, false}, {{1}, true}, {{0, 1, 2, 3}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected.size());
        OPtr<Path> shape = Rect(0, 0, 100, 80);
        OPtr<TextInPath> t = Inside(shape.get(), "some words inside");
        auto* path = ObjectCast<Path>(t->GetPath());
        ASSERT_NE(path, nullptr);
        for (int16_t i : c.selected)
            path->SelectPoint(i, true);
        OPtr<Element> copy(t->CopyMinusSelectedPoints());
        EXPECT_EQ(copy.get() != nullptr, c.copied);
        if (!copy)
            continue;
        auto* text = ObjectCast<TextInPath>(copy.get());
        ASSERT_NE(text, nullptr);
        auto* rest = ObjectCast<Path>(text->GetPath());
        ASSERT_NE(rest, nullptr);
        EXPECT_NE(rest, path);
        EXPECT_EQ(rest->GetPointCount(), 3);
        EXPECT_EQ(rest->GetParent(), copy.get());
        EXPECT_EQ(path->GetPointCount(), 4) << "the original keeps its path";
        EXPECT_TRUE(GetTagBool(copy.get(), tag::kRecompose));
        // The frame follows the triangle left: corner 1 (0, 80) is gone.
        EXPECT_EQ(GetTagFixed(copy.get(), tag::kColumnHeight), Pt(80));
        EXPECT_EQ(text->MarkerAnchor(), (FixedPoint{Pt(100), 0}));
    }
}

TEST_F(TextInPathTest, OutlineWalkGivesTheTextThenThePathUnlessBorderless) {
    OPtr<Path> shape = Rect(10, 20, 110, 100);
    OPtr<TextInPath> t = Inside(shape.get(), "outlined words");
    t->Recompose(-1, 0);
    PointsSink textOnly;
    PutTagBool(t.get(), tag::kBorderless, true);
    t->PathForAll(nullptr, textOnly);
    PutTagBool(t.get(), tag::kBorderless, false);
    PointsSink all;
    t->PathForAll(nullptr, all);
    // The path's own outline follows the text's.
    PointsSink own;
    t->GetPath()->PathForAll(nullptr, own);
    ASSERT_GE(own.points.size(), 4u);
    ASSERT_EQ(all.points.size(), textOnly.points.size() + own.points.size());
    EXPECT_EQ(std::vector<FixedPoint>(all.points.end() - own.points.size(), all.points.end()), own.points);
    EXPECT_EQ(all.closes, textOnly.closes + own.closes);
    EXPECT_EQ(own.points[0], (FixedPoint{Pt(10), Pt(20)}));
    // A matrix of the caller moves the path with the text.
    FixedMatrix shift = kIdentityMatrix;
    shift.tx = Pt(5);
    PointsSink moved;
    t->PathForAll(&shift, moved);
    ASSERT_EQ(moved.points.size(), all.points.size());
    EXPECT_EQ(moved.points.back().x, own.points.back().x + Pt(5));
}

}  // namespace textinpath_test
}  // namespace iw
