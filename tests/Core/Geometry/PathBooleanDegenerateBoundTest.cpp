// The bounds of the split on degenerate input: a few curves lying along
// each other near one point, with point contours on them, made the split
// snap ends onto a vertex whose ring grew to a thousand edges and walk it
// at every snap, and cross, split and snap the moved pieces again, for
// seconds. Such input is refused with 47, the operands untouched and the
// library usable afterwards; ordinary input of the same size is never
// refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "PathTestUtil.h"
#include "RawPathTestUtil.h"
#include "tests/support/SplitMix.h"

namespace iw::test {
namespace degenerate_bound {

// One call of the path-building interface: 'M' move, 'L' line, 'C' curve
// (control, control, anchor), 'Z' close; raw 16.16 values.
struct Cmd {
    char op;
    std::vector<Fixed> v;
};

PHandle* Build(const std::vector<Cmd>& cmds, bool nonZero) {
    PHandle* ph = PHandleNew();
    for (const Cmd& c : cmds) {
        switch (c.op) {
            case 'M': PHandleMoveTo(ph, c.v[0], c.v[1]); break;
            case 'L': PHandleLineTo(ph, c.v[0], c.v[1]); break;
            case 'C': PHandleCurveTo(ph, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]); break;
            default: PHandleClosePath(ph); break;
        }
    }
    PHandleClosePath(ph);
    PHandleSetWinding(ph, nonZero);
    return ph;
}

// The operations a caller runs on two operands.
struct Op {
    const char* name;
    std::function<PHandle*(PHandle*, PHandle*)> run;
};

const std::vector<Op>& Ops() {
    static const std::vector<Op> ops = {
        {"overlap removal", [](PHandle* a, PHandle*) { return PHandleRemoveOverlap(a, 0); }},
        {"union", [](PHandle* a, PHandle* b) { return PHandleUnion(a, b, 0); }},
        {"intersection", [](PHandle* a, PHandle* b) { return PHandleIntersect(a, b, 1); }},
        {"subtraction", [](PHandle* a, PHandle* b) { return PHandleCombine(a, b, 0); }},
        {"self-crossing resolve", [](PHandle* a, PHandle*) { return PathResolve(a, kFillEvenOdd, 1, 1); }},
    };
    return ops;
}

// Runs op on fresh operands: 0 when it answered, else the error it raised.
// Either way the operands read as they did before.
int32_t RunLeavingOperands(const Op& op, const std::function<PHandle*()>& makeA, const std::function<PHandle*()>& makeB,
                           const std::string& label) {
    PHandle* a = makeA();
    PHandle* b = makeB();
    const std::string aBefore = DescribeRecord(a);
    const std::string bBefore = DescribeRecord(b);
    int32_t code = 0;
    try {
        op.run(a, b);
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    EXPECT_EQ(DescribeRecord(a), aBefore) << label << ", " << op.name << ": first operand changed";
    EXPECT_EQ(DescribeRecord(b), bBefore) << label << ", " << op.name << ": second operand changed";
    PHandleFreeAll();
    return code;
}

// After a refusal the library resolves ordinary input as before: two
// overlapping squares unite into one contour of area 7.
void ExpectLibraryStillWorks(const std::string& label) {
    PHandle* u = PHandleUnion(PathOf({Square(0, 0, 2)}), PathOf({Square(1, 1, 2)}), 0);
    ASSERT_NE(u, nullptr) << label;
    EXPECT_EQ(u->contourCount, 1) << label;
    EXPECT_NEAR(std::abs(SignedArea(Flatten(u)[0])), 7.0, 1e-3) << label;
    PHandleFreeAll();
}

using PathBooleanDegenerateBound = PathLibraryTest;

// Inputs the boolean fuzz target found, each of which took 4 to 15 seconds
// in the sanitized build: the snapping around one vertex, and the splitting
// of curves along one another up to thousands of pieces from a dozen
// edges. Every operation either answers or raises 47, and the overlap
// removal of each is refused.
TEST_F(PathBooleanDegenerateBound, SnappingCascadesAreRefusedLeavingTheOperands) {
    struct Case {
        const char* label;
        bool nonZeroB;
        std::vector<Cmd> a;
    };
    const Case cases[] = {
        {"curve doubling back over a line, point contours on it", true,
         {{'M', {0, 0}}, {'M', {7735808, 2304}}, {'L', {720896, 0}}, {'C', {-7798784, -768, 65280, -64768, 983040, -8323072}},
          {'Z', {}}, {'M', {0, 0}}, {'M', {0, 0}}, {'M', {0, 0}}, {'M', {0, 2816}}, {'Z', {}}, {'L', {0, 0}}}},
        {"curves and lines crossing near the origin", false,
         {{'M', {-8384768, 0}}, {'M', {-7274496, -393216}}, {'C', {0, 0, 0, -131072, -131072, 655360}}, {'L', {65536, 0}},
          {'M', {5723904, 5723904}}, {'Z', {}}, {'Z', {}}, {'L', {0, 33536}}, {'Z', {}}, {'L', {8192000, 8192000}},
          {'L', {-5329408, -5329408}}, {'C', {-1179648, -1179648, -1179648, 0, 0, -851968}}, {'Z', {}},
          {'C', {-2031616, -65536, 2031616, 262144, 2031616, 0}}, {'Z', {}}, {'L', {8371200, 0}}, {'L', {0, -8371200}},
          {'Z', {}}, {'C', {655360, -589824, 65536, 0, 0, 0}}}},
        {"curves along one another through the origin", false,
         {{'M', {-8384768, 0}}, {'M', {-8323072, -393216}}, {'C', {0, 1048576, 0, -131072, -131072, 655360}},
          {'L', {65536, 0}}, {'M', {5723904, 5723904}}, {'Z', {}}, {'Z', {}}, {'C', {1507328, 65536, 0, 65536, -65536, 327680}},
          {'L', {-8323072, 1280}}, {'Z', {}}, {'M', {-8323072, 3840}}, {'Z', {}}, {'M', {-8323072, -393216}}, {'L', {0, 0}},
          {'M', {3932160, 982528}}, {'M', {0, 0}}, {'M', {655360, 5709824}}, {'Z', {}}, {'Z', {}},
          {'C', {1507328, 65536, 0, 65536, 0, 0}}}},
    };
    for (const Case& c : cases) {
        const auto makeA = [&c] { return Build(c.a, true); };
        const auto makeB = [&c] { return Build({}, c.nonZeroB); };
        for (const Op& op : Ops()) {
            const int32_t code = RunLeavingOperands(op, makeA, makeB, c.label);
            EXPECT_TRUE(code == 0 || code == err::kRunaway) << c.label << ", " << op.name << ": raised " << code;
            if (op.name == Ops()[0].name) {
                EXPECT_EQ(code, err::kRunaway) << c.label << ": overlap removal not refused";
            }
        }
        ExpectLibraryStillWorks(c.label);
    }
}

// A contour of n points within `spread` raw units of the origin, lines and
// curves mixed, as the fuzz target's clustered inputs are.
std::vector<Cmd> Cluster(SplitMix& rng, int n, int64_t spread) {
    const auto at = [&] { return static_cast<Fixed>(rng.Int(-spread, spread)); };
    std::vector<Cmd> cmds = {{'M', {at(), at()}}};
    for (int i = 1; i < n; ++i) {
        if (rng.Int(0, 2) == 0) {
            cmds.push_back({'L', {at(), at()}});
        } else {
            cmds.push_back({'C', {at(), at(), at(), at(), at(), at()}});
        }
        // Now and then a point contour on the cluster.
        if (rng.Int(0, 5) == 0) cmds.push_back({'M', {at(), at()}});
    }
    cmds.push_back({'Z', {}});
    return cmds;
}

// Seeded clusters of curves and lines within a few tolerances to a few
// hundred of one point, the degenerate input that snaps most: every
// operation answers or raises 47, and leaves its operands as they were.
TEST_F(PathBooleanDegenerateBound, ClusteredCurvesAnswerOrRaiseLeavingTheOperands) {
    SplitMix rng(0x5EED0081);
    int answered = 0;
    for (int i = 0; i < 60; ++i) {
        const int64_t spread = int64_t{kPathTolerance} * rng.Int(1, 300);
        const std::vector<Cmd> a = Cluster(rng, static_cast<int>(rng.Int(3, 10)), spread);
        const std::vector<Cmd> b = Cluster(rng, static_cast<int>(rng.Int(3, 10)), spread);
        const std::string label = "cluster #" + std::to_string(i) + " over " + std::to_string(spread) + " raw units";
        for (const Op& op : Ops()) {
            const int32_t code = RunLeavingOperands(op, [&] { return Build(a, true); }, [&] { return Build(b, false); }, label);
            EXPECT_TRUE(code == 0 || code == err::kRunaway) << label << ", " << op.name << ": raised " << code;
            if (code == 0) ++answered;
        }
    }
    EXPECT_GT(answered, 0);
    ExpectLibraryStillWorks("after the clusters");
}

// Ordinary input as small as the degenerate cases, and larger: random
// polygons and curved outlines crossing each other, over a hundred units;
// none is refused.
TEST_F(PathBooleanDegenerateBound, OrdinaryCrossingInputIsNeverRefused) {
    SplitMix rng(0x5EED0082);
    for (int i = 0; i < 40; ++i) {
        const int n = static_cast<int>(rng.Int(3, 60));
        Polygon pa, pb;
        for (int k = 0; k < n; ++k) pa.push_back({rng.Real(0, 100), rng.Real(0, 100)});
        for (int k = 0; k < n; ++k) pb.push_back({rng.Real(0, 100), rng.Real(0, 100)});
        const double r = rng.Real(5, 50);
        const auto makeA = [&] { return PathOf({pa}); };
        const auto makeB = [&] {
            PHandle* ph = PathOf({pb});
            AddCircle(ph, 50, 50, r);
            AddCircle(ph, 50 + r / 2, 50, r);
            return ph;
        };
        const std::string label = "pair #" + std::to_string(i) + " of " + std::to_string(n) + " vertices";
        for (const Op& op : Ops()) EXPECT_EQ(RunLeavingOperands(op, makeA, makeB, label), 0) << label << ", " << op.name;
    }
}

}  // namespace degenerate_bound
}  // namespace iw::test
