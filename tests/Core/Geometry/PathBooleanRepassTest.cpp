// The split's later passes: a snap moves every edge at its vertex, and the
// passes after the first pair only the edges moved (or split) since the
// pass before with every edge their boxes meet. Checked on crossing-rich
// random polygons against the split that pairs the whole arrangement again
// in every pass, and against Clipper, at 16.16 fixed-point coordinates that
// both take exactly.

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PathBoolean.h"
#include "PathTestUtil.h"
#include "tests/support/SplitMix.h"
#include "GeneralEngineScope.h"

namespace iw::test {
namespace repass {

constexpr double kRaw = 65536.0;

ClipperLib::Paths RawPaths(const std::vector<Polygon>& polys) {
    ClipperLib::Paths out;
    for (const Polygon& p : polys) {
        ClipperLib::Path path;
        for (const Pt& q : p) {
            path.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(q.x * kRaw)),
                                                static_cast<ClipperLib::cInt>(std::llround(q.y * kRaw))));
        }
        out.push_back(path);
    }
    return out;
}

// Clipper's area of op on a and b (b empty: the union of a alone).
double ClipperArea(const std::vector<Polygon>& a, const std::vector<Polygon>& b, bool evenOdd, ClipperLib::ClipType op) {
    const ClipperLib::PolyFillType fill = evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
    ClipperLib::Clipper clipper;
    clipper.AddPaths(RawPaths(a), ClipperLib::ptSubject, true);
    if (!b.empty()) clipper.AddPaths(RawPaths(b), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    clipper.Execute(op, out, fill, fill);
    double area = 0;
    for (const auto& p : out) area += ClipperLib::Area(p);
    return std::fabs(area) / (kRaw * kRaw);
}

Polygon RawRandomPolygon(SplitMix& rng, int n, double size) {
    Polygon p;
    const auto range = static_cast<int64_t>(size * kRaw);
    for (int i = 0; i < n; ++i) p.push_back({static_cast<double>(rng.Int(0, range)) / kRaw, static_cast<double>(rng.Int(0, range)) / kRaw});
    return p;
}

// What the tests compare of a result: raised (and the code), its contours,
// its mark and its area (the flattened contours' net area).
struct Outcome {
    bool raised = false;
    int32_t code = 0;
    int32_t contours = 0;
    bool overlapFree = false;
    double area = 0;
};

Outcome OutcomeOf(const std::function<PHandle*()>& op) {
    Outcome o;
    try {
        PHandle* r = op();
        if (r) {
            o.contours = r->contourCount;
            o.overlapFree = r->overlapFree != 0;
            for (const Polygon& p : Flatten(r, 1)) o.area -= SignedArea(p);
        }
    } catch (const ExceptionRec& e) {
        o.raised = true;
        o.code = e.code();
    }
    PHandleFreeAll();
    return o;
}

class PathBooleanRepass : public PathLibraryTest {
    // This suite looks into the general engine's passes.
    const GeneralEngineScope general_;
protected:
    void TearDown() override {
        PathBooleanSetWholeRepassForTesting(false);
        PathLibraryTest::TearDown();
    }
};

// Random self-crossing pairs at ordinary scale and over a few units (a few
// hundred tolerances, where crossings fall within the snapping distance of
// one another and most splits snap), under both fill rules: intersection,
// union and the overlap removal of the first operand. Each result keeps
// what the split that pairs everything again gives (raised alike, marked
// overlap-free where that one is, area within a millionth of the operands'
// area) and, where that one agrees with Clipper's area, agrees too (within
// a millionth under nonzero, 1e-5 under even-odd, whose crossings the
// snapping moves more: see PathBooleanTrace). The later passes must have
// taken edges up, or the cases would not reach them.
TEST_F(PathBooleanRepass, MovedEdgesPairedAgainKeepWholeRepassResults) {
    struct Case {
        std::string label;
        uint64_t seed;
        int n;
        double size;
        bool evenOdd;
    };
    const Case cases[] = {
        {"90 vertices over 1,000 units, nonzero", 0x5EED7A01, 90, 1000, false},
        {"90 vertices over 1,000 units, even-odd", 0x5EED7A02, 90, 1000, true},
        {"70 vertices over 4 units, nonzero", 0x5EED7A03, 70, 4, false},
        {"70 vertices over 4 units, even-odd", 0x5EED7A04, 70, 4, true},
        {"60 vertices over 30,000 units, even-odd", 0x5EED7A05, 60, 30000, true},
    };
    struct Op {
        const char* name;
        ClipperLib::ClipType type;
        bool pair;
    };
    const Op ops[] = {{"intersect", ClipperLib::ctIntersection, true}, {"union", ClipperLib::ctUnion, true},
                      {"remove overlap", ClipperLib::ctUnion, false}};
    int64_t repassed = 0;
    for (const Case& c : cases) {
        SplitMix rng(c.seed);
        const Polygon a = RawRandomPolygon(rng, c.n, c.size);
        const Polygon b = RawRandomPolygon(rng, c.n, c.size);
        const double operands = ClipperArea({a}, {}, c.evenOdd, ClipperLib::ctUnion) + ClipperArea({b}, {}, c.evenOdd, ClipperLib::ctUnion);
        for (const Op& op : ops) {
            const auto make = [&] {
                PHandle* pa = PathOf({a});
                PHandle* pb = PathOf({b});
                PHandleSetWinding(pa, !c.evenOdd);
                PHandleSetWinding(pb, !c.evenOdd);
                if (!op.pair) return PHandleRemoveOverlap(pa, 0);
                return op.type == ClipperLib::ctIntersection ? PHandleIntersect(pa, pb, 0) : PHandleUnion(pa, pb, 0);
            };
            const std::string label = c.label + ", " + op.name;
            PathBooleanSetWholeRepassForTesting(true);
            const Outcome whole = OutcomeOf(make);
            PathBooleanSetWholeRepassForTesting(false);
            PathBooleanRepassedEdges();
            const Outcome moved = OutcomeOf(make);
            repassed += PathBooleanRepassedEdges();
            ASSERT_EQ(moved.raised, whole.raised) << label;
            if (whole.raised) {
                EXPECT_EQ(moved.code, whole.code) << label;
                continue;
            }
            if (whole.overlapFree) {
                EXPECT_TRUE(moved.overlapFree) << label << ": no longer marked overlap-free";
            }
            EXPECT_NEAR(moved.area, whole.area, 1e-6 * operands) << label;
            const double clipper = op.pair ? ClipperArea({a}, {b}, c.evenOdd, op.type) : ClipperArea({a}, {}, c.evenOdd, op.type);
            const double tolerance = (c.evenOdd ? 1e-5 : 1e-6) * operands;
            if (std::fabs(whole.area - clipper) <= tolerance) {
                EXPECT_NEAR(moved.area, clipper, tolerance) << label << ": off Clipper's area";
            }
        }
    }
    EXPECT_GT(repassed, 0) << "no later pass took an edge up";
}

}  // namespace repass
}  // namespace iw::test
