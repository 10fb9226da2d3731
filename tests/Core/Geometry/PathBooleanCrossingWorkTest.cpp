// The crossing search's shortcuts against the plain search on crossing-rich
// input: random self-crossing polygons of a few hundred vertices, whose
// edges each cross dozens of others, so that built edges are split into
// long runs of pieces (searched through their piece index) and the split's
// work comes from tens of thousands of pairs.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PathBoolean.h"
#include "BooleanFingerprint.h"
#include "PathTestUtil.h"
#include "tests/support/SplitMix.h"
#include "GeneralEngineScope.h"

namespace iw::test {
namespace crossing_work {

// Two random polygons of na and nb vertices over a square of `size` units
// from the origin, drawn from seed.
struct CrossingRichPair {
    Polygon a;
    Polygon b;
};

CrossingRichPair RandomPair(uint64_t seed, int na, int nb, double size) {
    SplitMix rng(seed);
    CrossingRichPair p;
    for (int k = 0; k < na; ++k) p.a.push_back({rng.Real(0, size), rng.Real(0, size)});
    for (int k = 0; k < nb; ++k) p.b.push_back({rng.Real(0, size), rng.Real(0, size)});
    return p;
}

// The intersection of the pair with the split started on `work` steps and
// keeping at most apartKept straight pairs' steps untaken (0: the split's
// own cap), with the plain search or the indexed one.
std::vector<int64_t> IntersectionAt(const CrossingRichPair& p, int touchRule, bool plain, int64_t work, size_t apartKept) {
    PathBooleanSetPlainSearch(plain);
    PathBooleanSetSplitWorkForTesting(work, apartKept);
    const auto result = BooleanFingerprint([&] { return PHandleIntersect(PathOf({p.a}), PathOf({p.b}), touchRule); });
    PathBooleanSetSplitWorkForTesting(0, 0);
    PathBooleanSetPlainSearch(false);
    return result;
}

bool RaisesRunaway(const std::vector<int64_t>& r) { return r.size() == 2 && r[0] == -2 && r[1] == err::kRunaway; }

class PathBooleanCrossingWork : public PathLibraryTest {
    // This suite looks into the general engine's passes.
    const GeneralEngineScope general_;
protected:
    void TearDown() override {
        PathBooleanSetSplitWorkForTesting(0, 0);
        PathBooleanSetPlainSearch(false);
        PathLibraryTest::TearDown();
    }
};

// The work a split charges decides whether it refuses the input with 47:
// the indexed search leaves the steps of straight pairs that stay apart
// untaken and takes them later, walks loops along their lists and skips
// pieces through their index, and must charge exactly the steps the plain
// search charges. Each intersection runs at the last starting work at which
// the plain search refuses it and at the first at which it does not (found
// once with the plain search by halving; below zero, as the bounds widen
// by a thousand steps for each pair of meeting reaches once the work runs
// low), so that one step charged more or less changes the outcome; with the split's own cap of pairs kept apart
// and with a small one. Crossing-rich pairs at ordinary scale, at a few
// hundred tolerances (crossings close enough to be joined) and far out
// near the end of the coordinate range.
TEST_F(PathBooleanCrossingWork, RefusalPointsAreThoseOfThePlainSearch) {
    struct Case {
        std::string label;
        uint64_t seed;
        int na, nb;
        double size;
        int touchRule;
        int64_t firstResolved;  // the first starting work the plain search resolves at
    };
    const Case cases[] = {
        {"160 x 140 over 1,000 units", 0x5EED2710, 160, 140, 1000, 0, -4411962},
        {"150 x 150 over 4 units", 0x5EED2711, 150, 150, 4, 1, -5326280},
        {"170 x 130 over 30,000 units", 0x5EED2712, 170, 130, 30000, 0, -3565984},
    };
    for (const Case& c : cases) {
        const CrossingRichPair p = RandomPair(c.seed, c.na, c.nb, c.size);
        const auto refused = IntersectionAt(p, c.touchRule, true, c.firstResolved - 1, 0);
        const auto resolved = IntersectionAt(p, c.touchRule, true, c.firstResolved, 0);
        ASSERT_TRUE(RaisesRunaway(refused)) << c.label << ": the plain search no longer refuses at " << c.firstResolved - 1;
        ASSERT_GT(resolved.size(), size_t{100}) << c.label << ": the plain search no longer resolves at " << c.firstResolved;
        for (const size_t kept : {size_t{0}, size_t{7}}) {
            EXPECT_EQ(IntersectionAt(p, c.touchRule, false, c.firstResolved - 1, kept), refused)
                << c.label << ", cap " << kept << ": not refused one step below the plain search's point";
            EXPECT_EQ(IntersectionAt(p, c.touchRule, false, c.firstResolved, kept), resolved)
                << c.label << ", cap " << kept << ": not resolved as the plain search at its point";
        }
    }
}

// A piece split off a built edge joins the run of the piece it was split
// from in the built edge's piece index, and the run's box grows when one of
// its pieces moves out of it (ends snapped onto nearby crossings and
// vertices): the index then still finds every piece whose box meets the
// box searched. Pairs of random polygons of 150 to 200 vertices over a few
// units (a few hundred tolerances), resolved together: every built edge is
// split into dozens of pieces and crossings fall within the snapping
// distance of one another. Node for node the outcome of the plain search,
// which walks every piece.
TEST_F(PathBooleanCrossingWork, PieceRunsFindMovedPiecesAsThePlainSearch) {
    SplitMix rng(0x5EED2720);
    int withContours = 0;
    for (int i = 0; i < 4; ++i) {
        const double size = i % 2 ? 4 : 2;
        const int na = static_cast<int>(rng.Int(150, 200));
        const CrossingRichPair p = RandomPair(rng.Next(), na, na, size);
        std::vector<std::vector<int64_t>> results;
        for (const bool plain : {true, false}) {
            PathBooleanSetPlainSearch(plain);
            results.push_back(BooleanFingerprint([&] { return PHandleRemoveOverlap(PathOf({p.a, p.b}), 1); }));
            PathBooleanSetPlainSearch(false);
        }
        if (results[0].size() > 2) ++withContours;
        EXPECT_EQ(results[0], results[1]) << "pair #" << i << " of " << na << " vertices each over " << size << " units";
    }
    EXPECT_EQ(withContours, 4);
}

}  // namespace crossing_work
}  // namespace iw::test
