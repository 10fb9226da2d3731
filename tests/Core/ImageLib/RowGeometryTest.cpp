// Outlines of row runs checked by an independent area and even-odd
// containment computation on seeded run sets; crop mapping against a
// direct computation in doubles.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Core/ImageLib/RowGeometry.h"

namespace iw {
namespace {

// Even-odd test of a point at a pixel centre against all polygons.
bool Inside(const std::vector<AffinePoint>& corners, const std::vector<uint16_t>& counts, double px, double py) {
    bool inside = false;
    size_t start = 0;
    for (uint16_t n : counts) {
        for (size_t k = 0; k < n; ++k) {
            const AffinePoint& a = corners[start + k];
            const AffinePoint& b = corners[start + (k + 1) % n];
            // The half-open test skips horizontal edges, where a.y equals b.y, so the division
            // below never sees zero. An edge ending exactly at py counts on one side only, so a
            // shared corner is not counted twice.
            if ((a.y > py) != (b.y > py)) {
                const double x = a.x + (py - a.y) * (b.x - a.x) / double(b.y - a.y);
                // Only crossings to the right of the point toggle the result, and the parity runs
                // on across all polygons.
                if (px < x)
                    inside = !inside;
            }
        }
        // Corners of all polygons lie in one flat list, so each count moves the start to the next
        // polygon.
        start += n;
    }
    return inside;
}

TEST(RowGeometry, OutlinesCoverExactlyTheRuns) {
    std::mt19937 random(19127);
    for (int round = 0; round < 300; ++round) {
        const uint16_t rows = static_cast<uint16_t>(1 + random() % 40);
        const int32_t y0 = static_cast<int32_t>(random() % 200) - 100;
        std::vector<int32_t> begins(rows), ends(rows);
        int64_t area = 0;
        for (uint16_t i = 0; i < rows; ++i) {
            // Mostly overlapping runs with a few gaps, empty rows and equal edges.
            begins[i] = static_cast<int32_t>(random() % 30);
            // Lengths run from -3 to 21, and zero or less means an empty row. The edge copies
            // below can change the length again, so the area is added only after them.
            ends[i] = begins[i] + static_cast<int32_t>(random() % 25) - 3;
            if (i > 0 && random() % 4 == 0)
                begins[i] = begins[i - 1];
            if (i > 0 && random() % 4 == 0)
                ends[i] = ends[i - 1];
            if (ends[i] > begins[i])
                area += ends[i] - begins[i];
        }
        std::vector<AffinePoint> corners;
        std::vector<uint16_t> counts;
        RunsToPolygon(y0, rows, begins.data(), ends.data(), &corners, &counts);
        // Shoelace area of every polygon, clockwise on screen (positive here).
        int64_t total = 0;
        size_t start = 0;
        for (uint16_t n : counts) {
            int64_t twice = 0;
            ASSERT_GE(n, 4);
            ASSERT_EQ(n % 2, 0);
            for (size_t k = 0; k < n; ++k) {
                const AffinePoint& a = corners[start + k];
                const AffinePoint& b = corners[start + (k + 1) % n];
                const AffinePoint& c = corners[start + (k + 2) % n];
                // Sums twice the signed area. The rectangle (0,10), (4,10), (4,11), (0,11) gives
                // -40 + 4 + 44 + 0 = 8, hence area 4. The products are widened to 64 bits before
                // multiplying.
                twice += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
                // Edges are axis-parallel, non-empty, and turn at every corner.
                EXPECT_TRUE((a.x == b.x) != (a.y == b.y)) << round;
                // Two edges in a row with the same direction fail here, so rows with equal edges
                // must be merged without a leftover corner between them.
                EXPECT_NE(a.x == b.x, b.x == c.x) << round;
            }
            // Checked per polygon, because a reversed outline would otherwise just subtract from
            // the total.
            EXPECT_GT(twice, 0) << round;
            total += twice / 2;
            start += n;
        }
        EXPECT_EQ(total, area) << round;
        // Begins reach at most 29 and ends at most 50, so columns -2 to 59 take in each run with a
        // margin. This catches misplaced outlines whose area is still right.
        for (uint16_t i = 0; i < rows; ++i)
            for (int32_t x = -2; x < 60; ++x)
                EXPECT_EQ(Inside(corners, counts, x + 0.5, y0 + i + 0.5), x >= begins[i] && x < ends[i])
                    << round << " row " << i << " x " << x;
    }
}

TEST(RowGeometry, SeparateAndEmptyRowsMakeSeparatePolygons) {
    const int32_t begins[] = {0, 5, 5, 2, 9, 9};
    const int32_t ends[] = {4, 8, 5, 6, 12, 12};
    std::vector<AffinePoint> corners;
    std::vector<uint16_t> counts;
    RunsToPolygon(10, 6, begins, ends, &corners, &counts);
    // Row 0 alone; row 1 shares no column with it; row 2 is empty; row 3
    // alone (row 4 shares none); rows 4 and 5 one rectangle.
    EXPECT_EQ(counts, (std::vector<uint16_t>{4, 4, 4, 4}));
    // The last rectangle spans rows 4 and 5, so y goes from 14 to 16, and its list must close with
    // the lower left corner.
    EXPECT_EQ(corners.back(), (AffinePoint{9, 16}));
    std::vector<AffinePoint> none;
    std::vector<uint16_t> noCounts;
    // The arrays still hold six entries; the row count of zero alone must yield no corners.
    RunsToPolygon(0, 0, begins, ends, &none, &noCounts);
    EXPECT_TRUE(none.empty());
}

TEST(RowGeometry, CropMappingMatchesADirectComputation) {
    std::mt19937 random(140);
    std::uniform_real_distribution<double> term(-4.0, 4.0);
    std::uniform_real_distribution<double> shift(-500.0, 500.0);
    // Entries are fixed point with 65536 as 1.0. The braced list fixes the order of the random
    // draws from left to right.
    auto matrix = [&] {
        return FixedAffine{static_cast<int32_t>(term(random) * 65536), static_cast<int32_t>(term(random) * 65536),
                           static_cast<int32_t>(term(random) * 65536), static_cast<int32_t>(term(random) * 65536),
                           static_cast<int32_t>(shift(random) * 65536), static_cast<int32_t>(shift(random) * 65536)};
    };
    for (int round = 0; round < 500; ++round) {
        FixedAffine first = matrix(), second = matrix();
        // Both matrices are drawn before this replacement, so it does not shift the random
        // sequence of later rounds.
        if (round % 5 == 0)
            first = {65536 * 3, 0, 0, -65536 / 2, 65536 * 7, 0};  // scaling with mirroring, no rotation
        const int32_t left = static_cast<int32_t>(random() % 400) - 200;
        const int32_t top = static_cast<int32_t>(random() % 400) - 200;
        // Width and height can be 0, so empty crops are mapped too.
        const AffineIntRect crop{left, top, left + static_cast<int32_t>(random() % 300),
                                 top + static_cast<int32_t>(random() % 300)};
        AffineIntRect got{};
        CropMapping(crop, first, second, &got);
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (int32_t x : {crop.left, crop.right})
            for (int32_t y : {crop.top, crop.bottom}) {
                const double f = 65536.0;
                // The first result is a whole number of 1/65536 steps already; rounding matters in
                // the second mapping, where products of two fixed-point values leave a remainder.
                // At these ranges the sums are exact in a double.
                const double u = std::nearbyint(double(x) * first.a + double(y) * first.c + first.tx) / f;
                const double v = std::nearbyint(double(x) * first.b + double(y) * first.d + first.ty) / f;
                const double p[2] = {std::nearbyint((u * second.a + v * second.c + second.tx)) / f,
                                     std::nearbyint((u * second.b + v * second.d + second.ty)) / f};
                // Rotation or mirroring can make any of the four corners the extreme one, so all
                // of them enter the bounds.
                for (int k = 0; k < 2; ++k) {
                    lo[k] = std::min(lo[k], p[k]);
                    hi[k] = std::max(hi[k], p[k]);
                }
            }
        EXPECT_EQ(got, (AffineIntRect{static_cast<int32_t>(std::floor(lo[0])), static_cast<int32_t>(std::floor(lo[1])),
                                      static_cast<int32_t>(std::ceil(hi[0])), static_cast<int32_t>(std::ceil(hi[1]))}))
            << round;
    }
    // Whole pixels stay; a far edge at 9.728 goes to 10, a near one at -0.512 to -1.
    AffineIntRect out{};
    FixedAffine identity{65536, 0, 0, 65536, 0, 0};
    CropMapping({0, 0, 10, 4}, identity, identity, &out);
    EXPECT_EQ(out, (AffineIntRect{0, 0, 10, 4}));
    // The first mapping moves the edges 0 and 10 to -0.5 and 9.5, and the second scales by
    // 67108/65536, about 1.024. Rounding outward between the two would give -1 and 10, then -1.024
    // and 10.24, and so -2 and 11.
    CropMapping({0, 0, 10, 4}, {65536, 0, 0, 65536, -32768, 0}, {67108, 0, 0, 65536, 0, 0}, &out);
    EXPECT_EQ(out, (AffineIntRect{-1, 0, 10, 4}));
}

}  // namespace
}  // namespace iw
