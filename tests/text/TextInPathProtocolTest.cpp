// Text inside and along a path answering the element protocol for its
// path: clones with a path of their own, the path's attribute list and
// selection tags, the document's selection by rectangle and by click, the
// drag feedback, the marquee copy of a layer, the handle a link curve ends
// on, and the plain block made from area text.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"

namespace iw {
namespace textinpath_protocol_test {

// Small star, polyline and rectangle texts are composed and then asked for what they answer on
// their path's behalf: attributes, selection, feedback, copies and link ends. The helpers build
// path, text and composed element in that order, because markers and baselines are read from a
// composed text. Coordinates are fixed-point with y upward, and the star's vertices are whole
// points, so positions can be compared exactly. Tests that need the document's selection or layers
// place the text in a DocMan, and the others work on the bare element. Texts share state with
// their path, so several checks compare pointers and not values.
constexpr double kPi = 3.14159265358979323846;
// Fixed values carry 16 fraction bits: 1.5 becomes 98304. The cast cuts off any finer fraction
// toward zero.
constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536); }
double ToPt(Fixed v) { return v / 65536.0; }

OPtr<Path> Polygon(const std::vector<std::pair<double, double>>& points, bool closed = true) {
    OPtr<Path> path(NewPath());
    for (const auto& [x, y] : points)
        path->AppendPoint(MakeCornerPoint(Pt(x), Pt(y)));
    // Closing comes after the points are in, and only a closed path has a segment from the last
    // point back to the first.
    path->SetClosed(closed, true);
    return path;
}

// A five-pointed star about (cx, cy): outer points at radius r, inner at
// r / 2.5, the first point straight up.
OPtr<Path> Star(double cx, double cy, double r) {
    // Even points take radius r and odd ones r / 2.5, stepping 36 degrees counterclockwise from
    // straight up. Star(100, 100, 80) has point 0 at (100, 180) and an inner radius of 32.
    // Rounding to whole points keeps later comparisons exact, so changing it would move the
    // vertices the tests name.
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 ? r / 2.5 : r;
        const double a = kPi / 2 + i * kPi / 5;
        pts.push_back({std::round(cx + radius * std::cos(a)), std::round(cy + radius * std::sin(a))});
    }
    return Polygon(pts);
}

OPtr<TString> Text(const char* chars) {
    // The font tag is set before the text is made from these tags, so the characters have a known
    // font and a 10 point size to compose with.
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 10 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    return OPtr<TString>(NewTStringFromText(tags.get(), chars, static_cast<int32_t>(std::strlen(chars))));
}

OPtr<TextInPath> Inside(Element* path, const char* chars = "words inside the star shape") {
    OPtr<TString> text = Text(chars);
    OPtr<TextInPath> t(NewTextInPath(nullptr, path, text.get(), 1, Pt(4), nullptr));
    // Without composing here, the tests that read lines, baselines or the overflow marker would
    // have nothing to work from.
    t->Recompose(-1, 0);
    return t;
}

// Records what a drag or selection feedback draws.
class Recorder final : public DrawEnv {
public:
    void DrawHandle(int16_t, Fixed, Fixed) override { ++handles; }
    void FramePolygon(const FixedPoint*, int32_t) override { ++polygons; }
    // Keeps the bare pointer so that the framed segments can be counted. The tests never look
    // through it, as the figure may not outlive the drawing call.
    void FramePath(Element* figure, const FixedMatrix*, int32_t) override { framed.push_back(figure); }
    void DrawLine(FixedPoint from, FixedPoint to) override { lines.push_back({from, to}); }
    std::vector<std::pair<FixedPoint, FixedPoint>> lines;
    std::vector<Element*> framed;
    int handles = 0, polygons = 0;
};

class TextInPathProtocolTest : public ::testing::Test {
protected:
    // The drawing port is opened after the reset and closed before the next one, so TearDown
    // undoes these steps in reverse.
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

TEST_F(TextInPathProtocolTest, AttributesAndSelectionTagsAreThePathsAndACloneOwnsItsPath) {
    OPtr<Path> star = Star(100, 100, 80);
    OPtr<TextInPath> t = Inside(star.get());
    auto* path = ObjectCast<Path>(t->GetPath());
    ASSERT_NE(path, nullptr);
    ASSERT_NE(path->GetAttrList(), nullptr) << "a path made without a list shares the text's";
    // One list is shared, not two equal ones. The tag read below must give the same pointer, so
    // all three ways of asking lead to the path's list.
    EXPECT_EQ(t->GetAttrList(), path->GetAttrList());
    EXPECT_EQ(GetTagObject(t.get(), tag::kAttributeList), path->GetAttrList());

    // The selection tags are the path's: none, one and all points selected.
    const struct {
        int16_t selected;
        int32_t count;
    } selections[] = {{0, 0}, {1, 1}, {10, 10}};
    for (const auto& c : selections) {
        // Clearing first makes the count depend on this row alone. The star has 10 points, so the
        // last row selects the whole path.
        path->SelectAllPoints(false);
        for (int16_t i = 0; i < c.selected; ++i)
            path->SelectPoint(i, true);
        EXPECT_EQ(GetTagInt(t.get(), kPathSelectedCountTag), c.count) << c.selected;
        // Compared with the path's own answer, so the tag is tested for agreeing with the path and
        // not for a rule repeated here.
        EXPECT_EQ(GetTagInt(t.get(), kPathWhollySelectedTag) != 0, path->IsWholeSelected()) << c.selected;
    }
    path->SelectAllPoints(false);

    // An attribute set on the text lands in the path's list.
    OPtr<BasicLine> stroke(NewBasicLine());
    stroke->Set(nullptr, nullptr, Pt(3), 0, 0, kDefaultMiterLimit, 0);
    t->SetAttr(PropKey(Key::kStroke), stroke.get());
    // The stroke is read back from the path and that object is compared with the text's answer, so
    // the test does not rely on the list keeping the very object passed in.
    Object* shown = path->GetAttr(PropKey(Key::kStroke));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(t->GetAttr(PropKey(Key::kStroke)), shown);

    // A clone has a path and a list of its own: its attributes change
    // without touching the original's, and its path names it as parent.
    OPtr<TextInPath> copy(static_cast<TextInPath*>(t->Clone()));
    ASSERT_NE(copy->GetPath(), nullptr);
    EXPECT_NE(copy->GetPath(), path);
    // The parent link is checked on both sides: the clone's path must name the clone, and cloning
    // must not take the original's path away from it.
    EXPECT_EQ(copy->GetPath()->GetParent(), copy.get());
    EXPECT_EQ(path->GetParent(), t.get());
    EXPECT_NE(copy->GetAttrList(), t->GetAttrList());
    EXPECT_EQ(copy->GetAttrList(), copy->GetPath()->GetAttrList());
    // Setting null removes the stroke. If the two texts still shared a list, the original would
    // lose its stroke here as well.
    copy->SetAttr(PropKey(Key::kStroke), nullptr);
    EXPECT_EQ(copy->GetAttr(PropKey(Key::kStroke)), nullptr);
    EXPECT_EQ(t->GetAttr(PropKey(Key::kStroke)), shown) << "the original keeps its stroke";

    // A new list stored as tag 1617 goes to the path.
    OPtr<PropLst> list(static_cast<PropLst*>(t->GetAttrList()->Clone()));
    PutTagObject(t.get(), tag::kAttributeList, list.get());
    // The list itself is taken over, not its contents. Were only the text to hold it, path and
    // text would answer from different lists from here on.
    EXPECT_EQ(path->GetAttrList(), list.get());
    EXPECT_EQ(t->GetAttrList(), list.get());
}

// A star text placed in a document, for the document's selection calls.
class TextInPathInDocument : public TextInPathProtocolTest {
protected:
    TextInPath* Place(DocMan& doc, double cx, double cy, double r) {
        OPtr<TextInPath> t;
        {
            // The text is made and composed with the document as the current context. The scope
            // ends before the insertion, which goes to the document directly.
            CurrentDocContextScope scope(&doc);
            OPtr<Path> star = Star(cx, cy, r);
            t = Inside(star.get());
        }
        doc.InsertElement(t.get(), doc.GetDefaultLayer(), kAppendIndex);
        // The local reference ends here and the inserted text is kept by the document, so the
        // pointer is good only while that document lives.
        return t.get();
    }
    // The cases below use kind 5 for a region and kind 2 for a click. The element stays unset for
    // a region, which searches the document, and a click fills it in afterwards.
    static SelectionRequest Request(int16_t kind, const FixedRect& rect, int32_t flags = 0) {
        SelectionRequest r;
        r.kind = kind;
        r.rect = rect;
        r.tolerance = Pt(1);
        r.flags = flags;
        return r;
    }
    static bool Selected(DocMan& doc, Element* e) { return doc.GetOrderList()->IsSelected(e); }
};

TEST_F(TextInPathInDocument, ARegionPicksThePathsPointsAndAClickTheMarker) {
    // The star's top point is (100, 180); a region round it holds that
    // point only.
    const FixedRect top{Pt(90), Pt(170), Pt(110), Pt(190)};
    const struct {
        const char* label;
        FixedRect rect;
        // Flag 4 leaves the path's points out of the choice. The text is then selected only when
        // the region takes in all of it, and no point is selected even then.
        int32_t flags;
        bool selected;
        int16_t points;
    } cases[] = {
        {"a region over one point", top, 0, true, 1},
        {"a region over the whole star", FixedRect{0, 0, Pt(200), Pt(200)}, 0, true, 10},
        {"a region over one point, paths ignored", top, 4, false, 0},
        {"a region over the whole star, paths ignored", FixedRect{0, 0, Pt(200), Pt(200)}, 4, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new document for each row keeps the points selected by one region from being counted
        // in the next.
        DocMan doc;
        TextInPath* t = Place(doc, 100, 100, 80);
        SelectionRequest request = Request(5, c.rect, c.flags);
        doc.SelectInRect(request);
        EXPECT_EQ(Selected(doc, t), c.selected);
        EXPECT_EQ(t->GetPath()->CountSelectedPoints(), c.points);
    }
    // A click on the overflow marker answers the marker, before the path.
    DocMan doc;
    TextInPath* t = Place(doc, 100, 100, 80);
    // The marker's place comes from the composed text, and the click is a rectangle of no size
    // there, leaving only the 1 point tolerance round it.
    const FixedPoint marker = t->PageMarker();
    SelectionRequest click = Request(2, FixedRect{marker.x, marker.y, marker.x, marker.y});
    click.element = t;
    EXPECT_EQ(doc.SelectElementInRect(click), kPartSpecial3);
    EXPECT_EQ(t->GetPath()->CountSelectedPoints(), 0);
    // A click on a point of the path picks that point.
    SelectionRequest onPoint = Request(2, FixedRect{Pt(100), Pt(180), Pt(100), Pt(180)});
    onPoint.element = t;
    // The answer counts points from 1, so the star's top, index 0 in the path, answers 1.
    EXPECT_EQ(doc.SelectElementInRect(onPoint), 1) << "point 1";
    EXPECT_EQ(t->GetPath()->CountSelectedPoints(), 1);
}

TEST_F(TextInPathInDocument, TheLayersMarqueeCopyTakesTheTextWithAPathOfItsOwn) {
    DocMan doc;
    TextInPath* t = Place(doc, 100, 100, 80);
    Element* path = t->GetPath();
    const struct {
        const char* label;
        // The excluded path matters only while it is shown. The third and fourth rows differ in
        // nothing but the border, and the text is left out in the third and copied in the fourth.
        bool excludePath, displayBorder, lens;
        FixedRect rect;
        bool copied;
    } cases[] = {
        {"meeting the rectangle", false, true, false, FixedRect{Pt(90), Pt(90), Pt(110), Pt(110)}, true},
        {"away from the rectangle", false, true, false, FixedRect{Pt(500), Pt(500), Pt(600), Pt(600)}, false},
        {"its shown path excluded", true, true, false, FixedRect{Pt(90), Pt(90), Pt(110), Pt(110)}, false},
        {"its hidden path excluded", true, false, false, FixedRect{Pt(90), Pt(90), Pt(110), Pt(110)}, true},
        {"a lens-filled path", false, true, true, FixedRect{Pt(90), Pt(90), Pt(110), Pt(110)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // All rows run on one document and one text, so each sets both the border and the fill
        // again and takes nothing over from the row before.
        PutTagBool(t, tag::kDisplayBorder, c.displayBorder);
        OPtr<LensFill> lens;
        if (c.lens) {
            lens = NewLensFill();
            path->SetAttr(PropKey(Key::kFill), lens.get());
        } else {
            path->SetAttr(PropKey(Key::kFill), nullptr);
        }
        OPtr<Group> into(NewGroup());
        // The rectangle chooses what is copied and the transform moves the copy. The exclusion
        // names the path, not the text that holds it.
        CopyRequest request;
        request.rect = c.rect;
        MtxSetTranslate(request.transform.matrix, Pt(7), Pt(-3));
        request.excluded = c.excludePath ? path : nullptr;
        doc.GetDefaultLayer()->CopyIfInRect(into.get(), request);
        ASSERT_EQ(into->GetCount(), c.copied ? 1 : 0);
        if (!c.copied)
            continue;
        auto* copy = ObjectCast<TextInPath>(into->GetElem(0));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, t);
        ASSERT_NE(copy->GetPath(), nullptr);
        EXPECT_NE(copy->GetPath(), path);
        // Moved by the request; the document's text stays.
        FixedRect moved{}, original{};
        copy->GetBBox(0, &moved);
        t->GetBBox(0, &original);
        // Moving right by 7 shifts the left edge by 7, and moving down by 3 lowers the top edge by
        // 3. Reading the original's box after the copy also shows where the document's text now
        // stands.
        EXPECT_EQ(moved.x0, original.x0 + Pt(7));
        EXPECT_EQ(moved.y1, original.y1 - Pt(3));
        // The copied path refers back to the document's path only when a lens fill is involved. In
        // the other copied rows the tag must not name it.
        EXPECT_EQ(GetTagObject(copy->GetPath(), kOriginalLensTag) == path, c.lens);
        into->RemoveElem(copy);
    }
    // The last row leaves its lens on the path, so the fill is cleared while the document is still
    // there.
    path->SetAttr(PropKey(Key::kFill), nullptr);
}

TEST_F(TextInPathInDocument, TextAlongAPathAnswersItsHandlesAndEndsLinkCurvesOnItsPolyline) {
    DocMan doc;
    OPtr<TFOnPath> along;
    {
        CurrentDocContextScope scope(&doc);
        // An open path, as its two ends are where the text's start and end handles are asked for
        // below. The middle vertex at (100, 50) gives the link test a corner that is not an end.
        OPtr<Path> line = Polygon({{0, 0}, {100, 50}, {200, 0}}, false);
        OPtr<TString> words = Text("along");
        along = NewTFOnPath(nullptr, line.get(), words.get(), nullptr, 1, 0);
        // Composed inside the document scope, before the marker points are read.
        along->Recompose(-1, 0);
    }
    doc.InsertElement(along.get(), doc.GetDefaultLayer(), kAppendIndex);
    const TFOnPath::MarkerSet marks = along->PageMarkerPoints();
    const struct {
        const char* label;
        FixedPoint at;
        // The handles answer negative part codes, which keeps them apart from path points, whose
        // answers count up from 1.
        int32_t part;
    } clicks[] = {{"start handle", marks.start, -4}, {"end handle", marks.end, -5}};
    for (const auto& c : clicks) {
        SelectionRequest click = Request(2, FixedRect{c.at.x, c.at.y, c.at.x, c.at.y});
        click.element = along.get();
        EXPECT_EQ(doc.SelectElementInRect(click), c.part) << c.label;
    }
    // The vertex of the top polyline nearest to the point.
    const struct {
        // From (90, 200) the corner (100, 50) is about 150 away and both ends are more than 200
        // away. From (250, -20) the end (200, 0) is about 54 away, nearer than the corner at about
        // 165.
        FixedPoint from, vertex;
    } cases[] = {{{Pt(90), Pt(200)}, {Pt(100), Pt(50)}}, {{Pt(250), Pt(-20)}, {Pt(200), 0}}};
    for (const auto& c : cases) {
        FixedPoint q{};
        along->NearestHandle(c.from.x, c.from.y, &q);
        EXPECT_EQ(q, c.vertex);
    }
}

TEST_F(TextInPathProtocolTest, AnExchangeWithACommandsCopyKeepsEachPathWithItsText) {
    OPtr<Path> star = Star(100, 100, 80);
    OPtr<TextInPath> t = Inside(star.get());
    // The text has not been moved yet, so its anchor serves as a document position as it stands.
    // After the move the anchors have to go through the block matrix first.
    const FixedPoint before = t->MarkerAnchor();
    // The copy a command edits: moved as a whole, then exchanged with the
    // document's text.
    OPtr<TextInPath> copy(static_cast<TextInPath*>(t->Clone()));
    TransformRecord move;
    MtxSetTranslate(move.matrix, Pt(30), Pt(-20));
    copy->Transform(move, kPartWhole, 0);
    // The two objects stay where they are and exchange what they hold: t ends up with the moved
    // path and copy with the one left in place. Each path's parent must change along with it, or
    // it would name the other text.
    t->Swap(*copy);
    ASSERT_NE(t->GetPath(), nullptr);
    ASSERT_NE(copy->GetPath(), nullptr);
    EXPECT_EQ(t->GetPath()->GetParent(), t.get());
    EXPECT_EQ(copy->GetPath()->GetParent(), copy.get());
    EXPECT_EQ(t->GetAttrList(), t->GetPath()->GetAttrList());
    // The shape the lines fit and the marker follow the path the text holds.
    const FixedPoint anchor = t->MarkerAnchor();
    // The anchor is in the text's own space, while the path's box below is in document space, so
    // it is transformed before the two are compared.
    const FixedPoint moved = MtxTransformPoint(t->BlockMatrix(), anchor.x, anchor.y);
    FixedRect box{};
    t->GetPath()->GetBBox(0, &box);
    // With y upward, y0 is the bottom edge. The star's two lowest vertices round to y 35, and the
    // move by -20 puts them at 15.
    EXPECT_EQ(moved.y, box.y0) << "the marker under the moved path's lowest vertex";
    EXPECT_EQ(moved.y, before.y - Pt(20));
    const FixedPoint old = copy->MarkerAnchor();
    EXPECT_EQ(MtxTransformPoint(copy->BlockMatrix(), old.x, old.y), before) << "the copy keeps the old place";
}

TEST_F(TextInPathProtocolTest, DragFeedbackShowsThePathAndTheBaselinesOfAWholeDrag) {
    OPtr<Path> star = Star(100, 100, 80);
    OPtr<TextInPath> t = Inside(star.get());
    LineTable* lines = t->Lines();
    ASSERT_NE(lines, nullptr);
    // Counts the lines that hold at least one character, since a line without any gets no
    // baseline.
    int32_t shown = 0;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        shown += d.count > 0;
    }
    // At least one line must have characters, or the search for the first such line below would
    // end on an empty one and the baseline comparisons would prove nothing.
    ASSERT_GT(shown, 0);
    TransformRecord move;
    MtxSetTranslate(move.matrix, Pt(20), Pt(10));
    // The whole text: the path's outline and every baseline, moved.
    Recorder whole;
    // Part kPartWhole with no flags moves everything, so the path outline and the baselines are
    // both expected.
    t->DrawPartDrag(kPartWhole, 0, move, &whole, false);
    EXPECT_FALSE(whole.framed.empty()) << "the path's segments";
    ASSERT_EQ(static_cast<int32_t>(whole.lines.size()), shown);
    LineDesc first;
    // Baselines are recorded in line order with empty lines skipped, so the first recorded one
    // belongs to the first line that has characters.
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        lines->GetLine(i, &first);
        if (first.count > 0)
            break;
    }
    // A baseline runs from the line's origin to the origin plus the line's width. Both ends get
    // the same (20, 10), so its length does not change.
    EXPECT_EQ(whole.lines[0].first, (FixedPoint{first.x + Pt(20), first.y + Pt(10)}));
    EXPECT_EQ(whole.lines[0].second, (FixedPoint{first.x + first.width + Pt(20), first.y + Pt(10)}));
    // Constrained: only the move of the origin, so that a turning drag
    // leaves the baselines level and as long as they are.
    TransformRecord turn;
    // A quarter turn counterclockwise with a move: x, y goes to 20 - y, x + 10. A level baseline
    // of width w turns into an upright one rising by w, which tells the two modes apart at once.
    MtxSetValues(turn.matrix, 0, kFixedOne, -kFixedOne, 0, Pt(20), Pt(10));
    Recorder constrained;
    // Flag 8 is what constrains the drag. The same matrix goes to the unflagged call below, so any
    // difference comes from the flag alone.
    t->DrawPartDrag(kPartWhole, 8, turn, &constrained, false);
    ASSERT_EQ(static_cast<int32_t>(constrained.lines.size()), shown);
    const auto& [from, to] = constrained.lines[0];
    EXPECT_EQ(to.x - from.x, first.width);
    EXPECT_EQ(to.y, from.y);
    Recorder turned;
    t->DrawPartDrag(kPartWhole, 0, turn, &turned, false);
    EXPECT_EQ(turned.lines[0].second.y - turned.lines[0].first.y, first.width) << "unconstrained, the turn shows";
    // One selected point dragged: the path's reshaped segments only.
    auto* path = ObjectCast<Path>(t->GetPath());
    // In the closed star, point 0 joins the segments to points 1 and 9, which gives the count of
    // two below. With only some points selected the drag reshapes the path, although the part
    // passed is a whole-copy one.
    path->SelectPoint(0, true);
    Recorder part;
    t->DrawPartDrag(kPartWholeCopy, 0, move, &part, false);
    EXPECT_EQ(part.framed.size(), 2u) << "the two segments at the moved point";
    EXPECT_TRUE(part.lines.empty()) << "no baselines: the text reflows";
}

TEST_F(TextInPathProtocolTest, ALinkCurveEndsOnTheNearestVertexOfTheNextTextsShape) {
    OPtr<Path> star = Star(300, 100, 80);
    OPtr<TextInPath> next = Inside(star.get());
    OPtr<TString> words = Text("a block linked to the star");
    OPtr<TextColumn> block(NewTextColumn(nullptr, words.get(), Pt(40), Pt(100), 0, 1, 0, Pt(100)));
    // From a point left of the star the nearest vertex is the left outer
    // point (300 - 80 cos 18°, 100 + 80 sin 18°), rounded.
    const struct {
        // The second start lies straight above the star, so its nearest vertex is the top point at
        // 100 + 80 = 180.
        FixedPoint from;
        FixedPoint vertex;
    } cases[] = {
        {{Pt(100), Pt(125)}, {Pt(224), Pt(125)}},
        {{Pt(300), Pt(400)}, {Pt(300), Pt(180)}},
    };
    for (const auto& c : cases) {
        FixedPoint q{};
        next->NearestHandle(c.from.x, c.from.y, &q);
        EXPECT_EQ(q, c.vertex);
        // The box starts as a single point at the curve's start and is widened by the call. In the
        // first row it must come to span x from 100 to at least 224 to take in the vertex.
        FixedRect box{c.from.x, c.from.y, c.from.x, c.from.y};
        block->DrawLinkCurve(next.get(), c.from.x, c.from.y, &box, nullptr);
        EXPECT_TRUE(box.x0 <= c.vertex.x && box.x1 >= c.vertex.x && box.y0 <= c.vertex.y && box.y1 >= c.vertex.y)
            << "the curve reaches the vertex";
    }
}

TEST_F(TextInPathProtocolTest, AreaTextBecomesAPlainBlockWithTheFramesSettings) {
    // A 300 by 200 rectangle with its left edge at 10, the value the block's origin is checked
    // against at the end.
    OPtr<Path> rect = Polygon({{10, 20}, {10, 220}, {310, 220}, {310, 20}});
    OPtr<TString> text = Text("imported area text in three columns of a rectangle");
    OPtr<TextInPath> t(NewTextInPath(nullptr, rect.get(), text.get(), 3, Pt(18), nullptr));
    // A nonzero inset makes the later zero checks meaningful, as the block must drop it and not
    // merely never have had one.
    PutTagFixed(t.get(), tag::kPathInsetLeft, Pt(5));
    PutTagInt(t.get(), tag::kBalance, 1);
    // The inset changes the shape the lines have to fit, so the shape is updated first and the
    // lines are composed to it afterwards.
    t->UpdateWrapShape();
    t->Recompose(-1, 0);
    OPtr<TextColumn> block(t->MakeTextColumn());
    ASSERT_NE(block.get(), nullptr);
    EXPECT_FALSE(block->IsKindOf(classid::kTextInPath));
    // The block refers to the same text object, not to a copy of its characters.
    EXPECT_EQ(block->GetText(), text.get());
    EXPECT_EQ(GetTagInt(block.get(), tag::kColumns), 3);
    EXPECT_EQ(GetTagFixed(block.get(), tag::kColumnGutter), Pt(18));
    EXPECT_EQ(GetTagInt(block.get(), tag::kAutoExpand), kExpandHeight);
    EXPECT_TRUE(GetTagBool(block.get(), tag::kBalance));
    // The block has no path to stand off from, so the source's left inset of 5 must not come
    // through under any of the inset tags.
    for (TagId inset : {tag::kPathInsetLeft, tag::kInsetLeft, tag::kInsetTop, tag::kInsetRight, tag::kInsetBottom})
        EXPECT_EQ(GetTagFixed(block.get(), inset), 0) << inset;
    EXPECT_EQ(GetTagFixed(block.get(), tag::kRowWidth), GetTagFixed(t.get(), tag::kRowWidth))
        << "three columns keep their width";
    // The rectangle's own left edge, without the inset of 5 added.
    EXPECT_EQ(GetTagFixed(block.get(), tag::kOriginX), Pt(10));
    EXPECT_GT(block->Lines()->GetCount(), 0);
    // Without a path or without text: none.
    OPtr<TextInPath> empty(NewObject<TextInPath>());
    EXPECT_EQ(empty->MakeTextColumn(), nullptr);
}

}  // namespace textinpath_protocol_test
}  // namespace iw
