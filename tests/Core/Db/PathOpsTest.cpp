// Path operations: the candidate filter, attribute copy and point kinds,
// Union, Intersect, Punch, Clip, Divide, the direction operations,
// Simplify, Join, Inset Path, Expand Stroke, Transparency and the knife.
// Areas are checked against the analytic circle areas and against GEOS on
// the flattened outlines of the sources.

#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOps.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathOffset.h"
#include "Core/Props/Prefs.h"
#include "support/CommaLocale.h"

namespace iw::pathops_test {

using test::F;
using PathOpsShared = test::ElementTest;
using PathBooleanOps = test::ElementTest;
using PathInsetOps = test::ElementTest;
using PathTransparency = test::ElementTest;
using PathKnifeCuts = test::ElementTest;
using PathOpsUndo = test::ElementTest;

constexpr double kPi = 3.14159265358979323846;

// Converts 16.16 fixed point to points, so 32768 gives 0.5. The inverse of F, apart from the
// rounding F has to do.
double U(Fixed v) {
    return v / 65536.0;
}

// A closed circle of four curve points (counter-clockwise, y up).
Path* Circle(double cx, double cy, double r) {
    // Handle length for which a cubic quarter arc best follows a circle, 4/3 * (sqrt(2) - 1) of
    // the radius: 27.6 for r = 50. The curve strays from the true circle by less than 0.03 %,
    // which is why the tests can hold results against analytic areas with tolerances of a fraction
    // of a percent.
    const double k = 0.5522847498 * r;
    Path* p = test::Polyline({{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}}, true);
    // Rows follow the point order right, top, left, bottom. Each in handle faces the point before
    // and each out handle the point after: the right point has its in handle below it and its out
    // handle above. Swapping the two tables would twist every arc into a loop.
    const double in[4][2] = {{cx + r, cy - k}, {cx + k, cy + r}, {cx - r, cy + k}, {cx - k, cy - r}};
    const double out[4][2] = {{cx + r, cy + k}, {cx - k, cy + r}, {cx - r, cy - k}, {cx + k, cy - r}};
    for (int i = 0; i < 4; ++i) {
        // Kind 2 is what ClassifyPointKind gives for handles lying opposite each other on one
        // line, as these do; a point from Polyline would otherwise keep the kind it was made with.
        p->Points()[i].kind = 2;
        p->Points()[i].in = {F(in[i][0]), F(in[i][1])};
        p->Points()[i].out = {F(out[i][0]), F(out[i][1])};
    }
    return p;
}

// The outline of an element flattened into polygons (32 steps a curve).
using Ring = std::vector<std::pair<double, double>>;
// Collects one ring per MoveTo. LineTo and CurveTo extend the last ring and read its last point,
// so a MoveTo has to come first; without it rings.back() would be called on an empty vector.
struct FlattenSink : OutlineSink {
    std::vector<Ring> rings;
    void MoveTo(Fixed x, Fixed y) override { rings.push_back({{U(x), U(y)}}); }
    void LineTo(Fixed x, Fixed y) override { rings.back().push_back({U(x), U(y)}); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        // The start point is copied, not bound by reference: the push_back calls below can
        // reallocate the ring, and a reference into it would then dangle in the middle of the
        // curve.
        const auto [x0, y0] = rings.back().back();
        // Starts at 1 because the point for t = 0 is already in the ring. The last step has t = 1,
        // where b3 is 1 and the other weights are 0, so the curve ends exactly on its anchor.
        for (int i = 1; i <= 32; ++i) {
            const double t = i / 32.0, u = 1 - t;
            const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
            rings.back().push_back({b0 * x0 + b1 * U(c1x) + b2 * U(c2x) + b3 * U(x),
                                    b0 * y0 + b1 * U(c1y) + b2 * U(c2y) + b3 * U(y)});
        }
    }
    // Nothing is appended on closing. The users of the rings (Region, Covers and signedArea) join
    // the last point to the first themselves, so an open outline is treated as closed too.
    void ClosePath() override {}
};

std::vector<Ring> Flat(Element* e) {
    FlattenSink sink;
    e->PathForAll(nullptr, sink);
    return sink.rings;
}

// A null handle gives no rings, hence area 0. Each node after the head is sent as a curve from the
// node before it, so a straight side is also split into 32 steps; that adds points but does not
// change the area.
std::vector<Ring> Flat(const PHandle* ph) {
    FlattenSink sink;
    for (const PContour* c = ph ? ph->contours : nullptr; c; c = c->next) {
        sink.MoveTo(c->head->anchor.x, c->head->anchor.y);
        for (const PNode* n = c->head->next; n; n = n->next)
            sink.CurveTo(n->c1.x, n->c1.y, n->c2.x, n->c2.y, n->anchor.x, n->anchor.y);
    }
    return sink.rings;
}

// The area an element covers, from GEOS: every ring a polygon, the rings
// combined by symmetric difference (even-odd), repaired first.
class GeosArea {
public:
    GeosArea() : ctx_(GEOS_init_r()) {}
    // The geometries are destroyed before the context they were made in. Anything returned by this
    // class is therefore valid only as long as the GeosArea object lives, and callers must not
    // free it.
    ~GeosArea() {
        for (GEOSGeometry* g : owned_)
            GEOSGeom_destroy_r(ctx_, g);
        GEOS_finish_r(ctx_);
    }
    // A copy would hold the same geometry pointers and context, and both destructors would free
    // them.
    GeosArea(const GeosArea&) = delete;
    GeosArea& operator=(const GeosArea&) = delete;

    GEOSGeometry* Region(Element* e) { return Region(Flat(e)); }
    // Counts by even-odd whatever rule the element itself carries: squares of side 100 and 50, one
    // inside the other, give 10000 - 2500 = 7500 even if the element fills by winding. Starting
    // from an empty polygon makes the first ring come out unchanged and an element without rings
    // cover nothing.
    GEOSGeometry* Region(const std::vector<Ring>& rings) {
        GEOSGeometry* acc = Keep(GEOSGeom_createEmptyPolygon_r(ctx_));
        for (const Ring& r : rings) {
            // Fewer than three points enclose nothing, and GEOS refuses a closed ring of fewer
            // than four coordinates, the repeated first one included.
            if (r.size() < 3)
                continue;
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx_, static_cast<unsigned>(r.size() + 1), 2);
            // Runs one step past the end; the modulo then writes the first point again, since a
            // linear ring has to end where it starts. A square of 4 points becomes 5 coordinates.
            for (size_t i = 0; i <= r.size(); ++i)
                GEOSCoordSeq_setXY_r(ctx_, seq, static_cast<unsigned>(i), r[i % r.size()].first,
                                     r[i % r.size()].second);
            // Ownership moves inward at each call: the ring takes the sequence and the polygon
            // takes the ring. Only poly is left to destroy, once the repaired copy has been made.
            GEOSGeometry* poly = GEOSGeom_createPolygon_r(ctx_, GEOSGeom_createLinearRing_r(ctx_, seq), nullptr, 0);
            // A ring that crosses itself, like a bow tie, is not a valid polygon and the overlay
            // functions may fail on it. The repair splits it at the crossing, here into its two
            // lobes.
            GEOSGeometry* valid = Keep(GEOSMakeValid_r(ctx_, poly));
            GEOSGeom_destroy_r(ctx_, poly);
            acc = Keep(GEOSSymDifference_r(ctx_, acc, valid));
        }
        return acc;
    }
    double Area(GEOSGeometry* g) {
        double a = 0;
        GEOSArea_r(ctx_, g, &a);
        return a;
    }
    // For a polygon this is the perimeter with the borders of its holes included, which is the
    // quantity the slack of the generated quads is scaled by.
    double Length(GEOSGeometry* g) {
        double l = 0;
        GEOSLength_r(ctx_, g, &l);
        return l;
    }
    GEOSGeometry* Union(GEOSGeometry* a, GEOSGeometry* b) { return Keep(GEOSUnion_r(ctx_, a, b)); }
    // Grown by distance (shrunk where negative) with mitred corners.
    GEOSGeometry* Buffered(GEOSGeometry* g, double distance, double mitreLimit) {
        // The 32 segments per quarter circle apply to round joins and the cap style to the ends of
        // lines, so neither shapes a polygon with mitred corners. Corners whose mitre would pass
        // the limit are cut off flat.
        return Keep(GEOSBufferWithStyle_r(ctx_, g, distance, 32, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, mitreLimit));
    }
    GEOSGeometry* Intersection(GEOSGeometry* a, GEOSGeometry* b) { return Keep(GEOSIntersection_r(ctx_, a, b)); }
    GEOSGeometry* Difference(GEOSGeometry* a, GEOSGeometry* b) { return Keep(GEOSDifference_r(ctx_, a, b)); }

private:
    // Each geometry handed out by this class passes through here. A new wrapper that skips it
    // would leak its result, since the destructor frees only what this list holds.
    GEOSGeometry* Keep(GEOSGeometry* g) {
        owned_.push_back(g);
        return g;
    }
    GEOSContextHandle_t ctx_;
    std::vector<GEOSGeometry*> owned_;
};

// The analytic area of two circles of radius r with centres d apart.
double LensArea(double r, double d) {
    // Holds for 0 <= d <= 2r; beyond that acos leaves its domain and the result is NaN. For r = 50
    // and d = 60: 5000 * acos(0.6) = 4636.5, less 30 * sqrt(6400) = 2400, leaves 2236.5.
    return 2 * r * r * std::acos(d / (2 * r)) - d / 2 * std::sqrt(4 * r * r - d * d);
}

// A square of side 40 centred on (50, 50), turned 45 degrees about its
// centre by its own transform: its corners lie 28.28 from the centre
// along the axes.
RectFigure* TurnedSquare() {
    // The rectangle is centred on the origin so that the rotation leaves its centre in place; the
    // translation then carries the centre to (50, 50). An operation that applied this transform
    // twice, or not at all, would put the outline somewhere else, and the box checks would show
    // it.
    RectFigure* square = NewRectFigure(nullptr, nullptr, 0, 0, test::R(-20, -20, 20, 20), nullptr);
    FixedMatrix turn = kIdentityMatrix;
    MtxSetRotate(turn, F(45));
    turn.tx = F(50);
    turn.ty = F(50);
    // Runs last, on the finished matrix, because tx and ty were written straight into its fields.
    MtxClassify(turn);
    square->SetOwnTransform(&turn);
    return square;
}

FixedRect BoxOf(Element* e) {
    FixedRect box{};
    e->GetBBox(0, &box);
    return box;
}

// A document whose default layer holds the elements, selected in order.
struct Scene {
    DocMan doc;
    OPtr<List> selection{NewList()};
    Element* Add(Element* e, Object* fill = nullptr) {
        // Keeps a reference for the length of the call, as the element may come straight from a
        // factory with no other holder until the layer and the selection list have taken it. The
        // order of the Add calls is the stacking order: the last one added is on top.
        OPtr<Element> held(e);
        if (fill)
            test::SetFill(e, fill);
        doc.InsertElement(e, doc.GetDefaultLayer(), kAppendIndex);
        selection->Append(e);
        return e;
    }
    // Hands out raw pointers to the scene's own objects, so a context must not outlive its scene.
    // The selection is the live list, not a copy: a change to s.selection is seen by any context.
    PathOpContext Context(bool keep = false) {
        PathOpContext c;
        c.document = &doc;
        c.selection = selection.get();
        c.currentLayer = doc.GetDefaultLayer();
        c.keepSources = keep;
        return c;
    }
    Layer* LayerOf() { return doc.GetDefaultLayer(); }
    std::vector<Element*> Members() {
        std::vector<Element*> out;
        for (int16_t i = 0; i < LayerOf()->GetCount(); ++i)
            out.push_back(LayerOf()->GetElem(i));
        return out;
    }
};

// Returns -1 when nothing was thrown, so a test can also expect -1 to state that the call
// succeeds. Only ExceptionRec is caught; another exception type goes on up and fails the test.
int32_t ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return -1;
}

// Index 0 to 3 picks cyan, magenta, yellow or black, full ink being 65535. Takes strokes as well
// as fills. A missing object or colour also reads as 0, so an expected 0 alone does not prove that
// a colour is there.
uint16_t Ink(Object* fill, int i) {
    auto* proc = ObjectCast<MpObject>(fill);
    auto* color = proc ? ObjectCast<Color6>(proc->GetObjectProp(PropName(Prop::kColor), 0)) : nullptr;
    uint16_t cmyk[4] = {0, 0, 0, 0};
    if (color)
        color->GetCMYK(cmyk);
    return cmyk[i];
}

// --- Shared routines

TEST_F(PathOpsShared, PointKindsFromTheHandles) {
    auto point = [](double ix, double iy, double ox, double oy) {
        PathPoint p;
        p.anchor = {F(10), F(10)};
        p.in = {F(ix), F(iy)};
        p.out = {F(ox), F(oy)};
        return p;
    };
    // Takes fixed values as they are, for coordinates at the ends of the 32-bit range. Differences
    // there need more than 32 bits: INT32_MAX - INT32_MIN is 4294967295, which would wrap to -1.
    auto raw = [](FixedPoint anchor, FixedPoint in, FixedPoint out) {
        PathPoint p;
        p.anchor = anchor;
        p.in = in;
        p.out = out;
        return p;
    };
    struct Case {
        const char* label;
        PathPoint p;
        int16_t kind;
    };
    // Worked offsets from the anchor (10, 10): "exactly opposite" has (-3, -4) and (3, 4), one
    // line through the anchor, hence kind 2; "a bend" has (-3, -4) and (3, -4), hence 0. In the
    // last case both handles point to the left of the anchor, so they are not opposite however
    // long the first one is.
    const Case cases[] = {
        {"both handles on the anchor", point(10, 10, 10, 10), 0},
        {"vertical through the anchor", point(10, 5, 10, 15), 2},
        {"horizontal through the anchor", point(5, 10, 15, 10), 2},
        {"exactly opposite", point(7, 6, 13, 14), 2},
        {"one retracted, the other slanted", point(10, 10, 13, 14), 0},
        {"a bend", point(7, 6, 13, 6), 0},
        {"within 1 %", point(7, 6, 13.001, 14), 2},
        // Handles that reach across the whole coordinate range.
        {"opposite ends of the range", raw({0, 0}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}), 2},
        {"a bend across the range", raw({0, 0}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 1}), 0},
        {"a long and a short handle", raw({INT32_MAX, 0}, {INT32_MIN, -2}, {INT32_MAX - 65536, 1}), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyPointKind(c.p, 100), c.kind) << c.label;
}

TEST_F(PathOpsShared, FilterTakesFiguresByTheFlags) {
    Scene s;
    Element* closed = s.Add(test::RectPath(0, 0, 10, 10));
    Element* open = s.Add(test::Polyline({{0, 0}, {10, 10}}));
    Element* locked = s.Add(test::RectPath(20, 0, 30, 10));
    locked->SetLocked(true);
    // This filter and the next differ only in their first two flags, and the answer changes from
    // the closed figure to the open one. The locked rectangle is closed too, yet neither filter
    // returns it.
    OPtr<List> closedOnly(FilterPathSelection(s.selection.get(), MakePathFilter("0100101")));
    ASSERT_EQ(closedOnly->Count(), 1);
    EXPECT_EQ(closedOnly->At(0), closed);
    OPtr<List> openOnly(FilterPathSelection(s.selection.get(), MakePathFilter("1000101")));
    ASSERT_EQ(openOnly->Count(), 1);
    EXPECT_EQ(openOnly->At(0), open);
    // A plain group on top raises 54 unless allowed; a clip group gives its
    // clipping path.
    OPtr<Group> group(NewGroup());
    OPtr<Path> member(test::RectPath(0, 0, 5, 5));
    group->InsertElem(member.get(), kAppendIndex);
    s.Add(group.get());
    EXPECT_EQ(ErrorOf([&] { OPtr<List> l(FilterPathSelection(s.selection.get(), MakePathFilter("0100001"))); }),
              kErrGroupOnTop);
    // The fifth flag is the one difference from the filter that raised the error. The list then
    // holds the group's member path in place of the group itself.
    OPtr<List> withGroup(FilterPathSelection(s.selection.get(), MakePathFilter("0100101")));
    EXPECT_EQ(withGroup->Count(), 2);
    EXPECT_EQ(withGroup->At(1), member.get());
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<Path> clipPath(test::RectPath(0, 0, 8, 8));
    OPtr<Path> contents(test::RectPath(1, 1, 2, 2));
    clip->InsertElem(clipPath.get(), kAppendIndex);
    clip->InsertElem(contents.get(), kAppendIndex);
    s.Add(clip.get());
    // The clip group is now the topmost element, so the same filter that raised 54 passes although
    // the plain group is still selected below. The three entries are the closed rectangle, the
    // group's member and the clipping path; the clipped contents are not listed.
    OPtr<List> withClip(FilterPathSelection(s.selection.get(), MakePathFilter("0100001")));
    ASSERT_EQ(withClip->Count(), 3);
    EXPECT_EQ(withClip->At(2), clipPath.get());
    // An open path filled although open counts as closed.
    auto* filledOpen = static_cast<Path*>(s.Add(test::Polyline({{0, 0}, {10, 0}, {5, 5}})));
    filledOpen->SetPathFlags(static_cast<uint16_t>(filledOpen->GetPathFlags() | kPathFillOpen));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    test::SetFill(filledOpen, fill.get());
    OPtr<List> last(FilterPathSelection(s.selection.get(), MakePathFilter("0100101")));
    // Looked up from the end because the list keeps the order of the selection, and this path was
    // added last.
    EXPECT_EQ(last->At(last->Count() - 1), filledOpen);
}

TEST_F(PathOpsShared, AttributeCopySharesValuesButClonesContents) {
    OPtr<Path> from(test::RectPath(0, 0, 10, 10));
    OPtr<BasicFill> fill(test::Fill(65535, 0, 0, 0));
    test::SetFill(from.get(), fill.get());
    OPtr<Path> inside(test::RectPath(1, 1, 2, 2));
    from->SetAttr(PropKey(Key::kContents), inside.get());
    from->SetEvenOdd(true);
    OPtr<Path> to(test::RectPath(0, 0, 3, 3));
    CopyElemAttrs(from.get(), to.get());
    EXPECT_EQ(to->GetAttr(PropKey(Key::kFill)), fill.get());
    Object* copied = to->GetAttr(PropKey(Key::kContents));
    ASSERT_NE(copied, nullptr);
    // A second object is needed here: the contents are elements, and editing them through one path
    // must not change the other. The fill above is compared for the very same pointer instead.
    EXPECT_NE(copied, inside.get());
    EXPECT_TRUE(to->IsEvenOdd());
}

// --- Booleans

TEST_F(PathBooleanOps, UnionOfTwoCirclesIsOnePathWithTheBottomAttributes) {
    for (const bool keep : {false, true}) {
        Scene s;
        OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
        OPtr<BasicFill> blue(test::Fill(65535, 65535, 0, 0));
        Element* bottom = s.Add(Circle(0, 0, 50), red.get());
        Element* top = s.Add(Circle(60, 0, 50), blue.get());
        // Set on the bottom figure to show that the rule is not taken over along with its fill:
        // the union's outline no longer overlaps itself, and the result must come out with the
        // rule switched off.
        bottom->SetEvenOdd(true);
        GeosArea geos;
        // Measured before the operation, which takes the sources off the layer when they are not
        // kept.
        const double expected = geos.Area(geos.Union(geos.Region(bottom), geos.Region(top)));
        OPtr<List> shown;
        OPtr<AssocCmd> cmd = UnionIntersectOp(s.Context(keep), kPathOpUnion, &shown);
        ASSERT_TRUE(cmd);
        ASSERT_EQ(shown->Count(), 1);
        auto* result = ObjectCast<Path>(shown->At(0));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetAttr(PropKey(Key::kFill)), red.get());
        EXPECT_FALSE(result->IsEvenOdd());
        EXPECT_EQ(result->GetParent(), s.LayerOf());
        // Kept: two sources and the union make 3. Not kept: the union alone.
        EXPECT_EQ(s.LayerOf()->GetCount(), keep ? 3 : 1);
        // Two circles of area 7854 less the lens they share once: 15708 - 2236.5 = 13471.5. This
        // check has the wider tolerance because it also carries the error of the cubic arcs and of
        // the flattening, which the GEOS value shares with the result.
        const double analytic = 2 * kPi * 2500 - LensArea(50, 60);
        EXPECT_NEAR(geos.Area(geos.Region(result)), expected, expected * 0.002) << keep;
        EXPECT_NEAR(geos.Area(geos.Region(result)), analytic, analytic * 0.003) << keep;
        // Undone on the command directly, without the document's stack. Both modes must end with
        // the two sources alone: one puts them back, the other takes the added result away.
        cmd->Undo();
        EXPECT_EQ(s.LayerOf()->GetCount(), 2);
    }
}

TEST_F(PathBooleanOps, IntersectAndTooFewCandidates) {
    {
        Scene s;
        s.Add(Circle(0, 0, 50));
        EXPECT_FALSE(UnionIntersectOp(s.Context(), kPathOpUnion));
    }
    {
        Scene s;
        Element* a = s.Add(Circle(0, 0, 50));
        Element* b = s.Add(Circle(60, 0, 50));
        GeosArea geos;
        const double expected = geos.Area(geos.Intersection(geos.Region(a), geos.Region(b)));
        OPtr<List> shown;
        ASSERT_TRUE(UnionIntersectOp(s.Context(), kPathOpIntersect, &shown));
        ASSERT_EQ(shown->Count(), 1);
        EXPECT_NEAR(geos.Area(geos.Region(static_cast<Element*>(shown->At(0)))), expected, expected * 0.003);
        // Checks the checker: GEOS on the flattened circles has to agree with the formula, or the
        // comparison above would mean little.
        EXPECT_NEAR(expected, LensArea(50, 60), LensArea(50, 60) * 0.003);
    }
    {
        // Disjoint figures: both deleted, nothing added; kept: nothing.
        Scene s;
        s.Add(Circle(0, 0, 10));
        s.Add(Circle(100, 0, 10));
        // The kept run goes first because it must leave the layer as it was for the second run.
        // With nothing to add and nothing to delete there is no command at all, while the second
        // run does return one, for the deletions.
        EXPECT_FALSE(UnionIntersectOp(s.Context(true), kPathOpIntersect));
        EXPECT_EQ(s.LayerOf()->GetCount(), 2);
        ASSERT_TRUE(UnionIntersectOp(s.Context(false), kPathOpIntersect));
        EXPECT_EQ(s.LayerOf()->GetCount(), 0);
    }
}

TEST_F(PathBooleanOps, GeneratedQuadsAgreeWithGeos) {
    // Seeded pairs of quadrilaterals, some crossing themselves (bow ties),
    // some sharing an edge or a corner with the other, through Union,
    // Intersect and Punch; the areas against GEOS on the same outlines.
    std::mt19937 rng(2820);
    // Times 2.5 this gives a grid from 0 to 100 in steps that 16.16 holds exactly, so shared
    // corners and edges match to the last bit. The seed fixes the engine's output, but the
    // standard leaves the distribution's mapping open: another standard library may draw other
    // quads.
    std::uniform_int_distribution<int> coord(0, 40);
    int checked = 0;
    for (int k = 0; k < 36; ++k) {
        auto quad = [&] {
            std::vector<std::pair<double, double>> q;
            for (int i = 0; i < 4; ++i)
                q.push_back({coord(rng) * 2.5, coord(rng) * 2.5});
            return q;
        };
        auto a = quad();
        auto b = quad();
        // The edge is taken over in the opposite direction, b[0] = a[1] and b[1] = a[0]. Of the 36
        // pairs, 9 share an edge, 9 share a corner, and the other 18 are left as drawn.
        if (k % 4 == 1)
            b[0] = a[1], b[1] = a[0];  // a shared edge
        if (k % 4 == 2)
            b[2] = a[3];  // a shared corner
        // Builds fresh paths for each operation, since the operation before took its sources off
        // the layer of its own scene.
        auto make = [](const std::vector<std::pair<double, double>>& q) {
            return test::Polyline({q[0], q[1], q[2], q[3]}, true);
        };
        for (const int16_t code : {kPathOpUnion, kPathOpIntersect, kPathOpPunch}) {
            Scene s;
            Element* ea = s.Add(make(a));
            Element* eb = s.Add(make(b));
            GeosArea geos;
            GEOSGeometry* ra = geos.Region(ea);
            GEOSGeometry* rb = geos.Region(eb);
            // The second quad is added last and so lies on top, which makes it the cutter: Punch
            // is the first minus the second, not the reverse.
            GEOSGeometry* expectedRegion = code == kPathOpUnion       ? geos.Union(ra, rb)
                                           : code == kPathOpIntersect ? geos.Intersection(ra, rb)
                                                                      : geos.Difference(ra, rb);
            const double expected = geos.Area(expectedRegion);
            OPtr<List> shown;
            OPtr<AssocCmd> cmd = code == kPathOpPunch ? CutWithTopOp(s.Context(), code, &shown)
                                                      : UnionIntersectOp(s.Context(), code, &shown);
            double got = 0;
            // No command or no list counts as area 0. That is a right answer when the regions do
            // not meet, and it fails the comparison below when they do.
            if (cmd && shown)
                for (int32_t i = 0; i < shown->Count(); ++i)
                    got += geos.Area(geos.Region(static_cast<Element*>(shown->At(i))));
            // The conversion back into paths drops points within 1/6 point
            // of the one before: the boundary moves by at most that much.
            const double slack = 0.01 + kMaxDropDistance / 65536.0 * geos.Length(expectedRegion);
            // For an expected boundary 300 points long the slack is about 0.01 + 300 / 6 = 50
            // square points. The constant 0.01 is all that is left when the expected region is
            // empty and its boundary has length 0.
            EXPECT_NEAR(got, expected, slack) << "case " << k << " op " << code;
            ++checked;
        }
    }
    // 36 pairs times 3 operations; a loop that skipped cases would otherwise pass unnoticed.
    EXPECT_EQ(checked, 108);
}

TEST_F(PathBooleanOps, PunchAndClipCutWithTheTopFigure) {
    for (const int16_t code : {kPathOpPunch, kPathOpClip}) {
        Scene s;
        Element* lower = s.Add(test::RectPath(0, 0, 100, 100));
        // Its corner nearest to the circle's centre, (50, 50), is 70.7 away, beyond the radius of
        // 30. Punch therefore leaves it whole and Clip leaves nothing of it. It also lies inside
        // the lower square, which must not be cut by it: the top figure alone cuts.
        Element* under = s.Add(test::RectPath(40, 40, 50, 50));  // wholly under the top
        Element* top = s.Add(Circle(100, 100, 30));
        GeosArea geos;
        GEOSGeometry* l = geos.Region(lower);
        GEOSGeometry* t = geos.Region(top);
        const double expected = geos.Area(code == kPathOpPunch ? geos.Difference(l, t) : geos.Intersection(l, t));
        OPtr<List> shown;
        ASSERT_TRUE(CutWithTopOp(s.Context(), code, &shown));
        (void)under;
        // Punch: the lower square minus the circle, and the small square
        // whole; Clip: only the quarter circle is left.
        ASSERT_EQ(shown->Count(), code == kPathOpPunch ? 2 : 1);
        // The results come in stacking order, so entry 0 is the piece of the lower square. A
        // quarter of the circle is 706.9, so about 9293 is left by Punch and 707 by Clip.
        EXPECT_NEAR(geos.Area(geos.Region(static_cast<Element*>(shown->At(0)))), expected, expected * 0.003);
        EXPECT_EQ(s.LayerOf()->GetCount(), shown->Count());
    }
    Scene s;
    s.Add(test::RectPath(0, 0, 100, 100));
    OPtr<Group> group(NewGroup());
    OPtr<Path> member(test::RectPath(0, 0, 5, 5));
    group->InsertElem(member.get(), kAppendIndex);
    s.Add(group.get());
    // The error has to come before anything is changed: the layer still holds the square and the
    // group afterwards.
    EXPECT_EQ(ErrorOf([&] { CutWithTopOp(s.Context(), kPathOpPunch); }), kErrGroupOnTop);
    EXPECT_EQ(s.LayerOf()->GetCount(), 2);
}

// A turned rectangle is cut where it lies: its own transform turns its
// outline once. Punch by a box over the square's right half leaves the
// left half, Clip the right half; Divide with the square on top of the box
// gives the two halves and the box's rest.
TEST_F(PathBooleanOps, TurnedShapesAreCutWhereTheyLie) {
    // The square covers 40 * 40 = 1600, and a vertical line through its centre halves it. Half its
    // diagonal is 28.28, so its outline spans 21.72 to 78.28 on both axes.
    const double half = 800, diagonal = 20 * std::sqrt(2.0);
    for (const int16_t code : {kPathOpPunch, kPathOpClip}) {
        Scene s;
        s.Add(TurnedSquare());
        // Starts at the square's centre line and reaches past its right corner and both its top
        // and bottom corners, so the cut runs along x = 50 alone.
        s.Add(test::RectPath(50, 0, 120, 100));
        OPtr<List> shown;
        ASSERT_TRUE(CutWithTopOp(s.Context(), code, &shown));
        ASSERT_EQ(shown->Count(), 1);
        auto* piece = static_cast<Element*>(shown->At(0));
        GeosArea geos;
        EXPECT_NEAR(geos.Area(geos.Region(piece)), half, 1) << code;
        const FixedRect box = BoxOf(piece);
        EXPECT_NEAR(U(box.x0), code == kPathOpPunch ? 50 - diagonal : 50, 0.01) << code;
        EXPECT_NEAR(U(box.x1), code == kPathOpPunch ? 50 : 50 + diagonal, 0.01) << code;
        EXPECT_NEAR(U(box.y0), 50 - diagonal, 0.01) << code;
        EXPECT_NEAR(U(box.y1), 50 + diagonal, 0.01) << code;
    }
    Scene s;
    s.Add(test::RectPath(50, 0, 120, 100));
    s.Add(TurnedSquare());
    OPtr<List> shown;
    ASSERT_TRUE(DividePathsOp(s.Context(), &shown));
    std::vector<double> areas;
    GeosArea geos;
    for (int32_t i = 0; i < shown->Count(); ++i)
        areas.push_back(geos.Area(geos.Region(static_cast<Element*>(shown->At(i)))));
    // Sorted so that the test does not depend on the order in which the pieces are returned. The
    // box covers 70 * 100 = 7000, of which 800 lie under the square, so the largest piece has
    // 6200.
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_NEAR(areas[0], half, 1);
    EXPECT_NEAR(areas[1], half, 1);
    EXPECT_NEAR(areas[2], 7000 - half, 1);
}

// Whether the element covers the point by its own fill rule (the winding
// number of its flattened outline there).
bool Covers(Element* e, double x, double y) {
    // Counts the edges crossed by a ray running from the point towards larger x: upward edges add
    // one, downward edges take one off. Inside a counter-clockwise square the ray meets only the
    // right side, going up, which gives 1.
    int winding = 0;
    for (const Ring& r : Flat(e))
        for (size_t i = 0; i < r.size(); ++i) {
            const auto [x0, y0] = r[i];
            const auto [x1, y1] = r[(i + 1) % r.size()];
            // Cross product of the edge with the vector to the point: positive when the point is
            // to the left of the edge as travelled. For an upward edge a positive value, and for a
            // downward edge a negative one, means that the edge lies on the ray.
            const double side = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0);
            // The lower end of an edge is included and the upper one is not, so a ray through a
            // vertex where the outline goes on upwards counts one edge instead of two, and
            // horizontal edges never count.
            if (y0 <= y && y < y1 && side > 0)
                ++winding;
            else if (y1 <= y && y < y0 && side < 0)
                --winding;
        }
    // Two contours running the same way give a winding of 2 or -2 within the inner one: a hole by
    // even-odd, filled by the non-zero rule. Losing the flag on the ring's piece would thus fill
    // its hole.
    return e->IsEvenOdd() ? (winding & 1) != 0 : winding != 0;
}

// Divide of an even-odd ring lying inside a non-zero square: the ring's
// piece keeps the ring's fill rule, so that its hole stays a hole, and the
// pieces cover every point of the square once (the square's piece fills
// the ring's hole).
TEST_F(PathBooleanOps, DivideKeepsTheRuleOfAFigureInsideAnother) {
    Scene s;
    OPtr<CompositePath> ring(NewCompositePath());
    {
        OPtr<Path> outer(test::RectPath(20, 20, 60, 60));
        OPtr<Path> inner(test::RectPath(30, 30, 50, 50));
        ring->InsertElem(outer.get(), kAppendIndex);
        ring->InsertElem(inner.get(), kAppendIndex);
    }
    ring->SetEvenOdd(true);
    s.Add(ring.get());
    s.Add(test::RectPath(0, 0, 100, 100));
    OPtr<List> shown;
    ASSERT_TRUE(DividePathsOp(s.Context(), &shown));
    ASSERT_EQ(shown->Count(), 2);
    int twice = 0, missed = 0;
    // Samples lie at 0.25, 1.25 and so on up to 99.25 on both axes, 10,000 in all. The figures'
    // edges lie on whole numbers, so no sample falls on an edge, where the answer would depend on
    // rounding.
    for (double y = 0.25; y < 100; y += 1)
        for (double x = 0.25; x < 100; x += 1) {
            int covering = 0;
            for (int32_t i = 0; i < shown->Count(); ++i)
                covering += Covers(static_cast<Element*>(shown->At(i)), x, y) ? 1 : 0;
            twice += covering > 1 ? 1 : 0;
            missed += covering == 0 ? 1 : 0;
        }
    EXPECT_EQ(twice, 0) << "points covered by both pieces";
    EXPECT_EQ(missed, 0) << "points of the square left out";
}

TEST_F(PathBooleanOps, DirectionOperationsAndTheFillRule) {
    Scene s;
    auto* p = static_cast<Path*>(s.Add(test::RectPath(0, 0, 10, 10)));
    p->SetEvenOdd(true);
    OPtr<List> shown;
    ASSERT_TRUE(AlterEachPathOp(s.Context(), kPathOpReverseDirection, &shown));
    auto* reversed = ObjectCast<Path>(shown->At(0));
    ASSERT_NE(reversed, nullptr);
    EXPECT_TRUE(reversed->IsEvenOdd());
    // The reversed outline runs the other way round: the signed area flips.
    auto signedArea = [](Element* e) {
        // Shoelace sum: positive for a counter-clockwise outline, negative for a clockwise one.
        // The 10 by 10 square gives 100 or -100, so the direction shows in the sign while the
        // covered area stays the same.
        double a = 0;
        for (const Ring& r : Flat(e))
            for (size_t i = 0; i < r.size(); ++i)
                a += r[i].first * r[(i + 1) % r.size()].second - r[(i + 1) % r.size()].first * r[i].second;
        return a / 2;
    };
    EXPECT_NEAR(signedArea(reversed), -signedArea(p), 1e-6);
    // The scene's list still names the source, which the first operation replaced. The result has
    // to take its place before the next operation, or that one would work on a path no longer on
    // the layer.
    s.selection->RemoveAll();
    s.selection->Append(reversed);
    ASSERT_TRUE(AlterEachPathOp(s.Context(), kPathOpRemoveOverlap, &shown));
    EXPECT_FALSE(static_cast<Element*>(shown->At(0))->IsEvenOdd());
}

TEST_F(PathBooleanOps, SimplifyRecordsNothingWhenNothingShrinks) {
    Scene s;
    s.Add(test::RectPath(0, 0, 10, 10));
    // A square of four corners has no point to spare, so no command comes back and nothing would
    // be left to undo. A tolerance of 0 gives none either.
    EXPECT_FALSE(SimplifyPathsOp(s.Context(), kFixedOne));
    EXPECT_FALSE(SimplifyPathsOp(s.Context(), 0));
    // A densely sampled circle shrinks.
    Scene d;
    std::vector<std::pair<double, double>> pts;
    // Points 1.8 degrees apart on a radius of 50: each chord runs at most 0.006 from the arc, far
    // within the tolerance of 1, so a fit with few curves has to succeed.
    Path* dense = test::Polyline({}, true);
    for (int i = 0; i < 200; ++i)
        dense->AppendPoint(MakeCornerPoint(F(50 * std::cos(i * kPi / 100)), F(50 * std::sin(i * kPi / 100))));
    d.Add(dense);
    OPtr<List> shown;
    ASSERT_TRUE(SimplifyPathsOp(d.Context(), kFixedOne, &shown));
    EXPECT_LT(static_cast<Element*>(shown->At(0))->GetPointCount(), 200);
}

TEST_F(PathBooleanOps, SimplifyComparesPointCountsInFullWidth) {
    // 4,000 squares of eight points each (a midpoint on every side): the
    // outline has 36,000 nodes, its fit 20,000. Read as 16-bit signed
    // numbers the first would be negative and nothing would shrink.
    Scene s;
    OPtr<CompositePath> composite(NewObject<CompositePath>());
    for (int k = 0; k < 4000; ++k) {
        // Columns from the remainder, rows from the integer division by 64. The squares are 4 wide
        // and start 10 apart, so none touch and each stays a contour of its own.
        const double x = (k % 64) * 10.0, y = (k / 64) * 10.0;
        OPtr<Path> square(test::Polyline(
            {{x, y}, {x + 2, y}, {x + 4, y}, {x + 4, y + 2}, {x + 4, y + 4}, {x + 2, y + 4}, {x, y + 4}, {x, y + 2}},
            true));
        composite->InsertElem(square.get(), kAppendIndex);
    }
    // 4,000 times 8 still fits a signed 16-bit number (at most 32767). It is the outline that
    // passes the limit, with one more node per contour: 36,000 read that way would be -29536.
    EXPECT_EQ(composite->GetPointCount(), 32000);
    s.Add(composite.get());
    OPtr<List> shown;
    ASSERT_TRUE(SimplifyPathsOp(s.Context(), kFixedOne, &shown));
    auto* result = static_cast<Element*>(shown->At(0));
    EXPECT_EQ(result->GetCount(), 4000);
    // Without the midpoints four corners are left per square, 16,000 points in all.
    EXPECT_LT(result->GetPointCount(), 20000);
}

TEST_F(PathBooleanOps, DivideOfTwoCirclesGivesThreePieces) {
    Scene s;
    OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
    OPtr<BasicFill> blue(test::Fill(65535, 65535, 0, 0));
    Element* a = s.Add(Circle(0, 0, 50), red.get());
    Element* b = s.Add(Circle(60, 0, 50), blue.get());
    // A 600-point figure is neither cut nor deleted.
    Path* big = test::Polyline({}, true);
    // The figure has radius 20 about the origin, so it lies inside the first circle and reaches
    // into the second, which begins at x = 10. Taking part in the division would add pieces and
    // break the count of three.
    for (int i = 0; i < 600; ++i)
        big->AppendPoint(MakeCornerPoint(F(20 * std::cos(i * kPi / 300)), F(20 * std::sin(i * kPi / 300))));
    Element* bigElement = s.Add(big);
    GeosArea geos;
    GEOSGeometry* ra = geos.Region(a);
    GEOSGeometry* rb = geos.Region(b);
    OPtr<List> shown;
    ASSERT_TRUE(DividePathsOp(s.Context(), &shown));
    ASSERT_EQ(shown->Count(), 3);
    // Start values no area can have, so a piece that is never found fails its check below.
    double overlap = -1, onlyA = -1, onlyB = -1;
    for (int32_t i = 0; i < 3; ++i) {
        auto* piece = static_cast<Element*>(shown->At(i));
        const double area = geos.Area(geos.Region(piece));
        // The shared lens is told by its area, about 2236 against 5617 for each of the two
        // crescents, and the crescents are then told apart by their fill. The area test comes
        // first because the lens has the same blue fill as one of them.
        if (std::abs(area - geos.Area(geos.Intersection(ra, rb))) < 30) {
            overlap = area;
            EXPECT_EQ(piece->GetAttr(PropKey(Key::kFill)), blue.get());  // the upper figure wins
        } else if (piece->GetAttr(PropKey(Key::kFill)) == red.get()) {
            onlyA = area;
        } else {
            onlyB = area;
        }
    }
    EXPECT_NEAR(overlap, LensArea(50, 60), 30);
    EXPECT_NEAR(onlyA, geos.Area(geos.Difference(ra, rb)), 30);
    EXPECT_NEAR(onlyB, geos.Area(geos.Difference(rb, ra)), 30);
    EXPECT_EQ(bigElement->GetParent(), s.LayerOf());
    EXPECT_EQ(s.LayerOf()->GetCount(), 4);  // three pieces and the big figure
}

TEST_F(PathBooleanOps, JoinClosedFiguresIntoOneEvenOddPath) {
    Scene s;
    s.Add(test::RectPath(0, 0, 100, 100));
    s.Add(test::RectPath(25, 25, 75, 75));
    OPtr<List> shown;
    ASSERT_TRUE(JoinPathsOp(s.Context(), &shown));
    ASSERT_EQ(shown->Count(), 1);
    auto* joined = static_cast<Element*>(shown->At(0));
    // Checked by itself because Region combines rings by even-odd in any case: the area below
    // would be right even if the joined path filled its hole.
    EXPECT_TRUE(joined->IsEvenOdd());
    EXPECT_EQ(s.LayerOf()->GetCount(), 1);
    GeosArea geos;
    EXPECT_NEAR(geos.Area(geos.Region(joined)), 10000 - 2500, 1e-6);
    // Open paths join end to end.
    Scene o;
    o.Add(test::Polyline({{0, 0}, {10, 0}}));
    o.Add(test::Polyline({{10, 0}, {10, 10}}));
    ASSERT_TRUE(JoinPathsOp(o.Context(), &shown));
    // Two paths of two points share the end (10, 0), which must appear once in the result, not
    // twice.
    EXPECT_EQ(static_cast<Element*>(shown->At(0))->GetPointCount(), 3);
}

// --- Inset and Expand Stroke

TEST_F(PathInsetOps, StepAmountsByMode) {
    // 30 points divide by 3 without a remainder in 16.16, so the amounts compare exactly. The
    // counter g runs down from the number of steps, with 3 for the first: mode 2 gives gaps of 10,
    // 20 and 30, mode 1 gives 30, 20 and 12.5.
    const Fixed d = F(30);
    struct Case {
        int16_t mode, g;
        Fixed amount;
    };
    const Case cases[] = {
        {0, 3, d},         {0, 2, d},         {0, 1, d},                       // equal steps
        {2, 3, d / 3},     {2, 2, 2 * (d / 3)}, {2, 1, 3 * (d / 3)},           // growing gaps
        {1, 3, d},         {1, 2, 2 * (d / 3)}, {1, 1, (d / 3) * 5 / 4},       // shrinking, the last x 5/4
    };
    for (const Case& c : cases)
        EXPECT_EQ(InsetStepAmount(d, 3, c.mode, c.g), c.amount) << c.mode << " " << c.g;
}

TEST_F(PathInsetOps, InsetACircle) {
    {
        Scene s;
        OPtr<BasicFill> red(test::Fill(0, 65535, 65535, 0));
        s.Add(Circle(0, 0, 50), red.get());
        OPtr<List> shown;
        ASSERT_TRUE(InsetPathOp(s.Context(), F(10), 0, 253212, 1, 0, &shown));
        ASSERT_EQ(shown->Count(), 1);
        auto* result = static_cast<Element*>(shown->At(0));
        EXPECT_EQ(result->GetAttr(PropKey(Key::kFill)), red.get());
        GeosArea geos;
        // A circle of radius 50 inset by 10 has radius 40, hence the area pi * 1600.
        EXPECT_NEAR(geos.Area(geos.Region(result)), kPi * 1600, kPi * 1600 * 0.01);
        EXPECT_EQ(s.LayerOf()->GetCount(), 1);
    }
    {
        // Three steps: a group of three nested circles.
        Scene s;
        s.Add(Circle(0, 0, 50));
        OPtr<List> shown;
        ASSERT_TRUE(InsetPathOp(s.Context(), F(10), 0, 253212, 3, 0, &shown));
        auto* group = ObjectCast<Group>(shown->At(0));
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->GetCount(), 3);
        GeosArea geos;
        // Each step goes in by a further 10 from the one before, and the group lists the steps
        // from the outside in.
        const double radii[3] = {40, 30, 20};
        for (int16_t i = 0; i < 3; ++i)
            EXPECT_NEAR(geos.Area(geos.Region(group->GetElem(i))), kPi * radii[i] * radii[i],
                        kPi * radii[i] * radii[i] * 0.02)
                << i;
    }
    {
        // Kept sources: the inset is added and the circle stays.
        Scene s;
        s.Add(Circle(0, 0, 50));
        ASSERT_TRUE(InsetPathOp(s.Context(true), F(10), 0, 253212, 1, 0));
        EXPECT_EQ(s.LayerOf()->GetCount(), 2);
    }
    Scene none;
    none.Add(Circle(0, 0, 50));
    // A distance of 0 and a count of 0 steps each give no command.
    EXPECT_FALSE(InsetPathOp(none.Context(), 0, 0, 253212, 1, 0));
    EXPECT_FALSE(InsetPathOp(none.Context(), F(10), 0, 253212, 0, 0));
}

// Reduced from a composite path that earlier Combine items left: a curved
// outline with a narrow tip, inset by 10 with mitred corners. The offset of
// the tip makes loops within loops; the offsetter cuts off those that close
// within a few segments and leaves the outline crossing itself where one
// spans more. Resolved without its own crossings split, the trace ran
// round that crossing until its step bound raised 47. The positive area is
// GEOS's buffer of the flattened source by -10.
TEST_F(PathInsetOps, AnInsetOutlineThatStillCrossesItselfKeepsItsPositiveArea) {
    // The test frees neither source nor kept by itself; the library is reset before and after, and
    // neither handle is used past the second reset.
    PathLibraryReset();
    PHandle* source = PHandleNew();
    // The coordinates are raw 16.16 values, so that the outline comes out bit for bit as it was
    // found: 1310720 is 20 points, and 1210016 is about 18.46. Rounding them to decimals could
    // move the crossing that this test depends on.
    PHandleMoveTo(source, 1210016, 1310720);
    PHandleCurveTo(source, 805169, 2147173, -346614, 5691565, 589824, 6356992);
    PHandleCurveTo(source, 1556012, 7043560, 4631839, 3820677, 5387943, 3154677);
    PHandleCurveTo(source, 3798791, 4234550, 3209116, 2374930, 2586424, 1310720);
    PHandleLineTo(source, 1210016, 1310720);
    PHandleClosePath(source);
    // The second contour is only about 6 points high. An inset of 10 needs at least 20 points
    // across, so none of it may be left in the result, and GEOS also drops it.
    PHandleMoveTo(source, 1362384, 1048576);
    PHandleLineTo(source, 2414856, 1048576);
    PHandleCurveTo(source, 2023482, 525271, 1730280, 499797, 1362384, 1048576);
    PHandleClosePath(source);
    PHandle* kept = nullptr;
    // The minus sign makes the offset go inwards. ErrorOf returning -1 means that nothing was
    // thrown; kept is set through the capture and stays null if something was.
    EXPECT_EQ(ErrorOf([&] { kept = PHandleKeepPositive(PHandleInset(source, -F(10), kJoinMiter, 253212, true)); }), -1);
    ASSERT_NE(kept, nullptr);
    GeosArea geos;
    const double expected = geos.Area(geos.Buffered(geos.Region(Flat(source)), -10, 4));
    EXPECT_NEAR(geos.Area(geos.Region(Flat(kept))), expected, expected * 0.01);
    PathLibraryReset();
}

TEST_F(PathInsetOps, ResultsBeforeASwitchToKeepingAreCommittedToo) {
    // The first candidate is replaced; the second sits in a composite path,
    // so its multi-step group is added instead of replacing it.
    Scene s;
    Element* free = s.Add(Circle(0, 0, 50));
    OPtr<CompositePath> composite(NewObject<CompositePath>());
    OPtr<Path> inner(Circle(200, 0, 50));
    composite->InsertElem(inner.get(), kAppendIndex);
    s.Add(composite.get());
    OPtr<List> shown;
    ASSERT_TRUE(InsetPathOp(s.Context(), F(10), 0, 253212, 2, 0, &shown));
    EXPECT_EQ(shown->Count(), 2);
    // A negative index means that the element is not among the layer's children.
    EXPECT_LT(s.LayerOf()->IndexOfChild(free), 0);  // replaced
    EXPECT_EQ(inner->GetParent(), composite.get());  // stays
}

TEST_F(PathInsetOps, ExpandStrokeFillsTheOutlineInTheStrokeColour) {
    Scene s;
    Element* line = s.Add(test::Polyline({{0, 0}, {100, 0}}));
    OPtr<BasicLine> red(MakeBasicLine(OPtr<Color6>(test::Cmyk(0, 65535, 65535, 0)).get(), F(4)));
    test::SetStroke(line, red.get());
    // A width of 0 gives no command, and the line stays as it was for the real call below.
    EXPECT_FALSE(ExpandStrokeOp(s.Context(), 0, 0, 253212, 0));
    OPtr<List> shown;
    ASSERT_TRUE(ExpandStrokeOp(s.Context(), F(4), 0, 253212, 0, &shown));
    auto* outline = static_cast<Element*>(shown->At(0));
    EXPECT_EQ(outline->GetAttr(PropKey(Key::kStroke)), nullptr);
    Object* fill = outline->GetAttr(PropKey(Key::kFill));
    EXPECT_EQ(Ink(fill, 1), 65535);
    EXPECT_EQ(Ink(fill, 2), 65535);
    GeosArea geos;
    // 100 long and 4 wide, with nothing added beyond the two ends; square or round ends would make
    // the area larger.
    EXPECT_NEAR(geos.Area(geos.Region(outline)), 400, 1);
    // Read from the scene's selection, which still lists the stroked source line. The new outline
    // has no stroke to read a width from.
    const StrokeDefaults d = StrokeDefaultsFromSelection(s.selection.get());
    EXPECT_EQ(d.width, F(4));
}

TEST_F(PathInsetOps, SimplifyToleranceReadsItsDotWhateverTheLocale) {
    // The preference is stored as "0.5"; a user locale with a decimal comma
    // must not make it 0.
    MString* before = GetPrefValue("SimplifyTolerance");
    // The text is copied before the preference is overwritten, and written back below so that
    // later tests find the value they would have found without this one.
    const std::string saved = before ? before->GetString() : std::string("1");
    SetPrefByName("SimplifyTolerance", "0.5");
    Fixed tolerance = 0;
    {
        test::CommaLocaleScope comma;
        ASSERT_TRUE(comma.Active()) << comma.Reason();
        ASSERT_TRUE(RunSimplifyDialog(true, &tolerance));
    }
    SetPrefByName("SimplifyTolerance", saved);
    // 0.5 in 16.16. A parser following the comma locale would stop at the dot and give 0.
    EXPECT_EQ(tolerance, 32768);
}

TEST_F(PathInsetOps, DispatcherTakesTheDialogValuesAndPreferences) {
    // Three growing steps (mode 2) of 10 points: gaps 10/3, 20/3 and 10.
    Scene s;
    s.Add(Circle(0, 0, 50));
    SetPrefNumber("InsetSteps", 3);
    SetPrefNumber("InsetMode", 2);
    EXPECT_EQ(GetPrefNumber("InsetSteps"), 3);
    EXPECT_EQ(GetPrefNumber("NoSuchPathOpValue"), -1);
    // The context passed below has keepSources off, yet the circle has to stay: in the dispatcher
    // this preference decides, not the field of the context.
    SetPrefByName("RemoveOriginalPaths", "No");
    OPtr<AssocCmd> cmd = RunPathOperation(s.Context(), kPathOpInsetPath, false);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(s.LayerOf()->GetCount(), 2);  // the circle stays
    auto* group = ObjectCast<Group>(s.LayerOf()->GetElem(1));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetCount(), 3);
    GeosArea geos;
    // The gaps add up, so the radii are 46.67, 40 and 30. The check turns each area back into a
    // radius with sqrt(area / pi), which allows one tolerance in points for all three.
    const double radii[3] = {50 - 10.0 / 3, 50 - 10.0 / 3 - 20.0 / 3, 50 - 10.0 / 3 - 20.0 / 3 - 10};
    for (int16_t i = 0; i < 3; ++i)
        EXPECT_NEAR(std::sqrt(geos.Area(geos.Region(group->GetElem(i))) / kPi), radii[i], 0.2) << i;
    // A cancelled dialog changes nothing; repeating takes the stored values
    // without asking.
    PathOpDialogHooks hooks;
    hooks.inset = [](bool, Fixed*, int16_t*, Fixed*, const PathOpContext*) { return false; };
    SetPathOpDialogHooks(hooks);
    EXPECT_FALSE(RunPathOperation(s.Context(), kPathOpInsetPath, false));
    EXPECT_TRUE(RunPathOperation(s.Context(), kPathOpInsetPath, true));
    // Hooks stay installed until replaced. Left in place, the one that cancels would also answer
    // for operations run later.
    SetPathOpDialogHooks(PathOpDialogHooks{});
    // Transparency at 25 % accepted in the dialog.
    Scene t;
    OPtr<BasicFill> magenta(test::Fill(0, 65535, 0, 0));
    OPtr<BasicFill> cyan(test::Fill(65535, 0, 0, 0));
    t.Add(test::RectPath(0, 0, 100, 100), magenta.get());
    t.Add(test::RectPath(50, 50, 150, 150), cyan.get());
    hooks = PathOpDialogHooks{};
    hooks.alpha = [](bool, int16_t* percentage, const PathOpContext*) {
        *percentage = 25;
        return true;
    };
    SetPathOpDialogHooks(hooks);
    ASSERT_TRUE(RunPathOperation(t.Context(), kPathOpTransparency, false));
    SetPathOpDialogHooks(PathOpDialogHooks{});
    // Index 2 is the new element above the two squares, which remain at 0 and 1.
    Object* fill = t.LayerOf()->GetElem(2)->GetAttr(PropKey(Key::kFill));
    EXPECT_EQ(Ink(fill, 0), 65535);
    EXPECT_NEAR(Ink(fill, 1), 65535 / 2, 2);  // three quarters opaque: half way
    EXPECT_FALSE(RunPathOperation(t.Context(), 6, false));
}

// --- Transparency

TEST_F(PathTransparency, InksMix) {
    struct Case {
        uint16_t a, b;
        uint32_t t;
        uint16_t mixed;
    };
    // The cases follow two straight runs: t = 0 gives b, one half gives the larger of the two, and
    // 65535 gives a. With a = 40000 and b = 20000, a quarter is half way along the first run,
    // hence 30000; with the values swapped, three quarters is half way along the second.
    const Case cases[] = {
        {65535, 0, 32768, 65535}, {0, 65535, 32768, 65535},  // 50 %: the larger
        {65535, 0, 0, 0},         {65535, 0, 65535, 65535},  // 100 % the lower, 0 % the top (almost 1.0)
        {40000, 20000, 16384, 30000},                        // a quarter of the way
        {20000, 40000, 49152, 30000},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MixInk(c.a, c.b, c.t), c.mixed, 2) << c.a << " " << c.b << " " << c.t;
}

TEST_F(PathTransparency, CyanOverMagenta) {
    // At 50 % both inks show in full, at 100 % the magenta below alone, at 0 % the cyan on top
    // alone.
    for (const int16_t pct : {50, 100, 0}) {
        Scene s;
        OPtr<BasicFill> magenta(test::Fill(0, 65535, 0, 0));
        OPtr<BasicFill> cyan(test::Fill(65535, 0, 0, 0));
        s.Add(test::RectPath(0, 0, 100, 100), magenta.get());
        s.Add(test::RectPath(50, 50, 150, 150), cyan.get());
        OPtr<List> shown;
        ASSERT_TRUE(TransparencyOp(s.Context(), pct, &shown));
        ASSERT_EQ(shown->Count(), 1);
        Object* fill = static_cast<Element*>(shown->At(0))->GetAttr(PropKey(Key::kFill));
        EXPECT_EQ(Ink(fill, 0), pct == 100 ? 0 : 65535) << pct;
        // Opacity 1.0 is the 16-bit fraction 65535: the lower ink shows
        // through by 2 units.
        EXPECT_NEAR(Ink(fill, 1), pct == 0 ? 0 : 65535, 2) << pct;
        // The context does not ask to keep the sources; this operation leaves them in place anyway
        // and adds the mixed overlap as a third element.
        EXPECT_EQ(s.LayerOf()->GetCount(), 3);  // the sources stay
    }
    Scene one;
    one.Add(test::RectPath(0, 0, 10, 10));
    EXPECT_FALSE(TransparencyOp(one.Context(), 50));
}

TEST_F(PathTransparency, TintsOfOneSpotColourMixOnlyTheirTints) {
    OPtr<SpotColor6> spot(NewSpotColor6());
    const uint16_t rgb[3] = {65535, 0, 0};
    spot->InitRGB(rgb, kSpotInk, -kFixedOne);
    OPtr<TintColor6> light(NewTintColor6());
    // A quarter tint, against three quarters for the other. Mixed at one half the larger wins, as
    // with plain inks, so the result is 49152 of the same base colour and not a CMYK mixture.
    light->Init(spot.get(), 16384);
    OPtr<TintColor6> dark(NewTintColor6());
    dark->Init(spot.get(), 49152);
    OPtr<Color6> mixed(MixFillColors(light.get(), dark.get(), 32768));
    // The colour is returned with a reference that belongs to the caller. The OPtr holds one of
    // its own, so the returned one is given up here; otherwise the colour would never be freed.
    mixed->Release();
    ASSERT_TRUE(mixed->IsTint());
    EXPECT_EQ(mixed->GetBaseColor(), spot->GetBaseColor());
    EXPECT_EQ(mixed->GetTint(), 49152);
    // Two plain spot colours have no base: their inks mix.
    uint16_t a = 0, b = 0;
    // Even the same spot colour passed twice gives no base: it takes two tints to find one.
    EXPECT_EQ(FindTintBase(spot.get(), spot.get(), &a, &b), nullptr);
}

// --- Knife

TEST_F(PathKnifeCuts, AFilledRectangleCutOpenGivesTwoStrokedPieces) {
    Scene s;
    OPtr<BasicFill> green(test::Fill(65535, 0, 65535, 0));
    s.Add(test::RectPath(0, 0, 100, 50), green.get());
    // Runs past the rectangle at both ends, so it crosses the outline twice and parts it
    // completely. The knife path is never put into the document.
    OPtr<Path> knife(test::Polyline({{50, -20}, {50, 70}}));
    OPtr<List> shown;
    // With the third argument false the pieces stay open along the cut. They get a stroke one
    // point wide in the ink of the fill, which the source did not have.
    ASSERT_TRUE(KnifeCut(s.Context(), knife.get(), false, true, &shown));
    ASSERT_EQ(shown->Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        auto* piece = ObjectCast<Path>(shown->At(i));
        ASSERT_NE(piece, nullptr);
        EXPECT_FALSE(piece->IsClosed());
        auto* stroke = ObjectCast<BasicLine>(piece->GetAttr(PropKey(Key::kStroke)));
        ASSERT_NE(stroke, nullptr) << i;
        EXPECT_EQ(stroke->GetWidth(), kFixedOne);
        EXPECT_EQ(Ink(stroke, 0), 65535);
        EXPECT_EQ(Ink(stroke, 2), 65535);
        const int16_t n = piece->GetPointCount();
        EXPECT_EQ(piece->Points()[0].kind & 0xF, 0);
        EXPECT_EQ(piece->Points()[n - 1].kind & 0xF, 0);
        EXPECT_TRUE(piece->Points()[n - 1].marks & kPointSelected);
    }
    EXPECT_EQ(s.LayerOf()->GetCount(), 2);
}

TEST_F(PathKnifeCuts, ClosedCutsAndMisses) {
    {
        Scene s;
        s.Add(test::RectPath(0, 0, 100, 50));
        OPtr<Path> knife(test::Polyline({{50, -20}, {50, 70}}));
        OPtr<List> shown;
        // The same cut as in the test before, but with the third argument true, which closes each
        // piece along the knife's line.
        ASSERT_TRUE(KnifeCut(s.Context(), knife.get(), true, true, &shown));
        ASSERT_EQ(shown->Count(), 2);
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_TRUE(static_cast<Element*>(shown->At(i))->IsClosed());
    }
    {
        Scene s;
        s.Add(test::RectPath(0, 0, 100, 50));
        // Passes 100 points to the right of the rectangle: no crossing, no command, and the layer
        // is left as it was.
        OPtr<Path> knife(test::Polyline({{200, -20}, {200, 70}}));
        EXPECT_FALSE(KnifeCut(s.Context(), knife.get(), false, true));
        EXPECT_EQ(s.LayerOf()->GetCount(), 1);
    }
}

TEST_F(PathKnifeCuts, FifteenThousandPointsAreNeverCut) {
    for (const int16_t count : {int16_t(14999), int16_t(15000)}) {
        Scene s;
        Path* zigzag = test::Polyline({});
        for (int16_t i = 0; i < count; ++i)
            zigzag->AppendPoint(MakeCornerPoint(F(i * 0.01), F(i % 2)));
        s.Add(zigzag);
        // Leans by 0.005 over its length so that it does not pass through a point. Where it meets
        // the zigzag it is at about x = 50.0025, between point 5000 at 50 and point 5001 at 50.01,
        // and so it cuts that one segment.
        OPtr<Path> knife(test::Polyline({{50, -20}, {50.005, 20}}));
        OPtr<AssocCmd> cmd = KnifeCut(s.Context(), knife.get(), false, false);
        EXPECT_EQ(static_cast<bool>(cmd), count < kKnifeMaxPoints) << count;
    }
}

TEST_F(PathKnifeCuts, ClickCutAtAPointOrOnASegment) {
    {
        Scene s;
        OPtr<BasicFill> green(test::Fill(65535, 0, 65535, 0));
        s.Add(test::RectPath(0, 0, 100, 50), green.get());
        OPtr<List> shown;
        // The click is 0.5 from the corner (100, 0) on both axes, within the tolerance of 2, so
        // the path is opened at that corner. The corner then serves as both the first and the last
        // point, which turns 4 points into 5.
        ASSERT_TRUE(KnifeSplitAtPoint(s.Context(), F(100.5), F(0.5), F(2), &shown));
        ASSERT_EQ(shown->Count(), 1);
        auto* piece = ObjectCast<Path>(shown->At(0));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->GetPointCount(), 5);  // no point added
        EXPECT_FALSE(piece->IsClosed());
        EXPECT_NE(piece->GetAttr(PropKey(Key::kStroke)), nullptr);
    }
    {
        Scene s;
        s.Add(test::Polyline({{0, 0}, {100, 0}}));
        OPtr<List> shown;
        // No anchor is near, but the line is 0.5 away: a new point at x = 40 ends one piece and
        // starts the other, giving each two points.
        ASSERT_TRUE(KnifeSplitAtPoint(s.Context(), F(40), F(0.5), F(2), &shown));
        ASSERT_EQ(shown->Count(), 2);
        EXPECT_EQ(static_cast<Element*>(shown->At(0))->GetPointCount(), 2);
        EXPECT_EQ(static_cast<Element*>(shown->At(1))->GetPointCount(), 2);
        EXPECT_EQ(s.LayerOf()->GetCount(), 2);
    }
    Scene miss;
    miss.Add(test::Polyline({{0, 0}, {100, 0}}));
    EXPECT_FALSE(KnifeSplitAtPoint(miss.Context(), F(40), F(10), F(2)));
}

// A turned rectangle is cut and split where it lies: its own transform
// turns its outline once. A knife down its middle leaves a left and a
// right half; a click on its top corner opens it there.
TEST_F(PathKnifeCuts, TurnedShapesAreCutWhereTheyLie) {
    const double diagonal = 20 * std::sqrt(2.0);
    {
        Scene s;
        s.Add(TurnedSquare());
        OPtr<Path> knife(test::Polyline({{50, 0}, {50, 100}}));
        OPtr<List> shown;
        ASSERT_TRUE(KnifeCut(s.Context(), knife.get(), true, true, &shown));
        ASSERT_EQ(shown->Count(), 2);
        for (int32_t i = 0; i < 2; ++i) {
            const FixedRect box = BoxOf(static_cast<Element*>(shown->At(i)));
            // Tells the halves apart by position, since their order is not part of the test: the
            // left one begins at 21.72, the right one at about 50.
            const bool left = U(box.x0) < 40;
            EXPECT_NEAR(U(left ? box.x0 : box.x1), left ? 50 - diagonal : 50 + diagonal, 0.01) << i;
            // The knife's width takes the corners on its line off.
            EXPECT_NEAR(U(left ? box.x1 : box.x0), 50, 0.1) << i;
            EXPECT_NEAR(U(box.y0), 50 - diagonal, 0.05) << i;
            EXPECT_NEAR(U(box.y1), 50 + diagonal, 0.05) << i;
        }
    }
    Scene s;
    s.Add(TurnedSquare());
    OPtr<List> shown;
    ASSERT_TRUE(KnifeSplitAtPoint(s.Context(), F(50), F(50 + diagonal), F(2), &shown));
    ASSERT_EQ(shown->Count(), 1);
    auto* piece = ObjectCast<Path>(shown->At(0));
    ASSERT_NE(piece, nullptr);
    EXPECT_FALSE(piece->IsClosed());
    // Where the turn (in 16.16) puts the corner.
    const FixedPoint start = piece->Points()[0].anchor;
    EXPECT_NEAR(U(start.x), 50, 0.05);
    EXPECT_NEAR(U(start.y), 50 + diagonal, 0.05);
    // The opened outline still spans both side corners: the click opens the shape without taking
    // anything from it.
    const FixedRect box = BoxOf(piece);
    EXPECT_NEAR(U(box.x0), 50 - diagonal, 0.01);
    EXPECT_NEAR(U(box.x1), 50 + diagonal, 0.01);
}

TEST_F(PathKnifeCuts, PieceEndsSnap) {
    PathPoint target = MakeCornerPoint(F(10), F(10));
    // 6000 units are 0.092 points. The offset is measured on each axis alone: as a length it would
    // be 8485 units, more than the 6553 that is refused below.
    PathPoint near = MakeCornerPoint(F(10) + 6000, F(10) - 6000);
    near.out = {near.anchor.x + F(5), near.anchor.y};
    EXPECT_TRUE(SnapPointOnto(target, near));
    EXPECT_EQ(near.anchor, target.anchor);
    // The handle was 5 points to the right of its anchor and is so again after the snap, because
    // it moves along with the anchor. Left behind, it would bend the curve at the joint.
    EXPECT_EQ(near.out, (FixedPoint{F(15), F(10)}));
    // 6553 units is a tenth of a point, rounded down. At that distance the point is already too
    // far off, so the limit itself does not snap.
    PathPoint far = MakeCornerPoint(F(10) + 6553, F(10));
    EXPECT_FALSE(SnapPointOnto(target, far));
    PathPoint shortHandle = MakeCornerPoint(F(1), F(1));
    // One unit inside the limit on each axis; again the axes are taken separately, as the length
    // of this handle is 9266 units.
    shortHandle.in = {F(1) + 6552, F(1) - 6552};
    RetractShortHandles(shortHandle);
    EXPECT_EQ(shortHandle.in, shortHandle.anchor);
    // The last point is 0.05 points above the first, within the snapping distance. The nudge
    // further down does the reverse and parts ends that coincide.
    OPtr<Path> ring(test::Polyline({{0, 0}, {10, 0}, {0, 0.05}}));
    SnapPieceEnds(ring.get());
    EXPECT_EQ(ring->Points()[2].anchor, (FixedPoint{0, 0}));
    EXPECT_TRUE(EndsCoincide(ring.get()));
    NudgeFirstPoint(ring.get());
    EXPECT_FALSE(EndsCoincide(ring.get()));
}


// --- Undo and redo through the document's command stack

// The document's container bytes, the block's serial counter held at zero
// (serial numbers are never handed out twice, so undoing an insertion
// leaves the counter where it was).
std::vector<uint8_t> DocBytes(DocMan* doc) {
    OPtr<KVX3Filer> filer(new KVX3Filer());
    filer->SetMagic("KVX3");
    OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
    Block* block = doc->AccessBlock();
    // Saved before the write and put back after it even when the write throws, since the exception
    // is caught in between. A counter left at zero would give numbers already in use to new
    // objects.
    const int32_t serials = block->GetSerialCounter();
    block->SetSerialCounter(0);
    try {
        filer->Write(block, stream.get());
    } catch (const ExceptionRec& x) {
        ADD_FAILURE() << "write " << x.code() << " " << x.context();
    }
    block->SetSerialCounter(serials);
    return stream->bytes;
}

struct UndoCase {
    const char* name;
    void (*fill)(Scene& s);
    // Gets a context for the filled scene and returns the command. The lambdas leave out the list
    // of results, as the test compares whole documents.
    std::function<OPtr<AssocCmd>(const PathOpContext&)> run;
};

void TwoCircles(Scene& s) {
    // The temporary OPtr keeps the fill alive to the end of the statement; by then the circle
    // holds it as an attribute.
    s.Add(Circle(0, 0, 50), OPtr<BasicFill>(test::Fill(0, 65535, 65535, 0)).get());
    s.Add(Circle(60, 0, 50), OPtr<BasicFill>(test::Fill(65535, 65535, 0, 0)).get());
}
void TwoSquares(Scene& s) {
    s.Add(test::RectPath(0, 0, 100, 100), OPtr<BasicFill>(test::Fill(0, 65535, 0, 0)).get());
    s.Add(test::RectPath(50, 50, 150, 150), OPtr<BasicFill>(test::Fill(65535, 0, 0, 0)).get());
}
void OneCircle(Scene& s) {
    s.Add(Circle(0, 0, 50), OPtr<BasicFill>(test::Fill(0, 65535, 65535, 0)).get());
}
void DenseRing(Scene& s) {
    Path* dense = test::Polyline({}, true);
    for (int i = 0; i < 200; ++i)
        dense->AppendPoint(MakeCornerPoint(F(50 * std::cos(i * kPi / 100)), F(50 * std::sin(i * kPi / 100))));
    s.Add(dense);
}
void StrokedLine(Scene& s) {
    Element* line = s.Add(test::Polyline({{0, 0}, {100, 0}}));
    test::SetStroke(line, OPtr<BasicLine>(MakeBasicLine(OPtr<Color6>(test::Cmyk(0, 65535, 65535, 0)).get(), F(4))).get());
}
void FilledRect(Scene& s) {
    s.Add(test::RectPath(0, 0, 100, 50), OPtr<BasicFill>(test::Fill(65535, 0, 65535, 0)).get());
}

// Every kind of path operation, run through the document's command stack:
// undo gives back the document's exact bytes, redo the bytes after the
// operation, and the stack holds the one command.
TEST_F(PathOpsUndo, EveryOperationUndoesAndRedoesThroughTheDocument) {
    const UndoCase cases[] = {
        {"union", TwoCircles, [](const PathOpContext& c) { return UnionIntersectOp(c, kPathOpUnion); }},
        {"intersect", TwoCircles, [](const PathOpContext& c) { return UnionIntersectOp(c, kPathOpIntersect); }},
        {"punch", TwoCircles, [](const PathOpContext& c) { return CutWithTopOp(c, kPathOpPunch); }},
        {"clip", TwoCircles, [](const PathOpContext& c) { return CutWithTopOp(c, kPathOpClip); }},
        {"reverse", TwoCircles, [](const PathOpContext& c) { return AlterEachPathOp(c, kPathOpReverseDirection); }},
        {"overlap", TwoCircles, [](const PathOpContext& c) { return AlterEachPathOp(c, kPathOpRemoveOverlap); }},
        {"divide", TwoCircles, [](const PathOpContext& c) { return DividePathsOp(c); }},
        {"join", TwoSquares, [](const PathOpContext& c) { return JoinPathsOp(c); }},
        {"simplify", DenseRing, [](const PathOpContext& c) { return SimplifyPathsOp(c, kFixedOne); }},
        {"inset", OneCircle, [](const PathOpContext& c) { return InsetPathOp(c, F(10), 0, 253212, 1, 0); }},
        {"expand", StrokedLine, [](const PathOpContext& c) { return ExpandStrokeOp(c, F(4), 0, 253212, 0); }},
        {"transparency", TwoSquares, [](const PathOpContext& c) { return TransparencyOp(c, 50); }},
        {"knife", FilledRect,
         [](const PathOpContext& c) {
             // This path goes out of scope when the lambda returns, before the test undoes and
             // redoes, so the command must not rely on the test to keep the knife alive.
             OPtr<Path> knife(test::Polyline({{50, -20}, {50, 70}}));
             return KnifeCut(c, knife.get(), false, true);
         }},
        {"knife click", FilledRect,
         [](const PathOpContext& c) { return KnifeSplitAtPoint(c, F(100.5), F(0.5), F(2)); }},
    };
    for (const UndoCase& k : cases) {
        SCOPED_TRACE(k.name);
        Scene s;
        k.fill(s);
        const std::vector<uint8_t> before = DocBytes(&s.doc);
        OPtr<AssocCmd> cmd = k.run(s.Context());
        ASSERT_TRUE(cmd);
        const std::vector<uint8_t> after = DocBytes(&s.doc);
        // Without this an operation that changed nothing would pass all the comparisons that
        // follow.
        EXPECT_NE(after, before);
        // The test never calls DoCommand: the operation has put its own command on the stack.
        ASSERT_EQ(s.doc.GetCommandStack()->Top(), cmd.get()) << "the operation is on the undo stack";
        ASSERT_EQ(s.doc.UndoCommand(), cmd.get());
        EXPECT_EQ(DocBytes(&s.doc), before);
        ASSERT_EQ(s.doc.RedoCommand(), cmd.get());
        EXPECT_EQ(DocBytes(&s.doc), after);
        // A second undo after the redo shows that redoing leaves the command ready to be undone
        // again.
        ASSERT_EQ(s.doc.UndoCommand(), cmd.get());
        EXPECT_EQ(DocBytes(&s.doc), before);
    }
}

// An operation that takes every source out and leaves no result selects
// nothing afterwards: the sources (here the members of a group; Intersect
// takes the group out as a whole, Crop leaves it empty) are out of the
// document, and a command chosen next would work on them. Undo selects
// them again, redo nothing again.
TEST_F(PathOpsUndo, AnOperationWithoutResultsLeavesNothingSelected) {
    const struct {
        const char* name;
        std::function<OPtr<AssocCmd>(const PathOpContext&)> run;
        int16_t left;     // elements left on the layer
        int16_t members;  // members left in the group
    } cases[] = {
        {"intersect", [](const PathOpContext& c) { return UnionIntersectOp(c, kPathOpIntersect); }, 0, 2},
        {"clip", [](const PathOpContext& c) { return CutWithTopOp(c, kPathOpClip); }, 1, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Scene s;
        OPtr<Group> group(NewGroup());
        s.doc.InsertElement(group.get(), s.LayerOf(), kAppendIndex);
        for (double x : {0.0, 100.0}) {
            OPtr<Path> member(Circle(x, 0, 10));
            // Inserted by hand because Scene::Add would put the circles on the layer; only the
            // group's members, not the group, go into the selection.
            s.doc.InsertElement(member.get(), group.get(), kAppendIndex);
            s.selection->Append(member.get());
        }
        // Centred at x = 300 with radius 10, so it meets neither member, and both operations end
        // up without a result.
        s.Add(Circle(300, 0, 10));
        // Scene keeps its own list, separate from the document's selection. The document has to be
        // given the three elements as well, or there would be nothing for undo to restore.
        s.doc.SetSelection(s.selection.get(), false);
        const std::vector<uint8_t> before = DocBytes(&s.doc);
        OPtr<AssocCmd> cmd = k.run(s.Context());
        ASSERT_TRUE(cmd);
        EXPECT_EQ(s.LayerOf()->GetCount(), k.left);
        EXPECT_EQ(group->GetCount(), k.members);
        // The selection must be an empty list and not a null one; the count is read from it next.
        ASSERT_NE(s.doc.GetSelection(), nullptr);
        EXPECT_EQ(s.doc.GetSelection()->Count(), 0);
        ASSERT_EQ(s.doc.UndoCommand(), cmd.get());
        EXPECT_EQ(DocBytes(&s.doc), before);
        ASSERT_NE(s.doc.GetSelection(), nullptr);
        EXPECT_EQ(s.doc.GetSelection()->Count(), 3);
        ASSERT_EQ(s.doc.RedoCommand(), cmd.get());
        EXPECT_EQ(s.doc.GetSelection()->Count(), 0);
    }
}

// Inside a larger edit the operation becomes a part of the MultiCmd: it
// runs at once, the stack stays untouched until the MultiCmd is done, and
// one undo of the MultiCmd reverts it.
TEST_F(PathOpsUndo, InsideAMultiCmdTheOperationIsAPart) {
    Scene s;
    TwoCircles(s);
    const std::vector<uint8_t> before = DocBytes(&s.doc);
    OPtr<MultiCmd> multi(MultiCmd::Create(&s.doc, nullptr));
    PathOpContext c = s.Context();
    c.multiCmd = multi.get();
    OPtr<AssocCmd> cmd = UnionIntersectOp(c, kPathOpUnion);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(s.LayerOf()->GetCount(), 1) << "the part ran at once";
    EXPECT_EQ(s.doc.GetCommandStack()->Top(), nullptr);
    ASSERT_TRUE(multi->HasParts());
    // Taken before the MultiCmd is handed to the document, so the redo is compared with the state
    // the part produced when it first ran.
    const std::vector<uint8_t> after = DocBytes(&s.doc);
    s.doc.DoCommand(multi.get());
    EXPECT_EQ(s.doc.GetCommandStack()->Top(), multi.get());
    s.doc.UndoCommand();
    EXPECT_EQ(DocBytes(&s.doc), before);
    s.doc.RedoCommand();
    EXPECT_EQ(DocBytes(&s.doc), after);

    // Simplify from the dispatcher builds its own MultiCmd and hands it to
    // the document only when a path was replaced.
    Scene d;
    DenseRing(d);
    const std::vector<uint8_t> dense = DocBytes(&d.doc);
    ASSERT_TRUE(RunPathOperation(d.Context(), kPathOpSimplify, true));
    Command* top = d.doc.GetCommandStack()->Top();
    ASSERT_NE(ObjectCast<MultiCmd>(top), nullptr);
    d.doc.UndoCommand();
    EXPECT_EQ(DocBytes(&d.doc), dense);
    Scene round;
    round.Add(test::RectPath(0, 0, 10, 10));
    // Four corners leave nothing to simplify, so no path is replaced and no empty MultiCmd may
    // reach the undo stack.
    EXPECT_FALSE(RunPathOperation(round.Context(), kPathOpSimplify, true));
    EXPECT_EQ(round.doc.GetCommandStack()->Top(), nullptr);
}

}  // namespace iw::pathops_test
