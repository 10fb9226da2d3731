/*
 * Checks the path booleans in three ways: by comparing filled areas with those Clipper computes on
 * the same flattened operands, by small hand-made shapes whose result can be worked out on paper,
 * and by cancelling an operation partway and repeating it. In the area comparison a case builds
 * its operands afresh for each operation, Clipper gives the expected area, and the engine's result
 * is flattened and summed with sign, so a hole wound the wrong way shows up as a wrong area. The
 * cancel test counts the abort polls of one full run, then repeats the run with a cancel at polls
 * spread over that count. Handles live in the library's shared pools, so the order of reset,
 * setting the abort proc, building operands and running the operation matters.
 */
#include "Core/Geometry/PathBoolean.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PathPool.h"
#include "Core/Geometry/PathState.h"
#include "Core/Object/UserAbort.h"
#include "Core/Geometry/Winding.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace {

class PathBooleanTest : public PathLibraryTest {};

// Sums signed areas, so a hole wound against its outline subtracts itself. A null handle counts as
// area 0, which lets callers pass an empty boolean result straight in.
double NetArea(PHandle* ph) {
    if (!ph) return 0;
    double a = 0;
    for (const Polygon& p : Flatten(ph)) a += SignedArea(p);
    return a;
}

// ---- the independent oracle: Clipper on the flattened operands ----

constexpr double kClipperScale = 1000.0;

ClipperLib::Paths ToClipper(PHandle* ph) {
    ClipperLib::Paths out;
    if (!ph) return out;
    for (const Polygon& p : Flatten(ph, 64)) {
        ClipperLib::Path path;
        for (const Pt& q : p) {
            path.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * kClipperScale)),
                                                static_cast<ClipperLib::cInt>(std::llround(q.y * kClipperScale))));
        }
        out.push_back(path);
    }
    return out;
}

double ClipperArea(const ClipperLib::Paths& paths) {
    double a = 0;
    for (const auto& p : paths) a += ClipperLib::Area(p);
    // Both axes were scaled, so the area is divided by the scale squared: a square of side 10 is
    // 10000 by 10000 here, 1e8, and 1e8 / 1e6 gives back 100.
    return a / (kClipperScale * kClipperScale);
}

// The order of a and b matters for a difference: a is the subject and b is what gets cut away. A
// null b is left out, which resolves a alone under the fill rule. The sign is dropped at the end
// because only the size of the filled area is compared.
double OracleArea(PHandle* a, PHandle* b, ClipperLib::ClipType op, ClipperLib::PolyFillType fill) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(ToClipper(a), ClipperLib::ptSubject, true);
    if (b) clipper.AddPaths(ToClipper(b), ClipperLib::ptClip, true);
    ClipperLib::Paths result;
    clipper.Execute(op, result, fill, fill);
    return std::fabs(ClipperArea(result));
}

// ---- shapes ----

void AddStar(PHandle* ph, double cx, double cy, double r, int points) {
    // A self-crossing star polygon {points/2}: nonzero fill covers the core twice.
    const int step = points / 2;
    // The walk starts at the top point, 90 degrees, and turns clockwise by step/points of a circle
    // per edge. With 5 points the step is 2, so each edge turns 144 degrees and five of them make
    // two full turns, ending back at the top. The count has to be odd: an even one gives half a
    // turn per edge, and the line would run back and forth over one diameter.
    PHandleMoveTo(ph, F(cx), F(cy + r));
    for (int i = 1; i <= points; ++i) {
        const double angle = M_PI / 2 - 2 * M_PI * step * i / points;
        PHandleLineTo(ph, F(cx + r * std::cos(angle)), F(cy + r * std::sin(angle)));
    }
    PHandleClosePath(ph);
}

// A letter-like outline: an "O" (ring) or an "A"-like polygon with a
// triangular counter.
void AddLetterO(PHandle* ph, double cx, double cy, double r) {
    // Under the nonzero rule the middle is empty only if the windings of the two circles cancel to
    // 0, which is why they are given opposite flags.
    AddCircle(ph, cx, cy, r, true);
    AddCircle(ph, cx, cy, r * 0.55, false);
}

// The outline runs clockwise and the counter below it counterclockwise, so their windings cancel
// inside the counter and it is a hole under nonzero. The filled area is 0.423 h squared (0.58 for
// the trapezoid, less 0.115 for the notch between the legs and 0.042 for the counter): 676.8 for h
// = 40.
void AddLetterA(PHandle* ph, double x, double y, double h) {
    AddPolygon(ph, {{x, y}, {x + 0.42 * h, y + h}, {x + 0.58 * h, y + h}, {x + h, y}, {x + 0.78 * h, y},
                    {x + 0.68 * h, y + 0.25 * h}, {x + 0.32 * h, y + 0.25 * h}, {x + 0.22 * h, y}});
    AddPolygon(ph, {{x + 0.38 * h, y + 0.4 * h}, {x + 0.62 * h, y + 0.4 * h}, {x + 0.5 * h, y + 0.75 * h}});
}

// Holds functions that build the operands rather than handles, because the test resets the library
// before each operation and needs new operands every time.
struct OracleCase {
    std::string label;
    std::function<void(PHandle*)> a;
    std::function<void(PHandle*)> b;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OracleCase. Failures then show the label instead of the raw bytes of the struct.
void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.label; }

class BooleanOracle : public PathBooleanTest, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(BooleanOracle, AreasAgreeWithClipper) {
    const OracleCase& c = GetParam();
    struct Op {
        const char* name;
        std::function<PHandle*(PHandle*, PHandle*)> ours;
        ClipperLib::ClipType theirs;
        bool swap;  // Combine gives b minus a
    };
    const Op ops[] = {
        {"union", [](PHandle* a, PHandle* b) { return PHandleUnion(a, b, 0); }, ClipperLib::ctUnion, false},
        {"intersect", [](PHandle* a, PHandle* b) { return PHandleIntersect(a, b, 0); }, ClipperLib::ctIntersection,
         false},
        {"combine", [](PHandle* a, PHandle* b) { return PHandleCombine(a, b, 0); }, ClipperLib::ctDifference, true},
    };
    for (const Op& op : ops) {
        // Each operation starts from a reset library and newly built operands, so nothing one
        // operation does to its operands can reach the next.
        PathLibraryReset();
        PHandle* a = PHandleNew();
        PHandle* b = PHandleNew();
        c.a(a);
        c.b(b);
        // Combine subtracts its first operand from its second, so for it b goes to Clipper as the
        // subject. In the other two the order makes no difference to the area.
        const double expected = op.swap ? OracleArea(b, a, op.theirs, ClipperLib::pftNonZero)
                                        : OracleArea(a, b, op.theirs, ClipperLib::pftNonZero);
        PHandle* result = op.ours(a, b);
        const double ours = std::fabs(NetArea(result));
        // The tolerance is taken from the area of the union, not from the expected area, so that a
        // small or empty result still has room for the error of flattening curves. For "circle in
        // circle" the union is about 314, which allows about 0.63 even for Combine, where the
        // expected area is 0.
        const double scale = std::fabs(OracleArea(a, b, ClipperLib::ctUnion, ClipperLib::pftNonZero));
        EXPECT_NEAR(ours, expected, 0.002 * scale + 1e-3) << c.label << " " << op.name;
        // Every contour of a result is closed and oriented: filled ones
        // positive, holes negative, so the net signed area is the filled area.
        if (result) {
            for (const PContour* k = result->contours; k; k = k->next) {
                EXPECT_TRUE(ContourIsClosed(k)) << c.label << " " << op.name;
            }
            EXPECT_LE(NetArea(result), 1e-6) << c.label << " " << op.name << ": clockwise contours have negative "
                                                                                 "shoelace area";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealShapes, BooleanOracle,
    ::testing::Values(
        OracleCase{"two circles", [](PHandle* p) { AddCircle(p, 0, 0, 10); }, [](PHandle* p) { AddCircle(p, 7, 3, 8); }},
        OracleCase{"circle in circle", [](PHandle* p) { AddCircle(p, 0, 0, 10); },
                   [](PHandle* p) { AddCircle(p, 1, 1, 4); }},
        OracleCase{"circle and square", [](PHandle* p) { AddCircle(p, 0, 0, 10); },
                   [](PHandle* p) { AddPolygon(p, Square(-3, -20, 12)); }},
        OracleCase{"star and circle", [](PHandle* p) { AddStar(p, 0, 0, 20, 5); },
                   [](PHandle* p) { AddCircle(p, 5, 5, 9); }},
        OracleCase{"seven-point star and square", [](PHandle* p) { AddStar(p, 0, 0, 20, 7); },
                   [](PHandle* p) { AddPolygon(p, Square(-4, -25, 30)); }},
        OracleCase{"letter O and bar", [](PHandle* p) { AddLetterO(p, 0, 0, 20); },
                   [](PHandle* p) { AddPolygon(p, {{-30, -4}, {-30, 4}, {30, 4}, {30, -4}}); }},
        OracleCase{"letter A and circle", [](PHandle* p) { AddLetterA(p, 0, 0, 40); },
                   [](PHandle* p) { AddCircle(p, 20, 20, 12); }},
        OracleCase{"two letter Os", [](PHandle* p) { AddLetterO(p, 0, 0, 20); },
                   [](PHandle* p) { AddLetterO(p, 18, 6, 15); }}),
    [](const ::testing::TestParamInfo<OracleCase>& info) {
        // Test names may hold only letters, digits and underscores, so "seven-point star and
        // square" becomes seven_point_star_and_square. Labels must still differ after this
        // mapping, since GoogleTest rejects duplicate names. The cast is needed because isalnum is
        // undefined for negative char values.
        std::string name;
        for (char ch : info.param.label) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(PathBooleanTest, UnionOfOverlappingSquaresIsOneContour) {
    PHandle* u = PHandleUnion(PathOf({Square(0, 0, 10)}), PathOf({Square(5, 5, 10)}), 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->contourCount, 1);
    EXPECT_EQ(u->overlapFree, 1);
    // The squares share the 5 by 5 corner from (5,5) to (10,10), so the union is 100 + 100 - 25.
    EXPECT_NEAR(std::fabs(NetArea(u)), 175.0, 1e-3);
    EXPECT_EQ(ContourDirection(u->contours), kOrientPositive);
}

TEST_F(PathBooleanTest, UnionOfDisjointSquaresKeepsBothInTheirOwnGroups) {
    PHandle* u = PHandleUnion(PathOf({Square(0, 0, 10)}), PathOf({Square(20, 0, 10)}), 0);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->contourCount, 2);
    EXPECT_EQ(u->contours->group, 1);
    EXPECT_EQ(u->contours->next->group, 2);
}

TEST_F(PathBooleanTest, SquaresTouchingAlongAnEdgeHaveNoIntersection) {
    PHandle* r = PHandleIntersect(PathOf({Square(0, 0, 10)}), PathOf({Square(10, 0, 10)}), 0);
    // The squares share only the line x = 10, which has no area. Both a null handle and a handle
    // without contours count as empty here.
    EXPECT_TRUE(r == nullptr || r->contourCount == 0);
}

TEST_F(PathBooleanTest, FigureEightGivesTwoPositiveContours) {
    // Under the touch rule the outline that runs round both lobes (touching
    // itself at the crossing) gives way to the two lobes.
    PHandle* eight = PathOf({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}});
    PHandle* r = PHandleRemoveOverlap(eight, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->contourCount, 2);
    for (const PContour* c = r->contours; c; c = c->next) {
        // The two lobes wind in opposite directions in the input, so one of them must have been
        // reversed for both to be positive here.
        EXPECT_EQ(ContourDirection(c), kOrientPositive);
        EXPECT_EQ(c->nodeCount, 4);
    }
    // The edges cross at (5,5). Each lobe is a triangle with base 10 and height 5, area 25, so the
    // two make 50. If one lobe kept its input direction the sum would be 0.
    EXPECT_NEAR(std::fabs(NetArea(r)), 50.0, 1e-3);
    // Without it the same area comes back as one outline.
    r = PHandleRemoveOverlap(eight, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->contourCount, 1);
    EXPECT_NEAR(std::fabs(NetArea(r)), 50.0, 1e-3);
}

TEST_F(PathBooleanTest, HoleIsReversedAndJoinsItsOuterGroupSorted) {
    // Three separate squares, the middle one with a hole drawn the same way
    // round as its outline (even-odd makes it a hole).
    PHandle* ph = PathOf({Square(0, 0, 10), Square(20, 0, 10), Square(23, 3, 4), Square(40, 0, 10)});
    PHandleSetWinding(ph, false);
    // An arbitrary value, set to show that the result carries the operand's userWord over.
    ph->userWord = 77;
    PHandle* r = PHandleRemoveOverlap(ph, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->userWord, 77);
    ASSERT_EQ(r->contourCount, 4);
    int32_t lastGroup = 0;
    int holes = 0;
    for (const PContour* c = r->contours; c; c = c->next) {
        // Groups must not decrease along the list, so the contours of one group stand next to each
        // other.
        EXPECT_GE(c->group, lastGroup);
        lastGroup = c->group;
        if (ContourDirection(c) == kOrientNegative) {
            ++holes;
            // The hole is 4 wide and the outlines are 10 wide, so this shows that the reversed
            // contour is the inner square.
            EXPECT_LT(c->bounds.x1 - c->bounds.x0, F(5));
        }
    }
    EXPECT_EQ(holes, 1);
    // The hole shares the group of the square around it.
    for (const PContour* c = r->contours; c; c = c->next) {
        if (ContourDirection(c) != kOrientNegative) continue;
        int sameGroup = 0;
        for (const PContour* d = r->contours; d; d = d->next) sameGroup += d->group == c->group;
        // The count includes the hole itself, so 2 means the hole and exactly one outline.
        EXPECT_EQ(sameGroup, 2);
    }
    EXPECT_NEAR(std::fabs(NetArea(r)), 300.0 - 16.0, 1e-3);
}

TEST_F(PathBooleanTest, ContourDrawnTwiceVanishesUnderEvenOdd) {
    PHandle* ph = PathOf({Square(0, 0, 10), Square(0, 0, 10)});
    PHandleSetWinding(ph, false);
    PHandle* r = PHandleRemoveOverlap(ph, 0);
    // Inside the square the winding is 2, which is even, so nothing is filled. Nonzero, tried next
    // on the same handle, fills it.
    EXPECT_TRUE(r == nullptr || r->contourCount == 0);
    // Under nonzero the two copies are one square.
    PHandleSetWinding(ph, true);
    r = PHandleRemoveOverlap(ph, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->contourCount, 1);
}

TEST_F(PathBooleanTest, OpenContoursVanish) {
    PHandle* ph = PathOf({Square(0, 0, 10)});
    PHandleMoveTo(ph, F(20), F(20));
    PHandleLineTo(ph, F(30), F(25));
    PHandleLineTo(ph, F(25), F(30));
    PHandle* r = PHandleRemoveOverlap(ph, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->contourCount, 1);
    PHandle* open = PHandleNew();
    PHandleMoveTo(open, 0, 0);
    PHandleLineTo(open, F(5), F(5));
    // With nothing closed in the operand the result is null, not a handle with no contours.
    EXPECT_EQ(PHandleRemoveOverlap(open, 0), nullptr);
}

TEST_F(PathBooleanTest, CombinePunchesAHoleAndLeavesItsOperandAsItWas) {
    PHandle* small = PHandleUnion(PathOf({Square(3, 3, 4)}), nullptr, 0);
    ASSERT_NE(small, nullptr);
    // The operand has to be marked overlap-free already, since that is the state in which this
    // test wants to see it left alone.
    ASSERT_EQ(small->overlapFree, 1);
    const int before = ContourDirection(small->contours);
    const FixedPoint firstBefore = small->contours->head->next->anchor;
    PHandle* big = PathOf({Square(0, 0, 10)});
    PHandle* r = PHandleCombine(small, big, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->contourCount, 2);
    // The big square less the small one: 100 - 16.
    EXPECT_NEAR(std::fabs(NetArea(r)), 84.0, 1e-3);
    // The hole in the result runs against its outline. Direction and first point are compared to
    // catch the operand itself being reversed or rotated to make that hole.
    EXPECT_EQ(ContourDirection(small->contours), before);
    EXPECT_EQ(small->contours->head->next->anchor.x, firstBefore.x);
    EXPECT_EQ(small->contours->head->next->anchor.y, firstBefore.y);
}

TEST_F(PathBooleanTest, NullOperands) {
    EXPECT_EQ(PathResolve(nullptr, kFillNonZero, 0, 1), nullptr);
    EXPECT_EQ(PHandleUnion(nullptr, nullptr, 0), nullptr);
    PHandle* u = PHandleUnion(PathOf({Square(0, 0, 10)}), nullptr, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->contourCount, 1);
}

TEST_F(PathBooleanTest, FillModes) {
    struct Case {
        int16_t w;
        int mode;
        bool filled;
    };
    // Negative windings are here because the remainder of -3 by 2 is -1 in C++, so a parity test
    // written as "equals 1" would miss it. The last row gives a mode number outside the named
    // ones, which must fill nothing.
    const Case cases[] = {{0, kFillNonZero, false}, {-2, kFillNonZero, true}, {3, kFillEvenOdd, true},
                          {-3, kFillEvenOdd, true}, {2, kFillEvenOdd, false}, {1, kFillTwice, false},
                          {2, kFillTwice, true},    {1, kFillPositive, true}, {-1, kFillPositive, false},
                          {1, kFillOnce, true},     {2, kFillOnce, false},    {1, 9, false}};
    for (const Case& c : cases) EXPECT_EQ(FillMode(c.w, c.mode), c.filled) << c.w << " mode " << c.mode;
}

TEST_F(PathBooleanTest, UserCancelSurfacesAsCodeZero) {
    PHandle* a = PathOf({Square(0, 0, 10)});
    PHandle* b = PathOf({Square(5, 5, 10)});
    PHandleSetAbortProc(ForwardUserAbortCheck);
    // The cancel is latched before the union starts, so the operation has to notice it through the
    // abort proc set above.
    LatchUserAbort();
    try {
        PHandleUnion(a, b, 0);
        FAIL() << "no cancel";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 0);
    }
    // The latch is cleared before the cleanup so that it does not stay set for later work.
    ResetUserAbort();
    PHandleFreeAll();
    EXPECT_EQ(PathPoolCount(), 0);
}

}  // namespace

namespace boolean_cancel_detail {

// The polls of the abort check since the count was set, and the poll that
// cancels (0: none).
struct CancelCount {
    int64_t polls = 0;
    int64_t cancelAt = 0;
};

// The abort proc takes no arguments, so the counter it works on has to be reachable without one.
CancelCount& TheCancelCount() {
    static CancelCount count;
    return count;
}

bool CancelAtCount() {
    CancelCount& c = TheCancelCount();
    ++c.polls;
    // Once the count is reached, every later poll cancels too, until the counter is reset. With
    // cancelAt at 0 the polls are only counted.
    return c.cancelAt != 0 && c.polls >= c.cancelAt;
}

// Every contour's group, nodes and points.
std::string Outline(const PHandle* ph) {
    // The text holds raw integer coordinates, so two outlines compare equal only when contours,
    // order, groups and every control point match exactly. A null result has its own text and can
    // be compared as well.
    if (!ph) return "null";
    std::string s = std::to_string(ph->contourCount) + " free " + std::to_string(ph->overlapFree) + "\n";
    for (const PContour* c = ph->contours; c; c = c->next) {
        s += "group " + std::to_string(c->group) + ":";
        for (const PNode* n = c->head; n; n = n->next) {
            for (const FixedPoint& q : {n->c1, n->c2, n->anchor}) s += " " + std::to_string(q.x) + "," + std::to_string(q.y);
        }
        s += "\n";
    }
    return s;
}

// n points of a seeded walk over a square of 100 units.
Polygon Scatter(uint32_t seed, int n) {
    Polygon p;
    // A linear congruential generator that relies on unsigned wraparound at 32 bits. The low 8
    // bits, the least random ones, are dropped; the remaining 24 over 2^24 give a value from 0 up
    // to but not including 1.
    uint32_t x = seed;
    const auto next = [&x] {
        x = x * 1664525u + 1013904223u;
        return static_cast<double>(x >> 8) / static_cast<double>(1u << 24);
    };
    // Values in a braced list are evaluated left to right, so x is drawn before y and a seed gives
    // the same polygon with any compiler.
    for (int i = 0; i < n; ++i) p.push_back({100 * next(), 100 * next()});
    return p;
}

struct CancelCase {
    const char* label;
    std::function<PHandle*()> a;
    std::function<PHandle*()> b;
    std::function<PHandle*(PHandle*, PHandle*)> op;
};

}  // namespace boolean_cancel_detail

// A cancel at any allocation of a boolean (splitting, the crossing search's
// records and trees, the winding index, the trace, the grouping) surfaces
// as code 0; under the leak checker nothing the operation made outside the
// pools is left behind, and once the caller has freed everything as after
// any error, the same operation gives the same result as before.
TEST(PathBooleanCancel, CancelAnywhereLeavesNothingBehind) {
    using namespace boolean_cancel_detail;
    const std::vector<CancelCase> cases = {
        {"crossing-rich polygons intersected", [] { return PathOf({Scatter(7, 80)}); },
         [] { return PathOf({Scatter(11, 90)}); }, [](PHandle* a, PHandle* b) { return PHandleIntersect(a, b, 0); }},
        {"overlapping circles merged",
         [] {
             PHandle* ph = PHandleNew();
             for (int i = 0; i < 12; ++i) AddCircle(ph, 10.0 * (i % 4), 12.0 * (i / 4), 9, i % 3 != 0);
             return ph;
         },
         [] { return static_cast<PHandle*>(nullptr); }, [](PHandle* a, PHandle*) { return PHandleRemoveOverlap(a, 0); }},
        {"polygon with many holes less a square", [] { return PathOf({Scatter(5, 60)}); },
         [] { return PathOf({Square(20, 20, 50)}); }, [](PHandle* a, PHandle* b) { return PHandleCombine(b, a, 1); }},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.label);
        PathLibraryReset();
        PHandleSetAbortProc(CancelAtCount);
        PHandle* a = c.a();
        PHandle* b = c.b();
        // Zeroed after the operands are built, so that only the polls of the operation itself are
        // counted.
        TheCancelCount() = CancelCount{};
        const std::string expected = Outline(c.op(a, b));
        const int64_t polls = TheCancelCount().polls;
        // With too few polls the cancel points below would hardly differ from one another.
        ASSERT_GT(polls, 20);
        constexpr int64_t kSteps = 40;
        for (int64_t k = 0; k <= kSteps; ++k) {
            // Spreads 41 cancel points evenly from the first poll to the last. With 1001 polls
            // they are 1, 26, 51 and so on up to 1001. The value is never 0, which would mean no
            // cancel.
            const int64_t at = 1 + k * (polls - 1) / kSteps;
            PathLibraryReset();
            PHandleSetAbortProc(CancelAtCount);
            a = c.a();
            b = c.b();
            // Armed only now, since a cancel while the operands are being built would be thrown
            // outside the try block.
            TheCancelCount() = CancelCount{0, at};
            try {
                c.op(a, b);
                ADD_FAILURE() << "no cancel at poll " << at << " of " << polls;
            } catch (const ExceptionRec& e) {
                EXPECT_EQ(e.code(), 0) << "poll " << at;
            }
            PHandleFreeAll();
            EXPECT_EQ(PathPoolCount(), 0);
            EXPECT_EQ(PathState().arrangement, nullptr);
            // Has to come before the rebuild: the counter is still past its limit, so the next
            // poll would cancel again.
            TheCancelCount() = CancelCount{};
            a = c.a();
            b = c.b();
            // The library was not reset after the cancel, so a match shows that the cancelled run
            // left no state that changes a later result.
            EXPECT_EQ(Outline(c.op(a, b)), expected) << "after a cancel at poll " << at;
        }
    }
    PathLibraryReset();
}

}  // namespace iw::test
