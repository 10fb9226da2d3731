// Arcs, arrowheads, run-arounds and generated artwork through the host's own
// callback tables. The arcs are checked against an independent
// construction: each segment of at most a quarter turn is the circular
// cubic with handles 4/3 tan(theta/4) of the radius along the tangents of
// its ends, scaled to the ellipse, within 1/65536.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CallbackHostFixture.h"
#include "Core/Db/ArrowPath.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/Group.h"
#include "Core/Db/NewBlend.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Object/Tag.h"
#include "Core/Props/ElementTypes.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/TString.h"

namespace iw::mutant_test {
namespace {

// Host coordinates, angles and widths are 32-bit integers with 16 fraction bits, so one point or
// one degree is 65536 units. The tests state their values in plain doubles and convert at the edge
// through Fx and Pt.
constexpr double kOne = 65536.0;
constexpr double kPi = 3.14159265358979323846;

// Rounds to the nearest unit, halves away from zero, so Fx(-v) equals -Fx(v) and backward arcs get
// exactly mirrored input. Fx(0.25) is 16384. The result must fit int32_t, which limits the
// argument to just under 32768 in size.
int32_t Fx(double points) { return int32_t(std::lround(points * kOne)); }
double Pt(int32_t fixed) { return fixed / kOne; }

// Coordinates in points, kept as doubles so that the expected values carry no fixed-point rounding
// of their own.
struct Expected {
    double x, y;
};
// Mirrors one path record: the handle towards the previous anchor, the anchor itself, and the
// handle towards the next one.
struct ExpectedTriple {
    Expected in, anchor, out;
};

// The oracle: the arc's records built from tangents, not from angles.
std::vector<ExpectedTriple> OracleArc(double x0, double y0, double x1, double y1, double start, double sweep,
                                      bool pie) {
    // The rectangle gives the radii and the centre: {10, 20, 110, 80} has rx 50, ry 30 and its
    // centre at (60, 50). All later points are this centre plus scaled cosines and sines, so y
    // grows as the angle goes from 0 to 90.
    const double rx = (x1 - x0) / 2, ry = (y1 - y0) / 2, cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    auto at = [&](double deg) {
        const double t = deg * kPi / 180;
        return Expected{cx + rx * std::cos(t), cy + ry * std::sin(t)};
    };
    auto tangent = [&](double deg) {  // derivative per radian
        const double t = deg * kPi / 180;
        return Expected{-rx * std::sin(t), ry * std::cos(t)};
    };
    // fmod keeps the sign of its first argument, so a negative start needs the added turn: -90
    // becomes 270, while 400 becomes 40.
    double a = std::fmod(start, 360.0);
    if (a < 0)
        a += 360;
    // The direction is split from the size of the sweep, so the loop always counts a positive
    // remainder down and only the steps and handles change sign.
    const double dir = sweep >= 0 ? 1 : -1;
    // Whole turns drop out here: 450 leaves 90, and exactly 360 leaves 0, so a full turn adds no
    // segment at all.
    double left = std::fmod(std::fabs(sweep), 360.0);
    std::vector<ExpectedTriple> out;
    const Expected p0 = at(a);
    // The start record begins with both handles on the anchor. The first segment then overwrites
    // only the outgoing one, so the incoming handle stays retracted, as it does when the sweep is
    // empty.
    out.push_back({p0, p0, p0});
    // The small threshold keeps a rounding remainder from the subtractions from adding one more,
    // almost empty, segment.
    while (left > 1e-9) {
        // Full quarters come first and the rest last: 135 degrees is cut into 90 and 45, which
        // with the start record makes three records.
        const double phi = std::min(left, 90.0);
        // For a full quarter k is about 0.5523 and for 45 degrees about 0.2652. It is worked out
        // per segment because the last one may be shorter than the others.
        const double k = 4.0 / 3.0 * std::tan(phi * kPi / 180 / 4);
        // The tangents are derivatives towards growing angles. Multiplying by dir below turns them
        // along the path when the sweep runs backwards.
        const Expected t0 = tangent(a), t1 = tangent(a + dir * phi), e = at(a + dir * phi);
        const Expected s = out.back().anchor;
        // A segment completes the outgoing handle of the record already stored and then appends
        // its own end, so this must come before the push_back that changes what back() means.
        out.back().out = {s.x + dir * k * t0.x, s.y + dir * k * t0.y};
        out.push_back({{e.x - dir * k * t1.x, e.y - dir * k * t1.y}, e, e});
        a += dir * phi;
        left -= phi;
    }
    // The last arc record keeps its outgoing handle on its anchor and the centre's incoming handle
    // lies on that same point, so the side to the centre is straight. The centre's outgoing handle
    // is retracted too, which makes the closing side straight as well.
    if (pie) {
        const Expected end = out.back().anchor;
        out.push_back({end, {cx, cy}, {cx, cy}});
    }
    return out;
}

// The tolerance is one fixed-point unit whatever the size of the ellipse. Both axes use EXPECT, so
// a miss in x does not hide one in y.
void ExpectNear(const PexFixedPoint& got, const Expected& want, const char* what) {
    EXPECT_NEAR(Pt(got.x), want.x, 1.0 / kOne) << what;
    EXPECT_NEAR(Pt(got.y), want.y, 1.0 / kOne) << what;
}

// Adds the older callback table and a path builder to the host fixture, whose document, layer and
// other tables the tests below use directly.
class CallbackArcs : public CallbackHostFixture {
protected:
    void SetUp() override {
        // The base set-up has to run first, because the query below goes through cb_.
        CallbackHostFixture::SetUp();
        void* made = nullptr;
        // A result of 0 means success. On failure the assertion leaves SetUp, so iw10_ keeps its
        // null value.
        ASSERT_EQ(cb_->vtbl->QueryInterface(cb_, &PexIID_IPexIw10Callback, &made), 0);
        iw10_ = static_cast<::IPexIw10Callback*>(made);
    }
    void TearDown() override {
        // TearDown runs even after a fatal failure in SetUp, so the table may never have been
        // obtained.
        if (iw10_)
            iw10_->vtbl->Release(iw10_);
        CallbackHostFixture::TearDown();
    }
    // An open stroked path through the points, on the default layer.
    Path* Line(const std::vector<std::pair<double, double>>& points, bool closed = false) {
        using testlit::F;
        OPtr<Path> p(NewObjectWith<Path>([&](Path& path) {
            path.SetupTrack(nullptr, nullptr, nullptr, closed, 0, nullptr);
            for (const auto& [x, y] : points)
                path.AppendPoint(MakeCornerPoint(F(x), F(y)));
        }));
        OPtr<Color6> black(NewColor6());
        OPtr<BasicLine> line(MakeBasicLine(black.get(), F(2)));
        p->SetAttr(PropKey(Key::kStroke), line.get());
        doc_->InsertElement(p.get(), layer_, 0x7FFF);
        // The local OPtr ends with this return, so callers rely on the layer, where the path was
        // just inserted, to keep it alive.
        return p.get();
    }
    ::IPexIw10Callback* iw10_ = nullptr;
};

TEST_F(CallbackArcs, ArcRecordsMatchTheTangentConstruction) {
    // The rectangle is x0, y0, x1, y1 in points and the angles are in degrees. count is the number
    // of records the host must return.
    struct Case {
        const char* what;
        double rect[4];
        double start, sweep;
        int32_t flags, count;
    };
    // The expected count is one start record, one for each started quarter of the reduced sweep,
    // and one more for a pie. For the backward pie of -359.5 degrees that is 1 + 4 + 1 = 6; for
    // 200 degrees it is 1 + 3 = 4. Flag 1 adds no record.
    const Case cases[] = {
        {"a quarter", {-1, -1, 1, 1}, 0, 90, 0, 2},
        {"a quarter backwards", {-1, -1, 1, 1}, 0, -90, 0, 2},
        {"a quarter and a half quarter", {-1, -1, 1, 1}, 0, 135, 0, 3},
        {"with the centre of a pie", {-1, -1, 1, 1}, 0, 135, 2, 4},
        {"a full turn is none", {-1, -1, 1, 1}, 0, 360, 0, 1},
        {"a full turn of a pie", {-1, -1, 1, 1}, 0, 360, 2, 2},
        {"a negative start is brought into range", {-1, -1, 1, 1}, -90, 45, 0, 2},
        {"an ellipse off the origin", {10, 20, 110, 80}, 30, 200, 0, 4},
        {"nearly a full turn backwards", {-300, -200, 500, 100}, 400, -359.5, 2, 6},
        {"a sliver", {0, 0, 1000, 1000}, 10, 0.25, 0, 2},
        {"more than a turn", {-1, -1, 1, 1}, 0, 450, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PexFixedRect rect{Fx(c.rect[0]), Fx(c.rect[1]), Fx(c.rect[2]), Fx(c.rect[3])};
        // The call is given no array length, so the buffer must have room for PEX_ARC_MAX_TRIPLES
        // records whatever the sweep.
        PexArcTriple out[PEX_ARC_MAX_TRIPLES] = {};
        const int32_t n = iw80_->vtbl->IWIGetArcPath(iw80_, &rect, Fx(c.start), Fx(c.sweep), out, c.flags);
        // Fatal on purpose: the loop below runs to n and indexes both arrays with it.
        ASSERT_EQ(n, c.count);
        const auto want = OracleArc(c.rect[0], c.rect[1], c.rect[2], c.rect[3], c.start, c.sweep,
                                    (c.flags & PEX_ARC_PIE) != 0);
        // Checks the oracle against the same count, which also keeps want[i] within bounds.
        ASSERT_EQ(size_t(n), want.size());
        for (int32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            ExpectNear(out[i].in, want[size_t(i)].in, "in");
            ExpectNear(out[i].anchor, want[size_t(i)].anchor, "anchor");
            ExpectNear(out[i].out, want[size_t(i)].out, "out");
        }
    }
}

TEST_F(CallbackArcs, ABackwardQuarterHasItsHandlesBelowTheAxis) {
    // Unit circle, 0 to -90 degrees: the handles lie at about -29 and -61
    // degrees, at sqrt(1 + k^2) of the radius.
    const PexFixedRect rect{Fx(-100), Fx(-100), Fx(100), Fx(100)};
    PexArcTriple out[PEX_ARC_MAX_TRIPLES] = {};
    ASSERT_EQ(iw80_->vtbl->IWIGetArcPath(iw80_, &rect, 0, Fx(-90), out, 0), 2);
    // For a quarter this is about 0.5523, so the outgoing handle is at (100, -55.23) and the
    // incoming one at (55.23, -100).
    const double k = 4.0 / 3.0 * std::tan(kPi / 8);
    auto angle = [](const PexFixedPoint& p) { return std::atan2(Pt(p.y), Pt(p.x)) * 180 / kPi; };
    // atan(k) is about 28.91 degrees. The second handle mirrors the first about the middle of the
    // arc, which puts it at -90 + 28.91 = -61.09.
    EXPECT_NEAR(angle(out[0].out), -std::atan(k) * 180 / kPi, 1e-3);
    EXPECT_NEAR(angle(out[1].in), -90 + std::atan(k) * 180 / kPi, 1e-3);
    // With the radius of 100 the handle is about 114.24 from the centre.
    EXPECT_NEAR(std::hypot(Pt(out[0].out.x), Pt(out[0].out.y)), 100 * std::sqrt(1 + k * k), 1e-4);
    ExpectNear(out[1].anchor, {0, -100}, "end");
    // The rounded control angles named for this arc: -28 and -61 whole degrees.
    EXPECT_EQ(int(angle(out[0].out)), -28);
    // The cast to int cuts towards zero, so -28.91 gives -28 and -61.09 gives -61; rounding to
    // nearest would give -29 for the first.
    EXPECT_EQ(int(angle(out[1].in)), -61);
}

TEST_F(CallbackArcs, NewArcPathsAreOpenArcsChordsAndPies) {
    struct Case {
        int32_t flags, points, closed;
    };
    const PexFixedRect rect{Fx(0), Fx(0), Fx(200), Fx(100)};
    // Flag 0 is the open arc with two points, flag 1 closes those same two points into a chord,
    // and flag 2 adds the centre as a third point and closes the path.
    for (const Case c : {Case{0, 2, 0}, Case{1, 2, 1}, Case{2, 3, 1}}) {
        SCOPED_TRACE(c.flags);
        ::ElemHandle path = iw80_->vtbl->IWINewArcPath(iw80_, &rect, 0, Fx(90), c.flags);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(cb_->vtbl->IWIPathGetNumTriples(cb_, path), c.points);
        EXPECT_EQ(cb_->vtbl->IWIPathIsClosed(cb_, path), c.closed);
        PexFixedPoint in{}, anchor{}, out{};
        ASSERT_TRUE(cb_->vtbl->IWIPathGetTriple(cb_, path, 0, &in, &anchor, &out));
        // The ellipse has its centre at (100, 50) with radii 100 and 50, so 0 degrees is the
        // middle of the right side and 90 degrees is (100, 100).
        ExpectNear(anchor, {200, 50}, "start");
        ASSERT_TRUE(cb_->vtbl->IWIPathGetTriple(cb_, path, 1, &in, &anchor, &out));
        ExpectNear(anchor, {100, 100}, "end");
        if (c.flags == 2) {
            ASSERT_TRUE(cb_->vtbl->IWIPathGetTriple(cb_, path, 2, &in, &anchor, &out));
            ExpectNear(anchor, {100, 50}, "centre");
        }
    }
    // A missing rectangle yields no path instead of an empty one.
    EXPECT_EQ(iw80_->vtbl->IWINewArcPath(iw80_, nullptr, 0, Fx(90), 0), nullptr);
}

TEST_F(CallbackArcs, NewArrowheadsAndTheirParameters) {
    auto* v = iw80_->vtbl;
    // A negative point count is accepted and treated as zero. The two numbers after it are fill
    // and stroke, followed by cap, join and miter limit, as the getters below confirm.
    void* arrow = v->IWINewArrowPath(iw80_, -5, 1, 0, 1, 2, Fx(10));
    ASSERT_NE(arrow, nullptr);
    // The handle is an untyped pointer to an Object, so it has to be turned back into an Object
    // before the cast down to ArrowPath.
    auto* a = static_cast<ArrowPath*>(static_cast<Object*>(arrow));
    EXPECT_EQ(a->GetPointCount(), 0);
    EXPECT_EQ(a->GetCap(), 1);
    EXPECT_EQ(a->GetJoin(), 2);
    EXPECT_EQ(a->GetMiterLimit(), Fx(10));
    EXPECT_EQ(a->GetArrowFlags(), kArrowFill);
    void* four = v->IWINewArrowPath(iw80_, 4, 0, 1, 0, 0, Fx(4));
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(static_cast<ArrowPath*>(static_cast<Object*>(four))->GetPointCount(), 4);

    // Reading reports and answers 0; writing sets the parameters.
    SinkTexts().clear();
    // The last argument selects the direction: 1 asks to read, 0 writes.
    EXPECT_EQ(v->IWIArrowGetSetParms(iw80_, arrow, 0, 0, 0, 0, 1), 0);
    EXPECT_TRUE(Said("IWIArrowGetSetParms: reading is not available\n"));
    // The refused read passed 0 as the cap, so a value of 1 shows that nothing was written.
    EXPECT_EQ(a->GetCap(), 1);
    EXPECT_EQ(v->IWIArrowGetSetParms(iw80_, arrow, 2, 1, Fx(3), kArrowStroke | kArrowScaleFromMinimum, 0), 1);
    EXPECT_EQ(a->GetCap(), 2);
    EXPECT_EQ(a->GetJoin(), 1);
    EXPECT_EQ(a->GetMiterLimit(), Fx(3));
    // The flags are replaced as a whole, not merged: the kArrowFill from creation is gone.
    EXPECT_EQ(a->GetArrowFlags(), kArrowStroke | kArrowScaleFromMinimum);
    // Null is refused quietly; anything else that is not an arrowhead says so.
    SinkTexts().clear();
    EXPECT_EQ(v->IWIArrowGetSetParms(iw80_, nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(SinkTexts().empty());
    // The address of a plain int stands in for a foreign pointer. It has to be rejected without
    // relying on what it points to.
    int notAnObject = 0;
    EXPECT_EQ(v->IWIArrowGetSetParms(iw80_, &notAnObject, 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(Said("IWIArrowGetSetParms: invalid arrow\n"));
    Path* box = Box(0, 0, 10, 10);
    // A genuine object of the wrong class is refused as well, so being an Object is not enough.
    EXPECT_EQ(v->IWIArrowGetSetParms(iw80_, box, 0, 0, 0, 0, 0), 0);
    // An arrowhead not made in this call (strokes share theirs) is never
    // changed.
    OPtr<ArrowPath> shared(NewArrowPath());
    shared->SetLineParams(true, false, 0, 0, Fx(4), nullptr);
    SinkTexts().clear();
    EXPECT_EQ(v->IWIArrowGetSetParms(iw80_, shared.get(), 2, 2, Fx(9), 0, 0), 0);
    EXPECT_TRUE(Said("IWIArrowGetSetParms: invalid arrow\n"));
    // The attempted cap was 2, so the original 0 proves that the refusal came before any change.
    EXPECT_EQ(shared->GetCap(), 0);
    EXPECT_EQ(v->IWICopyPathToArrow(iw80_, Handle(box), shared.get()), 0);
    // The copy is refused under the same rule, and the arrowhead still has no points.
    EXPECT_EQ(shared->GetPointCount(), 0);
}

TEST_F(CallbackArcs, APathCopiedIntoAnArrowheadThroughAHandle) {
    auto* v = iw80_->vtbl;
    Path* source = Line({{0, 0}, {-6, 3}, {-6, -3}}, true);
    // Ends the plug-in call before the arrowhead is made. The source is then an element from an
    // earlier call, while the arrowhead belongs to the current one and may be changed; ending the
    // call after creating it would make the copy fail.
    CbkEndPluginCall();
    void* arrow = v->IWINewArrowPath(iw80_, 0, 1, 1, 0, 0, Fx(4));
    ASSERT_NE(arrow, nullptr);
    ASSERT_EQ(v->IWICopyPathToArrow(iw80_, Handle(source), arrow), 1);
    auto* a = static_cast<ArrowPath*>(static_cast<Object*>(arrow));
    // Fatal because the checks below index the points. The closed state must come across along
    // with them.
    ASSERT_EQ(a->GetPointCount(), 3);
    EXPECT_TRUE(a->IsClosed());
    EXPECT_EQ(a->Points()[1].anchor.x, Fx(-6));
    EXPECT_EQ(a->Points()[2].anchor.y, Fx(-3));
    // The arrowhead object is never taken for an element handle.
    EXPECT_EQ(v->IWICopyPathToArrow(iw80_, Handle(source), nullptr), 0);
    // The source is a live path but not an arrowhead, so it cannot be the target.
    EXPECT_EQ(v->IWICopyPathToArrow(iw80_, Handle(source), source), 0);
    EXPECT_EQ(v->IWICopyPathToArrow(iw80_, nullptr, arrow), 0);
}

// Collects what one walk reports. The callbacks are lambdas without captures, as plain function
// pointers require, so the log reaches them through the user pointer.
struct WalkLog {
    std::vector<std::string> steps;
    PexFixedPoint firstMove{};
    int moves = 0;
};

TEST_F(CallbackArcs, ArrowheadWalksCallBackAroundTheOutline) {
    // An arrowhead with its tip at the origin, on the end of a stroked line.
    Path* figure = Line({{0, 0}, {100, 0}});
    OPtr<ArrowPath> head(NewArrowPath());
    head->SetLineParams(true, false, 0, 0, Fx(4), nullptr);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {-6.0, 3.0}, {-6.0, -3.0}})
        head->AppendPoint(MakeCornerPoint(Fx(x), Fx(y)));
    head->SetClosed(true, false);
    kept_.emplace_back(head.get());
    WalkLog log;
    auto moveTo = [](const PexFixedPoint* p, void* user) -> int32_t {
        auto* l = static_cast<WalkLog*>(user);
        // Only the first move is kept. The outline starts at the tip, so this point shows where
        // the arrowhead was placed.
        if (l->moves++ == 0)
            l->firstMove = *p;
        l->steps.push_back("move");
        return 1;
    };
    auto lineTo = [](const PexFixedPoint*, void* user) -> int32_t {
        static_cast<WalkLog*>(user)->steps.push_back("line");
        return 1;
    };
    auto curveTo = [](const PexFixedPoint*, const PexFixedPoint*, const PexFixedPoint*, void* user) -> int32_t {
        static_cast<WalkLog*>(user)->steps.push_back("curve");
        return 1;
    };
    auto closePath = [](void* user) -> int32_t {
        static_cast<WalkLog*>(user)->steps.push_back("close");
        return 1;
    };
    auto begin = [](int32_t fill, int32_t stroke, int32_t, int32_t, int32_t, void* user) -> int32_t {
        // Fill and stroke are joined as two digits, so "begin 10" means filled and not stroked.
        static_cast<WalkLog*>(user)->steps.push_back("begin " + std::to_string(fill) + std::to_string(stroke));
        return 1;
    };
    auto end = [](int32_t, int32_t, void* user) -> int32_t {
        static_cast<WalkLog*>(user)->steps.push_back("end");
        return 1;
    };
    ::ElemHandle arrowHandle = Handle(head.get(), false);
    ASSERT_EQ(iw80_->vtbl->IWIArrowPathForAllEx(iw80_, arrowHandle, Handle(figure), 0, &log, moveTo, lineTo,
                                                curveTo, closePath, begin, end),
              1);
    // Guards the index below and asks for at least one outline step besides begin, move and end.
    ASSERT_GE(log.steps.size(), 4u);
    // Matches SetLineParams(true, false, ...) on the arrowhead: fill on, stroke off.
    EXPECT_EQ(log.steps.front(), "begin 10");
    EXPECT_EQ(log.steps[1], "move");
    EXPECT_EQ(log.steps.back(), "end");
    // The tip sits on the line's last point.
    EXPECT_NEAR(Pt(log.firstMove.x), 100, 0.01);
    EXPECT_NEAR(Pt(log.firstMove.y), 0, 0.01);

    // The older walk reports the parameters after the outline.
    log = {};
    // The argument after the figure picks the end: 0 above put the tip at (100, 0), and 1 here
    // puts it at the first point, (0, 0). This table takes no end callback.
    ASSERT_EQ(iw60_->vtbl->IWIArrowPathForAll(iw60_, arrowHandle, Handle(figure), 1, &log, moveTo, lineTo, curveTo,
                                              closePath, begin),
              1);
    ASSERT_FALSE(log.steps.empty());
    EXPECT_EQ(log.steps.front(), "move");
    EXPECT_EQ(log.steps.back(), "begin 10");
    EXPECT_NEAR(Pt(log.firstMove.x), 0, 0.01);

    // A closed figure carries no arrowheads: 1 without a callback.
    Path* closed = Line({{0, 0}, {50, 0}, {50, 50}}, true);
    // The log is emptied in place, so it holds only the steps of the next walk.
    log = {};
    EXPECT_EQ(iw80_->vtbl->IWIArrowPathForAllEx(iw80_, arrowHandle, Handle(closed), 0, &log, moveTo, lineTo,
                                                curveTo, closePath, begin, end),
              1);
    EXPECT_TRUE(log.steps.empty());
    // A path carrying text along it: the walk places the arrowhead through
    // the text's matrix (none here) at the path's end.
    OPtr<Path> carrier(NewObjectWith<Path>([&](Path& path) {
        path.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
        path.AppendPoint(MakeCornerPoint(0, Fx(50)));
        path.AppendPoint(MakeCornerPoint(Fx(80), Fx(50)));
    }));
    {
        OPtr<Color6> black(NewColor6());
        OPtr<BasicLine> stroke(MakeBasicLine(black.get(), Fx(2)));
        carrier->SetAttr(PropKey(Key::kStroke), stroke.get());
    }
    OPtr<VDict> tags(NewTagSet());
    // The characters stay in a named string so that the pointer passed to NewTStringFromWide is
    // valid for the whole call.
    const std::u16string along = u"Along";
    OPtr<TString> text(NewTStringFromWide(tags.get(), along.data(), int32_t(along.size())));
    OPtr<TFOnPath> onPath;
    {
        CurrentDocContextScope scope(doc_.get());
        onPath = NewTFOnPath(layer_, carrier.get(), text.get(), nullptr, 0, 0);
    }
    ASSERT_NE(onPath.get(), nullptr);
    kept_.emplace_back(onPath.get());
    // The walk below means something only if the text object has taken the carrier as its child;
    // otherwise it would just repeat the plain path case.
    ASSERT_EQ(carrier->GetParent(), onPath.get());
    log = {};
    EXPECT_EQ(iw80_->vtbl->IWIArrowPathForAllEx(iw80_, arrowHandle, Handle(carrier.get(), false), 0, &log, moveTo,
                                                lineTo, curveTo, closePath, begin, end),
              1);
    ASSERT_FALSE(log.steps.empty());
    EXPECT_EQ(log.steps.back(), "end");
    EXPECT_NEAR(Pt(log.firstMove.x), 80, 0.01);
    EXPECT_NEAR(Pt(log.firstMove.y), 50, 0.01);
    // Unresolved handles give 0.
    SinkTexts().clear();
    // The address of a local is not a handle to any element. The message uses the name without Ex
    // although the Ex entry was called.
    EXPECT_EQ(iw80_->vtbl->IWIArrowPathForAllEx(iw80_, arrowHandle, reinterpret_cast<::ElemHandle>(&log), 0, &log,
                                                moveTo, lineTo, curveTo, closePath, begin, end),
              0);
    EXPECT_TRUE(Said("IWIArrowPathForAll:Figure: invalid element.\n"));
}

TEST_F(CallbackArcs, RunAroundsGoThroughTheOpenCommand) {
    Path* box = Box(0, 0, 50, 50);
    // Ending the call makes the box an existing element of the document, which may be edited only
    // inside an open command.
    CbkEndPluginCall();
    const PexRunAround standoffs{Fx(1), Fx(2), Fx(3), Fx(4)};
    SinkTexts().clear();
    EXPECT_EQ(iw80_->vtbl->IWICreateRunAround(iw80_, Handle(box), &standoffs), 0);
    EXPECT_TRUE(Said("IWICreateRunAround:pElem: elems in DB cannot be edited without calling IWIBeginCommand "
                     "first\n"));
    // The refusal must leave the box untouched, not half edited.
    EXPECT_EQ(GetTagObject(box, tag::kRunaround), nullptr);
    CbkEndPluginCall();

    ASSERT_EQ(cb_->vtbl->IWIBeginCommand(cb_, "Run around"), 1);
    EXPECT_EQ(iw80_->vtbl->IWICreateRunAround(iw80_, Handle(box), &standoffs), 1);
    cb_->vtbl->IWIEndCommand(cb_);
    CbkEndPluginCall();
    // Looks the element up again as the last one in the layer, so the check does not depend on box
    // still being the object the layer holds.
    Element* now = layer_->GetElem(int16_t(layer_->GetCount() - 1));
    ASSERT_NE(now, nullptr);
    Object* runAround = GetTagObject(now, tag::kRunaround);
    ASSERT_NE(runAround, nullptr);
    // The ids are in the order of the four standoffs, not in ascending order: the first, 6972,
    // must hold Fx(1), and the third, 6980, Fx(3).
    const TagId tags[4] = {6972, 6964, 6980, 6988};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetTagFixed(runAround, tags[i]), Fx(i + 1)) << tags[i];
    // The command is undone as one step.
    Undo();
    // The layer is read anew after the undo for the same reason as before.
    Element* back = layer_->GetElem(int16_t(layer_->GetCount() - 1));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(GetTagObject(back, tag::kRunaround), nullptr);
}

TEST_F(CallbackArcs, GeneratedGroupsOfBlendsAndFills) {
    Path* box = Box(0, 0, 50, 50);
    ::ElemHandle out = reinterpret_cast<::ElemHandle>(&out);
    // The handle starts out holding its own address, a value that is not null, so the null below
    // proves that the call cleared it even though it failed.
    EXPECT_EQ(iw60_->vtbl->IWIGenerateGroup(iw60_, Handle(box), &out), 0);
    EXPECT_EQ(out, nullptr);
    // A plain fill cannot be generated; a null fill clears the out handle.
    void* plain = GetTagObject(box, tag::kFill);
    ASSERT_NE(plain, nullptr);
    // Spoils the handle again; otherwise the null left by the previous call would pass for a
    // result of this one.
    out = reinterpret_cast<::ElemHandle>(&out);
    EXPECT_EQ(iw60_->vtbl->IWIGenerateGroupEx(iw60_, Handle(box), plain, &out), 0);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<::ElemHandle>(&out);
    EXPECT_EQ(iw60_->vtbl->IWIGenerateGroupEx(iw60_, Handle(box), nullptr, &out), 0);
    EXPECT_EQ(out, nullptr);

    // A gradient of three stops becomes plain elements on the box's shape;
    // the box keeps its own fill.
    PexExtGradFillRec rec;
    // The record is declared without values, so this call has to fill it before single fields are
    // set.
    ASSERT_EQ(iw60_->vtbl->IWIInitExtGradFillRec(iw60_, &rec), 1);
    rec.color = cb_->vtbl->IWIGetStdColor(cb_, 0);
    rec.color2 = cb_->vtbl->IWINewSpotColor(cb_, 0, 65535, 0, 0);
    rec.colors[0] = cb_->vtbl->IWINewSpotColor(cb_, 0, 0, 65535, 0);
    rec.positions[0] = Fx(0.5);
    // The count includes both end colours, so three stops use just the first entry of colors and
    // positions for the one in between.
    rec.stopCount = 3;
    void* gradient = iw60_->vtbl->IWINewExtGradFill(iw60_, &rec);
    ASSERT_NE(gradient, nullptr);
    ASSERT_EQ(iw60_->vtbl->IWIGenerateGroupEx(iw60_, Handle(box), gradient, &out), 1);
    Element* art = Resolved(out);
    ASSERT_NE(art, nullptr);
    EXPECT_GE(art->GetCount(), 2);
    // The generated art has no parent: it is handed back loose and is not placed in the document.
    EXPECT_EQ(art->GetParent(), nullptr);
    // Compares pointers, so even an equal copy of the fill would fail.
    EXPECT_EQ(GetTagObject(box, tag::kFill), plain);

    // A blend of two boxes expands to a group of every step, and the
    // document keeps its one blend.
    ::ElemHandle blend = cb_->vtbl->IWINewBlend(cb_, Own(NewRectPath(FixedRect{0, 0, Fx(10), Fx(10)})), 0,
                                                Own(NewRectPath(FixedRect{Fx(100), 0, Fx(110), Fx(10)})), 0, 3);
    ASSERT_NE(blend, nullptr);
    ASSERT_EQ(iw60_->vtbl->IWIGenerateGroup(iw60_, blend, &out), 1);
    auto* group = ObjectCast<Group>(Resolved(out));
    ASSERT_NE(group, nullptr);
    // Two source boxes and the three steps asked for make five.
    EXPECT_EQ(group->GetCount(), 5);
}

// A document view that records the zoom it is asked for.
class ZoomRecordingView final : public DocumentView {
public:
    // Both answers name kGrafView, so the fake passes for such a view by class id and by metaclass
    // alike.
    int32_t GetClassId() const override { return classid::kGrafView; }
    const MetaClass* GetMetaClass() const override { return GetClassRecord(classid::kGrafView); }
    DocMan* GetDocMan() const override { return nullptr; }
    bool GetBoardFlag(std::string_view) const override { return false; }
    void SetBoardKey(std::string_view) override {}
    void ClearBoardKey(std::string_view) override {}
    bool GetVisibleDocRect(FixedRect* out) const override {
        *out = FixedRect{};
        return false;
    }
    void GetVisibleCenter(FixedPoint& out) override { out = FixedPoint{}; }
    // This and the zoom are 1.0 in fixed point.
    Fixed GetPixelSize() const override { return 1 << 16; }
    Fixed GetZoom() override { return 1 << 16; }
    int32_t GetDrawEnvClassId() const override { return 0; }
    void RedrawArea(const FixedRect&) override {}
    void PrepareOffscreen() override {}
    void ZoomTo(bool byRect, const FixedRect& r, FixedPoint p, int32_t s) override {
        // Each call overwrites the recorded arguments, so the counter is what reveals a second
        // zoom.
        ++calls;
        rectMode = byRect;
        rect = r;
        point = p;
        steps = s;
    }
    void ShowNamedCursor(const char*) override {}
    void ShowDrawProgress(DrawInfo&) override {}
    DrawEnvZero* GetDrawEnv() const override { return nullptr; }

    // These starting values differ from what the zoom test expects, so it cannot pass without a
    // call.
    int calls = 0;
    bool rectMode = false;
    FixedRect rect{};
    FixedPoint point{};
    int32_t steps = 0;
};

TEST_F(CallbackArcs, ZoomToARectangleAndTheMouse) {
    // Neither point is the lower corner on both axes: a has the larger x and the smaller y. The
    // bounds therefore have to be sorted per axis, to 100..300 and 40..240, with the centre at
    // (200, 140).
    const PexFixedPoint a{Fx(300), Fx(40)}, b{Fx(100), Fx(240)};
    EXPECT_EQ(iw80_->vtbl->IWIZoomViewToRect(iw80_, &a, &b), 0) << "no active view";
    OPtr<ZoomRecordingView> view(new ZoomRecordingView);
    // The view is found through this document value, so setting it is all that makes the recorder
    // active.
    doc_->SetValue("ActiveView", view.get());
    // The corners in either order: the rectangle between them, about its
    // centre, one step (fit the rectangle).
    EXPECT_EQ(iw80_->vtbl->IWIZoomViewToRect(iw80_, &a, &b), 1);
    EXPECT_EQ(view->calls, 1);
    EXPECT_TRUE(view->rectMode);
    EXPECT_EQ(view->rect.x0, Fx(100));
    EXPECT_EQ(view->rect.y0, Fx(40));
    EXPECT_EQ(view->rect.x1, Fx(300));
    EXPECT_EQ(view->rect.y1, Fx(240));
    EXPECT_EQ(view->point.x, Fx(200));
    EXPECT_EQ(view->point.y, Fx(140));
    EXPECT_EQ(view->steps, 1);
    EXPECT_EQ(iw80_->vtbl->IWIZoomViewToRect(iw80_, nullptr, &b), 0);
    // Takes the recorder out of the document before its local owner ends.
    doc_->SetValue("ActiveView", nullptr);
    EXPECT_EQ(iw80_->vtbl->IWIMouseStillDown(iw80_), 0);
    // Nothing is returned to check; the call only has to come back.
    iw80_->vtbl->IWIReservedSlot7(iw80_, 1, 2);
}

}  // namespace
}  // namespace iw::mutant_test
