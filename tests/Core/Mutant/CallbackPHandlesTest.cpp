// The PHandle slots and the walk along a path through the host's own table:
// booleans of seeded random polygons against GEOS, the registry of live
// records (freed, made-up and swept values answer null or 0 without a
// message), insets and stroke expansion by area, splitting, shape matching,
// the rectangle boundary record, and positions along open, closed and
// curved outlines against a double-precision arc-length integration.

#include <gtest/gtest.h>

#include <geos_c.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/ClassIds.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"
#include "DebugSinkForTests.h"
#include "support/FixedLiterals.h"

namespace iw::callback_phandles_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;

double U(int32_t v) {
    return v / 65536.0;
}

using Ring = std::vector<std::pair<double, double>>;

Path* NewPolyPath(const std::vector<std::pair<double, double>>& points, bool closed) {
    return NewObjectWith<Path>([&](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, closed, 0, nullptr);
        p.SetEvenOdd(false);
        for (const auto& [x, y] : points)
            p.AppendPoint(MakeCornerPoint(F(x), F(y)));
    });
}

// A star-shaped polygon about (cx, cy): n vertices at increasing angles and
// random radii, so that it never crosses itself.
std::vector<std::pair<double, double>> RandomStar(std::mt19937& rng, double cx, double cy, int n) {
    std::uniform_real_distribution<double> radius(15, 60);
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = radius(rng);
        pts.push_back({std::round((cx + r * std::cos(a)) * 100) / 100, std::round((cy + r * std::sin(a)) * 100) / 100});
    }
    return pts;
}

// The contours of a PHandle, walked through IWIPHandleForAll and flattened
// (32 steps a curve).
struct Walk {
    std::vector<Ring> rings;
    int moves = 0, closes = 0;
};
int32_t WalkMove(const PexFixedPoint* p, void* user) {
    auto* w = static_cast<Walk*>(user);
    w->rings.push_back({{U(p->x), U(p->y)}});
    ++w->moves;
    return 1;
}
int32_t WalkLine(const PexFixedPoint* p, void* user) {
    static_cast<Walk*>(user)->rings.back().push_back({U(p->x), U(p->y)});
    return 1;
}
int32_t WalkCurve(const PexFixedPoint* c1, const PexFixedPoint* c2, const PexFixedPoint* end, void* user) {
    Ring& r = static_cast<Walk*>(user)->rings.back();
    const auto [x0, y0] = r.back();
    for (int i = 1; i <= 32; ++i) {
        const double t = i / 32.0, u = 1 - t;
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        r.push_back({b0 * x0 + b1 * U(c1->x) + b2 * U(c2->x) + b3 * U(end->x),
                     b0 * y0 + b1 * U(c1->y) + b2 * U(c2->y) + b3 * U(end->y)});
    }
    return 1;
}
int32_t WalkClose(void* user) {
    ++static_cast<Walk*>(user)->closes;
    return 1;
}

class Geos {
public:
    Geos() : ctx_(GEOS_init_r()) {}
    ~Geos() {
        for (GEOSGeometry* g : owned_)
            GEOSGeom_destroy_r(ctx_, g);
        GEOS_finish_r(ctx_);
    }
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;
    // Rings combined even-odd, each repaired first.
    GEOSGeometry* Region(const std::vector<Ring>& rings) {
        GEOSGeometry* acc = Keep(GEOSGeom_createEmptyPolygon_r(ctx_));
        for (const Ring& r : rings) {
            if (r.size() < 3)
                continue;
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx_, static_cast<unsigned>(r.size() + 1), 2);
            for (size_t i = 0; i <= r.size(); ++i)
                GEOSCoordSeq_setXY_r(ctx_, seq, static_cast<unsigned>(i), r[i % r.size()].first,
                                     r[i % r.size()].second);
            GEOSGeometry* poly = GEOSGeom_createPolygon_r(ctx_, GEOSGeom_createLinearRing_r(ctx_, seq), nullptr, 0);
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
    GEOSGeometry* Keep(GEOSGeometry* g) {
        owned_.push_back(g);
        return g;
    }
    GEOSContextHandle_t ctx() const { return ctx_; }

private:
    GEOSContextHandle_t ctx_;
    std::vector<GEOSGeometry*> owned_;
};

std::vector<std::pair<std::string, ::IPexDictionary*>>& Entries() {
    static std::vector<std::pair<std::string, ::IPexDictionary*>> entries;
    return entries;
}

std::string PluginDir() {
    if (const char* env = std::getenv("IW_TEST_PLUGINS"); env && *env)
        return env;
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "testplugins").native();
}

class CallbackPHandles : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        root_ = fs::temp_directory_path() / ("iw_cbkphandles_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        hooks.addMenuItem = [](const char* category, const char* name, ::IPexDictionary* entry, bool,
                               ModletItemRecord* out) {
            Entries().emplace_back(std::string(category) + "/" + name, entry);
            out->commandId = uint16_t(1000 + Entries().size());
        };
        Entries().clear();
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root_ / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb_ = GetHostIwCallbackObject();
        ASSERT_NE(cb_, nullptr);
        doc_ = std::make_unique<DocMan>();
        SetCurrentDocMan(doc_.get());
        mutant_test::SinkTexts().clear();
        SetModletDebugSinkForTesting(mutant_test::TestSink());
    }
    void TearDown() override {
        SetModletDebugSinkForTesting(nullptr);
        CbkEndPluginCall();
        kept_.clear();
        SetCurrentDocMan(nullptr);
        doc_.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root_);
    }

    ::ElemHandle Handle(Element* e) {
        kept_.emplace_back(e);
        return reinterpret_cast<::ElemHandle>(GetElemHandle(e, false));
    }
    ::PexPHandle Poly(const std::vector<std::pair<double, double>>& points, bool closed = true) {
        return cb_->vtbl->IWIElemToPHandle(cb_, Handle(NewPolyPath(points, closed)));
    }
    ::PexPHandle Square(double x, double y, double size) {
        return Poly({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}});
    }
    Walk Contours(::PexPHandle ph, const PexFixedMatrix* matrix = nullptr) {
        Walk w;
        EXPECT_EQ(cb_->vtbl->IWIPHandleForAll(cb_, ph, matrix, &w, WalkMove, WalkLine, WalkCurve, WalkClose), 1);
        return w;
    }
    double Area(::PexPHandle ph) {
        Geos g;
        return g.Area(g.Region(Contours(ph).rings));
    }

    ::IPexIwCallback* cb_ = nullptr;
    std::unique_ptr<DocMan> doc_;
    std::vector<OPtr<Element>> kept_;
    fs::path root_;
};

TEST_F(CallbackPHandles, BooleansOfSeededPolygonsMatchGeos) {
    std::mt19937 rng(1857);
    Geos g;
    for (int round = 0; round < 12; ++round) {
        std::uniform_real_distribution<double> shift(-40, 40);
        const auto a = RandomStar(rng, 100, 100, 5 + round % 9);
        const auto b = RandomStar(rng, 100 + shift(rng), 100 + shift(rng), 3 + round % 7);
        GEOSGeometry* ga = g.Region({Ring(a.begin(), a.end())});
        GEOSGeometry* gb = g.Region({Ring(b.begin(), b.end())});
        const struct {
            const char* name;
            ::PexPHandle (*op)(::IPexIwCallback*, ::PexPHandle, ::PexPHandle);
            double expected;
        } cases[] = {
            {"union", cb_->vtbl->IWIPHandleUnion, g.Area(g.Keep(GEOSUnion_r(g.ctx(), ga, gb)))},
            {"intersect", cb_->vtbl->IWIPHandleIntersect, g.Area(g.Keep(GEOSIntersection_r(g.ctx(), ga, gb)))},
            // The area of the second operand that the first does not cover.
            {"punch", cb_->vtbl->IWIPHandlePunch, g.Area(g.Keep(GEOSDifference_r(g.ctx(), gb, ga)))},
        };
        for (const auto& c : cases) {
            ::PexPHandle pa = Poly(a), pb = Poly(b);
            ASSERT_NE(pa, nullptr);
            ASSERT_NE(pb, nullptr);
            ::PexPHandle r = c.op(cb_, pa, pb);
            const double area = r ? Area(r) : 0;
            EXPECT_NEAR(area, c.expected, 0.001 * c.expected + 0.01) << c.name << " round " << round;
        }
        CbkEndPluginCall();
    }
    EXPECT_TRUE(mutant_test::SinkTexts().empty());
}

TEST_F(CallbackPHandles, UnionOfOverlappingSquaresIsOneContourAndNullOperandsGiveNull) {
    ::PexPHandle a = Square(0, 0, 100), b = Square(50, 50, 100);
    ::PexPHandle u = cb_->vtbl->IWIPHandleUnion(cb_, a, b);
    ASSERT_NE(u, nullptr);
    const Walk w = Contours(u);
    EXPECT_EQ(w.moves, 1);
    EXPECT_NEAR(Area(u), 20000 - 2500, 0.01);
    PexFixedPoint lo{}, hi{};
    EXPECT_EQ(cb_->vtbl->IWIPHandleGetBounds(cb_, u, &lo, &hi), 0);
    EXPECT_EQ(lo.x, 0);
    EXPECT_EQ(hi.y, F(150));
    for (auto op : {cb_->vtbl->IWIPHandleUnion, cb_->vtbl->IWIPHandleIntersect, cb_->vtbl->IWIPHandlePunch}) {
        EXPECT_EQ(op(cb_, a, nullptr), nullptr);
        EXPECT_EQ(op(cb_, nullptr, b), nullptr);
    }
    // Back to an element outside the document, with the result's outline.
    ::ElemHandle e = cb_->vtbl->IWIPHandleToElem(cb_, u);
    ASSERT_NE(e, nullptr);
    PexFixedPoint tl{}, br{};
    ASSERT_EQ(cb_->vtbl->IWIElemBBox(cb_, e, &tl, &br), 1);
    EXPECT_EQ(std::min(tl.x, br.x), 0);
    EXPECT_EQ(std::max(tl.y, br.y), F(150));
    EXPECT_EQ(cb_->vtbl->IWIPHandleToElem(cb_, nullptr), nullptr);
}

// A freed, made-up or swept value is answered as a bad record: null or 0,
// no message, never read.
TEST_F(CallbackPHandles, FreedUnknownAndSweptValuesAnswerNullOrZero) {
    ::PexPHandle a = Square(0, 0, 10), b = Square(5, 5, 10);
    ASSERT_EQ(CbkPHandleCount(), 2u);
    cb_->vtbl->IWIPHandleFree(cb_, a);
    EXPECT_EQ(CbkPHandleCount(), 1u);
    int32_t stack[16] = {};
    const ::PexPHandle madeUp = reinterpret_cast<::PexPHandle>(stack);
    for (::PexPHandle bad : {a, madeUp}) {
        EXPECT_EQ(cb_->vtbl->IWIPHandleUnion(cb_, bad, b), nullptr);
        EXPECT_EQ(cb_->vtbl->IWIPHandleDuplicate(cb_, bad), nullptr);
        EXPECT_EQ(cb_->vtbl->IWIPHandleIsEmpty(cb_, bad), 1);
        EXPECT_EQ(cb_->vtbl->IWIPHandleToElem(cb_, bad), nullptr);
        Walk w;
        EXPECT_EQ(cb_->vtbl->IWIPHandleForAll(cb_, bad, nullptr, &w, WalkMove, WalkLine, WalkCurve, WalkClose), 0);
        EXPECT_EQ(w.moves, 0);
        PexFixedMatrix m{};
        EXPECT_EQ(cb_->vtbl->IWIPHandleMatchMatrix(cb_, bad, b, 0, &m), 0);
        cb_->vtbl->IWIPHandleFree(cb_, bad);  // ignored
        cb_->vtbl->IWIPHandleSetEvenOdd(cb_, bad, 1);
    }
    for (int32_t word : stack)
        EXPECT_EQ(word, 0);
    EXPECT_EQ(cb_->vtbl->IWIPHandleIsEmpty(cb_, b), 0);
    CbkEndPluginCall();
    EXPECT_EQ(CbkPHandleCount(), 0u);
    EXPECT_EQ(cb_->vtbl->IWIPHandleIsEmpty(cb_, b), 1);
    EXPECT_EQ(cb_->vtbl->IWIPHandleDuplicate(cb_, b), nullptr);
    EXPECT_TRUE(mutant_test::SinkTexts().empty());
}

TEST_F(CallbackPHandles, InsetExpandReverseSplitAndQueries) {
    // Inset and outset by 10 of a 100 square, against the offset squares'
    // areas; an open contour is not inset.
    ::PexPHandle sq = Square(0, 0, 100);
    std::vector<double> areas;
    for (int32_t d : {F(10), F(-10)}) {
        ::PexPHandle r = cb_->vtbl->IWIPHandleInset(cb_, sq, d, 0, F(4));
        ASSERT_NE(r, nullptr);
        areas.push_back(Area(r));
    }
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(areas[0], 80.0 * 80, 0.5);
    EXPECT_NEAR(areas[1], 120.0 * 120, 0.5);
    ::PexPHandle open = Poly({{0, 0}, {100, 0}, {100, 100}}, false);
    ::PexPHandle insetOpen = cb_->vtbl->IWIPHandleInset(cb_, open, F(5), 0, F(4));
    EXPECT_EQ(cb_->vtbl->IWIPHandleIsEmpty(cb_, insetOpen), 1);
    // A butt-capped stroke of width 10 along a 100 line covers 1000.
    ::PexPHandle line = Poly({{0, 0}, {100, 0}}, false);
    ::PexPHandle stroke = cb_->vtbl->IWIPHandleExpandStroke(cb_, line, F(10), 0, F(4), 0);
    ASSERT_NE(stroke, nullptr);
    EXPECT_NEAR(Area(stroke), 1000, 0.5);
    // Reverse answers the old direction and turns the given record.
    const Walk before = Contours(sq);
    ::PexPHandle copy = cb_->vtbl->IWIPHandleReverse(cb_, sq);
    ASSERT_NE(copy, nullptr);
    const Walk turned = Contours(sq), kept = Contours(copy);
    ASSERT_EQ(turned.rings.size(), 1u);
    EXPECT_EQ(kept.rings[0], before.rings[0]);
    EXPECT_NE(turned.rings[0], before.rings[0]);
    Ring back(turned.rings[0].rbegin(), turned.rings[0].rend());
    EXPECT_EQ(back, before.rings[0]);
    // Split: a square has four corners, so four open pieces; every anchor
    // splits too. A smooth closed curve has no corner and stays whole at 30
    // degrees, but is cut at its anchors when the flag asks.
    EXPECT_EQ(Contours(cb_->vtbl->IWIPHandleSplit(cb_, sq, nullptr, 0)).moves, 4);
    EXPECT_EQ(Contours(cb_->vtbl->IWIPHandleSplit(cb_, sq, nullptr, 1)).moves, 4);
    std::vector<std::pair<double, double>> octagon;
    for (int i = 0; i < 8; ++i)
        octagon.push_back({50 * std::cos(i * M_PI / 4), 50 * std::sin(i * M_PI / 4)});
    ::PexPHandle oct = Poly(octagon);
    EXPECT_EQ(Contours(cb_->vtbl->IWIPHandleSplit(cb_, oct, nullptr, 0)).moves, 8);
    const PexSplitParams wide{F(60), 0};
    EXPECT_EQ(Contours(cb_->vtbl->IWIPHandleSplit(cb_, oct, &wide, 0)).moves, 1);
    EXPECT_EQ(Contours(cb_->vtbl->IWIPHandleSplit(cb_, oct, nullptr, 1)).moves, 8);
    // Queries, a mapped walk and the fill rule.
    EXPECT_EQ(cb_->vtbl->IWIPHandleIsEmpty(cb_, nullptr), 1);
    EXPECT_EQ(cb_->vtbl->IWIPHandleIsEmpty(cb_, sq), 0);
    PexFixedMatrix shift{0, 0, F(1), 0, 0, F(1), F(7), F(-3)};
    const Walk moved = Contours(copy, &shift);
    ASSERT_EQ(moved.rings.size(), 1u);
    EXPECT_DOUBLE_EQ(moved.rings[0][0].first, kept.rings[0][0].first + 7);
    EXPECT_DOUBLE_EQ(moved.rings[0][0].second, kept.rings[0][0].second - 3);
    ::PexPHandle dup = cb_->vtbl->IWIPHandleDuplicate(cb_, sq);
    cb_->vtbl->IWIPHandleSetEvenOdd(cb_, dup, 1);
    EXPECT_EQ(reinterpret_cast<PHandle*>(dup)->nonZeroWinding, 0);
    cb_->vtbl->IWIPHandleSetEvenOdd(cb_, dup, 2);
    EXPECT_EQ(reinterpret_cast<PHandle*>(dup)->nonZeroWinding, 1);
    // Added points: every side split at its middle.
    int nodes = 0;
    for (const Ring& r : Contours(cb_->vtbl->IWIPHandleAddPoints(cb_, dup, nullptr)).rings)
        nodes += int(r.size());
    EXPECT_EQ(nodes, 9);
}

double SignedArea(const Ring& r) {
    double a = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const auto& [x0, y0] = r[i];
        const auto& [x1, y1] = r[(i + 1) % r.size()];
        a += x0 * y1 - x1 * y0;
    }
    return a / 2;
}

TEST_F(CallbackPHandles, OrientRemoveOverlapSimplifyAndTransform) {
    // Orienting gives a square the same direction whichever way it was
    // drawn, in place; an outline with a hole keeps them opposed.
    ::PexPHandle ccw = Square(0, 0, 100);
    ::PexPHandle cw = Poly({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    ASSERT_LT(SignedArea(Contours(ccw).rings[0]) * SignedArea(Contours(cw).rings[0]), 0);
    EXPECT_EQ(cb_->vtbl->IWIPHandleOrient(cb_, ccw), ccw);
    EXPECT_EQ(cb_->vtbl->IWIPHandleOrient(cb_, cw), cw);
    EXPECT_GT(SignedArea(Contours(ccw).rings[0]) * SignedArea(Contours(cw).rings[0]), 0);
    ::PexPHandle holed = cb_->vtbl->IWIPHandlePunch(cb_, Square(25, 25, 50), Square(0, 0, 100));
    ASSERT_NE(cb_->vtbl->IWIPHandleOrient(cb_, holed), nullptr);
    const Walk h = Contours(holed);
    ASSERT_EQ(h.rings.size(), 2u);
    EXPECT_LT(SignedArea(h.rings[0]) * SignedArea(h.rings[1]), 0);
    // A bow tie's overlap removed: two triangles of 2,500 each, as one
    // outline that touches itself where they meet.
    ::PexPHandle tie = Poly({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
    ::PexPHandle resolved = cb_->vtbl->IWIPHandleRemoveOverlap(cb_, tie);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(Contours(resolved).moves, 1);
    EXPECT_NEAR(Area(resolved), 5000, 0.5);
    // A circle of 200 corners simplified and refitted: far fewer nodes,
    // the same area within 1 %.
    std::vector<std::pair<double, double>> dense;
    for (int i = 0; i < 200; ++i)
        dense.push_back({100 + 50 * std::cos(i * M_PI / 100), 100 + 50 * std::sin(i * M_PI / 100)});
    ::PexPHandle circle = Poly(dense);
    const double disc = M_PI * 50 * 50;
    for (::PexPHandle fitted : {cb_->vtbl->IWIPHandleSimplify(cb_, circle),
                                cb_->vtbl->IWIPHandleTransform(cb_, circle, F(0.5), F(30), 8, 0, 0)}) {
        ASSERT_NE(fitted, nullptr);
        Walk f;
        int segments = 0;
        auto count = [](const PexFixedPoint*, void* user) -> int32_t { return ++*static_cast<int*>(user), 1; };
        auto countCurve = [](const PexFixedPoint*, const PexFixedPoint*, const PexFixedPoint*, void* user) -> int32_t {
            return ++*static_cast<int*>(user), 1;
        };
        EXPECT_EQ(cb_->vtbl->IWIPHandleForAll(cb_, fitted, nullptr, &segments, nullptr, count, countCurve, nullptr), 1);
        EXPECT_LT(segments, 50);
        EXPECT_NEAR(Area(fitted), disc, 0.01 * disc);
    }
}

TEST_F(CallbackPHandles, MatchMatrixFindsTheRotationAndRefusesOtherShapes) {
    const std::vector<std::pair<double, double>> sq = {{10, 0}, {40, 0}, {40, 30}, {10, 30}};
    std::vector<std::pair<double, double>> turned;
    for (const auto& [x, y] : sq)
        turned.push_back({-y + 5, x + 2});  // 90 degrees, then shifted
    ::PexPHandle a = Poly(sq), b = Poly(turned);
    PexFixedMatrix m{};
    ASSERT_EQ(cb_->vtbl->IWIPHandleMatchMatrix(cb_, a, b, 0, &m), 1);
    ASSERT_TRUE(m.flags & 0x800);
    auto f = [](int32_t bits) { return double(std::bit_cast<float>(bits)); };
    for (const auto& [x, y] : sq) {
        const double mx = f(m.a) * x + f(m.c) * y + f(m.tx), my = f(m.b) * x + f(m.d) * y + f(m.ty);
        EXPECT_NEAR(mx, -y + 5, 1e-3);
        EXPECT_NEAR(my, x + 2, 1e-3);
    }
    EXPECT_NEAR(f(m.a) * f(m.d) - f(m.b) * f(m.c), 1.0, 1e-4);
    ::PexPHandle tri = Poly({{0, 0}, {30, 0}, {15, 20}});
    EXPECT_EQ(cb_->vtbl->IWIPHandleMatchMatrix(cb_, a, tri, 0, &m), 0);
    EXPECT_EQ(cb_->vtbl->IWIPHandleMatchMatrix(cb_, a, tri, 1, &m), 0);
    EXPECT_EQ(cb_->vtbl->IWIPHandleMatchMatrix(cb_, a, nullptr, 0, &m), 0);
}

TEST_F(CallbackPHandles, RectToBoundaryWalksTheSidesInSixths) {
    static_assert(sizeof(PexRectBoundary) == 208);
    const struct {
        PexFixedPoint a, b;
        int point;
        PexFixedPoint expected;
    } cases[] = {
        {{0, 0}, {6, 12}, 0, {0, 0}},     {{0, 0}, {6, 12}, 1, {0, 2}},   {{0, 0}, {6, 12}, 5, {0, 10}},
        {{0, 0}, {6, 12}, 6, {0, 12}},    {{0, 0}, {6, 12}, 7, {1, 12}},  {{0, 0}, {6, 12}, 12, {6, 12}},
        {{0, 0}, {6, 12}, 18, {6, 0}},    {{0, 0}, {6, 12}, 23, {1, 0}},
        // Truncated towards zero: -7 * 1 / 6 is -1, 7 * 5 / 6 is 5.
        {{0, 0}, {-7, 7}, 1, {0, 1}},     {{0, 0}, {-7, 7}, 7, {-1, 7}},  {{0, 0}, {-7, 7}, 11, {-5, 7}},
        {{F(1), F(2)}, {F(4), F(8)}, 3, {F(1), F(5)}},
    };
    for (const auto& c : cases) {
        PexRectBoundary out{};
        cb_->vtbl->IWIRectToBoundary(cb_, &c.a, &c.b, &out);
        EXPECT_EQ(out.x0, c.a.x);
        EXPECT_EQ(out.y1, c.b.y);
        EXPECT_EQ(out.points[c.point].x, c.expected.x) << c.point;
        EXPECT_EQ(out.points[c.point].y, c.expected.y) << c.point;
    }
    const PexFixedPoint a{0, 0}, b{6, 12};
    cb_->vtbl->IWIRectToBoundary(cb_, &a, &b, nullptr);
}

// A C plug-in unites two overlapping selected squares through PHandles in
// one command: the squares give way to one path of one contour, whose
// outline the plug-in measured along; with a circle selected too, the
// union and the circle give way to a blend of 5 steps. One undo brings the
// originals back, and the call's records are gone.
TEST_F(CallbackPHandles, APlugInUnitesAndBlendsTheSelectionThroughPHandles) {
    StopModletHost(true);
    fs::copy_file(fs::path(PluginDir()) / "union_selected.m32", root_ / "plugins" / "union_selected.m32");
    const fs::path marker = root_ / "marker";
    ::setenv("IW_SAMPLE_MARKER", marker.c_str(), 1);
    StartModletHost(kModletStartFull);
    ::IPexDictionary* item = nullptr;
    for (const auto& [path, entry] : Entries())
        if (path == "Sample Edits/Union and Blend")
            item = entry;
    ASSERT_NE(item, nullptr);
    for (const bool withCircle : {false, true}) {
        SCOPED_TRACE(withCircle ? "with a circle" : "squares only");
        fs::remove(marker);
        Layer* layer = doc_->GetDefaultLayer();
        while (layer->GetCount() > 0)
            layer->RemoveElem(layer->GetElem(0));
        OPtr<List> selection(NewObject<List>(classid::kElement));
        for (double at : {0.0, 50.0}) {
            OPtr<Path> square(NewRectPath(FixedRect{F(at), F(at), F(at + 100), F(at + 100)}));
            doc_->InsertElement(square.get(), layer, 0x7FFF);
            selection->Append(square.get());
        }
        if (withCircle) {
            OPtr<Oval> circle(NewOval(nullptr, nullptr, FixedRect{F(300), F(0), F(400), F(100)}, nullptr));
            doc_->InsertElement(circle.get(), layer, 0x7FFF);
            selection->Append(circle.get());
        }
        const int32_t originals = layer->GetCount();
        doc_->SetSelection(selection.get(), true);
        doc_->SnapshotSelection(false, false);
        const int32_t before = doc_->GetCommandStack()->Count();
        RunModletItem(item, false);
        std::ifstream in(marker);
        std::string line, blendLine;
        std::getline(in, line);
        std::getline(in, blendLine);
        // Two squares, one contour, perimeter 8 x 100 - 2 x 2 x 50 = 600.
        EXPECT_EQ(line, "union 2 1 600");
        EXPECT_EQ(blendLine, withCircle ? "blend 5" : "");
        ASSERT_EQ(layer->GetCount(), 1);
        FixedRect box;
        layer->GetElem(0)->GetBBox(2, &box);
        EXPECT_EQ(box.x0, 0);
        EXPECT_EQ(box.x1, F(withCircle ? 400 : 150));
        if (withCircle) {
            auto* blend = ObjectCast<NewBlend>(layer->GetElem(0));
            ASSERT_NE(blend, nullptr);
            EXPECT_EQ(blend->GetSteps(), 5);
            EXPECT_EQ(blend->KeyCount(), 2);
        }
        // One command (the second run takes the place of the undone first).
        EXPECT_EQ(doc_->GetCommandStack()->Count(), withCircle ? before : before + 1);
        EXPECT_EQ(doc_->GetCommandStack()->Top()->GetName(), MNameIntern("Union and Blend"));
        EXPECT_EQ(CbkPHandleCount(), 0u);
        doc_->UndoCommand();
        EXPECT_EQ(layer->GetCount(), originals);
    }
    ::unsetenv("IW_SAMPLE_MARKER");
    cb_ = GetHostIwCallbackObject();
}

// A point of a stroked line moved along a ray onto the stroke's edge: half
// the width across a butt-capped line, half the width beyond a square cap;
// a point off the line, an unhandled part class or an element without a
// stroke leave it.
TEST_F(CallbackPHandles, PointOnStrokeMovesOntoTheStrokesEdge) {
    const struct {
        uint8_t cap;  // the stroke's cap value: 0 butt, 2 square
        int32_t part;
        PexFixedPoint point, tangent, expected;
    } cases[] = {
        {0, 0, {F(50), 0}, {0, F(1)}, {F(50), F(5)}},
        {0, 0x01000000, {F(30), 0}, {0, F(-1)}, {F(30), F(-5)}},
        {2, 0x04000000, {F(100), 0}, {F(1), 0}, {F(105), 0}},
        {0, 0, {F(50), F(20)}, {0, F(1)}, {F(50), F(20)}},       // off the line
        {0, 0x02000000, {F(50), 0}, {0, F(1)}, {F(50), 0}},       // part class 2
    };
    for (const auto& c : cases) {
        Path* line = NewPolyPath({{0, 0}, {100, 0}}, false);
        BasicLine* stroke = NewBasicLine();
        stroke->Set(nullptr, nullptr, F(10), 0, c.cap, F(4), 0);
        line->SetAttr(PropKey(Key::kStroke), stroke);
        PexFixedPoint p = c.point, tangent = c.tangent;
        cb_->vtbl->IWIOGetPointOnStroke(cb_, c.part, &p, Handle(line), &tangent);
        EXPECT_NEAR(U(p.x), U(c.expected.x), 0.01) << c.part;
        EXPECT_NEAR(U(p.y), U(c.expected.y), 0.01) << c.part;
    }
    PexFixedPoint p{F(50), 0}, tangent{0, F(1)};
    cb_->vtbl->IWIOGetPointOnStroke(cb_, 0, &p, Handle(NewPolyPath({{0, 0}, {100, 0}}, false)), &tangent);
    EXPECT_EQ(p.y, 0);
    cb_->vtbl->IWIOGetPointOnStroke(cb_, 0, &p, nullptr, &tangent);
    EXPECT_EQ(p.y, 0);
}

struct Placed {
    double x, y;
    PexFixedMatrix m;
};

class AlongAPath : public CallbackPHandles {
protected:
    Placed At(double distance, int32_t kind) {
        Placed p{};
        EXPECT_EQ(cb_->vtbl->IWIAlongAPathGetPoint(cb_, &p.m, F(distance), kind), 1);
        p.x = U(p.m.tx);
        p.y = U(p.m.ty);
        return p;
    }
};

TEST_F(AlongAPath, OpenAndClosedWalksTable) {
    // Without a walk (a handle that names nothing releases the last one):
    // 0 and the identity.
    EXPECT_EQ(cb_->vtbl->IWIInitAlongAPath(cb_, nullptr), 0);
    PexFixedMatrix m{};
    EXPECT_EQ(cb_->vtbl->IWIAlongAPathLength(cb_), 0);
    EXPECT_EQ(cb_->vtbl->IWIAlongAPathGetPoint(cb_, &m, 0, 0), 0);
    EXPECT_EQ(m.a, F(1));
    EXPECT_EQ(m.tx, 0);
    const struct {
        bool closed;
        double distance;
        int32_t kind;
        double x, y;
        double a, b;  // orientation part (kind 0: the rotation)
    } cases[] = {
        // Open: (0, 0) -> (100, 0) -> (100, 50), length 150.
        {false, 0, 0, 0, 0, 1, 0},
        {false, 60, 0, 60, 0, 1, 0},
        {false, 120, 0, 100, 20, 0, 1},
        {false, 200, 0, 100, 100, 0, 1},  // continues past the last point
        {false, -10, 0, -10, 0, 1, 0},    // backwards along the first segment
        {false, 120, 1, 100, 20, 1, 0},   // kind 1: upright
        // Closed square 100, length 400.
        {true, 250, 0, 50, 100, -1, 0},
        {true, -10, 0, 0, 10, 0, -1},      // wraps to 390
        {true, 410, 0, 10, 0, 1, 0},       // past the end goes round again
        {true, -850, 3, 0, 50, 0, -1},     // wraps three times
    };
    for (const auto& c : cases) {
        Path* path = c.closed ? NewPolyPath({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true)
                              : NewPolyPath({{0, 0}, {100, 0}, {100, 50}}, false);
        ASSERT_EQ(cb_->vtbl->IWIInitAlongAPath(cb_, Handle(path)), 1);
        EXPECT_EQ(cb_->vtbl->IWIAlongAPathLength(cb_), F(c.closed ? 400 : 150));
        const Placed p = At(c.distance, c.kind);
        EXPECT_NEAR(p.x, c.x, 1e-3) << c.distance << " kind " << c.kind;
        EXPECT_NEAR(p.y, c.y, 1e-3) << c.distance << " kind " << c.kind;
        EXPECT_NEAR(U(p.m.a), c.a, 1e-3) << c.distance;
        EXPECT_NEAR(U(p.m.b), c.b, 1e-3) << c.distance;
    }
    // Kind 2 on a vertical segment: the tangent clamped to 100, under the
    // scaling by its inverse.
    ASSERT_EQ(cb_->vtbl->IWIInitAlongAPath(cb_, Handle(NewPolyPath({{0, 0}, {0, 100}}, false))), 1);
    const Placed v = At(50, 2);
    EXPECT_NEAR(v.y, 50, 1e-3);
    EXPECT_NEAR(double(v.m.b) / v.m.a, 100, 0.2);
    EXPECT_EQ(v.m.c, 0);
    // Distance 0 with kind 0: at the first point, turned by the first
    // segment's angle (a 3-4-5 triangle's).
    ASSERT_EQ(cb_->vtbl->IWIInitAlongAPath(cb_, Handle(NewPolyPath({{10, 20}, {40, 60}, {0, 0}}, false))), 1);
    const Placed first = At(0, 0);
    EXPECT_NEAR(first.x, 10, 1e-3);
    EXPECT_NEAR(first.y, 20, 1e-3);
    EXPECT_NEAR(U(first.m.a), 0.6, 1e-3);
    EXPECT_NEAR(U(first.m.b), 0.8, 1e-3);
    EXPECT_NEAR(U(first.m.c), -0.8, 1e-3);
    EXPECT_NEAR(U(first.m.d), 0.6, 1e-3);
    // A 45-degree segment with kind 2: a skew by tan 45 = 1 in y.
    ASSERT_EQ(cb_->vtbl->IWIInitAlongAPath(cb_, Handle(NewPolyPath({{0, 0}, {100, 100}}, false))), 1);
    const Placed d = At(0, 2);
    EXPECT_NEAR(U(d.m.a), 1, 1e-3);
    EXPECT_NEAR(U(d.m.b), 1, 1e-3);
    // A handle that names nothing ends the walk.
    EXPECT_EQ(cb_->vtbl->IWIInitAlongAPath(cb_, nullptr), 0);
    EXPECT_EQ(cb_->vtbl->IWIAlongAPathLength(cb_), 0);
}

// Seeded curved open paths: positions at fractions of the length against
// a double-precision arc length of the element's own Beziers.
struct Cubic {
    double x[4], y[4];
    std::pair<double, double> At(double t) const {
        const double u = 1 - t;
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        return {b0 * x[0] + b1 * x[1] + b2 * x[2] + b3 * x[3], b0 * y[0] + b1 * y[1] + b2 * y[2] + b3 * y[3]};
    }
};
struct CubicSink : OutlineSink {
    std::vector<Cubic> cubics;
    double cx = 0, cy = 0;
    void MoveTo(Fixed x, Fixed y) override { cx = U(x), cy = U(y); }
    void LineTo(Fixed x, Fixed y) override {
        cubics.push_back({{cx, cx, U(x), U(x)}, {cy, cy, U(y), U(y)}});
        cx = U(x), cy = U(y);
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        cubics.push_back({{cx, U(c1x), U(c2x), U(x)}, {cy, U(c1y), U(c2y), U(y)}});
        cx = U(x), cy = U(y);
    }
    void ClosePath() override {}
};

TEST_F(AlongAPath, CurvedPositionsMatchArcLengthIntegration) {
    std::mt19937 rng(4099);
    std::uniform_real_distribution<double> coord(0, 300);
    for (int round = 0; round < 8; ++round) {
        Path* path = NewObjectWith<Path>([&](Path& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            for (int i = 0; i < 3 + round % 3; ++i) {
                PathPoint pt = MakeCornerPoint(F(coord(rng)), F(coord(rng)));
                pt.kind = 2;
                const double hx = coord(rng) / 6 - 25, hy = coord(rng) / 6 - 25;
                pt.in = {pt.anchor.x - F(hx), pt.anchor.y - F(hy)};
                pt.out = {pt.anchor.x + F(hx), pt.anchor.y + F(hy)};
                p.AppendPoint(pt);
            }
        });
        ::ElemHandle h = Handle(path);
        CubicSink sink;
        path->PathForAll(nullptr, sink);
        // Dense polyline of the exact curves in double precision.
        std::vector<std::pair<double, double>> pts;
        std::vector<double> lengths{0};
        pts.push_back(sink.cubics.front().At(0));
        for (const Cubic& c : sink.cubics)
            for (int i = 1; i <= 4096; ++i) {
                const auto q = c.At(i / 4096.0);
                lengths.push_back(lengths.back() + std::hypot(q.first - pts.back().first, q.second - pts.back().second));
                pts.push_back(q);
            }
        const double total = lengths.back();
        ASSERT_EQ(cb_->vtbl->IWIInitAlongAPath(cb_, h), 1);
        // The walk flattens each curve into at most 64 chords: its length falls
        // short of the arc by well under 0.03 %.
        EXPECT_NEAR(U(cb_->vtbl->IWIAlongAPathLength(cb_)), total, 0.0003 * total) << round;
        for (double fraction : {0.0, 0.1, 0.37, 0.5, 0.81, 0.999}) {
            const double s = fraction * total;
            const size_t k = size_t(std::lower_bound(lengths.begin(), lengths.end(), s) - lengths.begin());
            const auto [ex, ey] = pts[std::min(k, pts.size() - 1)];
            const Placed p = At(s, 1);
            EXPECT_NEAR(std::hypot(p.x - ex, p.y - ey), 0, 0.0003 * total + 0.01)
                << "round " << round << " fraction " << fraction;
        }
    }
}

}  // namespace
}  // namespace iw::callback_phandles_test
