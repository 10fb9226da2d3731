// The overlap removal of a curved operand with a doubled contour (curves
// lying along one another, point contours on them), from the boolean fuzz
// corpus. The split's later passes pair only the moved edges, which finds
// its crossings in another order than pairing the whole arrangement again
// and can leave a sliver the trace cannot vouch for; such a result is made
// again with the whole pairing. The results must come out marked
// overlap-free, as with the whole pairing, with its contours and area, and
// hold Clipper's area of the flattened operand within what the snaps move.

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace doubled_curve {

// One call of the path-building interface: 'M' move, 'L' line, 'C' curve
// (control, control, anchor), 'Z' close; raw 16.16 values.
struct Cmd {
    char op;
    std::vector<Fixed> v;
};

// The first operand of the corpus input "degenerate_overlaps", decoded as
// the fuzz target decodes it: the same curved contour twice, point
// contours and stray closes between (nonzero winding).
const std::vector<Cmd>& Operand() {
    static const std::vector<Cmd> cmds = {
        {'M', {-8384768, 0}}, {'M', {-8323072, -393216}}, {'C', {0, 0, 0, -131072, -131072, 655360}}, {'L', {65536, 0}},
        {'M', {5723904, 5723904}}, {'Z', {}}, {'Z', {}}, {'Z', {}}, {'Z', {}}, {'Z', {}}, {'Z', {}},
        {'C', {1507328, 65536, 0, 65536, -65536, 327680}}, {'L', {-8323072, 1280}}, {'Z', {}}, {'M', {-8323072, 3840}}, {'Z', {}},
        {'M', {-8323072, -393216}}, {'C', {0, 0, 0, -131072, -131072, 655360}}, {'L', {65536, 0}}, {'M', {5723904, 5723904}},
        {'Z', {}}, {'Z', {}}, {'Z', {}}, {'Z', {}}, {'Z', {}}, {'Z', {}}, {'C', {1507328, 65536, 0, 65536, 0, 0}}, {'Z', {}}};
    return cmds;
}

PHandle* Build() {
    PHandle* ph = PHandleNew();
    for (const Cmd& c : Operand()) {
        switch (c.op) {
            case 'M': PHandleMoveTo(ph, c.v[0], c.v[1]); break;
            case 'L': PHandleLineTo(ph, c.v[0], c.v[1]); break;
            case 'C': PHandleCurveTo(ph, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]); break;
            default: PHandleClosePath(ph); break;
        }
    }
    PHandleClosePath(ph);
    PHandleSetWinding(ph, true);
    return ph;
}

constexpr int kSteps = 512;
constexpr double kRaw = 65536.0;

// Clipper's nonzero union of the flattened operand's closed contours (an
// open contour fills nothing).
double ClipperUnionArea(PHandle* ph) {
    ClipperLib::Paths paths;
    const std::vector<Polygon> flat = Flatten(ph, kSteps);
    size_t at = 0;
    for (const PContour* c = ph->contours; c; c = c->next, ++at) {
        if (!ContourIsClosed(c)) continue;
        const Polygon& p = flat[at];
        ClipperLib::Path path;
        for (const Pt& q : p) {
            path.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * kRaw)),
                                                static_cast<ClipperLib::cInt>(std::llround(q.y * kRaw))));
        }
        paths.push_back(path);
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths out;
    clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0;
    for (const auto& p : out) area += ClipperLib::Area(p);
    return std::fabs(area) / (kRaw * kRaw);
}

struct Result {
    bool overlapFree = false;
    int32_t contours = 0;
    double area = 0;
};

Result ResultOf(const std::function<PHandle*(PHandle*)>& op) {
    Result out;
    PHandle* r = op(Build());
    if (r) {
        out.overlapFree = r->overlapFree != 0;
        out.contours = r->contourCount;
        for (const Polygon& p : Flatten(r, kSteps)) out.area += SignedArea(p);
        out.area = std::fabs(out.area);
    }
    PHandleFreeAll();
    return out;
}

class PathBooleanDoubledCurve : public PathLibraryTest {
protected:
    void TearDown() override {
        PathBooleanSetWholeRepassForTesting(false);
        PathLibraryTest::TearDown();
    }
};

TEST_F(PathBooleanDoubledCurve, OverlapRemovalAndResolveAreMarkedOverlapFree) {
    struct Case {
        const char* name;
        std::function<PHandle*(PHandle*)> op;
    };
    const Case cases[] = {
        {"overlap removal", [](PHandle* a) { return PHandleRemoveOverlap(a, 0); }},
        {"resolve of the operand", [](PHandle* a) { return PathResolve(a, kFillNonZero, 0, 1); }},
    };
    const double operand = ClipperUnionArea(Build());
    PHandleFreeAll();
    ASSERT_GT(operand, 100.0);
    for (const Case& c : cases) {
        PathBooleanSetWholeRepassForTesting(true);
        const Result whole = ResultOf(c.op);
        PathBooleanSetWholeRepassForTesting(false);
        const Result moved = ResultOf(c.op);
        EXPECT_TRUE(whole.overlapFree) << c.name << ", whole pairing";
        EXPECT_TRUE(moved.overlapFree) << c.name << ": not marked overlap-free";
        EXPECT_EQ(moved.contours, whole.contours) << c.name;
        EXPECT_NEAR(moved.area, whole.area, 1e-6 * operand) << c.name << ": off the whole pairing's area";
        // The snaps of crossings onto vertices along the doubled curves
        // sweep about 1.0e-4 of the area (the same with the whole pairing);
        // a face lost or kept wrongly would be far more.
        EXPECT_NEAR(moved.area, operand, 2e-4 * operand) << c.name << ": off Clipper's area";
    }
}
}  // namespace doubled_curve
}  // namespace iw::test
