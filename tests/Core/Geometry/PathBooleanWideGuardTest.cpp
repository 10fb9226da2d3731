// The side-count guard on arrangements that span the whole coordinate
// range: differences of coordinates there need 33 bits and their products
// 65, so the guard's marks of edges meeting only at their vertices are
// worked out in 128 bits once the grid's common box is 2^31 raw units wide
// or wider.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Geometry/PathBoolean.h"
#include "BooleanFingerprint.h"
#include "PathTestUtil.h"
#include "tests/support/SplitMix.h"
#include "GeneralEngineScope.h"

namespace iw::test {
namespace wide_guard {

class PathBooleanWideGuard : public PathLibraryTest {
    // This suite looks into the general engine's passes.
    const GeneralEngineScope general_;
protected:
    void TearDown() override {
        PathResolveShortcuts(true);
        PathLibraryTest::TearDown();
    }
};

// Two crossing-rich random polygons over a few dozen units (cells crowded
// enough for the guard to mark the edges meeting only at their vertices)
// inside a triangle whose corners stand near three corners of the
// coordinate range, so that its edges (meeting at 45 and 90 degrees) run
// nearly 2^32 raw units along an axis or both. Resolved with the side
// counts shared along chains the guard lets through, and with every side
// counted (the reference): the same result, node for node.
TEST_F(PathBooleanWideGuard, MarksAcrossTheWholeRangeAnswerAsCountingEverySide) {
    SplitMix rng(0x5EED2740);
    const Polygon corners = {{-32000, -32000}, {32000, 32000}, {32000, -32000}};
    for (int i = 0; i < 2; ++i) {
        const int n = static_cast<int>(rng.Int(60, 90));
        Polygon a;
        Polygon b;
        for (int k = 0; k < n; ++k) a.push_back({rng.Real(0, 40), rng.Real(0, 40)});
        for (int k = 0; k < n; ++k) b.push_back({rng.Real(0, 40), rng.Real(0, 40)});
        std::vector<std::vector<int64_t>> results;
        for (const bool shortcuts : {false, true}) {
            PathResolveShortcuts(shortcuts);
            results.push_back(BooleanFingerprint([&] { return PHandleRemoveOverlap(PathOf({a, b, corners}), i); }));
        }
        PathResolveShortcuts(true);
        EXPECT_GT(results[0].size(), size_t{100}) << "case " << i;
        EXPECT_EQ(results[0], results[1]) << "case " << i << ", " << n << " vertices each";
    }
}

}  // namespace wide_guard
}  // namespace iw::test
