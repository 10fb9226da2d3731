/*
 * Checks the fixed-point rectangle helpers and the CMYK to 16-bit RGB conversion against literal
 * values. Several helpers write into the rectangles they are given, so the cases pass named
 * variables and look at the arguments as well as the results. Within a test the order of
 * statements matters, because out, a and r carry their values into later checks.
 */
#include "Core/Geometry/FixedRect.h"

#include <gtest/gtest.h>

namespace iw {
namespace {

bool Same(const FixedRect& a, const FixedRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST(FixedRect, EmptinessResets) {
    // Equal x0 and x1 already count as empty, whatever the height, and the emptiness test
    // overwrites its argument with the empty rectangle.
    FixedRect r{5, 1, 5, 9};
    EXPECT_TRUE(FixedRectIsEmpty(r));
    EXPECT_TRUE(Same(r, kEmptyFixedRect));
    FixedRect ok{0, 0, 1, 1};
    EXPECT_FALSE(FixedRectIsEmpty(ok));
    EXPECT_TRUE(Same(ok, FixedRect{0, 0, 1, 1}));
}

TEST(FixedRect, IntersectUnionContain) {
    FixedRect out{1, 1, 1, 1};
    // Sharing only the edge x = 10 leaves zero width, so there is no intersection and the old
    // contents of out are reset.
    EXPECT_FALSE(FixedRectIntersect(FixedRect{0, 0, 10, 10}, FixedRect{10, 0, 20, 10}, out));
    EXPECT_TRUE(Same(out, kEmptyFixedRect));
    EXPECT_TRUE(FixedRectIntersect(FixedRect{0, 0, 10, 10}, FixedRect{5, -5, 20, 8}, out));
    EXPECT_TRUE(Same(out, FixedRect{5, 0, 10, 8}));

    FixedRect emptyA{3, 3, 3, 9};
    FixedRect emptyB{7, 7, 2, 2};
    FixedRectUnion(emptyA, emptyB, out);
    EXPECT_TRUE(Same(out, FixedRect{7, 7, 2, 2}));  // b is not tested
    EXPECT_TRUE(Same(emptyB, FixedRect{7, 7, 2, 2}));
    FixedRect a{0, 0, 4, 4};
    FixedRect b{7, 7, 2, 2};
    // With a non-empty first operand the second is tested, and that test resets b.
    FixedRectUnion(a, b, out);
    EXPECT_TRUE(Same(out, a));
    EXPECT_TRUE(Same(b, kEmptyFixedRect));
    FixedRect c{-2, 1, 3, 9};
    // The output is also the first operand, so the union must not read a coordinate of a after
    // overwriting it.
    FixedRectUnion(a, c, a);
    EXPECT_TRUE(Same(a, FixedRect{-2, 0, 4, 9}));

    const FixedRect r{0, 0, 10, 20};
    // Containment includes all four edges, unlike intersection, where touching does not count.
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {0, 20}, {10, 20}}) EXPECT_TRUE(FixedRectContains(r, x, y));
    EXPECT_FALSE(FixedRectContains(r, 11, 5));
    EXPECT_TRUE(FixedRectContainsRect(r, r));
    EXPECT_FALSE(FixedRectContainsRect(r, FixedRect{0, 0, 10, 21}));
}

TEST(FixedRect, CentreOffsetFromPoints) {
    FixedPoint c;
    // Adding the two x values first would overflow 32 bits; halving each before the sum keeps it
    // in range.
    FixedRectCenter(FixedRect{0x7FFF0000, 0, 0x7FFF0000, 0}, c);
    EXPECT_EQ(c.x, 0x7FFF0000);
    FixedRectCenter(FixedRect{-3, -3, 4, 5}, c);
    EXPECT_EQ(c.x, 0);  // (4 >> 1) + (-3 >> 1) = 2 - 2
    FixedRect r;
    EXPECT_TRUE(Same(FixedRectFromPoints(r, 5, -1, 2, 7), FixedRect{2, -1, 5, 7}));
    EXPECT_TRUE(Same(FixedRectOffset(r, 1, -1), FixedRect{3, -2, 6, 6}));
}

TEST(CMYKToRGB, Table) {
    struct Case {
        CMYKColor in;
        RGBColor16 out;
    };
    // The expected values are 65536 - ink - black, clamped to 0..65535: no ink gives 65536, held
    // to 65535; full ink gives 1; 40000 of both goes negative and gives 0.
    const Case cases[] = {
        {{0, 0, 0, 0}, {65535, 65535, 65535}},
        {{0, 0, 0, 65535}, {1, 1, 1}},
        {{65535, 0, 0, 0}, {1, 65535, 65535}},
        {{40000, 0, 0, 40000}, {0, 25536, 25536}},
    };
    for (const Case& c : cases) {
        RGBColor16 rgb;
        CMYKToRGB(c.in, rgb);
        EXPECT_EQ(rgb.red, c.out.red);
        EXPECT_EQ(rgb.green, c.out.green);
        EXPECT_EQ(rgb.blue, c.out.blue);
    }
}

}  // namespace
}  // namespace iw
